/*
 * Drives output control through its start, OC_ALLOCATE_READ, and through a sequence of time steps,
 * and compares the flags of each step and the list lines with expected values. The input comes in
 * three forms: no file, which gives default output; a word form with PERIOD records; and a numeric
 * form with one record per time step. A test first calls model to size the grid and the time
 * steps, then start to read the head of the file, then replay to go through the steps. The order
 * matters, because replay goes on in the same file where start stopped. Settings and results live
 * in global records, which TearDown releases or resets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"
#include "support/oc_replay.h"

namespace {

using namespace sim;
using kvtxi_test::oc_step;
using kvtxi_test::oc_step_result;
using row = std::array<int, 7>;

class OutputControl : public array_reader_test {
 protected:
  static constexpr int oc_unit = 22;

  void TearDown() override {
    release_output_control();
    // A record can change the solver controls, so they go back to their defaults here; otherwise a
    // closure value from one test would still hold in the next.
    sms_controls = sms_controls_record{};
    array_reader_test::TearDown();
  }

  // A model of `nlay` layers whose periods have the given step counts.
  void model(int nlay, const std::vector<int>& steps, bool free_format = false) {
    global_dimensions.NLAY = nlay;
    global_dimensions.NPER = static_cast<int>(steps.size());
    global_dimensions.LIST_UNIT = list;
    global_options.FREE_FORMAT_FLAG = free_format ? 1 : 0;
    time_discretization.NSTP.allocate(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) time_discretization.NSTP[i] = steps[i];
    time_discretization.STEADY_STATE_FLAGS.allocate(steps.size(), 0);
    time_discretization.PERLEN.allocate(steps.size(), 1.0f);
  }

  // Starts output control from `text` (none when empty) and returns the
  // list lines it wrote.
  std::vector<std::string> start(const std::string& text, int bct_unit = 0) {
    const std::size_t before = listing().size();
    // Stays 0 without a file, which selects the default output control.
    int unit = 0;
    if (!text.empty()) {
      package(text, oc_unit);
      unit = oc_unit;
    }
    OC_ALLOCATE_READ(global_dimensions.NLAY, unit, list, global_options.FREE_FORMAT_FLAG, 100,
                     bct_unit, 0);
    std::vector<std::string> lines = listing();
    return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
  }

  // Each step is given as period, step and whether the solver converged. The result has one entry
  // per step, with the list lines written for it. Without a file the unit has to be 0 here just as
  // it was in start.
  std::vector<oc_step_result> replay(const std::vector<oc_step>& steps, bool with_file = true) {
    return kvtxi_test::replay_output_control(steps, with_file ? oc_unit : 0, path("model.lst"));
  }

  // The stop text of `body`, "" when it returns.
  template <class F>
  std::string stop_of(F&& body) {
    try {
      body();
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }

  // Builds the period and step part of a message with both numbers right-justified in eight
  // columns, so a 3 is preceded by seven blanks. The numbers may have at most eight digits, or the
  // count of blanks would go below zero.
  static std::string when(const char* text, int period, int step) {
    auto i8 = [](int n) {
      const std::string digits = std::to_string(n);
      return std::string(8 - digits.size(), ' ') + digits;
    };
    return std::string(" ") + text + i8(period) + "   TIME STEP " + i8(step);
  }
};

// Two periods of two and three steps, matching model(n, {2, 3}). The third value says whether the
// step converged, and only step 1 of period 2 fails.
const std::vector<oc_step> two_periods = {{1, 1, 1}, {1, 2, 1}, {2, 1, 0}, {2, 2, 1}, {2, 3, 1}};

TEST_F(OutputControl, WithoutAFileHeadsAndBudgetComeAtPeriodEndsAndAfterFailedSteps) {
  model(2, {2, 3});
  const std::vector<std::string> expected = {
      " ", " DEFAULT OUTPUT CONTROL", " THE FOLLOWING OUTPUT COMES AT THE END OF EACH STRESS PERIOD:",
      " TOTAL VOLUMETRIC BUDGET", "           HEAD"};
  EXPECT_EQ(start(""), expected);
  EXPECT_EQ(output_control.COMPACT_BUDGET_FLAG, 1);
  // Formats are kept blank-padded to 20 characters.
  EXPECT_EQ(output_control.IBOUND_SAVE_FORMAT, "(20I4)              ");
  EXPECT_EQ(budget_accumulators.BUDGET_LABELS[99], std::string(16, ' '));
  EXPECT_EQ(ats_controls.ATS_FLAG, 0);
  EXPECT_EQ(fst_controls.FST_FLAG, 0);

  const std::vector<oc_step_result> r = replay(two_periods, false);
  const int expected_flags[] = {0, 1, 1, 0, 1};  // period ends and the failed step (2, 1)
  for (std::size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].head_output, expected_flags[i]);
    EXPECT_EQ(r[i].budget_print, expected_flags[i]);
    EXPECT_EQ(r[i].icbcfl, 0);
    EXPECT_TRUE(r[i].lines.empty());
    // The first six columns are print head, print drawdown, save head, save drawdown, print
    // concentration and save concentration. By default the print-head flag stays on for every
    // layer even at steps without output; it is head_output that decides whether anything is
    // printed.
    EXPECT_EQ(r[i].layer_flags, (std::vector<row>{{1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}}));
  }
}

TEST_F(OutputControl, WordFormAppliesRecordsToTheirStepsOnly) {
  model(3, {2, 3});
  // The header ends at the first PERIOD line. COMPACT BUDGET with AUX sets both the compact form
  // and the auxiliary data, and the save unit given for heads leaves the drawdown unit at 0.
  const std::vector<std::string> header = start(
      "HEAD SAVE UNIT 51\n"
      "COMPACT BUDGET AUX\n"
      "PERIOD 1 STEP 1\n"
      "PRINT BUDGET\n"
      "SAVE HEAD\n"
      "SAVE BUDGET\n"
      "\n"
      "PERIOD 2 STEP 3 DDREFERENCE\n"
      "PRINT HEAD 2 9 1\n");
  const std::vector<std::string> expected_header = {
      " ",
      " OUTPUT CONTROL IS SPECIFIED ONLY AT TIME STEPS FOR WHICH OUTPUT IS DESIRED",
      " COMPACT CELL-BY-CELL BUDGET FILES WILL BE WRITTEN",
      " AUXILIARY DATA WILL BE SAVED IN CELL-BY-CELL BUDGET FILES",
      " HEAD PRINT FORMAT CODE IS   0    DRAWDOWN PRINT FORMAT CODE IS   0",
      " HEADS WILL BE SAVED ON UNIT   51    DRAWDOWNS WILL BE SAVED ON UNIT    0",
  };
  EXPECT_EQ(header, expected_header);
  EXPECT_EQ(output_control.IHEDUN, 51);
  EXPECT_EQ(output_control.COMPACT_BUDGET_FLAG, 2);
  EXPECT_EQ(output_control.AUX_SAVE_FLAG, 1);

  const std::vector<oc_step_result> r = replay(two_periods);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].lines, (std::vector<std::string>{" ", when("OUTPUT CONTROL FOR STRESS PERIOD ", 1, 1),
                                                  "    PRINT BUDGET", "    SAVE HEAD FOR ALL LAYERS",
                                                  "    SAVE BUDGET"}));
  EXPECT_EQ(r[0].head_output, 1);
  EXPECT_EQ(r[0].budget_print, 1);
  EXPECT_EQ(r[0].icbcfl, 2);  // the compact-budget setting
  EXPECT_EQ(r[0].ddreference, 0);
  // SAVE HEAD without layer numbers sets the save-head column for all three layers.
  EXPECT_EQ(r[0].layer_flags, std::vector<row>(3, row{0, 0, 1, 0, 0, 0, 0}));

  EXPECT_EQ(r[1].lines, (std::vector<std::string>{" ", " NO OUTPUT CONTROL FOR STRESS PERIOD        1   TIME STEP        2"}));
  EXPECT_EQ(r[1].head_output, 0);
  EXPECT_EQ(r[1].budget_print, 1);  // last step of the period
  EXPECT_EQ(r[1].icbcfl, 0);
  // A step without a record gets cleared layer flags; those of the step before are not carried
  // over.
  EXPECT_EQ(r[1].layer_flags, std::vector<row>(3, row{}));

  EXPECT_EQ(r[2].budget_print, 1);  // did not converge
  // Step 2 of period 2 converged, is not the last of its period and has no record, so none of the
  // reasons for a budget applies.
  EXPECT_EQ(r[3].budget_print, 0);
  EXPECT_EQ(r[3].lines.back(), when("NO OUTPUT CONTROL FOR STRESS PERIOD ", 2, 2));

  EXPECT_EQ(r[4].lines, (std::vector<std::string>{" ", when("OUTPUT CONTROL FOR STRESS PERIOD ", 2, 3),
                                                  " Drawdown Reference will be reset at the end of this time step",
                                                  "    PRINT HEAD FOR LAYERS:   2"}));
  EXPECT_EQ(r[4].head_output, 1);
  EXPECT_EQ(r[4].ddreference, 1);
  // In "PRINT HEAD 2 9 1" the 9 is beyond the model's three layers and ends the list, so layer 2
  // is set and the 1 after it is not.
  EXPECT_EQ(r[4].layer_flags, (std::vector<row>{{}, {1, 0, 0, 0, 0, 0, 0}, {}}));
  // The file is exhausted: no record will apply any more.
  EXPECT_EQ(output_control.OC_RECORD_PERIOD, 9999);
  EXPECT_EQ(output_control.OC_RECORD_STEP, 9999);
}

TEST_F(OutputControl, DrawdownReferenceResetBelongsToItsStepAlone) {
  model(1, {4});
  // Only the first of the two records has the DDREFERENCE word. Step 3 has no record and step 4
  // has one without the word, so neither may inherit the reset from step 2.
  start("PERIOD 1 STEP 2 DDREFERENCE\nPRINT BUDGET\nPERIOD 1 STEP 4\nPRINT BUDGET\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}});
  EXPECT_EQ(r[0].ddreference, 0);
  EXPECT_EQ(r[1].ddreference, 1);
  EXPECT_EQ(r[2].ddreference, 0);
  EXPECT_EQ(r[3].ddreference, 0);
}

TEST_F(OutputControl, RecordForAStepAlreadyPassedIsAppliedToTheCurrentStep) {
  // Period 1 has only three steps, so the record for its step 5 can never match.
  model(1, {3, 2});
  start("PERIOD 1 STEP 5\nPRINT BUDGET\nSAVE HEAD 1\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 1}});
  // At period 1, step 3 the record still lies ahead, so this is an ordinary step without output.
  // Only step 1 of period 2 is past it.
  EXPECT_EQ(r[2].lines.back(), when("NO OUTPUT CONTROL FOR STRESS PERIOD ", 1, 3));
  const std::vector<std::string> expected = {
      " ",
      " OUTPUT CONTROL WAS SPECIFIED FOR A NONEXISTENT TIME STEP",
      " OR OUTPUT CONTROL DATA ARE NOT ENTERED IN ASCENDING ORDER",
      when("OUTPUT CONTROL STRESS PERIOD ", 1, 5),
      when("MODEL STRESS PERIOD ", 2, 1),
      " APPLYING THE SPECIFIED OUTPUT CONTROL TO THE CURRENT TIME STEP",
      " ",
      when("OUTPUT CONTROL FOR STRESS PERIOD ", 2, 1),
      "    PRINT BUDGET",
      "    SAVE HEAD FOR LAYERS:   1",
  };
  EXPECT_EQ(r[3].lines, expected);
  EXPECT_EQ(r[3].budget_print, 1);
  EXPECT_EQ(r[3].head_output, 1);
}

TEST_F(OutputControl, LayerListsWrapAfterFifteenAndRepeatAsGiven) {
  // Twenty layers, so that every number up to 16 in the list is a valid layer.
  model(20, {1});
  start("PERIOD 1 STEP 1\nSAVE DRAWDOWN 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 3 3 0 4\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}});
  // The echo repeats the list as given, duplicates included, with fifteen numbers in three columns
  // each to a line. The sixteenth starts the second line.
  const std::vector<std::string> expected_tail = {
      "    SAVE DRAWDOWN FOR LAYERS:   1  2  3  4  5  6  7  8  9 10 11 12 13 14 15",
      "  16  3  3"};
  ASSERT_GE(r[0].lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(r[0].lines.end() - 2, r[0].lines.end()), expected_tail);
  // Index 15 is layer 16, and column 3 is save drawdown.
  EXPECT_EQ(r[0].layer_flags[15][3], 1);
  EXPECT_EQ(r[0].layer_flags[16][3], 0);  // 0 ended the list: 4 and 17 were never set
}

TEST_F(OutputControl, SolverAndSteppingWordsOfARecordSetTheirControls) {
  model(1, {1});
  start("PERIOD 1 STEP 1\nHCLOSE 0.01\nBTOL 2\nMXITER 50\nDELTAT 2.5\nTCUTAT 1e3\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}});
  // The value is read in single precision and then widened, so it equals 0.01f and not the double
  // 0.01. The other values used here are exact in both.
  EXPECT_EQ(sms_controls.HCLOSE, static_cast<double>(0.01f));
  EXPECT_EQ(sms_controls.BTOL, 2.0);
  EXPECT_EQ(sms_controls.MXITER, 50);
  EXPECT_EQ(ats_controls.DELTAT, 2.5);
  EXPECT_EQ(ats_controls.TCUTAT, 1000.0);
  // The reals follow the Fortran G form: 0.01 is below 0.1 and is written with an exponent, while
  // 2 and 1000 are written in fixed form with four blanks in place of the exponent.
  const std::vector<std::string> expected = {
      "    HCLOSE   0.100000E-01", "    BTOL    2.00000    ", "    MXITER             50",
      "    DELTAT    2.50000    ", "    TCUTAT    1000.00    "};
  EXPECT_EQ(std::vector<std::string>(r[0].lines.end() - 5, r[0].lines.end()), expected);
}

TEST_F(OutputControl, HeaderFormatsKeepTheirCaseAndConcLabelSwitchesHeadLabels) {
  model(1, {1});
  // Set after model and before start, because the concentration words and columns belong to a
  // transport run.
  global_options.TRANSPORT_FLAG = 1;
  // The formats are in lower case to show that they are stored and echoed as typed. CONC and
  // CONCENTRATION are both taken as the same word.
  const std::vector<std::string> lines = start(
      "HEAD SAVE FORMAT (10f8.2)\nCONC SAVE FORMAT (5e12.4) LABEL\nIBOUND SAVE UNIT 44\n"
      "PERIOD 1 STEP 1\nPRINT CONC\nSAVE CONCENTRATION 1\n",
      33);
  const std::vector<std::string> expected = {
      " ",
      " OUTPUT CONTROL IS SPECIFIED ONLY AT TIME STEPS FOR WHICH OUTPUT IS DESIRED",
      " HEADS WILL BE SAVED WITH FORMAT: (10f8.2)            ",
      " CONCS WILL BE SAVED WITH FORMAT: (5e12.4)            ",
      " SAVED CONCS WILL BE LABELED",
      " IBOUND WILL BE SAVED ON UNIT   44",
      " HEAD PRINT FORMAT CODE IS   0    DRAWDOWN PRINT FORMAT CODE IS   0        CONC PRINT FORMAT CODE IS   0",
      " HEADS WILL BE SAVED ON UNIT    0    DRAWDOWNS WILL BE SAVED ON UNIT    0        CONCS WILL BE SAVED ON UNIT    0",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(output_control.HEAD_SAVE_LABEL_FLAG, 1);
  EXPECT_EQ(output_control.DRAWDOWN_SAVE_LABEL_FLAG, 0);
  EXPECT_EQ(output_control.CONC_SAVE_FORMAT, "(5e12.4)            ");

  const std::vector<oc_step_result> r = replay({{1, 1, 1}});
  EXPECT_EQ(r[0].ispcfl, 1);
  // The record asks only for concentrations, so ispcfl is set and head_output is not.
  EXPECT_EQ(r[0].head_output, 0);
  EXPECT_EQ(r[0].layer_flags, (std::vector<row>{{0, 0, 0, 0, 1, 1, 0}}));
  EXPECT_EQ(std::vector<std::string>(r[0].lines.end() - 2, r[0].lines.end()),
            (std::vector<std::string>{"    PRINT CONC FOR ALL LAYERS", "    SAVE CONC FOR LAYERS:   1"}));
}

TEST_F(OutputControl, DefaultFormFlagsConcentrationsAtPeriodEndsInTransportRuns) {
  model(1, {2});
  global_options.TRANSPORT_FLAG = 1;
  start("", 33);
  // The first step fails and is not the last of the period; the second converges and is the last.
  // That separates the two reasons for output.
  const std::vector<oc_step_result> r = replay({{1, 1, 0}, {1, 2, 1}}, false);
  // The failed step brings out the heads but not the concentrations, which come only at the end of
  // the period here.
  EXPECT_EQ(r[0].ispcfl, 0);
  EXPECT_EQ(r[0].head_output, 1);  // not converged
  EXPECT_EQ(r[1].ispcfl, 1);
}

// Lines that do not fit the grammar, in the header or in a record.
TEST_F(OutputControl, LinesOutsideTheGrammarStopWithTheirText) {
  struct bad_case {
    // The whole input, with the offending line as its last.
    const char* file;
    const char* echoed;  // the line as the error shows it
  };
  // Some of these lines are valid elsewhere: PRINT HEAD belongs in a record, not in the header,
  // and a line starting with # is not skipped in this file. "PERIOD 1 2" lacks the word STEP. Zero
  // or negative periods and a negative step number are refused even though they are integers.
  const bad_case cases[] = {
      {"HEAD SAVE UNIT 51\nHEAD PRINT 3\n", "HEAD PRINT 3"},
      {"HEAD LIST FORMAT 3\n", "HEAD LIST FORMAT 3"},
      {"COMPACT\n", "COMPACT"},
      {"HEAD SAVE UNIT 51\n# a comment is no comment here\n", "# a comment is no comment here"},
      {"HEAD SAVE UNIT 51\nPRINT HEAD\n", "PRINT HEAD"},
      {"PERIOD 1 2\n", "PERIOD 1 2"},
      {"PERIOD 0 STEP 1\n", "PERIOD 0 STEP 1"},
      {"PERIOD -1 STEP 1\n", "PERIOD -1 STEP 1"},
      {"PERIOD 1 STEP -2\n", "PERIOD 1 STEP -2"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.file);
    model(1, {1});
    const std::size_t before = listing().size();
    EXPECT_EQ(stop_of([&] { start(c.file); }), std::string("ERROR READING OUTPUT CONTROL INPUT DATA: ") + c.echoed);
    const std::vector<std::string> lines = listing();
    // Three lines at the end are examined, so at least that many must have been added.
    ASSERT_GE(lines.size(), before + 3);
    const std::string echoed = std::string(" ") + c.echoed;
    EXPECT_EQ(lines[lines.size() - 3], " ");
    EXPECT_EQ(lines[lines.size() - 2], " ERROR READING OUTPUT CONTROL INPUT DATA:");
    // The echo is a blank and the record of 80 characters, so it is padded to 81 columns.
    EXPECT_EQ(lines.back(), echoed + std::string(81 - echoed.size(), ' '));
    // The stop left the file on its unit, which the next case needs for its own text.
    close_unit(oc_unit);
  }

  // These lines stand below a valid PERIOD line. The last of them looks like the start of another
  // record but has period 0.
  const char* record_lines[] = {"PRINT FLOWS", "SAVE", "WRITE HEAD", "PERIOD 0 STEP 2"};
  for (const char* bad : record_lines) {
    SCOPED_TRACE(bad);
    model(1, {2});
    // Starting succeeds because it reads no further than the PERIOD line. The bad line is met only
    // when the steps are replayed.
    start(std::string("PERIOD 1 STEP 1\n") + bad + "\n");
    EXPECT_EQ(stop_of([&] { replay({{1, 1, 1}, {1, 2, 1}}); }),
              std::string("ERROR READING OUTPUT CONTROL INPUT DATA: ") + bad);
    EXPECT_EQ(listing()[listing().size() - 2], " ERROR READING OUTPUT CONTROL INPUT DATA:");
    close_unit(oc_unit);
  }
}

TEST_F(OutputControl, PrintCodeThatIsNoIntegerStopsInTheWordParser) {
  model(1, {1});
  EXPECT_NE(stop_of([&] { start("HEAD PRINT FORMAT x\n"); }), "");
  // The word parser has its own message, so only the offending word is looked for and not the
  // grammar error of the other cases.
  EXPECT_NE(listing().back().find("x"), std::string::npos);
}

// The stops that the record layer raises while output control reads (an
// empty file; a flag that is no number, free or in fixed fields) say "see
// the list file" on standard error: the list file holds their text, and the
// line read last.
TEST_F(OutputControl, RecordLayerStopsAreWrittenInTheListFile) {
  // The two strings are the last two lines expected in the list file: what went wrong, then the
  // place where reading had got to.
  struct stop_case {
    const char* title;
    const char* file;
    bool free_format;
    std::string listed;  // the report's line in the list file
    std::string location;
  };
  const std::string file = path("package22.txt");
  const std::string name = "FILE \"" + file + "\" (UNIT 22)";
  const stop_case cases[] = {
      {"empty file", "", true, " END OF FILE ON UNIT 22 (FILE " + file + ") WHILE READING A LINE",
       " LAST READ: THE END OF " + name + ", WHICH HOLDS NO LINE"},
      {"free-format flag", "0 0 30 0\n0 1 x 0\n", true,
       " ERROR CONVERTING \"x\" TO AN INTEGER IN A FREE-FORMAT READ FROM UNIT 22 (FILE " + file +
           "), RECORD: 0 1 x 0",
       " LAST READ: LINE 2 OF " + name},
      {"fixed-field flag", "         0         0        30         0\n         0         1        x          0\n",
       false,
       " ERROR CONVERTING \"        x \" TO AN INTEGER IN A FORMATTED READ FROM UNIT 22 (FILE " + file +
           "), RECORD:          0         1        x          0",
       " LAST READ: LINE 2 OF " + name},
      {"flag record missing", "0 0 30 0\n", true,
       " END OF FILE ON UNIT 22 (FILE " + file + ") WHILE READING FREE-FORMAT VALUES",
       " LAST READ: THE END OF " + name + ", AFTER LINE 1"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.title);
    model(1, {1}, c.free_format);
    // The record layer is not handed the list unit by its caller, so it has to be told where to
    // write its report before anything is read.
    set_list_unit(list);
    // The file is set up here without start, which would take the empty text for no file. Both the
    // start and the steps are covered, because the empty file stops the first and a bad flag
    // record the second.
    const std::string stop = stop_of([&] {
      package(c.file, oc_unit);
      OC_ALLOCATE_READ(global_dimensions.NLAY, oc_unit, list, global_options.FREE_FORMAT_FLAG, 100, 0, 0);
      replay({{1, 1, 1}});
    });
    EXPECT_NE(stop, "");
    const std::vector<std::string> lines = listing();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " ");
    EXPECT_EQ(lines[lines.size() - 2], c.listed);
    EXPECT_EQ(lines.back(), c.location);
    // Each case allocates output control again, so the previous allocation and unit are given back
    // first.
    release_output_control();
    close_unit(oc_unit);
  }
}

// Numeric form: codes and units on the first line, one record per step with
// a layer code: 0 one row for all layers, < 0 the previous table, > 0 a row
// per layer.
const char* numeric_free =
    "0 3 30 0\n"
    "0 1 0 1\n"
    "1 0 1 0\n"
    "-1 0 0 0\n"
    "1 1 0 0\n"
    "1 0 0 0\n"
    "0 1 0 1\n";
// The same numbers as in the free form, each right-justified in a field of ten columns. Both must
// therefore give the same flags and lines.
const char* numeric_fixed =
    "         0         3        30         0\n"
    "         0         1         0         1\n"
    "         1         0         1         0\n"
    "        -1         0         0         0\n"
    "         1         1         0         0\n"
    "         1         0         0         0\n"
    "         0         1         0         1\n";

TEST_F(OutputControl, NumericFormReadsFreeOrFixedRecordsWithTheirLayerCodes) {
  for (bool free_format : {true, false}) {
    SCOPED_TRACE(free_format);
    model(2, {3}, free_format);
    // The first line gives the print codes 0 and 3 and the save units 30 and 0. A step's record is
    // then the layer code followed by the head, budget and cell-by-cell flags, with the layer rows
    // below it.
    const std::vector<std::string> header = start(free_format ? numeric_free : numeric_fixed);
    EXPECT_EQ(header, (std::vector<std::string>{
                          " ", " OUTPUT CONTROL IS SPECIFIED EVERY TIME STEP",
                          " HEAD PRINT FORMAT CODE IS   0    DRAWDOWN PRINT FORMAT CODE IS   3",
                          " HEADS WILL BE SAVED ON UNIT   30    DRAWDOWNS WILL BE SAVED ON UNIT    0"}));
    // The numeric form has no PERIOD lines, so there is no record period to wait for and the field
    // holds -1.
    EXPECT_EQ(output_control.OC_RECORD_PERIOD, -1);
    const std::vector<oc_step_result> r = replay({{1, 1, 1}, {1, 2, 1}, {1, 3, 1}});
    EXPECT_EQ(r[0].icbcfl, 1);  // the compact-budget setting, 1 without COMPACT BUDGET
    EXPECT_EQ(r[0].budget_print, 0);
    // Layer code 0 reads a single row, "1 0 1 0", and gives it to both layers.
    EXPECT_EQ(r[0].layer_flags, std::vector<row>(2, row{1, 0, 1, 0, 0, 0, 0}));
    const std::vector<std::string> same = {
        " ",
        " HEAD/DRAWDOWN PRINTOUT FLAG = 1     TOTAL BUDGET PRINTOUT FLAG = 0",
        " CELL-BY-CELL FLOW TERM FLAG = 1",
        " ",
        " OUTPUT FLAGS FOR ALL LAYERS ARE THE SAME:",
        "   HEAD    DRAWDOWN  HEAD  DRAWDOWN",
        " PRINTOUT  PRINTOUT  SAVE    SAVE",
        " ----------------------------------",
        "     1         0       1       0"};
    EXPECT_EQ(r[0].lines, same);

    EXPECT_EQ(r[1].lines.back(), " REUSING PREVIOUS VALUES OF IOFLG");
    EXPECT_EQ(r[1].layer_flags, r[0].layer_flags);
    // The reused layer flags do not bring out heads by themselves, since the record's own head
    // flag is 0.
    EXPECT_EQ(r[1].head_output, 0);

    EXPECT_EQ(r[2].budget_print, 1);  // closing rule at the period's last step
    // Layer code 1 reads one row per layer, so the two layers now differ.
    EXPECT_EQ(r[2].layer_flags, (std::vector<row>{{1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0}}));
    const std::vector<std::string> each = {
        " ",
        " OUTPUT FLAGS FOR EACH LAYER:",
        "          HEAD    DRAWDOWN  HEAD  DRAWDOWN",
        " LAYER  PRINTOUT  PRINTOUT  SAVE    SAVE",
        " -----------------------------------------",
        "    1       1         0       0       0",
        "    2       0         1       0       1"};
    EXPECT_EQ(std::vector<std::string>(r[2].lines.end() - 7, r[2].lines.end()), each);
    close_unit(oc_unit);
  }
}

// The layer flags start at 0 for every layer: a first record that reuses
// them asks, by them, for no head, drawdown or concentration output, and the
// run goes on. Given once, the flags are reused as given.
TEST_F(OutputControl, NumericFormReusesTheStartLayerFlagsBeforeAnyRecordGaveThem) {
  model(2, {3}, true);
  // After the header, step 1 reuses flags that no record has given yet, step 2 gives one row for
  // all layers, and step 3 reuses that row.
  start("0 0 30 0\n-1 1 1 0\n0 1 0 0\n1 0 1 0\n-1 1 0 0\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}, {1, 2, 1}, {1, 3, 1}});
  // The step's own head and budget flags still count, although the layer flags select nothing.
  EXPECT_EQ(r[0].head_output, 1);
  EXPECT_EQ(r[0].budget_print, 1);
  EXPECT_EQ(r[0].layer_flags, std::vector<row>(2, row{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r[0].lines.back(), " REUSING PREVIOUS VALUES OF IOFLG");
  EXPECT_EQ(r[1].layer_flags, std::vector<row>(2, row{1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(r[2].layer_flags, std::vector<row>(2, row{1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(r[2].lines.back(), " REUSING PREVIOUS VALUES OF IOFLG");
  close_unit(oc_unit);
}

// At the normal end of a run a word-form record read ahead for a step the
// run never reached is stepped back over, so that its PERIOD line is the
// first line of the file left unread; a file whose records all applied, or
// the numeric form, is left as it stands.
TEST_F(OutputControl, ARecordBeyondTheRunIsLeftUnreadAtItsPeriodLine) {
  model(1, {1});
  start("HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nPRINT BUDGET\n\nPERIOD 2 STEP 1\nPRINT BUDGET\n");
  replay({{1, 1, 1}});
  // After the record for step 1, the next PERIOD line has already been read to learn when it
  // applies. The run ends before period 2 is reached.
  EXPECT_EQ(output_control.OC_RECORD_PERIOD, 2);
  OC_RETURN_UNAPPLIED_RECORD(oc_unit);
  std::string record;
  ASSERT_TRUE(read_record(oc_unit, record));
  EXPECT_EQ(record, "PERIOD 2 STEP 1");
  EXPECT_EQ(last_read_position().line, 5);
  close_unit(oc_unit);
  // Output control is released before it is started again within the same test.
  release_output_control();
  start("PERIOD 1 STEP 1\nPRINT BUDGET\n");
  replay({{1, 1, 1}});
  OC_RETURN_UNAPPLIED_RECORD(oc_unit);
  // The only record was applied and the file is used up, so nothing is stepped back over and the
  // next read finds the end.
  EXPECT_FALSE(read_record(oc_unit, record));
  close_unit(oc_unit);
}

TEST_F(OutputControl, NumericFormOfACrossSectionReadsOneRowOfFlags) {
  model(2, {1}, true);
  global_options.XSECTION_FLAG = 1;
  // The layer code is 1 and the model has two layers, yet only one row follows: a cross section
  // takes a single row whatever the number of layers.
  start("0 0 0 0\n1 1 0 0\n1 0 1 0\n");
  const std::vector<oc_step_result> r = replay({{1, 1, 1}});
  // The row goes to the first entry, and the second stays at zero.
  EXPECT_EQ(r[0].layer_flags, (std::vector<row>{{1, 0, 1, 0, 0, 0, 0}, {}}));
  const std::vector<std::string> expected = {" ",
                                             " OUTPUT FLAGS FOR CROSS SECTION:",
                                             "          HEAD    DRAWDOWN  HEAD  DRAWDOWN",
                                             "        PRINTOUT  PRINTOUT  SAVE    SAVE",
                                             std::string(1, ' ') + std::string(41, '-'),
                                             "            1         0       1       0"};
  EXPECT_EQ(std::vector<std::string>(r[0].lines.end() - 6, r[0].lines.end()), expected);
}

TEST_F(OutputControl, NumericFormOfATransportRunReadsConcentrationCodesAndFlags) {
  model(2, {1}, true);
  global_options.TRANSPORT_FLAG = 1;
  // The header of a transport run has two more numbers, the concentration print code 4 and save
  // unit 40. The step record gains a concentration flag at its end, and the layer row gains two
  // columns, print and save.
  const std::vector<std::string> header = start("1 2 30 31 4 40\n0 1 1 0 1\n0 0 1 0 1 1\n", 33);
  EXPECT_EQ(header.back(),
            " HEADS WILL BE SAVED ON UNIT   30    DRAWDOWNS WILL BE SAVED ON UNIT   31         CONC WILL BE SAVED ON UNIT   40");
  EXPECT_EQ(output_control.CONC_PRINT_CODE, 4);
  const std::vector<oc_step_result> r = replay({{1, 1, 1}});
  EXPECT_EQ(r[0].ispcfl, 1);
  EXPECT_EQ(r[0].layer_flags, std::vector<row>(2, row{0, 0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(r[0].lines[3], " CONCENTRATION PRINTOUT FLAG = 1");
  EXPECT_EQ(r[0].lines.back(), "     0         0       1       0       1       1");
}

TEST_F(OutputControl, AdaptiveSteppingStartsWithItsDefaultsAndPrintTimes) {
  model(1, {3, 2});
  // The second period is made steady, to show that the two kinds are given different step counts.
  time_discretization.STEADY_STATE_FLAGS[1] = 1;
  start("ATSA NPSTPS 5\n");
  EXPECT_EQ(ats_controls.ATS_FLAG, 1);
  EXPECT_EQ(ats_controls.NPSTPS, 5);
  const std::vector<std::string> ats_lines = {
      "", " OUTPUT PROVIDED EVERY       5 TIME STEPS (NPSTPS)", "",
      " ADAPTIVE TIME STEPPING PERFORMED. ATS VARIABLES WILL BE READ.", std::string(1, ' ') + std::string(61, '-')};
  const std::vector<std::string> all = listing();
  // The last two lines of the list file, which follow this block, are left out of the comparison.
  EXPECT_EQ(std::vector<std::string>(all.end() - 7, all.end() - 2), ats_lines);
  // A transient period runs until its length is used up, a steady one has one step.
  EXPECT_EQ(time_discretization.NSTP[0], 1000000);
  EXPECT_EQ(time_discretization.NSTP[1], 1);
  EXPECT_EQ(ats_controls.DELTAT, 1.0);
  // This is 1.0e-10 in single precision, widened to double. The other defaults are exact in single
  // precision.
  EXPECT_EQ(ats_controls.TMINAT, 1.000000013351432e-10);
  EXPECT_EQ(ats_controls.TMAXAT, 1.0e10);
  EXPECT_EQ(ats_controls.TADJAT, 2.0);
  EXPECT_EQ(ats_controls.TCUTAT, 5.0);
  close_unit(oc_unit);

  // NPTIMES alone switches adaptive stepping on, whatever stands before it;
  // the print times follow on the next lines, and a transport run steps the
  // steady period too.
  model(1, {3, 2}, true);
  time_discretization.STEADY_STATE_FLAGS[1] = 1;
  const std::vector<std::string> lines = start("ATSA NPTIMES 2\n1.0\n 2.5\n", 33);
  EXPECT_EQ(ats_controls.ATS_FLAG, 1);
  // Without NPSTPS the interval is so large that it does not bring out any step in practice.
  EXPECT_EQ(ats_controls.NPSTPS, 100000000);
  EXPECT_EQ(time_discretization.NSTP[1], 1000000);
  // Two times were given; the third entry is an end marker later than any real time. PRINT_TIMES
  // counts from 1.
  ASSERT_EQ(ats_controls.PRINT_TIMES.size(), 3u);
  EXPECT_EQ(ats_controls.PRINT_TIMES(2), 2.5);
  EXPECT_EQ(ats_controls.PRINT_TIMES(3), 1.0e20f);
  const std::vector<std::string> echo = {"", "          OUTPUT WILL BE PRINTED AT FOLLOWING       2 TIMES",
                                         "          " + std::string(50, '-'),
                                         // G15.7 in fixed form: F11.6 and four blanks.
                                         "   1.000000       2.500000    "};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 7), echo);
  close_unit(oc_unit);

  // Times that do not increase are reported and kept.
  model(1, {3, 2}, true);
  // Here the words follow the numeric codes on the same line. The second time equals the first and
  // the third is smaller than the second, which makes two faulty pairs and so two messages.
  const std::vector<std::string> warned = start("0 0 30 0 NPTIMES 3\n1.0 1.0 0.5\n");
  EXPECT_EQ(std::count(warned.begin(), warned.end(),
                       "PRINT TIMES ARE NOT SEQUENTIALLY INCREASING OR ARE LESS THAN TMINAT APART"),
            2);
  close_unit(oc_unit);
}

TEST_F(OutputControl, FastForwardIsEchoed) {
  model(1, {1}, true);
  // The three numbers after the word are the period, the time step and the unit from which the
  // heads are read.
  start("0 0 30 0 FASTFORWARD 2 3 40\n");
  EXPECT_EQ(fst_controls.FST_FLAG, 1);
  EXPECT_EQ(fst_controls.FST_PERIOD, 2);
  EXPECT_EQ(fst_controls.FST_STEP, 3);
  EXPECT_EQ(fst_controls.FST_HEAD_UNIT, 40);
  const std::vector<std::string> fst_lines = {
      "", " FASTFORWARDING TO STRESS PERIOD,         2AND TIME-STEP         3",
      "          READING FASTFORWARD GWF HEADS FROM UNIT   40"};
  const std::vector<std::string> after = listing();
  // The block is searched for in the whole list file, so its place among the other lines is left
  // open.
  EXPECT_NE(std::search(after.begin(), after.end(), fst_lines.begin(), fst_lines.end()), after.end());
}

}  // namespace
