#include "simulator/processes/scaled_values.h"

#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/words.h"

namespace sim {

void stop_scaled_not_finite(std::string_view package, std::string_view variable, int node,
                            const read_position& origin) {
  const std::string text = std::string(package) + " INPUT: " + std::string(variable) + " OF " +
                           node_description(node) +
                           " TIMES THE CELL'S SIZE IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER";
  if (!origin.file.empty()) STOP_WITH_MESSAGE_AT(text, origin);
  STOP_WITH_MESSAGE(text);
}

}  // namespace sim
