// The solver settings and the stops of the run, tried through the real
// simulator on copies of the bundled examples, one edit each:
//   - a stop during the run (a linear solve that breaks down, a figure that
//     is no longer finite, a concentration a solve did not hold, a write
//     that fails) is no input error: it names what stopped and where the run
//     stood, or the solver's settings, never the line read last, and
//     standard error says the run stopped;
//   - a value of a file read during the run (the override file) is input;
//   - closures of 0 are strict tests, and the solver settings are checked
//     only where their option and the kind of run use them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

namespace {

using sim_test::expect_clean_stop;
using sim_test::expect_reasons;
using sim_test::file_edit;
using sim_test::run_example_variant;
using sim_test::variant_run;

const std::string run_notice = "ZEB-TRANSPORT stopped during the run; see the list file \"kvtxi_quarlen.lst\"";
const std::string input_notice = "ZEB-TRANSPORT stopped on an input error; see the list file \"kvtxi_quarlen.lst\"";

// The well-bore example with its network nodes free-surface conduits
// (IFLIN 0) starting at 99, and a well pumping 1.0E6 from network node 3
// with AUTOFLOWREDUCE, solved by Newton (NONLINMETH 1) with BiCGSTAB: under
// `sms_text`.
std::vector<file_edit> pumped_well_bore(const std::string& sms_text) {
  return {{"well.cln", "1 1 0 10.0 20.0 0.0 1 0", "1 1 0 10.0 20.0 0.0 0 0"},
          {"well.cln", "2 1 0 10.0 10.0 0.0 1 0", "2 1 0 10.0 10.0 0.0 0 0"},
          {"well.cln", "3 1 0 10.0 0.0 0.0 1 0", "3 1 0 10.0 0.0 0.0 0 0"},
          {"well.cln", "90.0 90.0 90.0", "99.0 99.0 99.0"},
          {"well.nam", "CLN 24", "WEL 20 ../simulator_well/well.wel\nCLN 24"},
          {"well.wel", "", "1 50 AUTOFLOWREDUCE\n0 0 1\n3 -1.0E6\n"},
          {"well.sms", "", sms_text}};
}

struct run_stop_case {
  std::string title;
  std::string example, name;
  std::vector<file_edit> edits;
  std::string file;                  // the file the stop names
  std::vector<std::string> reasons;  // on the console and in the list file
  bool input_error = false;          // else a stop of the run
  std::string override_file = "";    // "YO.YO" in the working folder, when not ""
};

std::vector<run_stop_case> run_stop_cases() {
  return {
      // MILU0 on the minimum-degree ordering moves so much dropped fill onto
      // a pivot that no shift keeps its sign.
      {"a preconditioner that fails on the first matrix",
       "simulator",
       "example",
       {{"example.sms", "CG 2 0 0 1.0E-11", "CG 3 1 2 1.0E-9"}},
       "../simulator/example.sms",
       {"MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT",
        " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION 1 OF TIME STEP 1, STRESS PERIOD 1; THE LINEAR "
        "SOLVER'S SETTINGS ARE AT LINE 2 OF FILE \"../simulator/example.sms\" (UNIT 16)"}},
      // The COMPLEX preset gives PCGU BiCGSTAB with MILU0 (relaxation 0.97)
      // whatever the solver's own line says: the line of the preset is named.
      // The Newton matrix's entry of the grid cell beside the drained network
      // node then outweighs its diagonal enough for MILU0 to fail.
      {"the COMPLEX preset on a well bore pumped far below its bottom",
       "simulator_well",
       "well",
       pumped_well_bore("COMPLEX\n9.9999999999999995E-07 1E-08 100 500 0 1 2\nBCGS 2 0 0 1.0E-11\n"),
       "../simulator_well/well.sms",
       {"MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT", " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION ",
        "; THE LINEAR SOLVER'S SETTINGS ARE THOSE OF THE PRESET COMPLEX AT LINE 1 OF FILE "
        "\"../simulator_well/well.sms\" (UNIT 16)"}},
      // (A river stage whose product with its conductance overflows now
      // stops at its own line: bad_input_last_pass_blind1_test.cpp.)
      {"a period so long that the cumulative budget overflows",
       "simulator",
       "example",
       {{"example.dis", "3650 5 1.2 TR", "3e38 5 1.2 TR"}},
       "VOLUMETRIC BUDGET",
       {"NON-FINITE RESULT: VOLUMETRIC BUDGET CUMULATIVE AVERAGE IS Infinity IN STRESS PERIOD 2, TIME STEP 1"}},
      // Found by the transport solve, but the concentration not held was
      // read with its PCB row: the stop names that row's line.
      {"a dispersivity that swamps the prescribed concentration",
       "transport",
       "column",
       {{"column.bct", "CONSTANT 1.0\n", "CONSTANT 1.0E30\n"}},
       "../transport/column.pcb",
       {"CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF SPECIES 1",
        "THE TRANSPORT SOLVE OF PASS 1 OF TIME STEP 1, STRESS PERIOD 1",
        " THE VALUE WAS READ AT LINE 3 OF FILE \"../transport/column.pcb\" (UNIT 27)"},
       true},
      {"a head file on a device that takes no data",
       "simulator",
       "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 /dev/full"}},
       "/dev/full",
       {"WRITE FAILED ON UNIT 51 (FILE /dev/full): ",
        " THE RUN STOPPED IN THE OUTPUT OF TIME STEP 1, STRESS PERIOD 1"}},
      // The override file is read during the run, but its value is input.
      {"an override file that holds no integer",
       "simulator",
       "example",
       {},
       "YO.YO",
       {"THE FILE YO.YO IN THE WORKING DIRECTORY MUST HOLD AN INTEGER, BUT IT BEGINS WITH \"yes\"",
        " THE VALUE WAS READ AT LINE 1 OF FILE \"YO.YO\" (UNIT 99)"},
       true,
       "yes\n"},
  };
}

class SecondPassRunStops : public ::testing::TestWithParam<run_stop_case> {};

TEST_P(SecondPassRunStops, NameWhatStoppedAndNoLineReadLast) {
  const run_stop_case& c = GetParam();
  if (c.file == "/dev/full" && !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  temp_folder folder;
  if (!c.override_file.empty()) {
    std::filesystem::create_directory(folder.path() / "out");
    std::ofstream(folder.path() / "out" / "YO.YO") << c.override_file;
  }
  const variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
  expect_clean_stop(run, c.file, c.reasons);
  EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  EXPECT_EQ(run.list_file.find("LAST READ"), std::string::npos);
  EXPECT_NE(run.error_output.find(c.input_error ? input_notice : run_notice), std::string::npos)
      << run.error_output;
  if (!c.input_error) {
    EXPECT_EQ(run.error_output.find("input error"), std::string::npos) << run.error_output;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, SecondPassRunStops, ::testing::ValuesIn(run_stop_cases()),
                         [](const ::testing::TestParamInfo<run_stop_case>& info) {
                           return sim_test::title_test_name(info.param.title);
                         });

// Settings refused only where their option or the kind of run uses them.
std::vector<sim_test::variant_case> refused_cases() {
  return {
      {"NORTH -1 under ORTHOMIN",
       "simulator",
       "example",
       {{"example.sms", "100 500 0 0 2\nCG 2 0 0 1.0E-11", "100 500 0 0 1\n1 0 0 -1 0 0.0 0 0.0"}},
       "\"../simulator/example.sms\"",
       {"XMD number of orthogonalizations NORTH = -1 must be at least 1 (0 means 7)"}},
      // The transport solves take ORTHOMIN for conjugate gradients.
      {"NORTH -1 under conjugate gradients with transport",
       "transport",
       "column",
       {{"column.sms", "100 500 0 0 2\nCG 2 0 0 1.0E-11", "100 500 0 0 1\n0 0 0 -1 0 0.0 0 0.0"}},
       "\"../transport/column.sms\"",
       {"XMD number of orthogonalizations NORTH = -1 must be at least 1 (0 means 7): the transport solves take "
        "ORTHOMIN in place of conjugate gradients"}},
      // The per-node under-relaxation adds KAPPA to its weights.
      {"KAPPA -1 under the per-node under-relaxation",
       "simulator",
       "example",
       {{"example.sms", "100 500 0 0 2\n", "100 500 0 -1 2\n1.0 -1.0 0.0 0.0 0\n"}},
       "../simulator/example.sms",
       {"SMS INPUT: KAPPA OF THE UNDER-RELAXATION LINE IS -1.00000; IT MUST BE 0 OR MORE"}},
  };
}

TEST(SecondPassSolverSettings, AreRefusedWhereTheirOptionAndRunUseThem) {
  for (const sim_test::variant_case& c : refused_cases()) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    expect_clean_stop(run, c.file, c.reasons);
    EXPECT_NE(run.error_output.find(input_notice), std::string::npos) << run.error_output;
  }
}

// The same settings where nothing reads them, and closures of 0, run.
TEST(SecondPassSolverSettings, RunWhereNothingReadsThemAndClosuresOfZeroAreStrict) {
  struct accepted_case {
    const char* title;
    const char* example;
    const char* name;
    std::vector<file_edit> edits;
  };
  const std::vector<accepted_case> cases = {
      {"NORTH -1 under conjugate gradients without transport", "simulator", "example",
       {{"example.sms", "100 500 0 0 2\nCG 2 0 0 1.0E-11", "100 500 0 0 1\n0 0 0 -1 0 0.0 0 0.0"}}},
      // The global scheme has no weights to add KAPPA to.
      {"KAPPA -1 under the global under-relaxation", "simulator", "example",
       {{"example.sms", "100 500 0 0 2\n", "100 500 0 -2 2\n1.0 -1.0 0.0 0.0 0\n"}}},
      // No under-relaxation scheme 3: GAMMA averages nothing.
      {"GAMMA 2 where no under-relaxation runs", "simulator", "example",
       {{"example.sms", "100 500 0 0 2\n", "100 500 0 -3 2\n1.0 0.0 2.0 0.0 0\n"}}},
      // Every cell holds its head: each change is exactly 0, which closures
      // of 0 (and a residual closure of 0) accept in the first iteration.
      {"closures of 0 on a model whose heads are all fixed", "simulator", "example",
       {{"example.bas", "FREE\nCONSTANT 1\n", "FREE\nCONSTANT -1\n"},
        {"example.sms", "9.9999999999999995E-07 1E-08", "0 0"},
        {"example.sms", "CG 2 0 0 1.0E-11", "CG 2 0 0 0.0"}}},
      // The pumped well bore of the preset's stop, with the solver's own
      // line (ILU0) and the preset's under-relaxation and backtracking.
      {"the pumped well bore under BiCGSTAB with ILU0", "simulator_well", "well",
       pumped_well_bore("9.9999999999999995E-07 1E-08 100 500 0 1 2\n0.8 1.0E-4 0.0 0.0 20 1.05 0.1 0.0\n"
                        "BCGS 2 0 0 1.0E-11\n")},
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_TRUE(run.changed_inputs.empty());
    EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
    EXPECT_NE(run.console.find(" Normal termination of simulation"), std::string::npos) << run.console;
    if (std::string(c.title).rfind("closures of 0", 0) != 0) continue;
    EXPECT_NE(run.list_file.find(" OUTER ITERATION CONVERGENCE CRITERION (HCLOSE) =    0.000000E+00"),
              std::string::npos);
    // Every solved step converged in its first outer iteration.
    const auto count = [&](const std::string& text) {
      int n = 0;
      for (std::size_t at = run.list_file.find(text); at != std::string::npos; at = run.list_file.find(text, at + 1))
        ++n;
      return n;
    };
    EXPECT_GT(count("TOTAL OF       1OUTER ITERATIONS"), 0);
    EXPECT_EQ(count("TOTAL OF       1OUTER ITERATIONS"), count("TOTAL OF "));
  }
}

}  // namespace
