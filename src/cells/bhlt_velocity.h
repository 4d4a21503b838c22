#pragma once

class cls_cell;

// The velocity method of QUARLEN and FRAMEWORK cells (`cls_bhlt_cell`): the
// pore velocity at model position (x, y) and local elevation local_z (0 at
// the cell bottom, 1 at the saturated top) from the flows booked into the
// cell for the current time step. vx and vy come out in length per time,
// vz in saturated thicknesses per time; all three are 0 in a dry cell, and
// in a cell without area, scale radius or effective porosity, where no
// finite velocity exists.
//
// The horizontal field is the sum of a harmonic part (the derivative of a
// 35-term complex power series fitted, once per cell and time step, to the
// stream function that the edge flows define round the outline), a uniform
// areal divergence along x that takes up the vertical exchange and storage,
// and the radial field of a point well at the centre. At the centre itself
// the well's field, symmetric about it, contributes nothing, so the answer
// there is finite: the harmonic part's value.
//
// The series is fitted with the areal rate at the cell's centre, so that
// it does not depend on which point of the cell is asked first; each query
// takes the vertical exchange and areal rate at its own point, which differ
// where the cells above or below differ across the cell.
//
// The first call in a cell after `reset_flows` fits the series under the
// cell's interpolation lock; the fit's factorisation depends on the outline
// only and is kept for later steps (see bhlt_series.h). Later calls take no
// lock and allocate nothing.
void bhlt_velocity(cls_cell* cell, double x, double y, double local_z, double* vx, double* vy,
                   double* vz);

// Two queries, of cell_a at (xa, ya, local_za) and of cell_b at (xb, yb,
// local_zb), into va[0..2] and vb[0..2]: bit for bit what bhlt_velocity
// gives for a and then for b (a's set-up, with its first-call fit, comes
// before b's), with the two series derivatives worked out side by side.
void bhlt_velocity_pair(cls_cell* cell_a, double xa, double ya, double local_za, double* va, cls_cell* cell_b,
                        double xb, double yb, double local_zb, double* vb);
