#pragma once

// Time-variant specified heads (CHD): cells held at a head that moves
// linearly through each stress period from a start head (column 4) to an end
// head (column 5). After each period's list is read its cells become fixed-
// head cells (IBOUND negative; they stay so after leaving the list); each
// time step sets their heads. CHD has no terms and no budget of its own: the
// flow package budgets the flows through fixed-head cells.

namespace sim {

// Marks the listed cells as fixed-head cells; a listed cell with IBOUND 0
// stops the run.
void chd_mark_cells();

// Sets the heads of the listed cells for the current time step of stress
// period `kper`. A cell listed more than once gets the sum of its rows'
// heads.
void GWF2CHD7AD(int kper);

}  // namespace sim
