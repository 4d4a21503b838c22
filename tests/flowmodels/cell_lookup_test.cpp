// Finding the cell that holds a point, through the per-layer R-trees, on a
// rectangular grid and on hand-made layers of overlapping cells.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "support/rect_grid_model.h"

namespace {

Json::Value no_threads_asked() { return Json::Value(Json::objectValue); }

// 4 columns of widths 1, 2, 0.5, 4 from x = 0; 3 rows of heights 3, 1, 2
// (north to south) from y = 0 up to y = 6; 2 layers 0..10 and -5..0.
rect_grid_layout uneven_grid() {
  rect_grid_layout layout;
  layout.ncol = 4;
  layout.nrow = 3;
  layout.nlay = 2;
  layout.delr = {1.0, 2.0, 0.5, 4.0};
  layout.delc = {3.0, 1.0, 2.0};
  layout.elevations = {10.0, 0.0, -5.0};
  return layout;
}

// The column edges and row edges of uneven_grid, by hand.
const std::vector<double> column_edges = {0.0, 1.0, 3.0, 3.5, 7.5};
const std::vector<double> row_edges = {6.0, 3.0, 2.0, 0.0};  // north to south

// The cell a scan of every cell of the layer finds first.
cls_cell* scan_layer(const cls_flowmodel& model, double x, double y, int layer) {
  for (cls_cell* cell : model.cells)
    if (cell->layer == layer && cell->contains(x, y)) return cell;
  return nullptr;
}

// Sample coordinates: every edge, the midpoints between them and points
// just beyond the grid on both sides.
std::vector<double> samples(const std::vector<double>& edges) {
  std::vector<double> values;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    values.push_back(edges[i]);
    if (i + 1 < edges.size()) values.push_back(0.5 * (edges[i] + edges[i + 1]));
  }
  values.push_back(std::min(edges.front(), edges.back()) - 0.25);
  values.push_back(std::max(edges.front(), edges.back()) + 0.25);
  return values;
}

}  // namespace

TEST(CellLookup, GridIsBuiltAsDescribed) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.cell_count, 24);
  EXPECT_EQ(model.layer_count, 2);
  EXPECT_EQ(model.layer_last_node, (std::vector<std::int32_t>{0, 12, 24}));
  EXPECT_EQ(model.x_extent, 7.5);
  EXPECT_EQ(model.y_extent, 6.0);
  EXPECT_EQ(model.vertical_extent, 15.0);
  // Row 2, column 3 of layer 2 is node 12 + 4 + 3 = 19: 3 <= x <= 3.5,
  // 2 <= y <= 3, -5 .. 0.
  const cls_cell* cell = model.cell_at(2, 2, 3);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->node, 19);
  EXPECT_EQ(cell->layer, 2);
  EXPECT_EQ(cell->min_x, 3.0);
  EXPECT_EQ(cell->max_x, 3.5);
  EXPECT_EQ(cell->min_y, 2.0);
  EXPECT_EQ(cell->max_y, 3.0);
  EXPECT_EQ(cell->top, 0.0);
  EXPECT_EQ(cell->bottom, -5.0);
  // Its row of the connection list in ascending node order: 7 above, 15
  // north, 18 west, 20 east, 23 south.
  std::vector<int> connected;
  for (const cls_cell* c : cell->connections) connected.push_back(c->node);
  EXPECT_EQ(connected, (std::vector<int>{7, 15, 18, 20, 23}));
  ASSERT_EQ(cell->upper_neighbours.size(), 1u);
  EXPECT_EQ(cell->upper_neighbours[0]->node, 7);
  EXPECT_TRUE(cell->lower_neighbours.empty());
  // The outline runs clockwise from the north-west corner, so its edges face
  // north, east, south and west.
  ASSERT_EQ(cell->edge_neighbours.size(), 4u);
  EXPECT_EQ(cell->edge_neighbours[0]->node, 15);
  EXPECT_EQ(cell->edge_neighbours[1]->node, 20);
  EXPECT_EQ(cell->edge_neighbours[2]->node, 23);
  EXPECT_EQ(cell->edge_neighbours[3]->node, 18);
  // Until a step is loaded the cell is full.
  EXPECT_EQ(cell->saturated_top, 0.0);
  EXPECT_EQ(model.cell_at(1, 1, 1)->saturated_top, 10.0);
}

// Every sample point, edges and corners included, gives the cell that a scan
// of all cells gives: the lookup never misses a cell nor picks another.
TEST(CellLookup, InLayerAgreesWithAScanOfEveryCell) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  int found = 0;
  for (int layer = 1; layer <= 2; ++layer)
    for (double x : samples(column_edges))
      for (double y : samples(row_edges)) {
        SCOPED_TRACE(testing::Message() << "layer " << layer << " at " << x << ", " << y);
        cls_cell* expected = scan_layer(model, x, y, layer);
        EXPECT_EQ(model.find_cell_in_layer(x, y, layer), expected);
        if (expected) ++found;
      }
  // The west and south edges of the grid belong to it, the east and north
  // ones do not. Counted by hand: x samples inside [0, 7.5): 0, 0.5, 1, 2,
  // 3, 3.25, 3.5, 5.5 (8); y samples inside [0, 6): 4.5, 3, 2.5, 2, 1, 0
  // (6).
  EXPECT_EQ(found, 2 * 8 * 6);
}

TEST(CellLookup, PointsOnSharedEdgesAndCorners) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  // The shared edge x = 11 of columns 1 and 2 in row 1: both boxes are hits,
  // the cell east of it contains the point.
  EXPECT_EQ(model.find_cell_in_layer(1.0, 5.0, 1), model.cell_at(1, 1, 2));
  // The corner shared by rows 1-2 and columns 2-3: four boxes are hits; a
  // cell owns its west and south edges, so row 1, column 3 holds it.
  EXPECT_EQ(model.find_cell_in_layer(3.0, 3.0, 1), model.cell_at(1, 1, 3));
  // The grid's south-west corner is inside, its north-east corner is not.
  EXPECT_EQ(model.find_cell_in_layer(0.0, 0.0, 2), model.cell_at(2, 3, 1));
  EXPECT_EQ(model.find_cell_in_layer(7.5, 6.0, 2), nullptr);
}

TEST(CellLookup, LayerOutOfRangeGivesNull) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  for (int layer : {-1, 0, 3}) {
    EXPECT_EQ(model.find_cell_in_layer(2.0, 5.0, layer), nullptr) << layer;
    EXPECT_EQ(model.find_cell_from_layer_down(2.0, 5.0, layer), nullptr) << layer;
    EXPECT_EQ(model.find_wet_cell_from_layer_down(2.0, 5.0, layer), nullptr) << layer;
  }
}

TEST(CellLookup, ByElevationTheUpperCellOwnsASharedFace) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  struct sample {
    double z;
    int layer;  // 0: none
  };
  for (const sample s : {sample{10.0, 0}, sample{9.99, 1}, sample{0.0, 1}, sample{-0.01, 2}, sample{-5.0, 2},
                         sample{-5.01, 0}}) {
    SCOPED_TRACE(s.z);
    cls_cell* cell = model.find_cell_xyz(2.0, 5.0, s.z);
    EXPECT_EQ(cell, s.layer ? model.cell_at(s.layer, 1, 2) : nullptr);
  }
  EXPECT_EQ(model.find_cell_xyz(-1.0, 5.0, 5.0), nullptr);
}

// The descent of the QUARLEN and FRAMEWORK kinds: from the start layer down
// while the cell is not wet above its bottom.
TEST(CellLookup, FromLayerDownDescendsWhileNotWet) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  cls_cell* upper = model.cell_at(1, 2, 2);  // 0 .. 10
  cls_cell* lower = model.cell_at(2, 2, 2);  // -5 .. 0
  struct column_state {
    double upper_saturated_top;
    double lower_saturated_top;
    cls_cell* expected;
    cls_cell* expected_wet;  // the VAVA-kind descent
  };
  const std::vector<column_state> table = {
      {5.0, 0.0, upper, upper},     // wet on top
      {-1.0, -2.0, lower, lower},   // dry on top, wet below
      {0.0, -2.0, lower, lower},    // saturated top at the bottom: not above it
      {-1.0, -5.0, lower, nullptr}, // bottom cell at its bottom: returned
      {-1.0, -6.0, nullptr, nullptr},  // dry all the way down
  };
  for (const column_state& row : table) {
    SCOPED_TRACE(testing::Message() << row.upper_saturated_top << " / " << row.lower_saturated_top);
    upper->saturated_top = row.upper_saturated_top;
    lower->saturated_top = row.lower_saturated_top;
    EXPECT_EQ(model.find_cell_from_layer_down(2.0, 2.5, 1), row.expected);
    EXPECT_EQ(model.find_wet_cell_from_layer_down(2.0, 2.5, 1), row.expected_wet);
  }
  // Starting in layer 2 never looks at layer 1.
  upper->saturated_top = 5.0;
  lower->saturated_top = -2.0;
  EXPECT_EQ(model.find_cell_from_layer_down(2.0, 2.5, 2), lower);
  EXPECT_EQ(model.find_cell_from_layer_down(-1.0, 2.5, 1), nullptr);
}

namespace {

// A layer of two overlapping cells, inserted into its R-tree first A then B
// (a single leaf reports them in that order), with a layer below A.
class overlapping_model : public cls_flowmodel {
 public:
  overlapping_model() : cls_flowmodel(Json::Value(Json::objectValue)) {
    for (int node = 1; node <= 3; ++node)
      cells.push_back(new cls_bhlt_cell(node, node == 3 ? 2 : 1, 1, 3, node == 3 ? 0.0 : 10.0, node == 3 ? -5.0 : 0.0,
                                        1, 1, 1, 0.3, 1, 0, 0, 0));
    cell_count = 3;
    layer_count = 2;
    ring(0, 0.0, 2.0);
    ring(1, 1.0, 3.0);
    ring(2, 0.0, 2.0);
    cells[0]->add_connection(cells[2]);
    cells[2]->add_connection(cells[0]);
    cells[0]->classify_connections(false, nullptr);
    cells[2]->classify_connections(false, nullptr);
    layer_rtrees = {new layer_rtree(), new layer_rtree()};
    for (int index : {0, 1, 2}) {
      const double lo[2] = {cells[index]->min_x, cells[index]->min_y};
      const double hi[2] = {cells[index]->max_x, cells[index]->max_y};
      layer_rtrees[index == 2 ? 1 : 0]->insert(lo, hi, index);
    }
  }
  using cls_flowmodel::find_wet_cell_from_layer_down;

 private:
  // A square from (lo, lo) to (hi, hi).
  void ring(int index, double lo, double hi) {
    const std::size_t first = corners.size();
    corners.emplace_back(lo, lo);
    corners.emplace_back(hi, lo);
    corners.emplace_back(hi, hi);
    corners.emplace_back(lo, hi);
    cells[index]->centre = new point(0.5 * (lo + hi), 0.5 * (lo + hi));
    cells[index]->set_polygon({&corners[first], &corners[first + 1], &corners[first + 2], &corners[first + 3],
                               &corners[first]});
  }
  std::deque<point> corners;
};

}  // namespace

TEST(CellLookup, OverlappingCellsTheFirstHitWins) {
  overlapping_model model;
  cls_cell* a = model.cells[0];
  cls_cell* b = model.cells[1];
  cls_cell* below_a = model.cells[2];
  EXPECT_EQ(model.find_cell_in_layer(1.5, 1.5, 1), a);
  EXPECT_EQ(model.find_cell_in_layer(2.5, 2.5, 1), b);
  // A is dry, B (which also holds the point) is wet: the descent follows A
  // only, down to the cell below it.
  a->saturated_top = -1.0;
  b->saturated_top = 5.0;
  below_a->saturated_top = -2.0;
  EXPECT_EQ(model.find_cell_from_layer_down(1.5, 1.5, 1), below_a);
  // The VAVA-kind descent takes the first wet containing cell of the layer.
  EXPECT_EQ(model.find_wet_cell_from_layer_down(1.5, 1.5, 1), b);
  // With A dry to the bottom and nothing below it: null, though B is wet.
  below_a->saturated_top = -6.0;
  EXPECT_EQ(model.find_cell_from_layer_down(1.5, 1.5, 1), nullptr);
}

namespace {

// A refined unstructured column: one cell of layer 1 over (0, 0)..(2, 2),
// two cells beneath it, west (0..1) and east (1..2), the west one its first
// lower neighbour.
class refined_model : public cls_flowmodel {
 public:
  refined_model() : cls_flowmodel(Json::Value(Json::objectValue)) {
    for (int node = 1; node <= 3; ++node)
      cells.push_back(new cls_bhlt_cell(node, node == 1 ? 1 : 2, 1, 3, node == 1 ? 10.0 : 0.0,
                                        node == 1 ? 0.0 : -5.0, 1, 1, 1, 0.3, 1, 0, 0, 0));
    cell_count = 3;
    layer_count = 2;
    rectangle(0, 0.0, 2.0);
    rectangle(1, 0.0, 1.0);
    rectangle(2, 1.0, 2.0);
    for (int below : {1, 2}) {
      cells[0]->add_connection(cells[static_cast<std::size_t>(below)]);
      cells[static_cast<std::size_t>(below)]->add_connection(cells[0]);
    }
    for (cls_cell* cell : cells) cell->classify_connections(false, nullptr);
    layer_rtrees = {new layer_rtree(), new layer_rtree()};
    for (int index : {0, 1, 2}) {
      const double lo[2] = {cells[static_cast<std::size_t>(index)]->min_x, cells[static_cast<std::size_t>(index)]->min_y};
      const double hi[2] = {cells[static_cast<std::size_t>(index)]->max_x, cells[static_cast<std::size_t>(index)]->max_y};
      layer_rtrees[index == 0 ? 0 : 1]->insert(lo, hi, index);
    }
  }

 private:
  // From (x0, 0) to (x1, 2).
  void rectangle(int index, double x0, double x1) {
    const std::size_t first = corners.size();
    corners.emplace_back(x0, 0.0);
    corners.emplace_back(x1, 0.0);
    corners.emplace_back(x1, 2.0);
    corners.emplace_back(x0, 2.0);
    cells[static_cast<std::size_t>(index)]->centre = new point(0.5 * (x0 + x1), 1.0);
    cells[static_cast<std::size_t>(index)]->set_polygon(
        {&corners[first], &corners[first + 1], &corners[first + 2], &corners[first + 3], &corners[first]});
  }
  std::deque<point> corners;
};

}  // namespace

TEST(CellLookup, FromLayerDownTakesTheLowerNeighbourHoldingThePoint) {
  refined_model model;
  cls_cell* top = model.cells[0];
  cls_cell* west = model.cells[1];
  cls_cell* east = model.cells[2];
  ASSERT_EQ(top->lower_neighbours.size(), 2u);
  ASSERT_EQ(top->lower_neighbours.front(), west);
  top->saturated_top = -1.0;
  west->saturated_top = -2.0;
  east->saturated_top = -2.0;
  EXPECT_EQ(model.find_cell_from_layer_down(1.5, 1.0, 1), east);
  EXPECT_EQ(model.find_cell_from_layer_down(0.5, 1.0, 1), west);
  // Dry beneath the point: none, whatever the other lower cell holds.
  east->saturated_top = -6.0;
  EXPECT_EQ(model.find_cell_from_layer_down(1.5, 1.0, 1), nullptr);
}

// The tracking workers look cells up side by side.
TEST(CellLookup, ConcurrentLookupsAgreeWithTheScan) {
  cls_rect_grid_model model(no_threads_asked(), uneven_grid());
  ASSERT_FALSE(model.error_flag);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (double x : samples(column_edges))
          for (double y : samples(row_edges)) {
            const int layer = 1 + (t + round) % 2;
            if (model.find_cell_in_layer(x, y, layer) != scan_layer(model, x, y, layer)) ++mismatches;
          }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(CellLookup, ModelWithoutCellsFindsNothing) {
  cls_flowmodel bare(no_threads_asked());
  EXPECT_EQ(bare.find_cell_in_layer(0.5, 0.5, 1), nullptr);
  EXPECT_EQ(bare.find_cell_xyz(0.5, 0.5, 0.5), nullptr);
  EXPECT_EQ(bare.find_cell_from_layer_down(0.5, 0.5, 1), nullptr);
}

TEST(CellLookup, RefusedGridDescriptions) {
  const auto refused = [](rect_grid_layout layout) {
    cls_rect_grid_model model(no_threads_asked(), layout);
    return model.error_flag && model.cells.empty() && model.layer_rtrees.empty();
  };
  rect_grid_layout layout;
  layout.ncol = 0;
  EXPECT_TRUE(refused(layout));
  layout = {};
  layout.delr = {1.0, 2.0};
  EXPECT_TRUE(refused(layout));
  layout = {};
  layout.delc = {-1.0};
  EXPECT_TRUE(refused(layout));
  layout = {};
  layout.nlay = 2;
  layout.elevations = {1.0, 1.0, 0.0};
  EXPECT_TRUE(refused(layout));
}
