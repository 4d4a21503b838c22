// The record layer, output units and budgets, second pass: one-edit
// variants of the bundled examples run through the real simulator as a user
// would. Each row checks the exit status, the text on the console and in the
// list file, the file named, and that no input changed.
//   - a unit named for results needs a file only when something is written;
//   - records longer than their line are cut, comments and notes silently,
//     a value beyond the cut stops;
//   - devices take output, and only a write that fails stops;
//   - rows left after a declared count are warned of once per file;
//   - the end-of-run budget warning passes over round-off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;

// ---- runs that stop --------------------------------------------------------

using stop_case = sim_test::variant_case;

// The example's output control with its budget saves taken out: every step
// that saved heads and budgets now saves heads alone.
const std::string heads_only_oc =
    "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nPERIOD 2 STEP 5\nPRINT BUDGET\n"
    "SAVE HEAD\n";

std::vector<stop_case> stop_cases() {
  return {
      // Output control saves budgets at the first step: the river's unit is
      // written there, and the stop says who named it and where.
      {"a river budget unit with no file, written at the first save", "simulator", "example",
       {{"example.riv", "20 50\n", "20 55\n"}},
       "example.riv",
       {"RIV SAVES ITS CELL-BY-CELL BUDGET ON UNIT 55, BUT NO FILE IS OPEN ON UNIT 55; NAME ONE FOR IT IN THE NAME "
        "FILE (DATA(BINARY) 55 file) OR SET THE UNIT TO 0",
        "THE VALUE WAS READ AT FILE \"../simulator/example.riv\" (UNIT 21)"}},
      {"a head-save unit with no file, written at the first save", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51", "HEAD SAVE UNIT 61"}},
       "example.oc",
       {"OUTPUT CONTROL SAVES HEADS ON UNIT 61, BUT NO FILE IS OPEN ON UNIT 61",
        "THE VALUE WAS READ AT LINE 1 OF FILE \"../simulator/example.oc\" (UNIT 15)"}},
      // An input file as an output unit stays refused before any step.
      {"budgets saved on an input file", "simulator", "example",
       {{"example.riv", "20 50\n", "20 22\n"}},
       "example.rch",
       {"RIV SAVES ITS CELL-BY-CELL BUDGET ON UNIT 22, BUT UNIT 22 (FILE ../simulator/example.rch) IS AN INPUT "
        "FILE, OPEN FOR READING ONLY; NO RUN CHANGES AN INPUT FILE"}},
      // The well's rate stands after 200 blanks: beyond the 199 columns read.
      {"a well rate beyond the columns of its line", "simulator", "example",
       {{"example.wel", "1 8 12 -500", "1 8 12" + std::string(200, ' ') + "-500"}},
       "example.wel",
       {"RECORD TOO LONG ON UNIT 20 (FILE ../simulator/example.wel): ITS TEXT HAS 210 CHARACTERS, BUT ONLY 199 ARE "
        "READ, AND A VALUE IS WANTED FROM BEYOND THEM:",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.wel\" (UNIT 20)"}},
      // A file name that runs across column 300 of the name file would open
      // another file than the one named.
      {"a name-file entry whose file name crosses column 300", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 " + std::string(290, 'x') + ".hds"}},
       "example.nam",
       {"RECORD TOO LONG ON UNIT 99 (FILE ../simulator/example.nam): ITS TEXT HAS 310 CHARACTERS, BUT ONLY 299 ARE "
        "READ, AND A VALUE IS WANTED FROM BEYOND THEM:",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator/example.nam\" (UNIT 99)"}},
      // A device that takes no output: the write that fails stops.
      {"heads saved on a full device", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 /dev/full"}},
       "/dev/full",
       {"WRITE FAILED ON UNIT 51 (FILE /dev/full): No space left on device"}},
      // Heads of one step, held in the unit's buffer: the flush after the
      // step's output fails and stops the run, naming the step, not a line.
      {"heads saved once on a full device", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 /dev/full"},
        {"example.oc", "", "HEAD SAVE UNIT 51\nPERIOD 2 STEP 5\nSAVE HEAD\n"}},
       "/dev/full",
       {"WRITE FAILED ON UNIT 51 (FILE /dev/full): No space left on device",
        "THE RUN STOPPED IN THE OUTPUT OF TIME STEP 5, STRESS PERIOD 2"}},
  };
}

class SecondPassRecordStops : public ::testing::TestWithParam<stop_case> {};

TEST_P(SecondPassRecordStops, StopsNamingTheFileWithItsReason) {
  const stop_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

std::string stop_case_name(const ::testing::TestParamInfo<stop_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, SecondPassRecordStops, ::testing::ValuesIn(stop_cases()), stop_case_name);

// ---- runs that end normally -------------------------------------------------

struct run_case {
  std::string title;
  std::string example;
  std::string name;
  std::vector<file_edit> edits;
  // Warnings on the console and in the list file; none: no warning at all.
  std::vector<std::string> warnings;
  // Further texts of the list file.
  std::vector<std::string> listed = {};
};

const std::string unread = " WARNING: NO INPUT WAS TAKEN FROM LINE ";
const std::string unread_end =
    ": NO READER OF THIS RUN TOOK THIS LINE OR THE LINES AFTER IT, SO THE REST OF THE FILE WAS IGNORED";

std::vector<run_case> run_cases() {
  return {
      // ---- units named and never written ----
      {"a river budget unit with no file, never written", "simulator", "example",
       {{"example.riv", "20 50\n", "20 55\n"}, {"example.oc", "", heads_only_oc}},
       {}},
      {"a head-save unit with no file, never written", "simulator", "example",
       {{"example.oc", "", "HEAD SAVE UNIT 61\nPERIOD 1 STEP 1\nPRINT BUDGET\n"}},
       {}},
      {"heads and budgets written to the null device", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 /dev/null"},
        {"example.nam", "DATA(BINARY) 50 example.cbb", "DATA(BINARY) 50 /dev/null"}},
       {}},
      // ---- records longer than their line ----
      {"a 200-character heading of the basic-package file", "simulator", "example",
       {{"example.bas", "# example: a model written by the test support\n",
         "# " + std::string(100, 'a') + std::string(98, 'b') + "\n"}},
       {},
       {" # " + std::string(78, 'a') + "\n"}},
      {"a name-file line padded past column 300 and followed by a note", "simulator", "example",
       {{"example.nam", "WEL 20 ../simulator/example.wel", "WEL 20 ../simulator/example.wel" + std::string(300, ' ') +
                                                            "the wells of the town"}},
       {}},
      {"a well line padded past its 200 columns and followed by a note", "simulator", "example",
       {{"example.wel", "1 8 12 -500", "1 8 12 -500" + std::string(200, ' ') + "well A"}},
       {}},
      {"a 400-character comment in the discretization file", "simulator", "example",
       {{"example.dis", "1 20 30 2 4 2", "# " + std::string(398, 'c') + "\n1 20 30 2 4 2"}},
       {}},
      // ---- rows after a declared count ----
      {"a well period after the last period", "simulator", "example",
       {{"example.wel", "1 14 20 -600\n", "1 14 20 -600\n\n# a third period\n2 0\n1 8 12 -900\n"}},
       {unread + "10 OF FILE \"../simulator/example.wel\" (UNIT 20) ON (\"2 0\")" + unread_end}},
      {"an output-control record for a period beyond the last", "simulator", "example",
       {{"example.oc", "PERIOD 2 STEP 5\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n",
         "PERIOD 2 STEP 5\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\nPERIOD 3 STEP 1\nPRINT BUDGET\n"}},
       {unread + "27 OF FILE \"../simulator/example.oc\" (UNIT 15) ON (\"PERIOD 3 STEP 1\")" + unread_end}},
      {"a second gage when one is declared", "simulator_lake", "lake",
       {{"lake.gage", "1\n-1 -71 1\n", "1\n-1 -71 1\n-1 -72 1\n"}},
       {unread + "3 OF FILE \"../simulator_lake/lake.gage\" (UNIT 64) ON (\"-1 -72 1\")" + unread_end}},
      {"a third well in a list file of two", "simulator", "example",
       {{"example.wel", "2 0\n1 8 12 -500\n1 14 20 -300\n", "2 0\nOPEN/CLOSE ../simulator/wells.txt\n"},
        {"wells.txt", "", "1 8 12 -500\n1 14 20 -300\n1 15 20 -300\n"}},
       {unread + "3 OF FILE \"../simulator/wells.txt\" (UNIT 99) ON (\"1 15 20 -300\")" + unread_end}},
      // ---- budgets of round-off ----
      // No well, river or recharge: TOTAL IN 0 and TOTAL OUT of round-off
      // print -200 %, which says nothing of the input.
      {"a model at rest", "simulator", "example",
       {{"example.nam", "WEL 20 ../simulator/example.wel\n", ""},
        {"example.nam", "RIV 21 ../simulator/example.riv\n", ""},
        {"example.nam", "RCH 22 ../simulator/example.rch\n", ""}},
       {},
       {" PERCENT DISCREPANCY =        -200.00     PERCENT DISCREPANCY =        -200.00"}},
      // Flows so small that the example's head closure leaves them out of
      // balance are no round-off: a closure of 1E-13, which these heads
      // resolve, closes both budgets. They are warned of, once.
      {"a recharge of 1e-12 alone", "simulator", "example",
       {{"example.nam", "WEL 20 ../simulator/example.wel\n", ""},
        {"example.nam", "RIV 21 ../simulator/example.riv\n", ""},
        {"example.rch", "CONSTANT 0.00050000000000000001", "CONSTANT 1E-12"},
        {"example.rch", "CONSTANT 0.00029999999999999997", "CONSTANT 1E-12"}},
       {" WARNING: THE VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED 128.08 IN STRESS PERIOD 2, "
        "TIME STEP 1 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT"}},
      {"a lake with a precipitation of 1e-12 alone", "simulator_lake", "lake",
       {{"lake.lak", "0.0 0.001 0.0 0.0", "1E-12 0.0 0.0 0.0"}},
       {" WARNING: THE BUDGET OF LAKE 1 DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED 89.29 IN STRESS PERIOD 1, "
        "TIME STEP 1 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT"}},
  };
}

class SecondPassRecordRuns : public ::testing::TestWithParam<run_case> {};

TEST_P(SecondPassRecordRuns, EndNormallyWithTheirWarningsAlone) {
  const run_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_NE(run.console.find("Normal termination of simulation"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty()) << run.changed_inputs.front();
  if (c.warnings.empty()) {
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    EXPECT_EQ(run.list_file.find("WARNING"), std::string::npos);
  }
  for (const std::string& warning : c.warnings) {
    const std::size_t at = run.console.find(warning);
    EXPECT_NE(at, std::string::npos) << warning << "\nconsole:\n" << run.console;
    EXPECT_EQ(run.console.find(warning, at + 1), std::string::npos) << "said twice: " << warning;
    EXPECT_NE(run.list_file.find(warning), std::string::npos) << warning;
  }
  for (const std::string& text : c.listed) EXPECT_NE(run.list_file.find(text), std::string::npos) << text;
}

std::string run_case_name(const ::testing::TestParamInfo<run_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, SecondPassRecordRuns, ::testing::ValuesIn(run_cases()), run_case_name);

// Input left unread is said only of a run that read every period: not when
// the run stops, nor after a failure to converge (the later periods' input
// was left unread rightly).
TEST(SecondPassUnreadInput, NoWarningAfterAStopOrAFailureToConverge) {
  const file_edit third_period = {"example.wel", "1 14 20 -600\n", "1 14 20 -600\n2 0\n1 8 12 -900\n"};
  {
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator", "example",
        {third_period, {"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 /dev/full"}});
    sim_test::expect_clean_stop(run, "/dev/full", {"WRITE FAILED ON UNIT 51"});
    EXPECT_EQ(run.console.find(unread), std::string::npos) << run.console;
  }
  {
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator", "example",
        {third_period, {"example.sms", "9.9999999999999995E-07 1E-08 100 500", "1E-20 1E-20 1 1"}});
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_NE(run.console.find(" Failure to converge"), std::string::npos) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    EXPECT_EQ(run.console.find(unread), std::string::npos) << run.console;
    EXPECT_EQ(run.list_file.find(unread), std::string::npos);
  }
}

// Numeric output control: the layer flags start at 0, so a first record
// that reuses them asks, by them, for no heads. The run is the one whose
// first record gives every flag as 0, the head and budget files byte for
// byte; the second record's flags save the heads of every later step.
TEST(SecondPassRecordRuns, AFirstOutputControlRecordReusingLayerFlagsSavesNoHeads) {
  const std::string later_steps = "-1 1 1 1\n-1 1 1 1\n-1 1 1 1\n-1 1 1 1\n";
  const auto run = [&](const std::string& first_record, temp_folder& folder) {
    const sim_test::variant_run r = sim_test::run_example_variant(
        folder, "simulator", "example",
        {{"example.oc", "", "0 0 51 0\n" + first_record + "0 1 1 1\n0 0 1 0\n" + later_steps}});
    sim_test::expect_clean_run(r);
    return r;
  };
  temp_folder reused_folder, zero_folder;
  const sim_test::variant_run reused = run("-1 1 1 1\n", reused_folder);
  const sim_test::variant_run zero = run("0 1 1 1\n0 0 0 0\n", zero_folder);
  EXPECT_NE(reused.list_file.find(" HEAD/DRAWDOWN PRINTOUT FLAG = 1     TOTAL BUDGET PRINTOUT FLAG = 1\n"
                                  " CELL-BY-CELL FLOW TERM FLAG = 1\n REUSING PREVIOUS VALUES OF IOFLG\n"),
            std::string::npos)
      << reused.list_file;
  for (const char* output : {"example.hds", "example.cbb"}) {
    SCOPED_TRACE(output);
    const std::string bytes = sim_test::read_whole_file(reused_folder.path() / "out" / output);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, sim_test::read_whole_file(zero_folder.path() / "out" / output));
  }
  // Five steps of heads (from the second step on), each a record of the
  // one layer: 44 bytes of header and 20 x 30 single-precision values.
  EXPECT_EQ(sim_test::read_whole_file(reused_folder.path() / "out" / "example.hds").size(), 5u * (44u + 4u * 600u));
}

}  // namespace
