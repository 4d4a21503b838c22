#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/adaptive_stepping.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"

namespace {

using namespace sim;

constexpr int fail = -1;  // a scripted solve that does not converge

// What the stepping made of one stress period.
struct period_run {
  std::vector<double> steps;       // lengths of the accepted steps
  std::vector<double> cuts;        // lengths of the steps that failed and were cut
  std::vector<int> output_steps;   // accepted steps with head output
  std::vector<float> recharge;     // RECH(1) as each accepted step used it
  bool accepted_failure = false;
  bool stalled = false;  // a converged step at TMINAT asked for a shorter one
};

class AdaptiveStepping : public array_reader_test {
 protected:
  static constexpr int oc_unit = 22;
  static constexpr int rts_unit = 23;

  void SetUp() override {
    array_reader_test::SetUp();
    global_dimensions.NPER = 1;
    global_dimensions.NEQS = 1;
    global_dimensions.NODES = 1;
    global_dimensions.LIST_UNIT = list;
    global_options.FREE_FORMAT_FLAG = 1;
    time_discretization.PERLEN.allocate(1, 10.0f);
    time_discretization.NSTP.allocate(1, 1);
    time_discretization.TSMULT.allocate(1, 1.0f);
    time_discretization.STEADY_STATE_FLAGS.allocate(1, 0);
    global_cell_arrays.HNEW.allocate(1, 0.0);
    global_cell_arrays.HEAD_OLD.allocate(1, 0.0);
    global_cell_arrays.AREA.allocate(1, 2.0);
    sms_controls.MXITER = 30;
    output_control.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
    ats_controls.ATS_FLAG = 1;
    ats_controls.NPSTPS = ATS_NO_STEP_OUTPUT;
    ats_controls.TMINAT = ATS_DEFAULT_TMINAT;
  }
  void TearDown() override {
    release_output_control();
    sms_controls = sms_controls_record{};
    rch_state = rch_state_record{};
    fhb = fhb_state{};
    array_reader_test::TearDown();
  }

  // Print times as the start-up reads them.
  void print_times(const std::string& text) {
    const int count = static_cast<int>(std::count(text.begin(), text.end(), ' ')) + 1;
    ats_controls.NPTIMES = count;
    package(text + "\n", 24);
    ATS_CHECK_PRINT_TIMES(24, list);
  }

  // The period's parameter line through the period input.
  void parameters(const std::string& line) {
    package(line + "\n", oc_unit);
    ATS_READ_PERIOD(1, oc_unit, list);
  }

  // One stress period as the driver runs it: outer iterations of the i-th
  // solve from `script` (the last entry repeats); fail makes a solve fail.
  period_run run(const std::vector<int>& script, int rch = 0) {
    period_run r;
    time_discretization_record& t = time_discretization;
    output_control.HEAD_OUTPUT_FLAG = 1;
    output_control.BUDGET_PRINT_FLAG = 1;
    ats_save_output_flags();
    t.PERTIM = 0.0;
    ats_controls.DELTAT = std::min(ats_controls.DELTAT, static_cast<double>(t.PERLEN(1)));
    std::size_t solve = 0;
    for (int kstp = 1; kstp < 100; ++kstp) {
      int kiter = 0;
      for (;;) {
        t.DELT = ats_controls.DELTAT;
        t.TOTIM += t.DELT;
        t.PERTIM += t.DELT;
        kiter = script[std::min(solve++, script.size() - 1)];
        if (kiter != fail) {
          int accept = 0;
          ATS_OUTPUT_STEP(kiter, kstp, 1, 1, accept);
          if (accept != 0) {
            r.steps.push_back(t.DELT);
            r.stalled = true;
            return r;
          }
          break;
        }
        int accept = 0;
        ATS_CUT_STEP(sms_controls.MXITER, kstp, 1, 0, oc_unit, accept, 0, rch);
        if (accept != 0) {
          r.accepted_failure = true;
          return r;
        }
        r.cuts.push_back(t.DELT);
      }
      r.steps.push_back(t.DELT);
      if (output_control.HEAD_OUTPUT_FLAG != 0) r.output_steps.push_back(kstp);
      if (!rch_state.RECH.empty()) r.recharge.push_back(rch_state.RECH[0]);
      int period_end = 0, accept = 0;
      ATS_PREPARE_NEXT_STEP(kiter, kstp, 1, 1, oc_unit, period_end, accept, 0, rch, 0);
      if (period_end != 0) break;
    }
    return r;
  }
};

TEST_F(AdaptiveStepping, StepLengthsFollowTheOuterIterations) {
  // PERLEN 10, DELTAT 4, TADJAT 2, TCUTAT 5, MXITER 30: up to 10 outer
  // iterations double the step, above 20 halve it, between keep it; the
  // period end trims the last step.
  struct step_case {
    const char* name;
    const char* line;
    std::vector<int> script;
    std::vector<double> steps;
    std::vector<double> cuts;
  };
  const std::vector<step_case> cases = {
      {"middling", "4 0 0 2 5", {15}, {4, 4, 2}, {}},
      {"fast", "4 0 0 2 5", {5}, {4, 6}, {}},
      {"mixed", "4 0 0 2 5", {25, 15, 5}, {4, 2, 2, 2}, {}},
      {"longest step 3", "4 0 3 2 5", {5}, {4, 3, 3}, {}},
      {"cut", "4 0 0 2 5", {fail, 5}, {0.8, 1.6, 3.2, 4.4}, {4}},
      {"21 shrinks, 10 grows", "4 0 0 2 5", {21, 10, 15}, {4, 2, 4}, {}},
      {"20 and 11 keep", "4 0 0 2 5", {20, 11}, {4, 4, 2}, {}},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.name);
    time_discretization.TOTIM = 0.0;
    parameters(c.line);
    const period_run r = run(c.script);
    ASSERT_EQ(r.steps.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_NEAR(r.steps[i], c.steps[i], 1e-12) << i;
    EXPECT_EQ(r.cuts, c.cuts);
    EXPECT_NEAR(time_discretization.PERTIM, 10.0, 1e-12);
    close_unit(oc_unit);
  }
}

TEST_F(AdaptiveStepping, ConvergedAtTheLimitGrowsTheStepWithTheConvergeOption) {
  parameters("4 0 0 2 5");
  global_options.CONVERGE_FLAG = 1;
  EXPECT_EQ(run({30}).steps, (std::vector<double>{4, 6}));
  global_options.CONVERGE_FLAG = 0;
  time_discretization.TOTIM = 0.0;
  close_unit(oc_unit);
  parameters("4 0 0 2 5");
  const std::vector<double> steps = run({30}).steps;  // halved at every step
  EXPECT_EQ(std::vector<double>(steps.begin(), steps.begin() + 3), (std::vector<double>{4, 2, 1}));
}

TEST_F(AdaptiveStepping, StepsNeverFallBelowTheShortest) {
  // PERLEN 10, DELTAT 4, TMINAT 1.25, MXITER 30. Halving 2 would give 1: the
  // step floors at 1.25 instead; 15 iterations keep it, 5 double it to 2.5,
  // which the period end trims to 1.5.
  parameters("4 1.25 0 2 5");
  const period_run r = run({25, 25, 15, 5});
  EXPECT_FALSE(r.stalled);
  EXPECT_EQ(r.steps, (std::vector<double>{4, 2, 1.25, 1.25, 1.5}));
  EXPECT_EQ(time_discretization.PERTIM, 10.0);
}

TEST_F(AdaptiveStepping, OneOuterIterationHalvesDownToTheShortestAndEndsThere) {
  // MXITER 1: a converged step took K = 1 > 2 x 1 / 3 iterations, so every
  // step asks for half its length. From 1 day the steps are 2^-k for k = 0
  // to 33 (2^-33 = 1.16E-10 is still above TMINAT = 1E-10), then one step of
  // TMINAT; it asks for TMINAT / 2 and cannot go on.
  sms_controls.MXITER = 1;
  parameters("1 0 0 2 5");
  output_control.ICBCFL = 1;
  const period_run r = run({1});
  EXPECT_TRUE(r.stalled);
  ASSERT_EQ(r.steps.size(), 35u);
  for (std::size_t k = 0; k < 34; ++k) EXPECT_EQ(r.steps[k], std::ldexp(1.0, -static_cast<int>(k))) << k;
  EXPECT_EQ(r.steps.back(), ATS_DEFAULT_TMINAT);
  // The last step is written out: heads, budget and its saved flags.
  EXPECT_EQ(output_control.HEAD_OUTPUT_FLAG, 1);
  EXPECT_EQ(output_control.BUDGET_PRINT_FLAG, 1);
  EXPECT_EQ(output_control.ICBCFL, 1);
  const std::vector<std::string> lines = listing();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(),
            "          **** TIME STEP 35 OF STRESS PERIOD 1 (DELT =  0.1000E-09): THE NEXT STEP WOULD BE  0.5000E-10"
            ", BELOW TMINAT =  0.1000E-09; THE RUN ENDS AS FAILED TO CONVERGE ****");
}

TEST_F(AdaptiveStepping, PeriodOverrunLeavesNoStepToTake) {
  // PERTIM already past PERLEN by more than TMINAT: the period end would
  // ask for a negative step. No such step is taken.
  parameters("1 0 0 2 5");
  time_discretization.DELT = 1.0;
  time_discretization.PERTIM = 10.5;
  int period_end = 0, accept = 0;
  ATS_PREPARE_NEXT_STEP(15, 3, 1, 1, oc_unit, period_end, accept, 0, 0, 0);
  EXPECT_EQ(period_end, 0);
  EXPECT_EQ(accept, 1);
  EXPECT_NE(listing().back().find("THE NEXT STEP WOULD BE -0.5000    , BELOW TMINAT"), std::string::npos);
}

TEST_F(AdaptiveStepping, StepsEndOnPrintTimesWhichAreOutputSteps) {
  print_times("9");
  parameters("4 0 0 2 5");
  const period_run r = run({15});
  EXPECT_EQ(r.steps, (std::vector<double>{4, 4, 1, 1}));
  EXPECT_EQ(r.output_steps, (std::vector<int>{3, 4}));
  EXPECT_EQ(ats_controls.NEXT_PRINT_TIME, 2);
}

TEST_F(AdaptiveStepping, PrintTimeAlreadyPassedIsNoTrimTarget) {
  // Unguarded, the third step would be 5.5 - 12 = -6.5 and time would run
  // backwards.
  time_discretization.PERLEN(1) = 20.0f;
  print_times("5 5.5");
  parameters("4 0 0 2 5");
  const period_run r = run({5});
  EXPECT_EQ(r.steps, (std::vector<double>{4, 8, 8}));
  EXPECT_EQ(r.output_steps, (std::vector<int>{2, 3}));
}

TEST_F(AdaptiveStepping, RechargeSeriesTimeEndsAStepAndItsNextRecordAppliesAfterIt) {
  rch_state_record& r = rch_state;
  r.RCH_RTS_OPTION = 1;
  r.RTS_UNIT = rts_unit;
  r.mxznrch = 2;
  r.RTS_VALUES = {0.1f, 0.2f};
  r.RTS_NEXT_TIME = 6.0;
  r.RCH_COLUMN_COUNT = 1;
  r.IRCH = {1};
  r.iznrch = {2};
  r.RECH_BASE = {1.0f};
  r.RECH = {1.4f};
  // The next record spans two lines.
  package("6.0 100.0 3.0\n 0.5 0.25\n", rts_unit);
  parameters("4 0 0 2 5");
  const period_run p = run({15}, 11);
  EXPECT_EQ(p.steps, (std::vector<double>{4, 2, 2, 2}));
  // base + value of zone 2 x factor x area, rounded to single precision.
  const float updated = static_cast<float>(1.0 + static_cast<double>(0.25f) * 3.0 * 2.0);
  EXPECT_EQ(p.recharge, (std::vector<float>{1.4f, 1.4f, updated, updated}));
  EXPECT_EQ(r.RTS_NEXT_TIME, 100.0);
  const std::vector<std::string> lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  *** RECH ARRAY UPDATED FROM RTS FILE FOR USE IN THE FOLLOWING TIME STEP***"),
            lines.end());
}

TEST_F(AdaptiveStepping, SeriesRecordOfALaterTimeZeroesAndIsReadAgainWhole) {
  rch_state_record& r = rch_state;
  r.RCH_RTS_OPTION = 1;
  r.RTS_UNIT = rts_unit;
  r.mxznrch = 1;
  r.RTS_VALUES = {0.7f};
  r.RCH_COLUMN_COUNT = 2;
  r.IRCH = {1, 1};
  r.iznrch = {1, 3};  // zone 3 lies outside the series: its cell keeps its rate
  r.RECH_BASE = {1.0f, 2.0f};
  r.RECH = {5.0f, 7.0f};
  global_dimensions.LIST_UNIT = list;
  time_discretization.TOTIM = 4.0;
  package("20.0\n 30.0 2.0\n 0.5\n", rts_unit);
  ats_read_series_record(ats_recharge_series());
  EXPECT_EQ(r.RTS_NEXT_TIME, 20.0);
  EXPECT_EQ(r.RTS_VALUES, std::vector<float>{0.0f});
  EXPECT_EQ(r.RECH, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(r.RTS_READ_NEXT, 0);
  const std::vector<std::string> zero = listing();
  EXPECT_EQ(zero.back(), "  *** ZERO RECHARGE APPLIED FROM RTS SINCE  TSTARTRCH    20.0000    "
                         ", IS LARGER THAN CURRENT TOTIM    4.00000    . ***");
  // At time 20 the same record, all three lines of it, is read again.
  time_discretization.TOTIM = 20.0;
  ats_read_series_record(ats_recharge_series());
  EXPECT_EQ(r.RTS_NEXT_TIME, 30.0);
  EXPECT_EQ(r.RTS_VALUES, std::vector<float>{0.5f});
  EXPECT_EQ(r.RECH, (std::vector<float>{1.0f + 0.5f * 2.0f * 2.0f, 2.0f}));
}

TEST_F(AdaptiveStepping, FailedStepBelowTheShortestIsAcceptedWithForcedOutput) {
  parameters("4 1 0 2 5");
  output_control.ICBCFL = 1;
  global_cell_arrays.HEAD_OLD(1) = 3.0;
  global_cell_arrays.HNEW(1) = 7.0;
  const period_run r = run({fail});
  EXPECT_TRUE(r.accepted_failure);
  EXPECT_EQ(output_control.HEAD_OUTPUT_FLAG, 1);
  EXPECT_EQ(output_control.BUDGET_PRINT_FLAG, 1);
  EXPECT_EQ(output_control.ICBCFL, 0);
  EXPECT_EQ(global_cell_arrays.HNEW(1), 3.0);  // heads restored
  EXPECT_NEAR(time_discretization.TOTIM, 0.0, 1e-15);
  const std::vector<std::string> lines = listing();
  const std::vector<std::string> expected = {
      "",
      "          **** NONLINEAR ITERATIONS DID NOT CONVERGE FOR DELT =   4.000     IN TIME STEP     1 OF STRESS "
      "PERIOD      1 ****",
      "",
      "          **** REDUCING TIME STEP SIZE TO DELT =   0.8000    , NEW TOTIM IS =  0.8000    , NEW PERTIM IS = "
      "  0.8000     ****"};
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), expected);
}

TEST_F(AdaptiveStepping, PeriodParametersTakeDefaultsAndAreEchoed) {
  time_discretization.TOTIM = 0.0;
  parameters("0 0 0 0 0");
  const std::vector<std::string> lines = listing();
  const std::vector<std::string> expected = {
      " ",
      " READING ADAPTIVE TIME STEPPING PARAMETERS",
      "",
      "     INITIAL TIME STEP SIZE............(DELTAT) =   1.0000000    ",
      "     MINIMUM TIME STEP SIZE............(TMINAT) =  0.10000000E-09",
      "     MAXIMUM TIME STEP SIZE............(TMAXAT) =  0.10000000E+11",
      "     MULTIPLIER FOR DELT...............(TADJAT) =   2.0000000    ",
      "     DIVIDER FOR DELT..................(TCUTAT) =   5.0000000    "};
  EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()), expected);
  EXPECT_EQ(ats_controls.TMINAT, 1.000000013351432e-10);
  close_unit(oc_unit);

  // Fixed columns: three implied decimals unless a point is given; a blank
  // step count means no step-count output.
  global_options.FREE_FORMAT_FLAG = 0;
  ats_controls.NPSTPS = 7;
  parameters("      4000       0.5         0      3000      2.5          ");
  EXPECT_EQ(ats_controls.DELTAT, 4.0);
  EXPECT_EQ(ats_controls.TMINAT, static_cast<double>(0.5f));
  EXPECT_EQ(ats_controls.TMAXAT, ATS_DEFAULT_TMAXAT);
  EXPECT_EQ(ats_controls.TADJAT, 3.0);
  EXPECT_EQ(ats_controls.TCUTAT, 2.5);
  EXPECT_EQ(ats_controls.NPSTPS, ATS_NO_STEP_OUTPUT);
  close_unit(oc_unit);

  // A steady period is one step of its whole length.
  global_options.FREE_FORMAT_FLAG = 1;
  time_discretization.STEADY_STATE_FLAGS(1) = 1;
  parameters("4 0 0 2 5");
  EXPECT_EQ(ats_controls.DELTAT, 10.0);
  EXPECT_EQ(run({5}).steps, std::vector<double>{10.0});
}

TEST_F(AdaptiveStepping, ParametersThatWouldNeverEndAStepStop) {
  const auto stop_text = [&](const std::string& line) -> std::string {
    try {
      parameters(line);
    } catch (const simulator_stop& stop) {
      close_unit(oc_unit);
      return stop.what();
    }
    close_unit(oc_unit);
    return "";
  };
  EXPECT_NE(stop_text("4 0 0 2 1").find("TCUTAT OF STRESS PERIOD 1 MUST BE GREATER THAN 1"), std::string::npos);
  EXPECT_EQ(stop_text("4 0 0 1 0.5"), "");  // 0.5 takes the default 5
  global_options.FREE_FORMAT_FLAG = 0;
  EXPECT_NE(stop_text("      4000         0         0      2000      5000         3")
                .find("NPTIMES 3 OF STRESS PERIOD 1 EXCEEDS THE 0 PRINT TIMES READ AT START-UP"),
            std::string::npos);
}

TEST_F(AdaptiveStepping, WordFormStepLengthsOutOfRangeAreInputErrors) {
  global_dimensions.NLAY = 1;
  time_discretization.NSTP(1) = 3;
  for (const char* bad : {"TCUTAT 1.0", "TADJAT 0.5", "DELTAT 0", "TMINAT -1", "TMAXAT 0"}) {
    SCOPED_TRACE(bad);
    package(std::string("ATSA\nPERIOD 1\n") + bad + "\n", oc_unit);
    OC_ALLOCATE_READ(1, oc_unit, list, 1, 100, 0, 0);
    EXPECT_THROW(OC_READ_PERIOD(1, 1, 1, oc_unit), simulator_stop);
    close_unit(oc_unit);
  }
  package("ATSA\nPERIOD 1\nTCUTAT 1.5\nTADJAT 1\n", oc_unit);
  OC_ALLOCATE_READ(1, oc_unit, list, 1, 100, 0, 0);
  OC_READ_PERIOD(1, 1, 1, oc_unit);
  EXPECT_EQ(ats_controls.TCUTAT, 1.5);
  EXPECT_EQ(ats_controls.TADJAT, 1.0);
}

// The period's output flags are saved for the steps; the transport output
// flag only in a transport run (elsewhere it is never read).
TEST_F(AdaptiveStepping, SavedOutputFlagsTakeTheTransportFlagOnlyInTransportRuns) {
  for (const int transport : {0, 1}) {
    SCOPED_TRACE(transport);
    global_options.TRANSPORT_FLAG = transport;
    output_control.BUDGET_PRINT_FLAG = 1;
    output_control.ICBCFL = 2;
    output_control.HEAD_OUTPUT_FLAG = 3;
    output_control.ISPCFL = 4;
    ats_controls.SAVED_ISPCFL = -7;
    ats_save_output_flags();
    EXPECT_EQ(ats_controls.SAVED_BUDGET_PRINT_FLAG, 1);
    EXPECT_EQ(ats_controls.SAVED_ICBCFL, 2);
    EXPECT_EQ(ats_controls.SAVED_HEAD_OUTPUT_FLAG, 3);
    EXPECT_EQ(ats_controls.SAVED_ISPCFL, transport != 0 ? 4 : -7);
  }
  global_options.TRANSPORT_FLAG = 0;
}

}  // namespace
