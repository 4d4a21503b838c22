// Boundary packages at scale: general-head formulate and budget on
// 1,000,000 list rows, recharge option 3 (highest active node) formulate
// and budget on 1,000,000 nodes. Time per call; the state is set up
// directly in the shared model state, without input files.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/model_state.h"

namespace {

// A layered grid of nodes with a diagonal-only connectivity (all the
// boundary terms touch), heads 1, areas 1, all active.
void grid(int nlay, int nrow, int ncol) {
  // The reset has to come first, since everything after it fills the shared state that the timed
  // calls work on. Package records are set by the callers once the grid stands.
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = nlay;
  d.NROW = nrow;
  d.NCOL = ncol;
  d.NODES = nlay * nrow * ncol;
  d.NEQS = d.NODES;
  d.NJA = d.NODES;
  d.IVSD = -1;
  const auto n = static_cast<std::size_t>(d.NODES);
  auto& c = sim::global_connectivity;
  c.IA.allocate(n + 1);
  // Row starts count from 1, with one closing entry. Three nodes would give 1, 2, 3, 4, so each
  // row holds a single entry, its diagonal, and the closing value is NJA + 1.
  for (std::size_t i = 0; i <= n; ++i) c.IA[i] = static_cast<int>(i) + 1;
  c.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay) + 1, 0, 0);
  // For the grid of 2 x 500 x 1000 this stores 500,000 and 1,000,000, the last node of each layer.
  for (int k = 1; k <= nlay; ++k) c.LAST_NODE_IN_LAYER(k) = k * nrow * ncol;
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(n, 1);
  cells.HNEW.allocate(n, 1.0);
  cells.AREA.allocate(n, 1.0);
  cells.RIGHT_HAND_SIDE.allocate(n, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(n, 0.0);
  cells.WORK_BUFFER.allocate(n, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(n, 0.0);
  sim::time_discretization.DELT = 1.0;
}

constexpr int rows = 1000000;

// Gives every node exactly one list row, with row r naming node r, so no two rows meet in the same
// cell. Columns 2, 3 and 6 stay 0.
void ghb_rows() {
  grid(1, 1000, 1000);
  auto& s = sim::ghb_state;
  s = sim::list_package_state{};
  s.row_width = 6;
  s.max_active = rows;
  s.list_rows = rows;
  s.count = rows;
  s.aux_names.assign(sim::MAX_AUXILIARY_NAMES, std::string(16, ' '));
  // The width and row count are held both in the package state and in the list itself; the two
  // must agree with the size of the values.
  s.list.row_width = 6;
  s.list.rows = rows;
  s.list.values.assign(static_cast<std::size_t>(rows) * 6, 0.0f);
  for (int r = 1; r <= rows; ++r) {
    s.list(r, 1) = static_cast<float>(r);
    s.list(r, 4) = 2.0f;
    s.list(r, 5) = 0.5f;
  }
}

void BM_ghb_formulate(benchmark::State& state) {
  ghb_rows();
  // Nothing clears the matrix or right-hand side between passes, so whatever a pass adds stays for
  // the next. Only the time is of interest here.
  for (auto _ : state) sim::GHB_FORMULATE();
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ghb_formulate)->Unit(benchmark::kMillisecond);

void BM_ghb_budget(benchmark::State& state) {
  ghb_rows();
  for (auto _ : state) {
    // Set back inside the loop so that every pass starts from the same term number, whatever the
    // previous call left there.
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::GHB_BUDGET(1, 1);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ghb_budget)->Unit(benchmark::kMillisecond);

// Two layers of 500,000 columns; every other column inactive on top, so
// half the walks step down a layer.
void recharge_columns() {
  grid(2, 500, 1000);
  auto& ibound = sim::global_cell_arrays.IBOUND;
  // Only odd nodes of layer 1 are switched off. Column 1 therefore has to go from node 1 down to
  // node 500,001, while column 2 stays at node 2.
  for (int n = 1; n <= 500000; n += 2) ibound(n) = 0;
  auto& r = sim::rch_state;
  r = sim::rch_state_record{};
  r.NRCHOP = 3;
  r.RCH_COLUMN_CAPACITY = 500000;
  r.RCH_COLUMN_COUNT = 500000;
  r.RECH.assign(500000, 0.001f);
  r.IRCH.resize(500000);
  // Each column starts from its own top-layer node, including the inactive ones, which is what
  // makes the walk necessary.
  for (int k = 1; k <= 500000; ++k) r.IRCH[static_cast<std::size_t>(k - 1)] = k;
  r.SELEV.assign(1, 1.0e20f);
  r.budget_nodes.assign(500000, 0);
  r.budget_layers.assign(500000, 0);
}

void BM_rch_option3_formulate(benchmark::State& state) {
  recharge_columns();
  for (auto _ : state) sim::RCH_FORMULATE();
  // Items are the nodes of both layers, 2 x 500,000, so the rate per recharge column is half the
  // figure shown.
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_rch_option3_formulate)->Unit(benchmark::kMillisecond);

void BM_rch_option3_budget(benchmark::State& state) {
  recharge_columns();
  for (auto _ : state) {
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::RCH_BUDGET(1, 1, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_rch_option3_budget)->Unit(benchmark::kMillisecond);

void BM_riv_formulate(benchmark::State& state) {
  ghb_rows();
  auto& s = sim::riv_state;
  // The copy brings over the counts and blank auxiliary names. River rows are one column wider, so
  // both widths change and the values are laid out afresh instead of being kept from the
  // six-column list.
  s = sim::ghb_state;
  s.row_width = s.list.row_width = 7;
  s.list.values.assign(static_cast<std::size_t>(rows) * 7, 0.0f);
  for (int r = 1; r <= rows; ++r) {
    s.list(r, 1) = static_cast<float>(r);
    s.list(r, 4) = 2.0f;
    s.list(r, 5) = 0.5f;
    s.list(r, 6) = 0.0f;
  }
  for (auto _ : state) sim::RIV_FORMULATE();
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_riv_formulate)->Unit(benchmark::kMillisecond);

// One layer of 1,000,000 columns, every head 1 inside the ET curve (surface
// 2, extinction depth 3); ETS with three segments.
void BM_evt_formulate(benchmark::State& state) {
  grid(1, 1000, 1000);
  auto& e = sim::evt_state;
  e = sim::evt_state_record{};
  e.NEVTOP = 1;
  e.EVT_COLUMN_CAPACITY = e.EVT_COLUMN_COUNT = rows;
  e.SURF.assign(rows, 2.0f);
  // Head 1 lies 1 below the surface, a third of the extinction depth, so the linear curve gives
  // 0.5 x (1 - 1/3) = 0.333 per unit area.
  e.EVTR.assign(rows, 0.5f);
  e.EXDP.assign(rows, 3.0f);
  e.IEVT.resize(rows);
  for (int k = 1; k <= rows; ++k) e.IEVT[static_cast<std::size_t>(k - 1)] = k;
  for (auto _ : state) sim::EVT_FORMULATE();
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_evt_formulate)->Unit(benchmark::kMillisecond);

void BM_ets_formulate(benchmark::State& state) {
  grid(1, 1000, 1000);
  auto& s = sim::ets_state;
  s = sim::ets_state_record{};
  s.ETS_LAYER_OPTION = 1;
  s.ETS_SEGMENT_COUNT = 3;
  // One less than the number of segments; it also fixes the two entries per column in the arrays
  // below.
  s.intersections = 2;
  s.ETS_COLUMN_CAPACITY = s.ETS_COLUMN_COUNT = rows;
  s.ETSS.assign(rows, 2.0f);
  s.ETSR.assign(rows, 0.5f);
  s.ETSX.assign(rows, 3.0f);
  s.IETS.resize(rows);
  for (int k = 1; k <= rows; ++k) s.IETS[static_cast<std::size_t>(k - 1)] = k;
  s.PXDP.resize(2 * static_cast<std::size_t>(rows));
  s.PETM.resize(2 * static_cast<std::size_t>(rows));
  // Each column's two breakpoints lie side by side. Depth 1 of 3 is 0.333, between 0.3 and 0.6, so
  // the head falls in the middle segment: 0.7 - 0.4 x 0.0333 / 0.3 = 0.656 of the full rate.
  for (std::size_t k = 0; k < static_cast<std::size_t>(rows); ++k) {
    s.PXDP[2 * k] = 0.3f;
    s.PXDP[2 * k + 1] = 0.6f;
    s.PETM[2 * k] = 0.7f;
    s.PETM[2 * k + 1] = 0.3f;
  }
  s.pxdp_origins.resize(2);
  s.petm_origins.resize(2);
  for (auto _ : state) sim::ETS_FORMULATE();
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ets_formulate)->Unit(benchmark::kMillisecond);

}  // namespace
