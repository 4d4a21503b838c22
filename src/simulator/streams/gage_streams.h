#pragma once

// The gage package's writers that read the stream reach list: the header
// writer, which places every gage (stream gages on their reach, lake gages on
// their lake) and starts its file, and the stream gage lines of a routing
// sub-step. The gage list and the lake side are in lakes/gage_state.h.

#include "simulator/lakes/gage_state.h"
#include "simulator/streams/sfr_state.h"

namespace sim {

// Once, in stress period 1 after the stream and lake period input: the
// identification line and header of every gage file (and the initial line of
// a lake gage). Places each stream gage on the first reach of its segment
// and reach (gage_reach becomes the reach's position, 0 when none is found)
// and sets OUTTYPE 5 to 0 on a gage that is not at the head of a diversion.
// Transport is active when `transport_unit` > 0, lakes when `lake_unit` > 0,
// the unsaturated-zone forms apply when `uzf_unit` > 0.
void GAGE_WRITE_HEADERS(int transport_unit, int lake_unit, int uzf_unit, int solute_count);

// One line (OUTTYPE 7: a time line and the profile) per placed stream gage,
// for the routing sub-step that ends at `time`. `reach_flows` (5 x NSTRM)
// holds the mid-reach flows in column 1; `leakage_mode` non-zero when the
// reach leakage is listed or saved in this time step. The lines never carry
// solute columns: the stream budget calls only without transport. `period`
// and `step` name the step in a stop for a figure that is not finite.
void GAGE_WRITE_STREAM(int uzf_unit, float time, const sfr_table<float>& reach_flows, int leakage_mode, int period,
                       int step);

}  // namespace sim
