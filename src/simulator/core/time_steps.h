#pragma once

// The model clock: the start of a stress period (its header, its first step
// length, the start-up raise of heads below the cell bottoms), the advance to
// the next time step (step length, times, the previous-step copies) and the
// start of every outer iteration (a zeroed system, fresh connection factors).

namespace sim {

// At the start of stress period `period`: writes the period header, sets the
// first step length (single-precision geometric series, or the adaptive step
// clipped to the period), restarts PERTIM, stops from the second period on
// when the parameter value file names parameters no package defined, and in
// period 1 raises heads below BOT to BOT unless CONSTANTCV is set. A first
// step length of 0 or one that is not finite stops, naming the period.
void BAS_START_PERIOD(int& period);

// At the start of every time step (and every repeat of it): the step length,
// TOTIM and PERTIM, HEAD_OLD = HNEW and CELL_SATURATION_OLD = CELL_SATURATION.
void BAS_ADVANCE(int& period, int& step);

// At the start of every outer iteration: MATRIX_COEFFICIENTS and
// RIGHT_HAND_SIDE zeroed, CONNECTION_FACTORS created with every entry 1.0.
void BAS_FORMULATE();

// Lists every parameter of the parameter value file that no package defined
// and stops after the list when there is one.
void PVAL_CHECK_DEFINED();

// The first step length of a period in single precision: PERLEN / NSTP when
// TSMULT is 1, else PERLEN (1 - TSMULT) / (1 - TSMULT^NSTP).
float first_step_length(float perlen, int nstp, float tsmult);

}  // namespace sim
