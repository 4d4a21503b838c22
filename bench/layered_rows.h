#pragma once

// The connectivity row of cell n of a layered grid (1-based, layer by
// layer, row by row): the cell itself, then its neighbours above, behind,
// left, right, in front and below, as the discretization input orders them.

#include <vector>

inline void append_layered_row(std::vector<int>& ja, int n, int ncol, int nrow, int nlay) {
  const int per_layer = ncol * nrow;
  const int k = (n - 1) / per_layer, r = ((n - 1) % per_layer) / ncol, j = (n - 1) % ncol;
  ja.push_back(n);
  if (k > 0) ja.push_back(n - per_layer);
  if (r > 0) ja.push_back(n - ncol);
  if (j > 0) ja.push_back(n - 1);
  if (j < ncol - 1) ja.push_back(n + 1);
  if (r < nrow - 1) ja.push_back(n + ncol);
  if (k < nlay - 1) ja.push_back(n + per_layer);
}
