#pragma once

#include <memory>
#include <vector>

#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "flowmodels/flowmodel.h"

// A flow model of a regular block grid made in code, for suites that need
// cells, neighbours and the three cell lookups without reading model files.
// Columns run along x from 0, rows along y (row 1 at the top, as in a
// layered model), layers down from `top`; every cell is an active
// cls_bhlt_cell whose saturated top is its top. The lookups find the cell by
// index arithmetic and confirm it with the cell's own polygon test, so they
// answer exactly as a lookup through the polygons would.
class grid_flow_model : public cls_flowmodel {
 public:
  struct layout {
    int ncol = 1;
    int nrow = 1;
    int nlay = 1;
    double dx = 1.0;
    double dy = 1.0;
    double dz = 1.0;
    double top = 0.0;  // elevation of layer 1's top
    double dl = 0.0;
    double dth = 0.0;
    double dtv = 0.0;
  };

  explicit grid_flow_model(const layout& shape, ::velocity_function method = nullptr);

  cls_cell* find_cell_in_layer(double x, double y, int layer) override;
  cls_cell* find_cell_xyz(double x, double y, double z) override;
  cls_cell* find_cell_from_layer_down(double x, double y, int start_layer) override;

  // Cell of 1-based column, row and layer.
  cls_cell* cell_at(int col, int row, int layer) const;
  // Every cell gets this velocity method.
  void set_velocity(::velocity_function method);

  layout shape;

 private:
  // The cell containing (x, y) in the given layer, or null.
  cls_cell* column_cell(double x, double y, int layer) const;
  gsf_grid grid;
};

// Analytic velocity fields for closed-form tests and benchmarks. The
// parameters are process-wide (a velocity method takes no user data); set
// them before tracking. vz is returned as the rate of the local elevation,
// that is the vertical velocity over the cell's saturated thickness.
struct analytic_field {
  double vx = 0.0;        // uniform: x velocity
  double vy = 0.0;        // uniform: y velocity
  double vz = 0.0;        // uniform: vertical velocity, length per time
  double rate = 0.0;      // linear: vx = rate (x - x0), vy = -rate (y - y0)
  double x0 = 0.0;
  double y0 = 0.0;
  double omega = 0.0;     // rotation about (x0, y0), counter-clockwise
};
extern analytic_field field;

void uniform_velocity(cls_cell* c, double x, double y, double z, double* vx, double* vy, double* vz);
void linear_velocity(cls_cell* c, double x, double y, double z, double* vx, double* vy, double* vz);
void rotation_velocity(cls_cell* c, double x, double y, double z, double* vx, double* vy, double* vz);
