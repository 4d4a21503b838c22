#pragma once

// One layer of rows x columns nodes without connections, set up directly in
// the model state for the benchmarks of node-by-node work: each row of the
// matrix is its diagonal alone (IA(n) = n), all nodes in layer 1.

#include <cstddef>

#include "simulator/core/model_state.h"

inline void install_unconnected_layer(int rows, int columns) {
  auto& d = sim::global_dimensions;
  d.NLAY = 1;
  d.NROW = rows;
  d.NCOL = columns;
  d.NODES = d.NEQS = d.NJA = rows * columns;
  d.NPER = 1;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  auto& c = sim::global_connectivity;
  c.IA.allocate(nodes + 1);
  for (int n = 1; n <= d.NODES + 1; ++n) c.IA(n) = n;
  c.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
  c.LAST_NODE_IN_LAYER(1) = d.NODES;
}
