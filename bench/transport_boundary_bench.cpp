// The boundary mass terms of transport on a million cells (one layer of
// 1000 x 1000, set up directly in the shared model state):
//
//   WelFormulate, RchFormulate: one species' well (10^6 rows, every other
//     one injecting at its "C01" column) and recharge (10^6 columns, one in
//     ten negative) terms added to the equations.
//   WelBudget, RchBudget: the same flows' mass-flux rows after the solve,
//     without cell-by-cell output (the budget buffer and the rates).
//
// Reported per row or column. None may allocate: each benchmark counts the
// requests made during its timed calls (this program replaces the global
// allocator) and reports them as "allocations"; anything but 0 is a fault.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "one_period.h"

#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/boundary_mass.h"
#include "simulator/transport/boundary_mass_budget.h"
#include "support/instrumented_allocator.h"

namespace {

using namespace sim;

constexpr int SIDE = 1000;
constexpr int CELLS = SIDE * SIDE;

void build() {
  reset_model_state();
  auto& d = global_dimensions;
  d.NLAY = 1;
  d.NROW = d.NCOL = SIDE;
  d.NODES = d.NEQS = CELLS;
  d.NJA = CELLS;  // only the diagonals matter to these terms
  d.NPER = 1;
  const auto nodes = static_cast<std::size_t>(CELLS);
  auto& c = global_connectivity;
  c.IA.allocate(nodes + 1);
  for (std::size_t i = 0; i <= nodes; ++i) c.IA[i] = static_cast<int>(i) + 1;
  auto& g = global_cell_arrays;
  g.IBOUND.allocate(nodes, 1);
  g.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  g.MATRIX_COEFFICIENTS.allocate(nodes, 0.0);
  g.NODE_FLOW_BALANCE.allocate(nodes, 0.0);
  g.WORK_BUFFER.allocate(nodes, 0.0f);
  one_transient_period();
  transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS.allocate(nodes, 0.0f);

  auto& t = bct_transport;
  t = bct_transport_record{};
  t.MCOMP = 1;
  t.neqs = t.nodes = CELLS;
  t.ICBUND.allocate(nodes, 1);
  t.CONC.allocate(nodes, 1.5);
  t.PCB_NODE_FLAG.allocate(nodes, 0);
  t.TRANSPORT_BUDGET_TERMS.allocate(4 * TRANSPORT_BUDGET_ROWS, 0.0);
  t.TRANSPORT_BUDGET_LABELS.assign(TRANSPORT_BUDGET_ROWS, std::string(16, ' '));
  output_control.ISPCFL = 0;

  // Wells: node, row, column, rate, C01, flow.
  auto& w = wel_state;
  w = list_package_state{};
  w.auxiliary_count = 1;
  w.aux_names.assign(20, std::string(16, ' '));
  w.aux_names[0] = "C01             ";
  w.row_width = 6;
  w.count = CELLS;
  w.list.row_width = 6;
  w.list.rows = CELLS;
  w.list.values.resize(6 * nodes);
  for (int n = 1; n <= CELLS; ++n) {
    const float q = n % 2 == 0 ? 2.0f : -1.0f;
    float* row = w.list.values.data() + 6 * static_cast<std::size_t>(n - 1);
    row[0] = static_cast<float>(n);
    row[1] = static_cast<float>((n - 1) / SIDE + 1);
    row[2] = static_cast<float>((n - 1) % SIDE + 1);
    row[3] = q;
    row[4] = 10.0f;
    row[5] = q;
  }

  // Recharge: one column per cell, its concentration in the first slot.
  auto& r = rch_state;
  r = rch_state_record{};
  r.RCH_COLUMN_CAPACITY = r.RCH_COLUMN_COUNT = CELLS;
  r.IRCHCONC = {1};
  r.RECH_CONCENTRATION.assign(nodes, 3.0f);
  r.RECH_TRANSPORT_FLOW.resize(nodes);
  r.budget_nodes.resize(nodes);
  for (int n = 1; n <= CELLS; ++n) {
    r.budget_nodes[static_cast<std::size_t>(n - 1)] = n;
    r.RECH_TRANSPORT_FLOW[static_cast<std::size_t>(n - 1)] = n % 10 == 0 ? -0.001f : 0.002f;
  }
}

template <class Call>
void run(benchmark::State& state, Call call) {
  build();
  call();  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    call();
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_entry"] = benchmark::Counter(
      static_cast<double>(CELLS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WelFormulate(benchmark::State& state) { run(state, [] { WEL_TRANSPORT_FORMULATE(1); }); }
void BM_RchFormulate(benchmark::State& state) { run(state, [] { RCH_TRANSPORT_FORMULATE(1); }); }
void BM_WelBudget(benchmark::State& state) {
  run(state, [] {
    bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
    WEL_MASS_FLUX_BUDGET(1, 1, 1);
  });
}
void BM_RchBudget(benchmark::State& state) {
  run(state, [] {
    bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
    RCH_MASS_FLUX_BUDGET(1, 1, 1);
  });
}

}  // namespace

BENCHMARK(BM_WelFormulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RchFormulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WelBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RchBudget)->Unit(benchmark::kMillisecond);
