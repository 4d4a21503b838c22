/*
 * Builds the transport terms of one species that arise inside the model: velocity, dispersion,
 * advection, storage, sorption and decay. Flows go through one averaging routine to give node
 * velocities, these give dispersion coefficients, and the coefficients become symmetric
 * conductances in ADVECTION_DISPERSION_MATRIX, to which upstream advection is added.
 * Cross-dispersion and TVD corrections go to RIGHT_HAND_SIDE instead, while the storage and decay
 * routines return their terms through reference arguments. The steps share the arrays of
 * bct_transport, so order matters: velocities come before dispersion, and velocities and
 * concentration gradients before cross-dispersion.
 */
#include "simulator/transport/bct_terms.h"

#include <cmath>
#include <cstddef>

#include "simulator/boundaries/wells.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// The concentration is clamped at 0 first, so a negative value gets the same fraction as 0. At C =
// 0.005 the argument of the step is 0.5, and from 0.01 upward it is 1 or more.
double decay_smoothing_fraction(double concentration) {
  constexpr double DECAY_SMOOTHING = widen(0.01f);
  double f = 0.0;
  SMOOTH_STEP_CUBIC(std::fmax(concentration, 0.0) / DECAY_SMOOTHING, f);
  return f;
}

namespace {

// Constants given in single precision, used widened.
const double TINY_SATURATION = widen(1.0e-15f);
// Concentration differences up to this size count as equal in BCT_TVD_CORRECTION, which keeps the
// gradient ratio from dividing by almost nothing.
const double TVD_EQUAL = widen(1.0e-10f);

// One-based position in an array stored column after column, with n and column both counted from
// 1. With extent 100, node 7 of column 3 is at 2 * 100 + 7 = 207. The product is formed in
// ptrdiff_t so that a large grid with many columns doesn't overflow an int.
std::ptrdiff_t at(int extent, int n, int column) {
  return static_cast<std::ptrdiff_t>(column - 1) * extent + n;
}

// Returns a reference, so callers accumulate in place. Components 1 to 3 are x, y and z for a grid
// node; a network node has its flow velocity in component 1.
float& velocity(int n, int component) {
  return bct_transport.NODE_VELOCITY(at(bct_transport.neqs, n, component));
}
float& velocity_weight(int n, int component) {
  return bct_transport.VELOCITY_WEIGHTS(at(bct_transport.neqs, n, component));
}

// v += increment, carried out in double and stored in single precision.
void add_single(float& v, double increment) { v = to_single(widen(v) + increment); }

// The two half-lengths are added in single precision and the sum is widened afterwards; widening
// them first could change the last digits.
double pair_distance(int pair) {
  const global_connectivity_record& c = global_connectivity;
  return widen(c.CL1(pair) + c.CL2(pair));
}

double grid_thickness(int n) {
  return global_cell_arrays.TOP(n) - global_cell_arrays.BOT(n);
}

bool active(int n) { return bct_transport.ICBUND(n) != 0; }

// Positive from the lower-numbered node of the pair to the higher-numbered one, the sign on which
// the upstream choices below depend.
double pair_flow(int pair) { return transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS(pair); }

// Single-precision cosine and sine of a face angle. A layered grid has only
// the angles 0 and pi/2 (in single precision): their values are taken from
// a table computed once, the same numbers without the trigonometry.
struct face_direction {
  double c, s;
};
face_direction direction_of(float angle) {
  static const float half_pi = to_single(1.5707963267948966);
  static const face_direction row{widen(std::cos(half_pi)), widen(std::sin(half_pi))};
  if (angle == 0.0f) return {1.0, 0.0};
  // An exact comparison is enough because half_pi is rounded to single precision in the same way
  // as the stored angle; an angle one bit away takes the general path below.
  if (angle == half_pi) return row;
  return {widen(std::cos(angle)), widen(std::sin(angle))};
}

}  // namespace

// The node numbers are tested first, so VERT_CONNECT_INDEX is read for a pair of two grid nodes
// and not for a pair that touches the network.
int transport_pair_kind(int n, int m, int pair) {
  const int nodes = global_dimensions.NODES;
  if (n > nodes && m > nodes) return PAIR_CLN_CLN;
  if (n > nodes || m > nodes) return PAIR_CLN_GRID;
  return global_connectivity.VERT_CONNECT_INDEX(pair) == 1 ? PAIR_VERTICAL : PAIR_HORIZONTAL;
}

double transport_node_thickness(int n) {
  if (n <= global_dimensions.NODES) return grid_thickness(n);
  return cln_network.CLN_LENGTH(n - global_dimensions.NODES);
}

// ---- velocities -------------------------------------------------------------

namespace {

// Averages a quantity of the grid pairs between active nodes over each
// node's connections, by direction. The value of a vertical pair goes to
// component 3 of both nodes with weight 1. That of a horizontal pair is
// divided by divisor(node) (a node whose divisor is not above 0 takes no
// part) and goes to component 1 as value c|c| and to component 2 as value
// s|s| (c, s the single-precision cosine and sine of its FACE_ANGLE), with
// weights |c| and |s|. Sums are carried out in double and stored in single
// precision; each component is then divided by its weight where that is
// above 0.
template <class PairValue, class NodeDivisor, class Component, class Weight>
void average_over_grid_pairs(PairValue value, NodeDivisor divisor, Component component,
                             Weight weight) {
  // As an example, take a divisor of 1 and a single horizontal face at 45 degrees with value 2.
  // Component 1 collects 2 * 0.707 * 0.707 = 1 with weight 0.707, and the final division gives
  // 1.414, which is 2 times the cosine. The caller must zero both component and weight beforehand,
  // since this routine only adds to them before dividing.
  const global_connectivity_record& c = global_connectivity;
  const model_array<float>& angle = bcf_flow_properties.FACE_ANGLE;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    if (!active(n)) continue;
    // Position IA(n) holds the diagonal entry, so the neighbours start one later. Skipping m <= n
    // visits a pair once, and both of its nodes are served in that visit.
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      if (m <= n || m > nodes || !active(m)) continue;
      const int L = c.SYMMETRIC_INDEX(p);
      const double v = value(n, m, L);
      if (transport_pair_kind(n, m, L) == PAIR_VERTICAL) {
        for (const int node : {n, m}) {
          add_single(component(node, 3), v);
          add_single(weight(node, 3), 1.0);
        }
        continue;
      }
      const face_direction f = direction_of(angle(L));
      const double cs = f.c, sn = f.s;
      for (const int node : {n, m}) {
        const double d = divisor(node);
        // Written as a negated comparison so that a NaN divisor is skipped too. The other node of
        // the pair still receives its share.
        if (!(d > 0.0)) continue;
        add_single(component(node, 1), v / d * cs * std::fabs(cs));
        add_single(component(node, 2), v / d * sn * std::fabs(sn));
        add_single(weight(node, 1), std::fabs(cs));
        add_single(weight(node, 2), std::fabs(sn));
      }
    }
  }
  // Has to follow the complete pair loop, because a node also collects from pairs visited under
  // its lower-numbered neighbours. A component without weight keeps the 0 it was given by the
  // caller.
  for (int n = 1; n <= nodes; ++n)
    for (int j = 1; j <= 3; ++j)
      if (weight(n, j) > 0.0f) component(n, j) = to_single(widen(component(n, j)) / widen(weight(n, j)));
}

}  // namespace

namespace {

// Fills NODE_VELOCITY for grid nodes through average_over_grid_pairs and for network nodes with a
// plain mean over their network-network pairs. For a horizontal face with flow 6, FAHL 3 and a
// cell thickness of 2, the value is 6 / 3 = 2 and the contribution 2 / 2 = 1. Both nodes of a pair
// receive the same sign, positive toward the higher node number.
void node_velocities() {
  bct_transport_record& t = bct_transport;
  const global_connectivity_record& c = global_connectivity;
  const int nodes = global_dimensions.NODES, neqs = global_dimensions.NEQS;
  for (std::size_t i = 0; i < t.NODE_VELOCITY.size(); ++i) t.NODE_VELOCITY[i] = 0.0f;
  for (std::size_t i = 0; i < t.VELOCITY_WEIGHTS.size(); ++i) t.VELOCITY_WEIGHTS[i] = 0.0f;
  // Horizontal flow per unit area over the full cell thickness; a node
  // without thickness takes no part rather than an infinite velocity.
  average_over_grid_pairs(
      [&](int, int, int L) { return pair_flow(L) / widen(c.FAHL(L)); },
      [](int node) { return grid_thickness(node); },
      velocity, velocity_weight);
  if (global_options.CLN_UNIT == 0) return;
  for (int n = nodes + 1; n <= neqs; ++n) {
    if (!active(n)) continue;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      if (m <= n || !active(m)) continue;
      const int L = c.SYMMETRIC_INDEX(p);
      // Flow between the network and the grid takes no part in the velocity along the network.
      if (transport_pair_kind(n, m, L) != PAIR_CLN_CLN) continue;
      const double q = pair_flow(L) / widen(c.FAHL(L));
      // Here FAHL serves as the full flow area, so no thickness divides the result.
      add_single(velocity(n, 1), q);
      add_single(velocity(m, 1), q);
      add_single(velocity_weight(n, 1), 1.0);
      add_single(velocity_weight(m, 1), 1.0);
    }
  }
  for (int n = nodes + 1; n <= neqs; ++n)
    if (velocity_weight(n, 1) > 0.0f)
      velocity(n, 1) = to_single(widen(velocity(n, 1)) / widen(velocity_weight(n, 1)));
}

}  // namespace

// Must run before BCT_DISPERSION_COEFFICIENTS, which reads the cached coefficients and doesn't
// compute them. The velocities are refreshed even when NODE_DISPERSION isn't allocated.
void BCT_NODE_VELOCITIES() {
  node_velocities();
  // The principal dispersion coefficients of every node, for the
  // conductances of all its connections.
  bct_transport_record& t = bct_transport;
  if (!t.NODE_DISPERSION.allocated()) return;
  const int neqs = global_dimensions.NEQS;
  for (int n = 1; n <= neqs; ++n) {
    // An inactive node stores zeros, so nothing remains from a step in which it was active.
    const dispersion_coefficients d = active(n) ? node_dispersion(n) : dispersion_coefficients{};
    // Three columns of NEQS values in the order xx, yy, zz; the lambda in
    // BCT_DISPERSION_COEFFICIENTS reads them back with the same offsets.
    t.NODE_DISPERSION(n) = d.xx;
    t.NODE_DISPERSION(neqs + n) = d.yy;
    t.NODE_DISPERSION(2 * neqs + n) = d.zz;
  }
}

// ---- dispersion ---------------------------------------------------------------

namespace {

// |v| of node n, formed in double and rounded to single precision.
double speed(int n, double& vx, double& vy, double& vz) {
  // The components are handed back unrounded while the magnitude is rounded, so callers divide
  // double products by a single-precision speed.
  vx = widen(velocity(n, 1));
  vy = widen(velocity(n, 2));
  vz = widen(velocity(n, 3));
  return widen(to_single(std::sqrt(vx * vx + vy * vy + vz * vz)));
}

}  // namespace

// Each grid coefficient is the sum of dispersivity times squared velocity component, divided by
// the speed. With ax = 10, txy = 1 and a velocity of 2 along x, xx is 10 * 4 / 2 = 20 and yy is 1
// * 4 / 2 = 2. A node at rest returns zeros, which also avoids 0 / 0.
dispersion_coefficients node_dispersion(int n) {
  const bct_transport_record& t = bct_transport;
  dispersion_coefficients d;
  double vx, vy, vz;
  const double v = speed(n, vx, vy, vz);
  if (!(v > 0.0)) return d;
  const double ax = widen(t.LONG_DISPERSIVITY_X(n)), txy = widen(t.TRANS_DISPERSIVITY_XY(n));
  // Returning here keeps the Y, Z, YZ and XZ dispersivities from being read for a network node; zz
  // stays 0.
  if (n > global_dimensions.NODES) {
    d.xx = ax * vx * vx / v;
    d.yy = txy * vy * vy / v;
    return d;
  }
  const double ay = widen(t.LONG_DISPERSIVITY_Y(n)), az = widen(t.LONG_DISPERSIVITY_Z(n));
  const double tyz = widen(t.TRANS_DISPERSIVITY_YZ(n)), txz = widen(t.TRANS_DISPERSIVITY_XZ(n));
  d.xx = (ax * vx * vx + txy * vy * vy + txz * vz * vz) / v;
  d.yy = (txy * vx * vx + ay * vy * vy + tyz * vz * vz) / v;
  d.zz = (txz * vx * vx + tyz * vy * vy + az * vz * vz) / v;
  return d;
}

// Turns the mean coefficient of the two nodes into a conductance, area * (dispersion + diffusion)
// / distance. With area 10, dispersion 0.4, diffusion 0.1 and distance 5 this is 10 * 0.5 / 5 = 1.
// Pairs toward lower-numbered neighbours are skipped because they were added from the other side.
void BCT_DISPERSION_COEFFICIENTS(int n) {
  bct_transport_record& t = bct_transport;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& g = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  model_array<double>& matrix = t.ADVECTION_DISPERSION_MATRIX;
  const int neqs = global_dimensions.NEQS;
  const model_array<double>& cached = t.NODE_DISPERSION;
  const auto coefficients = [&](int node) {
    return dispersion_coefficients{cached(node), cached(neqs + node), cached(2 * neqs + node)};
  };
  const dispersion_coefficients dn = coefficients(n);
  const double sn = g.CELL_SATURATION(n);
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
    const int m = c.JA(p);
    if (m <= n || !active(m)) continue;
    const int L = c.SYMMETRIC_INDEX(p);
    const dispersion_coefficients dm = coefficients(m);
    double dc = 0.0, area = widen(c.FAHL(L));
    switch (transport_pair_kind(n, m, L)) {
      case PAIR_VERTICAL:
        dc = (dn.zz + dm.zz) / 2.0;
        break;
      case PAIR_HORIZONTAL: {
        const float angle = bcf_flow_properties.FACE_ANGLE(L);
        // The coefficients along x and y are weighted by the absolute cosine and sine, so a face
        // looking along x uses xx and a face looking along y uses practically yy alone.
        const face_direction f = direction_of(angle);
        const double ca = std::fabs(f.c), sa = std::fabs(f.s);
        dc = ca * (dn.xx + dm.xx) / 2.0 + sa * (dn.yy + dm.yy) / 2.0;
        // For a horizontal pair FAHL is a width, which becomes an area when multiplied by the mean
        // thickness of the two cells. For the other kinds it is used as the area itself.
        area *= (grid_thickness(n) + grid_thickness(m)) / 2.0;
        break;
      }
      case PAIR_CLN_GRID:
        dc = (dn.yy + dm.yy) / 2.0;
        break;
      default:
        dc = (dn.xx + dm.xx) / 2.0;
        break;
    }
    double diffusion = 0.0;
    const double sm = g.CELL_SATURATION(m);
    // Harmonic mean of the saturations: 1 and 0.5 give 2 * 0.5 / 1.5 = 0.667, and a dry neighbour
    // gives 0. The test on sn prevents 0 / 0 when both nodes are dry.
    if (sn > TINY_SATURATION) diffusion = widen(t.DIFFNC) * 2.0 * sn * sm / (sn + sm);
    if (n <= nodes) diffusion *= widen(t.POROSITY(n));
    const double conductance = area * (dc + diffusion) / pair_distance(L);
    // The conductance is added to both off-diagonal entries and taken from both diagonals. The
    // contribution to either row therefore sums to 0, and equal concentrations exchange no mass;
    // changing one of the four lines alone would create or destroy solute.
    matrix(p) += conductance;
    matrix(c.TRANSPOSE_POSITION(p)) += conductance;
    matrix(c.IA(n)) -= conductance;
    matrix(c.IA(m)) -= conductance;
  }
}

// ---- cross-dispersion ---------------------------------------------------------

namespace {

// Strided by the number of grid nodes, not by neqs as the velocity arrays are, since gradients are
// formed for grid nodes alone.
float& gradient_weight(int n, int component) {
  return bct_transport.GRADIENT_WEIGHTS(at(bct_transport.nodes, n, component));
}

struct cross_coefficients {
  double xy = 0.0, yz = 0.0, xz = 0.0;
};

// Off-diagonal coefficients: longitudinal minus transverse dispersivity, times the two velocity
// components, over the speed. They vanish when the flow follows one axis and can be negative,
// unlike the principal coefficients of a node with non-negative dispersivities.
cross_coefficients node_cross_dispersion(int n) {
  const bct_transport_record& t = bct_transport;
  cross_coefficients d;
  double vx, vy, vz;
  const double v = speed(n, vx, vy, vz);
  if (!(v > 0.0)) return d;
  d.xy = (widen(t.LONG_DISPERSIVITY_XY(n)) - widen(t.TRANS_DISPERSIVITY_XY(n))) * vx * vy / v;
  d.yz = (widen(t.LONG_DISPERSIVITY_YZ(n)) - widen(t.TRANS_DISPERSIVITY_YZ(n))) * vy * vz / v;
  d.xz = (widen(t.LONG_DISPERSIVITY_XZ(n)) - widen(t.TRANS_DISPERSIVITY_XZ(n))) * vx * vz / v;
  return d;
}

// Mean of two values, rounded to single precision.
double mean_single(double a, double b) { return widen(to_single((a + b) / 2.0)); }

}  // namespace

// Gradients of species k at the grid nodes, formed by the same averaging as the velocities. The
// value of a pair is the concentration of m minus that of n over their distance, hence positive
// when concentration rises toward the higher node number. The arrays hold one species at a time,
// so this must be called again before the cross-dispersion of another.
void BCT_CONCENTRATION_GRADIENTS(int k) {
  bct_transport_record& t = bct_transport;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) t.CONC_GRADIENT_X(n) = t.CONC_GRADIENT_Y(n) = t.CONC_GRADIENT_Z(n) = 0.0f;
  for (std::size_t i = 0; i < t.GRADIENT_WEIGHTS.size(); ++i) t.GRADIENT_WEIGHTS[i] = 0.0f;
  model_array<float>* gradients[3] = {&t.CONC_GRADIENT_X, &t.CONC_GRADIENT_Y, &t.CONC_GRADIENT_Z};
  average_over_grid_pairs(
      [&](int n, int m, int L) {
        return widen(to_single((t.conc(m, k) - t.conc(n, k)) / pair_distance(L)));
      },
      [](int) { return 1.0; },
      [&](int node, int j) -> float& { return (*gradients[j - 1])(node); }, gradient_weight);
}

// Cross-dispersion couples a face to gradients running along it, which involve nodes beyond the
// pair, so it is evaluated from the stored gradients and put on the right-hand side. Needs current
// velocities and the gradients of the species being solved.
void BCT_CROSS_DISPERSION_TERMS(int n) {
  bct_transport_record& t = bct_transport;
  const global_connectivity_record& c = global_connectivity;
  model_array<double>& rhs = global_cell_arrays.RIGHT_HAND_SIDE;
  const int nodes = global_dimensions.NODES;
  const cross_coefficients dn = node_cross_dispersion(n);
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
    const int m = c.JA(p);
    if (m <= n || m > nodes || !active(m)) continue;
    const int L = c.SYMMETRIC_INDEX(p);
    const cross_coefficients dm = node_cross_dispersion(m);
    const double dxy = mean_single(dn.xy, dm.xy), dyz = mean_single(dn.yz, dm.yz),
                 dxz = mean_single(dn.xz, dm.xz);
    const double gx = mean_single(widen(t.CONC_GRADIENT_X(n)), widen(t.CONC_GRADIENT_X(m)));
    const double gy = mean_single(widen(t.CONC_GRADIENT_Y(n)), widen(t.CONC_GRADIENT_Y(m)));
    double flux;
    if (transport_pair_kind(n, m, L) == PAIR_VERTICAL) {
      // On a vertical face the x and y gradients drive the flux; the z gradient belongs to the
      // principal term and is already in the matrix.
      flux = widen(c.FAHL(L)) * (dxz * gx + dyz * gy);
    } else {
      const double gz = mean_single(widen(t.CONC_GRADIENT_Z(n)), widen(t.CONC_GRADIENT_Z(m)));
      const float angle = bcf_flow_properties.FACE_ANGLE(L);
      const face_direction f = direction_of(angle);
      const double ca = std::fabs(f.c), sa = std::fabs(f.s);
      // The cosine part is the flux through a face looking along x, driven by the y and z
      // gradients, and the sine part that through a face looking along y, driven by the x and z
      // gradients.
      flux = (grid_thickness(n) + grid_thickness(m)) / 2.0 * widen(c.FAHL(L)) *
             (ca * (dxy * gy + dxz * gz) + sa * (dxy * gx + dyz * gz));
    }
    // Rounded once and used with both signs, so what leaves one node enters the other exactly. A
    // positive flux enters n, and as a gain moved to the right-hand side it is subtracted there.
    const double f = widen(to_single(flux));
    rhs(n) -= f;
    rhs(m) += f;
  }
}

// ---- advection-dispersion matrix ------------------------------------------------

void BCT_ADVECTION_ROW(int n) {
  // The upstream node supplies the concentration. With q = 3 from n to m, the diagonal of n gets
  // -3 and row m gets +3 in the column of n; with q = -3, row n gets +3 in the column of m and the
  // diagonal of m gets -3.
  const global_connectivity_record& c = global_connectivity;
  model_array<double>& matrix = bct_transport.ADVECTION_DISPERSION_MATRIX;
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
    const int m = c.JA(p);
    if (m <= n || !active(m)) continue;
    const double q = pair_flow(c.SYMMETRIC_INDEX(p));
    if (q > 0.0) {
      matrix(c.IA(n)) -= q;
      matrix(c.TRANSPOSE_POSITION(p)) += q;
    } else {
      matrix(p) -= q;
      matrix(c.IA(m)) += q;
    }
  }
}

void BCT_BUILD_ADVECTION_DISPERSION_MATRIX() {
  // The matrix is zeroed first because the routines called here only add to it. With IDISP at 0 or
  // below, neither the velocities nor the cached dispersion coefficients are refreshed.
  bct_transport_record& t = bct_transport;
  const int neqs = global_dimensions.NEQS;
  model_array<double>& matrix = t.ADVECTION_DISPERSION_MATRIX;
  for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = 0.0;
  if (t.IDISP > 0) {
    BCT_NODE_VELOCITIES();
    for (int n = 1; n <= neqs; ++n)
      if (active(n)) BCT_DISPERSION_COEFFICIENTS(n);
  }
  for (int n = 1; n <= neqs; ++n)
    if (active(n)) BCT_ADVECTION_ROW(n);
  if (global_options.FMBE_FLAG == 0) return;
  const global_connectivity_record& c = global_connectivity;
  const model_array<double>& balance = global_cell_arrays.NODE_FLOW_BALANCE;
  float largest = 0.0f;
  int where = 0;
  for (int n = 1; n <= neqs; ++n) {
    if (!active(n)) continue;
    // The flow residual of the node is charged at the node's own concentration, so the term goes
    // on the diagonal and needs no right-hand side.
    matrix(c.IA(n)) -= balance(n);
    // The largest residual is tracked in single precision and by strict comparison, so the first
    // of equal nodes is reported, and node 0 when all residuals are 0.
    const float error = to_single(std::fabs(balance(n)));
    if (error > largest) {
      largest = error;
      where = n;
    }
  }
  write_list(global_dimensions.LIST_UNIT, {"max flow fmbe and n are", largest, where});
}

// ---- TVD ------------------------------------------------------------------------

void BCT_TVD_CORRECTION(int n, int k, int position, int m, double q) {
  // Adds the limited second-order part that upstream weighting leaves out. Take q = 4, cu = 1, cd
  // = 3, cf = 0 and equal distances: r = 1 / 2 = 0.5, psi = 1 / 1.5 = 0.667 and the correction is
  // 0.5 * 4 * 2 * 0.667 = 2.67. It is added to row n and subtracted from row m, so the pair
  // conserves mass.
  bct_transport_record& t = bct_transport;
  const global_connectivity_record& c = global_connectivity;
  const int u = q > 0.0 ? n : m;
  const int d = q > 0.0 ? m : n;
  const double distance = pair_distance(c.SYMMETRIC_INDEX(position));
  // The far-upstream node: the active neighbour of u sending it the largest
  // inflow.
  int f = 0, far_pair = 0;
  double largest = 0.0;
  for (int p = c.IA(u) + 1; p < c.IA(u + 1); ++p) {
    const int j = c.JA(p);
    if (!active(j)) continue;
    const int L = c.SYMMETRIC_INDEX(p);
    // Pair flows are positive from lower to higher node number, so the sign is turned when the
    // neighbour j has the higher number.
    const double inflow = j < u ? pair_flow(L) : -pair_flow(L);
    if (inflow > largest) {
      largest = inflow;
      f = j;
      far_pair = L;
    }
  }
  // Without inflow from an active neighbour there is no upstream gradient to compare with, and the
  // pair stays purely upstream weighted.
  if (f == 0) return;
  const double cu = t.conc(u, k), cd = t.conc(d, k), cf = t.conc(f, k);
  double r = 0.0;
  if (std::fabs(cd - cu) > TVD_EQUAL) r = distance * ((cu - cf) / pair_distance(far_pair)) / (cd - cu);
  // The limiter is 0 at a local extremum, where r is not positive, 1 for a uniform gradient (r =
  // 1), and stays below 2 however steep the upstream side is.
  const double psi = r > 0.0 ? 2.0 * r / (1.0 + r) : 0.0;
  const double correction = 0.5 * q * (cd - cu) * psi;
  model_array<double>& rhs = global_cell_arrays.RIGHT_HAND_SIDE;
  rhs(n) += correction;
  rhs(m) -= correction;
}

void BCT_TVD_ROW(int n, int k) {
  const global_connectivity_record& c = global_connectivity;
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
    const int m = c.JA(p);
    if (m <= n || !active(m)) continue;
    BCT_TVD_CORRECTION(n, k, p, m, pair_flow(c.SYMMETRIC_INDEX(p)));
  }
}

// ---- storage, sorption, decay -------------------------------------------------

namespace {

// The extent must be that of the array itself: the sorption arrays are strided by t.nodes and the
// decay arrays by t.neqs, and mixing them up would read the value of another node.
float species_value(const model_array<float>& a, int extent, int n, int k) {
  return a(at(extent, n, k));
}

}  // namespace

// Sets A, the diagonal coefficient, and B, the right-hand side, from scratch;
// BCT_WATER_STORAGE_TERM then adds the dissolved part. Sorption applies to grid nodes alone.
void BCT_NODE_STORAGE_TERMS(int n, int k, double& A, double& B, int steady) {
  bct_transport_record& t = bct_transport;
  const double delt = time_discretization.DELT;
  const double th = transport_node_thickness(n);
  const double V = th * global_cell_arrays.AREA(n);
  const double V1 = V / delt;
  const double co = t.conc_old(n, k);
  // With ICT set, the bulk volume alone stores mass and neither sorption nor water is added. For V
  // = 100 and a step of 10, A is -10 and B is -10 times the old concentration.
  if (t.ICT != 0) {
    A = -V1;
    B = -V1 * co;
    return;
  }
  A = 0.0;
  B = 0.0;
  const bool grid = n <= global_dimensions.NODES;
  if (grid && t.IADSORB == 1) {
    const double Q = V1 * widen(species_value(t.ADSORPTION_COEFFICIENT, t.nodes, n, k));
    A = -Q;
    B = -Q * co;
  } else if (grid && t.IADSORB == 2) {
    const double Q = V1 * widen(species_value(t.ADSORPTION_COEFFICIENT, t.nodes, n, k));
    const double eta = widen(species_value(t.FREUNDLICH_EXPONENT, t.nodes, n, k));
    const double cn = t.conc(n, k);
    // Freundlich sorption is linearised about the current concentration cn. With Q = 1, eta = 0.5,
    // cn = 4 and co = 1, the change is 2 - 1 = 1 and the slope 0.5 / 2 = 0.25, so A = -0.25 and B
    // = 1 - 0.25 * 4 = 0. The tests for positive values avoid undefined powers, and an infinite
    // slope at 0 when eta is below 1.
    const double change = (cn > 0.0 ? std::pow(cn, eta) : 0.0) - (co > 0.0 ? std::pow(co, eta) : 0.0);
    const double slope = cn > 0.0 ? Q * eta * std::pow(cn, eta - 1.0) : 0.0;
    A = -slope;
    B = Q * change - slope * cn;
  }
  BCT_WATER_STORAGE_TERM(n, k, A, B, V1, V, th, steady);
}

// Both volumes start from the full pore volume and are corrected for drained or compressed water.
// With sc2 = 0.2, th = 10 and S = 0.75, the unconfined volume is phiV - 0.5.
bool transport_water_volumes(const transport_water_state& w, double& wn, double& wo) {
  const double top = w.top;
  // Compressible water is counted from the cell top, where the table of
  // the convertible types starts: the volume is then continuous when the
  // head passes the top, and no head datum enters the mass.
  const auto confined = [&] {
    wn = w.sc1 * (w.h - top) + w.phiV;
    wo = w.sc1 * (w.ho - top) + w.phiV;
  };
  const auto unconfined = [&] {
    wn = w.sc2 * w.th * (w.S - 1.0) + w.phiV;
    wo = w.sc2 * w.th * (w.So - 1.0) + w.phiV;
  };
  switch (w.layer_type) {
    case 0:
    case 2:
      confined();
      return true;
    case 1:
      unconfined();
      return true;
    case 3:
      if (w.ho > top && w.h > top) {
        confined();
      } else if (top > w.ho && top > w.h) {
        unconfined();
      } else {
        // The head crosses the top during the step, so the side at or below it is set to the top
        // and contributes no compressible water. With top 10, ho 8 and h 12, wn counts sc1 * 2 and
        // wo counts none.
        const double hn_part = w.h > w.ho ? w.h : top;
        const double ho_part = w.h > w.ho ? top : w.ho;
        wn = w.sc2 * w.th * (w.S - 1.0) + w.sc1 * (hn_part - top) + w.phiV;
        wo = w.sc2 * w.th * (w.So - 1.0) + w.sc1 * (ho_part - top) + w.phiV;
      }
      return true;
    case 4:
    case 5:
      wn = w.sc2 * w.th * (w.S - 1.0) + w.sc1 * w.S * (w.h - top) + w.phiV;
      wo = w.sc2 * w.th * (w.So - 1.0) + w.sc1 * w.S * (w.ho - top) + w.phiV;
      return true;
    default:
      return false;
  }
}

void BCT_WATER_STORAGE_TERM(int n, int k, double& A, double& B, double V1, double V, double th,
                            int steady) {
  (void)V1;
  // Adds to A and B, which the caller must have set. A layer type without a water term leaves both
  // as they came.
  bct_transport_record& t = bct_transport;
  const global_cell_arrays_record& g = global_cell_arrays;
  const double delt = time_discretization.DELT;
  const double S = g.CELL_SATURATION(n), So = g.CELL_SATURATION_OLD(n);
  const bool grid = n <= global_dimensions.NODES;
  double wn = 0.0, wo = 0.0;
  if (steady == 1) {
    // In a steady period the same volume stands at both ends of the step, so stored mass changes
    // through concentration alone and not through a change of saturation.
    wn = wo = grid ? S * widen(t.POROSITY(n)) * V : S * V;
  } else if (!grid) {
    wn = S * V;
    wo = So * V;
  } else {
    const bcf_flow_properties_record& f = bcf_flow_properties;
    const double sc1 = widen(f.PRIMARY_STORAGE(n));
    // The secondary storage array need not reach node n; 0 then stands in, which drops the
    // drainable part.
    const double sc2 = f.SECONDARY_STORAGE.in_range(n) ? widen(f.SECONDARY_STORAGE(n)) : 0.0;
    const transport_water_state w{f.LAYCON(global_connectivity.NODE_LAYER(n)),
                                  sc1, sc2, th, S, So, g.HNEW(n), g.HEAD_OLD(n), g.TOP(n),
                                  widen(t.POROSITY(n)) * V};
    if (!transport_water_volumes(w, wn, wo)) return;
  }
  A -= wn / delt;
  B -= wo / delt * t.conc_old(n, k);
}

// Returns decay as a diagonal part D and a right-hand side part E, both set from 0. Decay in water
// also applies to network nodes; decay on soil needs a grid node and active sorption. IZOD and
// IFOD select water (1), soil (2) or both (3).
void BCT_NODE_DECAY_TERMS(int n, int k, double& D, double& E) {
  bct_transport_record& t = bct_transport;
  D = 0.0;
  E = 0.0;
  if (t.ICT != 0) return;
  const double V = transport_node_thickness(n) * global_cell_arrays.AREA(n);
  const double S = global_cell_arrays.CELL_SATURATION(n);
  const double cn = t.conc(n, k);
  const bool grid = n <= global_dimensions.NODES;
  // A zero-order loss R (< 0), smoothed to vanish as C goes to 0 and
  // linearised about C.
  const auto zero_order = [&](double R) {
    const double f1 = decay_smoothing_fraction(cn);
    const double f2 = decay_smoothing_fraction(cn + DECAY_INCREMENT);
    // The tangent form gives R * f1 when C equals cn. At cn well above 0.01 both fractions are 1,
    // so d is 0 and a rate of R = -2 appears simply as E = +2.
    const double d = (f2 * R - f1 * R) / DECAY_INCREMENT;
    D += d;
    E += -f1 * R + d * cn;
  };
  const int neqs = t.neqs;
  if (grid && (t.IZOD == 2 || t.IZOD == 3) && t.IADSORB > 0)
    zero_order(-V * widen(species_value(t.ZERO_ORDER_DECAY_SOIL, neqs, n, k)));
  if (grid && (t.IFOD == 2 || t.IFOD == 3) && t.IADSORB > 0) {
    const double G = -widen(species_value(t.ADSORPTION_COEFFICIENT, t.nodes, n, k)) * V *
                     widen(species_value(t.FIRST_ORDER_DECAY_SOIL, neqs, n, k));
    if (t.IADSORB == 1) {
      D += G;
    } else {
      // C^(eta - 1) of a non-positive concentration is taken as 0: no sorbed
      // mass to decay, and no infinite or undefined power.
      const double exponent =
          widen(species_value(t.FREUNDLICH_EXPONENT, t.nodes, n, k) - 1.0f);
      // One power of C is left to the unknown: with eta = 0.5 and cn = 4 the coefficient is G / 2,
      // and times 4 this is 2G, equal to G * 4^0.5.
      D += cn > 0.0 ? G * std::pow(cn, exponent) : 0.0;
    }
  }
  if (t.IZOD == 1 || t.IZOD == 3)
    zero_order(-V * S * widen(species_value(t.ZERO_ORDER_DECAY_WATER, neqs, n, k)));
  if (t.IFOD == 1 || t.IFOD == 3)
    D += -V * S * widen(species_value(t.FIRST_ORDER_DECAY_WATER, neqs, n, k));
}

}  // namespace sim
