// The flow-property entry: a fresh record, then the BCF or the LPF input.
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/records.h"

namespace sim {

void BCF_ALLOCATE_READ(int& bcf, int& lak, int& lpf, int& tvm) {
  // Nothing of an earlier model (or of an input that stopped midway)
  // survives into this one.
  bcf_flow_properties = bcf_flow_properties_record{};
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
}

}  // namespace sim
