#pragma once

// Evapotranspiration segments (ETS): EVT's columns with a piecewise-linear
// rate between the ET surface (full rate) and the extinction depth (none),
// its intermediate end points given per column as depth proportions PXDP and
// rate proportions PETM. One segment is EVT's linear function.

#include <vector>

#include "simulator/boundaries/evt_columns.h"
#include "simulator/utilities/stop.h"

namespace sim {

struct ets_state_record {
  int ETS_LAYER_OPTION = 0;
  int ETS_BUDGET_UNIT = 0;
  int ETS_PARAMETER_COUNT = 0;
  int ETS_PARAMETER_PRINT_FLAG = 20;
  int ETS_SEGMENT_COUNT = 0;
  int ETS_COLUMN_CAPACITY = 0;
  int ETS_COLUMN_COUNT = 0;
  int ETS_IETS_COUNT_FLAG = 0;
  std::vector<float> ETSS;
  std::vector<float> ETSR;
  std::vector<float> ETSX;
  std::vector<int> IETS;
  // Intersection i (1..segments - 1) of column k at (k - 1) x intersections + i - 1;
  // empty until a stress period gives them (the end points are 0 and 0 until then).
  std::vector<float> PXDP;
  std::vector<float> PETM;
  int intersections = 1;
  // With a transport package: each column's ET flow at the last budget and
  // the per-species fraction of solute leaving with the water.
  int ESFRACTION_FLAG = 0;
  std::vector<float> ETS_TRANSPORT_FLOW;
  std::vector<float> ESFRACTION;
  std::vector<int> budget_nodes;
  std::vector<int> budget_layers;
  bool allocated = false;
  // The entries for which a stress period has read each array that a
  // negative flag may reuse (0 until one has): reusing entries no period gave
  // stops at the period's line. The maximum rates are not among them: they
  // start at 0, which a reuse before any period gave them takes.
  int etss_given = 0;
  int etsx_given = 0;
  int iets_given = 0;
  int end_points_given = 0;
  // Whether a period has given the count of entries (a node flag of 0 or
  // more); an unstructured grid's option 2 has none until then.
  bool count_given = false;
  // Where the arrays in use were read (intersection i at i - 1), for the
  // checks made where their values are used (formulate).
  read_position etsr_origin, etsx_origin;
  std::vector<read_position> pxdp_origins, petm_origins;
  // Per column in use: 1 when its rate, extinction depth and end points lie
  // in their ranges, set with each period's input.
  std::vector<unsigned char> values_in_range;

  et_columns columns() { return {ETS_LAYER_OPTION, ETS_COLUMN_CAPACITY, ETS_COLUMN_COUNT, &IETS}; }
};

inline ets_state_record ets_state;

// Header input; with a transport unit above 0 the first line holds a fifth
// integer, the ESFRACTION flag (non-zero: MCOMP fractions read after it).
void GWF2ETS8U1AR(int input_unit, int transport_unit);
// `kper` is the stress period, named in the period's messages.
void GWF2ETS7RPSS(int input_unit, int kper);
void ETS_FORMULATE();
void ETS_BUDGET(int kstp, int kper, int transport_unit);
// Releases everything; after allocate-and-read alone, and twice, too.
void ETS_DEALLOCATE(int transport_unit);

// The rate of column k at head h, linearised: rate = e - t x h inside the
// curve; `acts` false beyond the extinction depth, `full` at or above the
// surface (rate R).
struct ets_rate {
  bool acts = false;
  bool full = false;
  double e = 0.0;  // constant
  double t = 0.0;  // slope term (single precision)
  double rate(double h) const { return e - t * h; }
};
ets_rate ets_rate_at(const ets_state_record& s, int k, double h);

}  // namespace sim
