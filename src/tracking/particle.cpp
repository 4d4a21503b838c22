#include "tracking/particle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "flowmodels/time_step.h"

namespace {

constexpr double tiny = tracking_epsilon_squared;

// Inactive cells (ibound 0) and dry ones (bottom above the saturated top)
// stop a dispersive particle's vertical motion at their face.
bool open_for_dispersion(const cls_cell* c) {
  return c != nullptr && c->ibound != 0 && !(c->saturated_top < c->bottom);
}

cls_cell* first_of(const cell_list& cells) { return cells.empty() ? nullptr : cells.front(); }

// A local elevation outside the cell (only a starting location can give
// one) is put on the nearest face: the face fractions of the moves assume
// 0 <= z <= 1.
double inside_cell(double z) { return std::clamp(z, 0.0, 1.0); }

// Between two closed faces the vertical dispersive motion turns back at
// each: a zigzag whose end is known in closed form. A step that would cross
// the cell more often than this is taken at once (a huge vertical
// dispersivity would otherwise take a pass per crossing, without end); the
// passes of an ordinary step stay as they are.
constexpr double most_crossings_passed_one_by_one = 1000.0;

// The local elevation reached by a motion that starts at z and runs a
// signed distance d (in local units) between closed faces at 0 and 1,
// turning back at each.
double between_closed_faces(double z, double d) {
  double q = std::fmod(z + d, 2.0);
  if (q < 0.0) q += 2.0;
  return q <= 1.0 ? q : 2.0 - q;
}

}  // namespace

particle_fault_handler report_particle_fault = print_particle_fault;

std::string particle_fault_text(particle_fault fault) {
  const char* contact = "the kor-VANTEXI maintainers";
  if (fault == particle_fault::null_cell)
    return std::string("ugghhhh - cell is null for moving particle. email ") + contact + " if you are reading this.";
  return std::string("ugghhhh - advect+disp carries me past cell top or bot. email ") + contact +
         " if you are reading this.";
}

void print_particle_fault(particle_fault fault) {
  std::cout << particle_fault_text(fault) << std::endl;
  std::getchar();
}

cls_particle::cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
                           double initial_step)
    : id(id),
      cell(cell),
      location(x + tracking_epsilon, y + tracking_epsilon, z, release_time),
      start_location(x + tracking_epsilon, y + tracking_epsilon, z, release_time),
      next_step(initial_step),
      last_step(initial_step),
      release_time(release_time),
      backward(initial_step < 0.0) {}

cls_particle::cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
                           double initial_step, double mass)
    : cls_particle(x, y, z, release_time, cell, id, initial_step) {
  this->mass = mass;
  has_mass = true;
}

cls_particle::cls_particle(double x, double y, double z, double release_time, cls_cell* cell, std::int32_t id,
                           double initial_step, const std::vector<std::int32_t>& ints,
                           const std::vector<double>& reals, const std::vector<std::string>& texts)
    : cls_particle(x, y, z, release_time, cell, id, initial_step) {
  int_attrs = ints;
  double_attrs = reals;
  string_attrs = texts;
}

void cls_particle::move(cls_flowmodel*, double, double, double, double, double, double) {}

void cls_particle::settle(cls_flowmodel* flow_model, double x, double y, double z, int layer, double margin) {
  cell = flow_model->find_cell_from_layer_down(x, y, layer);
  if (cell != nullptr) {
    location.x = x;
    location.y = y;
    location.z = z;
  }
  // The end the move computed is checked, not the location: a particle that
  // left the model keeps its previous place, which for a start outside its
  // cell is outside it without any fault of the move.
  if (z < -margin || z > 1.0 + margin) report_particle_fault(particle_fault::outside_cell);
}

double cls_particle::global_z() const {
  return cell->bottom + location.z * (cell->saturated_top - cell->bottom);
}

cls_cell* cls_particle::vertical_passage() const {
  if (cell == nullptr) return nullptr;
  // The direction of travel in tracking time; the sign of next_step is not
  // used, as a step may have shrunk to 0.
  const double m = (vz_adv + vz_disp) * direction();
  if (location.z < tracking_epsilon && m < 0.0) return first_of(cell->lower_neighbours);
  if (location.z > 1.0 - tracking_epsilon && m > 0.0) return first_of(cell->upper_neighbours);
  return nullptr;
}

void cls_particle::cross_vertical_face(double initial_step) {
  cls_cell* next = vertical_passage();
  if (next == nullptr) return;
  location.z = location.z < tracking_epsilon ? 1.0 : 0.0;
  cell = next;
  next_step = initial_step;
}

void cls_particle_advection::move(cls_flowmodel* flow_model, double vx, double vy, double vz, double, double,
                                  double) {
  double dt = last_step;
  vx_adv = vx;
  vy_adv = vy;
  vz_adv = vz;
  last_step = 0.0;
  if (cell == nullptr) {
    if (std::fabs(dt) > tiny) report_particle_fault(particle_fault::null_cell);
    return;
  }
  double x = location.x;
  double y = location.y;
  double z = inside_cell(location.z);
  if (std::fabs(dt) > tiny) {
    const double z1 = z + vz * dt;
    double z_end;
    if (z1 < 0.0) {
      dt = z > tiny ? -z / vz : 0.0;
      z_end = z > tiny ? 0.0 : z;
    } else if (z1 > 1.0) {
      dt = z < 1.0 - tiny ? (1.0 - z) / vz : 0.0;
      z_end = z < 1.0 - tiny ? 1.0 : z;
    } else {
      z_end = z1;
    }
    x += vx * dt;
    y += vy * dt;
    z = z_end;  // a move cut at a face ends exactly on it
    location.value += dt;
    last_step = dt;
  }
  settle(flow_model, x, y, z, cell->layer, tracking_epsilon);
}

void cls_particle_dispersion::move(cls_flowmodel* flow_model, double vx, double vy, double vz, double vxd,
                                   double vyd, double vzd) {
  double dt = last_step;
  vx_adv = vx;
  vy_adv = vy;
  vz_adv = vz;
  vx_disp = vxd;
  vy_disp = vyd;
  vz_disp = vzd;
  if (cell == nullptr) {
    last_step = 0.0;
    if (std::fabs(dt) > tiny) report_particle_fault(particle_fault::null_cell);
    return;
  }
  cls_cell* working = cell;
  double x = location.x;
  double y = location.y;
  double z = inside_cell(location.z);
  double vz_d = vzd;

  // A particle on a face that the combined motion leaves: through it at once
  // when the cell beyond is open, else the dispersive part turns back.
  if (std::fabs(vzd) > tiny) {
    const double w = (vz + vzd) * direction();
    if (w < 0.0 && std::fabs(z) < tiny) {
      cls_cell* below = first_of(working->lower_neighbours);
      if (open_for_dispersion(below)) {
        working = below;
        z = 1.0;
      }
    } else if (w > 0.0 && std::fabs(z - 1.0) < tiny) {
      cls_cell* above = first_of(working->upper_neighbours);
      if (above != nullptr) {
        if (open_for_dispersion(above)) {
          working = above;
          z = 0.0;
        } else {
          vz_d = -vzd;
        }
      }
    }
  }

  last_step = 0.0;
  double r = dt;
  double va = vz;
  double s = -vz_d;
  while (std::fabs(r) > tiny) {
    s = -s;
    const double u = va + s;
    if (va == 0.0 && std::fabs(u * r) > most_crossings_passed_one_by_one &&
        !open_for_dispersion(first_of(working->lower_neighbours)) &&
        !open_for_dispersion(first_of(working->upper_neighbours))) {
      z = between_closed_faces(z, u * r);
      x += (vx + vxd) * r;
      y += (vy + vyd) * r;
      location.value += r;
      last_step += r;
      break;
    }
    const double z1 = z + u * r;
    double covered = r;
    double rest = 0.0;
    double z_end = z1;
    bool blocked = false;
    if (z1 < 0.0 || z1 > 1.0) {
      const bool down = z1 < 0.0;
      const double g = (down ? -z : 1.0 - z) / (u * r);
      covered = g * r;
      z_end = down ? 0.0 : 1.0;
      if (!open_for_dispersion(first_of(down ? working->lower_neighbours : working->upper_neighbours))) {
        rest = r - covered;
        blocked = true;
      }
    }
    x += (vx + vxd) * covered;
    y += (vy + vyd) * covered;
    z = z_end;
    location.value += covered;
    last_step += covered;
    r = rest;
    if (blocked) va = 0.0;
  }

  // The dispersive passes may end a little further off the faces.
  settle(flow_model, x, y, z, working->layer, 0.001);
}

double remaining_time(const cls_particle& particle, const time_step_record& step) {
  return particle.backward ? particle.location.value - step.start_time : step.TOTIM - particle.location.value;
}
