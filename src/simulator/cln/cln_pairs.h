#pragma once

// The two walks over the network's connections that its input, formulate
// and solver steps share, so that every step agrees on which connections it
// visits and in which order.
//
// - Network-network connections are visited once each, from the higher-
//   numbered node n of the pair (its partner m is lower): the pair takes the
//   flow law of n, and n counts as upstream on equal heads.
// - Network-to-grid connections are visited in record order, at every
//   position of the grid node's row (after its diagonal) that holds the
//   network node's global number.
//
// Both walks only read the tables: no allocation, no search beyond the grid
// node's own row.

#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"

namespace sim {

struct cln_pair {
  int n, m;  // network nodes, m <= n
  int N, M;  // their global nodes
  int p;     // position of (N, M) in the global JA
  int s;     // distinct connection
};

struct cln_grid_link {
  int k;  // record number of the connection
  int w;  // network node
  int N;  // its global node
  int g;  // grid node
  int j;  // position of (g, N) in the global JA
  int s;  // distinct connection
};

// Every network-network pair; with active_only, only pairs whose two nodes
// have a non-zero IBOUND.
template <class Visit>
void for_each_cln_pair(bool active_only, Visit&& visit) {
  const cln_network_record& net = cln_network;
  const auto& c = global_connectivity;
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (active_only && ibound(N) == 0) continue;
    for (int k = net.IA_CLN(n) + 1; k < net.IA_CLN(n + 1); ++k) {
      const int m = net.JA_CLN(k);
      if (m > n) continue;
      const int M = net.global_node(m);
      if (active_only && ibound(M) == 0) continue;
      const int p = net.CLN_GLOBAL_POSITION(k);
      visit(cln_pair{n, m, N, M, p, c.SYMMETRIC_INDEX(p)});
    }
  }
}

// Every network-to-grid connection at each of its global positions; with
// active_only, only connections whose two nodes have a non-zero IBOUND.
template <class Visit>
void for_each_cln_grid_link(bool active_only, Visit&& visit) {
  const cln_network_record& net = cln_network;
  const auto& c = global_connectivity;
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int k = 1; k <= net.NCLNGWC; ++k) {
    const int w = net.gwf_cln_node(k);
    const int g = net.gwf_grid_node(k);
    const int N = net.global_node(w);
    if (active_only && (ibound(N) == 0 || ibound(g) == 0)) continue;
    for (int j = c.IA(g) + 1; j < c.IA(g + 1); ++j)
      if (c.JA(j) == N) visit(cln_grid_link{k, w, N, g, j, c.SYMMETRIC_INDEX(j)});
  }
}

}  // namespace sim
