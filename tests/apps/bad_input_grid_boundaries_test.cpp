// The grid, flow-property and boundary input of the bundled examples with one
// bad edit each, run through the real simulator as a user would: every run
// ends with a clean stop whose reason is on the console and in the list file,
// naming the file that holds the fault.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using bad_input_case = sim_test::variant_case;

// A package file added to the layered example through its name file.
std::vector<sim_test::file_edit> with_package(const std::string& entry, const std::string& file,
                                              const std::string& text) {
  return {{"example.nam", "PATH 23", entry + " ../simulator/" + file + "\nPATH 23"}, {file, "", text}};
}

std::vector<bad_input_case> cases() {
  return {
      // 1000 x 100000 x 100000 nodes do not fit the 32-bit node numbers.
      {"grid product beyond 32 bits", "simulator", "example",
       {{"example.dis", "1 20 30 2 4 2", "1000 100000 100000 2 4 2"}},
       "example.dis",
       {"THE GRID OF", "10000000000000 NODES", "AT MOST 2147483647 OF EACH CAN BE HELD"}},
      {"a negative row count", "simulator", "example",
       {{"example.dis", "1 20 30 2 4 2", "1 -20 30 2 4 2"}},
       "example.dis",
       {"NLAY, NROW AND NCOL MUST BE AT LEAST 1", "NROW = -20"}},
      {"a transient period of length 0", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "0 5 1.2 TR"}},
       "example.dis",
       {"PERLEN MUST NOT BE 0.0 FOR TRANSIENT STRESS PERIODS"}},
      {"a period of negative length", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "-3650 5 1.2 TR"}},
       "example.dis",
       {"PERLEN CANNOT BE LESS THAN 0.0 FOR ANY STRESS PERIOD"}},
      {"a period without time steps", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "3650 0 1.2 TR"}},
       "example.dis",
       {"THERE MUST BE AT LEAST ONE TIME STEP IN EVERY STRESS PERIOD"}},
      {"a zero step multiplier", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "3650 5 0 TR"}},
       "example.dis",
       {"TSMULT MUST BE GREATER THAN 0.0"}},
      {"a period flag that is neither SS nor TR", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "3650 5 1.2 TRANSIENT"}},
       "example.dis",
       {"SSFLAG MUST BE EITHER \"SS\" OR \"TR\" -- STOP EXECUTION (SGWF2BAS7U1ARDIS)"}},
      {"two name-file entries on one unit", "simulator", "example",
       {{"example.nam", "RIV 21", "RIV 20"}},
       "example.riv",
       {"CANNOT OPEN ../simulator/example.riv ON UNIT  20 BECAUSE UNIT IS ALREADY BEING USED"}},
      {"an output-control period 0", "simulator", "example",
       {{"example.oc", "PERIOD 1 STEP 1", "PERIOD 0 STEP 1"}},
       "example.oc",
       {"ERROR READING OUTPUT CONTROL INPUT DATA:", "PERIOD 0 STEP 1"}},
      {"an interblock averaging code out of range", "simulator", "example",
       {{"example.lpf", "0\n0\n1.0", "0\n7\n1.0"}},
       "example.lpf",
       {"7 IS AN INVALID LAYAVG VALUE -- MUST BE 0, 1, 2, 3 or 4"}},
      // The well list declares at most 2 active wells; the first period
      // lists 3.
      {"more wells in a period than the declared maximum", "simulator", "example",
       {{"example.wel", "2 0\n1 8 12 -500", "3 0\n1 8 12 -500\n1 9 12 -500"}},
       "example.wel",
       {"THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2)"}},
      // The declared maximum and the parameter rows declared beside it are
      // each allowed, but together they are more rows than can be numbered.
      {"a huge well maximum beside a huge parameter list", "simulator", "example",
       {{"example.wel", "2 50\n", "PARAMETER 1 2000000000\n2000000000 50\n"}},
       "example.wel",
       {"WEL INPUT", "THE MAXIMUM NUMBER OF ROWS 4000000000 IS TOO LARGE"}},
      // The record layer's own failures show their reason on the console too.
      {"a well file that ends before its second period", "simulator", "example",
       {{"example.wel", "2 0\n1 8 12 -800\n1 14 20 -600\n", ""}},
       "example.wel",
       {"END OF FILE ON UNIT 20 (FILE ../simulator/example.wel) WHILE READING FREE-FORMAT VALUES"}},
      {"a boundary-array constant that is no number", "simulator", "example",
       {{"example.bas", "CONSTANT 1\n", "CONSTANT one\n"}},
       "example.bas",
       {"FILE UNIT    8 : ERROR CONVERTING \"one\" TO AN INTEGER IN LINE:", "CONSTANT one"}},
      {"a constant-head cell outside the grid", "simulator", "example",
       {{"example.chd", "1 1 1 100 100", "1 99 1 100 100"}},
       "example.chd",
       {"Row number in list is outside of the grid"}},
      {"a recharge option code out of range", "simulator", "example",
       {{"example.rch", "1 50\n", "4 50\n"}},
       "example.rch",
       {"ILLEGAL RECHARGE OPTION CODE (NRCHOP =     4) -- SIMULATION ABORTING"}},
      {"a layer-indicator layer outside the grid", "simulator", "example",
       {{"example.rch", "1 50\n1\n", "2 50\n1 1\n"},
        {"example.rch", "CONSTANT 0.00050000000000000001\n", "CONSTANT 0.00050000000000000001\nCONSTANT 3\n"}},
       "example.rch",
       {"INVALID LAYER NUMBER IN IRCH FOR COLUMN   1  ROW   1  :   3"}},
      {"an evapotranspiration function without segments", "simulator", "example",
       with_package("ETS 24", "example.ets", "1 50 0 0\n"),
       "example.ets",
       {"ERROR: EVAPOTRANSPIRATION RATE FUNCTION MUST CONTAIN AT", "LEAST ONE SEGMENT -- STOP EXECUTION (GWF2ETS8U1AR)"}},
      // Plain barriers and twice the parameter barriers overflow the table.
      {"barrier counts whose table overflows 32 bits", "simulator", "example",
       with_package("HFB6 24", "example.hfb", "0 1000000000 1000000000\n"),
       "example.hfb",
       {"HFB INPUT", "PARAMETER BARRIERS ARE MORE ROWS THAN CAN BE INDEXED"}},
      {"a barrier between cells that are no neighbours", "simulator", "example",
       with_package("HFB6 24", "example.hfb", "0 0 1\n1 5 5 7 7 0.001\n0\n"),
       "example.hfb",
       {"ERROR DETECTED IN LOCATION DATA OF BARRIER NO.      1"}},
      {"a specified-flow package without times", "simulator", "example",
       with_package("FHB 24", "example.fhb", "0 1 0 0 0 0 0\n"),
       "example.fhb",
       {"SIMULATION ABORTING.  NOT ENOUGH TIMES SPECIFIED FOR FHB1 PACKAGE."}},
      {"a water-table layer below the top layer", "simulator_lake", "lake",
       {{"lake.bcf", "\n0 0\n", "\n0 1\n"}},
       "lake.bcf",
       {"LAYER TYPE 1 IS ONLY ALLOWED IN TOP LAYER"}},
  };
}

class BadGridBoundaryInput : public ::testing::TestWithParam<bad_input_case> {};

TEST_P(BadGridBoundaryInput, StopsCleanlyWithItsReasonOnTheConsoleAndInTheListFile) {
  const bad_input_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

std::string case_name(const ::testing::TestParamInfo<bad_input_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, BadGridBoundaryInput, ::testing::ValuesIn(cases()), case_name);

}  // namespace
