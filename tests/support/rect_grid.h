#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells/gsf_grid.h"

class cls_flowmodel;

// Tests and benchmarks build the cells of their models in code with this.
//
// A layered grid of rectangular cells, described the way the flow
// simulator's discretization describes it: column widths from west to east,
// row heights from north to south, and the elevations of the layer faces.
// Node numbers run column fastest, then row (row 1 is the northern one),
// then layer (layer 1 on top). The grid's south-west corner is (0, 0).
struct rect_grid_layout {
  std::int32_t ncol = 1;
  std::int32_t nrow = 1;
  std::int32_t nlay = 1;
  // ncol widths (empty: every column 1 wide) and nrow heights (empty: every
  // row 1 high), all positive.
  std::vector<double> delr;
  std::vector<double> delc;
  // nlay+1 elevations: the top of layer 1, then the bottom of each layer,
  // strictly decreasing (empty: layer k spans nlay-k+1 down to nlay-k).
  std::vector<double> elevations;
  // One per layer (empty: every layer 0, confined).
  std::vector<std::int32_t> layer_types;
  double hk = 1.0;
  double vka = 1.0;
  double hani = 1.0;
  double porosity = 0.25;
  double retardation = 1.0;
  double dl = 0.0;
  double dth = 0.0;
  double dtv = 0.0;
  // Outlines, centres and the per-layer R-trees; without them the cells
  // only carry what loading a time step needs (a large loading benchmark
  // does without them).
  bool outlines = true;
};

// Builds the cells of the grid into the model: QUARLEN-style cells (head and
// saturated top at the cell top until a step is loaded) with connections in
// the order of the compressed connection list (ascending node number), upper
// and lower neighbours, outlines (build_structured_grid, whose vertices
// `grid` keeps: keep it as long as the cells) with their edge neighbours,
// one R-tree of cell boxes per layer, layer_last_node, layer_count, the
// dimensions and the extents. The model must have no cells yet. Returns an
// empty text on success, else why the description was refused.
std::string build_rect_grid(cls_flowmodel& model, const rect_grid_layout& layout, gsf_grid& grid);
