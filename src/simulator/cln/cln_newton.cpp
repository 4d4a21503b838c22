// The network's share of the solver's Newton terms and under-relaxation:
// derivatives of the network's flow factors by a forward difference of the
// same functions the formulate step evaluates, the downstream heads of its
// connections, the derivatives of the nonlinear flow laws' factors, and the
// bottom guard of free-surface network nodes.
//
// Each upstream/downstream and higher/lower choice below is the formulate
// step's for the same factor, so that the derivative is that of the value
// the formulate step put in the matrix.

#include <algorithm>
#include <cmath>

#include "simulator/boundaries/list_package.h"
#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_pairs.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/saturation.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_newton.h"

namespace sim {

namespace {

// Perturbs the upstream head by one small step, re-evaluates a flow factor with the shared section
// functions, subtracts the stored factor and divides by the step. cln_newton_terms runs the node
// step first because the pair and grid-link steps copy its results, and it fills the ramp
// derivatives that cln_downstream_heads later picks up. cln_flow_law_derivatives reads the heads
// that cln_downstream_heads stored, so it has to run after it. Results go into the solver's record
// w; entries that a step skips keep the value they had on entry.
constexpr double delta = SMS_KR_STEP;
// Step in the head difference, kept apart from the step in head above. The same value must be
// added and divided by.
constexpr double epsilon = SMS_FLOW_LAW_STEP;

// bottom is taken by value because CLN_SATURATED_FRACTION may overwrite it for an angled node. S
// starts at 0, which is the result for an orientation code without a formula.
double saturated_fraction(int n, double h, double bottom) {
  double S = 0.0;
  CLN_SATURATED_FRACTION(n, h, bottom, S);
  return S;
}

// The node flow factor of network node n at head h (formulate step 1).
double node_factor(int n, double h) {
  // v goes in as the saturated fraction and comes back as the full node factor; for law 1 it stays
  // the fraction.
  double v = saturated_fraction(n, h, cln_network.BOT_ELEVATION(n));
  CLN_HYDRAULIC_RADIUS_FACTOR(n, h, v);
  return v;
}

// Step 1.
void node_derivatives(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& cells = global_cell_arrays;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    // Nodes with a positive flow-law code have no head-dependent factor to differentiate here, and
    // N is the global number while n is the network number.
    if (net.IFLIN(n) >= 1 || cells.IBOUND(N) <= 0) continue;
    w.NODE_KR_DERIVATIVE(N) = (node_factor(n, cells.HNEW(N) + delta) - cells.NODE_RELATIVE_PERMEABILITY(N)) / delta;
  }
}

// Step 2.
void pair_derivatives(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  for_each_cln_pair(true, [&](const cln_pair& q) {
    // Bottoms are compared in single precision here, but the level test below uses the double
    // values.
    const float zn = to_single(net.BOT_ELEVATION(q.n)), zm = to_single(net.BOT_ELEVATION(q.m));
    const bool m_higher = zm > zn;
    // The strict comparison makes n upstream on equal heads.
    const bool m_upstream = h(q.M) > h(q.N);
    const int U = m_upstream ? q.M : q.N;
    // When the upstream node also has the higher bottom, or the bottoms are level, the connection
    // uses the upstream node's own factor, so its derivative is copied from step 1.
    if (m_upstream == m_higher || std::abs(net.BOT_ELEVATION(q.m) - net.BOT_ELEVATION(q.n)) < SMS_LEVEL_BOTTOMS) {
      w.CONNECTION_KR_DERIVATIVE(q.s) = w.NODE_KR_DERIVATIVE(U);
      return;
    }
    const int u = m_upstream ? q.m : q.n;
    // Otherwise the section and bottom of the higher node t are used with the head of the lower,
    // upstream node. With bottoms n = 10, m = 12 and heads n = 15, m = 13, n is upstream and t is
    // m, so m's section is evaluated at 15 + delta above bottom 12.
    const int t = m_higher ? q.m : q.n;
    if (cells.IBOUND(U) <= 0 || net.IFLIN(u) >= 1) return;
    const double hu = h(U) + delta;
    double v = saturated_fraction(t, hu, net.BOT_ELEVATION(t));
    CLN_HYDRAULIC_RADIUS_FACTOR(t, hu, v);
    w.CONNECTION_KR_DERIVATIVE(q.s) = (v - cells.CONNECTION_RELATIVE_PERMEABILITY(q.s)) / delta;
  });
}

// Step 3.
void grid_link_derivatives(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  for_each_cln_grid_link(true, [&](const cln_grid_link& L) {
    // On equal heads the grid node counts as upstream, unlike the network pairs, where n does.
    const bool conduit_upstream = h(L.N) > h(L.g);
    const int U = conduit_upstream ? L.N : L.g;
    const double G = net.BOT_ELEVATION(L.w), B = cells.BOT(L.g);
    const double kr = cells.CONNECTION_RELATIVE_PERMEABILITY(L.s);
    auto& derivative = w.CONNECTION_KR_DERIVATIVE(L.s);
    if (net.ORIENTATION(L.w) == 1) {
      // At or below G - delta even the raised head leaves the conduit dry, so the derivative is
      // left as it was.
      if (h(U) > G - delta) {
        // The formulate step's factor is the wetted perimeter over the full
        // perimeter of the conduit's type (for a rectangular type too).
        double wetted = 0.0, full = 0.0;
        CLN_WETTED_PERIMETER(L.w, h(U) + delta, 1, wetted);
        CLN_SECTION_PERIMETER(net.CLNTYP(L.w), full);
        derivative = (wetted / full - kr) / delta;
      }
      return;
    }
    const bool conduit_higher = to_single(G) > to_single(B);
    if (conduit_upstream == conduit_higher || std::abs(G - B) < SMS_LEVEL_BOTTOMS) {
      derivative = w.NODE_KR_DERIVATIVE(U);
    } else if (cells.IBOUND(U) > 0) {
      if (conduit_upstream && net.IFLIN(L.w) < 1)
        derivative = (saturated_fraction(L.w, h(L.N) + delta, B) - kr) / delta;
      else if (!conduit_upstream)
        derivative = (smoothed_linear_saturation(h(L.g) + delta, cells.TOP(L.g) - G, G) - kr) / delta;
    }
  });
}

// Step 4: the smoothed-ramp derivatives of the effective heads.
void effective_head_derivatives(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  // Entries start at 1, the derivative of an uncorrected head, and keep it where the correction is
  // off. The counts are clamped at 0 before the cast, as a negative one would become a huge size.
  w.CLN_WADI_DERIVATIVE.allocate(static_cast<std::size_t>(std::max(net.NCLNNDS, 0)), 1.0);
  w.CLN_GWF_WADI_DERIVATIVE.allocate(static_cast<std::size_t>(std::max(net.NCLNGWC, 0)), 1.0);
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (net.ICCWADI(n) == 0 || cells.IBOUND(N) == 0) continue;
    BCF_SMOOTH_RAMP_DERIVATIVE(h(N) - net.BOT_ELEVATION(n), w.CLN_WADI_DERIVATIVE(n));
  }
  for_each_cln_grid_link(true, [&](const cln_grid_link& L) {
    if (net.ICGWADI(L.k) == 0) return;
    // D is the downstream node, whose head is ramped above the higher of the two bottoms; the
    // result is stored per connection record, not per node.
    const int D = h(L.g) > h(L.N) ? L.N : L.g;
    const double b = std::max(cells.BOT(L.g), net.BOT_ELEVATION(L.w));
    BCF_SMOOTH_RAMP_DERIVATIVE(h(D) - b, w.CLN_GWF_WADI_DERIVATIVE(L.k));
  });
}

}  // namespace

void cln_newton_terms(sms_newton_arrays_record& w) {
  if (global_options.CLN_UNIT == 0) return;
  // Must come first: the next two steps copy NODE_KR_DERIVATIVE.
  node_derivatives(w);
  pair_derivatives(w);
  grid_link_derivatives(w);
  if (CLN_WADI_FLAG == 1) effective_head_derivatives(w);
}

void cln_downstream_heads(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& h = global_cell_arrays.HNEW;
  // Both arrays must exist before either is used, so that a corrected head is never paired with a
  // plain factor of 1, or the reverse.
  const bool corrected = CLN_WADI_FLAG == 1 && net.CLN_WADI_HEAD.allocated() && w.CLN_WADI_DERIVATIVE.allocated();
  for_each_cln_pair(true, [&](const cln_pair& q) {
    // Equal heads: n upstream.
    const bool n_upstream = h(q.N) >= h(q.M);
    // d indexes the network's own arrays and D the global head array; mixing them would read
    // another node's value.
    const int d = n_upstream ? q.m : q.n;
    const int D = n_upstream ? q.M : q.N;
    w.DOWNSTREAM_HEAD(q.s) = corrected ? net.CLN_WADI_HEAD(d) : h(D);
    w.DOWNSTREAM_HEAD_FACTOR(q.s) = corrected ? w.CLN_WADI_DERIVATIVE(d) : 1.0;
  });
  const bool links_corrected =
      CLN_WADI_FLAG == 1 && net.CLN_GWF_WADI_HEAD.allocated() && w.CLN_GWF_WADI_DERIVATIVE.allocated();
  for_each_cln_grid_link(true, [&](const cln_grid_link& L) {
    if (links_corrected) {
      w.DOWNSTREAM_HEAD(L.s) = net.CLN_GWF_WADI_HEAD(L.k);
      w.DOWNSTREAM_HEAD_FACTOR(L.s) = w.CLN_GWF_WADI_DERIVATIVE(L.k);
    } else {
      w.DOWNSTREAM_HEAD(L.s) = h(L.N) > h(L.g) ? h(L.g) : h(L.N);
      w.DOWNSTREAM_HEAD_FACTOR(L.s) = 1.0;
    }
  });
}

void cln_flow_law_derivatives(sms_newton_arrays_record& w) {
  const cln_network_record& net = cln_network;
  const auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  if (!cells.CONNECTION_FACTORS.allocated()) return;
  for_each_cln_pair(true, [&](const cln_pair& q) {
    const int law = std::abs(net.IFLIN(q.n));
    if (law == 1) return;
    // Equal heads pick M here, which gives the same h(U) as picking N.
    const int U = h(q.N) <= h(q.M) ? q.M : q.N;
    // With an upstream head of 10 and a stored downstream head of 9.5, the law is evaluated at 0.5
    // + epsilon and compared with the factor already stored for the unperturbed difference.
    const double x = h(U) + epsilon - w.DOWNSTREAM_HEAD(q.s);
    double f = cells.CONNECTION_FACTORS(q.s);
    CLN_FLOW_LAW_GRADIENT_FACTOR(q.n, q.m, law, x, f);
    w.FLOW_LAW_FACTOR_DERIVATIVE(q.s) = (f - cells.CONNECTION_FACTORS(q.s)) / epsilon;
  });
}

// n is a network node number. A head below the bottom is replaced by a weighted mix of the
// previous head and the bottom; a head exactly at the bottom stays.
void cln_bottom_guard(int n, double previous_head, double& head) {
  const cln_network_record& net = cln_network;
  if (net.IFLIN(n) >= 1 || wel_state.autoflowreduce == 0) return;
  const double z = net.BOT_ELEVATION(n);
  if (head < z) head = SMS_PREVIOUS_HEAD_WEIGHT * previous_head + SMS_BOTTOM_WEIGHT * z;
}

}  // namespace sim
