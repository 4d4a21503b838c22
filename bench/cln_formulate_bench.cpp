// The network's formulate step on 1,000 vertical well bores of
// 100 nodes each (100,000 network nodes, 99,000 network connections,
// 100,000 network-to-grid connections) in a grid of 100 x 100 x 100 cells.
// Each bore stands in one column, node k joined to the cell of layer k.
// Reported per network connection (network-network plus network-grid).
//
//   Formulate/laminar: full conduits (IFLIN 1), the common well-bore case.
//   Formulate/manning: partly full horizontal Manning conduits (IFLIN -4):
//     wetted geometry, flow factors, gradient factors for every connection.
// The budget steps have their own benchmark (cln_budget_bench.cpp).

#include <benchmark/benchmark.h>

#include "layered_rows.h"
#include "one_period.h"

#include <vector>

#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_input.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_controls.h"

namespace {

using namespace sim;

constexpr int NCOL = 100, NROW = 100, NLAY = 100;
// Tied to the layer count because node k of a bore is joined to layer k; a longer bore would point
// at cells beneath the grid.
constexpr int BORES = 1000, PER_BORE = NLAY;

// Grid node of layer k (1-based) under bore b (0-based): bores on every
// tenth row and column.
int bore_cell(int b, int k) {
  // Bores stand three cells apart, 32 to a line. Bore 33 gets row 4, column 4, hence node 304 in
  // layer 1; the last, bore 999, gets row 94, column 22, still inside the grid.
  const int row = (b / 32) * 3 + 1, column = (b % 32) * 3 + 1;
  return (k - 1) * NCOL * NROW + (row - 1) * NCOL + column;
}

// Builds the whole model anew for each call, since the flow type and orientation differ between
// the cases. Grid nodes are numbered first and network nodes follow, so network node i is global
// node NODES + i.
void build_model(int iflin, int orientation) {
  reset_model_state();
  cln_network = cln_network_record{};
  auto& d = global_dimensions;
  d.NLAY = NLAY;
  d.NROW = NROW;
  d.NCOL = NCOL;
  d.NODES = NCOL * NROW * NLAY;
  const int ncln = BORES * PER_BORE;
  d.NEQS = d.NODES + ncln;
  d.NPER = 1;
  const int per_layer = NCOL * NROW;
  // Zero means no bore in the cell, which works because network nodes count from 1. One slot per
  // cell is enough as no two bores share a column.
  std::vector<int> joined(static_cast<std::size_t>(d.NODES) + 1, 0);  // grid node -> network node
  for (int b = 0; b < BORES; ++b)
    for (int k = 1; k <= PER_BORE; ++k) joined[static_cast<std::size_t>(bore_cell(b, k))] = b * PER_BORE + k;
  std::vector<int> ia{1}, ja;
  ja.reserve(static_cast<std::size_t>(d.NODES) * 7 + static_cast<std::size_t>(ncln) * 8);
  for (int n = 1; n <= d.NODES; ++n) {
    append_layered_row(ja, n, NCOL, NROW, NLAY);
    // The grid's half of the link; the network row written further down holds the other half. Both
    // directions are needed for the connection maps to pair them. Appending it last keeps the
    // diagonal where the row builder put it.
    if (joined[static_cast<std::size_t>(n)] != 0) ja.push_back(d.NODES + joined[static_cast<std::size_t>(n)]);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  auto& net = cln_network;
  net.NCLNNDS = ncln;
  net.NCLNGWC = ncln;
  net.CONDUIT_TYPE_COUNT = 1;
  net.GRAVITY = 9.81f;
  net.VISCOSITY = 1.0e-6f;
  net.CIRCULAR_SECTION_TABLE.allocate(5, 0.0);
  const double radius = 0.1;
  net.CIRCULAR_SECTION_TABLE(1) = 1;
  net.CIRCULAR_SECTION_TABLE(2) = radius;
  net.CIRCULAR_SECTION_TABLE(3) = 0.013;
  // With radius 0.1 the area is 0.0314 and the full perimeter 0.628. Entry 4 is read again below
  // as the area of the network nodes.
  net.CIRCULAR_SECTION_TABLE(4) = CLN_PI * radius * radius;
  net.CIRCULAR_SECTION_TABLE(5) = CLN_TWO_PI * radius;
  net.CLN_NODE_TABLE.allocate(static_cast<std::size_t>(ncln) * 6, 0.0);
  net.IFLIN.allocate(static_cast<std::size_t>(ncln), iflin);
  net.ICCWADI.allocate(static_cast<std::size_t>(ncln), 0);
  net.CLN_GWF_TABLE.allocate(static_cast<std::size_t>(ncln) * 6, 0.0f);
  net.ICGWADI.allocate(static_cast<std::size_t>(ncln), 0);
  // Two row tables grow together: ja takes global numbers and continues after the grid rows,
  // ja_cln takes network numbers only. The first bore starts with the network rows {1, 2} and {2,
  // 1, 3}, giving starts 1, 3, 6.
  std::vector<int> ia_cln{1}, ja_cln;
  for (int b = 0; b < BORES; ++b) {
    for (int k = 1; k <= PER_BORE; ++k) {
      const int i = b * PER_BORE + k;
      ja.push_back(d.NODES + i);
      ja_cln.push_back(i);
      // The ends of a bore have one neighbour only. Without these two tests the last node of one
      // bore would be linked to the first of the next.
      if (k > 1) {
        ja.push_back(d.NODES + i - 1);
        ja_cln.push_back(i - 1);
      }
      if (k < PER_BORE) {
        ja.push_back(d.NODES + i + 1);
        ja_cln.push_back(i + 1);
      }
      // Goes into the global row only, so a row of ja is one entry longer than its counterpart in
      // ja_cln.
      ja.push_back(bore_cell(b, k));
      ia.push_back(static_cast<int>(ja.size()) + 1);
      ia_cln.push_back(static_cast<int>(ja_cln.size()) + 1);
      net.node(i, 1) = d.NODES + i;
      net.node(i, 2) = 1;
      net.node(i, 3) = orientation;
      net.node(i, 4) = 1.0;
      // Equals the bottom of the grid cell the node is joined to, as set for BOT below.
      net.node(i, 5) = -static_cast<double>(k);  // bottoms 1 apart
      net.gwf(i, 1) = static_cast<float>(i);
      net.gwf(i, 2) = static_cast<float>(bore_cell(b, k));
      net.gwf(i, 3) = 0.0f;
      net.gwf(i, 5) = 1.0f;
      net.gwf(i, 6) = 1.0f;
    }
  }
  net.NJA_CLN = static_cast<int>(ja_cln.size());
  net.IA_CLN.allocate(ia_cln.size());
  net.JA_CLN.allocate(ja_cln.size());
  std::copy(ia_cln.begin(), ia_cln.end(), net.IA_CLN.begin());
  std::copy(ja_cln.begin(), ja_cln.end(), net.JA_CLN.begin());

  d.NJA = static_cast<int>(ja.size());
  auto& c = global_connectivity;
  c.IA.allocate(ia.size());
  c.JA.allocate(ja.size());
  std::copy(ia.begin(), ia.end(), c.IA.begin());
  std::copy(ja.begin(), ja.end(), c.JA.begin());
  // Both maps need the finished row tables, so they follow the copies. NJAS is not set anywhere in
  // this function, so it must be read only after these calls.
  build_connection_maps();
  CLN_GLOBAL_JA_MAP();
  const auto njas = static_cast<std::size_t>(d.NJAS);
  const auto neqs = static_cast<std::size_t>(d.NEQS);
  // Arrays sized by NJAS hold one value per connection, whereas those sized by NJA hold one per
  // row entry, with both directions and the diagonals.
  c.VERT_CONNECT_INDEX.allocate(njas, 0);
  c.GEOMETRIC_FACTOR.allocate(njas, 1.0);
  c.CL1.allocate(njas, 0.5f);
  c.CL2.allocate(njas, 0.5f);
  c.FAHL.allocate(njas, 1.0f);
  c.LAST_NODE_IN_LAYER.allocate(NLAY + 1, 0, 0);
  for (int k = 1; k <= NLAY; ++k) c.LAST_NODE_IN_LAYER(k) = k * per_layer;

  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(neqs, 1);
  cells.HNEW.allocate(neqs, 0.0);
  cells.HEAD_OLD.allocate(neqs, 0.0);
  cells.STRT.allocate(neqs, 0.0f);
  cells.TOP.allocate(static_cast<std::size_t>(d.NODES));
  cells.BOT.allocate(static_cast<std::size_t>(d.NODES));
  for (int n = 1; n <= d.NODES; ++n) {
    // Integer division finds the layer: node 10,000 gives 1 and node 10,001 gives 2.
    const int k = (n - 1) / per_layer + 1;
    cells.TOP(n) = -(k - 1);
    cells.BOT(n) = -k;
    // Heads run from 9.004 to 10, above the grid's top at 0, so every cell is full; the small
    // spread keeps neighbours from having equal heads.
    cells.HNEW(n) = 10.0 - 0.001 * (n % 997);
  }
  // Network heads half way up each node's conduit, so the partly full
  // conduits are really partly full.
  for (int i = 1; i <= ncln; ++i) cells.HNEW(d.NODES + i) = net.BOT_ELEVATION(i) + 0.05 + 0.0001 * (i % 7);
  cells.AREA.allocate(neqs, 1.0);
  cells.CELL_SATURATION.allocate(neqs, 1.0);
  cells.CELL_SATURATION_OLD.allocate(neqs, 1.0);
  cells.RIGHT_HAND_SIDE.allocate(neqs, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  cells.WORK_BUFFER.allocate(neqs, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(neqs, 0.0);
  cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  cells.NODE_RELATIVE_PERMEABILITY.allocate(neqs, 1.0);
  cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(njas, 1.0);
  cells.CONNECTION_FACTORS.allocate(njas, 1.0);
  // Replaces the unit area of the network nodes by the conduit's cross-section, so it has to
  // follow the allocation that fills AREA with 1.
  for (int i = 1; i <= ncln; ++i) cells.AREA(d.NODES + i) = net.circular(1, 4);
  one_transient_period();
  FLOW_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 1.0);
}

// Counts each link once: 1,000 x 99 inside the bores plus 1,000 x 100 to the grid, 199,000 in all.
double network_connections() { return static_cast<double>(BORES * (PER_BORE - 1) + BORES * PER_BORE); }

void formulate(benchmark::State& state, int iflin, int orientation) {
  // Stays outside the timed loop, because building the million-cell model would swamp the step
  // being measured.
  build_model(iflin, orientation);
  int period = 1;
  for (auto _ : state) {
    CLN_FORMULATE(period);
    benchmark::DoNotOptimize(global_cell_arrays.MATRIX_COEFFICIENTS.data());
  }
  // The inverted rate is seconds per connection, printed with a unit prefix: a pass of 1.99 ms
  // gives 1e-8, shown as 10n.
  state.counters["ns_per_connection"] = benchmark::Counter(
      network_connections(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FormulateLaminar(benchmark::State& state) { formulate(state, 1, 0); }
// Passes orientation 1 along with the negative flow type, while the laminar case keeps orientation
// 0; the geometry of nodes and links is the same in both.
void BM_FormulateManningPartlyFull(benchmark::State& state) { formulate(state, -4, 1); }


}  // namespace

BENCHMARK(BM_FormulateLaminar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulateManningPartlyFull)->Unit(benchmark::kMillisecond);
