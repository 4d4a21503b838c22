// Lake placement at scale: the interfaces, lake bottoms and grid-built
// stage/volume/area tables of a 1000 x 1000 x 3 layered grid holding 100
// lakes (the lake-cell and leakance arrays set directly: array reading is
// not part of the figure), and the marking of the lake cells around the
// areal packages. Time per call; the list file goes to a scratch file.
//
// The lakes: a 10 x 10 pattern of 60 x 60-cell squares in layer 1, every
// other one two layers deep, so that both vertical-interface kinds and
// 4 x 60 side faces per lake layer occur.
//
// The stage solution and the budget: 10^6 vertical interfaces under 100
// lakes (a 1000 x 1000 layer of lake cells over an active layer, each lake
// a 100 x 1000 strip), formulate and budget per call, reported per
// interface and pass (two passes per stage iteration; the explicit time
// weight makes one iteration), with the allocations made in the calls.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <fstream>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_solution.h"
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

constexpr int strip_rows = 100, lake_count = 10, lake_unit = 11;
constexpr int layer = nrow * ncol;

// Two layers of 1000 x 1000: layer 1 the lake cells, layer 2 active with
// heads between 9 and 11 under lakes standing at 10.5 on a bed of 10. The
// record comes from the lake header, the interfaces are added directly.
void solution_grid(const char* theta) {
  sim::reset_model_state();
  sim::reset_lak_state();
  auto& d = sim::global_dimensions;
  d.NLAY = 2;
  d.NROW = nrow;
  d.NCOL = ncol;
  d.NODES = d.NEQS = d.NJA = 2 * layer;
  d.IVSD = -1;
  d.LIST_UNIT = list_unit;
  d.SIMULATION_KIND = 1;
  sim::global_options.FREE_FORMAT_FLAG = 1;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  sim::close_unit(list_unit);
  sim::open_unit(list_unit, (folder / "kvtxi_lakes_bench.lst").string(), sim::unit_form::formatted,
                 sim::unit_status::replace, sim::unit_action::write);
  std::ofstream(folder / "kvtxi_lakes_bench.lak") << lake_count * lake_count << " 0\n" << theta << "\n";
  sim::close_unit(lake_unit);
  sim::open_unit(lake_unit, (folder / "kvtxi_lakes_bench.lak").string(), sim::unit_form::formatted,
                 sim::unit_status::old_file, sim::unit_action::read);
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(3, 0, 0);
  c.LAST_NODE_IN_LAYER(1) = layer;
  c.LAST_NODE_IN_LAYER(2) = 2 * layer;
  c.IA.allocate(static_cast<std::size_t>(d.NODES) + 1, 0);
  for (int n = 1; n <= d.NODES + 1; ++n) c.IA(n) = n;
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(d.NODES, 1);
  cells.HNEW.allocate(d.NODES, 0.0);
  cells.TOP.allocate(d.NODES, 0.0);
  cells.BOT.allocate(d.NODES, 0.0);
  for (int n = 1; n <= d.NODES; ++n) {
    const bool lake_layer = n <= layer;
    cells.IBOUND(n) = lake_layer ? 0 : 1;
    cells.TOP(n) = lake_layer ? 20.0 : 10.0;
    cells.BOT(n) = lake_layer ? 10.0 : 0.0;
    cells.HNEW(n) = lake_layer ? 0.0 : 9.0 + 2.0 * ((n * 7919) % 1000) / 1000.0;
  }
  cells.AREA.allocate(d.NODES, 1.0);
  cells.MATRIX_COEFFICIENTS.allocate(d.NODES, 0.0);
  cells.RIGHT_HAND_SIDE.allocate(d.NODES, 0.0);
  cells.WORK_BUFFER.allocate(d.NODES, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(d.NODES, 0.0);
  auto& t = sim::time_discretization;
  t.STEADY_STATE_FLAGS.allocate(1, 0);
  t.DELT = t.PERTIM = t.TOTIM = 1.0;
  sim::budget_accumulators.zero_rows();
  int unit = lake_unit;
  sim::GWF2LAK7U1AR(unit, 0, 0, 0, 1);
  auto& s = sim::lak_state;
  s.LAK_PRINT_FLAG = 1;
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    for (int i = 1; i <= sim::LAK_TABLE_ROWS; ++i) {
      s.stage_table(i, lake) = 10.0 + 0.1 * (i - 1);
      s.volume_table(i, lake) = 1.0e5 * 0.1 * (i - 1);
      s.area_table(i, lake) = 1.0e5;
    }
    s.LAK_BOTTOM(lake) = 10.0f;
    s.LAK_STAGE_INITIAL(lake) = 10.5f;
    s.LAK_PRECIP_RATE(lake) = 0.001;
  }
  for (int n = 1; n <= layer; ++n) {
    const int row = (n - 1) / ncol, column = (n - 1) % ncol;
    const int lake = (row / strip_rows) * lake_count + column / strip_rows + 1;
    const int i = sim::lak_add_interface(s, layer + n, 2, column + 1, lake, 6, n, 0.1f);
    s.LAK_INTERFACE_CONDUCTANCE(i) = 0.1f;
  }
  sim::LAK_ADVANCE(1, 1, 0);
}

void per_interface_pass(benchmark::State& state, int passes) {
  state.counters["interfaces"] = sim::lak_state.LAK_INTERFACE_COUNT;
  state.counters["ns_per_interface_pass"] = benchmark::Counter(
      static_cast<double>(sim::lak_state.LAK_INTERFACE_COUNT) * passes * 1.0e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_lake_formulate(benchmark::State& state) {
  solution_grid("0.0");
  const long before = allocation_count;
  for (auto _ : state) sim::LAK_FORMULATE(2, 1, 1, 0, 0);
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  per_interface_pass(state, 2);
  sim::close_unit(list_unit);
  sim::close_unit(lake_unit);
}
BENCHMARK(BM_lake_formulate)->Unit(benchmark::kMillisecond);

void BM_lake_budget(benchmark::State& state) {
  solution_grid("1.0");
  sim::output_control.ICBCFL = 0;
  const long before = allocation_count;
  for (auto _ : state) {
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::LAK_BUDGET(1, 1, 0, 0, 0);
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  per_interface_pass(state, 2);
  sim::close_unit(list_unit);
  sim::close_unit(lake_unit);
}
BENCHMARK(BM_lake_budget)->Unit(benchmark::kMillisecond);

}  // namespace
