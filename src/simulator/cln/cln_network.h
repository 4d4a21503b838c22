#pragma once

// The connected linear network (CLN): one-dimensional conduit and well-bore
// nodes solved in the grid's equations. Network node n (1 to NCLNNDS) is
// equation NODES + n of the shared system.
//
// The record is filled by the network's discretization input (read inside
// the grid's discretization input, before the global connectivity is built)
// and by its flow-package input, read by the network's formulate, budget and
// output steps, by the solver's network terms, the list packages' network
// entries and the model loader, and released by CLN_DEALLOCATE. Everything
// is 1-based, like the rest of the shared state.

#include <string>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/stop.h"

namespace sim {

// The lines of the network file that hold its records, so that a value
// checked when it is used (the flow input, later) names its own line.
struct cln_record_lines {
  std::string file;
  int unit = 0;
  long dimensions = 0;
  std::vector<long> nodes;        // NCLNNDS
  std::vector<long> connections;  // NCLNGWC
  std::vector<long> circular;     // CONDUIT_TYPE_COUNT
  std::vector<long> rectangular;  // RECTANGULAR_TYPE_COUNT
  read_position at(long line) const { return {file, unit, line}; }
};

struct cln_network_record {
  int NCLN = 0;      // segments; 0 or less: the network is given as IA/JA
  int NCLNNDS = 0;   // network nodes
  int NCLNGWC = 0;   // network-to-grid connections
  int NJA_CLN = 0;   // entries of JA_CLN
  int ICLNCB = 0;    // budget: < 0 listed, > 0 saved on that unit
  int ICLNHD = 0;    // head save unit (negative: the grid's, set by output control)
  int ICLNDD = 0;    // drawdown save unit (idem)
  int ICLNIB = 0;    // boundary-array save unit (idem)
  int ICLNGWCB = 0;  // unit after PROCESSCCF; only echoed
  int CLN_SEPARATE_GWF_BUDGET_FLAG = 0;
  int CLN_TRANSIENT_IBOUND_FLAG = 0;
  int CONDUIT_TYPE_COUNT = 0;      // circular section types
  int RECTANGULAR_TYPE_COUNT = 0;  // rectangular section types
  float GRAVITY = 0.0f;
  float VISCOSITY = 0.0f;

  model_array<int> IA_CLN;               // NCLNNDS + 1
  model_array<int> JA_CLN;               // NJA_CLN, each row's own node first
  model_array<int> CLN_GLOBAL_POSITION;  // NJA_CLN: position in the global JA

  static constexpr int NODE_COLUMNS = 6;
  // Per node, 6 doubles: global node (NODES + n), CLNTYP, ORIENTATION,
  // CLN_LENGTH, BOT_ELEVATION, FANGLE.
  model_array<double> CLN_NODE_TABLE;
  model_array<int> IFLIN;    // NCLNNDS: flow law (|1..4|, negative: may run partly full)
  model_array<int> ICCWADI;  // NCLNNDS: vertical flow correction of the node

  static constexpr int GWF_COLUMNS = 6;
  // Per network-to-grid connection, 6 singles: network node, grid node,
  // equation type, skin, anisotropy (FANISO), length (FLENG).
  model_array<float> CLN_GWF_TABLE;
  model_array<int> ICGWADI;  // NCLNGWC

  static constexpr int CIRCULAR_COLUMNS = 5;
  // Per circular type: id, radius, coefficient, area, perimeter.
  model_array<double> CIRCULAR_SECTION_TABLE;
  static constexpr int RECTANGULAR_COLUMNS = 6;
  // Per rectangular type: type number, width, height, coefficient, area, perimeter.
  model_array<float> RECTANGULAR_SECTION_TABLE;

  // Effective (downstream) heads of the vertical flow correction, made by
  // the formulate step in each outer iteration and released by the solver.
  model_array<double> CLN_WADI_HEAD;      // NCLNNDS
  model_array<double> CLN_GWF_WADI_HEAD;  // NCLNGWC

  cln_record_lines record_lines;

  // Table access, 1-based rows and columns.
  double& node(int n, int column) { return CLN_NODE_TABLE((n - 1) * NODE_COLUMNS + column); }
  double node(int n, int column) const { return CLN_NODE_TABLE((n - 1) * NODE_COLUMNS + column); }
  float& gwf(int k, int column) { return CLN_GWF_TABLE((k - 1) * GWF_COLUMNS + column); }
  float gwf(int k, int column) const { return CLN_GWF_TABLE((k - 1) * GWF_COLUMNS + column); }
  double circular(int row, int column) const {
    return CIRCULAR_SECTION_TABLE((row - 1) * CIRCULAR_COLUMNS + column);
  }
  float rectangular(int row, int column) const {
    return RECTANGULAR_SECTION_TABLE((row - 1) * RECTANGULAR_COLUMNS + column);
  }

  // Named columns of node n.
  int global_node(int n) const { return static_cast<int>(node(n, 1)); }
  int CLNTYP(int n) const { return static_cast<int>(node(n, 2)); }
  int ORIENTATION(int n) const { return static_cast<int>(node(n, 3)); }
  double CLN_LENGTH(int n) const { return node(n, 4); }
  double BOT_ELEVATION(int n) const { return node(n, 5); }
  double FANGLE(int n) const { return node(n, 6); }
  // Network node and grid node of connection k (truncated, as every reader does).
  int gwf_cln_node(int k) const { return static_cast<int>(gwf(k, 1)); }
  int gwf_grid_node(int k) const { return static_cast<int>(gwf(k, 2)); }
};

inline cln_network_record cln_network;

// The network's vertical-flow-correction switch (1 when any ICCWADI or
// ICGWADI is non-zero) lives in the shared options, where the solver reads it.
inline int& CLN_WADI_FLAG = global_options.CLN_NODE_OPTION_FLAG;

}  // namespace sim
