// Specified gradients: the flow of a node from its conductivity and
// relative permeability, its linearised terms, rows on inactive nodes and
// the budget row.

#include <gtest/gtest.h>

#include <string>

#include "boundary_fixture.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/sgb_package.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/single_precision.h"

class specified_gradients_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(1, 1, 3, {10.0, 0.0});
    auto& f = sim::bcf_flow_properties;
    f.LAYCON.allocate(1, 4);
    f.HK.allocate(3, 2.0f);
  }
  void TearDown() override {
    sim::bcf_flow_properties = sim::bcf_flow_properties_record{};
    boundary_test::TearDown();
  }
  void read(const std::string& rows, int count) {
    int unit = open_package("3 0\n" + std::to_string(count) + " 0\n" + rows);
    sim::SGB_ALLOCATE_READ(unit);
    sim::SGB_READ_PERIOD(unit);
  }
};

// A saturated node of a Richards layer: F0 = HK G kr = 2 x 0.5 x 1 = 1.0
// into the node; the saturation no longer changes, so D is about 0.
TEST_F(specified_gradients_test, saturated_richards_node) {
  read("1 0.5\n", 1);
  heads(12.0);
  sim::global_cell_arrays.NODE_RELATIVE_PERMEABILITY.allocate(3, 1.0);
  sim::SGB_FORMULATE();
  EXPECT_NEAR(diagonal(1), 0.0, 1e-9);
  EXPECT_NEAR(rhs(1), -1.0, 1e-6);
  sim::SGB_BUDGET(1, 1);
  EXPECT_EQ(sim::sgb_state.list(1, 5), 1.0f);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(1), 1.0);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "       SGB CELLS");
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], 1.0);
}

// Half saturated (type 4: kr = S): flow HK G S = 2 x 0.5 x 0.5; the
// derivative is HK G / thickness = 0.1.
TEST_F(specified_gradients_test, partly_saturated_node_follows_its_saturation) {
  read("1 0.5\n", 1);
  heads(5.0);
  sim::global_cell_arrays.NODE_RELATIVE_PERMEABILITY.allocate(3, 0.5);
  sim::SGB_FORMULATE();
  EXPECT_NEAR(diagonal(1), 0.1, 1e-6);
  EXPECT_NEAR(rhs(1), -0.5 + (5.0 + sim::widen(1.0e-6f)) * diagonal(1), 1e-12);
  sim::SGB_BUDGET(1, 1);
  EXPECT_EQ(sim::sgb_state.list(1, 5), sim::to_single(0.5 * 2.0 * sim::smoothed_linear_saturation(5.0, 10.0, 0.0)));
}

// Without the flow package's relative permeability F0 takes 1.0; a layer
// of another type takes kr = 1.0 at every head (no derivative).
TEST_F(specified_gradients_test, other_layer_types_take_full_permeability) {
  sim::bcf_flow_properties.LAYCON(1) = 0;
  read("2 -0.25\n", 1);
  heads(3.0);
  sim::SGB_FORMULATE();
  EXPECT_EQ(diagonal(2), 0.0);
  EXPECT_EQ(rhs(2), 0.5);
  sim::SGB_BUDGET(1, 1);
  EXPECT_EQ(sim::sgb_state.list(1, 5), -0.5f);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][3], 0.5);
}

TEST_F(specified_gradients_test, rows_on_inactive_nodes_add_nothing) {
  read("3 0.5\n", 1);
  sim::global_cell_arrays.IBOUND(3) = 0;
  heads(5.0);
  sim::SGB_FORMULATE();
  EXPECT_EQ(rhs(3), 0.0);
  sim::sgb_state.list(1, 5) = 7.0f;
  sim::SGB_BUDGET(1, 1);
  EXPECT_EQ(sim::sgb_state.list(1, 5), 0.0f);
}

// SFAC 2 doubles every gradient.
TEST_F(specified_gradients_test, scale_factor_applies_to_the_gradient) {
  read("SFAC 2.0\n1 0.5\n2 0.25\n", 2);
  EXPECT_EQ(sim::sgb_state.list(1, 4), 1.0f);
  EXPECT_EQ(sim::sgb_state.list(2, 4), 0.5f);
}
