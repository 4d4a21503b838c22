// The subsidence package's formulate step (SUB_FORMULATE), set up directly in
// the shared model state:
//
//   Formulate/no_delay: one no-delay system on a layer of 1000 x 1000 cells;
//     every other cell has its head below its preconsolidation head, so both
//     storage branches run. Reported per cell.
//   Formulate/delay: one delay system of 100,000 cells with beds, strings of
//     NN 20 (2,000,000 string nodes), cell heads below the string heads so
//     the strings drain and their nodes change storage kind. Reported per
//     string node and per string.
//
// The step must allocate nothing: every benchmark counts the requests made
// during its timed calls (this program replaces the global allocator) and
// reports them as "allocations"; anything but 0 is a fault.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "one_period.h"
#include "unconnected_layer.h"

#include "simulator/core/model_state.h"
#include "simulator/processes/sub_package.h"
#include "support/instrumented_allocator.h"

namespace {

using namespace sim;

constexpr int NO_DELAY_SIDE = 1000;
constexpr int STRINGS = 100000;
constexpr int NN = 20;

// One layer of `cells` cells of area 100, diagonal-only matrix rows (the
// package touches nothing else), heads 10, old heads 10.5, one transient
// period with DELT 1.
void install_layer(int rows, int columns) {
  SUB_DEALLOCATE();
  reset_model_state();
  install_unconnected_layer(rows, columns);
  const auto& d = global_dimensions;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(nodes, 1);
  cells.HNEW.allocate(nodes, 10.0);
  cells.HEAD_OLD.allocate(nodes, 10.5);
  cells.AREA.allocate(nodes, 100.0);
  cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(nodes, 0.0);
  one_transient_period();
}

void build_no_delay() {
  install_layer(NO_DELAY_SIDE, NO_DELAY_SIDE);
  auto& s = sub_state;
  const int cells = NO_DELAY_SIDE * NO_DELAY_SIDE;
  s.allocated = true;
  s.CELLS_PER_LAYER = cells;
  s.NO_DELAY_SYSTEM_COUNT = 1;
  s.HAS_NO_DELAY_BEDS = true;
  s.NO_DELAY_LAYER.allocate(1, 1);
  s.PRECONSOLIDATION_HEAD.allocate(static_cast<std::size_t>(cells));
  // Areas already folded in, as the input leaves them.
  s.ELASTIC_STORAGE.allocate(static_cast<std::size_t>(cells), 1.0e-4f * 100.0f);
  s.VIRGIN_STORAGE.allocate(static_cast<std::size_t>(cells), 1.0e-2f * 100.0f);
  s.NO_DELAY_COMPACTION.allocate(static_cast<std::size_t>(cells), 0.0f);
  for (int j = 1; j <= cells; ++j) s.PRECONSOLIDATION_HEAD(j) = j % 2 == 0 ? 10.2f : 9.8f;
}

void build_delay() {
  install_layer(100, STRINGS / 100);
  auto& s = sub_state;
  const auto cells = static_cast<std::size_t>(STRINGS);
  s.allocated = true;
  s.CELLS_PER_LAYER = STRINGS;
  s.DELAY_SYSTEM_COUNT = 1;
  s.MATERIAL_ZONE_COUNT = 2;
  s.HAS_DELAY_BEDS = true;
  s.NN = NN;
  s.DELAY_NODE_TOTAL = STRINGS * NN;
  s.DELAY_HEAD_CHANGE_FACTOR = 1.0f;
  s.DELAY_LAYER.allocate(1, 1);
  s.RNB.allocate(cells, 2.0f);
  s.DZ.allocate(cells, 0.5f / (NN - 0.5f));  // a bed of thickness 1
  s.MATERIAL_ZONE.allocate(cells, 1);
  for (std::size_t j = 0; j < cells; j += 2) s.MATERIAL_ZONE[j] = 2;
  s.DELAY_COMPACTION.allocate(cells, 0.0f);
  s.ZONE_PROPERTIES.allocate(6);
  const float zones[6] = {1.0e-3f, 1.0e-5f, 1.0e-3f, 5.0e-4f, 2.0e-5f, 4.0e-3f};
  for (int i = 0; i < 6; ++i) s.ZONE_PROPERTIES[static_cast<std::size_t>(i)] = zones[i];
  const auto nodes = static_cast<std::size_t>(s.DELAY_NODE_TOTAL);
  s.DELAY_HEAD.allocate(nodes, 10.5f);
  s.DELAY_HEAD_START.allocate(nodes, 10.5f);
  s.DELAY_PRECONSOLIDATION_HEAD.allocate(nodes, 10.3f);
  s.DELAY_VOLUME_BUDGET.allocate(4, 0.0);
  s.STRING_DIAGONAL.allocate(NN);
  s.STRING_OFF_DIAGONAL.allocate(NN);
  s.STRING_RHS.allocate(NN);
}

void formulate(benchmark::State& state) {
  SUB_FORMULATE(1);  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    SUB_FORMULATE(1);
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
}

void BM_FormulateNoDelay(benchmark::State& state) {
  build_no_delay();
  formulate(state);
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(NO_DELAY_SIDE) * NO_DELAY_SIDE,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SUB_DEALLOCATE();
}

void BM_FormulateDelay(benchmark::State& state) {
  build_delay();
  formulate(state);
  state.counters["ns_per_node"] = benchmark::Counter(
      static_cast<double>(STRINGS) * NN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_string"] = benchmark::Counter(
      static_cast<double>(STRINGS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SUB_DEALLOCATE();
}

}  // namespace

BENCHMARK(BM_FormulateNoDelay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulateDelay)->Unit(benchmark::kMillisecond);
