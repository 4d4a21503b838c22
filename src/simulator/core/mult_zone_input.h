#pragma once

// Input of the multiplier ("MULT") and zone ("ZONE") files into
// mult_zone_arrays (mult_zone_arrays.h), which the clusters of array
// parameters name.
//
// A multiplier array is read as a layer array or, after a name line whose
// second word is FUNCTION, calculated from earlier ones by a line such as
// "B * C 3" (operands joined by the words +, -, *, / from left to right, then
// an optional print code). Every multiplier array is read before any zone
// array, although the zone count is read first. On an unstructured grid the
// layer shape is one row of MAX_NODES_PER_LAYER values: NCOL and NROW of the
// shared state are set so for every later reader.

namespace sim {

// zone_unit and multiplier_unit are 0 (or negative) without their file; a
// count of 0 (or below) leaves no arrays.
void MULT_ZONE_ALLOCATE_READ(int zone_unit, int multiplier_unit);

}  // namespace sim
