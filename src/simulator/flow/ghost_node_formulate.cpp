/*
 * Refreshes, from the current heads, the contributor factors of the active ghost-node entries and
 * the conductance between their nodes n and m. Each pass runs only when its flag is set, factors
 * first, and both get the ghost head from ghost_node_head. Where a relative saturation is needed,
 * it is the ghost node's own unless the other node has the higher head. Results overwrite the
 * shared correction record and adjust the global matrix in place, so the n-m coefficients must
 * already be there when GNC_FORMULATE runs.
 */
#include "simulator/flow/ghost_node_formulate.h"

#include <algorithm>
#include <vector>

#include "simulator/core/ghost_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// The single-precision 1.0E-10 below which a cell thickness is not taken.
constexpr double smallest_thickness = static_cast<double>(1.0e-10f);

// Layer k holds the nodes after the last one of layer k - 1 up to its own last one. A result of 0
// means no layer holds n, and fraction_at then uses the linear curve.
int layer_of(int n) {
  const global_connectivity_record& c = global_connectivity;
  for (int k = 1; k <= global_dimensions.NLAY; ++k)
    if (c.LAST_NODE_IN_LAYER(k - 1) < n && n <= c.LAST_NODE_IN_LAYER(k)) return k;
  return 0;
}

// Saturated fraction of grid node n at head h.
float fraction_at(int n, double h) {
  const global_cell_arrays_record& c = global_cell_arrays;
  // The floor keeps the division by d finite for a cell of no or negative thickness.
  const double d = std::max(c.TOP(n) - c.BOT(n), smallest_thickness);
  const int layer = layer_of(n);
  if (layer == 0) return to_single(smoothed_linear_saturation(h, d, c.BOT(n)));
  double s = 0.0;
  BCF_SATURATED_FRACTION(n, h, d, c.BOT(n), s, layer);
  return to_single(s);
}

void factors_from_saturations(gnc_corrections_record& g) {
  const global_cell_arrays_record& c = global_cell_arrays;
  const int cc = g.GNC_CONTRIBUTOR_COUNT;
  std::vector<float> weighted(static_cast<std::size_t>(cc) + 1, 0.0f);
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i);
    // Network nodes have no cell thickness to saturate.
    if (n > global_dimensions.NODES) continue;
    const double hg = ghost_node_head(i);
    const float sg = fraction_at(n, hg);
    double total = 0.0;
    for (int j = 1; j <= cc + 1; ++j) {
      // Slot cc + 1 is n itself: its weight enters the total but no factor is stored for it. With
      // weights 2 and 1 for two contributors and 1 for n, the factors are 0.5 and 0.25.
      const int node = j <= cc ? g.contributor(i, j) : n;
      const float s = c.HNEW(node) > hg ? to_single(c.CELL_SATURATION(node)) : sg;
      weighted[static_cast<std::size_t>(j - 1)] = g.saturated_conductance(i, j) * s;
      total += widen(weighted[static_cast<std::size_t>(j - 1)]);
    }
    for (int j = 1; j <= cc; ++j)
      g.factor(i, j) = total == 0.0 ? 0.0f : to_single(widen(weighted[static_cast<std::size_t>(j - 1)]) / total);
  }
}

// Moves the conductance at position p (row n, column m) by e, both diagonals
// taking the opposite change.
void shift_conductance(int p, int n, int m, double e) {
  global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& g = global_connectivity;
  // Row n and row m each gain e off the diagonal and lose it on the diagonal, so their row sums do
  // not change.
  c.MATRIX_COEFFICIENTS(p) += e;
  c.MATRIX_COEFFICIENTS(g.TRANSPOSE_POSITION(p)) += e;
  c.MATRIX_COEFFICIENTS(g.IA(n)) -= e;
  c.MATRIX_COEFFICIENTS(g.IA(m)) -= e;
}

void conductance_at_ghost_head(gnc_corrections_record& g) {
  global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int nodes = global_dimensions.NODES;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    bool all_active = c.IBOUND(n) != 0 && c.IBOUND(m) != 0;
    for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT && all_active; ++j)
      all_active = c.IBOUND(g.contributor(i, j)) != 0;
    if (!all_active) continue;
    const int p = gnc_connection_position(n, m);
    if (p == 0) continue;
    const int s = cn.SYMMETRIC_INDEX(p);
    if (cn.VERT_CONNECT_INDEX(s) != 0 && cn.VERT_CONNECT_INDEX(s) != 2) continue;
    const int layer = g.GNC_LAYER[static_cast<std::size_t>(i - 1)];
    if (layer == 0) continue;
    const int t = f.LAYCON(layer);
    if ((t == 1 || t == 3) && n <= nodes && m <= nodes) {
      double hg = ghost_node_head(i);
      // Type 3 stops gaining transmissivity at the cell top, type 1 does not. With bottom 0, top
      // 10, HK 2 and ghost head 12, type 3 gives 20 and type 1 gives 24.
      if (t != 1) hg = std::min(hg, c.TOP(n));
      const double e = hg - c.BOT(n);
      c.WORK_BUFFER(n) = e <= 0.0 ? 0.0f : to_single(widen(f.HK(n)) * e);
      double k = 0.0;
      BCF_INTERBLOCK_CONDUCTIVITY(p, n, m, layer, cn.CL1(s), cn.CL2(s), k, c.WORK_BUFFER, 1.0, 1.0);
      // The shift is new minus old, so the coefficient ends at k times the geometric factor: from
      // 5 to 3, both diagonals rise by 2.
      shift_conductance(p, n, m, k * cn.GEOMETRIC_FACTOR(s) - c.MATRIX_COEFFICIENTS(p));
    } else if ((t == 4 || t == 5) && n <= nodes) {
      const double hg = ghost_node_head(i);
      const float sg = fraction_at(n, hg);
      const double saturation = c.HNEW(m) > hg ? c.CELL_SATURATION(m) : widen(sg);
      const double k = widen(to_single(c.MATRIX_COEFFICIENTS(p))) - widen(to_single(saturation * cn.GEOMETRIC_FACTOR(s)));
      shift_conductance(p, n, m, -k);
    }
  }
}

}  // namespace

void GNC_FORMULATE() {
  gnc_corrections_record& g = gnc_corrections;
  if (g.IFLALPHAn != 0) factors_from_saturations(g);
  if (g.I2Kn != 0) conductance_at_ghost_head(g);
}

}  // namespace sim
