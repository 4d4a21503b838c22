// Wells: the smooth step, the reduction of withdrawals near the cell
// bottom (values by hand with the single-precision 0.01), injections,
// a cell of zero thickness, the reduced-pumping report and the budget row.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"

TEST(smooth_step_cubic, table_of_values) {
  const std::vector<std::pair<double, double>> cases = {{0.0, 0.0},  {0.5, 0.5}, {1.0, 1.0},
                                                        {-3.0, 0.0}, {7.0, 1.0}, {0.25, 5.0 / 32.0}};
  for (const auto& [x, y] : cases) {
    double out = -1.0;
    sim::SMOOTH_STEP_CUBIC(x, out);
    EXPECT_EQ(out, y) << x;
  }
}

class wells_test : public boundary_test {
 protected:
  static constexpr int report_unit = 30;
  void SetUp() override {
    boundary_test::SetUp();
    grid(1, 1, 3, {10.0, 0.0});  // top 10, bottom 0
    sim::open_unit(report_unit, path("afr.txt"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  void read(const std::string& options, const std::string& rows, int count) {
    int unit = open_package("3 0 " + options + "\n" + std::to_string(count) + " 0\n" + rows);
    sim::WEL_ALLOCATE_READ(unit);
    sim::WEL_READ_PERIOD(unit);
  }
  // The rate a withdrawal of q applies at head h with d = 0.01 x 10 in
  // single precision: q (3X^2 - 2X^3), X = h / d.
  static double reduced_by_hand(double q, double h) {
    const double d = static_cast<double>(0.01f) * 10.0;
    const double x = h / d;
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return q;
    return q * (3.0 * x * x - 2.0 * x * x * x);
  }
};

TEST_F(wells_test, withdrawal_is_reduced_near_the_bottom) {
  read("AUTOFLOWREDUCE", "1 1 1 -100.0\n", 1);
  struct reduction_case {
    double head;
    double rate;
  };
  // h 0.05: X = 0.50000001..., the 4-byte 0.01 makes it -50.0000017.
  for (const reduction_case& c : {reduction_case{0.05, -50.0000017}, reduction_case{0.2, -100.0},
                                  reduction_case{-1.0, 0.0}, reduction_case{0.0, 0.0}}) {
    SCOPED_TRACE(c.head);
    heads(c.head);
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::WEL_BUDGET(1, 1);
    const float flow = sim::wel_state.list(1, 5);
    EXPECT_NEAR(flow, c.rate, 1e-5);
    EXPECT_EQ(flow, static_cast<float>(reduced_by_hand(-100.0, c.head)));
  }
  heads(0.05);
  EXPECT_NE(reduced_by_hand(-100.0, 0.05), -50.0);
  EXPECT_NEAR(reduced_by_hand(-100.0, 0.05), -50.0000017, 1e-7);
}

// Linearised at the head by a forward step of 0.01 in X: at X = 0.5,
// (Y(0.51) - Y(0.5)) / 0.01 = 1.4998, so E = -100 x 1.4998 / d = -1499.8;
// the right-hand side is -Y0 Q + h E.
TEST_F(wells_test, reduced_withdrawal_enters_the_equations_linearised) {
  read("AUTOFLOWREDUCE", "1 1 1 -100.0\n1 1 2 100.0\n1 1 3 -100.0\n", 3);
  heads(0.05);
  sim::global_cell_arrays.HNEW(3) = 5.0;
  sim::WEL_FORMULATE();
  EXPECT_NEAR(diagonal(1), -1499.8, 1e-3);
  EXPECT_NEAR(rhs(1), 50.0 + 0.05 * -1499.8, 1e-4);
  EXPECT_EQ(diagonal(2), 0.0) << "an injection is never reduced";
  EXPECT_EQ(rhs(2), -100.0);
  EXPECT_NEAR(diagonal(3), 0.0, 1e-9) << "far above the bottom the full rate";
  EXPECT_NEAR(rhs(3), 100.0, 1e-9);
}

TEST_F(wells_test, without_the_option_the_rate_is_applied_as_given) {
  read("", "1 1 1 -100.0\n", 1);
  heads(-5.0);
  sim::WEL_FORMULATE();
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(1), 100.0);
  sim::WEL_BUDGET(1, 1);
  EXPECT_EQ(sim::wel_state.list(1, 5), -100.0f);
}

// A cell of zero thickness: the full rate while the head is above the
// bottom, none at or below it, no derivative.
TEST_F(wells_test, zero_thickness_cell_switches_between_full_rate_and_none) {
  sim::global_cell_arrays.TOP.fill(0.0);
  read("AUTOFLOWREDUCE", "1 1 1 -100.0\n", 1);
  heads(0.5);
  sim::WEL_FORMULATE();
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(1), 100.0);
  sim::WEL_BUDGET(1, 1);
  EXPECT_EQ(sim::wel_state.list(1, 5), -100.0f);
  clear_equations();
  heads(0.0);
  sim::WEL_FORMULATE();
  EXPECT_EQ(rhs(1), 0.0);
  sim::WEL_BUDGET(1, 1);
  EXPECT_EQ(sim::wel_state.list(1, 5), 0.0f);
}

// The report: a reduced well and a withdrawal on an inactive cell are
// listed, a full one is not; the budget row shows rounded rates and keeps
// unrounded volumes.
TEST_F(wells_test, reduced_pumping_report_and_budget_row) {
  read("AUTOFLOWREDUCE IUNITAFR 30", "1 1 1 -100.0\n1 1 2 -100.0\n1 1 3 -100.0\n", 3);
  heads(0.05);
  sim::global_cell_arrays.HNEW(2) = 5.0;
  sim::global_cell_arrays.IBOUND(3) = 0;
  sim::time_discretization.DELT = 2.0;
  sim::WEL_BUDGET(4, 2);
  sim::flush_all_units();
  std::vector<std::string> report;
  for (const std::string& l : read_lines("afr.txt")) report.push_back(rtrim(l));
  EXPECT_EQ(report, (std::vector<std::string>{
                        "",
                        " WELLS WITH REDUCED PUMPING FOR STRESS PERIOD     2 TIME STEP     4",
                        "WELL.NO   LAY   ROW   COL         APPL.Q          ACT.Q        GW_HEAD       CELL_BOT",
                        "      1     1     1     1  -1.000000E+02  -5.000000E+01   5.000000E-02   0.000000E+00",
                        "      3     1     1     3  -1.000000E+02   0.000000E+00   5.000000E-02   0.000000E+00"}));
  EXPECT_EQ(sim::wel_state.list(3, 5), 0.0f);
  const double out = -reduced_by_hand(-100.0, 0.05) + 100.0;
  const double* row = sim::budget_accumulators.BUDGET_TERMS[0];
  EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "           WELLS");
  EXPECT_EQ(row[3], sim::widen(sim::to_single(out))) << "rate rounded";
  EXPECT_EQ(row[1], out * 2.0) << "volume from the unrounded rate";
  EXPECT_NE(row[1], row[3] * 2.0);
}

// IUNITAFR must name a text unit already open when AUTOFLOWREDUCE is on.
TEST_F(wells_test, reduction_unit_that_is_not_open_stops) {
  int unit = open_package("3 0 AUTOFLOWREDUCE IUNITAFR 31\n");
  EXPECT_THROW(sim::WEL_ALLOCATE_READ(unit), sim::simulator_stop);
  sim::close_unit(in);
  unit = open_package("3 0 IUNITAFR 31\n");
  sim::WEL_ALLOCATE_READ(unit);  // never written without the option
  EXPECT_EQ(sim::wel_state.reduction_unit, 31);
}
