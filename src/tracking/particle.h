#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells/point.h"

class cls_cell;
class cls_flowmodel;
class drift_list;
struct time_step_record;

// Position and time tolerances of the tracking: 2^-23 and its square.
inline constexpr double tracking_epsilon = 1.0 / 8388608.0;
inline constexpr double tracking_epsilon_squared = 1.0 / 70368744177664.0;

// One tracked parcel of water: its place in a cell, its time, the velocities
// of its last move and its termination state. The location's z is the local
// elevation in the cell (0 at its bottom, 1 at its saturated top) and its
// fourth value the particle's time.
//
// A sub-step of a worker is: the integrator stores its step in last_step and
// hands back velocities; move() applies them within the cell and finds the
// cell the particle ends in; check_termination() decides whether it stops;
// if not, cross_vertical_face() passes it through a horizontal face it has
// reached.
class cls_particle {
 public:
  cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
               double initial_step);
  cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
               double initial_step, double mass);
  cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
               double initial_step, const std::vector<std::int32_t>& ints, const std::vector<double>& reals,
               const std::vector<std::string>& texts);
  virtual ~cls_particle() = default;
  cls_particle(const cls_particle&) = delete;
  cls_particle& operator=(const cls_particle&) = delete;

  // Moves the particle over last_step with the given velocities (vx, vy in
  // model units per unit time; vz and vz_disp in local elevation units per
  // unit time) and finds its new cell. Nothing in this class.
  virtual void move(cls_flowmodel* flow_model, double vx, double vy, double vz, double vx_disp, double vy_disp,
                    double vz_disp);

  // The ordered termination rules; true when the particle has stopped.
  // The flow model serves the drift rule: a capture that puts the particle
  // back on the crossing point also moves its time and cell there. It may be
  // null when no drift list is given. `stalled`: the particle's recent
  // steps have carried it to and fro about one place (progress_watch); it
  // stagnates as after a step no longer than STAGNATION_DT.
  bool check_termination(double capture_radius, const drift_list* drifts, double stagnation_dt,
                         cls_flowmodel* flow_model, bool stalled = false);

  // After a sub-step that did not end the particle: into the cell above or
  // below when it lies on its top or bottom face and moves out through it.
  void cross_vertical_face(double initial_step);

  // The cell a face crossing would enter now, or null.
  cls_cell* vertical_passage() const;

  // Elevation: bottom + local z x saturated thickness of the cell.
  double global_z() const;

  // +1 forward, -1 backward.
  double direction() const { return backward ? -1.0 : 1.0; }

  std::int32_t id;
  cls_cell* cell;
  point location;
  point start_location;
  double vx_adv = 0.0;
  double vy_adv = 0.0;
  double vz_adv = 0.0;
  double next_step;
  double last_step;
  double vx_disp = 0.0;
  double vy_disp = 0.0;
  double vz_disp = 0.0;
  double release_time;
  double mass = 0.0;
  bool terminated = false;
  bool has_mass = false;
  std::string status = "Interim";
  std::vector<std::int32_t> int_attrs;
  std::vector<double> double_attrs;
  std::vector<std::string> string_attrs;

  // Tracking direction, fixed at creation from the sign of the initial step.
  // Steps may shrink to 0 (a move cut at a face, a capture at the start of a
  // move), so their sign cannot be trusted to tell it.
  bool backward;
  // Sub-steps in a row that made no progress in time; a particle that keeps
  // passing faces without moving is stopped instead of looping for ever.
  std::int32_t stalled_substeps = 0;

 protected:
  // The end of a move: the cell is the first containing (x, y) from the
  // given layer down; in one the location takes (x, y, z), outside every
  // cell it keeps its previous place (its time has moved on). A move that
  // ends at a local z beyond the cell by more than the margin is reported as
  // a fault.
  void settle(cls_flowmodel* flow_model, double x, double y, double z, int layer, double margin);

 private:
  template <class Capture>
  bool apply_rules(double capture_radius, double stagnation_dt, cls_flowmodel* flow_model, bool stalled,
                   Capture&& capture);
};

// Moves with the advective velocity alone.
class cls_particle_advection : public cls_particle {
 public:
  using cls_particle::cls_particle;
  void move(cls_flowmodel* flow_model, double vx, double vy, double vz, double vx_disp, double vy_disp,
            double vz_disp) override;
};

// Moves with the advective velocity plus a random-walk dispersive velocity.
class cls_particle_dispersion : public cls_particle {
 public:
  using cls_particle::cls_particle;
  void move(cls_flowmodel* flow_model, double vx, double vy, double vz, double vx_disp, double vy_disp,
            double vz_disp) override;
};

// The time a particle still has to travel in a time step, in its tracking
// direction: back to the step's start or on to its end. The direction comes
// from the particle's backward flag, never from the sign of its last step,
// which a face or a capture may have cut to 0.
double remaining_time(const cls_particle& particle, const time_step_record& step);

// The two faults that only an error inside the tracking can cause.
enum class particle_fault { null_cell, outside_cell };

// Reports such a fault: by default one line on standard output, then it
// waits for one key. Replaceable (tests count the reports instead).
using particle_fault_handler = void (*)(particle_fault fault);
extern particle_fault_handler report_particle_fault;
void print_particle_fault(particle_fault fault);
std::string particle_fault_text(particle_fault fault);
