#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

float storage_capacity(float value, int n, bool with_thickness) {
  const global_cell_arrays_record& cells = global_cell_arrays;
  const float scaled = with_thickness ? to_single(cells.TOP(n) - cells.BOT(n)) * value : value;
  return to_single(widen(scaled) * cells.AREA(n));
}

void BCF_SCALE_BY_CELL_SIZE(model_array<float>& values, int thickness_flag) {
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) values(n) = storage_capacity(values(n), n, thickness_flag != 0);
}

void BCF_DEALLOCATE(int lpf_unit) {
  // Every field goes, HK whatever CONDUCTIVITY_RELEASE_MODE says: the record
  // holds its storage in handles, so nothing is released twice, and an input
  // that stopped midway leaves nothing behind for the next model read. The
  // LPF unit only told the release whether the LPF-only arrays exist.
  static_cast<void>(lpf_unit);
  bcf_flow_properties = bcf_flow_properties_record{};
}

}  // namespace sim
