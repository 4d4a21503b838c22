// The solver settings, the heads and concentrations the solutions produce,
// and the transport input, given bad values through the bundled examples and
// the real program: every run ends with a clean stop whose reason is on the
// console and in the list file, never with "Normal termination" over heads
// or concentrations that are not numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::expect_clean_stop;
using sim_test::file_edit;
using sim_test::run_example_variant;

struct bad_input_case {
  std::string title;
  std::string example, name;  // the example's folder and name file
  std::vector<file_edit> edits;
  std::string file;                  // the file the console must name ("" when the stop names a node)
  std::vector<std::string> reasons;  // on the console and in the list file
  // Where another check may come first, one of these on the console.
  std::vector<std::string> any_of = {};
};

const std::vector<bad_input_case> cases = {
    // Heads that are not finite. A negative conductivity given in time:
    // the heads of row 8 run off within a step until the storage terms
    // overflow; the run stopped "Normal termination" with infinite budgets.
    // A check of the TVM input may stop it first, naming the file.
    {"a negative time-variant conductivity",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.tvm", "108 2.5\n", "108 -2.5\n"}},
     "",
     {},
     {"subsidence.tvm", "NON-FINITE RESIDUAL AT NODE "}},
    // A specific storage that single precision cannot hold times the cell
    // volume: every value is positive and finite as read, but the storage
    // capacity it gives is not, and the input refuses it at its own line.
    {"a storage capacity beyond single precision",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.lpf", "CONSTANT 1.0000000000000001E-05", "CONSTANT 3.0E38"}},
     "subsidence.lpf",
     {"LPF INPUT: SS OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.300000E+39; TIMES THE CELL'S THICKNESS AND AREA "
      "IT GIVES A STORAGE CAPACITY OF Infinity, TOO LARGE TO BE HELD"}},
    // A negative network node length gave NaN in the network's constant-head
    // record; a check of the network input may stop it first.
    {"a negative network node length",
     "simulator_well",
     "well",
     {{"well.cln", "1 1 0 10.0 20.0", "1 1 0 -10.0 20.0"}},
     "",
     {},
     {"well.cln", "NON-FINITE RESIDUAL AT CLN NODE "}},

    // The transport input.
    {"a negative porosity",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 0.25", "CONSTANT -0.25"}},
     "column.bct",
     {"BCT INPUT: POROSITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.250000; IT MUST BE ABOVE 0 AND AT MOST 1",
      "LAST READ: LINE 2 OF FILE \"../transport/column.bct\""}},
    {"a zero porosity",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 0.25", "CONSTANT 0"}},
     "column.bct",
     {"BCT INPUT: POROSITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.00000; IT MUST BE ABOVE 0 AND AT MOST 1"}},
    {"a negative longitudinal dispersivity",
     "transport",
     "column",
     {{"column.bct", "CONSTANT 1.0", "CONSTANT -1.0"}},
     "column.bct",
     {"BCT INPUT: LONG DISPERSIVITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -1.00000; IT MUST BE 0 OR MORE",
      "LAST READ: LINE 3 OF FILE \"../transport/column.bct\""}},
    {"a negative diffusion coefficient",
     "transport",
     "column",
     {{"column.bct", "1 0 0.0 0 0 0", "1 0 -1.0E-9 0 0 0"}},
     "column.bct",
     {"BCT INPUT: DIFFNC OF THE OPTION RECORD IS -0.100000E-08; IT MUST BE 0 OR MORE",
      "LAST READ: LINE 1 OF FILE \"../transport/column.bct\""}},
    // A steady period of length 0 is a flow solution, but every transport
    // step would divide by its length.
    {"a steady period of length 0",
     "transport",
     "column",
     {{"column.dis", "20 500 1 SS", "0 500 1 SS"}},
     "column.dis",
     {"TRANSPORT TIME STEP 1 OF STRESS PERIOD 1 HAS A LENGTH (DELT) OF 0.00000; THE TRANSPORT EQUATIONS DIVIDE BY "
      "IT, SO THE STRESS PERIOD'S LENGTH (PERLEN, 0.00000) MUST BE ABOVE 0",
      "THE VALUE WAS READ AT LINE 38 OF FILE \"../transport/column.dis\" (UNIT 11)"}},
    {"more prescribed concentrations than MXPCB",
     "transport",
     "column",
     {{"column.pcb", "", "1 0\n2\n1 1 1 1 1.0\n1 1 2 1 1.0\n"}},
     "column.pcb",
     {"THE NUMBER OF ACTIVE PCBs (     2) IS GREATER THAN MXPCB(     1)"}},
};

TEST(BadInputSolutionTransport, EveryCaseStopsCleanlyWithItsReason) {
  for (const bad_input_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    expect_clean_stop(run, c.file, c.reasons);
    if (!c.any_of.empty()) {
      bool named = false;
      for (const std::string& text : c.any_of) named = named || run.console.find(text) != std::string::npos;
      EXPECT_TRUE(named) << "console:\n" << run.console;
    }
  }
}

}  // namespace
