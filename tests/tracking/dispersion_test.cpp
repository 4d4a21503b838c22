// Random-walk dispersion: engines and their seeds, the order in which the
// deviates are drawn, the displacement matrix, and the spreading of many
// particles against 2 alpha V t.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tracking/dispersion.h"
#include "tracking_helpers.h"

namespace {

// Each character of the text becomes one 32-bit seed value, so a single differing character, even
// a blank, gives another sequence.
std::mt19937_64 engine_from(const std::string& seed_text) {
  std::vector<std::uint32_t> values(seed_text.begin(), seed_text.end());
  std::seed_seq seeds(values.begin(), values.end());
  return std::mt19937_64(seeds);
}

// The polar method as written down: u and v from one 64-bit draw each
// (times 2^-64, times 2, minus 1) while u^2 + v^2 >= 1; u f is the deviate,
// v f the one kept.
std::pair<double, double> polar_pair(std::mt19937_64& e) {
  for (;;) {
    // u and v are drawn in separate statements to fix which of them gets the first draw; inside
    // one expression the order could be left open.
    const double u = std::ldexp(static_cast<double>(e()), -64) * 2.0 - 1.0;
    const double v = std::ldexp(static_cast<double>(e()), -64) * 2.0 - 1.0;
    const double s = u * u + v * v;
    // s = 0 is refused as well, because the logarithm and the division below have no finite value
    // there.
    if (s < 1.0 && s > 0.0) {
      const double f = std::sqrt(-2.0 * std::log(s) / s);
      return {u * f, v * f};
    }
  }
}

// One thick layer, 400 x 100 x 100, cells of 10 x 10.
grid_flow_model::layout slab(double dl, double dth, double dtv) {
  grid_flow_model::layout s;
  s.ncol = 40;
  s.nrow = 10;
  s.dx = s.dy = 10.0;
  s.dz = 100.0;
  s.top = 100.0;
  s.dl = dl;
  s.dth = dth;
  s.dtv = dtv;
  return s;
}

struct dispersive_velocity {
  double vx = 0.0, vy = 0.0, vz = 0.0;
  // Exact comparison, so that tests can demand outputs that were not touched at all.
  bool operator==(const dispersive_velocity&) const = default;
};

// The outputs start at zero, so the result is what this one call contributed.
dispersive_velocity displace_once(cls_dispersion& d, grid_flow_model& model, const cls_particle& p, double t) {
  dispersive_velocity out;
  d.displace(&model, p, t, out.vx, out.vy, out.vz);
  return out;
}

}  // namespace

TEST(DispersionEngines, SeededFromTheFixedTextsAndTheWorkerNumber) {
  cls_dispersion_gsde d(3);
  EXPECT_TRUE(*d.particle_engine == engine_from("kor-VANTEXI particle 3"));
  EXPECT_TRUE(*d.second_term_engine == engine_from("kor-VANTEXI second term3"));
  EXPECT_TRUE(*d.first_term_x_engine == engine_from("kor-VANTEXI first term x3"));
  EXPECT_TRUE(*d.first_term_y_engine == engine_from("kor-VANTEXI first term y3"));
  EXPECT_TRUE(*d.first_term_z_engine == engine_from("kor-VANTEXI first term z3"));
  EXPECT_TRUE(*d.second_term_x_engine == engine_from("kor-VANTEXI second term x3"));
  EXPECT_TRUE(*d.second_term_y_engine == engine_from("kor-VANTEXI second term y3"));
  EXPECT_TRUE(*d.second_term_z_engine == engine_from("kor-VANTEXI second term z3"));
  // Guards the blank before the number, which this text has and most of the others lack.
  EXPECT_FALSE(*d.particle_engine == engine_from("kor-VANTEXI particle3"));
  // A two-digit number shows that the worker number is appended as decimal text.
  cls_dispersion_gsde other(12);
  EXPECT_TRUE(*other.first_term_x_engine == engine_from("kor-VANTEXI first term x12"));
  EXPECT_FALSE(*other.first_term_x_engine == *d.first_term_x_engine);

  // The engine is the published 64-bit twister: its 10000th output from the
  // default seed.
  std::mt19937_64 reference;
  // Skips 9999 outputs so that the next one drawn is the 10000th.
  reference.discard(9999);
  EXPECT_EQ(reference(), 9981545732273789042ull);

  cls_dispersion_null none;
  EXPECT_EQ(none.first_term_x_engine, nullptr);
  EXPECT_EQ(none.particle_engine, nullptr);
}

TEST(DispersionDeviates, SixRequestsTakeThreePairsFromThreeEngines) {
  // Uniform flow of 1 along x; all dispersivities 0.5 and a thickness of 1,
  // so that over t = 1 the second-stage deviates come out unscaled:
  // vx_disp = xi4, vy_disp = xi6, vz_disp = xi5.
  grid_flow_model::layout s = slab(0.5, 0.5, 0.5);
  s.dz = 1.0;
  s.top = 1.0;
  grid_flow_model model(s, uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  cls_dispersion_gsde d(1);
  // Local copies of the three engines that are expected to be used; they are advanced in step with
  // the object's own and compared with them after the loop.
  std::mt19937_64 x_engine = engine_from("kor-VANTEXI first term x1");
  std::mt19937_64 z_engine = engine_from("kor-VANTEXI first term z1");
  std::mt19937_64 y2_engine = engine_from("kor-VANTEXI second term y1");
  for (int call = 0; call < 5; ++call) {
    SCOPED_TRACE(call);
    // The particle is made anew for each call while d is kept, so the starting point stays the
    // same and only the engines move on.
    cls_particle_dispersion p(200.0, 50.0, 0.5, 0.0, model.find_cell_in_layer(200.0, 50.0, 1), 1, 1.0);
    const dispersive_velocity got = displace_once(d, model, p, 1.0);
    // Drawn although the values are not needed: without it this copy would fall behind and the
    // comparison after the loop would fail.
    polar_pair(x_engine);                       // xi1, xi2: only predict
    const auto [xi3, xi4] = polar_pair(z_engine);  // xi3 predicts, xi4 kept
    const auto [xi5, xi6] = polar_pair(y2_engine);
    (void)xi3;
    EXPECT_DOUBLE_EQ(got.vx, xi4);
    EXPECT_DOUBLE_EQ(got.vy, xi6);
    EXPECT_DOUBLE_EQ(got.vz, xi5);
  }
  // The other five engines never advance.
  EXPECT_TRUE(*d.first_term_x_engine == x_engine);
  EXPECT_TRUE(*d.first_term_z_engine == z_engine);
  EXPECT_TRUE(*d.second_term_y_engine == y2_engine);
  EXPECT_TRUE(*d.first_term_y_engine == engine_from("kor-VANTEXI first term y1"));
  EXPECT_TRUE(*d.second_term_x_engine == engine_from("kor-VANTEXI second term x1"));
  EXPECT_TRUE(*d.second_term_z_engine == engine_from("kor-VANTEXI second term z1"));
  EXPECT_TRUE(*d.particle_engine == engine_from("kor-VANTEXI particle 1"));
}

TEST(DispersionDeviates, APredictedPointOutsideTheModelOrInAnInactiveCellAddsNothing) {
  // With V = 1 and t = 1 the longitudinal coefficient is sqrt(2 x 1e6), about 1414, against 200
  // from the start to either end of the model in x. Since the seeds are fixed, the outcome is the
  // same in each run.
  grid_flow_model model(slab(1e6, 1e6, 1e6), uniform_velocity);  // every prediction leaves the model
  field = analytic_field{};
  field.vx = 1.0;
  cls_dispersion_gsde d(1);
  cls_particle_dispersion p(200.0, 50.0, 0.5, 0.0, model.find_cell_in_layer(200.0, 50.0, 1), 1, 1.0);
  // Nonzero starting values tell "adds nothing" apart from "sets to zero".
  dispersive_velocity out{0.25, -0.5, 0.125};
  d.displace(&model, p, 1.0, out.vx, out.vy, out.vz);
  EXPECT_EQ(out, (dispersive_velocity{0.25, -0.5, 0.125}));
  // The engines of the prediction have advanced and the second-stage engine has not: the call
  // gives up between the two stages, after one set of draws.
  EXPECT_FALSE(*d.first_term_x_engine == engine_from("kor-VANTEXI first term x1"));
  EXPECT_FALSE(*d.first_term_z_engine == engine_from("kor-VANTEXI first term z1"));
  EXPECT_TRUE(*d.second_term_y_engine == engine_from("kor-VANTEXI second term y1"));

  grid_flow_model closed(slab(1.0, 1.0, 1.0), uniform_velocity);
  // All cells are closed, so the predicted point meets an inactive cell wherever it lands inside
  // the model.
  for (cls_cell* c : closed.cells) c->ibound = 0;
  cls_particle_dispersion q(200.0, 50.0, 0.5, 0.0, closed.find_cell_in_layer(200.0, 50.0, 1), 1, 1.0);
  const dispersive_velocity none = displace_once(d, closed, q, 1.0);
  EXPECT_EQ(none, dispersive_velocity{});
}

TEST(DispersionDeviates, RepeatablePerWorkerAndNewAtEveryCall) {
  grid_flow_model model(slab(1.0, 0.1, 0.01), uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  field.vy = 0.5;
  cls_particle_dispersion p(200.0, 50.0, 0.5, 0.0, model.find_cell_in_layer(200.0, 50.0, 1), 1, 1.0);
  // Two objects for worker 1 and one for worker 2. The particle is passed as const and stays where
  // it is, so differences between calls come from the engines alone.
  cls_dispersion_gsde first(1), again(1), second(2);
  std::vector<dispersive_velocity> a, b, c;
  for (int i = 0; i < 20; ++i) {
    a.push_back(displace_once(first, model, p, 2.0));
    b.push_back(displace_once(again, model, p, 2.0));
    c.push_back(displace_once(second, model, p, 2.0));
  }
  EXPECT_EQ(a, b);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(a[i] == c[i]) << i;
    if (i > 0) {
      EXPECT_FALSE(a[i] == a[i - 1]) << i;
    }
    EXPECT_NE(a[i].vx, 0.0);
  }
}

// Each row takes away one thing that dispersion needs. The call must then leave the velocities as
// they were and still return the saturated thickness, be it 100 or 0.
TEST(DispersionDeviates, NothingForRestVerticalFlowZeroDispersivityOrZeroThickness) {
  struct row {
    const char* name;
    double vx, vz, dl;
    double thickness;
  };
  const row rows[] = {
      {"at rest", 0.0, 0.0, 1.0, 100.0},
      {"purely vertical", 0.0, 0.5, 1.0, 100.0},
      {"dispersivities 0", 1.0, 0.0, 0.0, 100.0},
      {"negative dispersivities", 1.0, 0.0, -1.0, 100.0},
      {"no saturated thickness", 1.0, 0.0, 1.0, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    grid_flow_model::layout s = slab(r.dl, r.dl, r.dl);
    grid_flow_model model(s, uniform_velocity);
    field = analytic_field{};
    field.vx = r.vx;
    field.vz = r.vz;
    cls_cell* c = model.find_cell_in_layer(200.0, 50.0, 1);
    // Sets the thickness through the saturated top; with 0 the cell holds no water while its
    // geometry stays as built.
    c->saturated_top = c->bottom + r.thickness;
    cls_particle_dispersion p(200.0, 50.0, 0.5, 0.0, c, 1, 1.0);
    cls_dispersion_gsde d(1);
    dispersive_velocity out{0.25, -0.5, 0.125};
    EXPECT_EQ(d.displace(&model, p, 1.0, out.vx, out.vy, out.vz), r.thickness);
    EXPECT_EQ(out, (dispersive_velocity{0.25, -0.5, 0.125}));
  }
}

// The speeds 3 and 4 give V = 5, so the coefficients are sqrt(20), about 4.472, along the flow and
// sqrt(3), about 1.732, across it. For dx that makes 0.6 x 4.472 x 0.3 + 0.8 x 1.732 x 1.1, about
// 2.329. xi2 acts on the vertical alone.
TEST(DisplacementMatrix, HorizontalFlowIsTheUsualLongitudinalAndTransversePair) {
  grid_flow_model model(slab(2.0, 0.3, 0.05), uniform_velocity);
  const cls_cell& c = *model.cells[0];
  const double vx = 3.0, vy = 4.0, V = 5.0;
  const double xi1 = 0.3, xi2 = 0.7, xi3 = -1.1;
  double dx, dy, dz;
  dispersive_displacement(c, vx, vy, 0.0, xi1, xi2, xi3, dx, dy, dz);
  const double aL = std::sqrt(2.0 * 2.0 * V);
  const double aT = std::sqrt(2.0 * 0.3 * V);
  EXPECT_NEAR(dx, (vx / V) * aL * xi1 - (vy / V) * aT * xi3, 1e-14);
  EXPECT_NEAR(dy, (vy / V) * aL * xi1 + (vx / V) * aT * xi3, 1e-14);
  EXPECT_NEAR(dz, std::sqrt(2.0 * 0.05 * V) * xi2, 1e-14);
}

TEST(DisplacementMatrix, FlowWithAVerticalComponentKeepsTheDirectionsAndTheDimension) {
  grid_flow_model model(slab(2.0, 0.3, 0.05), uniform_velocity);
  const cls_cell& c = *model.cells[0];  // saturated thickness 100
  // vz is relative to the saturated thickness: 0.02 x 100 = 2 as a length per time, and V = sqrt(1
  // + 4 + 4) = 3.
  const double vx = 1.0, vy = 2.0, vz = 0.02;  // Vz = 2
  const double h2 = 5.0, Vz = 2.0, V = 3.0;
  // Each deviate alone: along the velocity, across it in its vertical
  // plane, and horizontally across it, with the lengths of their
  // coefficients.
  double d[3][3];
  // The comparisons pass as 1 or 0, so row i of d holds the displacement caused by a unit value of
  // deviate i alone.
  for (int i = 0; i < 3; ++i)
    dispersive_displacement(c, vx, vy, vz, i == 0, i == 1, i == 2, d[i][0], d[i][1], d[i][2]);
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double velocity[3] = {vx, vy, Vz};
  EXPECT_NEAR(std::sqrt(dot(d[0], d[0])), std::sqrt(2.0 * 2.0 * V), 1e-12);
  // A product equal to length times V means that the vector points along the velocity, in the same
  // sense; the length alone would not show that.
  EXPECT_NEAR(dot(d[0], velocity), std::sqrt(2.0 * 2.0 * V) * V, 1e-12);
  EXPECT_NEAR(std::sqrt(dot(d[1], d[1])), std::sqrt(2.0 * 0.05 * V), 1e-12);
  EXPECT_NEAR(dot(d[1], velocity), 0.0, 1e-12);
  // The horizontal cross-flow term mixes both transverse dispersivities: sqrt(2 x (0.3 x 5 + 0.05
  // x 4) / 3), about 1.065.
  EXPECT_NEAR(std::hypot(d[2][0], d[2][1]), std::sqrt(2.0 * (0.3 * h2 + 0.05 * Vz * Vz) / V), 1e-12);
  EXPECT_EQ(d[2][2], 0.0);
  EXPECT_NEAR(dot(d[2], velocity), 0.0, 1e-12);
  EXPECT_NEAR(dot(d[1], d[2]), 0.0, 1e-12);
  // Every coefficient grows as the square root of the speed.
  for (int i = 0; i < 3; ++i) {
    double e[3];
    // Four times the velocity must double each component, as sqrt(4) = 2, while the directions
    // stay the same.
    dispersive_displacement(c, 4.0 * vx, 4.0 * vy, 4.0 * vz, i == 0, i == 1, i == 2, e[0], e[1], e[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], 2.0 * d[i][k], 1e-12) << i << " " << k;
  }
}

TEST(DispersionSpread, VariancesGrowAsTwiceDispersivityTimesDistance) {
  // 10000 particles from one point in uniform flow V = 1 along x for t = 50,
  // in ten steps each, by one worker: the variances of x, y and elevation
  // are 2 dl V t = 100, 2 dth V t = 10 and 2 dtv V t = 1; the statistical
  // error of each estimate is about 1.4 %.
  const double dl = 1.0, dth = 0.1, dtv = 0.01, t = 50.0;
  grid_flow_model model(slab(dl, dth, dtv), uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  for (scheme kind : {scheme::runge_kutta, scheme::dormand_prince}) {
    for (double direction : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << (direction > 0 ? " forward" : " backward"));
      // One integrator serves all the particles of a case, so its random engines run on from one
      // particle to the next.
      auto integrator = make_integrator(kind, &model, 1e-6, 1e-9, 1e-10, true);
      const int n = 10000;
      // The start leaves ample room: the mean path ends at x = 250 or 150 with a standard
      // deviation of 10, and y and elevation spread by about 3.2 and 1 around the middle.
      // Particles lost at a boundary would distort the variances.
      const double x0 = 200.0, y0 = 50.0;
      double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
      for (int i = 0; i < n; ++i) {
        cls_particle_dispersion p(x0, y0, 0.5, 0.0, model.find_cell_in_layer(x0, y0, 1), i + 1, 5.0 * direction);
        track_for(p, *integrator, model, t, 5.0, 5.0 * direction);
        ASSERT_FALSE(p.terminated) << p.status;
        // The drift of direction x t is taken off x, and 50 off the elevation, the middle of the
        // layer of 100 where local z is 0.5. What remains should average zero.
        const double values[3] = {p.location.x - p.start_location.x - direction * t,
                                  p.location.y - p.start_location.y, p.global_z() - 50.0};
        for (int k = 0; k < 3; ++k) {
          sum[k] += values[k];
          squares[k] += values[k] * values[k];
        }
      }
      const double expected[3] = {2.0 * dl * t, 2.0 * dth * t, 2.0 * dtv * t};
      for (int k = 0; k < 3; ++k) {
        const double mean = sum[k] / n;
        // The sample variance from the running sums, with n - 1 because the mean is estimated from
        // the same particles.
        const double variance = (squares[k] - n * mean * mean) / (n - 1);
        // Four standard errors of the mean: 0.4 for x, about 0.13 for y and 0.04 for elevation.
        EXPECT_NEAR(mean, 0.0, 4.0 * std::sqrt(expected[k] / n)) << k;
        // The 5 % margin is about 3.5 times the statistical error of the estimate.
        EXPECT_NEAR(variance / expected[k], 1.0, 0.05) << k;
      }
    }
  }
}
