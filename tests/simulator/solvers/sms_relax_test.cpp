// Under-relaxation: the per-node delta-bar-delta scheme, the global scheme
// and the bottom guard of Richards-type layers.

#include <vector>

#include "simulator/solvers/sms_fixture.h"

namespace {

using sim::global_cell_arrays;
using sim::sms_controls;

// Tests fill global solver state through make and heads, call SMS_UNDER_RELAX directly with the
// iteration number, and compare HNEW and the stored history exactly. No solver runs, so a test of
// the global scheme must also set MAX_HEAD_CHANGE itself. make has to come before heads, because
// it builds the model and allocates the arrays that heads writes into.
class SmsRelax : public sms_test_base {
 protected:
  // A one-row model of `n` nodes and the solver state the relaxation reads
  // (exactly representable settings, so that expectations are exact).
  void make(int nonlinmeth, int n = 3, int layer_type = 0, double top = 10.0, double thickness = 10.0) {
    sim_test::make_layered_row_model(
        {.layers = 1, .columns = n, .top = top, .thickness = thickness, .layer_type = layer_type});
    sms_controls.NONLINMETH = nonlinmeth;
    sms_controls.THETA = 0.5;
    sms_controls.KAPPA = 0.125;
    sms_controls.GAMMA = 0.25;
    sms_controls.AMOMENTUM = 0.5;
    const auto size = static_cast<std::size_t>(n);
    // The arrays start from zero, so a test that needs earlier weights or changes either runs an
    // iteration first or writes them after make.
    sms_controls.HEAD_PREVIOUS_ITERATE.allocate(size, 0.0);
    sms_controls.DBD_WEIGHT.allocate(size, 0.0);
    sms_controls.DBD_CHANGE_HISTORY.allocate(size, 0.0);
    sms_controls.DBD_LAST_CHANGE.allocate(size, 0.0);
  }
  // Heads before and after the solve.
  void heads(const std::vector<double>& before, const std::vector<double>& after) {
    // The loop runs over before, so after must have at least as many entries, and neither may
    // exceed the node count given to make.
    for (std::size_t i = 0; i < before.size(); ++i) {
      sms_controls.HEAD_PREVIOUS_ITERATE[i] = before[i];
      global_cell_arrays.HNEW[i] = after[i];
    }
  }
  std::vector<double> hnew() const {
    return std::vector<double>(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
  }
};

TEST_F(SmsRelax, PerNodeFirstIterationIsUndampedAndStartsTheHistory) {
  make(-1);
  heads({1.0, 1.0, 1.0}, {2.0, 0.0, 1.0});
  sim::SMS_UNDER_RELAX(1);
  EXPECT_EQ(hnew(), (std::vector<double>{2.0, 0.0, 1.0}));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(sms_controls.DBD_WEIGHT(n), 1.0);  // min(1 + KAPPA, 1)
  // The first change is stored whole: blending it with the zero history would give 0.75 x 1 = 0.75
  // instead of 1.
  EXPECT_EQ(sms_controls.DBD_CHANGE_HISTORY(1), 1.0);
  EXPECT_EQ(sms_controls.DBD_LAST_CHANGE(2), -1.0);
}

TEST_F(SmsRelax, PerNodeSignFlipMultipliesTheWeightByTheta) {
  make(-1);
  heads({1.0, 1.0, 1.0}, {2.0, 0.0, 1.0});
  sim::SMS_UNDER_RELAX(1);
  // Changes now -1, -1, 0 against 1, -1, 0 before.
  heads({2.0, 0.0, 1.0}, {1.0, -1.0, 1.0});
  sim::SMS_UNDER_RELAX(2);
  // Node 1 flipped: weight 0.5; history 0.75 x -1 + 0.25 x 1 = -0.5; no
  // momentum before iteration 5. Node 2 kept its sign: weight min(1.125, 1).
  EXPECT_EQ(sms_controls.DBD_WEIGHT(1), 0.5);
  EXPECT_EQ(sms_controls.DBD_CHANGE_HISTORY(1), -0.5);
  EXPECT_EQ(sms_controls.DBD_WEIGHT(2), 1.0);
  // Each head is the previous iterate plus weight times change: 2 + 0.5 x -1 = 1.5 for node 1, 0 +
  // 1 x -1 = -1 for node 2.
  EXPECT_EQ(hnew(), (std::vector<double>{1.5, -1.0, 1.0}));
}

TEST_F(SmsRelax, ThetaOneNeverDamps) {
  make(-1, 1);
  sms_controls.THETA = 1.0;
  sms_controls.KAPPA = 0.0;
  heads({0.0}, {1.0});
  sim::SMS_UNDER_RELAX(1);
  // The change flips from 1 to -2, but the weight stays 1 x THETA = 1, so the full step to -1
  // survives.
  heads({1.0}, {-1.0});
  sim::SMS_UNDER_RELAX(2);
  EXPECT_EQ(hnew(), std::vector<double>{-1.0});
}

TEST_F(SmsRelax, MomentumFromTheFifthIteration) {
  struct row {
    int kiter;
    double head;
  };
  // Weight 1, change 1, history 0.75 x 1 + 0.25 x 1 = 1: the momentum term
  // 0.5 x 1 enters from iteration 5.
  for (row r : {row{4, 11.0}, row{5, 11.5}}) {
    SCOPED_TRACE(r.kiter);
    make(-1, 1);
    // Presetting the state of an earlier iteration lets one call stand for iteration 4 or 5: 10 +
    // 1 x 1 = 11 without momentum, 11.5 with it.
    sms_controls.DBD_WEIGHT(1) = 1.0;
    sms_controls.DBD_LAST_CHANGE(1) = 1.0;
    sms_controls.DBD_CHANGE_HISTORY(1) = 1.0;
    heads({10.0}, {11.0});
    sim::SMS_UNDER_RELAX(r.kiter);
    EXPECT_EQ(hnew(), std::vector<double>{r.head});
  }
}

TEST_F(SmsRelax, GlobalFactorFromTheRatioOfChanges) {
  struct row {
    const char* name;
    double second_change;
    double factor;
  };
  // With s the ratio of the second change to the first, the expected factor is (3 + s) / (3 + |s|)
  // for s of -0.5 and 0.5, and 0.5 / |s| for -3. A change that keeps its sign thus gives 1 and is
  // not damped.
  const row rows[] = {
      {"ratio -0.5", -0.5, 2.5 / 3.5},
      {"ratio 0.5", 0.5, 3.5 / 3.5},
      {"ratio -3", -3.0, 0.5 / 3.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    make(-2, 2);
    sms_controls.GAMMA = 0.0;
    sms_controls.MAX_HEAD_CHANGE = 1.0;
    heads({0.0, 0.0}, {1.0, 0.5});
    sim::SMS_UNDER_RELAX(1);
    EXPECT_EQ(hnew(), (std::vector<double>{1.0, 0.5}));  // factor 1 in the first iteration
    EXPECT_EQ(sms_controls.PREVIOUS_RELAXATION_FACTOR, 1.0);
    EXPECT_EQ(sms_controls.PREVIOUS_MAX_HEAD_CHANGE, 1.0);

    sms_controls.MAX_HEAD_CHANGE = r.second_change;
    // Node 1 moves by the maximum change and node 2 by -0.25, which shows that one factor scales
    // both. For ratio -0.5 the heads become about 0.643 and 0.321.
    heads({1.0, 0.5}, {1.0 + r.second_change, 0.25});
    sim::SMS_UNDER_RELAX(2);
    EXPECT_EQ(sms_controls.PREVIOUS_RELAXATION_FACTOR, r.factor);
    if (r.factor < 1.0) {
      EXPECT_EQ(hnew(), (std::vector<double>{1.0 + r.factor * r.second_change, 0.5 + r.factor * -0.25}));
    } else {
      EXPECT_EQ(hnew(), (std::vector<double>{1.0 + r.second_change, 0.25}));
    }
  }
}

TEST_F(SmsRelax, GlobalSchemeWithoutAPreviousChangeIsUndamped) {
  // Method 2 is expected to behave as the global scheme here, like the -2 used elsewhere.
  make(2, 1);
  sms_controls.MAX_HEAD_CHANGE = 0.0;
  heads({0.0}, {0.0});
  sim::SMS_UNDER_RELAX(1);
  // The stored previous change is 0, so no ratio can be formed and the factor has to stay 1.
  sms_controls.MAX_HEAD_CHANGE = 2.0;
  heads({0.0}, {2.0});
  sim::SMS_UNDER_RELAX(2);
  EXPECT_EQ(sms_controls.PREVIOUS_RELAXATION_FACTOR, 1.0);
  EXPECT_EQ(hnew(), std::vector<double>{2.0});
}

TEST_F(SmsRelax, BottomGuardOfRichardsLayers) {
  // Layer from 10 down to 6. Node 1 is solved to 5 from 8; node 2 is fixed at
  // 5 (no change, but below the bottom as well); node 3 stays above.
  const double guarded1 = 0.10000002384185791 * 8.0 + 0.8999999761581421 * 6.0;
  // The guard mixes the previous iterate with the layer bottom, giving about 6.2 for node 1 and
  // 5.9 for node 2, which remains below the bottom. The weights must keep all their digits, since
  // rounding them to 0.1 and 0.9 would break the exact comparison.
  const double guarded2 = 0.10000002384185791 * 5.0 + 0.8999999761581421 * 6.0;
  struct row {
    const char* name;
    int nonlinmeth;
    int layer_type;
    int richards;
    int constantcv;
    std::vector<double> expected;
  };
  // Only layer type 4 with both options off is guarded; the last three rows each change one
  // condition and keep the solved 5.0.
  const row rows[] = {
      {"per node", -1, 4, 0, 0, {guarded1, guarded2, 9.0}},
      {"global", -2, 4, 0, 0, {guarded1, guarded2, 9.0}},
      {"RICHARDS option", -1, 4, 1, 0, {5.0, 5.0, 9.0}},
      {"CONSTANTCV", -2, 4, 0, 1, {5.0, 5.0, 9.0}},
      {"convertible layer", -1, 3, 0, 0, {5.0, 5.0, 9.0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    make(r.nonlinmeth, 3, r.layer_type, 10.0, 4.0);
    global_cell_arrays.IBOUND(2) = -1;
    sim::global_options.RICHARDS_FLAG = r.richards;
    sim::global_options.CONSTANTCV = r.constantcv;
    sms_controls.MAX_HEAD_CHANGE = -3.0;
    heads({8.0, 5.0, 9.5}, {5.0, 5.0, 9.0});
    // Iteration 1 applies no damping in either scheme, so a difference from the solved heads comes
    // from the guard alone.
    sim::SMS_UNDER_RELAX(1);
    EXPECT_EQ(hnew(), r.expected);
  }
}

TEST_F(SmsRelax, OtherMethodsLeaveTheHeads) {
  make(3, 1);
  heads({0.0}, {7.0});
  sim::SMS_UNDER_RELAX(3);
  EXPECT_EQ(hnew(), std::vector<double>{7.0});
}

}  // namespace
