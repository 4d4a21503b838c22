#pragma once

// The time discretization of the formulate benchmarks that set the model
// state up directly: one transient stress period of one step, DELT 1.

#include "simulator/core/model_state.h"

inline void one_transient_period() {
  auto& t = sim::time_discretization;
  t.PERLEN.allocate(1, 1.0f);
  t.NSTP.allocate(1, 1);
  t.TSMULT.allocate(1, 1.0f);
  t.STEADY_STATE_FLAGS.allocate(1, 0);
  t.DELT = 1.0;
}
