// The network's formulate step, once per outer iteration: upstream-weighted
// flow factors of network nodes and connections, the connections'
// conductances in the matrix, the head-difference factors of the nonlinear
// flow laws, the storage of partly full conduits and the vertical flow
// correction of flagged nodes and connections.
//
// Runs after the grid's formulate step (which created the node and
// connection flow factors at 1.0) and before the other packages'. Nothing is
// allocated here but the two effective-head arrays of the vertical flow
// correction, and those reuse their storage from one iteration to the next.

#include <algorithm>
#include <cmath>

#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_pairs.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Head step of the storage term's saturation derivative.
constexpr double STORAGE_HEAD_STEP = widen(0.001f);  // 0.0010000000474974513
// A horizontal conduit whose upstream head is this far below its bottom or
// lower keeps its network-to-grid factor.
constexpr double DRY_CONDUIT_MARGIN = widen(1.0e-6f);  // 9.999999974752427e-7
// Bottoms closer than this count as level.
constexpr double LEVEL_BOTTOMS = widen(0.01f);  // 0.009999999776482582

// The effective-head storage, kept between iterations: the solver drops the
// record's handles after each linear solve, and the next formulate step
// refills the same storage.
model_array<double> kept_node_effective_heads;
model_array<double> kept_link_effective_heads;

void refer_to_zeroed(model_array<double>& field, model_array<double>& kept, int count) {
  const auto size = static_cast<std::size_t>(std::max(count, 0));
  if (!kept.allocated() || kept.size() != size)
    kept.allocate(size, 0.0);
  else
    kept.fill(0.0);
  field.refer_to(kept);
}

double saturated_fraction(int n, double h, double bottom) {
  double S = 0.0;
  CLN_SATURATED_FRACTION(n, h, bottom, S);
  return S;
}

// The hydraulic-radius factor of node n's law at head h applied to value v.
double radius_factor(int n, double h, double v) {
  CLN_HYDRAULIC_RADIUS_FACTOR(n, h, v);
  return v;
}

// b + the smoothed positive part of h - b: the head a flagged node or
// connection sees downstream once its own head falls below the bottom b.
double effective_head(double h, double b) {
  double ramp = 0.0;
  BCF_SMOOTH_RAMP(h - b, ramp);
  return b + ramp;
}

// The per-iteration flow factors exist whenever the grid's formulate step ran
// with a network; a caller that formulates the network alone gets them here.
void ensure_flow_factors() {
  auto& cells = global_cell_arrays;
  const auto neqs = static_cast<std::size_t>(std::max(global_dimensions.NEQS, 0));
  const auto njas = static_cast<std::size_t>(std::max(global_dimensions.NJAS, 0));
  if (!cells.NODE_RELATIVE_PERMEABILITY.allocated()) cells.NODE_RELATIVE_PERMEABILITY.allocate(neqs, 1.0);
  if (!cells.CONNECTION_RELATIVE_PERMEABILITY.allocated()) cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(njas, 1.0);
  if (!cells.CONNECTION_FACTORS.allocated()) cells.CONNECTION_FACTORS.allocate(njas, 1.0);
}

// Step 1.
void node_flow_factors() {
  const cln_network_record& net = cln_network;
  auto& cells = global_cell_arrays;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (cells.IBOUND(N) == 0 || net.IFLIN(n) == 1) continue;
    if (net.IFLIN(n) < 1) cells.CELL_SATURATION(N) = saturated_fraction(n, cells.HNEW(N), net.BOT_ELEVATION(n));
    cells.NODE_RELATIVE_PERMEABILITY(N) = radius_factor(n, cells.HNEW(N), cells.CELL_SATURATION(N));
  }
}

// Step 2, for one pair.
void pair_flow_factor(const cln_pair& q) {
  const cln_network_record& net = cln_network;
  auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  // Equal heads: n upstream; equal bottoms: n higher.
  const bool m_upstream = h(q.M) > h(q.N);
  const bool m_higher = net.BOT_ELEVATION(q.n) < net.BOT_ELEVATION(q.m);
  const int U = m_upstream ? q.M : q.N;
  if (m_upstream == m_higher || std::abs(net.BOT_ELEVATION(q.m) - net.BOT_ELEVATION(q.n)) < LEVEL_BOTTOMS) {
    cells.CONNECTION_RELATIVE_PERMEABILITY(q.s) = cells.NODE_RELATIVE_PERMEABILITY(U);
    return;
  }
  // Water rises from the lower-lying node into the higher one: the higher
  // node's geometry at the upstream head.
  const int u = m_upstream ? q.m : q.n;
  const int b = m_higher ? q.m : q.n;
  if (net.IFLIN(u) >= 1) return;
  const double S = saturated_fraction(b, h(U), net.BOT_ELEVATION(b));
  cells.CONNECTION_RELATIVE_PERMEABILITY(q.s) = radius_factor(b, h(U), S);
}

// Step 3, for one connection.
void grid_link_flow_factor(const cln_grid_link& L) {
  const cln_network_record& net = cln_network;
  auto& cells = global_cell_arrays;
  const auto& h = cells.HNEW;
  // Equal heads: the grid node upstream.
  const bool conduit_upstream = h(L.N) > h(L.g);
  const int U = conduit_upstream ? L.N : L.g;
  const double z = net.BOT_ELEVATION(L.w);
  auto& factor = cells.CONNECTION_RELATIVE_PERMEABILITY(L.s);
  if (net.ORIENTATION(L.w) == 1) {
    if (h(U) > z - DRY_CONDUIT_MARGIN) {
      double wetted = 0.0, full = 0.0;
      CLN_WETTED_PERIMETER(L.w, h(U), 1, wetted);
      CLN_SECTION_PERIMETER(net.CLNTYP(L.w), full);
      factor = wetted / full;
    }
    return;
  }
  // Equal bottoms: the grid node higher.
  const bool conduit_higher = z > cells.BOT(L.g);
  if (conduit_upstream == conduit_higher || std::abs(z - cells.BOT(L.g)) < LEVEL_BOTTOMS) {
    factor = cells.NODE_RELATIVE_PERMEABILITY(U);
  } else if (conduit_upstream) {
    // The conduit's water rises into the higher cell: the conduit's
    // extent above the cell bottom (an angled conduit from its own bottom).
    factor = saturated_fraction(L.w, h(L.N), cells.BOT(L.g));
  } else {
    // The cell's water rises into the higher conduit.
    factor = smoothed_linear_saturation(h(L.g), cells.TOP(L.g) - z, z);
  }
}

// Steps 4 and 5: C is assigned to both off-diagonal entries and taken from
// both diagonals.
void set_conductance(int p, int a, int b, double C) {
  const auto& c = global_connectivity;
  auto& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  A(p) = C;
  A(c.TRANSPOSE_POSITION(p)) = C;
  A(c.IA(a)) -= C;
  A(c.IA(b)) -= C;
}

// Steps 2 to 5 in two walks: a connection's factor depends only on the
// node factors of step 1 and its own nodes, so each connection's factor and
// matrix entries are formed together (one visit of its memory instead of
// two), and every diagonal still receives its terms in the same order:
// network pairs first, then the grid connections, each in walk order.
void connection_factors_and_matrix_entries() {
  const auto& c = global_connectivity;
  const auto& factor = global_cell_arrays.CONNECTION_RELATIVE_PERMEABILITY;
  for_each_cln_pair(true, [&](const cln_pair& q) {
    pair_flow_factor(q);
    set_conductance(q.p, q.N, q.M, c.GEOMETRIC_FACTOR(q.s) * factor(q.s));
  });
  for_each_cln_grid_link(true, [&](const cln_grid_link& L) {
    grid_link_flow_factor(L);
    set_conductance(L.j, L.g, L.N, c.GEOMETRIC_FACTOR(L.s) * factor(L.s));
  });
}

}  // namespace

void CLN_FORMULATE_CONDUCTANCES() {
  ensure_flow_factors();
  node_flow_factors();       // 1
  connection_factors_and_matrix_entries();  // 2 to 5
  if (cln_network.NCLNNDS >= 1) CLN_NONLINEAR_LAW_FACTORS();  // 6
}

void CLN_NONLINEAR_LAW_FACTORS() {
  const cln_network_record& net = cln_network;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  auto& A = cells.MATRIX_COEFFICIENTS;
  const auto& h = cells.HNEW;
  // A network of laminar conduits only (the usual well bores) has nothing
  // to do here: one look at the laws instead of a walk over every pair.
  if (std::all_of(net.IFLIN.begin(), net.IFLIN.end(), [](int code) { return std::abs(code) == 1; })) return;
  for_each_cln_pair(true, [&](const cln_pair& q) {
    const int law = std::abs(net.IFLIN(q.n));
    if (law == 1) return;
    // The pair takes the law of its higher-numbered node n.
    const bool n_downstream = h(q.N) < h(q.M);
    const int d = n_downstream ? q.n : q.m;
    double hd = n_downstream ? h(q.N) : h(q.M);
    const double hu = n_downstream ? h(q.M) : h(q.N);
    if (net.ICCWADI(d) != 0) hd = effective_head(hd, net.BOT_ELEVATION(d));
    double f = 1.0;
    CLN_FLOW_LAW_GRADIENT_FACTOR(q.n, q.m, law, hu - hd, f);
    cells.CONNECTION_FACTORS(q.s) = f;
    const double a = A(q.p);
    A(q.p) = a * f;
    A(c.TRANSPOSE_POSITION(q.p)) = a * f;
    A(c.IA(q.N)) += a * (1.0 - f);
    A(c.IA(q.M)) += a * (1.0 - f);
  });
}

void CLN_STORAGE_FORMULATE() {
  const cln_network_record& net = cln_network;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const double per_time = 1.0 / time_discretization.DELT;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (cells.IBOUND(N) == 0 || net.IFLIN(n) >= 1) continue;
    const double h = cells.HNEW(N);
    const double S = cells.CELL_SATURATION(N);
    const double S1 = saturated_fraction(n, h + STORAGE_HEAD_STEP, net.BOT_ELEVATION(n));
    const double dS = (S1 - S) / STORAGE_HEAD_STEP;
    const double rho = cells.AREA(N) * per_time * net.CLN_LENGTH(n);
    cells.MATRIX_COEFFICIENTS(c.IA(N)) -= rho * dS;
    cells.RIGHT_HAND_SIDE(N) += rho * (S - cells.CELL_SATURATION_OLD(N) - dS * h);
  }
}

void CLN_VERTICAL_FLOW_CORRECTION() {
  cln_network_record& net = cln_network;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& A = cells.MATRIX_COEFFICIENTS;
  auto& rhs = cells.RIGHT_HAND_SIDE;
  const auto& h = cells.HNEW;
  refer_to_zeroed(net.CLN_WADI_HEAD, kept_node_effective_heads, net.NCLNNDS);
  refer_to_zeroed(net.CLN_GWF_WADI_HEAD, kept_link_effective_heads, net.NCLNGWC);

  for (int n = 1; n <= net.NCLNNDS; ++n) {  // 8.1
    const double hn = h(net.global_node(n));
    net.CLN_WADI_HEAD(n) = net.ICCWADI(n) != 0 ? effective_head(hn, net.BOT_ELEVATION(n)) : hn;
  }
  for_each_cln_pair(true, [&](const cln_pair& q) {  // 8.2
    const bool m_upstream = h(q.M) > h(q.N);
    const int U = m_upstream ? q.M : q.N, D = m_upstream ? q.N : q.M;
    const int d = m_upstream ? q.n : q.m;
    if (net.ICCWADI(d) == 0) return;
    const double Q = (net.CLN_WADI_HEAD(d) - h(D)) * A(q.p);
    rhs(D) += Q;
    rhs(U) -= Q;
  });
  // 8.3: the connection's record is its index into the effective heads.
  for_each_cln_grid_link(true, [&](const cln_grid_link& L) {
    const bool conduit_upstream = h(L.N) > h(L.g);
    const int U = conduit_upstream ? L.N : L.g, D = conduit_upstream ? L.g : L.N;
    double E = h(D);
    if (net.ICGWADI(L.k) != 0) E = effective_head(h(D), std::max(cells.BOT(L.g), net.BOT_ELEVATION(L.w)));
    net.CLN_GWF_WADI_HEAD(L.k) = E;
    const int q = D == L.N ? c.TRANSPOSE_POSITION(L.j) : L.j;
    const double Q = (E - h(D)) * A(q);
    rhs(D) += Q;
    rhs(U) -= Q;
  });
}

void CLN_FORMULATE(int& period) {
  CLN_FORMULATE_CONDUCTANCES();
  if (time_discretization.STEADY_STATE_FLAGS(period) == 0) CLN_STORAGE_FORMULATE();
  if (CLN_WADI_FLAG == 1) CLN_VERTICAL_FLOW_CORRECTION();
}

void cln_release_iteration_arrays() {
  cln_network.CLN_WADI_HEAD.release();
  cln_network.CLN_GWF_WADI_HEAD.release();
}

void release_cln_formulate_work() {
  kept_node_effective_heads.release();
  kept_link_effective_heads.release();
}

}  // namespace sim
