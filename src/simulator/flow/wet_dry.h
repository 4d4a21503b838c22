#pragma once

// Wetting and drying of convertible cells (layer types 1 and 3) during the
// outer iterations, and the previous-step head of dry rewettable cells.

namespace sim {

// One layer k in outer iteration `iteration`: dry cells may be rewetted by
// the cell below or (WETDRY > 0) a horizontal neighbour when the iteration is
// a multiple of WETTING_INTERVAL; active cells whose saturated thickness is
// not positive go dry. Leaves the transmissivity of every active cell of the
// layer in WORK_BUFFER. Conversions are listed five to a line. A fixed-head
// cell going dry, and a layered cell of type 3 whose bottom lies above its
// top, stop the run.
void BCF_WET_DRY_CELLS(int& layer, int& iteration, int& time_step, int& period);

// At the start of a transient step with wetting on: HEAD_OLD = BOT for the
// dry rewettable cells of the convertible layers.
void BCF_ADVANCE(int& period);

}  // namespace sim
