// The ranges of the physical inputs of subsidence, time-variant materials,
// transport and the solvers, tried through the real simulator on the
// bundled examples: a value outside the range its meaning allows stops with
// the file, the line, the variable and the cell named; the same value in a
// cell no equation uses runs; a prescribed concentration that a swamped
// equation no longer holds, and a budget figure beyond single precision,
// stop instead of ending "Normal termination"; and the XMD settings below 0
// keep the meanings they have.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::expect_clean_stop;
using sim_test::file_edit;
using sim_test::run_example_variant;
using sim_test::variant_run;

using range_case = sim_test::variant_case;

// The subsidence example with its single layer convertible, so that it
// reads specific yield and takes SY changes.
const std::string convertible_lpf =
    "50 -1.0E30 0\n1\n0\n1.0\n0\n0\nCONSTANT 5\nCONSTANT 5\nCONSTANT 1.0000000000000001E-05\nCONSTANT 0.1\n";

// A layer of `rows` x `columns` values of `value`, the one at position `at`
// (1-based, row by row) replaced by `odd`, as an INTERNAL array of the free
// format: each row begins a record of its own, as the array reader reads it.
std::string internal_array(int rows, int columns, const std::string& value, int at, const std::string& odd) {
  std::string text = "INTERNAL 1.0 (FREE) 0\n";
  for (int i = 1; i <= rows * columns; ++i) text += (i == at ? odd : value) + (i % columns == 0 ? "\n" : " ");
  return text;
}

const std::vector<range_case> cases = {
    // The transport example.
    {"a porosity of 5",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 0.25", "CONSTANT 5"}},
     "column.bct",
     {"BCT INPUT: POROSITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 5.00000; IT MUST BE ABOVE 0 AND AT MOST 1",
      "LAST READ: LINE 2 OF FILE \"../transport/column.bct\""}},
    {"a negative transverse dispersivity",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 0.0", "CONSTANT -0.1"}},
     "column.bct",
     {"BCT INPUT: TRNS DISPERSIVITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000; IT MUST BE 0 OR MORE",
      "LAST READ: LINE 4 OF FILE \"../transport/column.bct\""}},
    {"a negative residual closure of PCGU",
     "transport",
     "column",
     {{"column.sms", "CG 2 0 0 1.0E-11", "CG 2 0 0 -1.0E-11"}},
     "column.sms",
     {"PCGU INPUT: RESIDUAL CLOSURE OF THE SETTINGS LINE IS -0.100000E-10; IT MUST BE 0 OR MORE",
      "LAST READ: LINE 2 OF FILE \"../transport/column.sms\""}},

    // The subsidence example.
    {"a negative inelastic specific storage of the delay beds",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "1.0E-6 1.0E-5 -5.0E-4"}},
     "subsidence.sub",
     {"SUB INPUT: INELASTIC SPECIFIC STORAGE OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 2 (LAYER 1, ROW 1, "
      "COLUMN 2)) IS -0.500000E-03; IT MUST BE 0 OR MORE",
      "THE VALUE WAS READ AT LINE 10 OF FILE \"../simulator_subsidence/subsidence.sub\""}},
    {"a negative conductivity of the delay beds",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "-1.0E-6 1.0E-5 5.0E-4"}},
     "subsidence.sub",
     {"SUB INPUT: HYDRAULIC CONDUCTIVITY OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 2 (LAYER 1, ROW 1, "
      "COLUMN 2)) IS -0.100000E-05; IT MUST BE 0 OR MORE"}},
    // The delay beds' thickness keeps the package's own message.
    {"a delay-bed thickness of 0",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "CONSTANT 2.0\nCONSTANT 1", "CONSTANT 0.0\nCONSTANT 1"}},
     "subsidence.sub",
     {"A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR.",
      "DZ IS GREATER THAN 0.0 AT ALL CELLS WHERE RNB"}},
    {"a time-variant specific yield above 1",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.lpf", "", convertible_lpf},
      {"subsidence.tvm", "15 0 0 0 0\n106 2.5\n107 2.5\n", "0 0 0 15 0\n106 0.5\n107 1.5\n"}},
     "subsidence.tvm",
     {"TVM INPUT: SY OF RECORD 2 OF BLOCK 1 OF UNIT 61",
      "NODE 107 (LAYER 1, ROW 8, COLUMN 2) IS 1.50000; IT MUST BE FROM 0 TO 1"}},

    // A count that sizes the change lists, beyond what the file can hold:
    // two billion records made the simulator run out of memory.
    {"time-variant counts the file cannot hold",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.tvm", "15 0 0 0 0\n", "15 0 2000000000 0 0\n"}},
     "subsidence.tvm",
     {"TVM: THE COUNTS IN BLOCK 1 OF UNIT 61 (FILE ../simulator_subsidence/subsidence.tvm) DECLARE 2000000015 "
      "CHANGE RECORDS, MORE THAN THE FILE (",
      "BYTES) CAN HOLD"}},

    // A value that a large diagonal held, swamped: with a dispersivity of
    // 1.0E30 every concentration of the column came out -4E-12, the
    // prescribed 1.0 of cell 1 included, and the mass budget -200 %.
    {"a dispersivity that swamps the prescribed concentration",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 1.0\n", "CONSTANT 1.0E30\n"}},
     "column.pcb",
     {"CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF SPECIES 1 SHOULD HOLD 1.00000 (PRESCRIBED BY "
      "ROW 1 OF THE PCB INPUT, FILE ../transport/column.pcb), BUT THE TRANSPORT SOLVE OF PASS 1 OF TIME STEP 1, "
      "STRESS PERIOD 1 GAVE"}},
    // A budget figure beyond single precision: the concentration has no
    // range, but its product with the prescribed cell's pore volume over the
    // step (the storage of its change from 0 to -3.0E38) is no number the
    // budget can hold; the row that gives it is named. (An initial 3.0E38
    // beside the prescribed 1 stops before it: the inflow cell is not held.)
    {"a storage rate beyond single precision",
     "transport",
     "column",
     {{"column.pcb", "1 1 1 1 1.0", "1 1 1 1 -3.0E38"}},
     "column.pcb",
     {"PCB INPUT: CONCENTRATION OF ROW 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.300000E+39; TIMES THE NODE'S "
      "PORE VOLUME OVER THE TIME STEP 25.0000 IT GIVES -Infinity, TOO LARGE TO BE HELD",
      "THE VALUE WAS READ AT LINE 3 OF FILE \"../transport/column.pcb\""}},
};

TEST(BadInputRangesProcesses, EveryCaseStopsCleanlyWithItsReason) {
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    expect_clean_stop(run, c.file, c.reasons);
  }
}

void expect_normal_run(const variant_run& run) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
}

// A cell with IBOUND 0 takes part in no equation and may hold anything
// (real data sets put -999 there): the same values that stop the runs above
// run when their cell is inactive.
TEST(BadInputRangesProcesses, OutOfRangeValuesOfInactiveCellsRun) {
  {
    SCOPED_TRACE("subsidence: interbed storage and a time-variant HK of -999 at node 2");
    temp_folder folder;
    const variant_run run =
        run_example_variant(folder, "simulator_subsidence", "subsidence",
                            {{"subsidence.bas", "-1 1 1 1 1 1 1 1 1 1\n", "-1 0 1 1 1 1 1 1 1 1\n"},
                             {"subsidence.sub", "CONSTANT 5.0E-5\n", internal_array(15, 15, "5.0E-5", 2, "-999")},
                             {"subsidence.tvm", "107 2.5", "2 -999"}});
    expect_normal_run(run);
  }
  {
    SCOPED_TRACE("transport: a porosity of -999 at node 2");
    temp_folder folder;
    const variant_run run =
        run_example_variant(folder, "transport", "column",
                            {{"column.bas", "-1 1 1 1 1 1 1 1 1 1\n", "-1 0 1 1 1 1 1 1 1 1\n"},
                             {"column.bct", "CONSTANT 0.25\n", internal_array(1, 301, "0.25", 2, "-999")}});
    expect_normal_run(run);
  }
}

// XMD's settings below 0 keep the meanings they have: LEVEL 0 or
// below creates no fill, RRCTOL 0 or below lets only the change closure end
// an iteration, EPSRN below 0 admits every fill entry within LEVEL. So LEVEL
// -1 gives the heads of LEVEL 0 and RRCTOL -0.1 those of RRCTOL 0, byte for
// byte.
TEST(BadInputRangesProcesses, XmdSettingsBelowZeroKeepTheirMeanings) {
  const auto heads = [](const std::string& xmd_line) {
    temp_folder folder;
    const variant_run run = run_example_variant(
        folder, "simulator", "example",
        {{"example.sms", "", "9.9999999999999995E-07 1E-08 100 500 0 0 1\n" + xmd_line + "\n"}});
    expect_normal_run(run);
    return sim_test::read_whole_file(folder.path() / "out" / "example.hds");
  };
  const std::string level_0 = heads("1 0 0 0 0 0.0 0 0.0");
  ASSERT_FALSE(level_0.empty());
  EXPECT_EQ(heads("1 0 -1 0 0 0.0 0 0.0"), level_0);
  EXPECT_EQ(heads("1 0 0 0 0 -0.1 0 0.0"), level_0);
  // With the drop tolerance, a fill level of 1 and every fill admitted.
  EXPECT_FALSE(heads("1 0 1 0 0 0.0 1 -1.0E-3").empty());
}

}  // namespace
