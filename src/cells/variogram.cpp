#include "cells/variogram.h"

#include <algorithm>
#include <cmath>

#include "shell/switches.h"

namespace {

constexpr double degrees_to_radians = kvtxi_pi / 180.0;

}  // namespace

variogram::variogram(double distance) : range(1.9 * distance), sill(1.9 * distance) {
  rotation = make_rotation(azimuth, dip, rake, anisotropy_1, anisotropy_2);
}

variogram::rotation_matrix variogram::make_rotation(double azimuth, double dip, double rake,
                                                    double anisotropy_1, double anisotropy_2) {
  // The azimuth is measured clockwise from north; alpha is the mathematical
  // angle from the x axis.
  const double alpha = (azimuth >= 0.0 && azimuth < 270.0) ? (90.0 - azimuth) * degrees_to_radians
                                                           : (450.0 - azimuth) * degrees_to_radians;
  const double beta = -dip * degrees_to_radians;
  const double theta = rake * degrees_to_radians;
  const double f1 = 1.0 / std::max(anisotropy_1, float_epsilon);
  const double f2 = 1.0 / std::max(anisotropy_2, float_epsilon);

  const double sa = std::sin(alpha), ca = std::cos(alpha);
  const double sb = std::sin(beta), cb = std::cos(beta);
  const double st = std::sin(theta), ct = std::cos(theta);

  rotation_matrix r;
  r[0] = {cb * ca, cb * sa, -sb};
  r[1] = {f1 * (-ct * sa + st * sb * ca), f1 * (ct * ca + st * sb * sa), f1 * (st * cb)};
  r[2] = {f2 * (st * sa + ct * sb * ca), f2 * (-st * ca + ct * sb * sa), f2 * (ct * cb)};
  return r;
}

double variogram::covariance(double x1, double y1, double z1, double x2, double y2, double z2) const {
  const double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  double h2 = 0.0;
  for (const auto& row : rotation) {
    const double c = row[0] * dx + row[1] * dy + row[2] * dz;
    h2 += c * c;
  }
  // Points closer than the tracker's tolerance are the same point.
  if (h2 < float_epsilon * float_epsilon) return sill;
  // Not clipped at zero: points farther apart than the sill covary negatively.
  return sill - std::sqrt(h2);
}
