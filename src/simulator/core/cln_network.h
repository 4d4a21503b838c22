#pragma once

// The connected linear network's state as far as the grid's packages read
// it. The network package itself is not part of this version (its name-file
// type is refused), so the counts stay 0; its input fills these fields.

#include "simulator/core/model_array.h"

namespace sim {

struct cln_network_record {
  int NCLNNDS = 0;  // network nodes; node n is equation NODES + n
  int NCLNGWC = 0;  // network-to-grid connections
  // Per network-to-grid connection, CLN_GWF_COLUMNS reals a row: column 1 the
  // network node, column 2 the grid node (truncated to integers by readers).
  int CLN_GWF_COLUMNS = 2;
  model_array<float> CLN_GWF_TABLE;
  // Per network node, CLN_NODE_COLUMNS reals a row: column 1 its equation
  // number, column 5 its bottom elevation.
  int CLN_NODE_COLUMNS = 5;
  model_array<float> CLN_NODE_TABLE;

  float gwf(int connection, int column) const {
    return CLN_GWF_TABLE((connection - 1) * CLN_GWF_COLUMNS + column);
  }
  float node(int cln_node, int column) const {
    return CLN_NODE_TABLE((cln_node - 1) * CLN_NODE_COLUMNS + column);
  }
};

inline cln_network_record cln_network;

}  // namespace sim

namespace sim {

// The network's own output writers, called by the end-of-step output after
// the grid's when a network is present; set by the network package.
struct cln_output_hooks_record {
  void (*save_heads)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_drawdown)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_balance_error)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_ibound)(int time_step, int period) = nullptr;
};
inline cln_output_hooks_record cln_output_hooks;

}  // namespace sim
