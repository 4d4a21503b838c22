#include <cmath>

#include "lake_fixture.h"

namespace {

using sim::lak_state;

// A lake's table of stages 0, 1, ... 150, volumes 10 per unit of stage and
// area 10 throughout.
void straight_table(int lake) {
  for (int i = 1; i <= sim::LAK_TABLE_ROWS; ++i) {
    lak_state.stage_table(i, lake) = i - 1;
    lak_state.volume_table(i, lake) = 10.0 * (i - 1);
    lak_state.area_table(i, lake) = 10.0;
  }
}

struct lookup_case {
  double stage;
  double volume;
};

class LakeVolumeLookup : public lake_test, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(LakeVolumeLookup, VolumeFromStage) {
  grid(1, 3, 3);
  lakes(1);
  straight_table(1);
  EXPECT_DOUBLE_EQ(sim::LAK_VOLUME_FROM_STAGE(GetParam().stage, 1), GetParam().volume);
}

INSTANTIATE_TEST_SUITE_P(Cases, LakeVolumeLookup,
                         ::testing::Values(lookup_case{5.0, 50.0},           // a row
                                           lookup_case{5.0 + 5.0e-8, 50.0},  // within 1e-7 of a row
                                           lookup_case{5.5, 55.0},           // between rows
                                           // Between rows 150 and 151: interpolated, not row 151's.
                                           lookup_case{149.5, 1495.0},
                                           lookup_case{150.0, 1500.0},       // the last row
                                           lookup_case{152.0, 1520.0},       // above: the last area
                                           // Below, and at the empty first row: the least volume.
                                           lookup_case{-1.0, static_cast<double>(1.0e-7f)},
                                           lookup_case{0.0, static_cast<double>(1.0e-7f)}));

// The stages of a grid table: from the bottom in 150 single-precision steps
// of (top - bottom) / 150, each added to the one before.
std::vector<float> table_stages(float bottom, float top) {
  const float step = (top - bottom) / 150.0f;
  std::vector<float> h;
  float s = bottom;
  for (int i = 1; i <= 151; ++i) {
    h.push_back(s);
    s += step;
  }
  return h;
}

TEST_F(lake_test, GridTableOfALakeOverOneCell) {
  // Layer 1 from 50 down to 10, the lake in its centre cell: bottom 10, no
  // top above 50, so steps of 40/150.
  grid(2, 3, 3, {50.0, 10.0, 0.0});
  sim::global_cell_arrays.DELR.allocate(3, 1.0f);
  sim::global_cell_arrays.DELC.allocate(3, 2.0f);
  lakes(1);
  lake_cells({{5, 1}});
  sim::lak_build_layered(lak_state, list, 1);
  const float step = 40.0f / 150.0f;
  const std::vector<float> h = table_stages(10.0f, 50.0f);
  EXPECT_DOUBLE_EQ(lak_state.stage_table(1, 1), 10.0);
  EXPECT_DOUBLE_EQ(lak_state.area_table(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(lak_state.volume_table(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(lak_state.stage_table(2, 1), static_cast<double>(h[1]));
  EXPECT_DOUBLE_EQ(lak_state.area_table(2, 1), 2.0);
  EXPECT_DOUBLE_EQ(lak_state.volume_table(2, 1), 2.0 * step);
  EXPECT_DOUBLE_EQ(lak_state.stage_table(151, 1), static_cast<double>(h[150]));
  EXPECT_NEAR(lak_state.volume_table(151, 1), 2.0 * 150 * static_cast<double>(step), 1e-9);
  // A transient period takes its stage limits from the table.
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MIN(1), 10.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MAX(1), h[150]);
  EXPECT_TRUE(listed(" STAGE/VOLUME RELATION FOR LAKE  1"));
  EXPECT_TRUE(listed("   1.00000E+01   0.00000E+00   2.00000E+00"));
}

TEST_F(lake_test, GridTableWithUnevenLakebeds) {
  // Two lake cells whose beds (the tops of the cells below) are 10 and 12.
  grid(2, 1, 2, {50.0, 10.0, 0.0});
  auto& cells = sim::global_cell_arrays;
  cells.BOT(2) = 12.0;
  cells.TOP(4) = 12.0;
  cells.DELR.allocate(2, 1.0f);
  cells.DELC.allocate(1, 1.0f);
  lakes(1);
  lake_cells({{1, 1}, {2, 1}});
  sim::lak_build_layered(lak_state, list, 1);
  EXPECT_FLOAT_EQ(lak_state.LAK_BOTTOM(1), 10.0f);
  const std::vector<float> h = table_stages(10.0f, 50.0f);
  for (int i = 2; i <= 151; ++i) {
    const double s = h[static_cast<std::size_t>(i - 1)];
    const double expected = (s - 10.0 > 0.001 ? 1.0 : 0.0) + (s - 12.0 > 0.001 ? 1.0 : 0.0);
    EXPECT_DOUBLE_EQ(lak_state.area_table(i, 1), expected) << "row " << i;
  }
}

TEST_F(lake_test, EveryGridTableRowGetsItsStage) {
  // One layer: the lake cell's bed is 10, its neighbours' bottoms 5 lower the
  // lake bottom to 5, and no column reaches rows 1 to 19. Those rows keep
  // their own stages, so a stage below the bed holds no water.
  grid(1, 3, 3, {20.0, 5.0});
  sim::global_cell_arrays.BOT(5) = 10.0;
  sim::global_cell_arrays.DELR.allocate(3, 1.0f);
  sim::global_cell_arrays.DELC.allocate(3, 1.0f);
  lakes(1);
  lake_cells({{5, 1}});
  sim::lak_build_layered(lak_state, list, 1);
  EXPECT_FLOAT_EQ(lak_state.LAK_BOTTOM(1), 5.0f);
  const std::vector<float> h = table_stages(5.0f, 45.0f);
  for (int i = 1; i <= 151; ++i)
    EXPECT_DOUBLE_EQ(lak_state.stage_table(i, 1), static_cast<double>(h[static_cast<std::size_t>(i - 1)]));
  EXPECT_DOUBLE_EQ(lak_state.area_table(19, 1), 0.0);
  EXPECT_DOUBLE_EQ(lak_state.area_table(20, 1), 1.0);
  EXPECT_DOUBLE_EQ(sim::LAK_VOLUME_FROM_STAGE(8.0, 1), static_cast<double>(1.0e-7f));
}

TEST_F(lake_test, UnstructuredTableMatchesTheLayeredOne) {
  grid(2, 3, 3, {50.0, 10.0, 0.0});
  sim::global_cell_arrays.DELR.allocate(3, 1.0f);
  sim::global_cell_arrays.DELC.allocate(3, 1.0f);
  lakes(1);
  lake_cells({{5, 1}});
  sim::lak_build_layered(lak_state, list, 1);
  std::vector<double> layered(lak_state.LAK_VOLUME_TABLE.begin(), lak_state.LAK_VOLUME_TABLE.end());
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_cell_arrays.IBOUND(5) = 0;  // the lake cell, inactive as lake cells are
  sim::lak_build_nodes(lak_state, list, 1);
  for (int i = 1; i <= 151; ++i) EXPECT_NEAR(lak_state.volume_table(i, 1), layered[i - 1], 1e-12) << i;
}

TEST_F(lake_test, GridKindsDifferInTheirTableTolerances) {
  // Two lake columns with beds 10 and 0.0005 below the second table stage:
  // the layered reader needs the stage 0.001 above a bed, the unstructured
  // one any height above it (and 1e-4 for volume).
  const float step = 40.0f / 150.0f;
  const double second_stage = static_cast<double>(10.0f + step);
  const double bed = second_stage - 0.0005;
  for (int unstructured : {0, 1}) {
    SCOPED_TRACE(unstructured);
    grid(2, 1, 3, {50.0, 10.0, 0.0});
    auto& cells = sim::global_cell_arrays;
    cells.BOT(2) = bed;
    cells.TOP(5) = bed;
    cells.DELR.allocate(3, 1.0f);
    cells.DELC.allocate(1, 1.0f);
    lakes(1);
    lake_cells({{1, 1}, {2, 1}});
    sim::global_dimensions.UNSTRUCTURED_FLAG = unstructured;
    if (unstructured != 0) {
      sim::lak_build_nodes(lak_state, list, 1);
    } else {
      sim::lak_build_layered(lak_state, list, 1);
    }
    EXPECT_DOUBLE_EQ(lak_state.stage_table(2, 1), second_stage);
    EXPECT_DOUBLE_EQ(lak_state.area_table(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(lak_state.area_table(2, 1), unstructured != 0 ? 2.0 : 1.0);
    EXPECT_DOUBLE_EQ(lak_state.volume_table(2, 1), (unstructured != 0 ? 2.0 : 1.0) * static_cast<double>(step));
    sim::reset_lak_state();
  }
}

}  // namespace
