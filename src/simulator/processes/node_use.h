#pragma once

// Where and when the inputs of the process and transport packages enter an
// equation, so that each value is checked only there.
//
// A storage coefficient acts only in a transient stress period, and only in
// a node whose head the equations solve: active (IBOUND above 0), or
// inactive now but able to wet and then active. A constant-head node keeps
// its head; nothing it stores or releases reaches any equation. A value of
// a cell no equation uses may hold anything: real data sets put -999 there.
//
//   check_node_values_where("SUB", SUB_ELASTIC_STORAGE, values, first_node,
//                           [](int n) { return node_solves_head(n); });

#include <cstddef>
#include <span>
#include <string_view>

#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/stop.h"

namespace sim {

// True when some stress period of the run is transient.
bool run_has_transient_period();

// True for a node whose head the equations solve, now or once it wets:
// IBOUND above 0, or able to wet (node_can_become_active).
bool node_solves_head(int node);

// True when the run solves transport after each flow step (the BCT option
// record's ITRNSP is 1): only then do the transport arrays enter an
// equation.
bool run_solves_transport();

// Whether a value at a node that no equation uses now may yet be used: a
// transient boundary array can turn the node on (the node's part of the
// condition), but not make a steady run transient or solve transport (the
// run's part). `run_uses`: the run's part holds, so that the value is kept
// until the array turns the node on (value_ranges.h); `needs_active`: only
// an active cell uses it, a prescribed-head one does not (a storage).
struct later_use {
  bool run_uses = false;
  bool needs_active = false;
};

// The values of consecutive nodes (values[i] of node first_node + i) in
// their rule's range wherever `used(node)` holds; the stop names the node
// and the line that holds the value (value_read_at). Elsewhere a value out
// of range is kept as `later` says. One comparison per value when all lie
// in range.
template <class T, class Used>
void check_node_values_where(std::string_view package, const value_rule& rule, std::span<const T> values,
                             int first_node, Used&& used, const read_position* origin = nullptr,
                             later_use later = {}) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (value_in_range(rule.range, static_cast<double>(values[i]))) continue;
    const int node = first_node + static_cast<int>(i);
    read_position held_at;
    const read_position* where = value_read_at(origin, &values[i], i, held_at);
    if (!used(node)) {
      if (later.run_uses)
        keep_value_until_node_is_used(package, rule, static_cast<double>(values[i]), node, where,
                                      later.needs_active);
      continue;
    }
    stop_value_out_of_range(package, rule, static_cast<double>(values[i]), node_description(node), where);
  }
}

}  // namespace sim
