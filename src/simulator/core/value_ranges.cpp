#include "simulator/core/value_ranges.h"

#include <cstddef>
#include <utility>

#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/words.h"

namespace sim {

std::string_view range_text(value_range range) {
  switch (range) {
    case value_range::zero_or_more:
      return "0 OR MORE";
    case value_range::above_zero:
      return "ABOVE 0";
    case value_range::zero_to_one:
      return "FROM 0 TO 1";
    case value_range::above_zero_to_one:
      return "ABOVE 0 AND AT MOST 1";
  }
  return "";
}

void stop_value_out_of_range(std::string_view package, const value_rule& rule, double value,
                             std::string_view place, const read_position* origin) {
  const std::string text = std::string(package) + " INPUT: " + std::string(rule.variable) + " OF " +
                           std::string(place) + " IS " + value_text(value) + "; IT MUST BE " +
                           std::string(range_text(rule.range));
  if (origin != nullptr && !origin->file.empty()) STOP_WITH_MESSAGE_AT(text, *origin);
  STOP_WITH_MESSAGE(text);
}

namespace {

// One flag per node (empty when no node can wet); the simulator runs on one
// thread.
std::vector<unsigned char> rewettable;

template <class T>
void check_values(std::string_view package, const value_rule& rule, std::span<const T> values, int first_node,
                  std::span<const int> codes, const read_position* origin) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (value_in_range(rule.range, values[i])) continue;
    const int node = first_node + static_cast<int>(i);
    const std::size_t at = static_cast<std::size_t>(node - 1);
    if (at < codes.size() && codes[at] == 0) continue;
    stop_value_out_of_range(package, rule, values[i], node_description(node), origin);
  }
}

template <class T>
void check_taking_part(std::string_view package, const value_rule& rule, std::span<const T> values,
                       int first_node, const read_position* origin) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (value_in_range(rule.range, values[i])) continue;
    const int node = first_node + static_cast<int>(i);
    if (!node_takes_part(node)) continue;
    stop_value_out_of_range(package, rule, values[i], node_description(node), origin);
  }
}

}  // namespace

void set_rewettable_nodes(std::vector<unsigned char> flags) { rewettable = std::move(flags); }

void forget_rewettable_nodes() { std::vector<unsigned char>().swap(rewettable); }

bool node_can_become_active(int node) {
  const std::size_t at = static_cast<std::size_t>(node - 1);
  return node >= 1 && at < rewettable.size() && rewettable[at] != 0;
}

bool some_node_can_become_active() { return !rewettable.empty(); }

bool node_takes_part(int node) {
  const model_array<int>& ibound = global_cell_arrays.IBOUND;
  const std::size_t at = static_cast<std::size_t>(node - 1);
  // Before the boundary array exists every node counts.
  if (!ibound.allocated() || node < 1 || at >= ibound.span().size()) return true;
  return ibound.span()[at] != 0 || node_can_become_active(node);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, const read_position* origin) {
  check_taking_part(package, rule, values, first_node, origin);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, const read_position* origin) {
  check_taking_part(package, rule, values, first_node, origin);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, std::span<const int> codes, const read_position* origin) {
  check_values(package, rule, values, first_node, codes, origin);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, std::span<const int> codes, const read_position* origin) {
  check_values(package, rule, values, first_node, codes, origin);
}

}  // namespace sim
