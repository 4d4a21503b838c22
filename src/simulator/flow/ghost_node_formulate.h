#pragma once

// The ghost-node correction's step of every outer iteration (see
// simulator/core/ghost_nodes.h): factors from relative saturations
// (IFLALPHAn 1) and the n-m conductance at the ghost-node head (I2Kn 1). It
// lives with the flow properties because it uses their conductivities, layer
// types, saturation function and interblock means.

namespace sim {

void GNC_FORMULATE();

}  // namespace sim
