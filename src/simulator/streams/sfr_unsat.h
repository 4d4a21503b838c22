#pragma once

// The unsaturated zone beneath a reach within the formulate and budget
// steps (wave state in sfr_state, kernel in sfr_waves.h).

#include "simulator/streams/sfr_state.h"

namespace sim {

// Formulate step: rebuilds reach l's working waves from the committed ones
// and routes them through the step; returns the volume that reached the
// water table (sum over the columns), leaving each column's share.
double sfr_unsat_columns(int reach, double head, double head_old, int icalc, double dt);

// What the budget step books for a reach with an unsaturated zone.
struct unsat_booking {
  double rate = 0.0;            // the rate the aquifer receives
  double recharge = 0.0;        // volume that reached the water table in the step
  double storage_change = 0.0;  // change of the water held in the zone
};

// Budget step, last sub-step of a transient step: commits reach l's waves,
// books its recharge, storage and leakage into the unsaturated budget terms
// and the rate accumulators. When the leakage is listed or saved in this
// step (`leakage_mode` non-zero) and gages are active (`gage_unit` > 0) it
// also fills the reach's water-content profile that the stream gages write.
unsat_booking SFR_UNSAT_BUDGET(int reach, double head, double head_old, int icalc, double leakage_rate, double dt,
                               bool last_substep, double& rate_in, double& rate_out, int leakage_mode = 0,
                               int gage_unit = 0);

}  // namespace sim
