// Cell lookups by position through the per-layer R-trees, as every particle
// sub-step makes them, on a 300 x 300 x 3 grid of unit cells.
//
// Figures (1 thread, shared 8-core machine, load 5-6, old and new program
// run alternately): along particle-like paths 32.5-35.0 ns before, 19.0-22.7
// ns after the polygon test was left out inside the lone box of a cell whose
// outline is that box and the current shortcut was checked in place; from a
// layer down 1.88-2.00 us before, 1.86-2.02 us after.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "support/rect_grid.h"

namespace {

constexpr int side = 300;
constexpr int layers = 3;

class lookup_model : public cls_flowmodel {
 public:
  lookup_model() : cls_flowmodel(Json::Value(Json::objectValue)) {
    rect_grid_layout layout;
    layout.ncol = side;
    layout.nrow = side;
    layout.nlay = layers;
    if (!build_rect_grid(*this, layout, grid).empty()) error_flag = true;
  }
  using cls_flowmodel::find_wet_cell_from_layer_down;
  gsf_grid grid;
};

lookup_model& model() {
  static lookup_model instance;
  return instance;
}

// Random points inside the grid, the same for every run.
const std::vector<double>& points() {
  static const std::vector<double> xyz = [] {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> across(0.0, side), down(0.0, layers);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i) {
      v.push_back(across(engine));
      v.push_back(across(engine));
      v.push_back(down(engine));
    }
    return v;
  }();
  return xyz;
}

// Layer-2 lookups of the points of p, taken `stride` values apart.
void find_in_layer(benchmark::State& state, const std::vector<double>& p, std::size_t stride) {
  lookup_model& m = model();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find_cell_in_layer(p[i], p[i + 1], 2));
    i = (i + stride) % p.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindCellInLayer(benchmark::State& state) { find_in_layer(state, points(), 3); }
BENCHMARK(BM_FindCellInLayer)->ThreadRange(1, 4)->UseRealTime();

// Points along straight paths of short steps (0.04 of a cell), as a
// particle's successive sub-steps look cells up; each path starts at a
// random point and runs 250 steps.
const std::vector<double>& path_points() {
  static const std::vector<double> xy = [] {
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> across(10.0, side - 10.0), turn(0.0, 6.283185307179586);
    std::vector<double> v;
    for (int path = 0; path < 64; ++path) {
      double x = across(engine), y = across(engine);
      const double a = turn(engine);
      for (int k = 0; k < 250; ++k) {
        v.push_back(x);
        v.push_back(y);
        x += 0.04 * std::cos(a);
        y += 0.04 * std::sin(a);
      }
    }
    return v;
  }();
  return xy;
}

void BM_FindCellInLayerAlongPaths(benchmark::State& state) { find_in_layer(state, path_points(), 2); }
BENCHMARK(BM_FindCellInLayerAlongPaths)->ThreadRange(1, 4)->UseRealTime();

void BM_FindCellXyz(benchmark::State& state) {
  lookup_model& m = model();
  const std::vector<double>& p = points();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find_cell_xyz(p[i], p[i + 1], p[i + 2]));
    i = (i + 3) % p.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCellXyz)->ThreadRange(1, 4)->UseRealTime();

void BM_FindCellFromLayerDown(benchmark::State& state) {
  lookup_model& m = model();
  const std::vector<double>& p = points();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find_cell_from_layer_down(p[i], p[i + 1], 1));
    i = (i + 3) % p.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCellFromLayerDown)->UseRealTime();

}  // namespace
