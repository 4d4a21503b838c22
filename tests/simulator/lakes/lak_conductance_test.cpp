#include "lake_fixture.h"

namespace {

using sim::lak_state;

struct conductance_case {
  const char* name;
  int nlay;
  bool head_dependent;
  float chani;
  // The interface: aquifer node, layer, lake, type, lake node, leakance.
  int node, layer, type, lake_node;
  float leakance;
  std::vector<std::pair<int, int>> lake_cells;
  float expected;
};

class LakeConductance : public lake_test, public ::testing::WithParamInterface<conductance_case> {};

// Grid 3 x 3 per layer, every cell area 100, connection conductance 50,
// face width 10, half-lengths 5, HK 2: a horizontal aquifer conductance
// 2 * 10 / 5 = 4 per unit thickness.
TEST_P(LakeConductance, CombinesLakebedAndAquifer) {
  const conductance_case& c = GetParam();
  flow_grid(c.nlay, 3, 3, {}, 50.0, 10.0f, 5.0f, 2.0f, c.head_dependent);
  sim::global_cell_arrays.AREA.fill(100.0);
  sim::bcf_flow_properties.CHANI.fill(c.chani);
  lakes(1);
  lake_cells(std::initializer_list<std::pair<int, int>>{});
  for (auto [n, lake] : c.lake_cells) lak_state.LKARR(n) = lake;
  sim::lak_add_interface(lak_state, c.node, c.layer, 0, 1, c.type, c.lake_node, c.leakance);
  sim::LAK_INTERFACE_CONDUCTANCES();
  EXPECT_FLOAT_EQ(lak_state.LAK_INTERFACE_CONDUCTANCE(1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LakeConductance,
    ::testing::Values(
        // Lakebed 1 x 100 = 100 with half the cell's 50: 1 / (1/100 + 0.5/50).
        conductance_case{"Vertical", 2, true, 1.0f, 14, 2, 6, 5, 1.0f, {{5, 1}}, 50.0f},
        conductance_case{"VerticalWithoutLeakance", 2, true, 1.0f, 14, 2, 6, 5, 0.0f, {{5, 1}}, 0.0f},
        // The lake fills its column to the bottom layer: no seepage.
        conductance_case{"LakeToTheBottomLayer", 2, true, 1.0f, 14, 2, 6, 5, 1.0f, {{5, 1}, {14, 1}}, 0.0f},
        // One layer: the lake cell is the interface's own cell; no
        // connection of a node to itself is looked up.
        conductance_case{"OneLayerLakeCell", 1, true, 1.0f, 5, 1, 6, 5, 1.0f, {{5, 1}}, 0.0f},
        // Toward the next column: bed 10 x 0.4 = 4, aquifer 4: 2.
        conductance_case{"HorizontalNextColumn", 1, true, 0.5f, 4, 1, 2, 5, 0.4f, {{5, 1}}, 2.0f},
        // Toward the next row CHANI 0.5 halves the aquifer's 4: 1/(1/2 + 1/4).
        conductance_case{"HorizontalNextRowHalved", 1, true, 0.5f, 2, 1, 3, 5, 0.4f, {{5, 1}}, 4.0f / 3.0f},
        conductance_case{"HorizontalNextRowFull", 1, true, 1.0f, 2, 1, 3, 5, 0.4f, {{5, 1}}, 2.0f},
        // LPF's code for per-cell anisotropy makes the aquifer term negative.
        conductance_case{"HorizontalNextRowLpfCode", 1, true, -1.0f, 2, 1, 3, 5, 0.4f, {{5, 1}}, 0.0f},
        // Confined layer: the lakebed alone, leakance times width.
        conductance_case{"Confined", 1, false, 1.0f, 4, 1, 2, 5, 0.4f, {{5, 1}}, 4.0f}),
    [](const ::testing::TestParamInfo<conductance_case>& i) { return std::string(i.param.name); });

TEST_F(lake_test, ConductanceNotesFollowTheirInterfaces) {
  flow_grid(2, 3, 3, {}, 50.0, 10.0f, 5.0f, 2.0f, false);
  lakes(1);
  lake_cells({{5, 1}});
  sim::lak_add_interface(lak_state, 14, 2, 2, 1, 6, 5, 1.0f);
  sim::lak_add_interface(lak_state, 4, 1, 1, 1, 2, 5, 0.4f);
  sim::LAK_INTERFACE_CONDUCTANCES();
  EXPECT_TRUE(listed(" INTERFACE CONDUCTANCES BETWEEN LAKE AND AQUIFER CELLS"));
  EXPECT_TRUE(listed("NOTE: INFORMATION ABOUT CALCULATED LAKE/AQUIFER CONDUCTANCES WHEN USING BCF PACKAGE FOLLOWS:"));
  EXPECT_TRUE(listed(" NODE(S) ADJACENT TO LAKE IN CONFINED LAYER:"));
  EXPECT_TRUE(listed(" LAKE/AQUIFER CONDUCTANCES BASED SOLELY ON LAKEBED LEAKANCE"));
  EXPECT_TRUE(listed(" IF WETDRY FLAG NOT TURNED ON, VERTICAL LEAKANCES ARE NOT SAVED:"));
}

TEST_F(lake_test, NoNoteForHeadDependentHorizontalInterfaces) {
  flow_grid(1, 3, 3);
  lakes(1);
  lake_cells({{5, 1}});
  sim::lak_add_interface(lak_state, 4, 1, 1, 1, 2, 5, 0.4f);
  sim::LAK_INTERFACE_CONDUCTANCES();
  EXPECT_FALSE(listed("NOTE: INFORMATION"));
}

}  // namespace
