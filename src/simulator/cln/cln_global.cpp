// The network's place in the global connectivity: its pairs for the core's
// builder and, once IA and JA are final, where each of its own entries sits.

#include <string>

#include "simulator/cln/cln_input.h"
#include "simulator/cln/cln_input_detail.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/sparse_matrix.h"

namespace sim {

void CLN_ADD_GLOBAL_CONNECTIONS(SPARSEMATRIX& builder) {
  const cln_network_record& net = cln_network;
  const int nodes = global_dimensions.NODES;
  // Each network row: its own entry first (the row's diagonal), then its
  // network partners in JA_CLN order.
  for (int n = 1; n <= net.NCLNNDS; ++n)
    for (int k = net.IA_CLN(n); k < net.IA_CLN(n + 1); ++k)
      SPARSEMATRIX_ADD_CONNECTION(builder, nodes + n, nodes + net.JA_CLN(k), 1);
  // Both directions of every network-to-grid connection, in record order.
  for (int j = 1; j <= net.NCLNGWC; ++j) {
    const int global = net.global_node(net.gwf_cln_node(j));
    const int grid = net.gwf_grid_node(j);
    SPARSEMATRIX_ADD_CONNECTION(builder, global, grid, 1);
    SPARSEMATRIX_ADD_CONNECTION(builder, grid, global, 1);
  }
}

void CLN_GLOBAL_JA_MAP() {
  cln_network_record& net = cln_network;
  const global_connectivity_record& g = global_connectivity;
  const int nodes = global_dimensions.NODES;
  net.CLN_GLOBAL_POSITION.allocate(static_cast<std::size_t>(net.NJA_CLN), 0);
  // The global build keeps each row's insertion order, so the network
  // partners of row NODES + n appear in JA_CLN order: the k-th network entry
  // met is the position of JA_CLN(k). The check guards that promise.
  int k = 1;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int row = net.global_node(n);
    for (int j = g.IA(row); j < g.IA(row + 1); ++j) {
      const int m = g.JA(j);
      if (m <= nodes || m > nodes + net.NCLNNDS) continue;
      if (k > net.NJA_CLN || m != nodes + net.JA_CLN(k))
        cln_input_stop("THE ROW OF CLN NODE " + std::to_string(n) +
                       " IN THE GLOBAL CONNECTIVITY DOES NOT MATCH THE NETWORK'S OWN ROW");
      net.CLN_GLOBAL_POSITION(k++) = j;
    }
  }
  if (k - 1 != net.NJA_CLN)
    cln_input_stop("THE GLOBAL CONNECTIVITY HOLDS " + std::to_string(k - 1) + " OF THE NETWORK'S " +
                   std::to_string(net.NJA_CLN) + " ENTRIES");
}

}  // namespace sim
