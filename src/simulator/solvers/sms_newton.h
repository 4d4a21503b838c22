#pragma once

// Work arrays of the Newton terms, created at the start of the Newton step of
// an outer iteration and released at its end. Other packages (the ghost-node
// correction, the connected linear network, the dual-domain flow package)
// read or fill them while the step runs.

#include "simulator/core/model_array.h"

namespace sim {

struct sms_newton_arrays_record {
  // Derivative of a node's relative permeability with respect to its head (NEQS).
  model_array<double> NODE_KR_DERIVATIVE;
  // Derivative of a connection's relative permeability with respect to its
  // upstream head (NJAS, by SYMMETRIC_INDEX).
  model_array<double> CONNECTION_KR_DERIVATIVE;
  // Head of the connection's downstream node, or its adjusted head (NJAS).
  model_array<double> DOWNSTREAM_HEAD;
  // Derivative factor of an adjusted downstream head (NJAS, 1.0 when plain).
  model_array<double> DOWNSTREAM_HEAD_FACTOR;
  // Derivative of CONNECTION_FACTORS with respect to the upstream head (NJAS).
  model_array<double> FLOW_LAW_FACTOR_DERIVATIVE;
  // Smoothed-ramp derivative of HNEW - TOP per grid node (NODES), unless NOVFC.
  model_array<double> VFC_DERIVATIVE;
  // The network's ramp derivatives, created by its Newton step.
  model_array<double> CLN_WADI_DERIVATIVE;
  model_array<double> CLN_GWF_WADI_DERIVATIVE;
};

inline sms_newton_arrays_record sms_newton_arrays;

// The connection derivative under the name the flow-property and ghost-node
// packages use.
inline model_array<double>& CONNECTION_RELATIVE_PERMEABILITY_DERIVATIVE =
    sms_newton_arrays.CONNECTION_KR_DERIVATIVE;

// Releases every Newton work array (nothing when none exists).
void release_newton_arrays();

}  // namespace sim
