// Lake placement at scale: the interfaces, lake bottoms and grid-built
// stage/volume/area tables of a 1000 x 1000 x 3 layered grid holding 100
// lakes (the lake-cell and leakance arrays set directly: array reading is
// not part of the figure), and the marking of the lake cells around the
// areal packages. Time per call; the list file goes to a scratch file.
//
// The lakes: a 10 x 10 pattern of 60 x 60-cell squares in layer 1, every
// other one two layers deep, so that both vertical-interface kinds and
// 4 x 60 side faces per lake layer occur.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/utilities/records.h"

#include "support/instrumented_allocator.h"

namespace {

constexpr int nlay = 3, nrow = 1000, ncol = 1000, list_unit = 6;
constexpr int nodes = nlay * nrow * ncol;

void lake_grid() {
  sim::reset_model_state();
  sim::reset_lak_state();
  auto& d = sim::global_dimensions;
  d.NLAY = nlay;
  d.NROW = nrow;
  d.NCOL = ncol;
  d.NODES = d.NEQS = nodes;
  d.IVSD = -1;
  d.LIST_UNIT = list_unit;
  const std::filesystem::path list = std::filesystem::temp_directory_path() / "kvtxi_lakes_bench.lst";
  sim::close_unit(list_unit);
  sim::open_unit(list_unit, list.string(), sim::unit_form::formatted, sim::unit_status::replace,
                 sim::unit_action::write);
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(nlay + 1, 0, 0);
  for (int k = 1; k <= nlay; ++k) c.LAST_NODE_IN_LAYER(k) = k * nrow * ncol;
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(nodes, 1);
  cells.TOP.allocate(nodes, 0.0);
  cells.BOT.allocate(nodes, 0.0);
  for (int n = 1; n <= nodes; ++n) {
    const int k = (n - 1) / (nrow * ncol);
    cells.TOP(n) = 30.0 - 10.0 * k;
    cells.BOT(n) = 20.0 - 10.0 * k;
  }
  cells.AREA.allocate(nodes, 1.0);
  cells.DELR.allocate(ncol, 1.0f);
  cells.DELC.allocate(nrow, 1.0f);
  sim::time_discretization.STEADY_STATE_FLAGS.allocate(1, 0);

  auto& s = sim::lak_state;
  s.NLAKES = s.LAK_ARRAY_SIZE = 100;
  s.MXLKND = nodes / 2;
  s.LAK_INTERFACE_CAPACITY = s.MXLKND;
  const auto zero = [](auto& a, std::size_t n) { a.allocate(n, {}); };
  zero(s.LAK_INTERFACE_LIST, 6 * static_cast<std::size_t>(s.MXLKND));
  zero(s.LAK_INTERFACE_LEAKANCE, s.MXLKND);
  zero(s.LAK_INTERFACE_CONDUCTANCE, s.MXLKND);
  zero(s.LAK_MARK_SAVED, s.MXLKND);
  for (auto* a : {&s.LAK_BOTTOM, &s.LAK_RUNOFF_AREA, &s.LAK_STAGE_MIN, &s.LAK_STAGE_MAX}) zero(*a, 100);
  zero(s.LAK_STAGE_OLD, 100);
  zero(s.LKARR, nodes);
  s.LAK_LEAKANCE_ARRAY.allocate(nodes, 0.1f);
  for (auto* a : {&s.LAK_STAGE_TABLE, &s.LAK_VOLUME_TABLE, &s.LAK_AREA_TABLE}) zero(*a, 151 * 100);
  for (int lake = 1; lake <= 100; ++lake) {
    const int i0 = ((lake - 1) / 10) * 100 + 20, j0 = ((lake - 1) % 10) * 100 + 20;
    const int depth = lake % 2 == 0 ? 2 : 1;
    for (int k = 1; k <= depth; ++k)
      for (int i = i0; i < i0 + 60; ++i)
        for (int j = j0; j < j0 + 60; ++j) s.LKARR((k - 1) * nrow * ncol + (i - 1) * ncol + j) = lake;
    s.LAK_STAGE_OLD(lake) = 25.0;
  }
}

void BM_lake_interfaces_and_tables(benchmark::State& state) {
  lake_grid();
  for (auto _ : state) {
    sim::rewind_unit(list_unit);
    sim::lak_build_layered(sim::lak_state, list_unit, 1);
  }
  state.counters["interfaces"] = sim::lak_state.LAK_INTERFACE_COUNT;
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(nodes) * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
  sim::close_unit(list_unit);
}
BENCHMARK(BM_lake_interfaces_and_tables)->Unit(benchmark::kMillisecond);

void BM_lake_marking(benchmark::State& state) {
  lake_grid();
  sim::lak_build_layered(sim::lak_state, list_unit, 1);
  const long before = allocation_count;
  for (auto _ : state) {
    sim::LAK_MARK_LAKE_CELLS(0);
    sim::LAK_MARK_LAKE_CELLS(1);
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["interfaces"] = sim::lak_state.LAK_INTERFACE_COUNT;
  sim::close_unit(list_unit);
}
BENCHMARK(BM_lake_marking)->Unit(benchmark::kMicrosecond);

}  // namespace
