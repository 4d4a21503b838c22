// A column draining through a fan of trailing waves: what the water table
// receives against what the column gives up. The fan's followers sit at the
// depths of the power law taken at a content weighted 0.495 / 0.505 between
// their neighbours, a close but not exact stand-in for the rarefaction, and
// the bottom flux runs on at the content below the fan until the fan's lead
// arrives: the water table receives slightly more than the column frees.
// The figures here are derived from those rules by hand, not read from the
// program.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_waves.h"

namespace {

using sim::sfr_state;

struct column {
  std::vector<double> depth, theta, flux, speed;
  std::vector<int> fan, trailing;
  explicit column(int slots) : depth(slots), theta(slots), flux(slots), speed(slots), fan(slots), trailing(slots) {}
  sim::wave_column view() { return {depth.data(), theta.data(), flux.data(), speed.data(), fan.data(), trailing.data()}; }
};

constexpr double theta_r = 0.1, theta_s = 0.3, epsilon = 3.5, theta_i = 0.25, depth0 = 3.5;
constexpr float ks = 5.0f;
constexpr int fan_waves = 10;

double flux(double th) { return ks * std::pow((th - theta_r) / (theta_s - theta_r), epsilon); }
double slope(double th) {
  return epsilon * ks / (theta_s - theta_r) * std::pow((th - theta_r) / (theta_s - theta_r), epsilon - 1.0);
}

// The contents of the fan a fall of the infiltration from the column's
// content to 0 creates: the first 1e-8 below it, then falls of (i + 1) D /
// (S - 1), S = 1 + 2 + ... + 10 = 55, D = theta_i - theta_r, each kept at
// least 1e-6 above theta_r.
std::vector<double> fan_contents() {
  std::vector<double> th = {theta_i};
  const double drop = theta_i - theta_r;
  for (int i = 0; i < fan_waves; ++i) {
    const double dec = i == 0 ? 1.0e-8 : (i + 1) * drop / 54.0;
    th.push_back(std::max(theta_r + 1.0e-6, th.back() - dec));
  }
  return th;
}

// What the column has given up at time t, before the lead arrives, with
// the followers at `depth_of(w)`: the content deficit of each layer below
// the bed.
template <class Depth>
double freed(const std::vector<double>& th, Depth depth_of) {
  double loss = 0.0, above = 0.0;
  for (int k = fan_waves; k >= 1; --k) {
    const double z = depth_of(k);
    loss += (z - above) * (theta_i - th[static_cast<std::size_t>(k)]);
    above = z;
  }
  return loss;
}

TEST(SfrUnsatWavesFan, DrainingColumnRechargesWhatItsFanFrees) {
  sim::SFR_DEALLOCATE();
  sfr_state.trailing_wave_count = fan_waves;
  sfr_state.NSFRSETS = 30;
  sfr_state.unsat_column_count = 1;
  sfr_state.wave_capacity = fan_waves * 30;
  const std::vector<double> th = fan_contents();
  const double t = 0.05;  // the lead, at 42.6 a day, is 2.1 below the bed: above the water table
  const double lead = t * slope(th[1]);
  ASSERT_LT(lead, depth0);

  column c(300);
  c.theta[0] = theta_i;
  c.depth[0] = depth0;
  c.flux[0] = flux(theta_i);
  const double before = sim::sfr_column_storage(c.view(), 1, theta_r);
  EXPECT_NEAR(before, depth0 * (theta_i - theta_r), 1e-12);
  double q = 0.0, d_new = depth0, recharge = 0.0, top = 0.0;
  int n = 1;
  sim::UZFLOW(1, q, d_new, depth0, c.view(), recharge, n, theta_r, theta_s, ks, epsilon, top, 1, t);
  ASSERT_EQ(n, fan_waves + 1);
  const double given_up = before - sim::sfr_column_storage(c.view(), n, theta_r);

  // The water table receives the flux below the fan for the whole step.
  EXPECT_NEAR(recharge, flux(theta_i) * t, 1e-9);
  // The column frees what its staircase of fronts frees: the followers at
  // the power law of the weighted contents.
  const double weighted = freed(th, [&](int k) {
    if (k == 1) return lead;
    const double mid = 0.495 * th[static_cast<std::size_t>(k)] + 0.505 * th[static_cast<std::size_t>(k) - 1];
    return lead * std::pow((mid - theta_r) / (th[1] - theta_r), epsilon - 1.0);
  });
  EXPECT_NEAR(given_up, weighted, 1e-6);
  // Fronts at the chord speed between their neighbours would free exactly
  // the recharge; the weighted contents free 0.4 % less (0.11 % of the
  // column's water once the lead reaches the water table).
  const double chord = freed(th, [&](int k) {
    if (k == 1) return lead;
    const double a = th[static_cast<std::size_t>(k) - 1], b = th[static_cast<std::size_t>(k)];
    return t * (flux(a) - flux(b)) / (a - b);
  });
  EXPECT_NEAR(chord, flux(theta_i) * t, 1e-9);
  EXPECT_NEAR((recharge - given_up) / recharge, 4.0e-3, 0.1e-3);
}

}  // namespace
