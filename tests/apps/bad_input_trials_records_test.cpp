// Records, output control and run-time stops, tried as a user would: one-edit
// variants of the bundled examples run through the real simulator. Each row
// checks the exit status, the text on the console and in the list file, the
// file named, and that no input changed.
//   - a value of output control found unusable only when the run starts (a
//     fast-forward target or unit, a save format, a period's solver or
//     time-stepping setting) names its own line, not the line read last;
//   - a count of print times is checked against the file before it sizes
//     the table;
//   - a parameter value no package defines names the line it was read at;
//   - a byte-order mark before a file's first line is no part of its text;
//   - rows left in an array file a DATA entry names are warned of.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;
using stop_case = sim_test::variant_case;

// Output control of the layered example in adaptive form: one step a period,
// the given words added to period 2 (the ninth line).
std::vector<file_edit> adaptive_period_2(const std::string& words) {
  return {{"example.oc", "",
           "ATSA NPSTPS 1\nHEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"
           "PERIOD 2\n" +
               words + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"}};
}

const std::string oc_line_1 = "THE VALUE WAS READ AT LINE 1 OF FILE \"../simulator/example.oc\" (UNIT 15)";
const std::string oc_line_9 = "LINE 9 OF FILE \"../simulator/example.oc\" (UNIT 15)";

std::vector<stop_case> stop_cases() {
  return {
      // ---- settings a period's words change ----
      // No outer iteration would solve the step, yet it would count as
      // solved and its heads be written as results.
      {"an outer-iteration limit of 0 for a period", "simulator", "example", adaptive_period_2("MXITER 0"),
       "example.oc",
       {"OUTPUT CONTROL INPUT: MXITER OF STRESS PERIOD 2 IS 0; IT MUST BE 1 OR MORE", oc_line_9}},
      {"a negative outer-iteration limit for a period", "simulator", "example", adaptive_period_2("MXITER -3"),
       "example.oc",
       {"OUTPUT CONTROL INPUT: MXITER OF STRESS PERIOD 2 IS -3; IT MUST BE 1 OR MORE", oc_line_9}},
      {"a step growth below 1 for a period", "simulator", "example", adaptive_period_2("TADJAT 0.5"),
       "example.oc",
       {"OUTPUT CONTROL INPUT: TADJAT OF STRESS PERIOD 2 IS", "; IT MUST BE 1 OR MORE", oc_line_9}},
      {"a step cut of 1 for a period", "simulator", "example", adaptive_period_2("TCUTAT 1"), "example.oc",
       {"OUTPUT CONTROL INPUT: TCUTAT OF STRESS PERIOD 2 IS", "; IT MUST BE ABOVE 1", oc_line_9}},
      // ---- print times ----
      // 33 bytes of file cannot hold two billion times: refused before the
      // table is sized, not as memory running out.
      {"two billion print times in a file of two lines", "simulator", "example",
       {{"example.oc", "", "ATSA NPTIMES 2000000000\nPERIOD 1\n"}},
       "example.oc",
       {"OUTPUT CONTROL INPUT: NPTIMES 2000000000 ASKS FOR 2000000000 PRINT TIMES, BUT UNIT 15 (FILE "
        "../simulator/example.oc) HOLDS ONLY 33 BYTES",
        "LINE 1 OF FILE \"../simulator/example.oc\" (UNIT 15)"}},
      // ---- fast-forward (a start-up word of the first line): the fault is
      // that line's ----
      {"a fast-forward target beyond the last period", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 3 1 51\n"}},
       "example.oc",
       {"FASTFORWARD TO STRESS PERIOD 3, TIME STEP 1", "THE TARGET LIES OUTSIDE THE 2 STRESS PERIODS", oc_line_1}},
      {"a fast-forward target beyond the steps of its period", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 2 9 51\n"}},
       "example.oc",
       {"THE TARGET LIES OUTSIDE THE 5 TIME STEPS OF ITS PERIOD", oc_line_1}},
      {"fast-forward heads from the unit this run saves heads on", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 2 3 51\n"}},
       "example.oc",
       {"THE HEAD UNIT 51 (FILE example.hds) IS A UNIT THIS RUN SAVES ITS OWN RESULTS ON", oc_line_1}},
      {"fast-forward heads from a unit with no file", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 2 3 61\n"}},
       "example.oc",
       {"THE HEAD UNIT 61 IS NOT OPEN; NAME THE HEAD FILE OF AN EARLIER RUN FOR IT IN THE NAME FILE", oc_line_1}},
      {"fast-forward heads from unit 0", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 2 3 0\n"}},
       "example.oc",
       {"THE HEAD UNIT 0 NAMES NO FILE", oc_line_1}},
      {"fast-forward heads from the well file", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51 FASTFORWARD 2 3 20\n"}},
       "example.oc",
       {"THE HEAD UNIT 20 (FILE ../simulator/example.wel) IS OPEN AS A TEXT FILE, BUT HEAD RECORDS ARE BINARY",
        oc_line_1}},
      // ---- save formats ----
      // Heads are reals: a format of integers cannot write them. The fault is
      // the FORMAT line's, named before the first step.
      {"heads saved as text with an integer format", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA 51 example.hds"},
        {"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51\nHEAD SAVE FORMAT (10I5)\n"}},
       "example.oc",
       {"A REAL NUMBER CANNOT BE WRITTEN WITH I EDITING",
        "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator/example.oc\" (UNIT 15)"}},
      {"heads saved as text with a format that does not parse", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA 51 example.hds"},
        {"example.oc", "HEAD SAVE UNIT 51\n", "HEAD SAVE UNIT 51\nHEAD SAVE FORMAT (10Q12.4)\n"}},
       "example.oc",
       {"UNKNOWN EDIT DESCRIPTOR Q", "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator/example.oc\" (UNIT 15)"}},
      // ---- parameter values ----
      // No package of the example defines a parameter: the stop comes when
      // the run starts, and names the value's own line.
      {"a parameter value no package defines", "simulator", "example",
       {{"example.nam", "PATH 23", "PVAL 40 ../simulator/example.pval\nPATH 23"},
        {"example.pval", "", "1\nhk 10.0\n"}},
       "example.pval",
       {"PARAMETER \"hk        \" IN PARAMETER INPUT FILE HAS NOT BEEN DEFINED",
        "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator/example.pval\" (UNIT 40)"}},
  };
}

class RecordTrialStops : public ::testing::TestWithParam<stop_case> {};

TEST_P(RecordTrialStops, StopsNamingTheValuesOwnLine) {
  const stop_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, c.reasons);
  // Found when the run starts, yet an input error: not a stop of the run,
  // and not the solver file that happened to be read last.
  EXPECT_EQ(run.console.find("THE RUN STOPPED"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("example.sms"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Memory exhausted"), std::string::npos) << run.console;
}

std::string case_name(const ::testing::TestParamInfo<stop_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, RecordTrialStops, ::testing::ValuesIn(stop_cases()), case_name);

// ---- runs that end normally -------------------------------------------------

struct run_case {
  std::string title;
  std::vector<file_edit> edits;
  std::string warning;  // "" when no warning may be given
};

const std::string bom = "\xEF\xBB\xBF";

// The layered example's conductivity read from a file of 20 rows of 30.
std::vector<file_edit> conductivity_file(const std::string& rows) {
  return {{"example.lpf", "CONSTANT 10", "EXTERNAL 60 1.0 (FREE) 0"},
          {"example.nam", "PATH 23", "DATA 60 ../simulator/hk.txt\nPATH 23"},
          {"hk.txt", "", rows}};
}

std::string rows_of_ten(int rows) {
  std::string line;
  for (int k = 0; k < 30; ++k) line += k == 0 ? "10" : " 10";
  std::string text;
  for (int r = 0; r < rows; ++r) text += line + "\n";
  return text;
}

std::vector<run_case> run_cases() {
  return {
      // A byte-order mark before the first line, as some editors save text:
      // a heading stays a heading, a first number converts.
      {"a byte-order mark before the name file's first entry", {{"example.nam", "LIST", bom + "LIST"}}, ""},
      {"a byte-order mark before the basic-package heading",
       {{"example.bas", "# example", bom + "# example"}}, ""},
      {"a byte-order mark before the output control's first word",
       {{"example.oc", "HEAD SAVE", bom + "HEAD SAVE"}}, ""},
      {"a byte-order mark before the constant-head count", {{"example.chd", "20 0", bom + "20 0"}}, ""},
      // ---- array files of DATA entries ----
      {"a conductivity file of exactly its rows", conductivity_file(rows_of_ten(20)), ""},
      {"a conductivity file with a row after its 20", conductivity_file(rows_of_ten(20) + "1 2 3\n"),
       " WARNING: NO INPUT WAS TAKEN FROM LINE 21 OF FILE \"../simulator/hk.txt\" (UNIT 60) ON (\"1 2 3\")"},
  };
}

class RecordTrialRuns : public ::testing::TestWithParam<run_case> {};

TEST_P(RecordTrialRuns, EndNormallyWithTheirWarningAlone) {
  const run_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_run(run);
  if (c.warning.empty()) {
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    EXPECT_EQ(run.list_file.find("WARNING"), std::string::npos);
    return;
  }
  const std::size_t at = run.console.find(c.warning);
  EXPECT_NE(at, std::string::npos) << c.warning << "\nconsole:\n" << run.console;
  EXPECT_EQ(run.console.find(c.warning, at + 1), std::string::npos) << "said twice: " << c.warning;
  EXPECT_NE(run.list_file.find(c.warning), std::string::npos) << c.warning;
}

std::string run_case_name(const ::testing::TestParamInfo<run_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, RecordTrialRuns, ::testing::ValuesIn(run_cases()), run_case_name);

}  // namespace
