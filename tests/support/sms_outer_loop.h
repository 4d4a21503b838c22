#pragma once

// Drives the sparse matrix solution as the simulator's driver does, on small
// models built in memory, for the solver's tests and the formulation's.
//
//   sim_test::make_layered_row_model({.layers = 1, .columns = 5});
//   sim_test::set_fixed_head(1, 10.0);
//   sim_test::set_fixed_head(5, 0.0);
//   ... SMS_ALLOCATE_READ on a settings file ...
//   auto result = sim_test::run_outer_iterations(
//       [] { sim_test::formulate_conductances(sim_test::constant_conductance(1.0)); }, list_unit);
//
// The model is a layered grid of one row: layers x columns nodes, numbered
// layer by layer, each node joined to its left and right neighbours and to
// the nodes above and below (vertical connections). Rows list the node itself
// first, then its neighbours in ascending order.

#include <functional>
#include <span>
#include <vector>

namespace sim_test {

struct row_model_options {
  int layers = 1;
  int columns = 5;
  bool unstructured = false;  // UNSTRUCTURED_FLAG 1 (locations print as node numbers)
  double top = 10.0;          // top of layer 1
  double thickness = 10.0;    // of every layer
  double start_head = 0.0;
  int layer_type = 0;         // LAYCON of every layer
  double geometric_factor = 1.0;
};

// Resets the shared model state and builds the model: IA, JA, the connection
// maps, VERT_CONNECT_INDEX (1 between layers), GEOMETRIC_FACTOR, TOP, BOT,
// IBOUND (all 1), HNEW, the zeroed system, LAST_NODE_IN_LAYER, NODE_LAYER and
// the flow-property LAYCON. CONSTANTCV, NOCVCORRECTION are 0 and NOVFC 1.
void make_layered_row_model(const row_model_options& options);

// IBOUND -1 and the head at node n.
void set_fixed_head(int n, double head);

// Conductance of the connection K between nodes n < m at the current heads.
using conductance_function = std::function<double(int K, int n, int m)>;
conductance_function constant_conductance(double c);

// The test formulate step: zeroes the system, creates CONNECTION_FACTORS
// (1.0) and assembles, for every connection between active nodes,
//   row n: C (h_m - h_n) ... = -q_n
// with C from the function and q the sources (inflow positive, one per node,
// may be empty). Connections to inactive nodes are left out.
void formulate_conductances(const conductance_function& conductance,
                            std::span<const double> sources = {});

// The flow formulation of layers of type 4 (Richards layers whose relative
// permeability is the smoothed saturated fraction): cell saturations, node
// and upstream connection relative permeabilities as the flow properties
// define them, then conductances GEOMETRIC_FACTOR x relative permeability
// (vertical ones GEOMETRIC_FACTOR alone under CONSTANTCV), assembled as above.
void formulate_richards(std::span<const double> sources = {});

// The residual F(h) = A(h) h - b(h) of a formulate step at the heads h, over
// every node (HNEW is restored afterwards).
std::vector<double> formulated_residual(const std::function<void()>& formulate,
                                        std::span<const double> heads);

struct outer_loop_result {
  int outer_iterations = 0;  // KITER of the last call
  int converged = 0;         // ICNVG of the last call
  int formulate_calls = 0;
  int backtracks = 0;        // calls that returned with BACKTRACK_FLAG 1
};

// One time step under the driver contract: for KITER = 1 .. MXITER formulate
// and call SMS_OUTER_ITERATION; while BACKTRACK_FLAG is 1 formulate again and
// call again with the same KITER; stop when ICNVG is 1.
outer_loop_result run_outer_iterations(const std::function<void()>& formulate, int list_unit,
                                       int kstp = 1, int kper = 1);

}  // namespace sim_test
