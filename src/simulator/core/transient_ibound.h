#pragma once

// The transient boundary array (TIB file): at the start of a stress period,
// cells are switched off, made active or made prescribed-head, each cell
// made active or prescribed given a starting head. Nothing is kept between
// periods: the changed IBOUND and HNEW values persist until the next change.

namespace sim {

// Reads the block of `stress_period` from the TIB unit and applies it. A node
// outside 1..NEQS, a count above NEQS, a cell made active or prescribed from
// an inactive state without a head, and AVHEAD without an active neighbour
// stop the run, naming file and period.
void TIB_READ_PERIOD(int tib_unit, int stress_period);

// Called once every package has read `stress_period`: stops on the first
// value kept for a cell the period's block turned on (or for a connection
// both of whose cells now take part) that the new IBOUND puts to use, naming
// the value's line and the block's line for the cell. A value a package set
// anew in the period is no longer kept and so no longer stops.
void TIB_STOP_ON_VALUES_TURNED_ON(int stress_period);

}  // namespace sim
