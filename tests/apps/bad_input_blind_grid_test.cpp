// The grid, flow-property, boundary and solver input of the bundled examples
// with one edit each that a user might make, run through the real simulator:
// every run stops cleanly, its reason on the console and in the list file,
// and names the place of the fault, or says that no input line is at fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using bad_input_case = sim_test::variant_case;

using sim_test::with_simulator_package;

// The layered example with a BCF file in place of its LPF file: one confined
// layer of transmissivity 500 whose storage coefficient is `sf1` (period 2 is
// transient, so it is read).
std::vector<sim_test::file_edit> with_bcf(const std::string& sf1) {
  return {{"example.nam", "LPF 14 ../simulator/example.lpf", "BCF6 14 ../simulator/example.bcf"},
          {"example.bcf", "", "50 -999.0 0 1.0 1 0 0\n0\nCONSTANT 1.0\nCONSTANT " + sf1 + "\nCONSTANT 500\n"}};
}

// Evapotranspiration over the whole layer: surface 100, extinction depth 5
// and a maximum rate per unit area of `rate`, the same in both periods.
std::vector<sim_test::file_edit> with_evt(const std::string& rate) {
  return with_simulator_package("EVT 24", "example.evt",
                      "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT " + rate + "\nCONSTANT 5.0\n-1 -1 -1\n");
}

// The same with one ETS segment (no intermediate points).
std::vector<sim_test::file_edit> with_ets(const std::string& rate) {
  return with_simulator_package("ETS 24", "example.ets",
                      "1 0 0 1\n0 0 0 0\nCONSTANT 100.0\nCONSTANT " + rate + "\nCONSTANT 5.0\n-1 -1 -1 -1\n");
}

// Cells of the example are 100 x 100 (area 10000) and 50 thick.
std::vector<bad_input_case> stop_cases() {
  return {
      // 3e38 is a single-precision number, but times 50 x 10000 it is not.
      {"a specific storage whose storage capacity overflows", "simulator", "example",
       {{"example.lpf", "CONSTANT 0.0001", "CONSTANT 3e38"}},
       "example.lpf",
       {"LPF INPUT: SS OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.300000E+39; TIMES THE CELL'S THICKNESS AND AREA "
        "IT GIVES A STORAGE CAPACITY OF Infinity, TOO LARGE TO BE HELD",
        "THE VALUE WAS READ AT LINE 9 OF FILE \"../simulator/example.lpf\""}},
      // A storage coefficient is scaled by the area alone: 1e36 x 10000
      // overflows, 1e33 x 10000 would not.
      {"a storage coefficient whose storage capacity overflows", "simulator", "example",
       {{"example.lpf", "50 -1.0E30 0", "50 -1.0E30 0 STORAGECOEFFICIENT"},
        {"example.lpf", "CONSTANT 0.0001", "CONSTANT 1e36"}},
       "example.lpf",
       {"LPF INPUT: SS OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.100000E+37; TIMES THE CELL'S AREA IT GIVES A "
        "STORAGE CAPACITY OF Infinity"}},
      {"a BCF storage coefficient whose storage capacity overflows", "simulator", "example", with_bcf("3e38"),
       "example.bcf",
       {"BCF INPUT: SF1 OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.300000E+39; TIMES THE CELL'S AREA IT GIVES A "
        "STORAGE CAPACITY OF Infinity",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator/example.bcf\""}},
      // The first column is a constant-head cell, which takes no ET: the
      // stop names the first active one, with the rate as the input gave it
      // (-1, not -1 times the area).
      {"a negative maximum evapotranspiration rate", "simulator", "example", with_evt("-1"), "example.evt",
       {"EVT INPUT: EVTR OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -1.00000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator/example.evt\""}},
      {"a maximum evapotranspiration rate that overflows times the area", "simulator", "example",
       with_evt("3e38"), "example.evt",
       {"EVT INPUT: EVTR OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.300000E+39; TIMES THE CELL'S AREA "
        "10000.0 IT GIVES Infinity, TOO LARGE TO BE HELD"}},
      {"a negative maximum rate of segmented evapotranspiration", "simulator", "example", with_ets("-0.5"),
       "example.ets",
       {"ETS INPUT: ETSR OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -0.500000; IT MUST BE 0 OR MORE"}},
      // Read after the specified heads are marked: their column 1 takes no
      // ET, and column 2 is the first that uses the rate.
      {"a maximum rate of segmented evapotranspiration that overflows times the area", "simulator", "example",
       with_ets("3e38"), "example.ets",
       {"ETS INPUT: ETSR OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS 0.300000E+39; TIMES THE CELL'S AREA "
        "10000.0 IT GIVES Infinity"}},
      // Recharge may have either sign, but not one that overflows once it
      // is a volume rate; node 1, a constant-head cell, is active.
      {"a recharge rate that overflows times the area", "simulator", "example",
       {{"example.rch", "CONSTANT 0.00050000000000000001", "CONSTANT -3e38"}},
       "example.rch",
       {"RCH INPUT: RECH OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.300000E+39; TIMES THE CELL'S "
        "AREA 10000.0 IT GIVES -Infinity, TOO LARGE TO BE HELD",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.rch\""}},
      // Entries the name file lacks: the stop names the name file, not the
      // line of another package read last.
      {"a name file without a solver entry", "simulator", "example",
       {{"example.nam", "SMS 16 ../simulator/example.sms\n", ""}},
       "example.nam",
       {"Error.  Sparse Matrix Solver (SMS) Package is required.",
        "THE ENTRY IS MISSING FROM THE NAME FILE \"../simulator/example.nam\""}},
      {"a name file without a discretization entry", "simulator_well", "well",
       {{"well.nam", "DIS 11 ../simulator_well/well.dis\n", ""}},
       "well.nam",
       {"DIS file must be specified for QUARLEN to run",
        "THE ENTRY IS MISSING FROM THE NAME FILE \"../simulator_well/well.nam\""}},
  };
}

// Values a package accepts whose products overflow only in the equations or
// the budget: the stop names the figure, the cell or term, the period and
// the step, and says that no input line is at fault, since the line read
// last (another package's) is not.
struct computed_figure_case {
  std::string title;
  std::string example;
  std::string name;
  std::vector<sim_test::file_edit> edits;
  std::vector<std::string> reasons;
};

std::vector<computed_figure_case> computed_figure_cases() {
  return {
      // (A river stage whose product with its conductance overflows now
      // stops at its own line: bad_input_last_pass_blind1_test.cpp.)
      // The cumulative volumes of a period of 3e38 days overflow.
      {"a period so long that the cumulative budget overflows", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "3e38 5 1.2 TR"}},
       {"NON-FINITE RESULT: VOLUMETRIC BUDGET CUMULATIVE AVERAGE IS Infinity IN STRESS PERIOD 2, TIME STEP 1"}},
  };
}

class BlindGridBadInput : public ::testing::TestWithParam<bad_input_case> {};

TEST_P(BlindGridBadInput, StopsNamingTheFaultOnTheConsoleAndInTheListFile) {
  const bad_input_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, {});
  sim_test::expect_reasons(run, c.reasons);
  // The place named is the fault's own, not the line read last.
  EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
}

INSTANTIATE_TEST_SUITE_P(Examples, BlindGridBadInput, ::testing::ValuesIn(stop_cases()),
                         [](const ::testing::TestParamInfo<bad_input_case>& info) {
                           return sim_test::title_test_name(info.param.title);
                         });

class BlindGridComputedFigure : public ::testing::TestWithParam<computed_figure_case> {};

TEST_P(BlindGridComputedFigure, StopsSayingThatNoInputLineIsAtFault) {
  const computed_figure_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_LT(run.seconds, 60.0);
  EXPECT_TRUE(run.changed_inputs.empty());
  std::vector<std::string> reasons = c.reasons;
  reasons.push_back("THIS FIGURE WAS COMPUTED FROM THE INPUT AS A WHOLE, NOT READ FROM A LINE: NO INPUT LINE IS NAMED");
  sim_test::expect_reasons(run, reasons);
  EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Normal termination"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Examples, BlindGridComputedFigure, ::testing::ValuesIn(computed_figure_cases()),
                         [](const ::testing::TestParamInfo<computed_figure_case>& info) {
                           return sim_test::title_test_name(info.param.title);
                         });

// Valid input that is unusual but must run: a BCF file in place of the LPF
// file, CRLF line ends in the package files, and small rates of EVT and ETS
// whose volumes are formed from the area without loss.
TEST(BlindGridValidInput, UnusualButValidInputRunsToNormalTermination) {
  const std::vector<std::vector<sim_test::file_edit>> variants = {
      with_bcf("0.0001"),
      with_evt("0.0001"),
      with_ets("0.0001"),
      {{"example.lpf", "50 -1.0E30 0", "50 -1.0E30 0 STORAGECOEFFICIENT"}},
  };
  for (const auto& edits : variants) {
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", edits);
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
  }
}

}  // namespace
