// Newton terms: the derivative terms of connections whose conductance depends
// on the upstream head (relative permeability of Richards layers, network
// conduits, nonlinear flow laws) and of adjusted downstream heads, added to
// the assembled Picard system before the linear solve.

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/solvers/sms_newton.h"

namespace sim {

void release_newton_arrays() {
  sms_newton_arrays_record& w = sms_newton_arrays;
  w.NODE_KR_DERIVATIVE.release();
  w.CONNECTION_KR_DERIVATIVE.release();
  w.DOWNSTREAM_HEAD.release();
  w.DOWNSTREAM_HEAD_FACTOR.release();
  w.FLOW_LAW_FACTOR_DERIVATIVE.release();
  w.VFC_DERIVATIVE.release();
  w.CLN_WADI_DERIVATIVE.release();
  w.CLN_GWF_WADI_DERIVATIVE.release();
}

namespace {

constexpr double delta = SMS_KR_STEP;

// LAYCON of layer k; 0 when no flow-property input made the layer types.
int layer_type(int k) {
  const auto& laycon = bcf_flow_properties.LAYCON;
  return laycon.in_range(k) ? laycon(k) : 0;
}

// Layer of grid node n, searching down from layer `from`.
int layer_of(int n, int from) {
  const auto& last = global_connectivity.LAST_NODE_IN_LAYER;
  int k = from;
  while (k < global_dimensions.NLAY && n > last(k)) ++k;
  return k;
}

bool is_richards_layer(int k) { return layer_type(k) == 4 || layer_type(k) == 5; }

std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// N1.
void create_newton_arrays() {
  sms_newton_arrays_record& w = sms_newton_arrays;
  const int njas = global_dimensions.NJAS;
  w.NODE_KR_DERIVATIVE.allocate(count(global_dimensions.NEQS), 0.0);
  w.CONNECTION_KR_DERIVATIVE.allocate(count(njas), 0.0);
  w.DOWNSTREAM_HEAD.allocate(count(njas), 0.0);
  w.DOWNSTREAM_HEAD_FACTOR.allocate(count(njas), 1.0);
  w.FLOW_LAW_FACTOR_DERIVATIVE.allocate(count(njas), 0.0);
}

// N2 and N3: relative-permeability derivatives of the Richards layers, by a
// forward difference of the flow-property functions.
void richards_derivatives() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  sms_newton_arrays_record& w = sms_newton_arrays;
  const int nodes = global_dimensions.NODES;
  // The formulate step creates the relative permeabilities whenever a layer
  // is of type 4 or 5; without them there is nothing to differentiate.
  if (!cells.NODE_RELATIVE_PERMEABILITY.allocated() || !cells.CONNECTION_RELATIVE_PERMEABILITY.allocated())
    return;

  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (!is_richards_layer(k)) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) <= 0) continue;
      double s = 0.0, kr = 0.0;
      BCF_SATURATED_FRACTION(n, cells.HNEW(n) + delta, cells.TOP(n) - cells.BOT(n), cells.BOT(n), s, k);
      BCF_RELATIVE_PERMEABILITY(n, s, kr, k);
      w.NODE_KR_DERIVATIVE(n) = (kr - cells.NODE_RELATIVE_PERMEABILITY(n)) / delta;
    }
  }

  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (!is_richards_layer(k)) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        if (m <= n || m > nodes || cells.IBOUND(m) == 0) continue;
        const int K = c.SYMMETRIC_INDEX(p);
        // Equal heads: the lower-numbered node is upstream here.
        const int u = cells.HNEW(m) > cells.HNEW(n) ? m : n;
        const int b = cells.BOT(m) > cells.BOT(n) ? m : n;
        if (u == b || std::abs(cells.BOT(m) - cells.BOT(n)) < SMS_LEVEL_BOTTOMS) {
          w.CONNECTION_KR_DERIVATIVE(K) = w.NODE_KR_DERIVATIVE(u);
        } else if (cells.IBOUND(u) > 0) {
          // Water rises from the lower-lying node into the higher one: the
          // higher node's geometry at the upstream head, with n's material.
          double s = 0.0, kr = 0.0;
          BCF_SATURATED_FRACTION(n, cells.HNEW(u) + delta, cells.TOP(b) - cells.BOT(b), cells.BOT(b), s, k);
          BCF_RELATIVE_PERMEABILITY(n, s, kr, k);
          w.CONNECTION_KR_DERIVATIVE(K) = (kr - cells.CONNECTION_RELATIVE_PERMEABILITY(K)) / delta;
        }
      }
    }
  }
}

// N4.
void vfc_derivatives() {
  auto& cells = global_cell_arrays;
  sms_newton_arrays_record& w = sms_newton_arrays;
  const int nodes = global_dimensions.NODES;
  w.VFC_DERIVATIVE.allocate(count(nodes), 1.0);
  for (int n = 1; n <= nodes; ++n) {
    if (cells.IBOUND(n) == 0) continue;
    BCF_SMOOTH_RAMP_DERIVATIVE(cells.HNEW(n) - cells.TOP(n), w.VFC_DERIVATIVE(n));
  }
}

// N6, grid rows. The flow formulation drives the flow of a vertical
// connection into a cell of convertible storage (layer type 2 or 3) by the
// cell's correction head VFC_HEAD (a smoothed max(HNEW, TOP)) in place of its
// head, so where that lower cell is downstream its derivative is
// VFC_DERIVATIVE, not 1. Each connection is settled once, from its upper
// (lower-numbered) row: letting the other row's visit write the plain head
// over it would leave the Newton matrix with the Picard derivative, which
// disagrees with the formulation's Jacobian whenever the lower head lies below
// its top. The layer type is that of the lower cell, the one corrected.
void grid_downstream_heads() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  sms_newton_arrays_record& w = sms_newton_arrays;
  const int nodes = global_dimensions.NODES;
  const bool vfc = global_options.NOVFC == 0 && f.VFC_HEAD.allocated() && w.VFC_DERIVATIVE.allocated();

  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        if (m < n || cells.IBOUND(m) == 0) continue;
        const int K = c.SYMMETRIC_INDEX(p);
        const int d = cells.HNEW(n) <= cells.HNEW(m) ? n : m;
        const bool corrected = vfc && d == m && m <= nodes && c.VERT_CONNECT_INDEX(K) == 1 &&
                               (layer_type(layer_of(m, k)) == 2 || layer_type(layer_of(m, k)) == 3);
        if (corrected) {
          w.DOWNSTREAM_HEAD(K) = f.VFC_HEAD(m);
          w.DOWNSTREAM_HEAD_FACTOR(K) = w.VFC_DERIVATIVE(m);
        } else {
          w.DOWNSTREAM_HEAD(K) = cells.HNEW(d);
          w.DOWNSTREAM_HEAD_FACTOR(K) = 1.0;
        }
      }
    }
  }
}

// N9: the derivative terms of every active connection pair.
void assemble_newton_terms() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const sms_newton_arrays_record& w = sms_newton_arrays;
  auto& A = cells.MATRIX_COEFFICIENTS;
  auto& rhs = cells.RIGHT_HAND_SIDE;
  const bool skip_vertical = global_options.CONSTANTCV != 0;
  const bool have_flow_law = cells.CONNECTION_FACTORS.allocated();

  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    if (cells.IBOUND(n) == 0) continue;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      if (m <= n || cells.IBOUND(m) == 0) continue;
      const int K = c.SYMMETRIC_INDEX(p);
      if (skip_vertical && c.VERT_CONNECT_INDEX(K) == 1) continue;
      // Equal heads: the higher-numbered node is upstream here.
      const bool m_upstream = cells.HNEW(n) <= cells.HNEW(m);
      const int u = m_upstream ? m : n;
      const int d = m_upstream ? n : m;
      const int pt = c.TRANSPOSE_POSITION(p);
      const int p_du = m_upstream ? p : pt;  // entry (d, u)
      const int p_ud = m_upstream ? pt : p;  // entry (u, d)
      const double hu = cells.HNEW(u);
      const double hd = cells.HNEW(d);
      const double W = A(p);
      const double X = have_flow_law ? cells.CONNECTION_FACTORS(K) : 1.0;
      const double Y = w.DOWNSTREAM_HEAD_FACTOR(K);
      const double dh = hu - w.DOWNSTREAM_HEAD(K);
      const double V = w.CONNECTION_KR_DERIVATIVE(K) * X * c.GEOMETRIC_FACTOR(K) * dh;
      // Without a flow-law derivative there is no flow-law term, also where
      // the flow-law factor itself is 0 (0 x W/0 would make it NaN).
      const double dX = w.FLOW_LAW_FACTOR_DERIVATIVE(K);
      const double Z = dX != 0.0 && X != 0.0 ? dX * dh * (W / X) : 0.0;
      A(c.IA(d)) -= (Y - 1.0) * W + Y * Z;
      if (cells.IBOUND(d) > 0) A(p_du) += V + Z;
      A(c.IA(u)) -= V + Z;
      if (cells.IBOUND(u) > 0) A(p_ud) = (A(p_ud) + Z) * Y;
      const double R = V * hu - (Y * hd - hd) * W - (Y * hd - hu) * Z;
      rhs(u) -= R;
      rhs(d) += R;
    }
  }
}

}  // namespace

void SMS_NEWTON_TERMS(int KPER) {
  const global_options_record& o = global_options;
  const sms_package_hooks_record& hooks = sms_package_hooks;

  create_newton_arrays();                                                    // N1
  richards_derivatives();                                                    // N2, N3
  if (o.NOVFC == 0) vfc_derivatives();                                       // N4
  if (o.CLN_UNIT != 0 && hooks.cln_newton_terms) hooks.cln_newton_terms(sms_newton_arrays);  // N5
  grid_downstream_heads();                                                   // N6
  if (o.CLN_UNIT != 0 && hooks.cln_downstream_heads) hooks.cln_downstream_heads(sms_newton_arrays);
  if (o.CLN_UNIT != 0 && hooks.cln_flow_law_derivatives)                     // N7
    hooks.cln_flow_law_derivatives(sms_newton_arrays);
  save_matrix_coefficients();                                                // N8
  assemble_newton_terms();                                                   // N9
  if (o.GNC_UNIT > 0 && hooks.gnc_solver_update) hooks.gnc_solver_update();  // N10
  if (o.DPF_FLAG == 1 && hooks.dpf_newton_terms) hooks.dpf_newton_terms(KPER);  // N11
  release_newton_arrays();                                                   // N12
}

}  // namespace sim
