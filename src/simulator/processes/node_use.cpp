/*
 * Tells from the global flags and the boundary array whether a storage or transport input can
 * reach an equation.
 */
#include "simulator/processes/node_use.h"

#include "simulator/core/model_state.h"

namespace sim {

bool run_has_transient_period() {
  const model_array<int>& steady = time_discretization.STEADY_STATE_FLAGS;
  // A period without a flag counts as transient; NPER of 0 gives false.
  for (int p = 1; p <= global_dimensions.NPER; ++p)
    if (!steady.in_range(p) || steady(p) != 1) return true;
  return false;
}

bool node_solves_head(int node) {
  const model_array<int>& ibound = global_cell_arrays.IBOUND;
  // Before the boundary array exists every node counts.
  if (!ibound.in_range(node)) return true;
  return ibound(node) > 0 || node_can_become_active(node);
}

bool run_solves_transport() { return global_options.TRANSPORT_FLAG == 1; }

}  // namespace sim
