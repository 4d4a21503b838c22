// The flow-property formulation of one outer iteration.

#include "simulator/flow/formulate.h"

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/flow/wet_dry.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// A negative count becomes 0; converted straight to size_t it would wrap to a huge allocation.
std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// Bottoms closer than this count as level (single-precision 0.01).
constexpr double LEVEL_BOTTOMS = widen(0.01f);
// Head step of the storage derivative and its floor (single precision).
constexpr double STORAGE_STEP = widen(1.0e-4f);
// Where the saturation does not change over the head step the difference quotient is 0, and this
// floor keeps the derivative just above it.
constexpr double STORAGE_DERIVATIVE_FLOOR = widen(1.0e-20f);

// Types 1 and 3 rebuild their horizontal conductance from the current heads. Type 2 is absent here
// but present in has_convertible_storage, and type 1 the reverse, so the two tests can't stand in
// for each other.
bool is_convertible(int type) { return type == 1 || type == 3; }
bool is_richards(int type) { return type == 4 || type == 5; }
bool has_convertible_storage(int type) { return type == 2 || type == 3; }

// Sets C on position p and its transpose.
inline void set_conductance(model_array<double>& A, const global_connectivity_record& c, int p,
                            double value) {
  // Both entries must stay equal: the diagonals are summed row by row, and water leaving one node
  // has to arrive at the other.
  A(p) = value;
  A(c.TRANSPOSE_POSITION(p)) = value;
}

// Step 1.
void wet_dry_and_saturation(int iteration, int time_step, int period) {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    const int type = f.LAYCON(k);
    if (is_convertible(type)) {
      // Local copies go to the call, so nothing it does to its arguments can reach the loop
      // counter or the caller's values.
      int layer = k, it = iteration, step = time_step, per = period;
      BCF_WET_DRY_CELLS(layer, it, step, per);
    } else if (is_richards(type)) {
      // This changes the global option for the whole model, not just this layer. Because step 1
      // visits all layers before step 3 starts, one type 5 layer makes step 3 scale the vertical
      // connections of type 4 layers too, wherever they lie.
      if (type == 5) global_options.CONSTANTCV = 0;
      for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
        if (cells.IBOUND(n) == 0) continue;
        BCF_SATURATED_FRACTION(n, cells.HNEW(n), cells.TOP(n) - cells.BOT(n), cells.BOT(n),
                               cells.CELL_SATURATION(n), k);
      }
    }
  }
}

// Step 2.
void relative_permeabilities() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  const int nodes = global_dimensions.NODES;
  // Both arrays start at 1.0, the neutral factor. Network nodes and nodes outside Richards layers
  // keep it, so they can serve as upstream nodes below without a special case.
  cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(count(global_dimensions.NJAS), 1.0);
  cells.NODE_RELATIVE_PERMEABILITY.allocate(count(global_dimensions.NEQS), 1.0);
  auto& node_kr = cells.NODE_RELATIVE_PERMEABILITY;
  auto& connection_kr = cells.CONNECTION_RELATIVE_PERMEABILITY;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (!is_richards(f.LAYCON(k))) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      if (cells.IBOUND(n) != 0) BCF_RELATIVE_PERMEABILITY(n, cells.CELL_SATURATION(n), node_kr(n), k);
  }
  // A second pass is needed because a connection may take its value from a node in a deeper layer,
  // whose permeability must already be there.
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    const bool richards = is_richards(f.LAYCON(k));
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        // Taking only m > n handles each connection once, from its lower-numbered node; m > nodes
        // leaves out network nodes.
        if (m <= n || m > nodes || cells.IBOUND(m) == 0) continue;
        const int s = c.SYMMETRIC_INDEX(p);
        // u is the upstream node by head and g the one with the higher bottom; ties go to n in
        // both. With bottoms 10 (n) and 12 (m) and heads 15 and 13, u is n and g is m, so the
        // saturation is taken at head 15 in m's geometry, above bottom 12.
        const int u = cells.HNEW(m) > cells.HNEW(n) ? m : n;
        const int g = cells.BOT(m) > cells.BOT(n) ? m : n;
        if (std::abs(cells.BOT(m) - cells.BOT(n)) < LEVEL_BOTTOMS || u == g) {
          connection_kr(s) = node_kr(u);
        } else if (richards) {
          // Water rises from the lower-lying node into the higher one: the
          // higher node's saturation at the upstream head.
          double saturation = 0.0;
          BCF_SATURATED_FRACTION(n, cells.HNEW(u), cells.TOP(g) - cells.BOT(g), cells.BOT(g), saturation, k);
          BCF_RELATIVE_PERMEABILITY(n, saturation, connection_kr(s), k);
        } else {
          // Outside Richards layers nothing scales the conductance.
          connection_kr(s) = 1.0;
        }
      }
    }
  }
}

// Step 3.
void conductances() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  auto& A = cells.MATRIX_COEFFICIENTS;
  const int nodes = global_dimensions.NODES;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    const int type = f.LAYCON(k);
    if (type == 5) global_options.CONSTANTCV = 0;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        if (m <= n || m > nodes || cells.IBOUND(m) == 0) continue;
        const int s = c.SYMMETRIC_INDEX(p);
        const int vertical = c.VERT_CONNECT_INDEX(s);
        double C = c.GEOMETRIC_FACTOR(s);
        if (is_convertible(type)) {
          // A vertical connection (code 1) of a convertible layer keeps its stored factor here;
          // step 4 may replace it.
          if (vertical == 0 || vertical == 2) {
            double K = 0.0;
            BCF_INTERBLOCK_CONDUCTIVITY(p, n, m, k, c.CL1(s), c.CL2(s), K, cells.WORK_BUFFER, 1.0, 1.0);
            C *= K;
          }
        } else if (is_richards(type)) {
          // With CONSTANTCV 1 vertical connections stay unscaled. The type tested is that of the
          // lower-numbered node's layer, so a Richards layer below a layer of another type does
          // not scale the connection between them.
          if (!(vertical == 1 && global_options.CONSTANTCV == 1)) C *= cells.CONNECTION_RELATIVE_PERMEABILITY(s);
        }
        set_conductance(A, c, p, C);
      }
    }
  }
}

// Step 4: vertical conductances of connections touching a convertible layer,
// from the current saturated thickness of the upper cell.
void vertical_conductances() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  auto& A = cells.MATRIX_COEFFICIENTS;
  const int nodes = global_dimensions.NODES;
  const bool unstructured = global_dimensions.UNSTRUCTURED_FLAG == 1;
  const bool cv_correction = global_options.NOCVCORRECTION == 0;
  for (int k = 1; k < global_dimensions.NLAY; ++k) {
    const int type = f.LAYCON(k);
    if (!is_convertible(type) && !is_convertible(f.LAYCON(k + 1))) continue;
    const bool finite_element = f.FINITE_ELEMENT_LAYER(k) != 0;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        if (m <= n || m > nodes || cells.IBOUND(m) == 0) continue;
        const int s = c.SYMMETRIC_INDEX(p);
        if (c.VERT_CONNECT_INDEX(s) != 1) continue;
        // The layer the lower node lies in, whatever the numbering skips.
        const int km = layer_of_node(m, k);
        // As at input: an anisotropy of 0 (or not above 1.0E-20) gives a
        // vertical conductivity of 0, not HK / 0.
        const float kv_n = lpf_vertical_conductivity(n, f.LAYVKA(k));
        const float kv_m = lpf_vertical_conductivity(m, f.LAYVKA(km));
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // values. A skipped connection keeps the value from step 3.
        if (!(kv_n > 0.0f) || !(kv_m > 0.0f)) continue;
        double top_n = f.THICKSTRT_LAYER(k) != 0 ? widen(cells.STRT(n)) : cells.TOP(n);
        // Outside types 0 and 2 only the part below the head conducts. With top 20, bottom 10,
        // head 16 and kv_n 0.5, r1 is (16 - 10) * 0.5 / 0.5 = 6.
        if (type != 0 && type != 2) top_n = std::min(top_n, cells.HNEW(n));
        const double top_m = f.THICKSTRT_LAYER(km) != 0 ? widen(cells.STRT(m)) : cells.TOP(m);
        const float r1 = to_single((top_n - cells.BOT(n)) * 0.5 / widen(kv_n));
        float t2 = to_single((top_m - cells.BOT(m)) * 0.5);
        const int type_m = f.LAYCON(km);
        // When the lower cell's head is below its top, the correction drops that cell's half from
        // the series. With r1 = 6, r2 = 2, no confining bed and area 100, C is 100 / 8 = 12.5;
        // with the correction it is 100 / 6, about 16.7.
        if (cv_correction && type_m != 0 && type_m != 2 && top_m > cells.HNEW(m)) t2 = 0.0f;
        const float r2 = t2 / kv_m;
        const double area = unstructured ? widen(c.FAHL(s)) : cells.AREA(n);
        float rc = 0.0f;
        // The confining bed fills the gap between the upper cell's bottom and the lower cell's
        // top, and its resistance uses that full thickness.
        if (cells.LAYCBD(k) != 0) {
          if (!(f.VKCB(n) > 0.0f)) continue;
          rc = to_single((cells.BOT(n) - cells.TOP(m)) / widen(f.VKCB(n)));
        }
        double C = 0.0;
        // The averaged form needs every resistance positive; a zero one (the
        // corrected lower half-cell) adds nothing in series, so the series
        // form stands for it.
        const bool averaged = finite_element && r1 > 0.0f && r2 > 0.0f && (cells.LAYCBD(k) == 0 || rc > 0.0f);
        // The averaged form takes the mean of the separate conductances: r1 = 6, r2 = 2 and area
        // 100 give 100 * 0.5 * (1/6 + 1/2), about 33.3, against 12.5 in series.
        if (averaged) {
          C = cells.LAYCBD(k) != 0
                  ? area * (1.0 / widen(r1) + 1.0 / widen(r2) + 1.0 / widen(rc)) / 3.0
                  : area * 0.5 * (1.0 / widen(r1) + 1.0 / widen(r2));
        } else {
          C = area / widen(r1 + r2 + rc);
        }
        set_conductance(A, c, p, C);
      }
    }
  }
}

// Step 5.
void diagonals() {
  // Must follow steps 3 and 4, since step 4 overwrites off-diagonal entries. Subtracting keeps
  // whatever the diagonal already holds. The loop runs to NEQS, so network rows are summed as
  // well.
  const auto& c = global_connectivity;
  auto& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  const int neqs = global_dimensions.NEQS;
  for (int n = 1; n <= neqs; ++n) {
    double sum = 0.0;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) sum += A(p);
    A(c.IA(n)) -= sum;
  }
}

// Step 6.
void storage(int k, double r) {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  auto& A = cells.MATRIX_COEFFICIENTS;
  auto& B = cells.RIGHT_HAND_SIDE;
  const int type = f.LAYCON(k);
  for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
    if (cells.IBOUND(n) == 0) continue;
    double& D = A(c.IA(n));
    const double h = cells.HNEW(n), h0 = cells.HEAD_OLD(n), top = cells.TOP(n);
    // Each side of the top uses its own capacity. With top 10, h0 = 12, h = 9, s1 = 1 and s2 = 20,
    // D drops by 20 and B by 1 * 2 + 20 * 10 = 202; the row then gives -20 * 9 + 202 = 22, the
    // water released by 2 units of head above the top and 1 below.
    if (has_convertible_storage(type)) {
      const double s1 = widen(f.PRIMARY_STORAGE(n)) * r;
      const double s2 = widen(f.SECONDARY_STORAGE(n)) * r;
      const double snew = h > top ? s1 : s2;
      const double sold = h0 > top ? s1 : s2;
      D -= snew;
      B(n) -= sold * (h0 - top) + snew * top;
    } else if (is_richards(type)) {
      const double b = top - cells.BOT(n);
      const double S = cells.CELL_SATURATION(n);
      const double S0 = cells.CELL_SATURATION_OLD(n);
      const double Sy = widen(f.SECONDARY_STORAGE(n));
      const double Ss = widen(f.PRIMARY_STORAGE(n));
      double Sp = 0.0;
      BCF_SATURATED_FRACTION(n, h + STORAGE_STEP, b, cells.BOT(n), Sp, k);
      // The saturation's slope by a forward difference, already divided by the time step through
      // r.
      const double g = std::max(STORAGE_DERIVATIVE_FLOOR, (Sp - S) / STORAGE_STEP) * r;
      const double q = g * Ss * (h - h0) + S * r * Ss;
      D -= b * g * Sy + q;
      // A Newton form: the g and q terms on the diagonal cancel those here when multiplied by the
      // current h. What remains is the storage change itself, (S - S0) * b * Sy + S * Ss * (h -
      // h0), over the time step, so D and B must be changed together.
      B(n) = B(n) - b * g * Sy * h + (S - S0) * r * b * Sy + S * r * Ss * (h - h0) - q * h;
    } else {
      const double s1 = widen(f.PRIMARY_STORAGE(n)) * r;
      D -= s1;
      B(n) -= s1 * h0;
    }
  }
}

// Step 7.
void vertical_flow_correction() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  auto& f = bcf_flow_properties;
  const auto& A = cells.MATRIX_COEFFICIENTS;
  auto& B = cells.RIGHT_HAND_SIDE;
  const int nodes = global_dimensions.NODES;
  f.VFC_HEAD.allocate(count(nodes), 0.0);
  // All heads are filled before any correction is applied; the loop below then changes only the
  // right-hand side.
  for (int n = 1; n <= nodes; ++n) f.VFC_HEAD(n) = vfc_head(cells.HNEW(n), cells.TOP(n));
  for (int k = 2; k <= global_dimensions.NLAY; ++k) {
    if (!has_convertible_storage(f.LAYCON(k))) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        // Here the connection is taken from the lower cell, so m < n picks the cell above; it also
        // shuts out network nodes, which are numbered after the grid.
        if (m >= n || c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) != 1 || cells.IBOUND(m) == 0) continue;
        // Moves the driving head of the lower cell from HNEW to VFC_HEAD. Leaving the smoothing
        // aside, with top 10, head 7, upper head 15 and conductance 2, q is 6 and the flow falls
        // from 2 * 8 = 16 to 2 * 5 = 10. The opposite signs in the two rows conserve water.
        const double q = (f.VFC_HEAD(n) - cells.HNEW(n)) * A(p);
        B(n) += q;
        B(m) -= q;
      }
    }
  }
}

}  // namespace

// Well above the top this comes close to the head itself and the correction fades out; well below,
// it comes close to the top.
double vfc_head(double head, double top) {
  double ramp = 0.0;
  BCF_SMOOTH_RAMP(head - top, ramp);
  return top + ramp;
}

// o is a reference, so the test before step 4 sees a CONSTANTCV that step 1 or 3 has just cleared.
void BCF_FORMULATE(int& iteration, int& time_step, int& period) {
  const auto& o = global_options;
  const auto& f = bcf_flow_properties;
  wet_dry_and_saturation(iteration, time_step, period);                        // 1
  // Step 3 reads the connection values for every Richards layer, so this has to create them first.
  if (o.RICHARDS_LAYER_FLAG == 1 || o.CLN_UNIT > 0) relative_permeabilities();  // 2
  conductances();                                                              // 3
  // Only the layer-property input has the vertical arrays; a BCF model keeps
  // the conductances of step 3.
  if (global_dimensions.NLAY > 1 && o.CONSTANTCV == 0 && f.LAYTYP.allocated())
    vertical_conductances();                                                   // 4
  diagonals();                                                                 // 5
  if (time_discretization.STEADY_STATE_FLAGS(period) == 0) {                   // 6
    const double r = 1.0 / time_discretization.DELT;
    for (int k = 1; k <= global_dimensions.NLAY; ++k) storage(k, r);
  }
  // Last, because it needs the final vertical conductances in the matrix.
  if (o.NOVFC != 1) vertical_flow_correction();                                // 7
}

}  // namespace sim
