#pragma once

// The simulator's shared model state: the records every simulator package
// reads and writes (grid sizes, option flags, compressed connectivity, node
// arrays, stress periods, unit table).
//
// The records are process-wide, as the simulator's routines expect, and live
// from the start of a model read (reset_model_state(), then the basic-package
// input) until the state is released again; nothing survives from one model
// read to the next. The simulator runs on one thread, so nothing is locked.
//
// Numbering is 1-based throughout: nodes 1 to NEQS (grid nodes 1 to NODES
// layer by layer, then the connected-linear-network nodes), connection
// positions 1 to NJA, layers and periods from 1. Arrays are model_array
// handles indexed with operator() in that numbering (LAST_NODE_IN_LAYER from
// 0). A field that "refers to" another is a second handle on its storage.
//
// The records are inline variables so that the input utilities, which read a
// few of them (NODES, NJA, NJAS, IA, JA, SYMMETRIC_INDEX), need only this
// header; the routines that act on the records are in model_state.cpp.

#include <cassert>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/utilities/stop.h"

namespace sim {

// Grid sizes and run-wide integers.
struct global_dimensions_record {
  int NLAY = 0;
  int NROW = 0;
  int NCOL = 0;
  int NODES = 0;   // grid nodes
  int NEQS = 0;    // NODES plus the connected-linear-network nodes
  int NJA = 0;     // entries of JA, diagonals included
  int NJAS = 0;    // distinct connections, (NJA - NEQS) / 2
  int NJAG = 0;    // entries of the grid's own connectivity
  int IVSD = 0;    // vertical subdiscretization index, -1 for a layered grid
  int IDSYMRD = 0; // 1: per-connection input given once per connection pair
  int NPER = 0;
  int TIME_UNIT = 0;
  int LENGTH_UNIT = 0;
  int CONFINING_BED_COUNT = 0;
  int BOTTOM_SURFACE_COUNT = 0;
  int MAX_NODES_PER_LAYER = 0;
  int UNSTRUCTURED_FLAG = 0;
  int LIST_UNIT = 0;
  int BAS_UNIT = 0;
  int SIMULATION_KIND = 0; // 1 transient, 0 steady state, -1 combined
};

// Option flags and the units of optional processes.
struct global_options_record {
  int XSECTION_FLAG = 0;
  int CHTOCH_FLAG = 0;
  int FREE_FORMAT_FLAG = 0;
  int PRINTTIME_FLAG = 0;
  int PRINTFV_FLAG = 0;
  int CONVERGE_FLAG = 0;
  int RICHARDS_FLAG = 0;
  int TRANSPORT_FLAG = 0;
  int SGB_FLAG = 0;
  int CLN_UNIT = 0;
  int SGB_UNIT = 0;
  int DPT_UNIT = 0;
  int GNC_UNIT = 0;
  float NO_FLOW_HEAD = 0.0f;
  int CONSTANTCV = 0;
  int NOCVCORRECTION = 0;
  int NOVFC = 0;
  int ISYMFLG = 0;
  int RICHARDS_LAYER_FLAG = 0;
  int CONDUCTIVITY_RELEASE_MODE = 0;
  int DPF_FLAG = 0;
  int DPT_FLAG = 0;
  int CLN_NODE_OPTION_FLAG = 0;
  int DDF_UNIT = 0;
  int FMBE_FLAG = 0;
  int MBEGWUNF = 0;  // flux-balance-error save unit (transport input)
  int MBECLNUNF = 0; // the network nodes' flux-balance-error save unit (idem)
};

// Compressed-row connectivity of all NEQS nodes and the per-connection
// arrays. Row n holds positions IA(n) to IA(n+1) - 1 of JA, the node itself
// first; every connection is stored in both directions.
struct global_connectivity_record {
  model_array<int> IA;                  // NEQS + 1
  model_array<int> JA;                  // NJA
  model_array<int> TRANSPOSE_POSITION;  // NJA; a diagonal holds its own position
  model_array<int> SYMMETRIC_INDEX;     // NJA; 1..NJAS off the diagonal, 0 on it
  model_array<int> VERT_CONNECT_INDEX;  // NJAS
  model_array<double> GEOMETRIC_FACTOR; // NJAS
  model_array<float> FAHL;              // NJAS
  model_array<float> CL1;
  model_array<float> CL2;
  model_array<int> GRID_IA;             // NODES + 1; may refer to IA
  model_array<int> GRID_JA;             // NJAG; may refer to JA
  int GRID_NJA = 0;                     // NJA or NJAG
  model_array<int> NODE_LAYER;          // NODES
  model_array<int> LAST_NODE_IN_LAYER;  // indexed 0..NLAY, entry 0 is 0
};

// Per-node arrays, the assembled system and its work arrays.
struct global_cell_arrays_record {
  model_array<int> IBOUND;                       // NEQS
  model_array<double> HNEW;                      // NEQS
  model_array<double> HEAD_OLD;                  // NEQS
  model_array<float> STRT;                       // NEQS
  model_array<float> DRAWDOWN_REFERENCE;         // refers to STRT until reset
  model_array<double> TOP;                       // NODES
  model_array<double> BOT;                       // NODES
  model_array<double> AREA;                      // NEQS
  model_array<float> DELR;                       // NCOL
  model_array<float> DELC;                       // NROW
  model_array<int> LAYCBD;                       // NLAY
  model_array<int> LAYER_TRANSMISSIVITY_VARIES;  // NLAY
  model_array<int> LAYER_STORAGE_VARIES;         // NLAY
  model_array<double> CELL_SATURATION;           // NEQS
  model_array<double> CELL_SATURATION_OLD;       // NEQS
  model_array<double> RIGHT_HAND_SIDE;           // NEQS
  model_array<double> MATRIX_COEFFICIENTS;       // NJA, in IA/JA order
  model_array<float> WORK_BUFFER;                // NEQS
  model_array<double> NODE_FLOW_BALANCE;         // NEQS
  model_array<double> CONNECTION_FACTORS;        // NJAS, per formulate pass
  // The storage CONNECTION_FACTORS refers to in each outer iteration, kept
  // between iterations so that each one refills it instead of allocating.
  model_array<double> CONNECTION_FACTOR_STORAGE;
  model_array<double> CONNECTION_FLOW;           // NJA, per budget section
  // Relative permeability of each node (NEQS) and, upstream-weighted, of each
  // distinct connection (NJAS, by SYMMETRIC_INDEX): created by the flow
  // formulation in each outer iteration and released by the solver's.
  model_array<double> NODE_RELATIVE_PERMEABILITY;
  model_array<double> CONNECTION_RELATIVE_PERMEABILITY;
};

// Stress periods and the current time.
struct time_discretization_record {
  model_array<float> PERLEN;            // NPER
  model_array<int> NSTP;                // NPER
  model_array<float> TSMULT;            // NPER
  model_array<int> STEADY_STATE_FLAGS;  // NPER, 1 "SS", 0 "TR"
  double DELT = 0.0;
  double PERTIM = 0.0;
  double TOTIM = 0.0;
};

// Number of rows of the package table (PACKAGE_NAMES and PACKAGE_UNITS).
inline constexpr int PACKAGE_ROW_COUNT = 100;

// The unit the name file gave each package row, 0 when the row is absent.
struct package_unit_table {
  int units[PACKAGE_ROW_COUNT] = {};
  // Row 1 to PACKAGE_ROW_COUNT.
  int& operator()(int row) {
    assert(row >= 1 && row <= PACKAGE_ROW_COUNT);
    return units[row - 1];
  }
  int operator()(int row) const {
    assert(row >= 1 && row <= PACKAGE_ROW_COUNT);
    return units[row - 1];
  }
};

// Budget rows every budget routine fills, one per term and time step, in a
// fixed order: cumulative volume in, cumulative volume out, rate in, rate out,
// with the term's 16-character label. BUDGET_TERM_COUNT is the next free row.
inline constexpr int BUDGET_ROW_COUNT = 100;
struct budget_accumulators_record {
  double BUDGET_TERMS[BUDGET_ROW_COUNT][4] = {};
  std::string BUDGET_LABELS[BUDGET_ROW_COUNT];
  int BUDGET_TERM_COUNT = 1;
  // Every row zero with a blank label (the basic input's start state).
  void zero_rows() {
    for (int r = 0; r < BUDGET_ROW_COUNT; ++r) {
      for (double& v : BUDGET_TERMS[r]) v = 0.0;
      BUDGET_LABELS[r].assign(16, ' ');
    }
  }
};

// Where the discretization's values (and the starting heads) were read (file
// and line of each array's control record, of each stress-period record):
// the checks made
// once IBOUND is known, and the run-time checks of a period's steps, name
// these lines rather than the line read last. Per layer k at index k - 1.
struct discretization_origins_record {
  read_position DELR, DELC;
  read_position HEADER;  // unstructured: the first record (NODES, NLAY, NJAG, IVSD, ...)
  std::vector<read_position> TOP, BOT;  // the surfaces that give each layer's top and bottom
  std::vector<read_position> AREA;      // unstructured: per layer (one entry when IVSD is -1)
  read_position CONNECTION_LENGTH_1, CONNECTION_LENGTH_2, PERPENDICULAR_AREA;  // unstructured
  // Unstructured: the connections (SYMMETRIC_INDEX numbers) whose
  // perpendicular area was read negative, with the value read.
  std::vector<std::pair<int, float>> NEGATIVE_PERPENDICULAR_AREAS;
  std::vector<read_position> PERIODS;   // per stress period
  // The basic package's starting heads, per layer (one entry for a cross
  // section): a layer that takes its thickness from them names this line.
  std::vector<read_position> STRT;
};

inline global_dimensions_record global_dimensions;
inline global_options_record global_options;
inline global_connectivity_record global_connectivity;
inline global_cell_arrays_record global_cell_arrays;
inline time_discretization_record time_discretization;
inline package_unit_table PACKAGE_UNITS;
inline budget_accumulators_record budget_accumulators;
inline discretization_origins_record discretization_origins;

// Layer, row and column of node n of a layered grid (all 0 when the grid has
// no rows and columns).
struct grid_cell {
  int layer = 0, row = 0, column = 0;
};
grid_cell cell_of_node(int node);

// The node as messages name it: "NODE 12 (LAYER 1, ROW 3, COLUMN 2)" on a
// layered grid, "NODE 12" on an unstructured one, "CLN NODE 3 (NODE 228)"
// for a node of the connected linear network.
std::string node_description(int node);

// Releases every array of the records and sets every scalar and every
// PACKAGE_UNITS entry to 0: the state before a model read begins. Handles
// that refer to other storage are dropped with it.
void reset_model_state();

// Outcome of build_connection_maps().
struct connection_map_result {
  // Empty when IA and JA are well formed; otherwise what is wrong with them
  // (a row pointer or a connected node out of range, a row that does not
  // begin with its own node, a connection listed twice). Nothing is built.
  std::string structure_error;
  // Each (n, m) where node n lists m but m does not list n, in the order of
  // the scan (rows, then positions). When any exist, TRANSPOSE_POSITION is
  // built for the others and NJAS and SYMMETRIC_INDEX are not built.
  std::vector<std::pair<int, int>> asymmetric;
  bool ok() const { return structure_error.empty() && asymmetric.empty(); }
};

// Builds TRANSPOSE_POSITION, NJAS and SYMMETRIC_INDEX from NEQS, NJA, IA and
// JA, as the discretization input needs them once the connectivity is
// complete:
// - TRANSPOSE_POSITION(k), for an off-diagonal position k of row n with
//   JA(k) = m, is the position of n in row m (found by scanning row m); a
//   diagonal position holds itself.
// - NJAS = (NJA - NEQS) / 2.
// - SYMMETRIC_INDEX: 0 everywhere; then, over rows 1 to NEQS and each row's
//   off-diagonal positions in order, every position whose JA value is above
//   its row number gets the next number from 1; then every position whose JA
//   value is below its row number takes the number of its transpose.
// The caller reports a failure (structure_error, asymmetric) and stops; the
// maps are then incomplete and must not be used.
connection_map_result build_connection_maps();

}  // namespace sim
