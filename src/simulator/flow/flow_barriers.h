#pragma once

// Horizontal-flow barriers (HFB6 file): thin vertical low-permeability
// features on the face between two horizontally adjacent cells. A barrier's
// conductance (face width x hydraulic characteristic x thickness) is put in
// series with the connection's own: once, at input, in layers whose
// transmissivity is fixed; in every outer iteration, on the assembled matrix
// with the current saturated thickness, in convertible layers (types 1, 3).

#include <vector>

namespace sim {

struct hfb_barrier_row {
  int node1 = 0;  // the smaller node number once the location check has run
  int node2 = 0;
  int layer = 0;
  float characteristic = 0.0f;  // hydraulic characteristic (or a parameter's factor)
};

struct hfb_barriers_record {
  int HFB_PARAMETER_COUNT = 0;
  int PARAMETER_BARRIER_MAXIMUM = 0;
  int NONPARAMETER_BARRIER_COUNT = 0;
  int BARRIER_PRINT_FLAG = 0;
  int ACTIVE_BARRIER_COUNT = 0;
  int PARAMETER_AREA_START = 0;
  int BARRIER_TABLE_ROWS = 0;
  std::vector<hfb_barrier_row> BARRIER_TABLE;  // row r at index r - 1
  bool allocated = false;

  hfb_barrier_row& row(int r) { return BARRIER_TABLE[static_cast<std::size_t>(r - 1)]; }
};

inline hfb_barriers_record hfb_barriers;

// Reads the HFB file on `input_unit`, fills hfb_barriers and applies the
// barriers of fixed-transmissivity layers to GEOMETRIC_FACTOR. Runs after the
// flow-property input. Input errors stop the run.
void GWF2HFB7U1AR(int& input_unit);

// Puts the active barriers of fixed-transmissivity layers in series with
// their connections' GEOMETRIC_FACTOR. The input does it once; whoever
// restores the factors and rebuilds the fixed conductances does it again.
void HFB_APPLY_FIXED_BARRIERS();

// Applies the barriers of convertible layers to the iteration's matrix; runs
// after the flow-property formulate step.
void HFB_FORMULATE();

void HFB_DEALLOCATE();

// C W u / (C + W u): a barrier of conductance W u per connection in series
// with conductance C; 0 when both are 0.
double barrier_series_conductance(double c, double wu);

}  // namespace sim
