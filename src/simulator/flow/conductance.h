#pragma once

// Conductances formed from the flow-property record: the interblock mean of
// a per-node quantity over one connection, the fixed horizontal conductances
// of layers whose transmissivity does not depend on head, the vertical
// conductances of the layer-property input, and the elimination of cells
// that cannot conduct water.
//
// All four work in place on the shared state (model_state.h) and the record
// (flow_properties.h). The fixed and vertical conductances multiply or
// replace GEOMETRIC_FACTOR, so each must run exactly once on geometric
// factors; a caller that changes conductivities and runs them again restores
// the factors first.

#include "simulator/core/model_array.h"

namespace sim {

// The interblock value of `values` over the connection at JA position
// `position` between nodes n and m of `layer`, by the layer's LAYAVG, with
// d_n and d_m the distances of the two nodes to their shared face and t_n,
// t_m the factors the values are multiplied by (thicknesses, or 1 when the
// values already are transmissivities). With ANISOTROPY_FLAG 1 the means
// along rows and along columns are blended by the connection's FACE_ANGLE.
// The caller multiplies the result by the connection's geometric factor.
void BCF_INTERBLOCK_CONDUCTIVITY(int position, int n, int m, int layer, float d_n, float d_m,
                                 double& result, const model_array<float>& values, double t_n,
                                 double t_m);

// Turns GEOMETRIC_FACTOR of every horizontal grid connection of a layer of
// type 0, 2, 4 or 5 into its conductance (inactive nodes included).
void BCF_FIXED_CONDUCTANCES();

// Makes inactive every active (or rewettable) cell with HK 0 that has no
// open vertical path either (a vertical or bed conductivity not above 0
// closes a path), with a notice per cell in the list file.
void LPF_ELIMINATE_ZERO_K_CELLS();

// The vertical hydraulic conductivity of grid node n in a layer whose LAYVKA
// is `layvka`: VKA itself for 0, else HK / VKA, or 0 when VKA is not above
// 1.0E-20 (an anisotropy of 0 or less closes the layer's vertical path). A
// result not above 0 closes a vertical connection.
float lpf_vertical_conductivity(int n, int layvka);

// Conductance of every vertical grid connection from the vertical
// conductivities, the half thicknesses and a confining bed between; nothing
// for one layer. A negative bed thickness stops naming the cell.
void LPF_VERTICAL_CONDUCTANCE();

// The layer of grid node n (1..NODES) from LAST_NODE_IN_LAYER, searching
// upward from layer `from` (a layer at or above n's).
int layer_of_node(int n, int from = 1);

// Layer, row and column of node n of a layered grid.
struct cell_index {
  int layer = 0, row = 0, column = 0;
};
cell_index layered_cell(int n);

}  // namespace sim
