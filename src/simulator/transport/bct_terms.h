#pragma once

// The coefficients of one species' transport equation in the shared sparse
// system (MATRIX_COEFFICIENTS, RIGHT_HAND_SIDE): node velocities and the
// dispersion conductances, upstream advection and the flow-imbalance
// correction (kept in ADVECTION_DISPERSION_MATRIX for every species), the
// cross-dispersion and TVD corrections on the right-hand side, and the node
// terms of storage, sorption and decay.
//
// Row n reads: sum of MATRIX_COEFFICIENTS x concentration = RIGHT_HAND_SIDE(n).
// An inflow at a neighbour's concentration is a positive off-diagonal
// coefficient, an outflow or a loss at the node's own concentration a
// negative diagonal one, storage a negative diagonal coefficient (the mass at
// the step's end) with a negative right-hand side (the mass at its start).
//
// Every pair is handled once, from its lower-numbered node; the kind of a
// pair comes from the node numbers (network-network, network-grid) and, for
// two grid nodes, from VERT_CONNECT_INDEX (1 vertical, else horizontal).
// Nothing here allocates: the work arrays live in the transport state.

#include "simulator/utilities/single_precision.h"

namespace sim {

// Zero-order decay switches off smoothly as the concentration falls to 0:
// its rate is scaled by the cubic smooth step of max(C, 0) / 0.01, and its
// derivative is a forward difference over DECAY_INCREMENT (both constants
// single-precision values, widened). Matrix terms and budgets, of the mobile
// and the immobile domain, take the same fraction.
inline constexpr double DECAY_INCREMENT = widen(1.0e-5f);
double decay_smoothing_fraction(double concentration);

// Kinds of a connection pair.
inline constexpr int PAIR_VERTICAL = 1;
inline constexpr int PAIR_HORIZONTAL = 2;
inline constexpr int PAIR_CLN_CLN = 3;
inline constexpr int PAIR_CLN_GRID = 4;
int transport_pair_kind(int n, int m, int pair);

// ---- velocities and dispersion ----
// The node velocities and, from them, every node's principal dispersion
// coefficients (NODE_DISPERSION).
void BCT_NODE_VELOCITIES();
// Adds the dispersion conductances of active node n toward its higher-
// numbered active neighbours into ADVECTION_DISPERSION_MATRIX.
void BCT_DISPERSION_COEFFICIENTS(int n);
void BCT_CONCENTRATION_GRADIENTS(int k);
void BCT_CROSS_DISPERSION_TERMS(int n);

// Principal dispersion coefficients of node n from NODE_VELOCITY.
struct dispersion_coefficients {
  double xx = 0.0, yy = 0.0, zz = 0.0;
};
dispersion_coefficients node_dispersion(int n);

// ---- advection-dispersion matrix ----
// Upstream advection of active node n toward its higher-numbered active
// neighbours.
void BCT_ADVECTION_ROW(int n);
// The whole matrix of the step: zeroed, dispersion (IDISP > 0), advection,
// flow-imbalance correction with its list-file record (FMBE_FLAG not 0).
void BCT_BUILD_ADVECTION_DISPERSION_MATRIX();

// ---- TVD ----
void BCT_TVD_CORRECTION(int n, int k, int position, int m, double q);
void BCT_TVD_ROW(int n, int k);

// ---- node terms ----
// steady: 1 in a steady-state period, 0 in a transient one.
void BCT_NODE_STORAGE_TERMS(int n, int k, double& A, double& B, int steady);
void BCT_WATER_STORAGE_TERM(int n, int k, double& A, double& B, double V1, double V, double th,
                            int steady);
void BCT_NODE_DECAY_TERMS(int n, int k, double& D, double& E);

// The water of a transient grid node at the step's end (wn) and start (wo)
// by its layer type: pore volume phiV, compressible water sc1 (primary
// storage, per unit head) counted from the cell top, drainable water sc2
// (secondary storage, per unit area) x thickness th over the saturations S
// and So. False (and nothing set) for a layer type without a water term.
// The mobile and the immobile domain share it.
struct transport_water_state {
  int layer_type;
  double sc1, sc2, th, S, So, h, ho, top, phiV;
};
bool transport_water_volumes(const transport_water_state& w, double& wn, double& wo);

// Thickness and bulk volume of node n (a network node's thickness is its
// length).
double transport_node_thickness(int n);

}  // namespace sim
