#pragma once

// The immobile domain of dual-porosity transport: every grid node may hold a
// second, immobile pore volume beside the mobile one, with its own
// concentration per species that exchanges solute with the mobile
// concentration of the same node, stores solute in its water and on its
// solids, and decays. Network nodes have no immobile domain: every array
// here covers the grid nodes 1..NODES.
//
// The immobile-domain saturations are shared with dual-porosity flow. When
// the flow package runs it creates them at input and keeps them current; the
// transport of the immobile domain reads them together with the flow
// package's fracture porosity, immobile storages, heads and storage rates.
// Without the flow package the transport owns them (one constant array) and
// its own fracture porosity.
//
// Header-only, like the BCT record, so that the shared state's reset clears
// it (and so releases it with the model state) without linking either
// package.

#include <cstddef>

#include "simulator/core/model_array.h"

namespace sim {

struct dpt_immobile_transport_record {
  model_array<double> IMMOBILE_SATURATION;      // NODES
  model_array<double> IMMOBILE_SATURATION_OLD;  // NODES, at the start of the step

  // ---- settings (the names the input echo prints) ----
  int IDPTCB = 0;     // budget records: > 0 save unit, < 0 print, 0 neither
  int IDPTCON = 0;    // immobile concentrations saved on this unit when > 0
  int IADSORBIM = 0;  // 0 none, 1 linear, 2 Freundlich
  int IDISPIM = 0;
  int IZODIM = 0;     // zero-order decay: 1 dissolved, 2 sorbed, 3 both
  int IFODIM = 0;     // first-order decay, the same codes
  int input_unit = 0;

  // ---- arrays ----
  model_array<float> MASS_TRANSFER_RATE;        // NODES, times the cell volume
  model_array<int> IMMOBILE_ICBUND;             // NODES
  model_array<float> IMMOBILE_POROSITY;         // NODES, per bulk volume after input
  model_array<double> IMMOBILE_CONC;            // NODES x MCOMP
  model_array<double> IMMOBILE_CONC_OLD;        // NODES x MCOMP
  model_array<double> IMMOBILE_INITIAL_MASS;    // MCOMP
  // The immobile equation of every node and its coupling to the mobile row,
  // rebuilt for every species and pass; sized once at input.
  model_array<double> IMMOBILE_DIAGONAL;                // A
  model_array<double> IMMOBILE_RIGHT_HAND_SIDE;         // B
  model_array<double> IMMOBILE_ROW_MOBILE_COEFFICIENT;  // P
  model_array<double> MOBILE_ROW_IMMOBILE_COEFFICIENT;  // Q
  model_array<float> IMMOBILE_ADSORPTION_COEFFICIENT;   // NODES x MCOMP
  model_array<float> IMMOBILE_FREUNDLICH_EXPONENT;      // NODES x MCOMP
  model_array<float> IMMOBILE_DISPERSION_COEFFICIENT;   // NODES, held only
  model_array<float> IMMOBILE_ZERO_ORDER_DECAY_WATER;   // NODES x MCOMP
  model_array<float> IMMOBILE_ZERO_ORDER_DECAY_SOIL;    // NODES x MCOMP
  model_array<float> IMMOBILE_FIRST_ORDER_DECAY_WATER;  // NODES x MCOMP
  model_array<float> IMMOBILE_FIRST_ORDER_DECAY_SOIL;   // NODES x MCOMP
  // The fracture porosity when no dual-porosity flow input was read (the
  // flow package's own array serves otherwise).
  model_array<float> FRACTURE_POROSITY;

  int nodes = 0;  // NODES at input: the node extent of the species arrays

  // Element (n, k) of a NODES x MCOMP array.
  std::ptrdiff_t at(int n, int k) const { return static_cast<std::ptrdiff_t>(k - 1) * nodes + n; }
  double& conc(int n, int k) { return IMMOBILE_CONC(at(n, k)); }
  double conc(int n, int k) const { return IMMOBILE_CONC(at(n, k)); }
  double conc_old(int n, int k) const { return IMMOBILE_CONC_OLD(at(n, k)); }
};

inline dpt_immobile_transport_record dpt_immobile_transport;

}  // namespace sim
