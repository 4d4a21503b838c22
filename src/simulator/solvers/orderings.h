#pragma once

// Fill-reducing orderings of a compressed-row graph, shared by the linear
// solvers. Both take the graph in compressed rows (row_start of n + 1 entries,
// columns; 1-based values; each row may hold its own node) and return
// permutation(p) = the node placed at position p (1-based values). Neither
// looks at matrix values nor allocates: they work only in the arrays given.

#include <span>

namespace sim {

// Reverse Cuthill-McKee order of all n nodes, component after component in
// the order of their lowest-numbered node, each from a pseudo-peripheral root
// (George-Liu search). flag_work: n entries, all 0 on return. level_work:
// n + 1 entries (level starts, then degrees). nja is not used. n < 1 does
// nothing.
void XMD_RCM_ORDER(int n, int nja, std::span<const int> row_start, std::span<const int> columns,
                   std::span<int> permutation, std::span<int> flag_work,
                   std::span<int> level_work);

// Minimum-degree order on the element (quotient-graph) model with mass
// elimination and indistinguishable vertices. workspace: w entries (3 n +
// 4 nja always suffice). flag: 0 success; 10 n + 1 when the workspace cannot
// even hold the vertex tags and list heads; 9 n + k when the list cells ran out
// while row k was entered (the permutation is then undefined). n < 1 gives 0
// and does nothing. nja is not used.
void XMD_MINIMUM_DEGREE_ORDER(std::span<const int> row_start, std::span<const int> columns,
                              std::span<int> permutation, std::span<int> inverse_permutation,
                              std::span<int> workspace, int n, int nja, int w, int& flag);

// The minimum-degree workspace length both solvers give: 3 n + 4 nja entries,
// computed in 64 bits so that a large model does not wrap it, 0 when not
// positive and at most INT_MAX (the ordering counts its cells in int).
int minimum_degree_workspace_length(int n, int nja);

}  // namespace sim
