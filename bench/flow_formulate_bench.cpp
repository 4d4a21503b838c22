// The flow-property formulation of one outer iteration and the flow budget
// section of a step on a layered model of 100 x 100 x 100 cells whose layers
// are all convertible (LPF layer type 3, harmonic means, vertical
// conductances re-formed every pass, vertical flow correction on), transient.
// Reported per pass and per distinct connection.

#include <benchmark/benchmark.h>

#include "layered_rows.h"

#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/time_steps.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/formulate.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"

namespace {

using namespace sim;

constexpr int NCOL = 100, NROW = 100, NLAY = 100;

// Sets up the shared state on the first call only; later calls return at once. The three
// benchmarks therefore run on one model, in any selection or order, and each finds the arrays and
// values as the one before left them.
void build_model() {
  static bool built = false;
  if (built) return;
  built = true;
  reset_model_state();
  install_layered_rows(NCOL, NROW, NLAY);
  auto& d = global_dimensions;
  const int per_layer = NCOL * NROW;
  auto& c = global_connectivity;
  // Must run before NJAS is read for the sizes below and before SYMMETRIC_INDEX is used in the
  // loop.
  build_connection_maps();
  const auto njas = static_cast<std::size_t>(d.NJAS);
  const auto nodes = static_cast<std::size_t>(d.NODES);
  c.VERT_CONNECT_INDEX.allocate(njas, 0);
  c.GEOMETRIC_FACTOR.allocate(njas, 1.0);
  c.CL1.allocate(njas, 0.5f);
  c.CL2.allocate(njas, 0.5f);
  c.FAHL.allocate(njas, 1.0f);
  // Marks the vertical connections. Starting at IA(n) + 1 skips the diagonal entry. Neighbours in
  // a row differ by 1 and between rows by 100, so a difference of 10000, as between nodes 1 and
  // 10001, can only be a step to the next layer.
  for (int n = 1; n <= d.NODES; ++n)
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p)
      if (c.JA(p) - n == per_layer || n - c.JA(p) == per_layer) c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) = 1;
  // Indexed from 0, with entry 0 left at 0, so that layer k runs from entry k - 1 plus one to
  // entry k, the first layer included: layer 2 is nodes 10001 to 20000.
  c.LAST_NODE_IN_LAYER.allocate(NLAY + 1, 0, 0);
  for (int k = 1; k <= NLAY; ++k) c.LAST_NODE_IN_LAYER(k) = k * per_layer;

  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(nodes, 1);
  cells.HNEW.allocate(nodes, 0.0);
  cells.HEAD_OLD.allocate(nodes, 0.0);
  cells.STRT.allocate(nodes, 0.0f);
  cells.TOP.allocate(nodes);
  cells.BOT.allocate(nodes);
  cells.AREA.allocate(nodes, 1.0);
  cells.LAYCBD.allocate(NLAY, 0);
  for (int n = 1; n <= d.NODES; ++n) {
    // Counts layers from 0 here: node 10000 gives 0 and node 10001 gives 1, hence a top of 990 and
    // a bottom of 980.
    const int k = (n - 1) / per_layer;
    cells.TOP(n) = 1000.0 - 10.0 * k;
    cells.BOT(n) = cells.TOP(n) - 10.0;
    // Heads in the middle of the cells, a little above in half of them.
    cells.HNEW(n) = cells.BOT(n) + ((n % 2) ? 5.0 : 10.5);
    // Every head falls by 0.1 over the step, so storage has a change to work on. Odd nodes stay
    // inside the cell (5.1 to 5.0 above the bottom), even ones above its top (10.6 to 10.5 in a
    // cell 10 thick).
    cells.HEAD_OLD(n) = cells.HNEW(n) + 0.1;
  }
  // A negative IBOUND holds the head constant. This takes nodes 1, 98 and so on to 9992, 104 cells
  // of the top layer, which gives the constant-head budget something to sum.
  for (int n = 1; n <= per_layer; n += 97) cells.IBOUND(n) = -1;
  cells.CELL_SATURATION.allocate(nodes, 1.0);
  cells.CELL_SATURATION_OLD.allocate(nodes, 1.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  cells.WORK_BUFFER.allocate(nodes, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(nodes, 0.0);
  auto& t = time_discretization;
  // 0 makes the single stress period transient.
  t.STEADY_STATE_FLAGS.allocate(1, 0);
  t.DELT = 1.0;

  auto& f = bcf_flow_properties;
  f.LAYCON.allocate(NLAY, 3);
  f.LAYAVG.allocate(NLAY, 0);
  f.LAYWET.allocate(NLAY, 0);
  f.LAYTYP.allocate(NLAY, 1);
  f.LAYVKA.allocate(NLAY, 0);
  f.THICKSTRT_LAYER.allocate(NLAY, 0);
  f.FINITE_ELEMENT_LAYER.allocate(NLAY, 0);
  f.CHANI.allocate(NLAY, 1.0f);
  f.HK.allocate(nodes, 2.0f);
  f.VKA.allocate(nodes, 0.2f);
  f.PRIMARY_STORAGE.allocate(nodes, 1.0e-4f);
  f.SECONDARY_STORAGE.allocate(nodes, 0.2f);
  f.WETDRY.allocate(1, 0.0f);
  f.DRY_CELL_HEAD = -1.0e30f;
  // 0 leaves the vertical flow correction on; the odd nodes, with heads 5 below their cell tops,
  // are where it matters.
  global_options.NOVFC = 0;
  sms_controls.SAVED_MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 1.0);
}

// Each pass repeats the first outer iteration of the same step: the iteration number stays 1 and
// no solver runs in between. Releasing the iteration arrays is part of the timed work.
void BM_bcf_formulate(benchmark::State& state) {
  build_model();
  int iteration = 1, step = 1, period = 1;
  for (auto _ : state) {
    BAS_FORMULATE();
    BCF_FORMULATE(iteration, step, period);
    release_iteration_arrays();
    benchmark::DoNotOptimize(global_cell_arrays.MATRIX_COEFFICIENTS.data());
  }
  // Inverted rate, so the figure is seconds per connection. The grid has 2,970,000 distinct
  // connections; a pass of 29.7 ms would show as 10 ns.
  state.counters["per_connection"] = benchmark::Counter(
      static_cast<double>(global_dimensions.NJAS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_bcf_formulate)->Unit(benchmark::kMillisecond);

void BM_budget_section(benchmark::State& state) {
  build_model();
  int step = 1, period = 1, tvm = 0;
  output_control.ICBCFL = 0;
  for (auto _ : state) {
    // Restarts the term position, so each pass books into the same table entries instead of moving
    // further along the table.
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    // The allocation and the release below are deliberately inside the loop, so their cost counts
    // in this figure.
    global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    BCF_BUDGET_STORAGE(step, period, tvm);
    // Forms the connection flows that the node balances, constant-head term and face flows are
    // then taken from, so it has to precede them.
    BCF_CELL_TO_CELL_FLOWS();
    BCF_NODE_NET_FLOWS();
    BCF_BUDGET_CONSTANT_HEAD(step, period);
    BCF_BUDGET_FACE_FLOWS(step, period);
    global_cell_arrays.CONNECTION_FLOW.release();
    benchmark::DoNotOptimize(budget_accumulators.BUDGET_TERMS[0][0]);
  }
  state.counters["per_connection"] = benchmark::Counter(
      static_cast<double>(global_dimensions.NJAS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_budget_section)->Unit(benchmark::kMillisecond);

// The same routines with CONNECTION_FLOW's storage kept and zeroed: what the
// budget routines themselves cost, without the driver's fresh array.
void BM_budget_routines(benchmark::State& state) {
  build_model();
  int step = 1, period = 1, tvm = 0;
  output_control.ICBCFL = 0;
  global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (auto _ : state) {
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    // Clearing replaces the fresh zeroed array and is still timed; only the allocation and release
    // have moved out of the loop.
    global_cell_arrays.CONNECTION_FLOW.fill(0.0);
    BCF_BUDGET_STORAGE(step, period, tvm);
    BCF_CELL_TO_CELL_FLOWS();
    BCF_NODE_NET_FLOWS();
    BCF_BUDGET_CONSTANT_HEAD(step, period);
    BCF_BUDGET_FACE_FLOWS(step, period);
    benchmark::DoNotOptimize(budget_accumulators.BUDGET_TERMS[0][0]);
  }
  global_cell_arrays.CONNECTION_FLOW.release();
  state.counters["per_connection"] = benchmark::Counter(
      static_cast<double>(global_dimensions.NJAS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_budget_routines)->Unit(benchmark::kMillisecond);

}  // namespace
