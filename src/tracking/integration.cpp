#include "tracking/integration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cells/bhlt_velocity.h"
#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "tracking/dispersion.h"
#include "tracking/particle.h"

namespace {

// Step control shared by both schemes.
constexpr double well_tolerance_factor = 0.01;
constexpr double failed_error = 1.1;
constexpr double safety = 0.9;
constexpr double exponent = 0.2;
constexpr double largest_growth = 4.0;
// The error given to an Euler step.
constexpr double euler_error = 0.5;

// Step-doubling only.
constexpr double lowest_local_z = -0.01;
constexpr double highest_local_z = 1.01;

double shrunk(double dt, double error) { return dt * safety / std::pow(error, exponent); }

// Below this error the step after an accepted one is always the largest
// growth: error^exponent < 0.2187 there, so dt * safety / error^exponent
// exceeds 4.11 |dt|, a margin far beyond the roundings of pow, the product
// and the quotient. Such steps skip the pow whose result the growth limit
// would throw away (the limit's own 0.9 / 4 = 0.225 lies at an error of
// 5.77e-4). Steps far from the range's ends keep subnormal and overflowing
// intermediates out of it.
constexpr double surely_largest_growth_error = 5e-4;
constexpr double smallest_plain_step = 1e-290;
constexpr double largest_plain_step = 1e290;

bool grows_fully(double dt, double error) {
  if (error == 0.0) return true;
  if (!(error > 0.0 && error < surely_largest_growth_error)) return false;
  const double size = std::fabs(dt);
  return size >= smallest_plain_step && size <= largest_plain_step;
}

bool within_band(const point& p) { return p.z > lowest_local_z && p.z < highest_local_z; }

}  // namespace

void cell_velocity(cls_cell* c, double x, double y, double z, double& vx, double& vy, double& vz) {
  if (c->velocity_function == nullptr) {
    vx = vy = vz = 0.0;
    return;
  }
  c->velocity_function(c, x, y, z, &vx, &vy, &vz);
}

bool stage_cell(const point& p, cls_cell* start, cls_flowmodel* flow_model, cls_cell*& at, double& z) {
  at = flow_model->find_cell_from_layer_down(p.x, p.y, start->layer);
  if (at == nullptr) return false;
  z = p.z;
  if (at->layer != start->layer) {
    auto below = start->vertical_neighbour.find(at->layer);
    if (below != start->vertical_neighbour.end() && below->second != nullptr) {
      const double top = start->saturated_top;
      const double bottom = start->bottom;
      const double span = top - below->second->bottom;
      // Measured from the lower cell's bottom over the height up to the
      // start cell's saturated top; a span of 0 leaves z as it is.
      if (span != 0.0) z = (bottom + z * (top - bottom) - below->second->bottom) / span;
    }
  }
  z = std::clamp(z, 0.0, 1.0);
  return true;
}

bool stage_velocity(const point& p, cls_cell* start, cls_flowmodel* flow_model, double& vx, double& vy,
                    double& vz) {
  cls_cell* at;
  double z;
  if (!stage_cell(p, start, flow_model, at, z)) return false;
  cell_velocity(at, p.x, p.y, z, vx, vy, vz);
  return true;
}

bool rk4_step(const point& s, cls_cell* c, double vx1, double vy1, double vz1, double h, point& out,
              cls_flowmodel* flow_model) {
  const double half = 0.5 * h;
  double vx2, vy2, vz2, vx3, vy3, vz3, vx4, vy4, vz4;
  if (!stage_velocity(point(s.x + half * vx1, s.y + half * vy1, s.z + half * vz1), c, flow_model, vx2, vy2, vz2))
    return false;
  if (!stage_velocity(point(s.x + half * vx2, s.y + half * vy2, s.z + half * vz2), c, flow_model, vx3, vy3, vz3))
    return false;
  if (!stage_velocity(point(s.x + h * vx3, s.y + h * vy3, s.z + h * vz3), c, flow_model, vx4, vy4, vz4))
    return false;
  const double w = h / 6.0;
  out.x = s.x + w * (vx1 + 2.0 * vx2 + 2.0 * vx3 + vx4);
  out.y = s.y + w * (vy1 + 2.0 * vy2 + 2.0 * vy3 + vy4);
  out.z = s.z + w * (vz1 + 2.0 * vz2 + 2.0 * vz3 + vz4);
  return true;
}

namespace {

// The end of a classic Runge-Kutta step of h from s with the velocities of
// its four stages, as rk4_step works it out.
void rk4_end(const point& s, const double (&v)[4][3], double h, point& out) {
  const double w = h / 6.0;
  out.x = s.x + w * (v[0][0] + 2.0 * v[1][0] + 2.0 * v[2][0] + v[3][0]);
  out.y = s.y + w * (v[0][1] + 2.0 * v[1][1] + 2.0 * v[2][1] + v[3][1]);
  out.z = s.z + w * (v[0][2] + 2.0 * v[1][2] + 2.0 * v[2][2] + v[3][2]);
}

}  // namespace

bool rk4_full_and_half(const point& s, cls_cell* c, double vx1, double vy1, double vz1, double h, point& full,
                       point& half, half_step_outcome& half_outcome, cls_flowmodel* flow_model) {
  half_outcome = half_step_outcome::unknown;
  const double h2 = 0.5 * h;
  // The point of stage k + 1 lies at s + reach[k] v(stage k).
  const double full_reach[3] = {0.5 * h, 0.5 * h, h};
  const double half_reach[3] = {0.5 * h2, 0.5 * h2, h2};
  double fv[4][3] = {{vx1, vy1, vz1}};
  double hv[4][3] = {{vx1, vy1, vz1}};
  bool paired = true;
  for (int k = 0; k < 3; ++k) {
    const point pf(s.x + full_reach[k] * fv[k][0], s.y + full_reach[k] * fv[k][1], s.z + full_reach[k] * fv[k][2]);
    cls_cell* cf;
    double zf;
    if (!stage_cell(pf, c, flow_model, cf, zf)) return false;
    cls_cell* ch = nullptr;
    double zh = 0.0;
    point ph;
    if (paired) {
      ph = point(s.x + half_reach[k] * hv[k][0], s.y + half_reach[k] * hv[k][1], s.z + half_reach[k] * hv[k][2]);
      if (!stage_cell(ph, c, flow_model, ch, zh)) {
        half_outcome = half_step_outcome::outside;
        paired = false;
      } else if (ch->interpolation_is_pending()) {
        // Its first query would set the cell up for the step, and the full
        // step's later stages come first in rk4_step's order: the half step
        // is left to be made after the full one.
        paired = false;
      }
    }
    if (!paired) {
      cell_velocity(cf, pf.x, pf.y, zf, fv[k + 1][0], fv[k + 1][1], fv[k + 1][2]);
    } else if (cf->velocity_function == bhlt_velocity && ch->velocity_function == bhlt_velocity) {
      bhlt_velocity_pair(cf, pf.x, pf.y, zf, fv[k + 1], ch, ph.x, ph.y, zh, hv[k + 1]);
    } else {
      cell_velocity(cf, pf.x, pf.y, zf, fv[k + 1][0], fv[k + 1][1], fv[k + 1][2]);
      cell_velocity(ch, ph.x, ph.y, zh, hv[k + 1][0], hv[k + 1][1], hv[k + 1][2]);
    }
  }
  rk4_end(s, fv, h, full);
  if (paired) {
    rk4_end(s, hv, h2, half);
    half_outcome = half_step_outcome::ok;
  }
  return true;
}

cls_pathline_integration::cls_pathline_integration(cls_flowmodel* flow_model, double step_error,
                                                   double stagnation_dt, double euler_dt, bool dispersion,
                                                   bool /*retard*/, std::int32_t thread_index)
    : flow_model(flow_model),
      stagnation_dt(stagnation_dt),
      euler_dt(euler_dt),
      euler_limit(std::max(stagnation_dt, euler_dt)),
      step_error(step_error) {
  if (dispersion)
    this->dispersion = std::make_unique<cls_dispersion_gsde>(thread_index);
  else
    this->dispersion = std::make_unique<cls_dispersion_null>();
}

cls_pathline_integration::~cls_pathline_integration() = default;

std::int32_t cls_pathline_integration::step(cls_particle&, double, double&, double&, double&, double&, double&,
                                            double&) {
  return 0;
}

double cls_pathline_integration::first_trial_step(const cls_particle& particle, double largest_step) {
  const double limit = std::fabs(largest_step);
  double dt = particle.next_step;
  if (dt == 0.0 || !std::isfinite(dt)) return particle.direction() * limit;
  if (std::fabs(dt) > limit) dt = dt < 0.0 ? -limit : limit;
  return dt;
}

double cls_pathline_integration::relative_error(double ex, double ey, double ez_local, double thickness,
                                                double tolerance) const {
  auto part = [](double difference, double extent) {
    return std::fabs(difference) / (extent > 0.0 ? extent : 1.0);
  };
  const double largest = std::max({part(ex, flow_model->x_extent), part(ey, flow_model->y_extent),
                                   part(thickness * ez_local, flow_model->vertical_extent)});
  if (std::isnan(largest)) return failed_error;
  if (largest == 0.0) return 0.0;
  if (!(tolerance > 0.0)) return std::numeric_limits<double>::infinity();
  return largest / tolerance;
}

bool cls_pathline_integration::at_model_edge(const point& s, double dt, double vx, double vy) {
  const double speed = std::hypot(vx, vy);
  if (!(speed > 0.0)) return false;
  constexpr double ulps = 64.0 * std::numeric_limits<double>::epsilon();
  const double resolution = std::max(tracking_epsilon, ulps * std::max(std::fabs(s.x), std::fabs(s.y)));
  return std::fabs(dt) * speed <= resolution;
}

void cls_pathline_integration::euler_point(const point& s, double dt, double vx, double vy, double vz, point& out) {
  out.x = s.x + dt * vx;
  out.y = s.y + dt * vy;
  out.z = s.z + dt * vz;
}

void cls_pathline_integration::finish_step(cls_particle& particle, const point& start, const point& end, double dt,
                                           double error, double& vx, double& vy, double& vz, double& vx_disp,
                                           double& vy_disp, double& vz_disp) {
  double next = dt;
  if (grows_fully(dt, error)) {
    next = largest_growth * dt;
  } else {
    if (error > 0.0) next = shrunk(dt, error);
    if (std::fabs(next) > std::fabs(largest_growth * dt)) next = largest_growth * dt;
  }
  particle.next_step = next;
  if (dt != 0.0) {
    vx = (end.x - start.x) / dt;
    vy = (end.y - start.y) / dt;
    vz = (end.z - start.z) / dt;
  } else {
    vx = vy = vz = 0.0;
  }
  particle.last_step = dt;
  if (!particle.cell->well_flag && dt != 0.0)
    dispersion->displace(flow_model, particle, std::fabs(dt), vx_disp, vy_disp, vz_disp);
}

cls_pathline_integration::step_start cls_pathline_integration::begin_step(cls_particle& particle,
                                                                           double largest_step, double& vx_disp,
                                                                           double& vy_disp, double& vz_disp) const {
  vx_disp = vy_disp = vz_disp = 0.0;
  cls_cell* c = particle.cell;
  const point& s = particle.location;
  step_start start{c,
                   s,
                   c->well_flag ? step_error * well_tolerance_factor : step_error,
                   c->saturated_top - c->bottom,
                   first_trial_step(particle, largest_step),
                   0.0,
                   0.0,
                   0.0};
  cell_velocity(c, s.x, s.y, s.z, start.vx, start.vy, start.vz);
  return start;
}

std::int32_t cls_rungekutta::step(cls_particle& particle, double largest_step, double& vx, double& vy, double& vz,
                                  double& vx_disp, double& vy_disp, double& vz_disp) {
  const step_start start = begin_step(particle, largest_step, vx_disp, vy_disp, vz_disp);
  cls_cell* c = start.cell;
  const point& s = start.at;
  const double tolerance = start.tolerance;
  const double thickness = start.thickness;
  const double vx1 = start.vx, vy1 = start.vy, vz1 = start.vz;
  double dt = start.dt;
  point result(s);

  double error;
  for (;;) {
    error = failed_error;
    if (std::fabs(dt) > euler_limit && std::fabs(dt) > smallest_step) {
      point full, half, two_halves;
      // The attempt fails when a point has no cell (outside) or leaves the
      // band of local elevations.
      bool ok = false;
      // The full step and the first half step do not depend on each other:
      // their stages are made side by side where that keeps rk4_step's
      // results and order of set-ups.
      half_step_outcome known_half;
      bool outside = !rk4_full_and_half(s, c, vx1, vy1, vz1, dt, full, half, known_half, flow_model);
      if (!outside && within_band(full)) {
        outside = known_half == half_step_outcome::unknown
                      ? !rk4_step(s, c, vx1, vy1, vz1, 0.5 * dt, half, flow_model)
                      : known_half == half_step_outcome::outside;
        cls_cell* half_cell = nullptr;
        if (!outside && within_band(half)) {
          half_cell = flow_model->find_cell_in_layer(half.x, half.y, c->layer);
          outside = half_cell == nullptr;
        }
        if (half_cell != nullptr) {
          double hx, hy, hz;
          cell_velocity(half_cell, half.x, half.y, half.z, hx, hy, hz);
          ok = rk4_step(half, half_cell, hx, hy, hz, 0.5 * dt, two_halves, flow_model) &&
               flow_model->find_cell_from_layer_down(two_halves.x, two_halves.y, c->layer) != nullptr &&
               flow_model->find_cell_from_layer_down(full.x, full.y, c->layer) != nullptr;
          outside = !ok;
        }
      }
      if (outside && at_model_edge(s, dt, vx1, vy1)) {
        euler_point(s, dt, vx1, vy1, vz1, result);
        error = euler_error;
        break;
      }
      if (ok) {
        const double dx = two_halves.x - full.x;
        const double dy = two_halves.y - full.y;
        const double dz = two_halves.z - full.z;
        error = relative_error(dx, dy, dz, thickness, tolerance);
        if (!(error > 1.0)) {
          result.x = two_halves.x + dx / 15.0;
          result.y = two_halves.y + dy / 15.0;
          result.z = two_halves.z + dz / 15.0;
          break;
        }
      }
      dt = shrunk(dt, error);
      continue;
    }
    // Very short steps: one explicit Euler step. A step shorter than EULER_DT
    // is lengthened to it, within the largest step.
    if (euler_dt >= std::fabs(dt)) {
      dt = particle.direction() * std::min(euler_dt, std::fabs(largest_step));
      euler_point(s, dt, vx1, vy1, vz1, result);
      error = euler_error;
    } else {
      // Longer than EULER_DT but not than STAGNATION_DT, or shrunk to the
      // smallest step: the particle stays where it is (never at the point of
      // a rejected attempt) and the termination rules see the short step.
      dt = shrunk(dt, failed_error);
    }
    break;
  }
  finish_step(particle, s, result, dt, error, vx, vy, vz, vx_disp, vy_disp, vz_disp);
  return 1;
}

cls_DOPRI::cls_DOPRI(cls_flowmodel* flow_model, double step_error, double stagnation_dt, double euler_dt,
                     bool dispersion, bool retard, std::int32_t thread_index)
    : cls_pathline_integration(flow_model, step_error, stagnation_dt, euler_dt, dispersion, retard, thread_index),
      a21(1.0 / 5.0),
      a31(3.0 / 40.0),
      a32(9.0 / 40.0),
      a41(44.0 / 45.0),
      a42(-56.0 / 15.0),
      a43(32.0 / 9.0),
      a51(19372.0 / 6561.0),
      a52(-25360.0 / 2187.0),
      a53(64448.0 / 6561.0),
      a54(-212.0 / 729.0),
      a61(9017.0 / 3168.0),
      a62(-355.0 / 33.0),
      a63(46732.0 / 5247.0),
      a64(49.0 / 176.0),
      a65(-5103.0 / 18656.0),
      b1(35.0 / 384.0),
      b3(500.0 / 1113.0),
      b4(125.0 / 192.0),
      b5(-2187.0 / 6784.0),
      b6(11.0 / 84.0),
      e1(35.0 / 384.0 - 5179.0 / 57600.0),
      e3(500.0 / 1113.0 - 7571.0 / 16695.0),
      e4(125.0 / 192.0 - 393.0 / 640.0),
      e5(-2187.0 / 6784.0 + 92097.0 / 339200.0),
      e6(11.0 / 84.0 - 187.0 / 2100.0),
      e7(-1.0 / 40.0) {}

std::int32_t cls_DOPRI::step(cls_particle& particle, double largest_step, double& vx, double& vy, double& vz,
                             double& vx_disp, double& vy_disp, double& vz_disp) {
  const step_start start = begin_step(particle, largest_step, vx_disp, vy_disp, vz_disp);
  cls_cell* c = start.cell;
  const point& s = start.at;
  double dt = start.dt;
  point result(s);

  // k[stage][component]
  double k[7][3] = {{start.vx, start.vy, start.vz}};
  const double a[6][6] = {{a21}, {a31, a32}, {a41, a42, a43}, {a51, a52, a53, a54}, {a61, a62, a63, a64, a65},
                          {b1, 0.0, b3, b4, b5, b6}};
  const double e[7] = {e1, 0.0, e3, e4, e5, e6, e7};

  double error;
  for (;;) {
    error = failed_error;
    if (!(std::fabs(dt) > smallest_step)) {
      // Gives up: the particle stays where it is, never at the point of a
      // rejected attempt.
      dt = shrunk(dt, failed_error);
      break;
    }
    bool ok = true;
    point p(s);
    for (int stage = 1; stage < 7 && ok; ++stage) {
      double sum[3] = {0.0, 0.0, 0.0};
      for (int j = 0; j < stage; ++j)
        for (int i = 0; i < 3; ++i) sum[i] += a[stage - 1][j] * k[j][i];
      p.x = s.x + dt * sum[0];
      p.y = s.y + dt * sum[1];
      p.z = s.z + dt * sum[2];
      ok = stage_velocity(p, c, flow_model, k[stage][0], k[stage][1], k[stage][2]);
    }
    if (!ok && at_model_edge(s, dt, start.vx, start.vy)) {
      // A stage point outside every cell, the particle at the model's edge.
      euler_point(s, dt, start.vx, start.vy, start.vz, result);
      error = euler_error;
      break;
    }
    if (ok) {
      double err[3] = {0.0, 0.0, 0.0};
      for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 3; ++i) err[i] += e[j] * k[j][i];
      error = relative_error(dt * err[0], dt * err[1], dt * err[2], start.thickness, start.tolerance);
      if (!(error > 1.0)) {
        // The stage-7 point is the fifth-order result, in c's local z.
        result.x = p.x;
        result.y = p.y;
        result.z = p.z;
        break;
      }
    }
    dt = shrunk(dt, error);
  }
  finish_step(particle, s, result, dt, error, vx, vy, vz, vx_disp, vy_disp, vz_disp);
  return 1;
}
