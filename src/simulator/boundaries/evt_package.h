#pragma once

// Evapotranspiration (EVT): for each vertical column one node (the top, a
// given node, or the highest active one) loses water at the maximum rate
// while its head is at or above the ET surface, falling linearly to none at
// the extinction depth below it. With the ETS option the rates of zoned
// columns come from an ET time-series file (EVS), of which this package reads
// the first record; the later ones are read between time steps by the
// adaptive time stepping.

#include <vector>

#include "simulator/boundaries/evt_columns.h"
#include "simulator/utilities/stop.h"

namespace sim {

struct evt_state_record {
  int NEVTOP = 0;
  int EVT_BUDGET_UNIT = 0;
  int EVT_PARAMETER_COUNT = 0;
  int EVT_PARAMETER_PRINT_FLAG = 0;
  int EVT_COLUMN_CAPACITY = 0;
  int EVT_COLUMN_COUNT = 0;
  int EVT_IEVT_COUNT_FLAG = 0;
  int EVT_ETS_OPTION = 0;
  int mxznevt = 0;
  int EVT_SERIES_UNIT = 0;
  double EVT_SERIES_START_TIME = 0.0;
  double EVT_SERIES_END_TIME = 0.0;
  double EVT_SERIES_FACTOR = 0.0;
  double EVT_SERIES_NEXT_TIME = 0.0;
  int EVT_SERIES_READ_NEXT = 0;
  std::vector<float> SURF;
  std::vector<float> EVTR;
  std::vector<float> EXDP;
  std::vector<int> IEVT;
  std::vector<int> iznevt;
  std::vector<float> EVT_SERIES_VALUES;
  // With a transport package: each column's ET flow at the last budget and
  // the per-species fraction of solute leaving with the water.
  int EVT_SOLUTE_FLAG = 0;
  std::vector<float> EVT_TRANSPORT_FLOW;
  std::vector<float> EVT_SOLUTE_FRACTION;
  // Work storage of the budget step, sized once.
  std::vector<int> budget_nodes;
  std::vector<int> budget_layers;
  bool allocated = false;
  // The entries for which a stress period has read each array that a
  // negative flag may reuse (0 until one has): reusing entries no period gave
  // stops at the period's line. The maximum rates are not among them: they
  // start at 0, which a reuse before any period gave them takes.
  int surf_given = 0;
  int exdp_given = 0;
  int ievt_given = 0;
  // Whether a period has given the count of entries (a node flag of 0 or
  // more); an unstructured grid's option 2 has none until then.
  bool count_given = false;
  // Where the arrays in use were read, for the checks made where their
  // values are used (formulate); the series file for zoned rates.
  read_position evtr_origin, exdp_origin, series_origin;

  et_columns columns() {
    return {NEVTOP, EVT_COLUMN_CAPACITY, EVT_COLUMN_COUNT, &IEVT};
  }
  // True when column k's rate comes from the ET time series.
  bool zoned(int k) const {
    if (EVT_ETS_OPTION == 0) return false;
    const int z = iznevt[static_cast<std::size_t>(k - 1)];
    return z >= 1 && z <= mxznevt && z <= static_cast<int>(EVT_SERIES_VALUES.size());
  }
};

inline evt_state_record evt_state;

// Header input; with a transport unit above 0 the first line holds a third
// integer, the solute flag (0: fractions 0, negative: 1, positive: MCOMP
// fractions read after the line).
void EVT_ALLOCATE_READ(int input_unit, int transport_unit);
// One stress period; `series_unit` is the EVS file's unit (0 without one).
void GWF2EVT8U1RPSS(int input_unit, int series_unit, int kper);
void EVT_FORMULATE();
void EVT_BUDGET(int kstp, int kper, int transport_unit);
// Releases everything; after allocate-and-read alone, and twice, too.
void EVT_DEALLOCATE(int transport_unit);

// The linear rate and its pieces at head h: removal rate (>= 0) and whether
// ET acts; the single-precision quotients S x R / X and R / X.
struct evt_linear {
  float srx = 0.0f;  // S x R / X
  float rx = 0.0f;   // R / X
};
evt_linear evt_quotients(float s, float r, float x);

}  // namespace sim
