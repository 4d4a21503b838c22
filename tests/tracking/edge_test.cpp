// Particles on the model's outer edge whose flow carries them out of the
// model: they must leave within a few sub-steps, whatever the scheme, the
// tracking direction, the edge and the angle at which the flow leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking_helpers.h"

namespace {

// One layer of 20 x 20 cells of 1e4: coordinates up to 2e5, where one unit
// in the last place is about 3e-11, so that steps limited by how close to
// the edge a point can be represented are far longer than STAGNATION_DT.
grid_flow_model::layout large_plane() {
  grid_flow_model::layout s;
  s.ncol = s.nrow = 20;
  s.dx = s.dy = 1e4;
  s.dz = 10.0;
  s.top = 10.0;
  return s;
}

constexpr double extent = 2e5;
constexpr double eps = 1.0 / 8388608.0;  // the start offset of every particle
// The defaults of the run options.
constexpr double stagnation_dt = 1e-15;
constexpr double euler_dt = 1e-16;
// Far more than a particle that leaves needs; a particle still going then
// has crept along the edge.
constexpr int substep_cap = 20000;
constexpr int leaving_substeps = 200;

struct edge_case {
  const char* name;
  double x0, y0;  // start (the particle adds eps to both)
  double vx, vy;  // the flow in the tracking direction
};

// Distance from the start (with its offset) to the edge the flow leaves
// through, over the speed towards it: the time at which the particle leaves.
double time_to_edge(const edge_case& c) {
  const double x = c.x0 + eps, y = c.y0 + eps;
  double t = INFINITY;
  if (c.vx > 0.0) t = std::min(t, (extent - x) / c.vx);
  if (c.vx < 0.0) t = std::min(t, -x / c.vx);
  if (c.vy > 0.0) t = std::min(t, (extent - y) / c.vy);
  if (c.vy < 0.0) t = std::min(t, -y / c.vy);
  return std::max(t, 0.0);
}

}  // namespace

TEST(ModelEdge, ParticlesCarriedOutOfTheModelLeaveInAFewSubSteps) {
  grid_flow_model model(large_plane(), uniform_velocity);
  const scheme both[] = {scheme::runge_kutta, scheme::dormand_prince};
  const edge_case cases[] = {
      {"outermost column, straight out on the right", extent - 0.5, 1e5, 1.0, 0.0},
      {"outermost column, out on the right at a shallow angle", extent - 0.5, 1e5, 1e-3, 1.0},
      {"outermost row, out at the top at a shallow angle", 1e5, extent - 0.5, -1.0, 1e-3},
      {"outermost column, straight out on the left", 0.5, 1e5, -1.0, 0.0},
      {"outermost column, out on the left at a shallow angle", 0.5, 1e5, -1e-3, -1.0},
      {"on the right edge, straight out", extent, 1e5, 1.0, 0.0},
      {"on the right edge, out at a shallow angle", extent, 1e5, 1e-6, 1.0},
      {"on the left edge, out at a shallow angle", 0.0, 1e5, -1e-6, 1.0},
  };
  for (scheme kind : both)
    for (double direction : {1.0, -1.0})
      for (const edge_case& c : cases) {
        SCOPED_TRACE(testing::Message() << scheme_name(kind) << (direction > 0 ? " forward, " : " backward, ")
                                        << c.name);
        // Backward tracking follows the flow against its velocity.
        field = analytic_field{};
        field.vx = direction * c.vx;
        field.vy = direction * c.vy;
        // A particle released on the right or top edge belongs to the cell
        // inside, as a start location given on the edge would.
        cls_cell* start = model.find_cell_in_layer(std::min(c.x0, extent - 1.0), std::min(c.y0, extent - 1.0), 1);
        ASSERT_NE(start, nullptr);
        cls_particle_advection p(c.x0, c.y0, 0.5, 50.0, start, 1, 10.0 * direction);
        auto integrator = make_integrator(kind, &model, 1e-6, stagnation_dt, euler_dt);
        const int substeps = track_for(p, *integrator, model, 1e4, 100.0, 10.0 * direction, stagnation_dt, substep_cap);
        EXPECT_TRUE(p.terminated) << "still going after " << substeps << " sub-steps at x " << p.location.x
                                  << " y " << p.location.y << " step " << p.last_step;
        EXPECT_EQ(p.status, "Left Model Domain");
        EXPECT_LE(substeps, leaving_substeps);
        // It left where and when the straight path meets the edge.
        const double t = time_to_edge(c);
        EXPECT_NEAR(p.location.value, 50.0 + direction * t, 1e-6);
        EXPECT_NEAR(p.location.x, c.x0 + eps + c.vx * t, 1e-6);
        EXPECT_NEAR(p.location.y, c.y0 + eps + c.vy * t, 1e-6);
      }
}

TEST(ModelEdge, FlowAlongTheEdgeKeepsItsPathInside) {
  // Just inside the right edge, the flow parallel to it or turning slightly
  // inwards: no attempt leaves the model, and the particle runs the whole
  // time along the closed-form path.
  grid_flow_model model(large_plane(), uniform_velocity);
  const scheme both[] = {scheme::runge_kutta, scheme::dormand_prince};
  for (scheme kind : both)
    for (double direction : {1.0, -1.0})
      for (double vx : {0.0, -1e-9}) {
        SCOPED_TRACE(testing::Message() << scheme_name(kind) << (direction > 0 ? " forward" : " backward")
                                        << " vx " << vx);
        field = analytic_field{};
        field.vx = direction * vx;
        field.vy = direction * 1.0;
        const double x0 = extent - 1e-6, y0 = 1e5;
        cls_particle_advection p(x0, y0, 0.5, 0.0, model.find_cell_in_layer(x0, y0, 1), 1, direction);
        auto integrator = make_integrator(kind, &model, 1e-6, stagnation_dt, euler_dt);
        const int substeps = track_for(p, *integrator, model, 1000.0, 100.0, direction, stagnation_dt, substep_cap);
        EXPECT_FALSE(p.terminated) << p.status;
        EXPECT_LT(substeps, 30);
        EXPECT_NEAR(p.location.value, direction * 1000.0, 1e-9);
        EXPECT_NEAR(p.location.x, x0 + eps + vx * 1000.0, 1e-9);
        EXPECT_NEAR(p.location.y, y0 + eps + 1000.0, 1e-9);
      }
}

TEST(ModelEdge, AStepOutOfTheModelEndsAsAnEulerStepWithinThePositionTolerance) {
  // Straight out through the right edge from 1e-9 inside it: every attempt
  // leaves the model, and the step ends with the Euler step of the first
  // trial step whose displacement is within 2^-23, which ends outside. The
  // next step is the Euler step's 0.9 / 0.5^0.2 of it.
  grid_flow_model model(large_plane(), uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  const scheme both[] = {scheme::runge_kutta, scheme::dormand_prince};
  for (scheme kind : both) {
    SCOPED_TRACE(scheme_name(kind));
    cls_particle_advection p(extent - 1e-9 - eps, 1e5, 0.5, 0.0, model.find_cell_in_layer(extent - 1.0, 1e5, 1), 1,
                             10.0);
    ASSERT_LT(p.location.x, extent);
    auto integrator = make_integrator(kind, &model, 1e-6, stagnation_dt, euler_dt);
    double vx, vy, vz, vxd, vyd, vzd;
    integrator->step(p, 100.0, vx, vy, vz, vxd, vyd, vzd);
    // 10 shrunk by 0.9 / 1.1^0.2 per rejection until 10 x 0.8830066^n <= 2^-23.
    double dt = 10.0;
    while (dt > eps) dt *= 0.9 / std::pow(1.1, 0.2);
    EXPECT_NEAR(p.last_step, dt, 1e-12 * dt);
    EXPECT_NEAR(p.next_step, dt * 0.9 / std::pow(0.5, 0.2), 1e-12 * dt);
    // The displacement over the step, to a unit in the last place of 2e5.
    EXPECT_NEAR(vx, 1.0, 4e-11 / dt);
    EXPECT_EQ(vy, 0.0);
    p.move(&model, vx, vy, vz, vxd, vyd, vzd);
    EXPECT_EQ(p.cell, nullptr);
    EXPECT_TRUE(p.check_termination(0.0, nullptr, stagnation_dt, &model));
    EXPECT_EQ(p.status, "Left Model Domain");
  }
}
