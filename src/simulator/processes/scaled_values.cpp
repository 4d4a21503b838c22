/*
 * Words the stop for a scaled value that is not finite, raising it at once or keeping it until the
 * node is used.
 */
#include "simulator/processes/scaled_values.h"

#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// The leading blank parts it from the node description it follows; the kept stop is given this
// ending alone.
constexpr std::string_view SCALED_NOT_FINITE =
    " TIMES THE CELL'S SIZE IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER";

}  // namespace

void stop_scaled_not_finite(std::string_view package, std::string_view variable, int node,
                            const read_position& origin) {
  const std::string text = std::string(package) + " INPUT: " + std::string(variable) + " OF " +
                           node_description(node) + std::string(SCALED_NOT_FINITE);
  // Without a file name there is no position to report.
  if (!origin.file.empty()) STOP_WITH_MESSAGE_AT(text, origin);
  STOP_WITH_MESSAGE(text);
}

void keep_scaled_not_finite(std::string_view package, const value_rule& rule, int node, const read_position& origin,
                            bool needs_active) {
  keep_stop_until_node_is_used(package, rule, std::string(SCALED_NOT_FINITE), node, &origin, needs_active);
}

}  // namespace sim
