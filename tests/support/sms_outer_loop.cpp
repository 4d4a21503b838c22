/*
 * Builds a one-row layered model in the simulator's shared global state, assembles its flow
 * equations and drives the solver over them. The model has to be built first; fixed heads are then
 * set on it, and a formulate callback fills the matrix and right-hand side from the current HNEW.
 * The Richards formulation works out relative permeabilities and leaves the assembly to the plain
 * conductance routine. The outer loop and the residual check take the same kind of callback. Since
 * the model lives in globals, building a new one replaces the previous one.
 */
#include "support/sms_outer_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/solvers/sms.h"

namespace sim_test {

namespace {

std::size_t size_of(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

}  // namespace

void make_layered_row_model(const row_model_options& options) {
  using namespace sim;
  // Kept across the reset, so a listing unit that the caller has already set stays in use.
  const int list_unit = global_dimensions.LIST_UNIT;
  reset_model_state();
  bcf_flow_properties = bcf_flow_properties_record{};
  global_dimensions.LIST_UNIT = list_unit;

  const int L = options.layers, C = options.columns, N = L * C;
  global_dimensions_record& g = global_dimensions;
  g.NLAY = L;
  g.NROW = 1;
  g.NCOL = C;
  g.NODES = N;
  g.NEQS = N;
  g.UNSTRUCTURED_FLAG = options.unstructured ? 1 : 0;
  g.IVSD = -1;

  // Rows: the node, then up, left, right, down (ascending).
  std::vector<int> ia{1}, ja;
  for (int n = 1; n <= N; ++n) {
    // With two layers of 3 columns, node 5 gives k = 2 and j = 2, and its row is 5, 2, 4, 6. IA is
    // 1-based and has one entry more than there are nodes, so row n ends just before IA(n + 1),
    // the last row included.
    const int k = (n - 1) / C + 1, j = n - (k - 1) * C;
    ja.push_back(n);
    if (k > 1) ja.push_back(n - C);
    if (j > 1) ja.push_back(n - 1);
    if (j < C) ja.push_back(n + 1);
    if (k < L) ja.push_back(n + C);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  g.NJA = static_cast<int>(ja.size());
  global_connectivity_record& c = global_connectivity;
  c.IA.allocate(ia.size());
  c.JA.allocate(ja.size());
  std::copy(ia.begin(), ia.end(), c.IA.begin());
  std::copy(ja.begin(), ja.end(), c.JA.begin());
  // Reads the IA and JA just filled, and has to come before the arrays below, which are sized by
  // NJAS and addressed through SYMMETRIC_INDEX.
  build_connection_maps();

  c.VERT_CONNECT_INDEX.allocate(size_of(g.NJAS), 0);
  c.GEOMETRIC_FACTOR.allocate(size_of(g.NJAS), options.geometric_factor);
  // Neighbours whose numbers differ by C lie one above the other. This holds for C = 1 too, as
  // such a grid has no left or right neighbours.
  for (int n = 1; n <= N; ++n)
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p)
      if (std::abs(c.JA(p) - n) == C && L > 1) c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) = 1;
  c.NODE_LAYER.allocate(size_of(N));
  // Indexed from 0 with entry 0 left at 0, so that layer k runs from LAST_NODE_IN_LAYER(k - 1) + 1
  // to LAST_NODE_IN_LAYER(k) for layer 1 as well.
  c.LAST_NODE_IN_LAYER.allocate(size_of(L + 1), 0, 0);
  for (int k = 1; k <= L; ++k) c.LAST_NODE_IN_LAYER(k) = k * C;
  for (int n = 1; n <= N; ++n) c.NODE_LAYER(n) = (n - 1) / C + 1;

  global_cell_arrays_record& cells = global_cell_arrays;
  cells.IBOUND.allocate(size_of(N), 1);
  cells.HNEW.allocate(size_of(N), options.start_head);
  cells.TOP.allocate(size_of(N));
  cells.BOT.allocate(size_of(N));
  for (int n = 1; n <= N; ++n) {
    const int k = c.NODE_LAYER(n);
    cells.TOP(n) = options.top - (k - 1) * options.thickness;
    cells.BOT(n) = cells.TOP(n) - options.thickness;
  }
  cells.MATRIX_COEFFICIENTS.allocate(size_of(g.NJA), 0.0);
  cells.RIGHT_HAND_SIDE.allocate(size_of(N), 0.0);
  cells.CELL_SATURATION.allocate(size_of(N), 1.0);

  global_options.NOVFC = 1;
  bcf_flow_properties.LAYCON.allocate(size_of(L), options.layer_type);
}

void set_fixed_head(int n, double head) {
  sim::global_cell_arrays.IBOUND(n) = -1;
  sim::global_cell_arrays.HNEW(n) = head;
}

conductance_function constant_conductance(double value) {
  return [value](int, int, int) { return value; };
}

void formulate_conductances(const conductance_function& conductance,
                            std::span<const double> sources) {
  using namespace sim;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  auto& A = cells.MATRIX_COEFFICIENTS;
  A.fill(0.0);
  cells.RIGHT_HAND_SIDE.fill(0.0);
  cells.CONNECTION_FACTORS.allocate(size_of(global_dimensions.NJAS), 1.0);
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    // Nodes beyond the end of sources keep a right-hand side of zero.
    if (n <= static_cast<int>(sources.size())) cells.RIGHT_HAND_SIDE(n) = -sources[static_cast<std::size_t>(n - 1)];
    if (cells.IBOUND(n) == 0) continue;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      // Each connection is taken once, from its lower node, and written to both rows. A
      // conductance of 2 adds 2 to the two off-diagonals and takes 2 from the two diagonals, so
      // row sums stay zero. Only IBOUND 0 is skipped: fixed-head nodes get their rows too.
      if (m < n || cells.IBOUND(m) == 0) continue;
      const double value = conductance(c.SYMMETRIC_INDEX(p), n, m);
      A(p) += value;
      A(c.TRANSPOSE_POSITION(p)) += value;
      A(c.IA(n)) -= value;
      A(c.IA(m)) -= value;
    }
  }
}

void formulate_richards(std::span<const double> sources) {
  using namespace sim;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& laycon = bcf_flow_properties.LAYCON;
  const auto richards = [&](int k) { return laycon(k) == 4 || laycon(k) == 5; };

  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (!richards(k)) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      if (cells.IBOUND(n) != 0)
        BCF_SATURATED_FRACTION(n, cells.HNEW(n), cells.TOP(n) - cells.BOT(n), cells.BOT(n),
                               cells.CELL_SATURATION(n), k);
  }
  if (global_options.RICHARDS_LAYER_FLAG == 1) {
    cells.NODE_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NEQS), 1.0);
    cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NJAS), 1.0);
    for (int k = 1; k <= global_dimensions.NLAY; ++k) {
      for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
        if (cells.IBOUND(n) == 0 || !richards(k)) continue;
        BCF_RELATIVE_PERMEABILITY(n, cells.CELL_SATURATION(n), cells.NODE_RELATIVE_PERMEABILITY(n), k);
      }
    }
    // A separate pass, because a connection may need the relative permeability of either end and
    // the other node can lie in a later layer.
    for (int k = 1; k <= global_dimensions.NLAY; ++k) {
      for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
        if (cells.IBOUND(n) == 0) continue;
        for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
          const int m = c.JA(p);
          if (m < n) continue;
          const int s = c.SYMMETRIC_INDEX(p);
          // The end with the higher head is upstream; on equal heads it is n.
          const int u = cells.HNEW(m) > cells.HNEW(n) ? m : n;
          const int high = cells.BOT(m) > cells.BOT(n) ? m : n;
          if (std::abs(cells.BOT(m) - cells.BOT(n)) < SMS_LEVEL_BOTTOMS || u == high) {
            cells.CONNECTION_RELATIVE_PERMEABILITY(s) = cells.NODE_RELATIVE_PERMEABILITY(u);
          } else if (richards(k)) {
            // The upstream cell is the lower one here, so its head is measured against the higher
            // cell. With bottoms at 0 and -10, a thickness of 10 and a head of 4 in the lower
            // cell, the saturation is that of a head of 4 in the cell from 0 to 10.
            double saturation = 0.0;
            BCF_SATURATED_FRACTION(n, cells.HNEW(u), cells.TOP(high) - cells.BOT(high),
                                   cells.BOT(high), saturation, k);
            BCF_RELATIVE_PERMEABILITY(n, saturation, cells.CONNECTION_RELATIVE_PERMEABILITY(s), k);
          }
        }
      }
    }
  }
  formulate_conductances(
      [&](int K, int n, int) {
        // n is the lower-numbered node, so a vertical connection follows the layer type of its
        // upper cell.
        const int k = c.NODE_LAYER(n);
        const double factor = c.GEOMETRIC_FACTOR(K);
        if (!richards(k) || !cells.CONNECTION_RELATIVE_PERMEABILITY.allocated()) return factor;
        if (c.VERT_CONNECT_INDEX(K) == 1 && global_options.CONSTANTCV == 1) return factor;
        return factor * cells.CONNECTION_RELATIVE_PERMEABILITY(K);
      },
      sources);
}

std::vector<double> formulated_residual(const std::function<void()>& formulate,
                                        std::span<const double> heads) {
  using namespace sim;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const std::vector<double> saved(cells.HNEW.begin(), cells.HNEW.end());
  // The trial heads stay in HNEW until the product below is done, since both formulate and the
  // product read them. There must be no more of them than HNEW has entries.
  std::copy(heads.begin(), heads.end(), cells.HNEW.begin());
  formulate();
  std::vector<double> residual(size_of(global_dimensions.NEQS), 0.0);
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    double row = -cells.RIGHT_HAND_SIDE(n);
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) row += cells.MATRIX_COEFFICIENTS(p) * cells.HNEW(c.JA(p));
    residual[static_cast<std::size_t>(n - 1)] = row;
  }
  release_iteration_arrays();
  std::copy(saved.begin(), saved.end(), cells.HNEW.begin());
  return residual;
}

outer_loop_result run_outer_iterations(const std::function<void()>& formulate, int list_unit,
                                       int kstp, int kper) {
  using namespace sim;
  outer_loop_result result;
  for (int kiter = 1; kiter <= sms_controls.MXITER; ++kiter) {
    formulate();
    ++result.formulate_calls;
    SMS_OUTER_ITERATION(list_unit, kiter, result.converged, kstp, kper);
    int damping_steps = 0;
    while (sms_controls.BACKTRACK_FLAG == 1) {
      // The solver damps at most NUMTRACK times per outer iteration; more
      // would loop for ever.
      if (++damping_steps > std::max(sms_controls.NUMTRACK, 0)) {
        // With NUMTRACK = 2 the third request in one outer iteration ends up here; a negative
        // NUMTRACK counts as 0.
        ADD_FAILURE() << "more than NUMTRACK damping steps in outer iteration " << kiter;
        return result;
      }
      ++result.backtracks;
      formulate();
      ++result.formulate_calls;
      SMS_OUTER_ITERATION(list_unit, kiter, result.converged, kstp, kper);
    }
    // Set only once damping is over, so the early return above reports the last iteration that was
    // finished.
    result.outer_iterations = kiter;
    if (result.converged == 1) break;
  }
  return result;
}

}  // namespace sim_test
