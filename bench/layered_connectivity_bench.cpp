// Connectivity of a layered grid of about two million nodes: the row starts
// and rows of the layered reader, then the transpose and connection-number
// maps, as the discretization input builds them on every model read.

#include <benchmark/benchmark.h>

#include "simulator/core/discretization.h"
#include "simulator/core/model_state.h"

namespace {

constexpr int layers = 10;
constexpr int rows = 400;
constexpr int columns = 500;

void set_grid() {
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = layers;
  d.NROW = rows;
  d.NCOL = columns;
  d.NODES = layers * rows * columns;
  d.NEQS = d.NODES;
}

void layered_connectivity(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    set_grid();
    sim::global_connectivity.IA.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS) + 1, 0);
    sim::DIS_COUNT_CONNECTIONS(0);
    sim::DIS_FILL_JA();
    const sim::connection_map_result result = sim::build_connection_maps();
    if (!result.ok()) state.SkipWithError("connectivity not symmetric");
    const auto& g = sim::global_connectivity;
    bytes = (g.IA.size() + g.JA.size() + g.TRANSPOSE_POSITION.size() + g.SYMMETRIC_INDEX.size()) * sizeof(int);
    benchmark::DoNotOptimize(g.SYMMETRIC_INDEX.data());
  }
  const double nodes = static_cast<double>(layers) * rows * columns;
  state.counters["nodes"] = nodes;
  state.counters["bytes_per_node"] = static_cast<double>(bytes) / nodes;
  state.counters["ns_per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  sim::reset_model_state();
}
BENCHMARK(layered_connectivity)->Unit(benchmark::kMillisecond)->Iterations(3);

// The layered reader's part alone: row starts and rows.
void layered_rows_only(benchmark::State& state) {
  for (auto _ : state) {
    set_grid();
    sim::global_connectivity.IA.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS) + 1, 0);
    sim::DIS_COUNT_CONNECTIONS(0);
    sim::DIS_FILL_JA();
    benchmark::DoNotOptimize(sim::global_connectivity.JA.data());
  }
  sim::reset_model_state();
}
BENCHMARK(layered_rows_only)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
