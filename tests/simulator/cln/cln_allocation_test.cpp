// The formulate step runs in every outer iteration: once the effective-head
// storage exists it allocates nothing, and the solver's Newton hooks add no
// allocation of their own beyond the work arrays they are handed.

#include <gtest/gtest.h>

#include "cln_system_fixture.h"
#include "support/instrumented_allocator_state.h"

namespace {

using namespace sim;
using namespace cln_test;

TEST(ClnAllocation, FormulateReusesItsStorageBetweenIterations) {
  system_layout s;
  s.steady = false;
  s.circles = {{2.0, 0.013}};
  s.nodes = {{.type = 1, .orientation = 1, .length = 100.0, .bottom = 0.5, .iflin = -4, .iccwadi = 1},
             {.type = 1, .orientation = 1, .length = 300.0, .bottom = 0.0, .iflin = -4}};
  s.cln_pairs = {{1, 2}};
  s.links = {{.w = 2, .g = 1, .type = 2, .skin = 1.0f, .icgwadi = 1}};
  install(s);
  CLN_CONNECTION_GEOMETRY();
  set_heads({0.2, 1.2, 3.4});
  auto& cells = global_cell_arrays;
  cells.NODE_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NEQS), 1.0);
  cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NJAS), 1.0);
  cells.CONNECTION_FACTORS.allocate(size_of(global_dimensions.NJAS), 1.0);
  int period = 1;
  CLN_FORMULATE(period);  // makes the effective-head storage
  cln_release_iteration_arrays();
  const long before = allocation_count;
  CLN_FORMULATE(period);
  cln_release_iteration_arrays();
  CLN_FORMULATE(period);
  const long made = allocation_count - before;
  EXPECT_EQ(made, 0);
  ASSERT_TRUE(cln_network.CLN_WADI_HEAD.allocated());
  EXPECT_EQ(cln_network.CLN_WADI_HEAD.size(), 2u);
  EXPECT_EQ(cln_network.CLN_GWF_WADI_HEAD.size(), 1u);
  end_iteration();
  release();
}

}  // namespace
