// The cell lookups answer exactly as a full R-tree query of the layer does
// (first hit, in the R-tree's order, whose polygon holds the point), also
// after many lookups near each other, which the lookups use to go faster.
// The grid is irregular: quadrilaterals on jittered vertices, so the cells'
// boxes overlap their neighbours' boxes, with a few extra cells laid over it
// where two outlines hold the same points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "flowmodels/flowmodel.h"

namespace {

constexpr int columns = 12;
constexpr int rows = 9;
constexpr int layers = 2;

class jittered_model : public cls_flowmodel {
 public:
  // Vertex (i, j) at (i, j) moved by up to 0.3 in x and y; vertices on the
  // rim keep their place on the rim's line. Layer 1 spans 0..10, layer 2
  // -5..0. With `overlays`, each layer gets three squares of side 0.8 over
  // the grid, inserted last.
  jittered_model(unsigned seed, bool overlays) : cls_flowmodel(Json::Value(Json::objectValue)) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= columns; ++i) {
        const double dx = (i == 0 || i == columns) ? 0.0 : jitter(random);
        const double dy = (j == 0 || j == rows) ? 0.0 : jitter(random);
        vertices.emplace_back(i + dx, j + dy);
      }
    layer_count = layers;
    layer_rtrees.assign(layers, nullptr);
    for (layer_rtree*& tree : layer_rtrees) tree = new layer_rtree();
    for (int layer = 1; layer <= layers; ++layer) {
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
          point* a = &vertex(i, j);
          point* b = &vertex(i + 1, j);
          point* c = &vertex(i + 1, j + 1);
          point* d = &vertex(i, j + 1);
          add_cell(layer, {a, b, c, d, a});
        }
      if (overlays)
        for (const double at : {2.3, 6.1, 9.55}) {
          const std::size_t first = vertices.size();
          const double y = 0.5 * at;
          vertices.emplace_back(at, y);
          vertices.emplace_back(at + 0.8, y);
          vertices.emplace_back(at + 0.8, y + 0.8);
          vertices.emplace_back(at, y + 0.8);
          add_cell(layer, {&vertices[first], &vertices[first + 1], &vertices[first + 2], &vertices[first + 3],
                           &vertices[first]});
        }
    }
    cell_count = static_cast<std::int32_t>(cells.size());
    // Every cell wet, and linked to the one below it.
    for (cls_cell* cell : cells) cell->saturated_top = cell->top;
  }
  using cls_flowmodel::find_wet_cell_from_layer_down;

  point& vertex(int i, int j) { return vertices[static_cast<std::size_t>(j * (columns + 1) + i)]; }

 private:
  void add_cell(int layer, const std::vector<point*>& ring) {
    const int index = static_cast<int>(cells.size());
    cls_cell* cell = new cls_bhlt_cell(index + 1, layer, 1, 3, layer == 1 ? 10.0 : 0.0, layer == 1 ? 0.0 : -5.0, 1, 1,
                                       1, 0.3, 1, 0, 0, 0);
    cells.push_back(cell);
    double cx = 0.0, cy = 0.0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      cx += ring[k]->x / 4.0;
      cy += ring[k]->y / 4.0;
    }
    cell->centre = new point(cx, cy);
    cell->set_polygon(ring);
    const double lo[2] = {cell->min_x, cell->min_y};
    const double hi[2] = {cell->max_x, cell->max_y};
    layer_rtrees[static_cast<std::size_t>(layer - 1)]->insert(lo, hi, index);
  }

  std::deque<point> vertices;
};

// The full query of one layer, written out: the R-tree's hits in its order,
// the first whose polygon holds the point and that `accept` takes.
template <class Accept>
cls_cell* full_query(const cls_flowmodel& model, double x, double y, int layer, Accept accept) {
  std::vector<int> hits;
  const double at[2] = {x, y};
  model.layer_rtrees[static_cast<std::size_t>(layer - 1)]->search(at, at, rtree_collect_hit, &hits);
  for (const int index : hits) {
    cls_cell* cell = model.cells[static_cast<std::size_t>(index)];
    if (cell->contains(x, y) && accept(cell)) return cell;
  }
  return nullptr;
}

cls_cell* full_in_layer(const cls_flowmodel& model, double x, double y, int layer) {
  return full_query(model, x, y, layer, [](const cls_cell*) { return true; });
}

cls_cell* full_xyz(const cls_flowmodel& model, double x, double y, double z) {
  for (int layer = 1; layer <= layers; ++layer)
    if (cls_cell* cell = full_query(model, x, y, layer, [z](const cls_cell* c) { return c->bottom <= z && z < c->top; }))
      return cell;
  return nullptr;
}

// The positions of a test: a random walk of short steps (as a particle's
// sub-steps go), jumps, every vertex, every edge's midpoint and points just
// outside the grid.
std::vector<point> positions(jittered_model& model, unsigned seed) {
  std::vector<point> out;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(-0.15, 0.15);
  std::uniform_real_distribution<double> anywhere(-0.5, columns + 0.5);
  double x = 0.5 * columns, y = 0.5 * rows;
  for (int n = 0; n < 20000; ++n) {
    if (n % 500 == 0) {
      x = anywhere(random);
      y = anywhere(random) * rows / columns;
    }
    x += step(random);
    y += step(random);
    out.emplace_back(x, y);
  }
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      const point& v = model.vertex(i, j);
      out.emplace_back(v.x, v.y);
      if (i < columns) out.emplace_back(0.5 * (v.x + model.vertex(i + 1, j).x), 0.5 * (v.y + model.vertex(i + 1, j).y));
      if (j < rows) out.emplace_back(0.5 * (v.x + model.vertex(i, j + 1).x), 0.5 * (v.y + model.vertex(i, j + 1).y));
    }
  for (const double d : {1e-12, 1e-6, 0.01}) {
    out.emplace_back(-d, 0.5 * rows);
    out.emplace_back(columns + d, 0.5 * rows);
    out.emplace_back(0.5 * columns, -d);
    out.emplace_back(0.5 * columns, rows + d);
    out.emplace_back(d, 0.5 * rows);
    out.emplace_back(0.5 * columns, d);
  }
  out.emplace_back(std::nan(""), 1.0);
  return out;
}

}  // namespace

// Each lookup against the full query, on grids with and without overlapping
// cells; the walk returns to the same places from different cells.
TEST(LookupShortcut, AgreesWithTheFullQueryOnAnIrregularGrid) {
  for (const bool overlays : {false, true})
    for (const unsigned seed : {1u, 7u}) {
      SCOPED_TRACE(testing::Message() << "overlays " << overlays << ", seed " << seed);
      jittered_model model(seed, overlays);
      int mismatches = 0, found = 0;
      for (const point& p : positions(model, seed + 100)) {
        for (int layer = 1; layer <= layers; ++layer) {
          cls_cell* expected = full_in_layer(model, p.x, p.y, layer);
          if (expected) ++found;
          if (model.find_cell_in_layer(p.x, p.y, layer) != expected) ++mismatches;
          if (model.find_cell_from_layer_down(p.x, p.y, layer) != expected) ++mismatches;
          if (model.find_wet_cell_from_layer_down(p.x, p.y, layer) != expected) ++mismatches;
        }
        // Layer tops and bottoms: a shared face belongs to the upper cell,
        // the top of layer 1 and the bottom of layer 2 to no cell.
        for (const double z : {10.0, 5.0, 0.0, -2.5, -5.0})
          if (model.find_cell_xyz(p.x, p.y, z) != full_xyz(model, p.x, p.y, z)) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_GT(found, 20000);
    }
}

// Where two outlines hold the point, the R-tree's order decides even when
// the lookup before was in the other cell.
TEST(LookupShortcut, OverlapGoesByTheTreeOrderAfterALookupInEitherCell) {
  jittered_model model(3, true);
  const int overlay = columns * rows;  // the first square of layer 1, at (2.3, 1.15)
  cls_cell* square = model.cells[static_cast<std::size_t>(overlay)];
  const double x = 2.7, y = 1.55;  // its centre
  cls_cell* expected = full_in_layer(model, x, y, 1);
  ASSERT_NE(expected, nullptr);
  cls_cell* grid_cell = expected == square ? full_query(model, x, y, 1, [square](const cls_cell* c) { return c != square; })
                                           : expected;
  ASSERT_NE(grid_cell, nullptr);
  // A lookup just inside each of the two cells first, then the shared point.
  for (cls_cell* before : {square, grid_cell}) {
    ASSERT_NE(model.find_cell_in_layer(before->centre->x, before->centre->y, 1), nullptr);
    EXPECT_EQ(model.find_cell_in_layer(x, y, 1), expected);
  }
}

// Threads keep their own last cells; a second set of cells and R-trees in the
// same model is looked up afresh.
TEST(LookupShortcut, ThreadsAndARebuiltModelAgree) {
  jittered_model model(11, true);
  const std::vector<point> walk = positions(model, 5);
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t n = static_cast<std::size_t>(t); n < walk.size(); n += 2)
        if (model.find_cell_in_layer(walk[n].x, walk[n].y, 1 + t % 2) != full_in_layer(model, walk[n].x, walk[n].y, 1 + t % 2))
          ++mismatches[static_cast<std::size_t>(t)];
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));

  // New R-trees over the same cells: every third cell left out, the rest
  // inserted in reverse order.
  const point p(0.5 * columns, 0.5 * rows);
  ASSERT_NE(model.find_cell_in_layer(p.x, p.y, 1), nullptr);
  for (layer_rtree*& tree : model.layer_rtrees) {
    delete tree;
    tree = new layer_rtree();
  }
  model.forget_lookup_shortcut();
  for (std::size_t i = model.cells.size(); i-- > 0;) {
    if (i % 3 == 0) continue;
    cls_cell* cell = model.cells[i];
    const double lo[2] = {cell->min_x, cell->min_y};
    const double hi[2] = {cell->max_x, cell->max_y};
    model.layer_rtrees[static_cast<std::size_t>(cell->layer - 1)]->insert(lo, hi, static_cast<int>(i));
  }
  int left_out = 0;
  for (const point& q : walk) {
    cls_cell* expected = full_in_layer(model, q.x, q.y, 1);
    ASSERT_EQ(model.find_cell_in_layer(q.x, q.y, 1), expected) << q.x << ", " << q.y;
    if (expected == nullptr && q.x > 0.0 && q.x < columns && q.y > 0.0 && q.y < rows) ++left_out;
  }
  EXPECT_GT(left_out, 1000);
}

namespace {

// One layer of cells, each alone in its box (boxes spaced apart), whose
// outlines are all kinds of rings round or within the box: rectangles
// listed either way from any corner, with and without the closing repeat,
// with an extra vertex on a side, and rings that are not the box although
// they touch its corners (a triangle, a crossed "bow tie", a ring folding
// back on itself).
class lone_box_model : public cls_flowmodel {
 public:
  lone_box_model() : cls_flowmodel(Json::Value(Json::objectValue)) {
    layer_count = 1;
    layer_rtrees.assign(1, new layer_rtree());
    using corners = std::vector<std::pair<double, double>>;
    const std::vector<corners> shapes = {
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},  // clockwise, closed
        {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}},  // clockwise from another corner
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},  // counter-clockwise
        {{1, 0}, {1, 1}, {0, 1}, {0, 0}},          // without the closing repeat
        {{0, 0}, {0, 1}, {1, 1}, {1, 0.5}, {1, 0}, {0, 0}},  // a vertex on the right side
        {{0, 0}, {0, 1}, {1, 0}, {0, 0}},                    // triangle
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 0}},            // bow tie
        {{0, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 0}},            // folds back on itself
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5, 0.5}},        // open, fifth vertex inside
    };
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      std::vector<point*> ring;
      for (const auto& [x, y] : shapes[k]) {
        vertices.emplace_back(3.0 * static_cast<double>(k) + 2.0 * x, 1.5 * y);
        ring.push_back(&vertices.back());
      }
      const int index = static_cast<int>(cells.size());
      cls_cell* cell = new cls_bhlt_cell(index + 1, 1, 1, static_cast<int>(k) + 1, 10.0, 0.0, 1, 1, 1, 0.3, 1, 0, 0, 0);
      cells.push_back(cell);
      cell->centre = new point(3.0 * static_cast<double>(k) + 1.0, 0.75);
      cell->set_polygon(ring);
      cell->saturated_top = cell->top;
      const double lo[2] = {cell->min_x, cell->min_y};
      const double hi[2] = {cell->max_x, cell->max_y};
      layer_rtrees[0]->insert(lo, hi, index);
    }
    cell_count = static_cast<std::int32_t>(cells.size());
  }

 private:
  std::deque<point> vertices;
};

}  // namespace

// Inside a lone box the lookup may skip the polygon test only where the
// outline is the box itself: every other ring must still be asked.
TEST(LookupShortcut, LoneBoxesOfEveryOutlineShape) {
  lone_box_model model;
  std::mt19937 random(17);
  std::uniform_real_distribution<double> step(-0.05, 0.05);
  int mismatches = 0, found = 0, missed = 0;
  for (std::size_t k = 0; k < model.cells.size(); ++k) {
    const double x0 = 3.0 * static_cast<double>(k);
    // From the cell's centre (its lookup makes it the remembered cell) a
    // walk over the box and its rim, and a grid of points across it.
    double x = x0 + 1.0, y = 0.75;
    std::vector<point> points;
    for (int n = 0; n < 3000; ++n) {
      x = std::clamp(x + step(random), x0 - 0.1, x0 + 2.1);
      y = std::clamp(y + step(random), -0.1, 1.6);
      points.emplace_back(x, y);
    }
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j) points.emplace_back(x0 + 0.1 * i, 0.075 * j);
    model.find_cell_in_layer(x0 + 1.0, 0.75, 1);
    for (const point& p : points) {
      cls_cell* expected = full_in_layer(model, p.x, p.y, 1);
      (expected ? found : missed) += 1;
      if (model.find_cell_in_layer(p.x, p.y, 1) != expected) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Both kinds of answer were asked for.
  EXPECT_GT(found, 5000);
  EXPECT_GT(missed, 5000);
}
