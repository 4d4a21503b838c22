#include "simulator/processes/scaled_values.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/words.h"

namespace sim {

void require_finite_scaled(std::string_view package, std::string_view variable, std::span<const float> scaled,
                           int first_node, std::span<const int> codes, const read_position& origin) {
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    if (std::isfinite(scaled[i])) continue;
    const int node = first_node + static_cast<int>(i);
    const std::size_t at = static_cast<std::size_t>(node - 1);
    if (at < codes.size() && codes[at] == 0) continue;
    const std::string text = std::string(package) + " INPUT: " + std::string(variable) + " OF " +
                             node_description(node) +
                             " TIMES THE CELL'S SIZE IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER";
    if (!origin.file.empty()) STOP_WITH_MESSAGE_AT(text, origin);
    STOP_WITH_MESSAGE(text);
  }
}

}  // namespace sim
