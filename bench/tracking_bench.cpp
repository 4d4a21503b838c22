// Particle sub-steps per second on one core: integrator step, move within
// the cell, cell lookup, termination check and face passage, in a uniform
// field on a 100 x 100 x 10 block grid of unit cells. The velocity crosses a
// side face about every second step and a layer every few hundred, so cell
// changes are part of the figure. Each integrator runs with and without
// dispersion.

#include <benchmark/benchmark.h>

#include <memory>

#include "support/grid_flow_model.h"
#include "tracking/integration.h"
#include "tracking/particle.h"

namespace {

grid_flow_model& shared_model() {
  static grid_flow_model* model = [] {
    grid_flow_model::layout s;
    s.ncol = s.nrow = 100;
    s.nlay = 10;
    s.dx = s.dy = s.dz = 1.0;
    s.top = 10.0;
    s.dl = 0.1;
    s.dth = 0.01;
    s.dtv = 0.001;
    return new grid_flow_model(s, uniform_velocity);
  }();
  return *model;
}

template <class Particle>
void particle_steps(benchmark::State& state) {
  const bool dopri = state.range(0) != 0;
  const bool dispersion = state.range(1) != 0;
  grid_flow_model& model = shared_model();
  field = analytic_field{};
  field.vx = 1.0;
  field.vy = 0.6;
  field.vz = -0.01;
  std::unique_ptr<cls_pathline_integration> integrator;
  if (dopri)
    integrator = std::make_unique<cls_DOPRI>(&model, 1e-6, 1e-9, 1e-10, dispersion, false, 1);
  else
    integrator = std::make_unique<cls_rungekutta>(&model, 1e-6, 1e-9, 1e-10, dispersion, false, 1);
  const double max_step = 0.5;  // about two steps per column
  const double initial = 0.1;
  auto fresh = [&] { return Particle(5.0, 5.0, 0.5, 0.0, model.find_cell_xyz(5.0, 5.0, 9.5), 1, initial); };
  Particle p = fresh();
  std::int64_t restarts = 0;
  for (auto _ : state) {
    double vx, vy, vz, vxd, vyd, vzd;
    integrator->step(p, max_step, vx, vy, vz, vxd, vyd, vzd);
    p.move(&model, vx, vy, vz, vxd, vyd, vzd);
    p.check_termination(0.0, nullptr, 1e-9, &model);
    if (!p.terminated) p.cross_vertical_face(initial);
    if (p.terminated || p.location.x > 90.0 || p.location.y > 90.0) {
      p.~Particle();
      new (&p) Particle(fresh());
      ++restarts;
    }
    benchmark::DoNotOptimize(p.location.x);
  }
  state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["restarts"] = static_cast<double>(restarts);
  state.SetLabel(std::string(dopri ? "Dormand-Prince" : "Runge-Kutta") + (dispersion ? ", dispersion" : ""));
}

}  // namespace

BENCHMARK_TEMPLATE(particle_steps, cls_particle_advection)->Args({0, 0})->Args({1, 0});
BENCHMARK_TEMPLATE(particle_steps, cls_particle_dispersion)->Args({0, 1})->Args({1, 1});
