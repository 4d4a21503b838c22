// Boundary-series velocity: coefficient builds per second and velocity
// queries per second, on a structured grid and on irregular polygons, with
// every build factorising afresh and with factorisations kept for reuse.
//
//   bench_bhlt_velocity_bench --benchmark_counters_tabular=true
//
// "builds/s" counts fits of one cell's series for one step's flows;
// "queries/s" counts calls of the velocity method; the step benchmarks
// start every cell's step anew and then ask 20 velocities per cell, the
// first of which builds.
//
// Figures (shared reuse, 1 thread, shared 8-core machine at load 5-6, old
// and new program run alternately, two runs each): structured queries
// 10.6-11.7 M/s before and 9.9-10.7 M/s after the query was split for the
// paired derivative of the tracker (within the noise of this machine; the
// zero-term divisions it leaves out do not occur here, every cell has a top
// flow); a structured step 2.8-3.3 M queries/s before, 2.3-3.2 M/s after;
// a step of steady flows, where every cell keeps its fit, 8.7-9.3 M/s.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "cells/bhlt_series.h"
#include "cells/bhlt_velocity.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

struct probe {
  cls_cell* cell;
  double x, y, z;
};

// One layer of cells with edge links and balanced flows from a smooth head
// field, a well in every 37th cell.
struct model {
  std::vector<std::unique_ptr<point>> vertices;
  std::vector<std::unique_ptr<cls_bhlt_cell>> cells;
  std::vector<probe> probes;
  std::vector<double> top_flow;  // each cell's balancing top flow
  std::uint64_t step = 0;

  point* vertex(double x, double y) {
    vertices.push_back(std::make_unique<point>(x, y));
    return vertices.back().get();
  }
};

constexpr int rows = 40;
constexpr int cols = 40;
constexpr double dx = 33.3;
constexpr double dy = 27.7;
constexpr double x0 = 512345.67;
constexpr double y0 = 5423456.78;

// Structured (irregular = false): rectangles at map coordinates. Irregular:
// corners moved at random and every side cut by a displaced midpoint
// shared with the neighbour, so each cell is its own octagon.
std::unique_ptr<model> build_model(bool irregular) {
  auto m = std::make_unique<model>();
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  auto corner_at = [&](int r, int c) {
    const bool inside = r > 0 && c > 0 && r < rows && c < cols;
    const double jx = irregular && inside ? 0.25 * dx * jitter(random) : 0.0;
    const double jy = irregular && inside ? 0.25 * dy * jitter(random) : 0.0;
    return m->vertex(x0 + c * dx + jx, y0 - r * dy + jy);
  };
  std::vector<std::vector<point*>> corner(rows + 1, std::vector<point*>(cols + 1));
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) corner[r][c] = corner_at(r, c);
  auto between = [&](point* a, point* b, double spread) {
    const double t = irregular ? spread * jitter(random) : 0.0;
    const double ux = b->x - a->x, uy = b->y - a->y;
    return m->vertex(0.5 * (a->x + b->x) - t * uy, 0.5 * (a->y + b->y) + t * ux);
  };
  // Midpoints of horizontal sides (r, c)-(r, c+1) and vertical sides (r, c)-(r+1, c).
  std::vector<std::vector<point*>> across(rows + 1, std::vector<point*>(cols)), down(rows, std::vector<point*>(cols + 1));
  if (irregular) {
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c < cols; ++c) across[r][c] = between(corner[r][c], corner[r][c + 1], (r == 0 || r == rows) ? 0 : 0.1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c <= cols; ++c) down[r][c] = between(corner[r][c], corner[r + 1][c], (c == 0 || c == cols) ? 0 : 0.1);
  }
  for (int i = 0; i < rows * cols; ++i)
    m->cells.push_back(std::make_unique<cls_bhlt_cell>(i + 1, 1, 1, 0, 20.0, 10.0, 1, 1, 1, 0.25, 1, 0, 0, 0));
  auto cell = [&](int r, int c) -> cls_cell* {
    return (r < 0 || c < 0 || r >= rows || c >= cols) ? nullptr : m->cells[r * cols + c].get();
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      cls_cell* k = cell(r, c);
      point *tl = corner[r][c], *tr = corner[r][c + 1], *br = corner[r + 1][c + 1], *bl = corner[r + 1][c];
      std::vector<point*> ring;
      std::vector<cls_cell*> sides;
      if (irregular) {
        ring = {tl, across[r][c], tr, down[r][c + 1], br, across[r + 1][c], bl, down[r][c], tl};
        sides = {cell(r - 1, c), cell(r - 1, c), cell(r, c + 1), cell(r, c + 1),
                 cell(r + 1, c), cell(r + 1, c), cell(r, c - 1), cell(r, c - 1)};
      } else {
        ring = {tl, tr, br, bl, tl};
        sides = {cell(r - 1, c), cell(r, c + 1), cell(r + 1, c), cell(r, c - 1)};
      }
      double sx = 0, sy = 0;
      for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sx += ring[i]->x;
        sy += ring[i]->y;
      }
      k->centre = new point(sx / (ring.size() - 1), sy / (ring.size() - 1));
      k->set_polygon_with_edges(ring, sides);
      for (cls_cell* s : {cell(r - 1, c), cell(r, c + 1), cell(r + 1, c), cell(r, c - 1)})
        if (s) k->add_connection(s);
      k->classify_connections(false, nullptr);
      k->saturated_top = 20.0;
    }
  }
  // Flows from the head field, each cell balanced through its top.
  auto head = [](const point* p) {
    const double u = p->x - x0, v = p->y - y0;
    return 0.01 * u + 0.003 * v + 2e-6 * u * v;
  };
  for (int i = 0; i < rows * cols; ++i) {
    cls_cell* k = m->cells[i].get();
    double net = 0.0;
    for (cls_cell* s : k->connections) {
      const double q = 10.0 * (head(s->centre) - head(k->centre));
      k->face_flow[s] = q;
      net += q;
    }
    if (i % 37 == 0) {
      k->well_flow = 5.0;
      k->well_flag = true;
      net += 5.0;
    }
    k->top_internal_flow = net;
    m->top_flow.push_back(net);
  }
  // Probes: points between the centre and a vertex.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    cls_cell* k = m->cells[random() % m->cells.size()].get();
    const auto& ring = k->polygon->ring;
    const point* v = ring[random() % (ring.size() - 1)];
    const double u = 0.9 * unit(random);
    m->probes.push_back({k, k->centre->x + u * (v->x - k->centre->x), k->centre->y + u * (v->y - k->centre->y),
                         unit(random)});
  }
  return m;
}

model& structured() {
  static std::unique_ptr<model> m = build_model(false);
  return *m;
}
model& irregular() {
  static std::unique_ptr<model> m = build_model(true);
  return *m;
}

// Every cell starts a new step. A cell whose flows are those of its last
// fit keeps that fit, so unless the flows are steady each step changes the
// top flows a little (a new areal rate, a new fit).
void start_step(model& m, bool steady = false) {
  ++m.step;
  for (std::size_t i = 0; i < m.cells.size(); ++i) {
    cls_cell* c = m.cells[i].get();
    if (!steady) c->top_internal_flow = m.top_flow[i] * (1.0 + 1e-9 * static_cast<double>(m.step % 1000));
    c->interpolation_pending_outer.store(true, std::memory_order_relaxed);
    c->interpolation_pending_inner.store(true, std::memory_order_relaxed);
  }
}

void ask(const probe& p) {
  double vx, vy, vz;
  bhlt_velocity(p.cell, p.x, p.y, p.z, &vx, &vy, &vz);
  benchmark::DoNotOptimize(vx);
  benchmark::DoNotOptimize(vy);
  benchmark::DoNotOptimize(vz);
}

// The cache holds every outline of the 1600-cell models.
constexpr std::size_t budget = std::size_t{1} << 30;

void set_reuse(benchmark::State& state, model& m) {
  const auto reuse = static_cast<bhlt_fit_reuse>(state.range(0));
  bhlt_velocity_fit_cache().reset(reuse, budget);
  start_step(m);
  for (auto& c : m.cells) ask({c.get(), c->centre->x, c->centre->y, 0.5});  // first builds
  state.SetLabel(reuse == bhlt_fit_reuse::none ? "no reuse" : reuse == bhlt_fit_reuse::exact ? "exact reuse" : "shared reuse");
}

// The counters of all threads of a benchmark are summed: each reports its
// share.
void report(benchmark::State& state, const char* counter, double per_iteration) {
  state.counters[counter] =
      benchmark::Counter(per_iteration / state.threads(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["factorised outlines"] =
      state.thread_index() == 0 ? static_cast<double>(bhlt_velocity_fit_cache().entries()) : 0.0;
}

void builds(benchmark::State& state, model& m) {
  set_reuse(state, m);
  for (auto _ : state) {
    start_step(m);
    for (auto& c : m.cells) ask({c.get(), c->centre->x + 0.1, c->centre->y, 0.5});
  }
  report(state, "builds/s", static_cast<double>(m.cells.size()));
}

// Queries only (every cell built); on several threads at once, each starts
// elsewhere in the probe list. Only the first thread prepares: the others
// wait for it at the start of the timed loop.
void queries(benchmark::State& state, model& m) {
  if (state.thread_index() == 0) set_reuse(state, m);
  std::size_t i = (m.probes.size() / 8) * static_cast<std::size_t>(state.thread_index() % 8);
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      ask(m.probes[i]);
      if (++i == m.probes.size()) i = 0;
    }
  }
  report(state, "queries/s", 1000.0);
}

// One time step: every cell starts anew, then 20 queries per cell.
void steps(benchmark::State& state, model& m, bool steady = false) {
  set_reuse(state, m);
  const std::size_t per_step = 20 * m.cells.size();
  std::size_t i = 0;
  for (auto _ : state) {
    start_step(m, steady);
    for (std::size_t k = 0; k < per_step; ++k) {
      ask(m.probes[i]);
      if (++i == m.probes.size()) i = 0;
    }
  }
  report(state, "queries/s", static_cast<double>(per_step));
}

// The same step on four worker threads at once, each taking every fourth
// probe: builds of one cell race for its interpolation lock, builds of
// different cells meet in the shared cache.
void threaded_steps(benchmark::State& state, model& m) {
  set_reuse(state, m);
  constexpr int workers = 4;
  const std::size_t per_step = 20 * m.cells.size();
  std::size_t start = 0;
  for (auto _ : state) {
    start_step(m);
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&m, per_step, start, t] {
        for (std::size_t k = t; k < per_step; k += workers) ask(m.probes[(start + k) % m.probes.size()]);
      });
    }
    for (auto& th : threads) th.join();
    start = (start + per_step) % m.probes.size();
  }
  report(state, "queries/s", static_cast<double>(per_step));
}

void BM_builds_structured(benchmark::State& s) { builds(s, structured()); }
void BM_builds_irregular(benchmark::State& s) { builds(s, irregular()); }
void BM_queries_structured(benchmark::State& s) { queries(s, structured()); }
void BM_queries_irregular(benchmark::State& s) { queries(s, irregular()); }
void BM_steps_structured(benchmark::State& s) { steps(s, structured()); }
void BM_steps_irregular(benchmark::State& s) { steps(s, irregular()); }
// Steady flows: after the first step every cell keeps its fit.
void BM_steady_steps_structured(benchmark::State& s) { steps(s, structured(), true); }
void BM_steps_4_threads_structured(benchmark::State& s) { threaded_steps(s, structured()); }
void BM_steps_4_threads_irregular(benchmark::State& s) { threaded_steps(s, irregular()); }

constexpr int none = static_cast<int>(bhlt_fit_reuse::none);
constexpr int exact = static_cast<int>(bhlt_fit_reuse::exact);
constexpr int shared = static_cast<int>(bhlt_fit_reuse::shared);

BENCHMARK(BM_builds_structured)->Arg(none)->Arg(exact)->Arg(shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_builds_irregular)->Arg(none)->Arg(exact)->Arg(shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_queries_structured)->Arg(shared)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_queries_irregular)->Arg(shared)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_steps_structured)->Arg(none)->Arg(exact)->Arg(shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_steps_irregular)->Arg(none)->Arg(exact)->Arg(shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_steady_steps_structured)->Arg(shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_steps_4_threads_structured)->Arg(none)->Arg(shared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_steps_4_threads_irregular)->Arg(none)->Arg(shared)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
