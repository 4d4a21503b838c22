// The flow-property entry: a fresh record, then the BCF or the LPF input.
#include <string>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_ranges.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Every cell that takes part has a thickness above 0. A convertible layer
// (type 3) reports a bottom above its top in its own words as it formulates
// (with its wetting and drying), so there only a thickness of exactly 0
// stops here. A layer confined by THICKSTRT takes its thickness from the
// starting head: that must lie above the bottom too.
void check_active_thickness() {
  const global_dimensions_record& d = global_dimensions;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  std::vector<int> convertible(static_cast<std::size_t>(d.NLAY), 0);
  for (int k = 1; k <= d.NLAY; ++k) convertible[static_cast<std::size_t>(k - 1)] = f.LAYCON(k) == 3 ? 1 : 0;
  check_cell_thickness(convertible);
  if (!f.THICKSTRT_LAYER.allocated()) return;
  const global_connectivity_record& g = global_connectivity;
  const global_cell_arrays_record& c = global_cell_arrays;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (f.THICKSTRT_LAYER(k) != 1) continue;
    for (int n = g.LAST_NODE_IN_LAYER(k - 1) + 1; n <= g.LAST_NODE_IN_LAYER(k); ++n) {
      if (widen(c.STRT(n)) > c.BOT(n)) continue;
      // The line that holds the starting head.
      const read_position head_at = layer_value_position(discretization_origins.STRT, n);
      if (c.IBOUND(n) == 0) {
        // Used once a transient boundary array turns the cell on.
        keep_value_until_node_is_used("LPF", LPF_THICKSTRT_THICKNESS, widen(c.STRT(n)) - c.BOT(n), n, &head_at);
        continue;
      }
      const std::string message = "LPF INPUT: THE STARTING HEAD " + value_text(widen(c.STRT(n))) + " OF " +
                                  node_description(n) + " IS NOT ABOVE ITS BOTTOM " + value_text(c.BOT(n)) +
                                  ", BUT LAYER " + std::to_string(k) +
                                  " TAKES ITS THICKNESS FROM THE STARTING HEAD (THICKSTRT)";
      write_record(d.LIST_UNIT, " " + message);
      STOP_WITH_MESSAGE_AT(message, &head_at);
    }
  }
}

}  // namespace

void BCF_ALLOCATE_READ(int& bcf, int& lak, int& lpf, int& tvm) {
  // Nothing of an earlier model (or of an input that stopped midway)
  // survives into this one.
  bcf_flow_properties = bcf_flow_properties_record{};
  forget_rewettable_nodes();
  bcf_flow_properties_record& f = bcf_flow_properties;
  const std::size_t nlay = static_cast<std::size_t>(global_dimensions.NLAY > 0 ? global_dimensions.NLAY : 0);
  f.LAYCON.allocate(nlay, 0);
  f.LAYAVG.allocate(nlay, 0);
  f.LAYWET.allocate(nlay, 0);
  f.FINITE_ELEMENT_LAYER.allocate(nlay, 0);
  f.ANISOTROPY_FLAG = 0;
  f.IKCFLAG = 0;
  f.BUBBLEPT = 0;
  f.STORAGECOEFFICIENT = 1;

  if (bcf != 0) {
    BCF_READ_PACKAGE(bcf, lak, tvm);
  } else if (lpf != 0) {
    GWF2LPFU1AR(lpf, lak);
    bcf = lpf;
  } else {
    write_list(global_dimensions.LIST_UNIT, {"BCF OR LPF SHOULD BE ON, STOPPING."});
    STOP_WITH_MESSAGE("BCF OR LPF SHOULD BE ON, STOPPING.");
  }
  // The discretization's values were checked in the active cells; the cells
  // that can wet use theirs too.
  if (some_node_can_become_active()) check_grid_values();
  check_active_thickness();
}

}  // namespace sim
