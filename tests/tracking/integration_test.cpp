// The two integrators against closed-form paths, their order of convergence,
// and the step-control rules around very short steps and failed attempts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tracking/dispersion.h"
#include "tracking_helpers.h"

namespace {

constexpr double eps = 1.0 / 8388608.0;  // 2^-23
const scheme both[] = {scheme::runge_kutta, scheme::dormand_prince};

// 40 x 40 x 10 block grid of 5 x 5 x 1 cells: a domain of 200 x 200 x 10.
grid_flow_model::layout wide() {
  grid_flow_model::layout s;
  s.ncol = s.nrow = 40;
  s.nlay = 10;
  s.dx = s.dy = 5.0;
  s.dz = 1.0;
  s.top = 10.0;
  return s;
}

// One layer, 200 x 200, thick cells: room for curved paths.
grid_flow_model::layout plane() {
  grid_flow_model::layout s;
  s.ncol = s.nrow = 20;
  s.dx = s.dy = 10.0;
  s.dz = 10.0;
  s.top = 10.0;
  return s;
}

}  // namespace

TEST(ClosedForm, UniformFlowAcrossCellsAndLayersForwardAndBackward) {
  grid_flow_model model(wide(), uniform_velocity);
  field = analytic_field{};
  field.vx = 1.5;
  field.vy = -0.75;
  field.vz = -0.05;  // down through four layers in 80 time units
  for (scheme kind : both) {
    for (double direction : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << (direction > 0 ? " forward" : " backward"));
      const double t = 80.0;
      const double z0 = direction > 0 ? 8.5 : 3.5;  // global elevation at the start
      const int layer0 = direction > 0 ? 2 : 7;
      const double x0 = direction > 0 ? 40.0 : 160.0;
      const double y0 = direction > 0 ? 120.0 : 60.0;
      cls_particle_advection p(x0, y0, 0.5, 100.0, model.find_cell_xyz(x0, y0, z0), 1, 0.1 * direction);
      ASSERT_EQ(p.cell->layer, layer0);
      ASSERT_EQ(p.cell, model.find_cell_xyz(p.location.x, p.location.y, z0));
      auto integrator = make_integrator(kind, &model, 1e-6, 1e-9, 1e-10);
      const int substeps = track_for(p, *integrator, model, t, 5.0, 0.1 * direction);
      EXPECT_FALSE(p.terminated) << p.status;
      EXPECT_NEAR(p.location.value, 100.0 + direction * t, 1e-9);
      EXPECT_NEAR(p.location.x, x0 + eps + direction * 1.5 * t, 1e-9);
      EXPECT_NEAR(p.location.y, y0 + eps - direction * 0.75 * t, 1e-9);
      EXPECT_NEAR(p.global_z(), z0 - direction * 0.05 * t, 1e-9);
      EXPECT_EQ(p.cell, model.find_cell_xyz(p.location.x, p.location.y, p.global_z() + 1e-9));
      EXPECT_LT(substeps, 60) << "the step should grow to the largest allowed";
    }
  }
}

TEST(ClosedForm, LinearFieldGivesExponentialPaths) {
  grid_flow_model model(plane(), linear_velocity);
  field = analytic_field{};
  field.rate = 0.5;
  field.x0 = 10.0;
  field.y0 = 100.0;
  for (scheme kind : both) {
    for (double direction : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << (direction > 0 ? " forward" : " backward"));
      const double x0 = direction > 0 ? 12.0 : 60.0;
      const double y0 = direction > 0 ? 150.0 : 110.0;
      cls_particle_advection p(x0, y0, 0.5, 0.0, model.find_cell_in_layer(x0, y0, 1), 1, 0.01 * direction);
      auto integrator = make_integrator(kind, &model, 1e-9, 1e-12, 1e-13);
      const double t = 3.0;
      track_for(p, *integrator, model, t, 1.0, 0.01 * direction);
      const double growth = std::exp(0.5 * direction * t);
      const double x = 10.0 + (p.start_location.x - 10.0) * growth;
      const double y = 100.0 + (p.start_location.y - 100.0) / growth;
      EXPECT_FALSE(p.terminated) << p.status;
      // The tolerance is relative to the 200-unit extent, per step.
      EXPECT_NEAR(p.location.x, x, 1e-5);
      EXPECT_NEAR(p.location.y, y, 1e-5);
    }
  }
}

TEST(ClosedForm, RotationReturnsToItsStartAfterOnePeriod) {
  grid_flow_model model(plane(), rotation_velocity);
  field = analytic_field{};
  field.omega = 0.25;
  field.x0 = field.y0 = 100.0;
  const double period = 2.0 * 3.14159265358979323846 / 0.25;
  for (scheme kind : both) {
    for (double tolerance : {1e-6, 1e-9}) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << " tolerance " << tolerance);
      cls_particle_advection p(160.0, 100.0, 0.5, 0.0, model.find_cell_in_layer(160.0, 100.0, 1), 1, 0.1);
      auto integrator = make_integrator(kind, &model, tolerance, 1e-12, 1e-13);
      const int substeps = track_for(p, *integrator, model, period, 100.0, 0.1);
      const double miss = std::hypot(p.location.x - p.start_location.x, p.location.y - p.start_location.y);
      // Every accepted step errs by at most tolerance x extent (200).
      EXPECT_LT(miss, substeps * tolerance * 200.0);
      EXPECT_LT(miss, 60.0 * 200.0 * tolerance);
      EXPECT_NEAR(std::hypot(p.location.x - 100.0, p.location.y - 100.0), 60.0, 60.0 * 200.0 * tolerance);
    }
  }
}

namespace {

// Error at t = 2 of fixed steps h on x' = 0.5 (x - 10), y' = -0.5 (y - 100)
// from (20, 150): the classic step on its own, or a whole integrator whose
// tolerance accepts every step of length h.
double fixed_step_error(grid_flow_model& model, double h, scheme* kind) {
  const double t = 2.0;
  point s(20.0, 150.0, 0.5);
  if (kind == nullptr) {
    cls_cell* c = model.find_cell_in_layer(s.x, s.y, 1);
    for (int i = 0; i < static_cast<int>(std::lround(t / h)); ++i) {
      double vx, vy, vz;
      cell_velocity(c, s.x, s.y, s.z, vx, vy, vz);
      point out;
      EXPECT_TRUE(rk4_step(s, c, vx, vy, vz, h, out, &model));
      s.x = out.x;
      s.y = out.y;
      c = model.find_cell_in_layer(s.x, s.y, 1);
    }
  } else {
    cls_particle_advection p(20.0 - eps, 150.0 - eps, 0.5, 0.0, model.find_cell_in_layer(20.0, 150.0, 1), 1, h);
    auto integrator = make_integrator(*kind, &model, 1e300, 1e-12, 1e-13);
    track_for(p, *integrator, model, t, h, h);
    s.x = p.location.x;
    s.y = p.location.y;
  }
  const double x = 10.0 + 10.0 * std::exp(0.5 * t);
  const double y = 100.0 + 50.0 * std::exp(-0.5 * t);
  return std::hypot(s.x - x, s.y - y);
}

}  // namespace

TEST(ClosedForm, ObservedOrdersOfConvergence) {
  grid_flow_model model(plane(), linear_velocity);
  field = analytic_field{};
  field.rate = 0.5;
  field.x0 = 10.0;
  field.y0 = 100.0;
  struct row {
    const char* name;
    scheme* kind;
    double low, high;  // bounds of the observed order
  };
  scheme rk = scheme::runge_kutta;
  scheme dp = scheme::dormand_prince;
  // Step doubling with the Richardson correction gains an order on the
  // classic step.
  const row rows[] = {{"classic step", nullptr, 3.8, 4.2}, {"step doubling", &rk, 4.7, 5.5}, {"Dormand-Prince", &dp, 4.7, 5.5}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<double> errors;
    for (double h : {0.4, 0.2, 0.1}) errors.push_back(fixed_step_error(model, h, r.kind));
    for (int i = 0; i + 1 < 3; ++i) {
      const double order = std::log2(errors[i] / errors[i + 1]);
      EXPECT_GT(order, r.low) << errors[i] << " " << errors[i + 1];
      EXPECT_LT(order, r.high) << errors[i] << " " << errors[i + 1];
    }
  }
}

namespace {

struct step_outputs {
  double vx, vy, vz, vxd, vyd, vzd;
  std::int32_t result;
};

step_outputs one_step(cls_pathline_integration& integrator, cls_particle& p, double largest) {
  step_outputs o{};
  o.result = integrator.step(p, largest, o.vx, o.vy, o.vz, o.vxd, o.vyd, o.vzd);
  return o;
}

class StepControl : public ::testing::Test {
 protected:
  void SetUp() override {
    field = analytic_field{};
    field.vx = 1.0;
    field.vz = 0.0;
  }
  grid_flow_model model{plane(), uniform_velocity};
  cls_cell* centre_cell() { return model.find_cell_in_layer(100.0, 100.0, 1); }
};

}  // namespace

TEST_F(StepControl, StepIsHeldToTheLargestStepWithItsSign) {
  for (scheme kind : both) {
    SCOPED_TRACE(scheme_name(kind));
    cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, -5.0);
    auto integrator = make_integrator(kind, &model, 1e-6, 1e-9, 1e-10);
    const step_outputs o = one_step(*integrator, p, 2.0);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(p.last_step, -2.0);
    EXPECT_EQ(p.next_step, -8.0);  // a constant field: the step grows by 4
    EXPECT_NEAR(o.vx, 1.0, 1e-12);  // displacement over the negative step
    EXPECT_EQ(p.location.value, 0.0);  // the integrator does not move the particle
  }
  cls_pathline_integration base(&model, 1e-6, 1e-9, 1e-10, false, false, 1);
  cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 1.0);
  EXPECT_EQ(one_step(base, p, 1.0).result, 0);
}

TEST_F(StepControl, EulerStepIsLengthenedToEulerDt) {
  // EULER_DT 1e-3 above STAGNATION_DT 1e-6 and a step of 5e-4.
  cls_rungekutta integrator(&model, 1e-6, 1e-6, 1e-3, false, false, 1);
  for (double largest : {1.0, 4e-4}) {
    cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 5e-4);
    const step_outputs o = one_step(integrator, p, largest);
    const double dt = std::min(1e-3, largest);
    EXPECT_DOUBLE_EQ(p.last_step, dt);
    EXPECT_NEAR(p.next_step, 1.0338285 * dt, 1e-7 * dt);
    EXPECT_NEAR(o.vx, 1.0, 1e-9);
  }
}

TEST_F(StepControl, StepBetweenEulerDtAndStagnationDtStaysPut) {
  // STAGNATION_DT 1e-3, EULER_DT 1e-4, next step 5e-4.
  cls_rungekutta integrator(&model, 1e-6, 1e-3, 1e-4, false, false, 1);
  cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 5e-4);
  const step_outputs o = one_step(integrator, p, 1.0);
  EXPECT_EQ(o.vx, 0.0);
  EXPECT_EQ(o.vy, 0.0);
  EXPECT_EQ(o.vz, 0.0);
  EXPECT_NEAR(p.last_step, 4.415033e-4, 1e-9);
  EXPECT_NEAR(p.next_step, 0.8830066 * p.last_step, 1e-10);
  // With dispersion the random walk is still added.
  model.shape.dl = 1.0;
  for (cls_cell* c : model.cells) c->dl = 1.0;
  cls_rungekutta dispersive(&model, 1e-6, 1e-3, 1e-4, true, false, 1);
  cls_particle_advection q(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 5e-4);
  EXPECT_NE(one_step(dispersive, q, 1.0).vxd, 0.0);
}

// The next step after an accepted one: dt * 0.9 / error^0.2, at most 4 dt
// (and 4 dt for an error of 0), bit for bit, on both sides of the error
// (0.225^5 = 5.77e-4) where the growth limit takes over, and for steps near
// the ends of the double range.
TEST_F(StepControl, NextStepIsTheShrunkStepHeldToFourTimesTheStep) {
  struct finishing : cls_rungekutta {
    using cls_rungekutta::cls_rungekutta;
    using cls_rungekutta::finish_step;
  };
  finishing integrator(&model, 1e-6, 1e-9, 1e-10, false, false, 1);
  const double errors[] = {0.0,    1e-300, 1e-10, 4.99e-4, 5e-4,   5.7665e-4, 5.766504e-4,
                           5.8e-4, 1e-3,   0.5,   1.1,     1e300,  std::nan("")};
  const double steps[] = {2.0, -3.5, 1e-300, -1e-300, 1e-310, 1e295, -1e300, 1e308, 0.0};
  for (const double error : errors) {
    for (const double dt : steps) {
      double expected = dt;
      if (error > 0.0) expected = dt * 0.9 / std::pow(error, 0.2);
      if (error == 0.0 || std::fabs(expected) > std::fabs(4.0 * dt)) expected = 4.0 * dt;
      cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 1.0);
      const point at(100.0, 100.0, 0.5);
      double vx, vy, vz, vxd, vyd, vzd;
      integrator.finish_step(p, at, at, dt, error, vx, vy, vz, vxd, vyd, vzd);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(p.next_step), std::bit_cast<std::uint64_t>(expected))
          << "error " << error << " dt " << dt << ": " << p.next_step << " against " << expected;
      EXPECT_EQ(p.last_step, dt);
    }
  }
}

TEST_F(StepControl, DormandPrinceGivesUpBelowItsSmallestStep) {
  cls_DOPRI integrator(&model, 1e-6, 1e-40, 1e-41, false, false, 1);
  cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 1e-29);
  const step_outputs o = one_step(integrator, p, 1.0);
  EXPECT_EQ(o.vx, 0.0);
  EXPECT_NEAR(p.last_step, 8.830066e-30, 1e-36);
  EXPECT_NEAR(p.next_step, 0.8830066 * p.last_step, 1e-36);
}

TEST_F(StepControl, RejectedStepDoublingGivesUpAtTheSmallestStepWithoutEulerOrStagnationDt) {
  // From local z -0.2 (a start below its cell) every step-doubling attempt
  // ends below the layer band, however short. With STAGNATION_DT and
  // EULER_DT both 0 nothing else ended the shrinking, and the step got stuck
  // at the smallest subnormal, which shrinking leaves as it is.
  cls_rungekutta integrator(&model, 1e-6, 0.0, 0.0, false, false, 1);
  cls_particle_advection p(100.0, 100.0, -0.2, 0.0, centre_cell(), 1, 1.0);
  const step_outputs o = one_step(integrator, p, 1.0);
  EXPECT_EQ(o.vx, 0.0);
  EXPECT_EQ(o.vz, 0.0);
  EXPECT_GT(p.last_step, 0.0);
  EXPECT_LE(p.last_step, cls_pathline_integration::smallest_step);
  EXPECT_EQ(cls_DOPRI::smallest_step, cls_pathline_integration::smallest_step);
}

TEST_F(StepControl, FallbackStepsNeverMoveToARejectedAttempt) {
  // In a curved field the step-doubling attempt of 6 from x = 20 ends well
  // inside the model; with a tolerance a hundredth of its error it is
  // rejected and the step shrinks past STAGNATION_DT 5 into the second Euler
  // case (EULER_DT 1). Dormand-Prince with a tolerance of 1e-300 shrinks
  // until it gives up. Neither reports a displacement towards the rejected
  // points.
  model.set_velocity(linear_velocity);
  field = analytic_field{};
  field.rate = 0.1;
  field.y0 = 100.0;
  {
    cls_cell* c = model.find_cell_in_layer(20.0, 100.0, 1);
    cls_particle_advection p(20.0, 100.0, 0.5, 0.0, c, 1, 6.0);
    const point& s = p.location;
    point full, half, two_halves;
    ASSERT_TRUE(rk4_step(s, c, 0.1 * s.x, 0.0, 0.0, 6.0, full, &model));
    ASSERT_TRUE(rk4_step(s, c, 0.1 * s.x, 0.0, 0.0, 3.0, half, &model));
    ASSERT_TRUE(rk4_step(half, c, 0.1 * half.x, 0.0, 0.0, 3.0, two_halves, &model));
    const double error = std::fabs(two_halves.x - full.x) / 200.0;
    ASSERT_GT(error, 0.0);
    cls_rungekutta integrator(&model, error / 100.0, 5.0, 1.0, false, false, 1);
    const step_outputs o = one_step(integrator, p, 100.0);
    EXPECT_NEAR(p.last_step, 6.0 * 0.9 / std::pow(100.0, 0.2) * 0.8830066, 1e-6);
    EXPECT_EQ(o.vx, 0.0);
    EXPECT_EQ(o.vy, 0.0);
    EXPECT_EQ(o.vz, 0.0);
  }
  {
    cls_DOPRI integrator(&model, 1e-300, 1e-9, 1e-10, false, false, 1);
    cls_particle_advection p(20.0, 100.0, 0.5, 0.0, model.find_cell_in_layer(20.0, 100.0, 1), 1, 5.0);
    const step_outputs o = one_step(integrator, p, 100.0);
    EXPECT_LE(std::fabs(p.last_step), 1e-28);
    EXPECT_GT(p.last_step, 0.0);
    EXPECT_EQ(o.vx, 0.0);
    EXPECT_EQ(o.vy, 0.0);
  }
}

TEST_F(StepControl, AttemptsLeavingTheModelOrTheLayerBandAreRejected) {
  // From x = 195 a step of 10 leaves the model: the step shrinks until it
  // ends inside.
  for (scheme kind : both) {
    SCOPED_TRACE(scheme_name(kind));
    cls_particle_advection p(195.0, 100.0, 0.5, 0.0, model.find_cell_in_layer(195.0, 100.0, 1), 1, 10.0);
    auto integrator = make_integrator(kind, &model, 1e-6, 1e-9, 1e-10);
    one_step(*integrator, p, 10.0);
    EXPECT_LT(p.location.x + p.last_step, 200.0);
    EXPECT_GT(p.last_step, 0.0);
  }
  // Rising at 0.5 from local z 0.5 of a 10-thick cell: full steps of 12 and
  // 12 x 0.883 end beyond the band (-0.01, 1.01) that only step doubling
  // tests; the third try ends at z 0.968.
  field.vz = 0.5;
  cls_particle_advection p(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 12.0);
  cls_rungekutta rk(&model, 1e-6, 1e-9, 1e-10, false, false, 1);
  one_step(rk, p, 12.0);
  EXPECT_NEAR(p.last_step, 12.0 * 0.8830066 * 0.8830066, 1e-6);
  cls_particle_advection q(100.0, 100.0, 0.5, 0.0, centre_cell(), 1, 12.0);
  cls_DOPRI dp(&model, 1e-6, 1e-9, 1e-10, false, false, 1);
  const step_outputs o = one_step(dp, q, 12.0);
  EXPECT_EQ(q.last_step, 12.0);
  EXPECT_NEAR(o.vz, 0.05, 1e-12);
}

TEST_F(StepControl, WellCellsTightenTheToleranceAndGetNoDispersion) {
  model.set_velocity(rotation_velocity);
  field = analytic_field{};
  field.omega = 0.25;
  field.x0 = field.y0 = 100.0;
  for (cls_cell* c : model.cells) c->dl = c->dth = 1.0;
  for (scheme kind : both) {
    SCOPED_TRACE(scheme_name(kind));
    auto plain = make_integrator(kind, &model, 1e-4, 1e-9, 1e-10, true);
    cls_particle_advection p(160.0, 100.0, 0.5, 0.0, model.find_cell_in_layer(160.0, 100.0, 1), 1, 8.0);
    const step_outputs free = one_step(*plain, p, 8.0);
    EXPECT_NE(free.vxd, 0.0);
    p.cell->well_flag = true;
    auto tight = make_integrator(kind, &model, 1e-2, 1e-9, 1e-10, true);
    cls_particle_advection q(160.0, 100.0, 0.5, 0.0, p.cell, 1, 8.0);
    const step_outputs well = one_step(*tight, q, 8.0);
    EXPECT_EQ(q.last_step, p.last_step);  // a hundredth of 1e-2 is 1e-4
    EXPECT_EQ(well.vxd, 0.0);
    EXPECT_EQ(well.vyd, 0.0);
    EXPECT_EQ(well.vzd, 0.0);
    p.cell->well_flag = false;
  }
}

TEST_F(StepControl, ZeroSettingsNeverGiveNonFiniteValues) {
  struct row {
    double next_step, error, stagnation, euler, largest;
  };
  const row rows[] = {
      {0.0, 1e-6, 1e-9, 1e-10, 1.0},  // no initial step
      {1.0, 0.0, 1e-9, 1e-10, 1.0},   // no error tolerance
      {1.0, 1e-6, 0.0, 0.0, 1.0},     // no stagnation or Euler step
      {0.0, 0.0, 0.0, 0.0, 1.0},      // nothing at all
      {1.0, 1e-6, 1e-9, 1e-10, 0.0},  // nothing left of the time step
  };
  model.set_velocity(linear_velocity);
  field = analytic_field{};
  field.rate = 0.05;
  field.y0 = 100.0;
  for (cls_cell* c : model.cells) c->dl = c->dth = c->dtv = 1.0;
  for (scheme kind : both) {
    for (const row& r : rows) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << " next " << r.next_step << " error " << r.error
                                      << " stagnation " << r.stagnation << " euler " << r.euler);
      auto integrator = make_integrator(kind, &model, r.error, r.stagnation, r.euler, true);
      cls_particle_dispersion p(50.0, 100.0, 0.5, 0.0, model.find_cell_in_layer(50.0, 100.0, 1), 1, r.next_step);
      p.backward = false;
      const int substeps = track_for(p, *integrator, model, 2.0, r.largest, 1.0, r.stagnation);
      EXPECT_LT(substeps, 1000000);
      for (double v : {p.location.x, p.location.y, p.location.z, p.location.value, p.next_step, p.last_step,
                       p.vx_adv, p.vx_disp, p.vz_disp})
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
  }
}

namespace {

double probed_z = -1.0;
void z_probe(cls_cell*, double, double, double z, double* vx, double* vy, double* vz) {
  probed_z = z;
  *vx = 1.0;
  *vy = 0.0;
  *vz = 0.0;
}

}  // namespace

TEST(StageVelocity, LocalElevationOfAStagePointBelowADryCell) {
  // Start cell: column 1 of layer 1 (bottom 10, top 20). Column 2 of layer 1
  // is dry, so a stage point there is found in layer 2 (bottom 0) and its z
  // is measured from the bottom under the start cell up to the start cell's
  // saturated top: (10 + 0.5 x 10 - 0) / (20 - 0) = 0.75.
  grid_flow_model::layout s;
  s.ncol = 3;
  s.nlay = 2;
  s.dx = s.dy = s.dz = 10.0;
  s.top = 20.0;
  grid_flow_model model(s, z_probe);
  cls_cell* start = model.cell_at(1, 1, 1);
  model.cell_at(2, 1, 1)->saturated_top = 5.0;
  struct row {
    double x, z, probed;
  };
  const row rows[] = {{15.0, 0.5, 0.75}, {5.0, 0.5, 0.5}, {5.0, 1.3, 1.0}, {5.0, -0.2, 0.0}, {15.0, -1.5, 0.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "x " << r.x << " z " << r.z);
    double vx, vy, vz;
    probed_z = -1.0;
    ASSERT_TRUE(stage_velocity(point(r.x, 5.0, r.z), start, &model, vx, vy, vz));
    EXPECT_DOUBLE_EQ(probed_z, r.probed);
    EXPECT_EQ(vx, 1.0);
  }
  double vx, vy, vz;
  EXPECT_FALSE(stage_velocity(point(35.0, 5.0, 0.5), start, &model, vx, vy, vz));
  point out(-7.0, -7.0, -7.0);
  EXPECT_FALSE(rk4_step(point(25.0, 5.0, 0.5), model.cell_at(3, 1, 1), 10.0, 0.0, 0.0, 2.0, out, &model));
  EXPECT_EQ(out.x, -7.0);  // untouched
  ASSERT_TRUE(rk4_step(point(5.0, 5.0, 0.5), start, 1.0, 0.0, 0.0, 2.0, out, &model));
  EXPECT_DOUBLE_EQ(out.x, 7.0);
  EXPECT_DOUBLE_EQ(out.z, 0.5);  // the conversion serves the velocity call only
}

TEST(FullAndHalfStep, SideBySideStepsAreBitForBitTheSingleOnes) {
  // Whatever the side-by-side step reports must be what rk4_step gives for
  // h and h / 2, bit for bit; a half step whose cells are not set up for
  // the step yet is left to the caller, a full step leaving the model fails
  // with both ends untouched.
  grid_flow_model model(plane(), rotation_velocity);
  field = analytic_field{};
  field.omega = 0.25;
  field.x0 = field.y0 = 100.0;
  struct row {
    double x, y, h;
    bool set_up;
    bool full_ok;
    half_step_outcome expected;
  };
  const row rows[] = {{160.0, 100.0, 2.0, true, true, half_step_outcome::ok},
                      {37.5, 151.0, -3.0, true, true, half_step_outcome::ok},
                      {100.0 + 1.0 / 3.0, 99.9, 0.7, true, true, half_step_outcome::ok},
                      {160.0, 100.0, 2.0, false, true, half_step_outcome::unknown},
                      {195.0, 100.0, 30.0, true, false, half_step_outcome::unknown}};
  auto same = [](const point& a, const point& b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << " " << r.y << " h " << r.h);
    grid_flow_model fresh(plane(), rotation_velocity);
    if (r.set_up)
      for (cls_cell* c : fresh.cells)
        if (c != nullptr) c->ensure_interpolation([] {});
    const point s(r.x, r.y, 0.4);
    cls_cell* c = fresh.find_cell_in_layer(s.x, s.y, 1);
    ASSERT_NE(c, nullptr);
    double vx, vy, vz;
    cell_velocity(c, s.x, s.y, s.z, vx, vy, vz);
    point full(-7.0, -7.0, -7.0), half(-7.0, -7.0, -7.0);
    half_step_outcome outcome = half_step_outcome::ok;
    EXPECT_EQ(rk4_full_and_half(s, c, vx, vy, vz, r.h, full, half, outcome, &fresh), r.full_ok);
    EXPECT_EQ(outcome, r.expected);
    point single_full(-7.0, -7.0, -7.0), single_half(-7.0, -7.0, -7.0);
    EXPECT_EQ(rk4_step(s, c, vx, vy, vz, r.h, single_full, &fresh), r.full_ok);
    EXPECT_TRUE(same(full, single_full));
    if (outcome == half_step_outcome::ok) {
      ASSERT_TRUE(rk4_step(s, c, vx, vy, vz, 0.5 * r.h, single_half, &fresh));
      EXPECT_TRUE(same(half, single_half));
    } else {
      EXPECT_EQ(half.x, -7.0);  // untouched
    }
  }
}
