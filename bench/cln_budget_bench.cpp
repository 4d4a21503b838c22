// The network's budget steps of one time step (storage, connection flows,
// fixed heads, face flows, exchange with the grid) for 1,000 vertical well
// bores of 100 nodes on a grid of 10^6 cells, each node joined to the cell
// of its layer, nothing written (the computation a step's budget costs
// before any record). Reported per entry of the network rows and per
// distinct connection of the network (network pairs and exchanges).
//
//   full        every node full (no storage), plain head differences
//   corrected   every node may run partly full, every connection under the
//               vertical flow correction, a transport run (transport arrays
//               filled)

#include <benchmark/benchmark.h>

#include <vector>

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_controls.h"

namespace {

using namespace sim;

constexpr int WELLS = 1000, NODES_PER_WELL = 100, GRID_NODES = 1000000, LAYER_CELLS = GRID_NODES / NODES_PER_WELL;

// Grid rows hold their diagonal and the well nodes joined to them; network
// rows their diagonal, the nodes above and below, and their grid cell.
void build_model() {
  static bool built = false;
  if (built) return;
  built = true;
  reset_model_state();
  auto& d = global_dimensions;
  const int network_nodes = WELLS * NODES_PER_WELL;
  d.NODES = GRID_NODES;
  d.NEQS = GRID_NODES + network_nodes;
  d.NLAY = NODES_PER_WELL;
  d.NCOL = LAYER_CELLS;
  d.NROW = 1;
  d.NPER = 1;
  // Well w sits in column 10 w of every layer; its node i in layer i.
  const auto cell_of = [](int w, int i) { return (i - 1) * LAYER_CELLS + 10 * (w - 1) + 1; };
  std::vector<int> joined(static_cast<std::size_t>(GRID_NODES) + 1, 0);
  for (int w = 1; w <= WELLS; ++w)
    for (int i = 1; i <= NODES_PER_WELL; ++i)
      joined[static_cast<std::size_t>(cell_of(w, i))] = GRID_NODES + (w - 1) * NODES_PER_WELL + i;
  std::vector<int> ia{1}, ja;
  for (int g = 1; g <= GRID_NODES; ++g) {
    ja.push_back(g);
    if (joined[static_cast<std::size_t>(g)] != 0) ja.push_back(joined[static_cast<std::size_t>(g)]);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  auto& net = cln_network;
  net.NCLNNDS = network_nodes;
  net.NCLNGWC = network_nodes;
  std::vector<int> ia_cln{1}, ja_cln, position;
  net.CLN_GWF_TABLE.allocate(static_cast<std::size_t>(network_nodes) * cln_network_record::GWF_COLUMNS, 0.0f);
  for (int w = 1; w <= WELLS; ++w) {
    for (int i = 1; i <= NODES_PER_WELL; ++i) {
      const int n = (w - 1) * NODES_PER_WELL + i;
      const auto add = [&](int m_net) {
        ja_cln.push_back(m_net);
        ja.push_back(GRID_NODES + m_net);
        position.push_back(static_cast<int>(ja.size()));
      };
      add(n);
      if (i > 1) add(n - 1);
      if (i < NODES_PER_WELL) add(n + 1);
      ja.push_back(cell_of(w, i));
      ia.push_back(static_cast<int>(ja.size()) + 1);
      ia_cln.push_back(static_cast<int>(ja_cln.size()) + 1);
      net.gwf(n, 1) = static_cast<float>(n);
      net.gwf(n, 2) = static_cast<float>(cell_of(w, i));
    }
  }
  auto& c = global_connectivity;
  d.NJA = static_cast<int>(ja.size());
  c.IA.allocate(ia.size(), 0);
  c.JA.allocate(ja.size(), 0);
  for (std::size_t i = 0; i < ia.size(); ++i) c.IA[i] = ia[i];
  for (std::size_t i = 0; i < ja.size(); ++i) c.JA[i] = ja[i];
  build_connection_maps();
  net.NJA_CLN = static_cast<int>(ja_cln.size());
  net.IA_CLN.allocate(ia_cln.size(), 0);
  net.JA_CLN.allocate(ja_cln.size(), 0);
  net.CLN_GLOBAL_POSITION.allocate(position.size(), 0);
  for (std::size_t i = 0; i < ia_cln.size(); ++i) net.IA_CLN[i] = ia_cln[i];
  for (std::size_t i = 0; i < ja_cln.size(); ++i) {
    net.JA_CLN[i] = ja_cln[i];
    net.CLN_GLOBAL_POSITION[i] = position[i];
  }
  net.CLN_NODE_TABLE.allocate(static_cast<std::size_t>(network_nodes) * cln_network_record::NODE_COLUMNS, 0.0);
  net.IFLIN.allocate(static_cast<std::size_t>(network_nodes), 1);
  net.ICCWADI.allocate(static_cast<std::size_t>(network_nodes), 0);
  net.ICGWADI.allocate(static_cast<std::size_t>(network_nodes), 0);
  for (int n = 1; n <= network_nodes; ++n) {
    const int i = (n - 1) % NODES_PER_WELL + 1;
    net.node(n, 1) = GRID_NODES + n;
    net.node(n, 2) = 1;
    net.node(n, 4) = 1.0;                              // length
    net.node(n, 5) = static_cast<double>(-i);          // bottom of layer i
  }
  auto& cells = global_cell_arrays;
  const std::size_t neqs = static_cast<std::size_t>(d.NEQS);
  cells.IBOUND.allocate(neqs, 1);
  cells.HNEW.allocate(neqs, 0.0);
  cells.AREA.allocate(neqs, 0.01);
  cells.BOT.allocate(static_cast<std::size_t>(GRID_NODES), 0.0);
  cells.CELL_SATURATION.allocate(neqs, 1.0);
  cells.CELL_SATURATION_OLD.allocate(neqs, 1.0);
  cells.WORK_BUFFER.allocate(neqs, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(neqs, 0.0);
  cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  FLOW_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 1.0);
  for (int n = 1; n <= d.NEQS; ++n) cells.HNEW(n) = 0.5 - 1e-6 * n;
  for (int w = 1; w <= WELLS; ++w) cells.IBOUND(GRID_NODES + (w - 1) * NODES_PER_WELL + 1) = -1;
  time_discretization.STEADY_STATE_FLAGS.allocate(1, 0);
  time_discretization.DELT = 1.0;
  net.ICLNCB = 50;
  output_control.ICBCFL = 0;
}

void set_case(bool corrected) {
  auto& net = cln_network;
  CLN_WADI_FLAG = corrected ? 1 : 0;
  global_options.TRANSPORT_FLAG = corrected ? 1 : 0;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    net.IFLIN(n) = corrected ? -1 : 1;
    net.ICCWADI(n) = corrected ? 1 : 0;
    net.ICGWADI(n) = corrected ? 1 : 0;
  }
}

void run(benchmark::State& state, bool corrected) {
  build_model();
  set_case(corrected);
  int step = 1, period = 1;
  for (auto _ : state) {
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    CLN_BUDGET_STORAGE(step, period);
    CLN_GWF_FLOWS();
    CLN_BUDGET_CONSTANT_HEAD(step, period);
    CLN_BUDGET_FACE_FLOWS(step, period);
    CLN1BDGWFWR(step, period);
    benchmark::DoNotOptimize(global_cell_arrays.CONNECTION_FLOW.span().data());
  }
  const auto& c = global_connectivity;
  const double entries = c.IA(global_dimensions.NEQS + 1) - c.IA(global_dimensions.NODES + 1);
  const auto& net = cln_network;
  const double connections = (net.NJA_CLN - net.NCLNNDS) / 2.0 + net.NCLNGWC;
  state.counters["per_entry"] =
      benchmark::Counter(entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["per_connection"] =
      benchmark::Counter(connections, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ClnBudgetFull(benchmark::State& state) { run(state, false); }
void BM_ClnBudgetCorrected(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_ClnBudgetFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClnBudgetCorrected)->Unit(benchmark::kMillisecond);

// One step at a time (0 storage, 1 connection flows, 2 fixed heads, 3 face
// flows, 4 exchange), argument 1 for the corrected case.
template <int which>
void BM_ClnBudgetStep(benchmark::State& state) {
  build_model();
  set_case(state.range(0) != 0);
  int step = 1, period = 1;
  for (auto _ : state) {
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    if constexpr (which == 0) CLN_BUDGET_STORAGE(step, period);
    if constexpr (which == 1) CLN_GWF_FLOWS();
    if constexpr (which == 2) CLN_BUDGET_CONSTANT_HEAD(step, period);
    if constexpr (which == 3) CLN_BUDGET_FACE_FLOWS(step, period);
    if constexpr (which == 4) CLN1BDGWFWR(step, period);
    benchmark::DoNotOptimize(global_cell_arrays.CONNECTION_FLOW.span().data());
  }
}
BENCHMARK_TEMPLATE(BM_ClnBudgetStep, 0)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ClnBudgetStep, 1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ClnBudgetStep, 2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ClnBudgetStep, 3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ClnBudgetStep, 4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
