#pragma once

// The connectivity row of cell n of a layered grid (1-based, layer by
// layer, row by row): the cell itself, then its neighbours above, behind,
// left, right, in front and below, as the discretization input orders them.

#include <algorithm>
#include <vector>

#include "simulator/core/model_state.h"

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

// A layered grid of ncol x nrow x nlay cells in the shared state: its
// dimensions (NODES = NEQS, one stress period) and its IA and JA rows.
inline void install_layered_rows(int ncol, int nrow, int nlay) {
  auto& d = sim::global_dimensions;
  d.NLAY = nlay;
  d.NROW = nrow;
  d.NCOL = ncol;
  d.NODES = d.NEQS = ncol * nrow * nlay;
  d.NPER = 1;
  std::vector<int> ia{1}, ja;
  ja.reserve(static_cast<std::size_t>(d.NODES) * 7);
  for (int n = 1; n <= d.NODES; ++n) {
    append_layered_row(ja, n, ncol, nrow, nlay);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  d.NJA = static_cast<int>(ja.size());
  auto& c = sim::global_connectivity;
  c.IA.allocate(ia.size());
  c.JA.allocate(ja.size());
  std::copy(ia.begin(), ia.end(), c.IA.begin());
  std::copy(ja.begin(), ja.end(), c.JA.begin());
}
