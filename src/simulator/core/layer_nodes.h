#pragma once

// The node range of one layer of the grid (from LAST_NODE_IN_LAYER), for
// inputs and outputs that go layer by layer over per-node arrays.

#include <cstddef>
#include <span>

#include "simulator/core/model_state.h"

namespace sim {

inline int first_layer_node(int k) { return global_connectivity.LAST_NODE_IN_LAYER(k - 1) + 1; }
inline int last_layer_node(int k) { return global_connectivity.LAST_NODE_IN_LAYER(k); }

// The nodes of layer k within a per-node array of the grid (entry 0 is node 1).
template <class T>
std::span<T> layer_nodes(std::span<T> whole, int k) {
  return whole.subspan(static_cast<std::size_t>(first_layer_node(k) - 1),
                       static_cast<std::size_t>(last_layer_node(k) - first_layer_node(k) + 1));
}

}  // namespace sim
