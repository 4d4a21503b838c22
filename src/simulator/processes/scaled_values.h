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

#include "simulator/core/value_ranges.h"
#include "simulator/processes/node_use.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/stop.h"

namespace sim {

[[noreturn]] void stop_scaled_not_finite(std::string_view package, std::string_view variable, int node,
                                         const read_position& origin);
// The same kept for a node that a transient boundary array may turn on
// (node_use.h, later_use).
void keep_scaled_not_finite(std::string_view package, const value_rule& rule, int node, const read_position& origin,
                            bool needs_active);

// `scaled` holds the values of the nodes first_node, first_node + 1, ...,
// in the order the array was read; `origin` is where it was read, best its
// control record, so that the stop names the line holding the node's own
// value (array_control.h); `used(node)` tells whether an equation uses
// node's value now, `later` whether one may once a transient boundary array
// turns the node on. One comparison per value when all are finite.
template <class Used>
void require_finite_scaled(std::string_view package, const value_rule& rule, std::span<const float> scaled,
                           int first_node, Used&& used, const read_position& origin, later_use later = {}) {
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    if (std::isfinite(scaled[i])) continue;
    const int node = first_node + static_cast<int>(i);
    const read_position held_at = array_value_position(origin, i);
    if (used(node)) stop_scaled_not_finite(package, rule.variable, node, held_at);
    if (later.run_uses) keep_scaled_not_finite(package, rule, node, held_at, later.needs_active);
  }
}

}  // namespace sim
