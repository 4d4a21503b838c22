#pragma once

// General-head boundaries (GHB), drains (DRN) and rivers (RIV): their terms
// in the flow equations and their budgets. The lists are read by the list
// frame (list_package.h).
//
// Each active row (IBOUND > 0) of node n with conductance C subtracts C from
// the diagonal and C times the outside head from the right-hand side:
//   GHB  always, towards the boundary head (column 4);
//   DRN  only while the head is above the drain elevation (column 4);
//   RIV  towards the stage (column 4) while the head is above the bottom
//        (column 6); below it a constant C x (stage - bottom).
// RIV forms its products in single precision, as its rates are defined.

namespace sim {

void GHB_FORMULATE();
void DRN_FORMULATE();
void RIV_FORMULATE();

// Budget of one time step: flows by node into the budget buffer, the flow
// column of every row, records on the budget unit, one budget-table row.
void GHB_BUDGET(int kstp, int kper);
void DRN_BUDGET(int kstp, int kper);
void RIV_BUDGET(int kstp, int kper);


}  // namespace sim
