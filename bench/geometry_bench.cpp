// Cell lookup costs: an R-tree point search over the boxes of a 1,000 x 1,000
// grid of cells, and the point-in-polygon test on a quadrilateral.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/geometry.h"

namespace {

using tree_type = RTree<int, double, 2, double, 8, 4>;

// Cell (i, j) is the box from (i, j) to (i + 1, j + 1), numbered row by row: with side 100, i = 3
// and j = 2 give id 203. Neighbouring boxes share their edges.
std::unique_ptr<tree_type> make_grid_tree(int side) {
  auto t = std::make_unique<tree_type>();
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double lo[2] = {static_cast<double>(i), static_cast<double>(j)};
      const double hi[2] = {i + 1.0, j + 1.0};
      t->insert(lo, hi, j * side + i);
    }
  return t;
}

// Built once per grid size and shared by the benchmark's threads.
const tree_type& grid_tree(int side) {
  // Both trees are built on the first call, whichever size is asked for, and initialisation of a
  // local static lets only one thread build while others wait. Any side but 100 gets the large
  // tree.
  static const std::unique_ptr<tree_type> small = make_grid_tree(100);
  static const std::unique_ptr<tree_type> large = make_grid_tree(1000);
  return side == 100 ? *small : *large;
}

// The fixed seed gives the same points in every run, with both coordinates from 0 up to extent.
std::vector<std::pair<double, double>> random_points(std::size_t count, double extent) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> where(0.0, extent);
  std::vector<std::pair<double, double>> points(count);
  for (auto& p : points) p = {where(rng), where(rng)};
  return points;
}

void RTreePointSearch(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const tree_type& tree = grid_tree(side);
  const auto points = random_points(4096, side);
  std::vector<int> hits;
  // Room set aside before timing; clear() keeps it, so collecting a few hits allocates nothing in
  // the loop.
  hits.reserve(16);
  std::size_t k = 0;
  for (auto _ : state) {
    // The mask wraps the index because 4096 is a power of two: k = 4096 reads point 0 again.
    const auto& p = points[k++ & 4095];
    // The same point serves as both corners, which turns the box search into a point search.
    const double at[2] = {p.first, p.second};
    hits.clear();
    benchmark::DoNotOptimize(tree.search(at, at, rtree_collect_hit, &hits));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
// 10,000 and 1,000,000 cells: the time a search takes must grow with the
// tree's depth, not with the number of cells.
BENCHMARK(RTreePointSearch)->Arg(100)->Arg(1000)->ThreadRange(1, 4)->UseRealTime();

void RTreeBuildGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  // The returned tree is destroyed at the end of the statement, so the time covers freeing it as
  // well as the inserts.
  for (auto _ : state) benchmark::DoNotOptimize(make_grid_tree(side));
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(RTreeBuildGrid)->Arg(100)->Arg(300);

void PolygonContainsQuadrilateral(benchmark::State& state) {
  point a(0, 0), b(1.2, 0.1), c(1.1, 1.3), d(-0.1, 0.9);
  // The ring is closed by naming the first vertex again. The vertices are declared before the
  // polygon and so outlive it.
  const polygon quad(std::vector<point*>{&a, &b, &c, &d, &a});
  // An extent of 1.3 reaches the highest vertex, so points fall both inside and outside the
  // outline.
  const auto points = random_points(4096, 1.3);
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& p = points[k++ & 4095];
    benchmark::DoNotOptimize(quad.contains(p.first, p.second));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PolygonContainsQuadrilateral);

void PolygonIntersectWindow(benchmark::State& state) {
  point a(0, 0), b(1.2, 0.1), c(1.1, 1.3), d(-0.1, 0.9);
  const polygon cell(std::vector<point*>{&a, &b, &c, &d, &a});
  // The window's corner (0.5, 0.5) lies inside the cell and the cell's vertex (1.1, 1.3) inside
  // the window, so the two overlap only in part.
  point w1(0.5, 0.5), w2(2, 0.5), w3(2, 2), w4(0.5, 2);
  const polygon window(&w1, &w2, &w3, &w4);
  for (auto _ : state) benchmark::DoNotOptimize(cell.intersect(window));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PolygonIntersectWindow);

}  // namespace
