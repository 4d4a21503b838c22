/*
 * Builds a small layered model directly in the shared simulator state and gives tests short access
 * to its equations and list file. The grid step must come first, because the head, matrix and
 * right-hand side helpers work on the arrays it allocates. Connectivity is gathered in local
 * vectors, copied to the 1-based IA and JA, and then used to mark vertical connections and size
 * the matrix.
 */
#include "boundary_fixture.h"

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

void boundary_test::grid(int nlay, int nrow, int ncol, std::vector<double> elevations, int network_nodes) {
  auto& d = sim::global_dimensions;
  auto& c = sim::global_connectivity;
  auto& cells = sim::global_cell_arrays;
  d.NLAY = nlay;
  d.NROW = nrow;
  d.NCOL = ncol;
  d.NODES = nlay * nrow * ncol;
  d.NEQS = d.NODES + network_nodes;
  d.IVSD = -1;
  d.UNSTRUCTURED_FLAG = 0;
  // Default layers are 10 thick: two layers give 20, 10, 0. A caller's own list needs nlay + 1
  // values, top down.
  if (elevations.empty()) {
    for (int k = 0; k <= nlay; ++k) elevations.push_back(10.0 * (nlay - k));
  }
  const int per_layer = nrow * ncol;
  std::vector<int> ia = {1}, ja;
  std::vector<int> vertical;
  for (int n = 1; n <= d.NODES; ++n) {
    // Zero-based layer, row and column: in a 2 x 2 x 3 grid, node 8 gives k 1, i 0, j 1.
    const int k = (n - 1) / per_layer, i = ((n - 1) % per_layer) / ncol, j = (n - 1) % ncol;
    // The diagonal goes first in its row, which diagonal() relies on; neighbours follow in
    // ascending order, so node 5 of a 1 x 3 x 3 grid lists 5, 2, 4, 6, 8.
    ja.push_back(n);
    if (k > 0) ja.push_back(n - per_layer);
    if (i > 0) ja.push_back(n - ncol);
    if (j > 0) ja.push_back(n - 1);
    if (j < ncol - 1) ja.push_back(n + 1);
    if (i < nrow - 1) ja.push_back(n + ncol);
    if (k < nlay - 1) ja.push_back(n + per_layer);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  for (int n = d.NODES + 1; n <= d.NEQS; ++n) {
    ja.push_back(n);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  d.NJA = static_cast<int>(ja.size());
  c.IA.allocate(ia.size());
  std::copy(ia.begin(), ia.end(), c.IA.begin());
  c.JA.allocate(ja.size());
  std::copy(ja.begin(), ja.end(), c.JA.begin());
  ASSERT_TRUE(sim::build_connection_maps().ok());
  c.VERT_CONNECT_INDEX.allocate(static_cast<std::size_t>(d.NJAS), 0);
  for (int n = 1; n <= d.NODES; ++n) {
    // Starts one past IA(n) to skip the diagonal.
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      if (std::abs(c.JA(p) - n) == per_layer && per_layer > 0 && nlay > 1) {
        c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) = 1;
      }
    }
  }
  c.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay + 1), 0, 0);
  for (int k = 1; k <= nlay; ++k) c.LAST_NODE_IN_LAYER(k) = k * per_layer;
  const auto neqs = static_cast<std::size_t>(d.NEQS);
  cells.IBOUND.allocate(neqs, 1);
  cells.HNEW.allocate(neqs, 0.0);
  cells.TOP.allocate(neqs, 0.0);
  cells.BOT.allocate(neqs, 0.0);
  // Network equations keep top and bottom 0; tests describe their geometry elsewhere.
  for (int n = 1; n <= d.NODES; ++n) {
    const int k = (n - 1) / per_layer;
    cells.TOP(n) = elevations[static_cast<std::size_t>(k)];
    cells.BOT(n) = elevations[static_cast<std::size_t>(k + 1)];
  }
  cells.AREA.allocate(neqs, 1.0);
  cells.RIGHT_HAND_SIDE.allocate(neqs, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  cells.WORK_BUFFER.allocate(neqs, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(neqs, 0.0);
  auto& t = sim::time_discretization;
  t.PERLEN.allocate(2, 10.0f);
  t.NSTP.allocate(2, 1);
  t.TSMULT.allocate(2, 1.0f);
  t.STEADY_STATE_FLAGS.allocate(2, 0);
  t.DELT = 1.0;
  t.PERTIM = 1.0;
  t.TOTIM = 1.0;
  sim::budget_accumulators.zero_rows();
  sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
}

void boundary_test::heads(double h) { sim::global_cell_arrays.HNEW.fill(h); }

double boundary_test::diagonal(int n) {
  return sim::global_cell_arrays.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(n));
}

double boundary_test::rhs(int n) { return sim::global_cell_arrays.RIGHT_HAND_SIDE(n); }

void boundary_test::clear_equations() {
  sim::global_cell_arrays.MATRIX_COEFFICIENTS.fill(0.0);
  sim::global_cell_arrays.RIGHT_HAND_SIDE.fill(0.0);
}

// A `first` at or past the end yields an empty list.
std::vector<std::string> boundary_test::lines_from(std::size_t first) {
  std::vector<std::string> all = listing();
  std::vector<std::string> out;
  for (std::size_t i = first; i < all.size(); ++i) out.push_back(rtrim(all[i]));
  return out;
}
