/*
 * Builds a flow model's cells for a layered rectangular grid from a short specification, without
 * reading a model file. The specification is checked in full before the model is touched, so a
 * refusal returns its reason and leaves the model as it was. Edges and layer faces are then
 * summed, cells are made in node order, and a second pass connects them. If outlines are wanted, a
 * last pass gives each cell its centre and polygon and enters it in its layer's search tree.
 */
#include "flowmodels/rect_grid.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "flowmodels/flowmodel.h"

namespace {

// Returns the first problem found, or an empty text. An empty array is accepted as a request for
// the builder's defaults; one that is given must have the exact length.
std::string check_spec(const rect_grid_spec& spec) {
  if (spec.ncol < 1 || spec.nrow < 1 || spec.nlay < 1) return "A grid needs at least one column, row and layer.";
  // Widened before multiplying: 50000 x 50000 x 1 is 2500000000, which 32 bits cannot hold, and is
  // refused by the next test.
  const std::int64_t cells = static_cast<std::int64_t>(spec.ncol) * spec.nrow * spec.nlay;
  if (cells > std::numeric_limits<std::int32_t>::max()) return "The grid has more cells than node numbers can count.";
  if (!spec.delr.empty() && spec.delr.size() != static_cast<std::size_t>(spec.ncol))
    return "DELR needs one width per column.";
  if (!spec.delc.empty() && spec.delc.size() != static_cast<std::size_t>(spec.nrow))
    return "DELC needs one height per row.";
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // as well.
  for (const double w : spec.delr)
    if (!(w > 0.0) || !std::isfinite(w)) return "Every column width must be positive.";
  for (const double h : spec.delc)
    if (!(h > 0.0) || !std::isfinite(h)) return "Every row height must be positive.";
  if (!spec.elevations.empty()) {
    if (spec.elevations.size() != static_cast<std::size_t>(spec.nlay) + 1)
      return "The grid needs NLAY+1 layer-face elevations.";
    // Equal faces are refused too, so no layer has zero thickness.
    for (std::size_t k = 0; k + 1 < spec.elevations.size(); ++k)
      if (!(spec.elevations[k] > spec.elevations[k + 1])) return "Layer-face elevations must decrease downwards.";
  }
  if (!spec.layer_types.empty() && spec.layer_types.size() != static_cast<std::size_t>(spec.nlay))
    return "The grid needs one layer type per layer.";
  return {};
}

}  // namespace

// Returns an empty text on success. The model must hold neither cells nor layer trees, as both
// arrays are filled anew here.
std::string build_rect_grid(cls_flowmodel& model, const rect_grid_spec& spec, rect_grid_vertices& vertices) {
  if (!model.cells.empty() || !model.layer_rtrees.empty()) return "The model already has cells.";
  std::string refused = check_spec(spec);
  if (!refused.empty()) return refused;

  const std::size_t ncol = static_cast<std::size_t>(spec.ncol);
  const std::size_t nrow = static_cast<std::size_t>(spec.nrow);
  const std::size_t nlay = static_cast<std::size_t>(spec.nlay);
  const std::size_t per_layer = ncol * nrow;

  // Column edges west to east, row edges north to south.
  std::vector<double> x_edge(ncol + 1), y_edge(nrow + 1);
  x_edge[0] = spec.x_origin;
  for (std::size_t j = 0; j < ncol; ++j) x_edge[j + 1] = x_edge[j] + (spec.delr.empty() ? 1.0 : spec.delr[j]);
  double height = 0.0;
  for (std::size_t i = 0; i < nrow; ++i) height += spec.delc.empty() ? 1.0 : spec.delc[i];
  // Rows are numbered from the north, so the summed height is needed first: origin 0 with heights
  // 10 and 20 gives edges 30, 20, 0.
  y_edge[0] = spec.y_origin + height;
  for (std::size_t i = 0; i < nrow; ++i) y_edge[i + 1] = y_edge[i] - (spec.delc.empty() ? 1.0 : spec.delc[i]);
  std::vector<double> z_face(nlay + 1);
  // Without elevations each layer is 1 thick and the bottom is at 0: three layers give 3, 2, 1, 0.
  for (std::size_t k = 0; k <= nlay; ++k)
    z_face[k] = spec.elevations.empty() ? static_cast<double>(nlay - k) : spec.elevations[k];

  model.ncol = spec.ncol;
  model.nrow = spec.nrow;
  model.nlay = spec.nlay;
  model.unstructured = false;
  model.cell_count = static_cast<std::int32_t>(per_layer * nlay);
  model.layer_count = spec.nlay;
  model.layer_last_node.assign(nlay + 1, 0);
  // Entry 0 stays 0, so layer k holds nodes entry k-1 plus 1 to entry k; two layers of 6 cells
  // give 0, 6, 12.
  for (std::size_t k = 1; k <= nlay; ++k) model.layer_last_node[k] = static_cast<std::int32_t>(k * per_layer);
  model.x_extent = x_edge[ncol] - x_edge[0];
  model.y_extent = y_edge[0] - y_edge[nrow];
  model.vertical_extent = z_face[0] - z_face[nlay];

  model.cells.assign(per_layer * nlay, nullptr);
  for (std::size_t k = 0; k < nlay; ++k) {
    const std::int32_t layer_type = spec.layer_types.empty() ? 0 : spec.layer_types[k];
    for (std::size_t c = 0; c < per_layer; ++c) {
      const std::size_t index = k * per_layer + c;
      // Node and layer numbers start at 1, while the array index starts at 0.
      model.cells[index] = new cls_bhlt_cell(static_cast<int>(index + 1), static_cast<int>(k + 1), 1, layer_type,
                                             z_face[k], z_face[k + 1], spec.hk, spec.vka, spec.hani, spec.porosity,
                                             spec.retardation, spec.dl, spec.dth, spec.dtv);
    }
  }

  // Each cell's row of the connection list, in ascending node order: above,
  // north, west, east, south, below.
  const auto cell_at = [&](std::size_t k, std::size_t i, std::size_t j) {
    return model.cells[k * per_layer + i * ncol + j];
  };
  // A separate pass, because a cell also connects to east, south and lower cells that are created
  // after it.
  for (std::size_t k = 0; k < nlay; ++k)
    for (std::size_t i = 0; i < nrow; ++i)
      for (std::size_t j = 0; j < ncol; ++j) {
        cls_cell* cell = cell_at(k, i, j);
        if (k > 0) cell->add_connection(cell_at(k - 1, i, j));
        if (i > 0) cell->add_connection(cell_at(k, i - 1, j));
        if (j > 0) cell->add_connection(cell_at(k, i, j - 1));
        if (j + 1 < ncol) cell->add_connection(cell_at(k, i, j + 1));
        if (i + 1 < nrow) cell->add_connection(cell_at(k, i + 1, j));
        if (k + 1 < nlay) cell->add_connection(cell_at(k + 1, i, j));
        cell->classify_connections(false, nullptr);
      }

  // Without outlines the cells get no centre or polygon here, no layer trees are made, and the
  // caller's vertices are left untouched.
  if (!spec.outlines) return {};

  // One vertex per corner, shared by the layers: vertex (i, j) is the
  // north-west corner of row i, column j.
  vertices.points.clear();
  // All corners are stored before any address is taken, so that growth cannot move a point a ring
  // refers to.
  for (std::size_t i = 0; i <= nrow; ++i)
    for (std::size_t j = 0; j <= ncol; ++j) vertices.points.emplace_back(x_edge[j], y_edge[i]);
  const auto vertex = [&](std::size_t i, std::size_t j) { return &vertices.points[i * (ncol + 1) + j]; };

  model.layer_rtrees.assign(nlay, nullptr);
  for (std::size_t k = 0; k < nlay; ++k) {
    model.layer_rtrees[k] = new layer_rtree();
    for (std::size_t i = 0; i < nrow; ++i)
      for (std::size_t j = 0; j < ncol; ++j) {
        cls_cell* cell = cell_at(k, i, j);
        cell->centre = new point(0.5 * (x_edge[j] + x_edge[j + 1]), 0.5 * (y_edge[i] + y_edge[i + 1]));
        // Counter-clockwise from the south-west corner; the edges face south,
        // east, north and west.
        const std::vector<point*> ring = {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1), vertex(i, j),
                                          vertex(i + 1, j)};
        // One entry per ring edge, in the same order; null marks the grid's outer boundary.
        const std::vector<cls_cell*> neighbours = {
            i + 1 < nrow ? cell_at(k, i + 1, j) : nullptr, j + 1 < ncol ? cell_at(k, i, j + 1) : nullptr,
            i > 0 ? cell_at(k, i - 1, j) : nullptr, j > 0 ? cell_at(k, i, j - 1) : nullptr};
        cell->set_polygon_with_edges(ring, neighbours);
        const double lo[2] = {cell->min_x, cell->min_y};
        const double hi[2] = {cell->max_x, cell->max_y};
        // The tree stores the 0-based index into the model's cells, not the node number: with 2
        // rows of 3 columns, the last cell of layer 2 is entered as 11 and is node 12.
        model.layer_rtrees[k]->insert(lo, hi, static_cast<int>(k * per_layer + i * ncol + j));
      }
  }
  return {};
}
