#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

void BCF_SCALE_BY_CELL_SIZE(model_array<float>& values, int thickness_flag) {
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    if (thickness_flag != 0) {
      const float thickness = to_single(cells.TOP(n) - cells.BOT(n));
      values(n) = to_single(widen(thickness * values(n)) * cells.AREA(n));
    } else {
      values(n) = to_single(widen(values(n)) * cells.AREA(n));
    }
  }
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
