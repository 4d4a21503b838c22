/*
 * Builds a regular block grid in memory and answers cell lookups by index arithmetic. The
 * constructor stores the cells layer by layer, then row by row, then column by column, and cell_at
 * relies on that order to find them again. The three public lookups go through column_cell, which
 * computes a position and calls cell_at. The velocity functions read the shared `field`, so its
 * values must be set before a cell's velocity method runs.
 */
#include "support/grid_flow_model.h"

#include <cmath>

#include "cells/point.h"

analytic_field field;

void uniform_velocity(cls_cell* c, double, double, double, double* vx, double* vy, double* vz) {
  *vx = field.vx;
  *vy = field.vy;
  // With field.vz 2 and a thickness of 4 the rate is 0.5 cell heights per time. A dry cell has no
  // thickness and gets 0 instead of a division by zero.
  const double thickness = c->saturated_top - c->bottom;
  *vz = thickness > 0.0 ? field.vz / thickness : 0.0;
}

// The opposite signs make the field divergence-free: x gains at `rate` what y loses.
void linear_velocity(cls_cell*, double x, double y, double, double* vx, double* vy, double* vz) {
  *vx = field.rate * (x - field.x0);
  *vy = -field.rate * (y - field.y0);
  *vz = 0.0;
}

void rotation_velocity(cls_cell*, double x, double y, double, double* vx, double* vy, double* vz) {
  *vx = -field.omega * (y - field.y0);
  *vy = field.omega * (x - field.x0);
  *vz = 0.0;
}

grid_flow_model::grid_flow_model(const layout& shape, ::velocity_function method)
    : cls_flowmodel(Json::Value(Json::objectValue)), shape(shape) {
  ncol = shape.ncol;
  nrow = shape.nrow;
  nlay = shape.nlay;
  layer_count = shape.nlay;
  cell_count = shape.ncol * shape.nrow * shape.nlay;
  cells.assign(static_cast<std::size_t>(cell_count), nullptr);
  const int per_layer = shape.ncol * shape.nrow;
  // Layers count from 1 here, columns and rows from 0. With 3 columns and 2 rows, m = 7 gives
  // layer 7 / 6 + 1 = 2, column 7 % 3 = 1 and row (7 % 6) / 3 = 0.
  for (int m = 0; m < cell_count; ++m) {
    const int layer = m / per_layer + 1;
    const double top = shape.top - (layer - 1) * shape.dz;
    auto* c = new cls_bhlt_cell(m + 1, layer, 1, 0, top, top - shape.dz, 1.0, 1.0, 1.0, 0.3, 1.0, shape.dl,
                                shape.dth, shape.dtv);
    c->saturated_top = top;
    c->head = top;
    const int col = m % shape.ncol;
    const int row = (m % per_layer) / shape.ncol;
    c->centre = new point((col + 0.5) * shape.dx, (shape.nrow - row - 0.5) * shape.dy);
    c->velocity_function = method;
    cells[static_cast<std::size_t>(m)] = c;
  }
  std::vector<double> delc(static_cast<std::size_t>(shape.nrow), shape.dy);
  std::vector<double> delr(static_cast<std::size_t>(shape.ncol), shape.dx);
  build_structured_grid(grid, x_extent, y_extent, delc.data(), delr.data(), shape.nrow, shape.ncol, shape.nlay,
                        cells.data());
  vertical_extent = shape.nlay * shape.dz;
  // Links vertical pairs only, once from each side. The loop stops before the last layer, which
  // has nothing below it.
  for (int m = 0; m + per_layer < cell_count; ++m) {
    cls_cell* upper = cells[static_cast<std::size_t>(m)];
    cls_cell* lower = cells[static_cast<std::size_t>(m + per_layer)];
    upper->add_connection(lower);
    lower->add_connection(upper);
  }
  for (cls_cell* c : cells) c->classify_connections(false, nullptr);
}

void grid_flow_model::set_velocity(::velocity_function method) {
  for (cls_cell* c : cells) c->velocity_function = method;
}

cls_cell* grid_flow_model::cell_at(int col, int row, int layer) const {
  if (col < 1 || col > shape.ncol || row < 1 || row > shape.nrow || layer < 1 || layer > shape.nlay)
    return nullptr;
  return cells[static_cast<std::size_t>((layer - 1) * shape.ncol * shape.nrow + (row - 1) * shape.ncol + col - 1)];
}

cls_cell* grid_flow_model::column_cell(double x, double y, int layer) const {
  // NaN and infinity have no int value, so they must be turned away before the casts below.
  if (!(std::isfinite(x) && std::isfinite(y))) return nullptr;
  // Left and bottom sides belong to a cell, right and top sides to the next.
  const int col = static_cast<int>(std::floor(x / shape.dx)) + 1;
  // Rows count from the top. With 2 rows of height 1, y = 1 gives ceil(1) = 1, the upper row,
  // whose bottom side it is.
  const int row = static_cast<int>(std::ceil((shape.nrow * shape.dy - y) / shape.dy));
  // Rounding of the division may put a point on a grid line one cell off;
  // the polygon test of the neighbours settles it.
  for (int dc : {0, -1, 1})
    for (int dr : {0, -1, 1}) {
      cls_cell* c = cell_at(col + dc, row + dr, layer);
      if (c != nullptr && c->contains(x, y)) return c;
    }
  return nullptr;
}

cls_cell* grid_flow_model::find_cell_in_layer(double x, double y, int layer) {
  if (layer < 1 || layer > layer_count) return nullptr;
  return column_cell(x, y, layer);
}

cls_cell* grid_flow_model::find_cell_xyz(double x, double y, double z) {
  for (int layer = 1; layer <= layer_count; ++layer) {
    cls_cell* c = column_cell(x, y, layer);
    // A z on a shared face belongs to the upper cell, and the grid's top face to none.
    if (c != nullptr && c->bottom <= z && z < c->top) return c;
  }
  return nullptr;
}

cls_cell* grid_flow_model::find_cell_from_layer_down(double x, double y, int start_layer) {
  if (start_layer < 1 || start_layer > layer_count) return nullptr;
  cls_cell* c = column_cell(x, y, start_layer);
  if (c == nullptr) return nullptr;
  // Steps down past cells without saturated thickness until one is wet or has no lower neighbour.
  for (int k = start_layer; k <= layer_count && !(c->saturated_top > c->bottom) && !c->lower_neighbours.empty();
       ++k)
    c = c->lower_neighbours.front();
  return c->saturated_top < c->bottom ? nullptr : c;
}
