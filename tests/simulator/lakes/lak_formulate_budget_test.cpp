// The lake formulate and budget steps on a tiny grid: stages from the water
// balance, matrix terms by hand, the seepage row, the cuts of withdrawal and
// the dry-lake messages.

#include <cmath>
#include <string>
#include <vector>

#include "lake_solution_fixture.h"

namespace {

using sim::lak_state;

class lake_step_test : public lake_solution_test {
 protected:
  // Lake 1 a prism of area 10 on 10, starting at `stage`, with a vertical
  // interface of conductance `c` at node 5 (layer 2 under lake cell 2).
  void lake_over_column_two(const std::string& theta_line, double stage, float c) {
    lakes_on_grid(1, theta_line);
    prism(1, 10.0, 10.0);
    face(1, 5, 2, 2, 6, c);
    start_stage(1, stage);
  }
  void advance() { sim::LAK_ADVANCE(1, 1, 0); }
  // Outer iterations 1..n of the formulate step.
  void formulate(int iterations = 1) {
    for (int i = 1; i <= iterations; ++i) {
      clear_equations();
      sim::LAK_FORMULATE(i, 1, 1, 0, 0);
    }
  }
  void budget() {
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::LAK_BUDGET(1, 1, 0, 0, 0);
  }
};

TEST_F(lake_step_test, PrecipitationOnlyRaisesTheStageByRateTimesStep) {
  // The interface lies over a cell without an active cell beneath: no
  // seepage. P = 0.3 over DELT 2: the stage rises by 0.6, whatever theta.
  for (const char* theta : {"1.0", "0.0"}) {
    SCOPED_TRACE(theta);
    lake_over_column_two(theta, 12.0, 5.0f);
    sim::global_cell_arrays.IBOUND(5) = 0;
    sim::time_discretization.DELT = 2.0;
    lak_state.LAK_PRECIP_RATE(1) = 0.3;
    advance();
    formulate(2);
    EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 12.6, 1e-9);
    EXPECT_EQ(diagonal(5), 0.0);
    budget();
    EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 12.6, 1e-6);
    EXPECT_NEAR(lak_state.LAK_VOLUME(1), 26.0, 1e-4);
    EXPECT_EQ(row_in(), 0.0);
    EXPECT_EQ(row_out(), 0.0);
    sim::reset_lak_state();
  }
}

TEST_F(lake_step_test, SteadyPeriodKeepsAStageWithoutSlope) {
  // Steady: theta 1, no storage, nothing cut. Precipitation alone has no
  // slope in the stage: the stage stays.
  lakes_on_grid(1, "0.0 0 0.0", 2);
  steady(true);
  prism(1, 10.0, 10.0);
  face(1, 5, 2, 2, 6, 5.0f);
  sim::global_cell_arrays.IBOUND(5) = 0;
  start_stage(1, 12.0);
  lak_state.LAK_PRECIP_RATE(1) = 0.3;
  lak_state.LAK_WITHDRAWAL_RATE(1) = 1.0e6f;
  advance();
  formulate(1);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 12.0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_WITHDRAWAL(1), 1.0e6);
  budget();
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 12.0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_WITHDRAWAL(1), 1.0e6);  // never cut in steady state
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME(1), 20.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_CHANGE(1), 0.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_INITIAL(1), 12.0f);
}

TEST_F(lake_step_test, TransientLakeWithoutSlopeTakesTheStageOfItsBalance) {
  // The stage lies below the table: volume and area do not change with it,
  // so the raised stage gives the same balance. Runoff 30 over DELT 2 on a
  // start volume of 50: volume 110, stage 10 + 110 / 10.
  lake_over_column_two("1.0", 5.0, 5.0f);
  sim::global_cell_arrays.IBOUND(5) = 0;
  sim::time_discretization.DELT = 2.0;
  lak_state.LAK_RUNOFF_RATE(1) = 30.0f;
  lak_state.LAK_BOTTOM(1) = 0.0f;
  advance();
  lak_state.LAK_VOLUME_OLD(1) = 50.0;
  formulate(1);
  EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 21.0, 1e-9);
}

TEST_F(lake_step_test, MatrixTermsOfAVerticalInterface) {
  // Area 10 at 15, C 2 to a head of 12 (above the bed of 10), DELT 1, theta
  // 1: 10 (s - 15) = -2 (s - 12) gives s = 14.5; the cell's row takes
  // -C on the diagonal and -C s on the right-hand side.
  lake_over_column_two("1.0", 15.0, 2.0f);
  heads(12.0);
  advance();
  formulate(1);
  EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 14.5, 1e-9);
  EXPECT_DOUBLE_EQ(diagonal(5), -2.0);
  EXPECT_NEAR(rhs(5), -29.0, 1e-8);
  // Head below the bed: the cell is drained toward the bed.
  sim::reset_lak_state();
  lake_over_column_two("1.0", 15.0, 2.0f);
  heads(8.0);
  advance();
  formulate(1);
  EXPECT_NEAR(rhs(5), -2.0 * (lak_state.LAK_STAGE_NEW(1) - 10.0), 1e-8);
  EXPECT_EQ(diagonal(5), 0.0);
}

TEST_F(lake_step_test, ExplicitMatrixTermsUseTheOldStageAndNonConvergenceIsReported) {
  // THETA below 0.5: one pass pair with the old stage, then the explicit
  // balance; NSSITR 1 reports the lake, never converged.
  lake_over_column_two("-0.1 1 0.0001", 15.0, 2.0f);
  heads(12.0);
  advance();
  formulate(1);
  EXPECT_DOUBLE_EQ(diagonal(5), -2.0);
  EXPECT_NEAR(rhs(5), -2.0 * 15.0, 1e-9);
  EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 15.0 - 6.0 / 10.0, 1e-9);
  EXPECT_TRUE(listed(" ITERATION    1  LAKE    1  NEW STAGE   1.44000000E+01  DID NOT CONVERGE-- PREVIOUS "
                     "INTERNAL ITERATION STAGE    1.50000000E+01"));
}

TEST_F(lake_step_test, BudgetBooksTheSeepageTheMatrixCarries) {
  // V_old / DELT = 100, seepage 80: the formulate step left 20 available,
  // the budget starts afresh and books the whole 80.
  lakes_on_grid(1, "1.0");
  prism(1, 20.0, 10.0);
  face(1, 5, 2, 2, 6, 20.0f);
  start_stage(1, 15.0);
  heads(11.0);
  advance();
  lak_state.LAK_AVAILABLE(1) = 20.0;
  budget();
  EXPECT_DOUBLE_EQ(row_in(), 80.0);
  EXPECT_DOUBLE_EQ(row_out(), 0.0);
  EXPECT_FLOAT_EQ(lak_state.LAK_GW_OUTFLOW(1), 80.0f);
  EXPECT_FLOAT_EQ(sim::global_cell_arrays.WORK_BUFFER(5), 80.0f);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(5), 80.0);
  EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), 11.0, 1e-6);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "   LAKE  SEEPAGE");
}

TEST_F(lake_step_test, BudgetLakebedIsTheFormulatesOverAConfiningBed) {
  // The cell under the lake has its top at 8, below the lake cell's bottom
  // of 10: the lakebed is 8 in both steps. Head 7 below it: C (s - 8).
  lakes_on_grid(1, "1.0");
  sim::global_cell_arrays.TOP(5) = 8.0;
  prism(1, 20.0, 10.0);
  face(1, 5, 2, 2, 6, 2.0f);
  start_stage(1, 15.0);
  heads(7.0);
  advance();
  lak_state.LAK_STAGE_NEW(1) = 15.0;
  budget();
  EXPECT_DOUBLE_EQ(row_in(), 14.0);
}

TEST_F(lake_step_test, InactiveCellBooksItsSeepageOnTheActiveCellBelow) {
  // Three layers; the interface cell (node 5) is inactive, node 8 below it
  // active with a head of 12, below the lakebed of 20 (the top of node 5):
  // the seepage is C (s - 20).
  lakes_on_grid(1, "1.0", 3, {30.0, 20.0, 10.0, 0.0});
  prism(1, 10.0, 20.0);
  face(1, 5, 2, 2, 6, 2.0f);
  sim::global_cell_arrays.IBOUND(5) = 0;
  start_stage(1, 25.0);
  heads(12.0);
  advance();
  budget();
  EXPECT_FLOAT_EQ(sim::global_cell_arrays.WORK_BUFFER(8), 10.0f);
  EXPECT_FLOAT_EQ(sim::global_cell_arrays.WORK_BUFFER(5), 0.0f);
  EXPECT_DOUBLE_EQ(row_in(), 10.0);
}

TEST_F(lake_step_test, LakesWithoutInterfacesAddAZeroRowAndStayAsTheyAre) {
  lakes_on_grid(1, "1.0");
  prism(1, 10.0, 10.0);
  start_stage(1, 12.0);
  lak_state.LAK_PRECIP_RATE(1) = 1.0;
  advance();
  lak_state.LAK_TOTAL_PRECIP = 5.0f;
  formulate(1);
  budget();
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERM_COUNT, 2);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "   LAKE  SEEPAGE");
  EXPECT_EQ(row_in(), 0.0);
  EXPECT_EQ(row_out(), 0.0);
  EXPECT_EQ(lak_state.LAK_TOTAL_PRECIP, 0.0f);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 12.0);
  EXPECT_EQ(lak_state.LAK_PRECIP(1), 0.0);
}

TEST_F(lake_step_test, WithdrawalIsCutOnlyBeyondTheTolerance) {
  // A closed lake of volume 50 (area 10, 5 deep), DELT 1: 50 available.
  struct cut_case {
    float withdrawal;
    double taken;
  };
  const cut_case cases[] = {{50.00005f, static_cast<double>(50.00005f)}, {50.0002f, 50.0}, {20.0f, 20.0}};
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.withdrawal);
    lake_over_column_two("1.0", 15.0, 2.0f);
    sim::global_cell_arrays.IBOUND(5) = 0;
    lak_state.LAK_WITHDRAWAL_RATE(1) = c.withdrawal;
    advance();
    budget();
    EXPECT_DOUBLE_EQ(lak_state.LAK_WITHDRAWAL(1), c.taken);
    sim::reset_lak_state();
  }
}

TEST_F(lake_step_test, DryLakeMessages) {
  // Table from 10, lake bottom 9: a lake emptied to volume 0 stands at 10,
  // above its bottom: "JUST GONE DRY". At its bottom: "IS DRY".
  lake_over_column_two("1.0", 15.0, 2.0f);
  sim::global_cell_arrays.IBOUND(5) = 0;
  lak_state.LAK_BOTTOM(1) = 9.0f;
  lak_state.LAK_WITHDRAWAL_RATE(1) = 100.0f;
  advance();
  budget();
  EXPECT_TRUE(listed(" ..........LAKE  1 JUST GONE DRY.........."));
  EXPECT_FALSE(listed("IS DRY"));
  sim::reset_lak_state();
  lake_over_column_two("1.0", 15.0, 2.0f);
  sim::global_cell_arrays.IBOUND(5) = 0;
  lak_state.LAK_WITHDRAWAL_RATE(1) = 100.0f;
  advance();
  budget();
  EXPECT_TRUE(listed(" ..........LAKE  1 IS DRY.........."));
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 10.0);
}

TEST_F(lake_step_test, OneLayerGridWritesNoHeadAboveTheFirstNode) {
  // One layer: an interface whose lake node is given as N - P (below node
  // 1) looks like a lakebed under its lake cell; nothing above layer 1 is
  // written and no dry section is found there.
  lakes_on_grid(1, "1.0", 1, {20.0, 10.0});
  prism(1, 10.0, 10.0);
  face(1, 2, 1, 2 - 3, 6, 2.0f);
  start_stage(1, 15.0);
  heads(12.0);
  advance();
  sim::output_control.ICBCFL = 1;
  const std::vector<double> before(sim::global_cell_arrays.HNEW.begin(), sim::global_cell_arrays.HNEW.end());
  budget();
  const std::vector<double> after(sim::global_cell_arrays.HNEW.begin(), sim::global_cell_arrays.HNEW.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(listed("     0  LAKE CELLS ARE DRY."));
}

TEST_F(lake_step_test, LakeCellHeadsTakeTheStage) {
  // Three layers, the lake two cells deep over node 8: the cell above the
  // interface (node 5) and the one above it (node 2) take the stage where
  // it stands above their bottoms.
  lakes_on_grid(1, "1.0", 3, {30.0, 20.0, 10.0, 0.0});
  prism(1, 10.0, 10.0);
  face(1, 8, 3, 5, 6, 2.0f);
  start_stage(1, 25.0);
  heads(5.0);
  advance();
  budget();
  const double stage = lak_state.LAK_STAGE_NEW(1);
  EXPECT_GT(stage, 20.0);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HNEW(5), stage);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HNEW(2), stage);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HNEW(8), 5.0);
}

TEST_F(lake_step_test, NegativeBudgetUnitListsTheRates) {
  lakes_on_grid(1, "1.0");
  lak_state.LAK_BUDGET_UNIT = -1;
  prism(1, 10.0, 10.0);
  face(1, 5, 2, 2, 6, 2.0f);
  start_stage(1, 15.0);
  heads(12.0);
  advance();
  sim::output_control.ICBCFL = 1;
  budget();
  EXPECT_TRUE(listed(" " "   LAKE  SEEPAGE" "   PERIOD     1   STEP     1 LAKE NODE    1   NODE        5 LAYER    2"
                     "   RATE   6.000000"));
}

// One segment drawing from lake 1 through tables of 200 rows: stages 10,
// 10.2, ..., an outflow of `k` per unit of stage above 10 and a slope of k.
class linear_outflow_streams : public fake_streams {
 public:
  explicit linear_outflow_streams(double k) : k_(k) { segments = {{0, -1, 1, 0.0f}}; }
  double outflow_table(int, int column, int row) const override {
    const double stage = 10.0 + 0.2 * (row - 1);
    if (column == 1) return stage;
    return column == 2 ? k_ : k_ * (stage - 10.0);
  }

 private:
  double k_;
};

TEST_F(lake_step_test, StageBalancesTheUnroundedOutflowIntoStreams) {
  // Lake 1 (area 10 on 10) fed by the aquifer through C = 7 from a head of
  // 41.3 and drained into a segment through tables of slope k = 233. Every
  // flow is linear in the stage, so the stage iteration lands on the root
  //   C (h - s) - k (s - 10) - 10 (s - s_old) / DELT x [transient] = 0.
  // The stored outflow, in single precision, is off from k (s - 10) by up to
  // half its last place; a stage balanced with it would be off by that over
  // C + k (+ 10 / DELT), some 1e-8 here.
  const double c = 7.0, h = 41.3, k = 233.0, start = 12.0;
  for (const bool is_steady : {true, false}) {
    SCOPED_TRACE(is_steady ? "steady" : "transient");
    lakes_on_grid(1, "-1.0 200 1.0E-9");
    steady(is_steady);
    sim::time_discretization.DELT = 1.0;
    prism(1, 10.0, 10.0);
    face(1, 5, 2, 2, 6, static_cast<float>(c));
    start_stage(1, start);
    heads(h);
    linear_outflow_streams streams(k);
    sim::set_lak_stream_view(&streams);
    sim::GWF2LAK7SFR7U1RPS();
    ASSERT_EQ(lak_state.outflow_segment(1, 1), 1);
    advance();
    clear_equations();
    sim::LAK_FORMULATE(1, 1, 1, 1, 0);
    const double storage = is_steady ? 0.0 : 10.0;
    const double root = (c * h + k * 10.0 + storage * start) / (c + k + storage);
    const double outflow = k * (root - 10.0);
    const double rounding = std::fabs(static_cast<double>(static_cast<float>(outflow)) - outflow);
    ASSERT_GT(rounding / (c + k + storage), 1.0e-9);  // what a rounded outflow would leave
    EXPECT_EQ(lak_state.LAK_CONVERGED(1), 1);
    EXPECT_NEAR(lak_state.LAK_STAGE_NEW(1), root, 1.0e-10);
    // What the budget and the segment take stays single precision.
    EXPECT_FLOAT_EQ(lak_state.LAK_STREAM_OUTFLOW(1), static_cast<float>(outflow));
    EXPECT_EQ(lak_state.LAK_STREAM_OUTFLOW_SLOPE(1), static_cast<float>(k));
    sim::set_lak_stream_view(nullptr);
    sim::reset_lak_state();
  }
}

}  // namespace
