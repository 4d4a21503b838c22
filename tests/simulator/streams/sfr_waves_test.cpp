// The wave-front kernel beneath a streambed against hand calculations: a
// wetting front entering a dry column (Brooks-Corey, unit gradient), and the
// water balance of a column over many random steps.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_waves.h"

namespace {

using sim::sfr_state;

struct column {
  std::vector<double> depth, theta, flux, speed;
  std::vector<int> fan, trailing;
  explicit column(int slots)
      : depth(slots), theta(slots), flux(slots), speed(slots), fan(slots), trailing(slots) {}
  sim::wave_column view() {
    return {depth.data(), theta.data(), flux.data(), speed.data(), fan.data(), trailing.data()};
  }
};

void set_capacity(int trailing, int sets) {
  sim::SFR_DEALLOCATE();
  sfr_state.trailing_wave_count = trailing;
  sfr_state.NSFRSETS = sets;
  sfr_state.unsat_column_count = 1;
  sfr_state.wave_capacity = trailing * sets;
}

TEST(SfrUnsatWaves, WettingFrontReachesTheWaterTable) {
  // theta_r 0.1, theta_s 0.4, epsilon 3.5, Ks 1; water table 1 below the
  // bed, a dry column (one wave at theta_r); infiltration 0.1 for a step of
  // 5. theta(q) = 0.1 + 0.3 x 0.1^(1/3.5) = 0.2553842; the front moves at
  // q / (theta - theta_r) = 0.6435659 and arrives at 1 / 0.6435659 =
  // 1.553842; the rest of the step recharges 0.1 x (5 - 1.553842) and the
  // column keeps (theta - theta_r) x 1.
  set_capacity(3, 10);
  column c(30);
  c.theta[0] = 0.1;
  c.depth[0] = 1.0;
  const double theta = 0.1 + 0.3 * std::pow(0.1, 1.0 / 3.5);
  EXPECT_NEAR(theta, 0.2553842, 1e-7);
  double q = 0.1, d_new = 1.0, recharge = -1.0, top = -1.0;
  int n = 1;
  sim::UZFLOW(1, q, d_new, 1.0, c.view(), recharge, n, 0.1, 0.4, 1.0f, 3.5, top, 1, 5.0);
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(c.theta[0], theta, 1e-7);
  EXPECT_NEAR(c.flux[0], 0.1, 1e-9);
  const double arrival = 1.0 / (0.1 / (theta - 0.1));
  EXPECT_NEAR(arrival, 1.553842, 1e-6);
  EXPECT_NEAR(recharge, 0.1 * (5.0 - arrival), 1e-6);
  EXPECT_NEAR(recharge, 0.3446158, 1e-6);
  EXPECT_NEAR(sim::sfr_column_storage(c.view(), n, 0.1), 0.1553842, 1e-6);
  EXPECT_EQ(top, 0.0);
  // Halfway (a step of 1) the front is at 0.6435659 and nothing has arrived.
  column h(30);
  h.theta[0] = 0.1;
  h.depth[0] = 1.0;
  n = 1;
  q = 0.1;
  d_new = 1.0;
  sim::UZFLOW(1, q, d_new, 1.0, h.view(), recharge, n, 0.1, 0.4, 1.0f, 3.5, top, 1, 1.0);
  EXPECT_EQ(n, 2);
  EXPECT_NEAR(h.depth[1], 0.6435659, 1e-6);
  EXPECT_NEAR(recharge, 0.0, 1e-12);
  EXPECT_NEAR(sim::sfr_column_storage(h.view(), n, 0.1), 0.1, 1e-9);
  sim::SFR_DEALLOCATE();
}

TEST(SfrUnsatWaves, RandomInfiltrationKeepsTheColumnsWaterBalance) {
  // 200 steps of random infiltration, rises and falls with fans of ten
  // trailing waves: what entered equals the change of storage plus what
  // reached the water table (5 below the bed), within 1 % (the fans stand
  // for a continuous drying profile: with few trailing waves the balance is
  // coarser).
  set_capacity(10, 12);
  column c(120);
  c.theta[0] = 0.1;
  c.depth[0] = 5.0;
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> rate(0.0, 0.5);
  int n = 1;
  double entered = 0.0, recharged = 0.0;
  const double start = sim::sfr_column_storage(c.view(), n, 0.1);
  for (int step = 0; step < 200; ++step) {
    double q = step % 7 == 6 ? 0.0 : rate(random);
    const double given = q;
    double d_new = 5.0, recharge = 0.0, top = 0.0;
    sim::UZFLOW(1, q, d_new, 5.0, c.view(), recharge, n, 0.1, 0.4, 1.0f, 3.5, top, 1, 1.0);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 120);
    entered += given;
    recharged += recharge;
  }
  const double stored = sim::sfr_column_storage(c.view(), n, 0.1) - start;
  EXPECT_NEAR(entered, stored + recharged, 0.01 * entered) << "stored " << stored << " recharged " << recharged;
  sim::SFR_DEALLOCATE();
}

}  // namespace
