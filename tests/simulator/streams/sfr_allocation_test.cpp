// The stream steps that run in every outer iteration or every time step
// allocate nothing once their first call has sized the work arrays: the
// formulate step (ICALC 1 and 2 with the unsaturated zone beneath), the
// one-column update with its wave kernel, and the unsaturated budget.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/streams/sfr_unsat.h"
#include "simulator/streams/sfr_waves.h"
#include "support/instrumented_allocator_state.h"

namespace {

using sim::sfr_state;

// Two segments over six cells of a transient grid (heads 18, beds at 18.9
// and below): an ICALC 1 segment into an ICALC 2 segment, the unsaturated
// zone in three columns with two trailing waves in four sets.
std::string unsat_streams() {
  std::string text = "REACHINPUT\n6 2 0 0 1.0 0.0001 0 0 5 2 3 4\n";
  for (int r = 1; r <= 6; ++r)
    text += "1 1 " + std::to_string(r) + " " + std::to_string(r <= 3 ? 1 : 2) + " " +
            std::to_string(r <= 3 ? r : r - 3) + " 10.0\n";
  text += "2 0 0\n";
  text += "1 1 2 0 500.0 0.0 0.0 0.0 0.03\n0.5 1.0 19.9 4.0 0.35 0.2 3.5 0.5\n0.5 1.0 19.7 4.0 0.35 0.2 3.5 0.5\n";
  text += "2 2 0 0 0.0 0.0 0.0 0.0 0.03 0.05\n0.5 1.0 19.6 0.35 0.2 3.5 0.5\n0.5 1.0 19.4 0.35 0.2 3.5 0.5\n";
  text += "0 2 4 5 6 7 9 11\n1.5 1.0 0.5 0.0 0.0 0.5 1.0 1.5\n";
  return text;
}

TEST(SfrAllocation, FormulateAndUnsatBudgetReuseTheirStorage) {
  sfr_fixture::grid g;
  g.layers = 1;
  g.rows = 1;
  g.columns = 6;
  g.periods = {"1.0 1 1.0 TR"};
  sfr_fixture::options o;
  bool ran = false;
  o.inspect = [&] {
    auto& cells = sim::global_cell_arrays;
    const auto n = static_cast<std::size_t>(sim::global_dimensions.NEQS);
    cells.RIGHT_HAND_SIDE.allocate(n, 0.0);
    cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
    sim::time_discretization.DELT = 1.0;
    sim::time_discretization.TOTIM = 1.0;
    sim::sms_controls.NONLINMETH = 0;
    ASSERT_EQ(sfr_state.unsat_column_count, 3);
    sim::SFR_FORMULATE(1, 1, 1, 0);
    for (int method : {0, 1}) {
      SCOPED_TRACE(method);
      sim::sms_controls.NONLINMETH = method;
      sim::SFR_FORMULATE(2, 1, 1, 0);
      const long before = allocation_count;
      for (int it = 3; it < 6; ++it) {
        for (int k = 1; k <= 6; ++k) cells.HNEW(k) = 18.0 - 0.1 * it;
        sim::SFR_FORMULATE(it, 1, 1, 0);
      }
      EXPECT_EQ(allocation_count - before, 0);
    }
    // Something moved beneath the beds, or the count proves nothing.
    EXPECT_GT(sfr_state.unsat_column_infiltration(1, 1), 0.0);
    EXPECT_GT(sfr_state.unsat_column_infiltration(1, 4), 0.0);
    EXPECT_GT(sfr_state.wave_theta(1, 4), sfr_state.unsat_residual_content(4));
    // The budget's part for the unsaturated zone, step after step with the
    // water table moving, from the second step on.
    double rate_in = 0.0, rate_out = 0.0;
    for (int l = 1; l <= 6; ++l)
      sim::SFR_UNSAT_BUDGET(l, 17.5, 18.0, l <= 3 ? 1 : 2, 1.0, 1.0, true, rate_in, rate_out);
    const long before = allocation_count;
    for (int step = 2; step < 6; ++step)
      for (int l = 1; l <= 6; ++l)
        sim::SFR_UNSAT_BUDGET(l, 17.5 + 0.2 * (step % 2), 17.5 + 0.2 * ((step + 1) % 2), l <= 3 ? 1 : 2, 1.0,
                              1.0, true, rate_in, rate_out);
    EXPECT_EQ(allocation_count - before, 0);
    EXPECT_GT(rate_in, 0.0);
    ran = true;
  };
  const auto r = sfr_fixture::read(g, unsat_streams(), o);
  EXPECT_FALSE(r.stopped) << r.stop_text;
  EXPECT_TRUE(ran);
}

TEST(SfrAllocation, ColumnUpdateAndKernelReuseTheirStorage) {
  // One column of 3 trailing waves in 10 sets under an infiltration that
  // rises and falls (new fronts, trailing waves, fans) and a water table
  // that moves up and down.
  sim::SFR_DEALLOCATE();
  sfr_state.trailing_wave_count = 3;
  sfr_state.NSFRSETS = 10;
  sfr_state.unsat_column_count = 1;
  sfr_state.wave_capacity = 30;
  std::vector<double> depth(30), theta(30, 0.1), flux(30), speed(30);
  std::vector<int> fan(30), trailing(30);
  const sim::wave_column w{depth.data(), theta.data(), flux.data(), speed.data(), fan.data(), trailing.data()};
  depth[0] = 2.0;
  int n = 1;
  double d_old = 2.0;
  const auto step = [&](int k) {
    double q = k % 3 == 0 ? 0.0 : 0.05 * (k % 4 + 1), d_new = 2.0 + 0.3 * std::sin(k), recharge = 0.0, top = 0.0;
    sim::UZFLOW(1, q, d_new, d_old, w, recharge, n, 0.1, 0.4, 1.0f, 3.5, top, 1, 0.3);
    d_old = d_new;
  };
  for (int k = 0; k < 20; ++k) step(k);
  const long before = allocation_count;
  for (int k = 20; k < 200; ++k) step(k);
  EXPECT_EQ(allocation_count - before, 0);
  EXPECT_GT(n, 1);
  sim::SFR_DEALLOCATE();
}

}  // namespace
