// Immobile-domain terms of the dual-porosity flow package and their coupling
// to the solution (dpf_package.h).

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/solvers/sms_newton.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Perturbation of the storage derivative and its floor, and the perturbation
// of the transfer derivative: single-precision constants, widened.
constexpr double STORAGE_PERTURBATION = widen(1.0e-4f);  // 9.999999747378752e-05
// Also replaces a zero or negative slope, so a cell whose saturation does not change with head
// still gets a small storage term on its diagonal wherever its secondary capacity is positive.
constexpr double STORAGE_FLOOR = widen(1.0e-20f);        // 9.999999682655225e-21
constexpr double TRANSFER_PERTURBATION = widen(1.0e-6f); // 9.999999974752427e-07

bool steady(int period) { return time_discretization.STEADY_STATE_FLAGS(period) == 1; }

// Only Richards layers (types 4 and 5) have a relative permeability that
// depends on the head; the transfer of other layers runs at k = 1.
bool richards(int type) { return type == 4 || type == 5; }

double saturation(int n, double h, int k) {
  const auto& cells = global_cell_arrays;
  double S = 0.0;
  BCF_SATURATED_FRACTION(n, h, cells.TOP(n) - cells.BOT(n), cells.BOT(n), S, k);
  return S;
}

double relative_permeability(int n, double S, int k) {
  double kr = 1.0;
  BCF_RELATIVE_PERMEABILITY(n, S, kr, k);
  return kr;
}

// A node whose immobile equation has neither storage nor transfer in this
// iteration (A = 0) is left out of the elimination and keeps its head.
bool coupled(int n) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  // Condensing and updating share this test, so a node is either eliminated and solved back or
  // left alone in both, and neither divides by a zero A.
  return s.IMMOBILE_IBOUND(n) != 0 && s.IMMOBILE_DIAGONAL(n) != 0.0;
}

}  // namespace

// Builds each node's immobile equation A hi + Bi h = R from the current heads and adds the
// transfer to the mobile row. Outflow from the immobile domain counts as negative on the diagonal,
// so storage and transfer both lower A. Newton terms, then condensation, work on these arrays and
// must follow in the same iteration.
void DPF_FORMULATE(int period) {
  if (steady(period)) return;
  dpf_immobile_state_record& s = dpf_immobile_state;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  const bool newton = sms_controls.NONLINMETH > 0;
  // Starts at 1, the value that also holds wherever the transfer does not depend on a head.
  if (newton && !s.IMMOBILE_TRANSFER_KR.allocated()) s.IMMOBILE_TRANSFER_KR.allocate(nodes, 1.0);
  double* A = s.IMMOBILE_DIAGONAL.data();
  double* R = s.IMMOBILE_RHS.data();
  double* Bm = s.MOBILE_COUPLING.data();
  double* Bi = s.IMMOBILE_COUPLING.data();
  // Nodes skipped below keep zeros, which is what makes them drop out of the elimination.
  for (std::size_t i = 0; i < nodes; ++i) A[i] = R[i] = Bm[i] = Bi[i] = 0.0;
  const double rdt = 1.0 / time_discretization.DELT;
  const bool mobile_kr = cells.NODE_RELATIVE_PERMEABILITY.allocated();
  for (int k = 1; k <= d.NLAY; ++k) {
    const int type = f.LAYCON(k);
    const bool convertible = type != 0;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      const int code = s.IMMOBILE_IBOUND(n);
      if (code == 0) continue;
      const std::size_t i = static_cast<std::size_t>(n - 1);
      const double hi = s.IMMOBILE_HEAD(n);
      // Storage.
      if (code > 0) {
        const double Sp = widen(s.PRIMARY_STORAGE(n));
        if (!convertible) {
          // Constant capacity, so the term is linear. With Sp = 2, DELT = 4 and an old head of 10,
          // cs = 0.5, A = -0.5 and R = -5; without transfer that gives hi = 10 again.
          const double cs = Sp * rdt;
          A[i] -= cs;
          R[i] -= cs * s.IMMOBILE_HEAD_OLD(n);
        } else {
          const double Ss = widen(s.SECONDARY_STORAGE(n));
          const double th = cells.TOP(n) - cells.BOT(n);
          const double hi0 = s.IMMOBILE_HEAD_OLD(n);
          // Storage is linearised about the current hi. The release is -(S1 - S0) th Ss / DELT -
          // S1 Sp (hi - hi0) / DELT; its derivative goes to A, and R collects what makes the
          // equation exact at hi.
          const double S1 = saturation(n, hi, k);
          t.IMMOBILE_SATURATION(n) = S1;
          const double S0 = t.IMMOBILE_SATURATION_OLD(n);
          const double S2 = saturation(n, hi + STORAGE_PERTURBATION, k);
          double D = (S2 - S1) / STORAGE_PERTURBATION;
          if (D < STORAGE_FLOOR) D = STORAGE_FLOOR;
          const double a = th * D * rdt * Ss;
          const double b = S1 * rdt * Sp;
          const double cs = D * rdt * Sp * (hi - hi0) + b;
          A[i] = A[i] - a - cs;
          // Example with th = 10, Ss = 0.1, Sp = 0, DELT = 1, S0 = 0.6, S1 = 0.5, D = 0.1 and hi =
          // 5: a = 0.1, A = -0.1 and R = -0.1 - 0.5 = -0.6. Alone this gives hi = 6, the head at
          // which the saturation is back at 0.6.
          R[i] = R[i] + b * (hi - hi0) + (S1 - S0) * rdt * th * Ss - a * hi - cs * hi;
        }
      }
      // Transfer.
      if (cells.IBOUND(n) == 0) continue;
      double kr = 1.0;
      if (richards(type)) {
        // Upstream weighting: the domain with the higher head supplies kr, and a tie goes to the
        // immobile one. DPF_NEWTON_TERMS must choose the same side, because it differences against
        // the kr stored here.
        if (cells.HNEW(n) <= hi)
          kr = relative_permeability(n, saturation(n, hi, k), k);
        else if (mobile_kr)
          kr = cells.NODE_RELATIVE_PERMEABILITY(n);
      }
      if (newton) s.IMMOBILE_TRANSFER_KR(n) = kr;
      const double tr = widen(s.TRANSFER_RATE(n)) * kr;
      // IA(n) is the diagonal entry of row n. The flow tr (hi - h) enters the mobile row and
      // leaves the immobile one, so equal heads exchange nothing.
      cells.MATRIX_COEFFICIENTS(c.IA(n)) -= tr;
      Bm[i] = tr;
      Bi[i] = tr;
      A[i] -= tr;
    }
  }
}

// Adds the part of the transfer derivative that comes from kr changing with the upstream head. It
// needs the kr stored by DPF_FORMULATE in this iteration and must run before DPF_CONDENSE, which
// consumes the coefficients it changes.
void DPF_NEWTON_TERMS(int period) {
  if (steady(period)) return;
  dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  const auto& derivative = sms_newton_arrays.NODE_KR_DERIVATIVE;
  for (int k = 1; k <= d.NLAY; ++k) {
    // Elsewhere k = 1 does not depend on the head: no derivative.
    if (!richards(f.LAYCON(k))) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (s.IMMOBILE_IBOUND(n) <= 0 || cells.IBOUND(n) <= 0) continue;
      const double h = cells.HNEW(n);
      const double hi = s.IMMOBILE_HEAD(n);
      const bool immobile_upstream = h <= hi;
      double dk = 0.0;
      if (immobile_upstream) {
        // One-sided difference: only the perturbed value is computed, the base value being the
        // stored kr.
        const double kr = relative_permeability(n, saturation(n, hi + TRANSFER_PERTURBATION, k), k);
        dk = (kr - s.IMMOBILE_TRANSFER_KR(n)) / TRANSFER_PERTURBATION;
      } else if (derivative.allocated()) {
        dk = derivative(n);
      }
      // The flow at kr = 1, positive towards the mobile domain; multiplied by dk it gives the
      // derivative g.
      const float q = to_single(widen(s.TRANSFER_RATE(n)) * (hi - h));
      const double g = widen(to_single(dk * widen(q)));
      // Each g on a coefficient is matched by g times the current head on the right-hand side, so
      // the residual at the current heads stays the same and only the slope changes. With a rate
      // of 2, hi = 5, h = 3 and dk = 0.1, q = 4 and g = 0.4, so Bm gains 0.4 and the mobile
      // right-hand side 2.
      if (immobile_upstream) {
        s.MOBILE_COUPLING(n) += g;
        s.IMMOBILE_DIAGONAL(n) -= g;
        cells.RIGHT_HAND_SIDE(n) += g * hi;
        s.IMMOBILE_RHS(n) -= g * hi;
      } else {
        cells.MATRIX_COEFFICIENTS(c.IA(n)) += g;
        s.IMMOBILE_COUPLING(n) -= g;
        cells.RIGHT_HAND_SIDE(n) += g * h;
        s.IMMOBILE_RHS(n) -= g * h;
      }
    }
  }
}

// Substitutes hi = (R - Bi h) / A into the mobile row. This alters the matrix in place, so it may
// run only once per assembly.
void DPF_CONDENSE(int period) {
  if (steady(period)) return;
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    if (!coupled(n)) continue;
    const double A = s.IMMOBILE_DIAGONAL(n);
    const double Bm = s.MOBILE_COUPLING(n);
    // With a transfer of 2, a storage term of 1 and an old head of 6: A = -3, Bi = Bm = 2, R = -6.
    // The diagonal gains 4/3, leaving -2/3 of the transfer's -2, and the right-hand side falls by
    // 4, which balances at h = 6.
    cells.MATRIX_COEFFICIENTS(c.IA(n)) -= (s.IMMOBILE_COUPLING(n) / A) * Bm;
    cells.RIGHT_HAND_SIDE(n) -= (s.IMMOBILE_RHS(n) / A) * Bm;
  }
}

void DPF_UPDATE_IMMOBILE_HEAD(int period) {
  dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& cells = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  if (steady(period)) {
    for (int n = 1; n <= nodes; ++n) s.IMMOBILE_HEAD(n) = cells.HNEW(n);
    return;
  }
  for (int n = 1; n <= nodes; ++n) {
    if (!coupled(n)) continue;
    const double A = s.IMMOBILE_DIAGONAL(n);
    // Back-substitution with the same A, Bi and R that were condensed; they must not be rebuilt in
    // between. In the example above, h = 3 gives hi = 2 + 2 = 4.
    s.IMMOBILE_HEAD(n) = s.IMMOBILE_RHS(n) / A - (s.IMMOBILE_COUPLING(n) * cells.HNEW(n)) / A;
  }
}

// Returns the sum of squares, without a root, over mobile and immobile equations. It adds Bm hi
// explicitly, so the matrix must not be condensed yet, or the coupling would count twice.
double DPF_RESIDUAL_NORM() {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  const int neqs = global_dimensions.NEQS;
  double r = 0.0;
  for (int n = 1; n <= neqs; ++n) {
    if (cells.IBOUND(n) <= 0) continue;
    double e = 0.0;
    for (int j = c.IA(n); j < c.IA(n + 1); ++j) e += cells.MATRIX_COEFFICIENTS(j) * cells.HNEW(c.JA(j));
    if (n <= nodes) e += s.MOBILE_COUPLING(n) * s.IMMOBILE_HEAD(n);
    e -= cells.RIGHT_HAND_SIDE(n);
    r += e * e;
  }
  for (int n = 1; n <= nodes; ++n) {
    // A node without immobile terms has zero coefficients here and adds nothing.
    const double e = s.IMMOBILE_DIAGONAL(n) * s.IMMOBILE_HEAD(n) + s.IMMOBILE_COUPLING(n) * cells.HNEW(n) -
                     s.IMMOBILE_RHS(n);
    r += e * e;
  }
  return r;
}

// Saturation and head move together, since the storage term measures its change from both old
// values.
void DPF_ADVANCE() {
  dpf_immobile_state_record& s = dpf_immobile_state;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    t.IMMOBILE_SATURATION_OLD(n) = t.IMMOBILE_SATURATION(n);
    s.IMMOBILE_HEAD_OLD(n) = s.IMMOBILE_HEAD(n);
  }
}

// The old values stay untouched, so a step can be cut repeatedly and still return to the same
// start.
void DPF_RESTORE_STEP() {
  dpf_immobile_state_record& s = dpf_immobile_state;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    s.IMMOBILE_HEAD(n) = s.IMMOBILE_HEAD_OLD(n);
    t.IMMOBILE_SATURATION(n) = t.IMMOBILE_SATURATION_OLD(n);
  }
}

}  // namespace sim
