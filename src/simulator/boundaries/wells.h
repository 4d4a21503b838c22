#pragma once

// Wells (WEL): specified volumetric rates on cells, positive for injection,
// negative for withdrawal. With the option AUTOFLOWREDUCE a withdrawal is
// reduced smoothly as the head falls through the lowest 1 percent of the
// cell's thickness, and the reduced wells of each time step are reported on
// the unit IUNITAFR. The list is read by the list frame (list_package.h).

namespace sim {

// 0 for X <= 0, 3X^2 - 2X^3 for 0 < X < 1, 1 for X >= 1.
void SMOOTH_STEP_CUBIC(const double& x, double& y);

void WEL_FORMULATE();
void WEL_BUDGET(int kstp, int kper);

// Fraction of a withdrawal applied at head h on node n: 1 without the
// reduction; on a node of zero thickness all of it while the head is above
// the bottom, none otherwise.
double well_reduction_factor(int node, double head);

}  // namespace sim
