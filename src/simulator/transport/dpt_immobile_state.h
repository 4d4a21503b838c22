#pragma once

// The immobile-domain saturations shared by dual-porosity flow and
// dual-porosity transport. When the dual-porosity flow package runs it
// creates them at input and keeps them current; the transport of the
// immobile domain reads them together with the flow package's immobile
// storages, heads and storage rates. Without the flow package the transport
// owns them.
//
// Header-only, like the BCT record, so that the shared state's reset can
// clear it without linking either package.

#include "simulator/core/model_array.h"

namespace sim {

struct dpt_immobile_transport_record {
  model_array<double> IMMOBILE_SATURATION;      // NODES
  model_array<double> IMMOBILE_SATURATION_OLD;  // NODES, at the start of the step
};

inline dpt_immobile_transport_record dpt_immobile_transport;

}  // namespace sim
