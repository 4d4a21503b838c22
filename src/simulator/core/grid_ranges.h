#pragma once

// The discretization's physical inputs and the ranges their meanings allow.
//
// Areas and thicknesses are read before the boundary array, so they are
// checked once IBOUND is known, and only where an equation uses them: an
// area, a thickness or a connection's geometry where its cells take part
// (IBOUND not 0, or inactive but able to wet: node_takes_part). Other
// inactive cells may hold anything (-999 is common there). Which inactive
// cells can wet is known only after the flow-property input has read
// WETDRY: check_grid_values runs once after the boundary array and again
// for those cells then. Each stop names the discretization file's line that
// gave the value (the line of its array that holds it), the variable, its
// value and the cell. The widths of a layered grid are the exception: every one is
// used, active or not, since the tracker places each column and row by the
// sum of the widths before it; they are checked as the connection geometry
// is formed.

#include <span>
#include <string>
#include <vector>

#include "simulator/core/value_ranges.h"

namespace sim {

// Layered grid ("DIS").
inline constexpr value_rule DIS_DELR{"DELR", value_range::above_zero};
inline constexpr value_rule DIS_DELC{"DELC", value_range::above_zero};
// Unstructured grid ("DISU").
inline constexpr value_rule DISU_AREA{"AREA", value_range::above_zero};
inline constexpr value_rule DISU_CL1{"CL1", value_range::zero_or_more};
inline constexpr value_rule DISU_CL2{"CL2", value_range::zero_or_more};
inline constexpr value_rule DISU_CL12{"CL12", value_range::zero_or_more};
inline constexpr value_rule DISU_FAHL{"FAHL", value_range::zero_or_more};
// Both grid forms: TOP - BOT of a cell that takes part.
inline constexpr value_rule CELL_THICKNESS{"THICKNESS (TOP - BOT)", value_range::above_zero};

// Where node n's value was read in an array given layer by layer, whose
// control records `origins` keeps (layer k at k - 1): the line that holds
// it; a position without a file when it is not known.
read_position layer_value_position(const std::vector<read_position>& origins, int node);

// "THE CONNECTION OF NODE n AND NODE m", for messages.
std::string connection_description(int n, int m);

// After the boundary array, and again once the flow-property input has
// recorded the cells that can wet: the cell areas of a layered grid, the
// areas and connection geometry of an unstructured one.
void check_grid_values();

// After the flow-property input, which knows the layer types and the cells
// that can wet: every grid cell that takes part lies with its top above its
// bottom. In the layers whose
// `exempt_layers` entry (layer k at k - 1) is not 0 a bottom above the top
// has a meaning and a message of its own (a convertible layer reports the
// cell and stops, or lets it go dry, as it formulates), so there only a
// thickness of exactly 0 stops here. The stop names the cell, both
// elevations and the lines they were read at.
void check_cell_thickness(std::span<const int> exempt_layers);

}  // namespace sim
