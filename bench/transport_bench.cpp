// The transport step's matrix work on a layered grid of 100 x 100 x 100
// cells set up directly in the shared model state (flows along x, y and z,
// dispersion with one longitudinal and one transverse dispersivity):
//
//   Rebuild: the advection-dispersion matrix of a flow step (velocities,
//     dispersion conductances, upstream advection). Reported per connection
//     pair, against the flow formulate's figure of about 30 ns.
//   Pass/1, Pass/3: the assembly of every species' system (the matrix
//     copied, storage and first-order decay of every node) with the
//     diagonal guard and the copy of the iterate, for 1 and 3 species.
//     Reported per node and species.
//
//   PcbFormulate, PcbBudget: prescribed concentrations on 10^5 rows (every
//     tenth node), the big-number rows of one species and, after them, the
//     flux of every row with its budget row. Reported per row; the budget's
//     figure includes clearing the node buffer and flags of all 10^6 nodes.
//   PcbHeldCheck: the check after a solve that every row's node holds its
//     concentration, per row.
//   SpeciesBudgets: storage, decay and the prescribed-concentration fluxes
//     of one species, per node.
//
// None may allocate: each benchmark counts the requests made during its
// timed calls (this program replaces the global allocator) and reports them
// as "allocations"; anything but 0 is a fault. The linear solve itself is
// PCGU's (bench_pcgu_bench).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "layered_rows.h"
#include "one_period.h"

#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/bct_mass_budgets.h"
#include "simulator/transport/bct_terms.h"
#include "simulator/transport/held_values.h"
#include "simulator/transport/pcb_package.h"
#include "support/instrumented_allocator.h"

namespace {

using namespace sim;

constexpr int SIDE = 100;

void build(int species) {
  reset_model_state();
  bcf_flow_properties = bcf_flow_properties_record{};
  auto& d = global_dimensions;
  d.NLAY = d.NROW = d.NCOL = SIDE;
  d.NODES = d.NEQS = SIDE * SIDE * SIDE;
  d.IVSD = -1;
  d.NPER = 1;
  std::vector<int> ia{1}, ja;
  ja.reserve(static_cast<std::size_t>(d.NODES) * 7);
  for (int n = 1; n <= d.NODES; ++n) {
    append_layered_row(ja, n, SIDE, SIDE, SIDE);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  d.NJA = static_cast<int>(ja.size());
  auto& c = global_connectivity;
  c.IA.allocate(ia.size());
  c.JA.allocate(ja.size());
  for (std::size_t i = 0; i < ia.size(); ++i) c.IA[i] = ia[i];
  for (std::size_t i = 0; i < ja.size(); ++i) c.JA[i] = ja[i];
  build_connection_maps();
  const auto pairs = static_cast<std::size_t>(d.NJAS);
  const auto nodes = static_cast<std::size_t>(d.NODES);
  c.VERT_CONNECT_INDEX.allocate(pairs, 0);
  c.CL1.allocate(pairs, 0.5f);
  c.CL2.allocate(pairs, 0.5f);
  c.FAHL.allocate(pairs, 1.0f);
  c.NODE_LAYER.allocate(nodes, 1);
  const int per_layer = SIDE * SIDE;
  auto& flows = transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS;
  flows.allocate(pairs, 0.0);
  auto& angle = bcf_flow_properties.FACE_ANGLE;
  angle.allocate(pairs, 0.0f);
  for (int n = 1; n <= d.NODES; ++n) {
    c.NODE_LAYER(n) = (n - 1) / per_layer + 1;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      if (m < n) continue;
      const int L = c.SYMMETRIC_INDEX(p);
      if (m - n == per_layer) c.VERT_CONNECT_INDEX(L) = 1;
      if (m - n == SIDE) angle(L) = 1.5707964f;
      flows(L) = m - n == 1 ? 1.0 : (m - n == SIDE ? 0.5 : -0.25);
    }
  }
  auto& g = global_cell_arrays;
  g.IBOUND.allocate(nodes, 1);
  g.HNEW.allocate(nodes, 5.0);
  g.HEAD_OLD.allocate(nodes, 5.0);
  g.TOP.allocate(nodes);
  g.BOT.allocate(nodes);
  for (int n = 1; n <= d.NODES; ++n) {
    g.TOP(n) = 100.0 - c.NODE_LAYER(n);
    g.BOT(n) = g.TOP(n) - 1.0;
  }
  g.AREA.allocate(nodes, 1.0);
  g.CELL_SATURATION.allocate(nodes, 1.0);
  g.CELL_SATURATION_OLD.allocate(nodes, 1.0);
  g.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  g.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  g.NODE_FLOW_BALANCE.allocate(nodes, 0.0);
  bcf_flow_properties.LAYCON.allocate(SIDE, 0);
  bcf_flow_properties.PRIMARY_STORAGE.allocate(nodes, 1.0e-5f);
  bcf_flow_properties.SECONDARY_STORAGE.allocate(nodes, 0.1f);
  one_transient_period();
  sms_controls.HEAD_PREVIOUS_ITERATE.allocate(nodes, 0.0);

  // The transport state as the input leaves it: IDISP 1, first-order decay.
  auto& t = bct_transport;
  t = bct_transport_record{};
  t.MCOMP = species;
  t.IDISP = 1;
  t.IFOD = 1;
  t.DIFFNC = 1.0e-3f;
  t.TRANSPORT_ITERATION_LIMIT = 1;
  t.CICLOSE = 1.0e-6;
  t.neqs = t.nodes = d.NODES;
  const auto all = nodes * static_cast<std::size_t>(species);
  t.ICBUND.allocate(nodes, 1);
  t.POROSITY.allocate(nodes, 0.25f);
  t.CONC.allocate(all, 1.0);
  t.CONC_OLD.allocate(all, 1.0);
  t.ADVECTION_DISPERSION_MATRIX.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  t.NODE_VELOCITY.allocate(3 * nodes, 0.0f);
  t.VELOCITY_WEIGHTS.allocate(3 * nodes, 0.0f);
  t.NODE_DISPERSION.allocate(3 * nodes, 0.0);
  t.LONG_DISPERSIVITY_X.allocate(nodes, 1.0f);
  t.LONG_DISPERSIVITY_Y.allocate(nodes, 1.0f);
  t.LONG_DISPERSIVITY_Z.allocate(nodes, 1.0f);
  t.TRANS_DISPERSIVITY_XY.allocate(nodes, 0.1f);
  t.TRANS_DISPERSIVITY_YZ.allocate(nodes, 0.1f);
  t.TRANS_DISPERSIVITY_XZ.allocate(nodes, 0.1f);
  t.FIRST_ORDER_DECAY_WATER.allocate(all, 0.01f);
}

void BM_Rebuild(benchmark::State& state) {
  build(1);
  BCT_BUILD_ADVECTION_DISPERSION_MATRIX();  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
    benchmark::DoNotOptimize(bct_transport.ADVECTION_DISPERSION_MATRIX.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_connection"] =
      benchmark::Counter(static_cast<double>(global_dimensions.NJAS),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pass(benchmark::State& state) {
  const int species = static_cast<int>(state.range(0));
  build(species);
  BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
  int converged = 0, inner = 0;
  BCT_ASSEMBLE_SPECIES_SYSTEM(1, 1, 0);
  const long before = allocation_count;
  for (auto _ : state) {
    for (int k = 1; k <= species; ++k) {
      BCT_ASSEMBLE_SPECIES_SYSTEM(k, 1, 0);
      BCT_SOLVE_SPECIES_SYSTEM(1, converged, k, 1, 1, inner);  // LINMETH 0: no solver
    }
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_node_and_species"] =
      benchmark::Counter(static_cast<double>(global_dimensions.NODES) * species,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int PCB_ROWS = 100000;

// build(1), then 10^5 prescribed rows of species 1 on every tenth node and
// the budget table and buffers the budgets write.
void build_prescribed() {
  build(1);
  const auto nodes = static_cast<std::size_t>(global_dimensions.NODES);
  auto& t = bct_transport;
  t.PCB_NODE_FLAG.allocate(nodes, 0);
  t.TRANSPORT_BUDGET_TERMS.allocate(4 * TRANSPORT_BUDGET_ROWS, 0.0);
  t.TRANSPORT_BUDGET_LABELS.assign(TRANSPORT_BUDGET_ROWS, std::string(16, ' '));
  global_cell_arrays.WORK_BUFFER.allocate(nodes, 0.0f);
  pcb_state = pcb_state_record{};
  auto& p = pcb_state;
  p.MXPCB = p.list_rows = p.PCB_COUNT = p.PCB_NONPARAMETER_COUNT = PCB_ROWS;
  p.PCB_FIRST_PARAMETER_ROW = PCB_ROWS + 1;
  p.PCB_LIST.allocate(5 * static_cast<std::size_t>(PCB_ROWS), 1.0f);
  for (int i = 1; i <= PCB_ROWS; ++i) p.PCB_LIST[5 * static_cast<std::size_t>(i - 1)] = static_cast<float>(10 * i);
  p.PCB_SAVED_DIAGONAL.allocate(static_cast<std::size_t>(PCB_ROWS), 0.0f);
  p.PCB_SAVED_RHS.allocate(static_cast<std::size_t>(PCB_ROWS), 0.0f);
  BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
  BCT_ASSEMBLE_SPECIES_SYSTEM(1, 1, 0);
}

void BM_PcbFormulate(benchmark::State& state) {
  build_prescribed();
  const model_array<int>& ia = global_connectivity.IA;
  std::vector<double> diagonals(PCB_ROWS);
  for (int i = 1; i <= PCB_ROWS; ++i) diagonals[static_cast<std::size_t>(i - 1)] = global_cell_arrays.MATRIX_COEFFICIENTS(ia(10 * i));
  const long before = allocation_count;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= PCB_ROWS; ++i) global_cell_arrays.MATRIX_COEFFICIENTS(ia(10 * i)) = diagonals[static_cast<std::size_t>(i - 1)];
    state.ResumeTiming();
    PCB_FORMULATE(1);
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(PCB_ROWS),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PcbBudget(benchmark::State& state) {
  build_prescribed();
  PCB_FORMULATE(1);
  const long before = allocation_count;
  for (auto _ : state) {
    bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
    PCB_BUDGET(1, 1, 1);
    benchmark::DoNotOptimize(bct_transport.TRANSPORT_BUDGET_TERMS.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(PCB_ROWS),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// After each solve every prescribed row's node must hold its concentration:
// the check walks the rows once (here all held).
void BM_PcbHeldCheck(benchmark::State& state) {
  build_prescribed();
  pcb_state.checked_stamp.allocate(static_cast<std::size_t>(global_dimensions.NEQS), 0);
  for (int i = 1; i <= PCB_ROWS; ++i) bct_transport.conc(10 * i, 1) = 1.0;
  const std::span<const double> column = bct_transport.CONC.span();
  const long before = allocation_count;
  for (auto _ : state) {
    held_value_check held(column, bct_transport.ICBUND.span());
    PCB_CHECK_HELD(1, held, 1, 1, 1);
    benchmark::DoNotOptimize(pcb_state.check_stamp);
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(PCB_ROWS),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpeciesBudgets(benchmark::State& state) {
  build_prescribed();
  PCB_FORMULATE(1);
  PACKAGE_UNITS(PCB_ROW) = 1;
  const long before = allocation_count;
  for (auto _ : state) {
    BCT_SPECIES_BUDGETS(1, 1, 1, 0);
    benchmark::DoNotOptimize(bct_transport.TRANSPORT_BUDGET_TERMS.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(global_dimensions.NODES),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PcbFormulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcbBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcbHeldCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeciesBudgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
