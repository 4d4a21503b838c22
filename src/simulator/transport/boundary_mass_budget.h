#pragma once

// The solute mass that each boundary package's flows carried in and out
// during a transport step, computed with the concentrations just solved and
// the rules of the formulate terms (boundary_mass.h): one row of the
// species' mass budget per package, an optional listing per entry on the
// list file (budget unit < 0) and optional cell-by-cell records on the
// package's own budget unit (> 0), beside that package's water records.
//
// An entry counts when its node takes part in transport (ICBUND not 0) and
// is not held at a prescribed concentration (PCB_NODE_FLAG not 1): the PCB
// term books that node's mass.
//
// Output follows the transport flag ISPCFL of output control: 1 saves the
// budget buffer as a full array, 2 a compact list (list members: the rows
// with their auxiliary values, return flows with one entry per recipient;
// constant heads: a list of the counted constant-head grid nodes without
// auxiliary values; column members: nothing).

namespace sim {

void CHD_MASS_FLUX_BUDGET(int time_step, int period, int species);
void WEL_MASS_FLUX_BUDGET(int time_step, int period, int species);
void GHB_MASS_FLUX_BUDGET(int time_step, int period, int species);
void DRN_MASS_FLUX_BUDGET(int time_step, int period, int species);
void DRT_MASS_FLUX_BUDGET(int time_step, int period, int species);
void QRT_MASS_FLUX_BUDGET(int time_step, int period, int species);
void RIV_MASS_FLUX_BUDGET(int time_step, int period, int species);
void EVT_MASS_FLUX_BUDGET(int time_step, int period, int species);
void ETS_MASS_FLUX_BUDGET(int time_step, int period, int species);
void RCH_MASS_FLUX_BUDGET(int time_step, int period, int species);

// Every boundary mass-flux row of a species in budget order: CHD always,
// then WEL, GHB, DRN, DRT, QRT, RIV, EVT, ETS and RCH when their package has
// a unit. The transport budgets call it after the prescribed-concentration
// row.
void BCT_BOUNDARY_MASS_BUDGETS(int time_step, int period, int species);

}  // namespace sim
