#pragma once

// Areal recharge (RCH): one volumetric rate per vertical column, delivered to
// the top node (option 1), to a given node (option 2) or to the highest
// active node (option 3) of the column. Options: a seepage face (SEEPELEV)
// that rejects recharge and lets water leave where the head rises above a
// given elevation; recharge zones whose rates come from a time-series file
// (RTS; the later records are read between time steps by the adaptive time
// stepping).
//
// Column arrays hold RCH_COLUMN_CAPACITY entries; entry k of a layered grid
// is row (k-1)/NCOL + 1, column (k-1) mod NCOL + 1 of layer 1.

#include <vector>

#include "simulator/boundaries/evt_columns.h"

namespace sim {

struct rch_state_record {
  int NRCHOP = 0;
  int RCH_BUDGET_UNIT = 0;
  int RCH_PARAMETER_COUNT = 0;
  int RCH_PARAMETER_PRINT_FLAG = 0;
  int RCH_COLUMN_CAPACITY = 0;
  int RCH_COLUMN_COUNT = 0;
  int RCH_IRCH_COUNT_FLAG = 0;
  int RCH_SEEPELEV_OPTION = 0;
  int RCH_RTS_OPTION = 0;
  int RCH_CONC_OPTION = 0;
  int RCH_SEEPAGE_FLAG = 0;
  int mxznrch = 0;
  int RTS_UNIT = 0;
  double RTS_START_TIME = 0.0;
  double RTS_END_TIME = 0.0;
  double RTS_FACTOR = 0.0;
  double RTS_NEXT_TIME = 0.0;
  int RTS_READ_NEXT = 0;
  std::vector<float> RECH;
  read_position rech_origin;  // the line of the rates in use
  std::vector<int> IRCH;
  std::vector<float> SELEV;
  std::vector<int> iznrch;
  std::vector<float> RECH_BASE;
  std::vector<float> RTS_VALUES;
  std::vector<int> IRCHCONC;
  std::vector<float> RECH_CONCENTRATION;
  std::vector<float> RECH_TRANSPORT_FLOW;
  // Work storage of the budget step (receiving node and layer of each
  // column), sized once so that a time step allocates nothing.
  std::vector<int> budget_nodes;
  std::vector<int> budget_layers;
  bool allocated = false;
  // The entries for which a stress period has read each array that a
  // negative flag may reuse (0 until one has): reusing entries no period gave
  // stops at the period's line.
  int rech_given = 0;
  int irch_given = 0;
  int concentrations_given = 0;
  // Whether a period has given the count of entries (a node flag of 0 or
  // more); an unstructured grid's option 2 has none until then.
  bool count_given = false;
  et_columns columns() { return {NRCHOP, RCH_COLUMN_CAPACITY, RCH_COLUMN_COUNT, &IRCH}; }
};

inline rch_state_record rch_state;

// Header input. With a transport unit above 0, RECH_TRANSPORT_FLOW is kept
// by the budget; with the CONCENTRATION option IRCHCONC (MCOMP flags of 0 or
// 1) follows the first line and each period with INCONC reads the flagged
// species' concentrations.
void RCH_ALLOCATE_READ(int input_unit, int transport_unit);
// One stress period's input; `rts_unit` is the recharge time-series file's
// unit (0 when the name file has none).
void GWF2RCH8U1RPLL(int input_unit, int rts_unit, int kper);
void RCH_FORMULATE();
void RCH_BUDGET(int kstp, int kper, int transport_unit);
void RCH_DEALLOCATE();

// The column walk: where `node` is inactive (IBOUND 0), moves down the column
// to the first node whose IBOUND is not 0, or to the last node of the column.
void NEXT_ACTIVE_NODE_BELOW(int& node);
// The node below `node` in its column (the next layer's node of a layered
// grid, the first vertical partner with a higher number otherwise), 0 at the
// column's foot.
int NODE_BELOW(int node);

// result = rate + S(head - seepage elevation) with the smoothed seepage term
// S: 0 below the elevation, quadratic over the first 0.001, then linear with
// slope -10000.
void RCH_SEEPAGE_SMOOTHING(double seepage_elevation, double rate, double head, double& result);

}  // namespace sim
