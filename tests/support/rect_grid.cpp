/*
 * Fills an empty flow model with a block grid and reports problems as text, where an empty string
 * means success. The layout is checked before the model is changed; then the cells are created,
 * connected face to face and their lists packed into blocks the model owns. Outlines and one
 * search tree per layer follow only on request, so a failure there leaves a model that already has
 * cells. Layer k, row i, column j, all from 0, sits at index k * per_layer + i * ncol + j.
 */
#include "support/rect_grid.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "flowmodels/flowmodel.h"

namespace {

std::string check_layout(const rect_grid_layout& layout) {
  if (layout.ncol < 1 || layout.nrow < 1 || layout.nlay < 1) return "A grid needs at least one column, row and layer.";
  // The first factor is widened so that the product is formed in 64 bits: 2000 x 2000 x 1000 cells
  // make 4,000,000,000, which is refused instead of wrapping in 32 bits.
  const std::int64_t cells = static_cast<std::int64_t>(layout.ncol) * layout.nrow * layout.nlay;
  if (cells > std::numeric_limits<std::int32_t>::max()) return "The grid has more cells than node numbers can count.";
  if (!layout.delr.empty() && layout.delr.size() != static_cast<std::size_t>(layout.ncol))
    return "DELR needs one width per column.";
  if (!layout.delc.empty() && layout.delc.size() != static_cast<std::size_t>(layout.nrow))
    return "DELC needs one height per row.";
  // The negated comparison also refuses NaN, which would pass a plain test for w <= 0.
  for (const double w : layout.delr)
    if (!(w > 0.0) || !std::isfinite(w)) return "Every column width must be positive.";
  for (const double h : layout.delc)
    if (!(h > 0.0) || !std::isfinite(h)) return "Every row height must be positive.";
  if (!layout.elevations.empty()) {
    if (layout.elevations.size() != static_cast<std::size_t>(layout.nlay) + 1)
      return "The grid needs NLAY+1 layer-face elevations.";
    // Equal faces are refused too, so each cell has a positive height.
    for (std::size_t k = 0; k + 1 < layout.elevations.size(); ++k)
      if (!(layout.elevations[k] > layout.elevations[k + 1])) return "Layer-face elevations must decrease downwards.";
  }
  if (!layout.layer_types.empty() && layout.layer_types.size() != static_cast<std::size_t>(layout.nlay))
    return "The grid needs one layer type per layer.";
  return {};
}

// Moves the face flows and the cell lists (connections, neighbours, edge
// links) of all cells into one block each, owned by the model, as the
// program's model kinds keep them once their connections are made.
void pack_face_flows(cls_flowmodel& model) {
  // The first pass only counts, because the block must have its final size before cells are
  // pointed into it.
  std::size_t total = 0;
  for (const cls_cell* cell : model.cells)
    if (cell) total += cell->face_flow.size();
  std::unique_ptr<face_flow_entry[], cls_flowmodel::face_flow_block_deleter> block(new face_flow_entry[total]);
  std::size_t at = 0;
  for (cls_cell* cell : model.cells) {
    if (!cell) continue;
    const std::size_t size = cell->face_flow.size();
    // Each cell gets the next free stretch of the block: sizes 6, 5 and 6 start at 0, 6 and 11.
    cell->face_flow.place(block.get() + at, size);
    at += size;
  }
  // Every cell has left the old block (if any) for the new one.
  model.face_flow_storage = std::move(block);
  model.face_flow_storage_size = total;

  // Both passes below go through this one selection, so the block is sized for exactly the lists
  // that are moved into it.
  const auto lists_of = [](cls_cell& cell) {
    return std::array<cell_list*, 5>{&cell.connections, &cell.lower_neighbours, &cell.horizontal_neighbours,
                                     &cell.upper_neighbours, &cell.edge_neighbours};
  };
  std::size_t entries = 0;
  for (cls_cell* cell : model.cells)
    if (cell)
      for (const cell_list* list : lists_of(*cell)) entries += list->size();
  std::unique_ptr<cls_cell*[]> lists(new cls_cell*[entries]);
  at = 0;
  for (cls_cell* cell : model.cells) {
    if (!cell) continue;
    for (cell_list* list : lists_of(*cell)) {
      const std::size_t size = list->size();
      list->place(lists.get() + at, size);
      at += size;
    }
  }
  // The earlier storage is let go only after the last list has been placed in the new block.
  model.cell_list_storage = std::move(lists);
  model.connection_storage.reset();
  model.neighbour_storage.reset();
}

}  // namespace

std::string build_rect_grid(cls_flowmodel& model, const rect_grid_layout& layout, gsf_grid& grid) {
  if (!model.cells.empty() || !model.layer_rtrees.empty()) return "The model already has cells.";
  std::string refused = check_layout(layout);
  if (!refused.empty()) return refused;

  const std::size_t ncol = static_cast<std::size_t>(layout.ncol);
  const std::size_t nrow = static_cast<std::size_t>(layout.nrow);
  const std::size_t nlay = static_cast<std::size_t>(layout.nlay);
  const std::size_t per_layer = ncol * nrow;
  const std::vector<double> delr = layout.delr.empty() ? std::vector<double>(ncol, 1.0) : layout.delr;
  const std::vector<double> delc = layout.delc.empty() ? std::vector<double>(nrow, 1.0) : layout.delc;
  std::vector<double> z_face(nlay + 1);
  // Without given elevations the layers are one unit thick above a base at 0: three layers get
  // faces 3, 2, 1 and 0.
  for (std::size_t k = 0; k <= nlay; ++k)
    z_face[k] = layout.elevations.empty() ? static_cast<double>(nlay - k) : layout.elevations[k];

  model.ncol = layout.ncol;
  model.nrow = layout.nrow;
  model.nlay = layout.nlay;
  model.unstructured = false;
  model.cell_count = static_cast<std::int32_t>(per_layer * nlay);
  model.layer_count = layout.nlay;
  // Entry k is the last node of layer k and entry 0 stays 0, so a layer's nodes run from the
  // previous entry plus one. Two layers of six cells give 0, 6, 12.
  model.layer_last_node.assign(nlay + 1, 0);
  for (std::size_t k = 1; k <= nlay; ++k) model.layer_last_node[k] = static_cast<std::int32_t>(k * per_layer);
  model.x_extent = 0.0;
  for (const double w : delr) model.x_extent += w;
  model.y_extent = 0.0;
  for (const double h : delc) model.y_extent += h;
  model.vertical_extent = z_face[0] - z_face[nlay];

  model.cells.assign(per_layer * nlay, nullptr);
  for (std::size_t k = 0; k < nlay; ++k) {
    const std::int32_t layer_type = layout.layer_types.empty() ? 0 : layout.layer_types[k];
    for (std::size_t c = 0; c < per_layer; ++c) {
      const std::size_t index = k * per_layer + c;
      // Node and layer numbers count from 1, the index and k from 0.
      cls_cell* cell = new cls_bhlt_cell(static_cast<int>(index + 1), static_cast<int>(k + 1), 1, layer_type,
                                         z_face[k], z_face[k + 1], layout.hk, layout.vka, layout.hani, layout.porosity,
                                         layout.retardation, layout.dl, layout.dth, layout.dtv);
      model.cells[index] = cell;
      // Cells start fully saturated, with the head at the top.
      cell->head = cell->top;
      cell->saturated_top = cell->top;
    }
  }

  // Each cell's row of the connection list, in ascending node order: above,
  // north, west, east, south, below.
  const auto cell_at = [&](std::size_t k, std::size_t i, std::size_t j) {
    return model.cells[k * per_layer + i * ncol + j];
  };
  for (std::size_t k = 0; k < nlay; ++k)
    for (std::size_t i = 0; i < nrow; ++i)
      for (std::size_t j = 0; j < ncol; ++j) {
        // Only this cell's side of a link is added; the neighbour adds its own when the loop
        // reaches it. In one 3 x 3 layer node 5 gets 2, 4, 6, 8 and corner node 1 gets 2 and 4.
        cls_cell* cell = cell_at(k, i, j);
        if (k > 0) cell->add_connection(cell_at(k - 1, i, j));
        if (i > 0) cell->add_connection(cell_at(k, i - 1, j));
        if (j > 0) cell->add_connection(cell_at(k, i, j - 1));
        if (j + 1 < ncol) cell->add_connection(cell_at(k, i, j + 1));
        if (i + 1 < nrow) cell->add_connection(cell_at(k, i + 1, j));
        if (k + 1 < nlay) cell->add_connection(cell_at(k + 1, i, j));
        // The cell's own row is complete at this point, and the cells it names were all created by
        // the loop before.
        cell->classify_connections(false, nullptr);
      }
  // Packing sizes its blocks from the current lists, so it has to wait until the last cell is
  // connected and classified.
  pack_face_flows(model);

  // A model without outlines keeps layer_rtrees empty.
  if (!layout.outlines) return {};

  double x_extent = 0.0, y_extent = 0.0;
  if (!build_structured_grid(grid, x_extent, y_extent, delc.data(), delr.data(), layout.nrow, layout.ncol, layout.nlay,
                             model.cells.data()))
    return "The outlines of the grid could not be built.";
  model.forget_lookup_shortcut();
  model.layer_rtrees.assign(nlay, nullptr);
  for (std::size_t k = 0; k < nlay; ++k) {
    model.layer_rtrees[k] = new layer_rtree();
    for (std::size_t i = 0; i < nrow; ++i)
      for (std::size_t j = 0; j < ncol; ++j) {
        // Null entries at the rim keep four positions, so an entry's place still tells its edge.
        // The north-west cell of a 3 x 3 first layer gets null, node 2, node 4, null.
        cls_cell* cell = cell_at(k, i, j);
        // The outline runs from the north-west corner clockwise: its edges
        // face north, east, south and west.
        cell->edge_neighbours = {i > 0 ? cell_at(k, i - 1, j) : nullptr, j + 1 < ncol ? cell_at(k, i, j + 1) : nullptr,
                                 i + 1 < nrow ? cell_at(k, i + 1, j) : nullptr, j > 0 ? cell_at(k, i, j - 1) : nullptr};
        const double lo[2] = {cell->min_x, cell->min_y};
        const double hi[2] = {cell->max_x, cell->max_y};
        // The tree stores the index into model.cells, which is one less than the node number,
        // under the cell's bounding box.
        model.layer_rtrees[k]->insert(lo, hi, static_cast<int>(k * per_layer + i * ncol + j));
      }
  }
  return {};
}
