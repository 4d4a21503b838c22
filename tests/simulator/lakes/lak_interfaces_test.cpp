#include <algorithm>
#include <array>
#include <tuple>

#include "lake_fixture.h"
#include "simulator/utilities/records.h"

namespace {

using sim::lak_state;

// One expected interface: node, layer, column, lake, type, lake node, leakance.
struct expected_interface {
  int node, layer, column, lake, type, lake_node;
  float leakance;
};

struct interface_case {
  const char* name;
  int nlay, nrow, ncol;
  std::vector<double> elevations;
  std::vector<std::pair<int, int>> lake_cells;  // node, lake
  int lakes;
  std::vector<expected_interface> expected;  // empty: only the count is compared
  int count;
  float bottom;  // of lake 1
};

// Leakance of node n in these cases: n / 100.
float leakance_of(int n) { return static_cast<float>(n) / 100.0f; }

class LakeInterfaces : public lake_test, public ::testing::WithParamInterface<interface_case> {
 protected:
  void place(const interface_case& c) {
    grid(c.nlay, c.nrow, c.ncol, c.elevations);
    lakes(c.lakes);
    auto& s = lak_state;
    s.LKARR.fill(0);
    for (auto [n, lake] : c.lake_cells) s.LKARR(n) = lake;
    for (int n = 1; n <= sim::global_dimensions.NODES; ++n) s.LAK_LEAKANCE_ARRAY(n) = leakance_of(n);
    sim::global_cell_arrays.DELR.allocate(static_cast<std::size_t>(c.ncol), 1.0f);
    sim::global_cell_arrays.DELC.allocate(static_cast<std::size_t>(c.nrow), 1.0f);
    sim::lak_after_lake_cells(s);
  }
};

TEST_P(LakeInterfaces, LayeredSearchFindsEachInterfaceInOrder) {
  const interface_case& c = GetParam();
  place(c);
  sim::lak_build_layered(lak_state, list, 1);
  ASSERT_EQ(lak_state.LAK_INTERFACE_COUNT, c.count);
  for (std::size_t k = 0; k < c.expected.size(); ++k) {
    const expected_interface& e = c.expected[k];
    const int i = static_cast<int>(k) + 1;
    EXPECT_EQ(interface_row(i), (std::vector<int>{e.node, e.layer, e.column, e.lake, e.type, e.lake_node}))
        << "interface " << i;
    EXPECT_FLOAT_EQ(lak_state.LAK_INTERFACE_LEAKANCE(i), e.leakance) << "interface " << i;
  }
  if (c.count > 0) {
    EXPECT_FLOAT_EQ(lak_state.LAK_BOTTOM(1), c.bottom);
  }
  EXPECT_TRUE(listed("NUMBER OF LAKE-AQUIFER CELL INTERFACES = " + sim::edit_integer(c.count, 5)));
}

// The same grid read as an unstructured grid gives the same interfaces up to
// their order, every horizontal one of type 3 and with no column.
TEST_P(LakeInterfaces, UnstructuredSearchFindsTheSameInterfaces) {
  const interface_case& c = GetParam();
  place(c);
  sim::lak_build_layered(lak_state, list, 1);
  using row = std::tuple<int, int, int, int, int, float>;
  const auto collect = [](bool unstructured) {
    std::vector<row> rows;
    for (int i = 1; i <= lak_state.LAK_INTERFACE_COUNT; ++i) {
      const int type = lak_state.interface(5, i);
      rows.emplace_back(lak_state.interface(1, i), lak_state.interface(2, i), lak_state.interface(4, i),
                        unstructured || type == 6 ? type : 3, lak_state.interface(6, i),
                        lak_state.LAK_INTERFACE_LEAKANCE(i));
      if (unstructured) {
        EXPECT_EQ(lak_state.interface(3, i), 0);
      }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::vector<row> layered = collect(false);
  const float layered_bottom = lak_state.LAK_BOTTOM(1);
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::lak_build_nodes(lak_state, list, 1);
  EXPECT_EQ(collect(true), layered);
  EXPECT_FLOAT_EQ(lak_state.LAK_BOTTOM(1), layered_bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LakeInterfaces,
    ::testing::Values(
        // One layer, the centre cell a lake: five interfaces, one more than
        // NODES / 2 (the arrays grow). The lake cell's own vertical interface
        // has no leakance; I+1 is type 3, I-1 type 4.
        interface_case{"OneLayerCentreLake", 1, 3, 3, {20.0, 10.0}, {{5, 1}}, 1,
                       {{2, 1, 2, 1, 3, 5, 0.02f},
                        {4, 1, 1, 1, 2, 5, 0.04f},
                        {5, 1, 2, 1, 6, 5, 0.0f},
                        {6, 1, 3, 1, 1, 5, 0.06f},
                        {8, 1, 2, 1, 4, 5, 0.08f}},
                       5, 10.0f},
        // Three layers of 5 x 5, a 3 x 3 lake two layers deep: nine vertical
        // interfaces in layer 3 and 12 faces in each of the two lake layers.
        interface_case{"TwoLayersDeep",
                       3,
                       5,
                       5,
                       {30.0, 20.0, 10.0, 0.0},
                       {{7, 1}, {8, 1}, {9, 1}, {12, 1}, {13, 1}, {14, 1}, {17, 1}, {18, 1}, {19, 1},
                        {32, 1}, {33, 1}, {34, 1}, {37, 1}, {38, 1}, {39, 1}, {42, 1}, {43, 1}, {44, 1}},
                       1,
                       {{2, 1, 2, 1, 3, 7, 0.02f},
                        {27, 2, 2, 1, 3, 32, 0.02f},
                        {3, 1, 3, 1, 3, 8, 0.03f},
                        {28, 2, 3, 1, 3, 33, 0.03f},
                        {4, 1, 4, 1, 3, 9, 0.04f},
                        {29, 2, 4, 1, 3, 34, 0.04f},
                        {6, 1, 1, 1, 2, 7, 0.06f},
                        {31, 2, 1, 1, 2, 32, 0.06f},
                        {57, 3, 2, 1, 6, 32, 0.32f}},
                       33, 10.0f},
        // A lake column down to the bottom layer: its vertical interface sits
        // at the bottom lake cell with no leakance, and no horizontal search.
        interface_case{"DownToTheBottomLayer", 2, 1, 3, {20.0, 10.0, 0.0}, {{2, 1}, {5, 1}}, 1,
                       {{1, 1, 1, 1, 2, 2, 0.01f},
                        {4, 2, 1, 1, 2, 5, 0.01f},
                        {5, 2, 2, 1, 6, 2, 0.0f},
                        {3, 1, 3, 1, 1, 2, 0.03f},
                        {6, 2, 3, 1, 1, 5, 0.03f}},
                       5, 0.0f},
        // A lake number beyond NLAKES is no lake.
        interface_case{"NumberBeyondTheLakesIsNoLake", 1, 3, 3, {20.0, 10.0}, {{5, 2}}, 1, {}, 0, 0.0f}),
    [](const ::testing::TestParamInfo<interface_case>& i) { return std::string(i.param.name); });

TEST_F(lake_test, LakeWithoutALayerOneCellStops) {
  grid(2, 3, 3);
  lakes(2);
  lake_cells({{5, 1}, {14, 2}});
  const std::string text = stop_message([] { sim::lak_after_lake_cells(lak_state); });
  EXPECT_NE(text.find("LAKE 2 HAS CELLS BUT NONE IN LAYER 1"), std::string::npos) << text;
  EXPECT_NE(text.find("package11.txt"), std::string::npos) << text;
}

TEST_F(lake_test, UnequalLayersStopTheUnstructuredReader) {
  grid(2, 3, 3);
  lakes(1);
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_dimensions.IVSD = 0;
  EXPECT_THROW(sim::LAK_READ_PERIOD(in, 1, 0, 0, 0, 0, 0, 1, 1, 0), sim::simulator_stop);
  EXPECT_TRUE(listed("          *** THE LAKE PACKAGE REQUIRES THAT ALL LAYERS HAVE THE SAME DISCRETIZATION "
                     "(FLAG IVSD = -1). ***"));
  EXPECT_TRUE(listed("          *** STOPPING ***."));
}

TEST_F(lake_test, FirstActiveBelowWalksTheColumn) {
  grid(3, 2, 2);
  auto& ibound = sim::global_cell_arrays.IBOUND;
  ibound(5) = 0;  // layer 2 of column 1 inactive
  int node = 1;
  EXPECT_EQ(sim::LAK_FIRST_ACTIVE_BELOW(node), 9);
  node = 2;
  EXPECT_EQ(sim::LAK_FIRST_ACTIVE_BELOW(node), 6);
  ibound(6) = 0;
  ibound(10) = 0;
  node = 2;
  EXPECT_EQ(sim::LAK_FIRST_ACTIVE_BELOW(node), 10);  // none: the bottom node
  node = 11;
  EXPECT_EQ(sim::LAK_FIRST_ACTIVE_BELOW(node), 11);  // bottom layer: itself
}

}  // namespace
