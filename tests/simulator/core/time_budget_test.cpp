// Period header and step lengths, the budget table and the time summary, and
// the end-of-step output's choices, against hand-written listings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/step_output.h"
#include "simulator/core/time_steps.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/unit_fixture.h"
#include "support/budget_table_lines.h"

namespace {

using namespace sim;

constexpr int LIST = 7;

std::string row(const std::string& label, const std::string& left, const std::string& right_value) {
  return sim_test::budget_table_row(label, left, right_value);
}

class TimeBudget : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    reset_model_state();
    global_dimensions.LIST_UNIT = LIST;
    open_unit(LIST, path("list.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  }
  void TearDown() override {
    reset_model_state();
    output_control = output_control_record{};
    unit_test_base::TearDown();
  }
  // The lines written since the previous call.
  std::vector<std::string> listing() {
    close_unit(LIST);
    auto out = read_lines("list.lst");
    open_unit(LIST, path("list.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    return out;
  }
  void periods(std::vector<float> perlen, std::vector<int> nstp, std::vector<float> tsmult) {
    auto& t = time_discretization;
    const std::size_t n = perlen.size();
    global_dimensions.NPER = static_cast<int>(n);
    t.PERLEN.allocate(n);
    t.NSTP.allocate(n);
    t.TSMULT.allocate(n);
    t.STEADY_STATE_FLAGS.allocate(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      t.PERLEN[i] = perlen[i];
      t.NSTP[i] = nstp[i];
      t.TSMULT[i] = tsmult[i];
    }
  }
  // One layer of active nodes, all with the same head and bottom.
  void one_layer(int nodes, double head, double bottom) {
    const auto n = static_cast<std::size_t>(nodes);
    global_dimensions.NLAY = 1;
    global_dimensions.NODES = global_dimensions.NEQS = nodes;
    global_connectivity.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
    global_connectivity.LAST_NODE_IN_LAYER(1) = nodes;
    auto& cells = global_cell_arrays;
    cells.IBOUND.allocate(n, 1);
    cells.HNEW.allocate(n, head);
    cells.HEAD_OLD.allocate(n, head);
    cells.BOT.allocate(n, bottom);
    cells.CELL_SATURATION.allocate(n, 0.25);
    cells.CELL_SATURATION_OLD.allocate(n, 1.0);
  }
  // A one-node grid for the clock's per-node copies.
  void one_node(double head) { one_layer(1, head, 0.0); }
};

TEST_F(TimeBudget, PeriodHeaderAndGeometricSteps) {
  periods({1.0f, 7.0f}, {1, 3}, {1.0f, 2.0f});
  one_node(5.0);
  int period = 2;
  BAS_START_PERIOD(period);
  const std::vector<std::string> expected = {
      "1",
      std::string(28, ' ') + "STRESS PERIOD NO.    2, LENGTH =   7.000000    ",
      std::string(28, ' ') + std::string(47, '-'),
      "",
      std::string(30, ' ') + "NUMBER OF TIME STEPS =         3",
      "",
      std::string(31, ' ') + "MULTIPLIER FOR DELT =     2.000",
      " ",
      std::string(28, ' ') + "INITIAL TIME STEP SIZE =   1.000000    "};
  EXPECT_EQ(listing(), expected);
  std::vector<double> lengths;
  for (int step = 1; step <= 3; ++step) {
    BAS_ADVANCE(period, step);
    lengths.push_back(time_discretization.DELT);
  }
  EXPECT_EQ(lengths, (std::vector<double>{1.0, 2.0, 4.0}));
  EXPECT_EQ(time_discretization.PERTIM, 7.0);
  EXPECT_EQ(time_discretization.TOTIM, 7.0);
  // The previous-step copies.
  EXPECT_EQ(global_cell_arrays.HEAD_OLD(1), 5.0);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION_OLD(1), 0.25);
}

TEST_F(TimeBudget, EqualStepsAreTheSingleQuotient) {
  periods({10.0f}, {3}, {1.0f});
  one_node(5.0);
  int period = 1;
  BAS_START_PERIOD(period);
  for (int step = 1; step <= 3; ++step) {
    BAS_ADVANCE(period, step);
    EXPECT_EQ(time_discretization.DELT, static_cast<double>(10.0f / 3.0f));
  }
  EXPECT_NEAR(time_discretization.PERTIM, 10.0, 1e-6);
}

TEST_F(TimeBudget, HeadsBelowTheBottomRiseInTheFirstPeriodOnly) {
  periods({1.0f, 1.0f}, {1, 1}, {1.0f, 1.0f});
  one_node(-3.0);
  int period = 1;
  global_options.CONSTANTCV = 1;
  BAS_START_PERIOD(period);
  EXPECT_EQ(global_cell_arrays.HNEW(1), -3.0);
  global_options.CONSTANTCV = 0;
  period = 2;
  BAS_START_PERIOD(period);
  EXPECT_EQ(global_cell_arrays.HNEW(1), -3.0);
  period = 1;
  BAS_START_PERIOD(period);
  EXPECT_EQ(global_cell_arrays.HNEW(1), 0.0);
  EXPECT_EQ(global_cell_arrays.HEAD_OLD(1), 0.0);
}

TEST_F(TimeBudget, StepLengthsOfZeroRunOnlyInSteadyPeriods) {
  // A steady period of length 0 (a specified-head package's zero-length
  // period) has steps of length 0; a transient step of length 0 would divide
  // the storage terms by zero, and a length that is not finite stops in any
  // period. 1.5^300 overflows a single: the geometric series gives 0; with
  // PERLEN 1E30 and TSMULT 1E10 its numerator overflows too and gives NaN.
  struct length_case {
    const char* title;
    float perlen;
    int nstp;
    float tsmult;
    bool steady;
    bool stops;
  };
  const length_case cases[] = {
      {"steady, length 0", 0.0f, 2, 1.0f, true, false},
      {"steady, TSMULT^NSTP overflows to a zero step", 10.0f, 300, 1.5f, true, false},
      {"transient, length 0", 0.0f, 2, 1.0f, false, true},
      {"transient, TSMULT^NSTP overflows to a zero step", 10.0f, 300, 1.5f, false, true},
      {"steady, not finite", 1.0e30f, 3, 1.0e10f, true, true},
  };
  for (const length_case& c : cases) {
    SCOPED_TRACE(c.title);
    periods({1.0f, c.perlen}, {1, c.nstp}, {1.0f, c.tsmult});
    time_discretization.STEADY_STATE_FLAGS(2) = c.steady ? 1 : 0;
    time_discretization.TOTIM = 1.0;
    one_node(1.0);
    int period = 2, step = 1;
    BAS_START_PERIOD(period);  // never stops: the check belongs to the step
    try {
      BAS_ADVANCE(period, step);
      step = 2;
      BAS_ADVANCE(period, step);
      EXPECT_FALSE(c.stops);
      EXPECT_EQ(time_discretization.DELT, 0.0);
      EXPECT_EQ(time_discretization.TOTIM, 1.0);
    } catch (const simulator_stop& stop) {
      EXPECT_TRUE(c.stops) << stop.what();
      EXPECT_NE(std::string(stop.what()).find("STRESS PERIOD 2, TIME STEP 1: THE TIME STEP LENGTH IS"),
                std::string::npos)
          << stop.what();
    }
    reset_model_state();
    global_dimensions.LIST_UNIT = LIST;
  }
}

TEST_F(TimeBudget, RaisedFixedHeadsAreListed) {
  // One layer of 2 rows x 3 columns, bottoms 20: a constant head of 10 at
  // (1, 1, 2) and one of 19.5 at (1, 2, 3) are raised to 20 with a warning
  // each; an active cell below its bottom is raised silently, a fixed head
  // above its bottom and a no-flow cell are left alone.
  periods({1.0f}, {1}, {1.0f});
  auto& d = global_dimensions;
  d.NROW = 2;
  d.NCOL = 3;
  one_layer(6, 25.0, 20.0);
  auto& cells = global_cell_arrays;
  const auto set = [&](int n, int ibound, double head) {
    cells.IBOUND(n) = ibound;
    cells.HNEW(n) = cells.HEAD_OLD(n) = head;
  };
  set(2, -1, 10.0);
  set(6, -2, 19.5);
  set(3, 1, 5.0);
  set(4, -1, 21.0);
  set(5, 0, 3.0);
  int period = 1;
  listing();
  BAS_START_PERIOD(period);
  std::vector<std::string> lines = listing();
  const std::vector<std::string> warnings(lines.end() - 2, lines.end());
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                " ***WARNING***  FIXED-HEAD CELL (  1,    1,    2) HEAD   10.00000     IS BELOW THE CELL BOTTOM; "
                "RAISED TO   20.00000    ",
                " ***WARNING***  FIXED-HEAD CELL (  1,    2,    3) HEAD   19.50000     IS BELOW THE CELL BOTTOM; "
                "RAISED TO   20.00000    "}));
  EXPECT_EQ(std::string(28, ' ') + "INITIAL TIME STEP SIZE =   1.000000    ", lines[lines.size() - 3]);
  const std::vector<double> raised = {25.0, 20.0, 20.0, 21.0, 3.0, 20.0};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(cells.HNEW(n), raised[static_cast<std::size_t>(n - 1)]) << n;
    EXPECT_EQ(cells.HEAD_OLD(n), raised[static_cast<std::size_t>(n - 1)]) << n;
  }

  // Unstructured: the node in 9 columns. 23 raised fixed heads: 20 lines,
  // then the count of the other 3.
  d.UNSTRUCTURED_FLAG = 1;
  d.NROW = d.NCOL = 0;
  one_layer(23, -0.25, 1.0);
  cells.IBOUND.fill(-1);
  BAS_START_PERIOD(period);
  lines = listing();
  ASSERT_GE(lines.size(), 21u);
  const std::string bottom = "IS BELOW THE CELL BOTTOM; RAISED TO   1.000000    ";
  EXPECT_EQ(lines[lines.size() - 21],
            " ***WARNING***  FIXED-HEAD CELL (        1) HEAD -0.2500000     " + bottom);
  EXPECT_EQ(lines[lines.size() - 2],
            " ***WARNING***  FIXED-HEAD CELL (       20) HEAD -0.2500000     " + bottom);
  EXPECT_EQ(lines.back(), " ***WARNING***  3 MORE FIXED-HEAD CELLS BELOW THEIR BOTTOMS WERE RAISED TO THEM");
  EXPECT_EQ(std::string(28, ' ') + "INITIAL TIME STEP SIZE =   1.000000    ", lines[lines.size() - 22]);
  EXPECT_EQ(cells.HNEW(23), 1.0);
}

TEST_F(TimeBudget, UndefinedParametersStopTheSecondPeriodAfterTheList) {
  periods({1.0f, 1.0f}, {1, 1}, {1.0f, 1.0f});
  one_node(1.0);
  create_named_parameter_table();
  named_parameter_table.NPVAL = 2;
  named_parameter_table.PARAMETER_COUNT = 2;
  named_parameter_table.slot(1).name = "kx        ";
  named_parameter_table.slot(2).name = "VK_2      ";
  named_parameter_table.slot(2).type = "VK  ";
  int period = 1;
  BAS_START_PERIOD(period);  // period 1 does not check
  listing();
  period = 2;
  EXPECT_THROW(BAS_START_PERIOD(period), simulator_stop);
  const auto lines = listing();
  release_named_parameter_table();
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      " ", "PARAMETER \"kx        \" IN PARAMETER INPUT FILE HAS NOT BEEN DEFINED", " -- STOP EXECUTION"}));
}

TEST_F(TimeBudget, BudgetTableValueTexts) {
  // Row values 0.05 and 1.0E12 (exponent form), 123.45 and 0 (fixed), a rate
  // difference of -5 (fixed, its absolute value is tested) and a volume
  // difference of 1.0E12 (exponent form).
  const std::vector<std::string> labels = {"         STORAGE", "   CONSTANT HEAD"};
  const std::vector<double> values = {0.05, 0.0, 123.45, 0.0, 1.0e12, 0.0, 0.0, 128.45};
  BAS_WRITE_BUDGET_TABLE(3, labels, values, 3, 2, LIST);
  std::vector<std::string> expected = sim_test::budget_table_heading("       3", "       2");
  const std::vector<std::string> rest = {
      row(labels[0], "5.0000E-02", "123.4500"),
      row(labels[1], "1.0000E+12", "0.0000"),
      " ",
      "            TOTAL IN =       1.0000E+12              TOTAL IN =         123.4500",
      " ",
      "          OUT:                                     OUT:",
      "          ----                                     ----",
      row(labels[0], "0.0000", "0.0000"),
      row(labels[1], "0.0000", "128.4500"),
      " ",
      "           TOTAL OUT =           0.0000             TOTAL OUT =         128.4500",
      " ",
      "            IN - OUT =       1.0000E+12              IN - OUT =          -5.0000",
      " ",
      // 100 x 1.0E12 / 5.0E11 and 100 x -5 / 125.95 (single average).
      " PERCENT DISCREPANCY =         200.00     PERCENT DISCREPANCY =          -3.97",
      "",
      "",
      ""};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(listing(), expected);
}

TEST_F(TimeBudget, BudgetTableDifferenceAndRowThresholdsDiffer) {
  // 2.0E11 is below the row threshold (fixed) and above the difference
  // threshold (exponent); a row value of -5 is below 0.1 (exponent) while the
  // difference 5 is fixed.
  const std::vector<std::string> labels = {"           WELLS"};
  const std::vector<double> values = {2.0e11, 0.0, 0.0, -5.0};
  BAS_WRITE_BUDGET_TABLE(2, labels, values, 1, 1, LIST);
  const auto lines = listing();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[9], row(labels[0], "200000000000.0000", "0.0000"));
  EXPECT_EQ(lines[15], row(labels[0], "0.0000", "-5.0000E+00"));
  EXPECT_EQ(lines[19], "            IN - OUT =       2.0000E+11              IN - OUT =           5.0000");
  EXPECT_EQ(lines[21], " PERCENT DISCREPANCY =         200.00     PERCENT DISCREPANCY =        -200.00");
}

TEST_F(TimeBudget, BudgetTableOfZerosAndOfNoRows) {
  const std::vector<std::string> labels = {"         STORAGE"};
  const std::vector<double> values = {0.0, 0.0, 0.0, 0.0};
  BAS_WRITE_BUDGET_TABLE(1, labels, values, 1, 1, LIST);
  EXPECT_TRUE(listing().empty());
  BAS_WRITE_BUDGET_TABLE(2, labels, values, 1, 1, LIST);
  const auto lines = listing();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[19], "            IN - OUT =           0.0000              IN - OUT =           0.0000");
  EXPECT_EQ(lines[21], " PERCENT DISCREPANCY =           0.00     PERCENT DISCREPANCY =           0.00");
}

TEST_F(TimeBudget, TimeSummaryInDaysAndInModelUnits) {
  BAS_WRITE_TIME_SUMMARY(3, 2, 1.5, 1.5, 4.5, 4, LIST);
  BAS_WRITE_TIME_SUMMARY(1, 1, 1.5, 2.0, 3.0, 0, LIST);
  const std::vector<std::string> expected = {
      " ",
      "",
      "",
      "          TIME SUMMARY AT END OF TIME STEP         3 IN STRESS PERIOD         2",
      "                    SECONDS     MINUTES      HOURS       DAYS        YEARS",
      "                    -----------------------------------------------------------",
      // 129600 s, 2160 min, 36 h, 1.5 d, 1.5/365.25 years.
      "   TIME STEP LENGTH 1.29600E+05  2160.0      36.000      1.5000     4.10678E-03",
      " STRESS PERIOD TIME 1.29600E+05  2160.0      36.000      1.5000     4.10678E-03",
      "         TOTAL TIME 3.88800E+05  6480.0      108.00      4.5000     1.23203E-02",
      " ",
      "",
      "",
      "          TIME SUMMARY AT END OF TIME STEP         1 IN STRESS PERIOD         1",
      "                          TIME STEP LENGTH =    1.50000    ",
      "                        STRESS PERIOD TIME =    2.00000    ",
      "                     TOTAL SIMULATION TIME =    3.00000    "};
  EXPECT_EQ(listing(), expected);
}

TEST_F(TimeBudget, EndOfStepOutputWritesOnlyWhatItIsAsked) {
  global_dimensions.TIME_UNIT = 0;
  time_discretization.DELT = 1.0;
  // Converged, every flag off: nothing at all.
  BAS_OUTPUT(1, 1, 1, 1);
  EXPECT_TRUE(listing().empty());
  // Only the budget flag and no rows: the summary and "1", no table.
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  output_control.BUDGET_PRINT_FLAG = 1;
  BAS_OUTPUT(1, 1, 1, 1);
  auto lines = listing();
  ASSERT_EQ(lines.size(), 8u);  // the summary in model units, then "1"
  EXPECT_EQ(lines[3], "          TIME SUMMARY AT END OF TIME STEP         1 IN STRESS PERIOD         1");
  EXPECT_EQ(lines.back(), "1");
  // Not converged, no other output: the failure line, the summary and "1".
  output_control.BUDGET_PRINT_FLAG = 0;
  BAS_OUTPUT(3, 2, 0, 1);
  lines = listing();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "           ****FAILED TO CONVERGE IN TIME STEP  3 OF STRESS PERIOD    2****");
  EXPECT_EQ(lines[5], "          TIME SUMMARY AT END OF TIME STEP         3 IN STRESS PERIOD         2");
  EXPECT_EQ(lines.back(), "1");
}

TEST_F(TimeBudget, DrawdownReferenceResetsTwice) {
  global_dimensions.NEQS = 2;
  auto& cells = global_cell_arrays;
  cells.STRT.allocate(2, 7.0f);
  cells.DRAWDOWN_REFERENCE.refer_to(cells.STRT);
  cells.HNEW.allocate(2, 0.0);
  cells.HNEW(1) = 1.1;
  cells.HNEW(2) = 2.2;
  output_control.DDREFERENCE_FLAG = 1;
  BAS_OUTPUT(1, 1, 1, 1);
  EXPECT_FALSE(cells.DRAWDOWN_REFERENCE.shares_storage_with(cells.STRT));
  EXPECT_EQ(cells.DRAWDOWN_REFERENCE(1), 1.1f);
  EXPECT_EQ(cells.DRAWDOWN_REFERENCE(2), 2.2f);
  EXPECT_EQ(cells.STRT(1), 7.0f);
  EXPECT_EQ(output_control.DDREFERENCE_FLAG, 0);
  const float* storage = cells.DRAWDOWN_REFERENCE.data();
  cells.HNEW(1) = 3.3;
  output_control.DDREFERENCE_FLAG = 1;
  BAS_OUTPUT(2, 1, 1, 1);
  EXPECT_EQ(cells.DRAWDOWN_REFERENCE.data(), storage);
  EXPECT_EQ(cells.DRAWDOWN_REFERENCE(1), 3.3f);
  EXPECT_EQ(cells.STRT(1), 7.0f);
  const auto lines = listing();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Drawdown Reference has been reset to the end of this time step");
}

TEST_F(TimeBudget, MoreRowsThanTheTableHoldsStopsNamingTheLabel) {
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  for (int r = 1; r <= BUDGET_ROW_COUNT; ++r) add_budget_row("           WELLS", 1.0, 0.0);
  try {
    add_budget_row("          DRAINS", 1.0, 0.0);
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("          DRAINS"), std::string::npos) << stop.what();
  }
}

// The table hands its two percents back as printed (single precision) for
// its caller to note: the hand values of BudgetTableValueTexts, 200 and
// 100 x -5 / 125.95 = -3.96983; a table of no rows prints nothing and hands
// back nothing.
TEST_F(TimeBudget, BudgetTableHandsBackThePercentsItPrinted) {
  const std::vector<std::string> labels = {"         STORAGE", "   CONSTANT HEAD"};
  const std::vector<double> values = {0.05, 0.0, 123.45, 0.0, 1.0e12, 0.0, 0.0, 128.45};
  const budget_table_percents percents = BAS_WRITE_BUDGET_TABLE(3, labels, values, 3, 2, LIST);
  EXPECT_TRUE(percents.printed);
  EXPECT_EQ(percents.cumulative, 200.0);
  EXPECT_NEAR(percents.rate, -3.96983, 1.0e-5);
  EXPECT_EQ(percents.rate, static_cast<double>(static_cast<float>(percents.rate)));
  EXPECT_FALSE(BAS_WRITE_BUDGET_TABLE(1, labels, values, 3, 2, LIST).printed);
}

// The model's table notes both percents as the "VOLUMETRIC BUDGET" of its
// period and step: the larger in magnitude is the one the end of the run
// would warn about.
TEST_F(TimeBudget, TheModelTableNotesItsPercentsAsTheVolumetricBudget) {
  forget_percent_discrepancies();
  budget_accumulators.zero_rows();
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  time_discretization.DELT = 2.0;
  add_budget_row("           WELLS", 10.0, 0.0);
  add_budget_row("          DRAINS", 0.0, 9.0);
  write_model_budget_table(4, 2, LIST);
  // Cumulative 20 in and 18 out, rates 10 and 9: 100 x 1 / 9.5 = 10.526 each.
  const budget_discrepancy largest = largest_percent_discrepancy();
  EXPECT_EQ(largest.budget, "VOLUMETRIC BUDGET");
  EXPECT_NEAR(largest.percent, 10.5263, 1.0e-4);
  EXPECT_EQ(largest.period, 2);
  EXPECT_EQ(largest.step, 4);
  EXPECT_EQ(discrepancy_warning(),
            " WARNING: THE VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED 10.53 IN STRESS PERIOD 2, "
            "TIME STEP 4 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT");
  forget_percent_discrepancies();
}

// A line of three nodes, 1 and 2 active, 3 held, with the equations as the
// solution leaves them (the held row replaced by 1): node 1 joins node 2 by
// a conductance of 5 and a boundary by 2 (its diagonal -7, its right-hand
// side 3), node 2 joins node 1 by 5 and the held node 3 by 4 (its diagonal
// -9, its right-hand side -4); the heads of the active nodes are 10 and -20.
void three_node_line(double held_head) {
  auto& d = global_dimensions;
  auto& c = global_cell_arrays;
  auto& g = global_connectivity;
  d.NODES = d.NEQS = 3;
  d.NJA = 7;
  g.IA.allocate(4);
  const int ia[] = {1, 3, 6, 8};
  for (int i = 0; i < 4; ++i) g.IA(i + 1) = ia[i];
  g.JA.allocate(7);
  const int ja[] = {1, 2, 2, 1, 3, 3, 2};
  for (int i = 0; i < 7; ++i) g.JA(i + 1) = ja[i];
  c.MATRIX_COEFFICIENTS.allocate(7);
  const double a[] = {-7.0, 5.0, -9.0, 5.0, 4.0, 1.0, 0.0};
  for (int i = 0; i < 7; ++i) c.MATRIX_COEFFICIENTS(i + 1) = a[i];
  c.RIGHT_HAND_SIDE.allocate(3);
  c.RIGHT_HAND_SIDE(1) = 3.0;
  c.RIGHT_HAND_SIDE(2) = -4.0;
  c.RIGHT_HAND_SIDE(3) = held_head;
  c.IBOUND.allocate(3, 1);
  c.IBOUND(3) = -1;
  c.STRT.allocate(3, 50.0f);
  c.STRT(2) = -80.0f;  // the largest magnitude of the input heads
  c.TOP.allocate(3, 60.0);
  c.BOT.allocate(3, 0.0);
  c.HNEW.allocate(3);
  c.HNEW(1) = 10.0;
  c.HNEW(2) = -20.0;
  c.HNEW(3) = held_head;
}

constexpr double DOUBLE_DIGIT = 1.0 / 4503599627370496.0;  // 2^-52
constexpr double SINGLE_ROUNDING = 1.0 / 16777216.0;      // 2^-24

// The flow resolution of a step: one double-precision digit of every product
// of the active rows, each coefficient times the head of its own column's
// node, and of their right-hand sides: row 1 |-7| x 10 + 5 x 20 + 3 = 173,
// row 2 5 x 10 + |-9| x 20 + 4 x 30 + 4 = 354 with the held head 30 (the
// held row itself forms no flow). The cumulative volume grows by the step's
// rate times its length; a package's single-precision products join both.
TEST_F(TimeBudget, TheFlowResolutionIsTheRoundOffOfEveryProductAtItsOwnOperands) {
  three_node_line(30.0);
  start_budget_round_off(0, 0);
  EXPECT_EQ(model_head_scale(), 80.0);  // the input's size
  EXPECT_EQ(model_flow_resolution().rate, 0.0);
  time_discretization.DELT = 4.0;
  add_flow_step_round_off();
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, 527.0 * DOUBLE_DIGIT);
  EXPECT_DOUBLE_EQ(model_flow_resolution().volume, 4.0 * 527.0 * DOUBLE_DIGIT);
  add_flow_round_off(1000.0 * SINGLE_ROUNDING);  // a package's single-precision roundings
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, 527.0 * DOUBLE_DIGIT + 1000.0 * SINGLE_ROUNDING);
  EXPECT_DOUBLE_EQ(model_flow_resolution().volume, 4.0 * (527.0 * DOUBLE_DIGIT + 1000.0 * SINGLE_ROUNDING));
  // A head beyond every level of the input and of the held heads counts at
  // that level (80): heads running away do not widen their own tolerance.
  global_cell_arrays.HNEW(2) = -1.0e30;
  time_discretization.DELT = 1.0;
  add_flow_step_round_off();
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, (7.0 * 10.0 + 5.0 * 80.0 + 3.0 + 5.0 * 10.0 + 9.0 * 80.0 +
                                                  4.0 * 30.0 + 4.0) * DOUBLE_DIGIT);
  // A held head is input: above the rest it widens the level.
  global_cell_arrays.HNEW(3) = 500.0;
  add_flow_step_round_off();
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, (7.0 * 10.0 + 5.0 * 500.0 + 3.0 + 5.0 * 10.0 + 9.0 * 500.0 +
                                                  4.0 * 500.0 + 4.0) * DOUBLE_DIGIT);
  // A row the solution gave a unit diagonal for want of any coefficient (a
  // node gone dry) holds no flow.
  auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
  a(3) = 1.0;
  a(4) = a(5) = 0.0;
  add_flow_step_round_off();
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, 173.0 * DOUBLE_DIGIT - 5.0 * 20.0 * DOUBLE_DIGIT +
                                                     5.0 * 500.0 * DOUBLE_DIGIT);
  // A new run starts from nothing.
  start_budget_round_off(0, 0);
  EXPECT_EQ(model_flow_resolution().volume, 0.0);
}

// A model raised by 1E6 m widens only the products of its heads, each at its
// own size: nothing is sized by the largest head of the model.
TEST_F(TimeBudget, ARaisedDatumWidensTheFlowResolutionByItsOwnHeadsOnly) {
  three_node_line(30.0 + 1.0e6);
  auto& c = global_cell_arrays;
  for (int n = 1; n <= 3; ++n) {
    c.STRT(n) = to_single(widen(c.STRT(n)) + 1.0e6);
    c.TOP(n) += 1.0e6;
    c.BOT(n) += 1.0e6;
  }
  c.HNEW(1) += 1.0e6;
  c.HNEW(2) += 1.0e6;
  start_budget_round_off(0, 0);
  time_discretization.DELT = 1.0;
  add_flow_step_round_off();
  const double raised = 7.0 * (1.0e6 + 10.0) + 5.0 * (1.0e6 - 20.0) + 3.0 + 5.0 * (1.0e6 + 10.0) +
                        9.0 * (1.0e6 - 20.0) + 4.0 * (1.0e6 + 30.0) + 4.0;
  EXPECT_DOUBLE_EQ(model_flow_resolution().rate, raised * DOUBLE_DIGIT);
}

// A table whose IN - OUT lies within the round-off of its figures is printed
// as it is (-200 % of a model at rest) but not noted for the end-of-run
// warning; water beyond it is judged by its percent.
TEST_F(TimeBudget, ATableOfRoundOffIsPrintedButNotNoted) {
  forget_percent_discrepancies();
  three_node_line(80.0);
  start_budget_round_off(0, 0);
  time_discretization.DELT = 1.0;
  add_flow_step_round_off();
  add_flow_round_off(1000.0 * SINGLE_ROUNDING);  // 1000 x 2^-24 = 6.0E-5
  budget_accumulators.zero_rows();
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  add_budget_row("   CONSTANT HEAD", 0.0, 1.2e-5);
  write_model_budget_table(1, 2, LIST);
  const auto lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " PERCENT DISCREPANCY =        -200.00     PERCENT DISCREPANCY =        -200.00"),
            lines.end());
  EXPECT_EQ(largest_percent_discrepancy().budget, "");
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  add_budget_row("   CONSTANT HEAD", 0.0, 1.0e-3);
  write_model_budget_table(2, 2, LIST);
  EXPECT_EQ(largest_percent_discrepancy().budget, "VOLUMETRIC BUDGET");
  EXPECT_EQ(largest_percent_discrepancy().step, 2);
  forget_percent_discrepancies();
}

// The mass budget of a species: the rows of the nodes in the transport, each
// coefficient times its own column's concentration and the right-hand side,
// as for the flow. A held row (node 1, its diagonal the big number) counts
// only its products with its neighbours (5 x 2): its diagonal and
// right-hand side only hold it; the package that holds it adds the round-off
// of the equation it kept. Row 2: |-9| x 2 + 5 x 3 + 4 x 7 + 6 = 67. A row
// frozen without terms, and a node outside the transport, count nothing.
TEST_F(TimeBudget, TheMassResolutionIsTheRoundOffOfEveryProductOfTheTransportRows) {
  three_node_line(20.0);
  auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
  auto& rhs = global_cell_arrays.RIGHT_HAND_SIDE;
  const double held = 1.0e20, frozen = 1.0e8;
  a(1) = -held;
  rhs(1) = -held * 3.0;
  rhs(2) = 6.0;
  const std::vector<int> codes = {1, 1, 0};  // node 3 outside the transport
  start_budget_round_off(1, 0);
  time_discretization.DELT = 10.0;
  const std::vector<double> now = {3.0, 2.0, 7.0};
  add_species_step_round_off(1, codes, now, held, frozen);
  EXPECT_DOUBLE_EQ(species_resolution(1).rate, 77.0 * DOUBLE_DIGIT);
  EXPECT_DOUBLE_EQ(species_resolution(1).volume, 10.0 * 77.0 * DOUBLE_DIGIT);
  add_species_round_off(1, 100.0 * SINGLE_ROUNDING);  // the held node's kept equation, in single precision
  EXPECT_DOUBLE_EQ(species_resolution(1).rate, 77.0 * DOUBLE_DIGIT + 100.0 * SINGLE_ROUNDING);
  EXPECT_DOUBLE_EQ(species_resolution(1).volume, 10.0 * (77.0 * DOUBLE_DIGIT + 100.0 * SINGLE_ROUNDING));
  a(3) = frozen;
  add_species_step_round_off(1, codes, now, held, frozen);
  EXPECT_DOUBLE_EQ(species_resolution(1).rate, 10.0 * DOUBLE_DIGIT);
  EXPECT_EQ(species_resolution(2).rate, 0.0);  // no such species
  add_species_round_off(2, 100.0 * SINGLE_ROUNDING);
  EXPECT_EQ(species_resolution(2).rate, 0.0);
}

// A lake: its seepage's products over the step (double precision), and the
// single-precision rounding of the two volumes its change is formed from:
// the step's (end and start) and the cumulative one's (end and initial).
TEST_F(TimeBudget, TheLakeResolutionIsItsSeepageOverTheStepAndItsVolumes) {
  three_node_line(20.0);
  start_budget_round_off(0, 2);
  time_discretization.DELT = 3.0;
  add_lake_seepage_round_off(2, 300.0);
  add_lake_seepage_round_off(2, 200.0);
  add_lake_step_round_off(2, 1000.0, 900.0, 800.0);
  EXPECT_DOUBLE_EQ(lake_resolution(2).rate, 3.0 * 500.0 * DOUBLE_DIGIT + 1900.0 * SINGLE_ROUNDING);
  EXPECT_DOUBLE_EQ(lake_resolution(2).volume, 3.0 * 500.0 * DOUBLE_DIGIT + 1800.0 * SINGLE_ROUNDING);
  // The next step's seepage starts afresh; the cumulative keeps the last.
  add_lake_seepage_round_off(2, 100.0);
  add_lake_step_round_off(2, -1100.0, 1000.0, 800.0);
  EXPECT_DOUBLE_EQ(lake_resolution(2).rate, 3.0 * 100.0 * DOUBLE_DIGIT + 2100.0 * SINGLE_ROUNDING);
  EXPECT_DOUBLE_EQ(lake_resolution(2).volume, 3.0 * 600.0 * DOUBLE_DIGIT + 1900.0 * SINGLE_ROUNDING);
  EXPECT_EQ(lake_resolution(1).volume, 0.0);
  EXPECT_EQ(lake_resolution(3).volume, 0.0);
}

// Every figure of a table is checked before its first line: a term that is not
// finite, and finite terms whose difference leaves the single-precision range,
// stop naming the budget (the caller's name), the figure, the period and the
// step, with nothing of the table written.
TEST_F(TimeBudget, ABudgetTableWithAFigureThatIsNotFiniteStopsBeforeItsFirstLine) {
  const std::vector<std::string> labels = {"         STORAGE", "   CONSTANT HEAD"};
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    const char* what;
    std::vector<double> values;
    std::string budget;
    std::string expected;
  };
  const row rows[] = {
      {"a rate", {1.0, 0.0, 1.0, 0.0, 0.0, 0.0, inf, 0.0}, "VOLUMETRIC BUDGET",
       "VOLUMETRIC BUDGET CONSTANT HEAD RATE IN IS Infinity"},
      {"a difference past the single range", {3.0e38, 0.0, 1.0, 0.0, 3.0e38, 0.0, 0.0, 1.0}, "MASS BUDGET OF SPECIES 2",
       "MASS BUDGET OF SPECIES 2 CUMULATIVE IN - OUT IS Infinity"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      BAS_WRITE_BUDGET_TABLE(3, labels, r.values, 3, 2, LIST, r.budget);
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      EXPECT_EQ(std::string(stop.what()), "NON-FINITE RESULT: " + r.expected +
                                               " IN STRESS PERIOD 2, TIME STEP 3; NOTHING THAT IS NOT A FINITE NUMBER "
                                               "IS WRITTEN AS A RESULT");
    }
    const std::vector<std::string> lines = listing();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1"), 0) << "no table begun";
  }
}

// A time the summary cannot show as a number (here 1E36 days, past the
// single-precision range in seconds) stops before the summary.
TEST_F(TimeBudget, ATimeSummaryOfATimeThatIsNotANumberInSecondsStops) {
  try {
    BAS_WRITE_TIME_SUMMARY(1, 1, 1.0, 1.0e36, 1.0e36, 4, LIST);
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()),
              "NON-FINITE RESULT: TIME SUMMARY STRESS PERIOD TIME IN SECONDS IS Infinity IN STRESS PERIOD 1, TIME "
              "STEP 1; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  }
  EXPECT_THROW(BAS_WRITE_TIME_SUMMARY(1, 1, std::nan(""), 1.0, 1.0, 0, LIST), simulator_stop);
}

// Without adaptive stepping each period's NSTP steps growing by TSMULT are
// checked before the first period: a first step of 0 (1.2^2000000000 is
// infinite in single precision) or a last one of 0 (0.5^1999 underflows)
// stops,
// naming the period's record; valid periods, steady periods of length 0 and
// a run with adaptive stepping pass. At run time a step length that is not
// valid names the same record.
TEST_F(TimeBudget, StepsThatLeaveTheRangeOfNumbersStopAtTheDiscretizationRecord) {
  write_file("model.dis", "1 1 1 2\n0\n10 3 2 SS\n3650 2000000000 1.2 TR\n");
  open_unit(11, path("model.dis"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string record;
  discretization_origins.PERIODS.clear();
  for (int line = 1; line <= 4; ++line) {
    read_record(11, record);
    if (line >= 3) discretization_origins.PERIODS.push_back(last_read_position());
  }
  struct row {
    const char* what;
    float perlen;
    int nstp;
    float tsmult;
    int ats;
    bool stops;
  };
  const row rows[] = {
      {"2000000000 steps growing by 1.2", 3650.0f, 2000000000, 1.2f, 0, true},
      {"300 steps growing by 1.5 (1.5^300 overflows)", 10.0f, 300, 1.5f, 0, true},
      {"2000 steps shrinking by 0.5 (the last is 0)", 10.0f, 2000, 0.5f, 0, true},
      {"five steps growing by 1.2", 3650.0f, 5, 1.2f, 0, false},
      {"a steady period of length 0", 0.0f, 7, 1.5f, 0, false},
      {"adaptive stepping", 3650.0f, 2000000000, 1.2f, 1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    periods({10.0f, r.perlen}, {3, r.nstp}, {2.0f, r.tsmult});
    ats_controls.ATS_FLAG = r.ats;
    console_.str("");
    try {
      check_period_step_lengths();
      EXPECT_FALSE(r.stops);
    } catch (const simulator_stop& stop) {
      EXPECT_TRUE(r.stops);
      EXPECT_NE(std::string(stop.what()).find("STRESS PERIOD 2: " + std::to_string(r.nstp) +
                                              " TIME STEPS WITH MULTIPLIER"),
                std::string::npos)
          << stop.what();
      EXPECT_NE(console_.str().find(" THE VALUE WAS READ AT LINE 4 OF FILE \"" + path("model.dis")),
                std::string::npos)
          << console_.str();
    }
  }
  ats_controls.ATS_FLAG = 0;
  // At run time the step that is not valid names the period's record too.
  periods({10.0f, 3650.0f}, {3, 2000000000}, {2.0f, 1.2f});
  time_discretization.STEADY_STATE_FLAGS(2) = 0;
  one_node(1.0);
  int period = 2, step = 1;
  BAS_START_PERIOD(period);
  console_.str("");
  EXPECT_THROW(BAS_ADVANCE(period, step), simulator_stop);
  EXPECT_NE(console_.str().find(" THE VALUE WAS READ AT LINE 4 OF FILE \"" + path("model.dis")), std::string::npos)
      << console_.str();
}

}  // namespace
