#pragma once

// Coefficients that the input multiplies by the cell's size (its area, or
// its area and thickness) in single precision, as the dual-porosity and
// subsidence packages do with storage and transfer coefficients. A value
// near the largest single number passes every range, yet times the size it
// is no number at all; the cell's equation would then hold none, found only
// at the solve, far from the line that gave it. After the scaling each value
// is checked in the cells whose equations use it, and the stop names the
// package, the variable, the cell and where the array was read:
//
//   "DPF INPUT: DUALDOMAIN TRANSFER RATE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1)
//    TIMES THE CELL'S SIZE IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER"

#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "simulator/utilities/stop.h"

namespace sim {

[[noreturn]] void stop_scaled_not_finite(std::string_view package, std::string_view variable, int node,
                                         const read_position& origin);

// `scaled` holds the values of the nodes first_node, first_node + 1, ...;
// `used(node)` tells whether an equation uses node's value. One comparison
// per value when all are finite.
template <class Used>
void require_finite_scaled(std::string_view package, std::string_view variable, std::span<const float> scaled,
                           int first_node, Used&& used, const read_position& origin) {
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    if (std::isfinite(scaled[i])) continue;
    const int node = first_node + static_cast<int>(i);
    if (used(node)) stop_scaled_not_finite(package, variable, node, origin);
  }
}

}  // namespace sim
