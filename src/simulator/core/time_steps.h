#pragma once

// The model clock: the start of a stress period (its header, its first step
// length, the start-up raise of heads below the cell bottoms), the advance to
// the next time step (step length, times, the previous-step copies) and the
// start of every outer iteration (a zeroed system, fresh connection factors).

#include <string>

namespace sim {

// At the start of stress period `period`: writes the period header, sets the
// first step length (single-precision geometric series, or the adaptive step
// clipped to the period), restarts PERTIM, stops from the second period on
// when the parameter value file names parameters no package defined, and in
// period 1 raises heads below BOT to BOT unless CONSTANTCV is set; each
// raised fixed head (IBOUND < 0) gets a warning line in the list file, the
// first RAISED_FIXED_HEAD_LINES of them, then one line counts the rest.
void BAS_START_PERIOD(int& period);

// Warning lines written for raised fixed heads before the rest are counted.
inline constexpr int RAISED_FIXED_HEAD_LINES = 20;

// " ***WARNING***  FIXED-HEAD CELL (  1,    2,    3) HEAD   10.00000     IS
// BELOW THE CELL BOTTOM; RAISED TO   20.00000    " (one line; the cell as
// its node in 9 columns on an unstructured grid).
std::string raised_fixed_head_line(int node, double head, double bottom);

// At the start of every time step (and every repeat of it): the step length,
// TOTIM and PERTIM, HEAD_OLD = HNEW and CELL_SATURATION_OLD = CELL_SATURATION.
// A step length that is not finite, or not positive in a transient period,
// stops naming the period and the step (a steady period may have length 0).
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

// Without adaptive time stepping, checks every stress period of length above
// 0 before the first is run: its NSTP steps growing by TSMULT must have a
// first and a last step above 0 and finite. A count and multiplier
// whose steps leave the range of numbers (NSTP 2000000000 with TSMULT 1.2
// gives a first step of 0) stop, naming the period's record of the
// discretization file.
void check_period_step_lengths();

}  // namespace sim
