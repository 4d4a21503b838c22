#pragma once

// The lake package's solution side: the table lookups, the seepage of one
// lake-aquifer interface shared by the formulate and the budget steps (so the
// two agree on every flow), the stage iterations of each outer iteration, the
// lake budget with its summaries and the connected-lake equalization, and
// the release of the record.

#include "simulator/lakes/lak_state.h"

namespace sim {

// ---- lookups in a lake's 151-row table --------------------------------------

double LAK_AREA_FROM_STAGE(double stage, int lake);
// Above the table the stage grows by the excess volume over the last area; a
// lake whose last area is 0 (no cells) stays at the last stage there.
double LAK_STAGE_FROM_VOLUME(double volume, int lake);
double LAK_AREA_FROM_VOLUME(double volume, int lake);

// Scaled smoothed excess of `value` over `reference` and its slope.
double LAK_SMOOTH_OUTFLOW(double value, double reference, double scale, double& slope);

// Value column 2 (slope) or 3 (flow) of segment `segment`'s lake-outflow
// tables at `stage` (through the stream view).
double STREAM_TABLE_LOOKUP(double stage, int segment, int column);

// The interface form of type t: 0 vertical, 1 or 2 horizontal.
inline int lak_interface_form(int type) {
  const int f = (type + 1) / 2;
  return f == 3 ? 0 : f;
}

// Seepage of one interface (positive from the lake into the aquifer), with
// the limiting against the lake's available water by pass. The limitation
// flag is only ever set.
void LAK_INTERFACE_SEEPAGE(int node, int form, int& limited, double& conductance, double& seepage,
                           double& seepage_perturbed, double& third_flow, double perturbation, double closure,
                           double& head, double theta, int lake, int pass, double surface_depth,
                           double lakebed_bottom, double cell_bottom);

// ---- phases -----------------------------------------------------------------

void LAK_FORMULATE(int iteration, int period, int step, int stream_unit, int uzf_unit);
void LAK_BUDGET(int period, int step, int gage_unit, int stream_unit, int uzf_unit);
// Releases every field of the record whatever state it is in; a second call
// does nothing more.
void LAK_DEALLOCATE(int lake_unit);

// Parts of the budget step, callable alone for tests.
void lak_connected_lakes(int period, int step);
void lak_dry_sections(int step);
void lak_budget_summaries(int period, int step, int uzf_unit);

}  // namespace sim
