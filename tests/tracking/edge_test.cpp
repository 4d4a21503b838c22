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
