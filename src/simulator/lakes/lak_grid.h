#pragma once

// Placing lakes on the grid: the lake-cell and leakance arrays of a new
// configuration, the lake-aquifer interfaces, the lake bottoms and the
// stage, volume and area tables built from the grid. One entry per grid
// kind; the steps are also callable alone (the arrays already in place) for
// tests and measurements.

#include "simulator/lakes/lak_state.h"

namespace sim {

// Reads the lake-cell and leakance arrays and does the rest below.
void lak_place_lakes_layered(lak_state_record& s, int in, int iout, int period);
void lak_place_lakes_nodes(lak_state_record& s, int in, int iout, int period);

// Clips LKARR to 0..NLAKES and refuses lakes without a cell in layer 1.
void lak_after_lake_cells(lak_state_record& s);

// From LKARR and LAK_LEAKANCE_ARRAY: interfaces, bottoms and (without
// TABLEINPUT) the tables; `period` decides whether the stage limits are set
// from the tables (transient periods).
void lak_build_layered(lak_state_record& s, int iout, int period);
void lak_build_nodes(lak_state_record& s, int iout, int period);

// Where the leakance of interface i was read: the line of the leakance
// array that holds it; a position without a file when unknown (arrays put in
// place without input).
read_position lak_leakance_origin(const lak_state_record& s, int i);

// Appends one interface (rows 1 to 6 and its leakance), growing the arrays
// when they are full. Returns its number.
int lak_add_interface(lak_state_record& s, int node, int layer, int column, int lake, int type, int lake_node,
                      float leakance);

}  // namespace sim
