// Period header and step lengths, the budget table and the time summary, and
// the end-of-step output's choices, against hand-written listings.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/step_output.h"
#include "simulator/core/time_steps.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/unit_fixture.h"

namespace {

using namespace sim;

constexpr int LIST = 7;

std::string right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
std::string row(const std::string& label, const std::string& left, const std::string& right_value) {
  return "    " + label + " =" + right(left, 17) + "      " + label + " =" + right(right_value, 17);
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
  // A one-node grid for the clock's per-node copies.
  void one_node(double head) {
    global_dimensions.NLAY = 1;
    global_dimensions.NODES = global_dimensions.NEQS = 1;
    global_connectivity.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
    global_connectivity.LAST_NODE_IN_LAYER(1) = 1;
    auto& cells = global_cell_arrays;
    cells.IBOUND.allocate(1, 1);
    cells.HNEW.allocate(1, head);
    cells.HEAD_OLD.allocate(1, head);
    cells.BOT.allocate(1, 0.0);
    cells.CELL_SATURATION.allocate(1, 0.25);
    cells.CELL_SATURATION_OLD.allocate(1, 1.0);
  }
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

TEST_F(TimeBudget, FirstStepLengthThatIsZeroOrNotFiniteStopsNamingThePeriod) {
  struct bad_case {
    const char* title;
    float perlen;
    int nstp;
    float tsmult;
  };
  // 1.5^300 overflows a single; PERLEN 0 gives a zero step.
  for (const bad_case& b : {bad_case{"overflow", 10.0f, 300, 1.5f}, bad_case{"zero", 0.0f, 2, 1.0f}}) {
    SCOPED_TRACE(b.title);
    periods({1.0f, b.perlen}, {1, b.nstp}, {1.0f, b.tsmult});
    one_node(1.0);
    int period = 2;
    try {
      BAS_START_PERIOD(period);
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find("STRESS PERIOD 2"), std::string::npos) << stop.what();
    }
  }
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
  const std::vector<std::string> expected = {
      "1",
      "  VOLUMETRIC BUDGET FOR ENTIRE MODEL AT END OF TIME STEP       3 IN STRESS PERIOD       2",
      "  " + std::string(87, '-'),
      " ",
      "     CUMULATIVE VOLUMES      L**3       RATES FOR THIS TIME STEP      L**3/T",
      "     ------------------                 ------------------------",
      "",
      "           IN:                                      IN:",
      "           ---                                      ---",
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

}  // namespace
