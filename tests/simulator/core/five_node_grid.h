#pragma once

// A small unstructured grid for the connectivity tests: nodes 1 to 3 in
// layer 1, nodes 4 and 5 in layer 2, connections 1-2, 1-4, 2-3, 2-5, 3-5 and
// 4-5. The rows are deliberately not sorted (row 2 lists 3 before 1), as the
// unstructured input may give them.
//
//   position: 1  2  3 | 4  5  6  7 | 8  9 10 | 11 12 13 | 14 15 16 17
//   JA:       1  2  4 | 2  3  1  5 | 3  5  2 |  4  1  5 |  5  4  2  3
//
// Derived by hand: pairs are numbered over the rows in order at the positions
// whose partner is above the row's node (1-2: 1, 1-4: 2, 2-3: 3, 2-5: 4,
// 3-5: 5, 4-5: 6), and each lower position takes its transpose's number.

#include <vector>

#include "simulator/core/model_state.h"

namespace five_node_grid {

using namespace sim;

inline const std::vector<int> ia = {1, 4, 8, 11, 14, 18};
inline const std::vector<int> ja = {1, 2, 4, 2, 3, 1, 5, 3, 5, 2, 4, 1, 5, 5, 4, 2, 3};
inline const std::vector<int> transpose = {1, 6, 12, 4, 10, 2, 16, 8, 17, 5, 11, 3, 15, 14, 13, 7, 9};
inline const std::vector<int> pair_index = {0, 1, 2, 0, 3, 1, 4, 0, 5, 3, 0, 2, 6, 0, 6, 4, 5};
inline constexpr int nodes = 5;
inline constexpr int nja = 17;
inline constexpr int njas = 6;

template <class T>
inline void load(model_array<T>& array, const std::vector<T>& values) {
  array.allocate(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) array[i] = values[i];
}

// Resets the shared state and loads the grid's sizes and IA/JA into it.
inline void install_connectivity() {
  reset_model_state();
  global_dimensions.NODES = nodes;
  global_dimensions.NEQS = nodes;
  global_dimensions.NJA = nja;
  global_dimensions.NJAG = nja;
  load(global_connectivity.IA, ia);
  load(global_connectivity.JA, ja);
}

// The grid with its maps built, as the discretization input leaves it.
inline void install() {
  install_connectivity();
  build_connection_maps();
}

}  // namespace five_node_grid
