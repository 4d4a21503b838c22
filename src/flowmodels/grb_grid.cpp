/*
 * Turns the grid arrays held by the FRAMEWORK reader into outlines and centres for the model's
 * cells. read_grb_grid first resets the grid and the extents, then lets the grid type choose the
 * path: widths go to the structured builder, vertex lists to build_vertex_grid. Both paths compare
 * the array sizes with the caller's counts before they touch a cell. A mismatch goes to the grid
 * through record_error and ends the work, with both extents still 0.
 */
#include "flowmodels/grb_grid.h"

#include <string>

#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "cells/point.h"
#include "flowmodels/framework_reader.h"

namespace {

const char* const grid_action = "Check the GRB file and try again.";

// DISV and DISU: the vertices, the cells' vertex rings and centres.
void build_vertex_grid(gsf_grid& grid, double& x_extent, double& y_extent, std::int32_t ncpl, std::int32_t nlay,
                       const std::vector<cls_cell*>& cells) {
  std::vector<double> centre_x, centre_y, vertex_x, vertex_y;
  std::vector<std::int32_t> iavert, javert;
  std::int32_t status = 0;
  sim::FRAMEWORK_COPY_VERTICES(centre_x, centre_y, vertex_x, vertex_y, iavert, javert, status);
  grid.log["NVERT"] = static_cast<Json::Int>(vertex_x.size());

  // The limits start far outside so that the first vertex replaces all four. Vertices at x 100 and
  // 350 end as an x extent of 250.
  double smallest_x = 1e12, smallest_y = 1e12, largest_x = -1e12, largest_y = -1e12;
  grid.vertices.reserve(vertex_x.size());
  for (std::size_t k = 0; k < vertex_x.size(); ++k) {
    grid.add_vertex(vertex_x[k], vertex_y[k]);
    if (vertex_x[k] < smallest_x) smallest_x = vertex_x[k];
    if (vertex_x[k] > largest_x) largest_x = vertex_x[k];
    if (vertex_y[k] < smallest_y) smallest_y = vertex_y[k];
    if (vertex_y[k] > largest_y) largest_y = vertex_y[k];
  }

  // IAVERT needs one entry more than there are cells in a layer, because the range of cell j ends
  // where that of cell j + 1 starts.
  const std::size_t per_layer = static_cast<std::size_t>(ncpl);
  if (centre_x.size() < per_layer || iavert.size() < per_layer + 1 ||
      cells.size() < per_layer * static_cast<std::size_t>(nlay)) {
    grid.record_error("The GRB grid does not describe the " + std::to_string(per_layer * nlay) +
                          " cells of the model.",
                      grid_action);
    return;
  }
  std::vector<point*> ring;
  // index runs on through all layers while j starts again in each, so every layer reuses the same
  // rings. With 100 cells per layer, layer 2 and j = 0 give index 100, which is node 101.
  std::size_t index = 0;
  for (std::int32_t layer = 1; layer <= nlay; ++layer) {
    for (std::size_t j = 0; j < per_layer; ++j, ++index) {
      cls_cell* cell = cells[index];
      // The reader has checked that the range lies within JAVERT and its
      // numbers within the vertices.
      const std::size_t first = static_cast<std::size_t>(iavert[j] - 1);
      // One past the last entry, counted from 0. IAVERT values 1 and 6 give first 0 and end 5; if
      // entry 4 repeats entry 0, end drops to 4 and four vertices remain.
      std::size_t end = static_cast<std::size_t>(iavert[j + 1] - 1);
      ring.clear();
      // A range is written closed (its last entry repeating the first); one
      // that is not is closed here instead of losing a vertex.
      if (end - first > 1 && javert[end - 1] == javert[first]) --end;
      for (std::size_t k = first; k < end; ++k) ring.push_back(grid.vertices[static_cast<std::size_t>(javert[k] - 1)]);
      if (cell == nullptr || ring.size() < 3) {
        grid.record_error("Cell " + std::to_string(index + 1) + " of the GRB grid " +
                              (cell == nullptr ? std::string("does not exist in the model.")
                                               : "has " + std::to_string(ring.size()) +
                                                     " vertices; an outline needs at least 3."),
                          grid_action);
        return;
      }
      // The ring is closed only after the count above, so the minimum of 3 does not include the
      // repeated vertex. A four-sided cell is passed on as five pointers.
      ring.push_back(ring.front());
      // Each cell owns its centre, so every layer gets a point of its own. The new point exists
      // before the old one is deleted, so a failed allocation leaves the cell with a valid centre.
      point* centre = new point(centre_x[j], centre_y[j]);
      delete cell->centre;
      cell->centre = centre;
      cell->set_polygon(ring);
    }
  }
  // Reached only when every cell has its outline.
  x_extent = largest_x - smallest_x;
  y_extent = largest_y - smallest_y;
}

}  // namespace

gsf_grid& read_grb_grid(gsf_grid& grid, double& x_extent, double& y_extent, std::int32_t /*nvert*/,
                        std::int32_t /*njavert*/, std::int32_t ncpl, std::int32_t nlay, std::int32_t nrow,
                        std::int32_t ncol, const std::vector<cls_cell*>& cells) {
  // Clears what an earlier build left, so the same grid object can be filled again.
  grid.clear_vertices();
  grid.log = log_section();
  grid.error_flag = false;
  x_extent = 0.0;
  y_extent = 0.0;
  std::int32_t grid_type = 0;
  sim::FRAMEWORK_GRID_TYPE(grid_type);
  if (grid_type == 0) {
    std::vector<double> delr, delc;
    std::int32_t widths_ncol = 0, widths_nrow = 0;
    sim::FRAMEWORK_COPY_DELR_DELC(widths_ncol, widths_nrow, delr, delc);
    // Multiplied as size_t because the product can pass the 32-bit range: 1000 rows, 1000 columns
    // and 3000 layers make 3,000,000,000 cells. A layer count of 0 or less needs no cells.
    const std::size_t needed = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol) *
                               static_cast<std::size_t>(nlay > 0 ? nlay : 0);
    if (widths_ncol != ncol || widths_nrow != nrow || cells.size() < needed) {
      grid.record_error("The GRB grid's widths do not describe the model's rows, columns and cells.", grid_action);
      return grid;
    }
    // The same layered grid as a model given by its widths: the structured
    // builder of the cells makes it. A DIS grid adds nothing to the log.
    build_structured_grid(grid, x_extent, y_extent, delc.data(), delr.data(), nrow, ncol, nlay, cells.data());
    return grid;
  }
  build_vertex_grid(grid, x_extent, y_extent, ncpl, nlay, cells);
  return grid;
}
