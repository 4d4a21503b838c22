#pragma once

#include <iosfwd>
#include <mutex>
#include <vector>

class cls_cell;

// The two velocity methods of VAVA cells. Both apply Darcy's law to a central
// difference of heads interpolated 0.1 model units on either side of the
// point, in x and then in y:
//   v = -(h(+0.1) - h(-0.1)) x 0.5 / 0.1 x hk / effective_porosity,
// and give vz = 0 (a VAVA model is two-dimensional; local_z is not used).
//
// The per-step data of a cell (the kriging data points and factorised system,
// the R-tree of the search neighbours) are built once per time step by the
// first call in the cell, under its interpolation mutex; every later call only
// reads them, so any number of workers may ask for velocities in one cell at
// once. Nothing is printed, and no key is waited for, while a cell's mutex is
// held.

// Head by universal kriging of the heads at the centres of the cell's search
// neighbours that hold no well, with a linear drift in x and y and one
// external drift per drift group of the step.
//
// When the system cannot be factorised, the cell is not kriged with a
// half-factorised matrix: with external drifts it is kriged again with the
// linear drift alone; when that fails too (no data point, or points that
// leave the linear drift undetermined), the cell gives zero velocity and gets
// its kriging_fallback_flag, so that its particles stop. Either way
// "Error decomposing P." is written and one key is waited for, once per cell
// and step, and the failure is kept for take_kriging_failures.
void kriged_velocity(cls_cell* cell, double x, double y, double local_z, double* vx, double* vy,
                     double* vz);

// Head as the average of the search neighbours' heads weighted by the area in
// which each neighbour's outline overlaps a window of the cell's own size
// centred on the head point. The average is taken over the covered part of
// the window; when that part differs from the window by more than 0.1 square
// units the shortfall is reported (" 1. areas do not add up. ..." in x,
// " 2. ..." in y) and one key is waited for, at every such call.
void area_weighted_velocity(cls_cell* cell, double x, double y, double local_z, double* vx,
                            double* vy, double* vz);

// Gives a VAVA cell its velocity method for the event, after its head is
// stored and its interpolation set up: the kriged method for a well cell or
// when the model krige only; else the area-weighted method for a cell with
// exactly four connected cells (an inner cell of a rectangular grid; a cell
// that shares two edges with one neighbour counts that neighbour once); else
// the kriged method with the cell's kriging_fallback_flag set.
void select_vava_velocity(cls_cell& cell, bool krige_only);

// The area of the part of the cell's outline inside the window
// [x0, x1] x [y0, y1] (x0 <= x1, y0 <= y1), all of it, even where the overlap
// falls apart into pieces; 0 without an outline. Allocates nothing once the
// calling thread has clipped an outline of that many vertices.
double window_overlap_area(const cls_cell& cell, double x0, double y0, double x1, double y1);

// The number of distinct cells in the cell's connections.
int distinct_connection_count(const cls_cell& cell);

// A cell whose kriging system could not be factorised in the current step.
struct kriging_failure {
  int node = 0;
  // Kriged with the linear drift alone instead (the step had drift groups).
  bool linear_drift_only = false;
  // Not kriged at all: zero velocity, its particles stop.
  bool stopped = false;
};

// The failures recorded since the last call, in the order they happened;
// the record is emptied. For the flow model's log after each step.
std::vector<kriging_failure> take_kriging_failures();

// The one console of the worker threads: whoever writes to it from a worker
// holds this mutex for the whole message, the wait for a key included, so
// that messages of several workers never interleave.
std::mutex& worker_console_mutex();

// The streams the velocity methods write their messages to and read their
// key from: standard output and standard input unless set otherwise (tests);
// a null argument restores the standard stream.
void set_worker_console(std::ostream* out, std::istream* in);
