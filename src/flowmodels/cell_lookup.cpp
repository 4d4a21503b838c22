// Finding the cell that holds a point: the layer's R-tree of cell boxes
// gives the candidates, the cells' polygon tests decide.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "flowmodels/flowmodel.h"

namespace {

// The hit list of the lookups running on this thread. Every particle
// sub-step makes a lookup, so the list is kept between calls: after the
// first few calls it has the room it needs and no lookup allocates. No
// lookup calls another while it uses the list.
std::vector<int>& thread_hits() {
  thread_local std::vector<int> hits = [] {
    std::vector<int> reserved;
    reserved.reserve(64);
    return reserved;
  }();
  hits.clear();
  return hits;
}

}  // namespace

void cls_flowmodel::search_layer(double x, double y, int layer, std::vector<int>& hits) const {
  const layer_rtree* tree = layer_rtrees[static_cast<std::size_t>(layer - 1)];
  if (!tree) return;
  // The query box is the point itself; a point on a box edge is a hit.
  const double at[2] = {x, y};
  tree->search(at, at, rtree_collect_hit, &hits);
}

cls_cell* cls_flowmodel::hit_cell(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) return nullptr;
  return cells[static_cast<std::size_t>(index)];
}

cls_cell* cls_flowmodel::find_cell_in_layer(double x, double y, int layer) { return first_cell_in_layer(x, y, layer); }

cls_cell* cls_flowmodel::first_cell_in_layer(double x, double y, int layer) const {
  if (layer < 1 || static_cast<std::size_t>(layer) > layer_rtrees.size()) return nullptr;
  std::vector<int>& hits = thread_hits();
  search_layer(x, y, layer, hits);
  for (const int index : hits) {
    cls_cell* cell = hit_cell(index);
    if (cell && cell->contains(x, y)) return cell;
  }
  return nullptr;
}

cls_cell* cls_flowmodel::find_cell_xyz(double x, double y, double z) {
  const std::size_t layers = std::min(static_cast<std::size_t>(layer_count < 0 ? 0 : layer_count), layer_rtrees.size());
  std::vector<int>& hits = thread_hits();
  for (std::size_t layer = 1; layer <= layers; ++layer) {
    hits.clear();
    search_layer(x, y, static_cast<int>(layer), hits);
    for (const int index : hits) {
      cls_cell* cell = hit_cell(index);
      if (cell && cell->contains(x, y) && cell->bottom <= z && z < cell->top) return cell;
    }
  }
  return nullptr;
}

cls_cell* cls_flowmodel::find_cell_from_layer_down(double x, double y, int start_layer) {
  cls_cell* cell = first_cell_in_layer(x, y, start_layer);
  if (!cell) return nullptr;
  // Only the first containing cell of the start layer is followed down, each
  // time to the lower neighbour that holds the point: under a refined
  // unstructured cell the first lower neighbour may lie beside it. A layered
  // cell has one lower neighbour, which is taken as before.
  for (int layer = start_layer;
       layer <= layer_count && !(cell->saturated_top > cell->bottom) && !cell->lower_neighbours.empty(); ++layer) {
    cls_cell* below = cell->lower_neighbours.front();
    for (cls_cell* candidate : cell->lower_neighbours) {
      if (candidate->contains(x, y)) {
        below = candidate;
        break;
      }
    }
    cell = below;
  }
  return cell->saturated_top < cell->bottom ? nullptr : cell;
}

cls_cell* cls_flowmodel::find_wet_cell_from_layer_down(double x, double y, int start_layer) const {
  if (start_layer < 1 || static_cast<std::size_t>(start_layer) > layer_rtrees.size()) return nullptr;
  const std::size_t layers = std::min(static_cast<std::size_t>(layer_count < 0 ? 0 : layer_count), layer_rtrees.size());
  std::vector<int>& hits = thread_hits();
  // Upper layers come first, so the first wet containing cell of the
  // highest layer that has one is the answer.
  for (std::size_t layer = static_cast<std::size_t>(start_layer); layer <= layers; ++layer) {
    hits.clear();
    search_layer(x, y, static_cast<int>(layer), hits);
    for (const int index : hits) {
      cls_cell* cell = hit_cell(index);
      if (cell && cell->contains(x, y) && cell->saturated_top > cell->bottom) return cell;
    }
  }
  return nullptr;
}
