#pragma once

// The end of every completed time step: the non-convergence notice, the
// arrays output control asks for, the budget table, a drawdown-reference
// reset and the time summary.

namespace sim {

// `converged` 0: the step did not converge; `solution_active` 0: there was no
// flow equation to solve (the driver passes 1).
void BAS_OUTPUT(int time_step, int period, int converged, int solution_active);

}  // namespace sim
