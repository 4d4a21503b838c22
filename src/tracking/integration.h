#pragma once

#include <cstdint>
#include <memory>

#include "cells/point.h"

class cls_cell;
class cls_flowmodel;
class cls_particle;
class cls_dispersion;

// Makes one sub-step of a particle: chooses a signed time step, finds where
// the advective field carries the particle in that time within the error
// tolerance, and hands back the mean velocities of the accepted step (plus
// the random-walk velocities when dispersion is on). It does not move the
// particle; the step size travels with the particle's next_step.
//
// Each tracking worker owns one integrator and, with it, one dispersion
// object; a step allocates nothing and takes no lock of its own.
class cls_pathline_integration {
 public:
  cls_pathline_integration(cls_flowmodel* flow_model, double step_error, double stagnation_dt, double euler_dt,
                           bool dispersion, bool retard, std::int32_t thread_index);
  virtual ~cls_pathline_integration();
  cls_pathline_integration(const cls_pathline_integration&) = delete;
  cls_pathline_integration& operator=(const cls_pathline_integration&) = delete;

  // One accepted step from the particle's location in its cell, no longer
  // than largest_step; returns 1 (0 in this class, which does nothing).
  // Sets the particle's next_step and last_step. vx, vy: mean velocity of
  // the step; vz: mean rate of the local elevation; the dispersive three are
  // set to the random-walk velocities (0 without dispersion).
  virtual std::int32_t step(cls_particle& particle, double largest_step, double& vx, double& vy, double& vz,
                            double& vx_disp, double& vy_disp, double& vz_disp);

  // At or below this step length a scheme gives up and the particle stays
  // where it is. Without it a step that keeps being rejected would shrink to
  // the smallest subnormal, which shrinking no longer changes.
  static constexpr double smallest_step = 1e-28;

  cls_flowmodel* flow_model;
  std::unique_ptr<cls_dispersion> dispersion;
  double stagnation_dt;
  double euler_dt;
  double euler_limit;
  double step_error;

 protected:
  // The step to try first: next_step held to +-largest_step. A next_step
  // of 0 (or not finite) carries no size and no sign: the largest step in
  // the particle's direction is tried instead.
  static double first_trial_step(const cls_particle& particle, double largest_step);
  // Error of an attempt relative to the tolerance: the displacement error
  // in x, y and z, each over the model's extent in that direction (the
  // local z turned into a length by the cell's saturated thickness). An
  // error that is not a number counts as a failed attempt (1.1); a
  // tolerance of 0 accepts only an exact result.
  double relative_error(double ex, double ey, double ez_local, double thickness, double tolerance) const;
  // What both schemes set up before their first attempt: the start cell
  // and point, the tolerance (a hundredth in a cell with a well), the
  // saturated thickness, the first step to try and the start velocity,
  // which does not depend on the step and so serves every attempt. The
  // dispersive outputs are zeroed.
  struct step_start {
    cls_cell* cell;
    const point& at;
    double tolerance;
    double thickness;
    double dt;
    double vx, vy, vz;
  };
  step_start begin_step(cls_particle& particle, double largest_step, double& vx_disp, double& vy_disp,
                        double& vz_disp) const;
  // True when an attempt of dt that failed because one of its points lies
  // outside every cell shows the particle at the model's edge with the flow
  // carrying it out: its straight displacement over dt, dt x (vx, vy), is
  // not longer than the tracking's position tolerance (nor than a few units
  // in the last place of its coordinates). Shrinking such a step on would
  // only bring the particle closer to the edge without ever passing it, in
  // steps limited by how finely the coordinates resolve the edge rather
  // than by time; the step ends with an Euler step instead, which takes it
  // out of the model (or, where the flow does not really leave, moves it by
  // that tolerance at most).
  static bool at_model_edge(const point& s, double dt, double vx, double vy);
  // The explicit Euler step of dt from s with velocity (vx, vy, vz).
  static void euler_point(const point& s, double dt, double vx, double vy, double vz, point& out);
  // Steps 5 to 8 shared by both schemes: next step, velocities, last step,
  // dispersion. R is the accepted end point, dt the step it took.
  void finish_step(cls_particle& particle, const point& start, const point& end, double dt, double error,
                   double& vx, double& vy, double& vz, double& vx_disp, double& vy_disp, double& vz_disp);
};

// The classic fourth-order Runge-Kutta method with step doubling: one full
// step against two half steps, the half steps' result Richardson-corrected;
// an explicit Euler step for very short steps and for a particle that the
// flow carries out through the model's edge (at_model_edge).
class cls_rungekutta : public cls_pathline_integration {
 public:
  using cls_pathline_integration::cls_pathline_integration;
  std::int32_t step(cls_particle& particle, double largest_step, double& vx, double& vy, double& vz,
                    double& vx_disp, double& vy_disp, double& vz_disp) override;
};

// The Dormand-Prince 5(4) embedded pair: advances with the fifth-order
// result and controls the step with its difference to the fourth-order one.
// A particle that the flow carries out through the model's edge ends its
// step with an Euler step, as with step doubling (at_model_edge).
class cls_DOPRI : public cls_pathline_integration {
 public:
  cls_DOPRI(cls_flowmodel* flow_model, double step_error, double stagnation_dt, double euler_dt, bool dispersion,
            bool retard, std::int32_t thread_index);
  std::int32_t step(cls_particle& particle, double largest_step, double& vx, double& vy, double& vz,
                    double& vx_disp, double& vy_disp, double& vz_disp) override;

  // Stage coefficients, row by row.
  double a21, a31, a32, a41, a42, a43, a51, a52, a53, a54, a61, a62, a63, a64, a65;
  // Fifth-order weights (b2 and b7 are 0).
  double b1, b3, b4, b5, b6;
  // Fifth-order minus fourth-order weights (e2 is 0).
  double e1, e3, e4, e5, e6, e7;
};

// The velocity of cell c at (x, y, local z) into vx, vy, vz; a cell without
// a velocity method gives 0.
void cell_velocity(cls_cell* c, double x, double y, double z, double& vx, double& vy, double& vz);

// The velocity at a stage point of a step that started in `start`: the
// point's cell from the start cell's layer down (false when there is none),
// its z turned into a local elevation of a cell below the start cell when
// the lookup went down, clamped to [0, 1] for the call.
bool stage_velocity(const point& p, cls_cell* start, cls_flowmodel* flow_model, double& vx, double& vy,
                    double& vz);

// One classic fourth-order Runge-Kutta step of h from s in cell c with the
// first-stage velocity (vx1, vy1, vz1); false (out untouched) when a stage
// point has no cell.
bool rk4_step(const point& s, cls_cell* c, double vx1, double vy1, double vz1, double h, point& out,
              cls_flowmodel* flow_model);

// The cell of a stage point and the local elevation for its velocity, as
// stage_velocity finds them (false when the point has no cell).
bool stage_cell(const point& p, cls_cell* start, cls_flowmodel* flow_model, cls_cell*& at, double& z);

// What rk4_full_and_half knows of the half step.
enum class half_step_outcome {
  ok,       // made: `half` holds its end
  outside,  // a stage point has no cell (rk4_step would give false)
  unknown,  // not made
};

// rk4_step of h into full, and with it, where that changes nothing,
// rk4_step of h / 2 into half: the stages of the two steps go side by side
// (their series derivatives computed together), each with exactly
// rk4_step's arithmetic. A stage of the half step whose cell has not been
// set up for the step yet would be that cell's first query before the full
// step's later stages, which rk4_step's order has first: there the half step
// is left unknown, and the caller makes it after the full step. False (full
// and half untouched) when a stage point of the full step has no cell.
bool rk4_full_and_half(const point& s, cls_cell* c, double vx1, double vy1, double vz1, double h, point& full,
                       point& half, half_step_outcome& half_outcome, cls_flowmodel* flow_model);
