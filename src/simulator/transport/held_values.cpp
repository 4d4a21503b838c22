/*
 * Tests a solved concentration against the value its row should hold, first relative to that value
 * and then, where allowed, to the column's largest active magnitude, which one checker finds once
 * and reuses.
 */
#include "simulator/transport/held_values.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/words.h"

namespace sim {

bool held_value_check::kept(double held, double value) {
  const double gap = std::fabs(value - held);
  if (gap <= HELD_VALUE_TOLERANCE * std::fabs(held)) return true;
  // Negative means not yet scanned. The scan waits for the first value that fails the relative
  // test, and entries past the end of codes_ count as active.
  if (scale_ < 0.0) {
    scale_ = 0.0;
    for (std::size_t i = 0; i < column_.size(); ++i)
      if (i >= codes_.size() || codes_[i] != 0) scale_ = std::max(scale_, std::fabs(column_[i]));
  }
  // With a held 0 and a largest magnitude of 50, a gap up to 5.0E-5 passes; a NaN gap fails both
  // comparisons.
  return gap <= HELD_VALUE_TOLERANCE * std::max(std::fabs(held), scale_);
}

bool held_value_check::kept_prescribed(double held, double value) {
  // A held 0 makes the relative limit 0, which only an exact 0 would meet.
  if (held == 0.0) return kept(held, value);
  return std::fabs(value - held) <= HELD_VALUE_TOLERANCE * std::fabs(held);
}

void stop_value_not_held(const std::string& why, int node, int species, double held, double value, int iteration,
                         int time_step, int period) {
  STOP_WITH_MESSAGE("CONCENTRATION NOT HELD: " + node_description(node) + " OF SPECIES " + std::to_string(species) +
                    " SHOULD HOLD " + value_text(held) + " (" + why + "), BUT THE TRANSPORT SOLVE OF PASS " +
                    std::to_string(iteration) + " OF TIME STEP " + std::to_string(time_step) + ", STRESS PERIOD " +
                    std::to_string(period) + " GAVE " + value_text(value) +
                    ": THE TERMS OF ITS NEIGHBOURS SWAMP THE LARGE DIAGONAL THAT HOLDS IT, AND NO CONCENTRATION "
                    "OF THE STEP CAN BE TRUSTED -- CHECK THE DISPERSIVITIES, POROSITIES, FLOWS AND CONCENTRATIONS AROUND IT");
}

}  // namespace sim
