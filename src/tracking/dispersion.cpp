#include "tracking/dispersion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "tracking/integration.h"
#include "tracking/particle.h"

double cls_dispersion::displace(cls_flowmodel*, const cls_particle&, double, double&, double&, double&) {
  return 0.0;
}

double cls_dispersion_null::displace(cls_flowmodel*, const cls_particle&, double, double&, double&, double&) {
  return 0.0;
}

std::unique_ptr<std::mt19937_64> seeded_engine(const std::string& text, std::int32_t worker) {
  const std::string seed_text = text + std::to_string(worker);
  std::vector<std::uint32_t> values;
  values.reserve(seed_text.size());
  for (char c : seed_text) values.push_back(static_cast<unsigned char>(c));
  std::seed_seq sequence(values.begin(), values.end());
  return std::make_unique<std::mt19937_64>(sequence);
}

cls_dispersion_gsde::cls_dispersion_gsde(std::int32_t worker) {
  // The trailing blank of the first text is part of its seed.
  particle_engine = seeded_engine("kor-VANTEXI particle ", worker);
  second_term_engine = seeded_engine("kor-VANTEXI second term", worker);
  first_term_x_engine = seeded_engine("kor-VANTEXI first term x", worker);
  first_term_y_engine = seeded_engine("kor-VANTEXI first term y", worker);
  first_term_z_engine = seeded_engine("kor-VANTEXI first term z", worker);
  second_term_x_engine = seeded_engine("kor-VANTEXI second term x", worker);
  second_term_y_engine = seeded_engine("kor-VANTEXI second term y", worker);
  second_term_z_engine = seeded_engine("kor-VANTEXI second term z", worker);
}

double polar_normal::operator()(std::mt19937_64& engine) {
  if (kept_available) {
    kept_available = false;
    return kept;
  }
  constexpr double two_to_minus_64 = 1.0 / 18446744073709551616.0;
  double u;
  double v;
  double s;
  do {
    u = 2.0 * (static_cast<double>(engine()) * two_to_minus_64) - 1.0;
    v = 2.0 * (static_cast<double>(engine()) * two_to_minus_64) - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);  // s = 0 would give ln 0
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  kept = v * f;
  kept_available = true;
  return u * f;
}

void dispersive_displacement(const cls_cell& c, double vx, double vy, double vz, double xi1, double xi2,
                             double xi3, double& dx, double& dy, double& dz) {
  const double Vz = (c.saturated_top - c.bottom) * vz;
  const double h2 = vx * vx + vy * vy;
  const double h = std::sqrt(h2);
  const double V = std::sqrt(h2 + Vz * Vz);
  if (!(V > 0.0) || !(h > 0.0)) {
    dx = dy = dz = 0.0;
    return;
  }
  // A negative dispersivity has no meaning; it counts as none rather than
  // turning the position into not-a-number.
  const double dl = std::max(c.dl, 0.0);
  const double dth = std::max(c.dth, 0.0);
  const double dtv = std::max(c.dtv, 0.0);
  const double aL = std::sqrt(2.0 * dl * V);
  const double aTV = std::sqrt(2.0 * dtv * V);
  // Horizontal transverse coefficient: the dispersivity seen across the flow
  // in the horizontal blends from dth (horizontal flow) to dtv (vertical
  // flow) with the squared direction cosines, 2 (dth h^2 + dtv Vz^2) / V,
  // which is 2 dth V when Vz = 0 and has the dimension of the other terms.
  const double cTH = std::sqrt(2.0 * (dth * h2 + dtv * Vz * Vz) / V);
  const double l = aL * xi1 / V;
  const double tv = aTV * xi2 * Vz / (V * h);
  const double th = cTH * xi3 / h;
  dx = vx * l - vx * tv - vy * th;
  dy = vy * l - vy * tv + vx * th;
  dz = Vz * l + (h / V) * aTV * xi2;
}

double cls_dispersion_gsde::displace(cls_flowmodel* flow_model, const cls_particle& particle, double t,
                                     double& vx_disp, double& vy_disp, double& vz_disp) {
  cls_cell* c = particle.cell;
  const double thickness = c->saturated_top - c->bottom;
  // A cell without saturated thickness has no room to disperse in, and a
  // step without length no displacement.
  if (!(thickness > 0.0) || !(t > 0.0)) return thickness;

  polar_normal normal;
  const double xi1 = normal(*first_term_x_engine);
  const double xi2 = normal(*first_term_y_engine);
  const double xi3 = normal(*first_term_z_engine);

  const point& at = particle.location;
  double vx, vy, vz;
  cell_velocity(c, at.x, at.y, at.z, vx, vy, vz);
  double dx, dy, dz;
  dispersive_displacement(*c, vx, vy, vz, xi1, xi2, xi3, dx, dy, dz);
  const double root_t = std::sqrt(t);
  const double xp = at.x + dx * root_t;
  const double yp = at.y + dy * root_t;
  const double zp = at.z + dz * root_t / thickness;
  cls_cell* predicted = flow_model->find_cell_from_layer_down(xp, yp, c->layer);
  if (predicted == nullptr || predicted->ibound == 0) return thickness;

  const double xi4 = normal(*second_term_x_engine);
  const double xi5 = normal(*second_term_y_engine);
  const double xi6 = normal(*second_term_z_engine);
  cell_velocity(predicted, xp, yp, std::clamp(zp, 0.0, 1.0), vx, vy, vz);
  dispersive_displacement(*predicted, vx, vy, vz, xi4, xi5, xi6, dx, dy, dz);
  vx_disp += dx * root_t / t;
  vy_disp += dy * root_t / t;
  vz_disp += dz * root_t / (t * thickness);
  return thickness;
}
