#include "cells/drift.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <utility>

#include "shell/switches.h"

namespace {

constexpr double four_pi = 12.566370614359172;

// ln |a + i b| without losing tiny or huge moduli to the squares.
double log_modulus(double a, double b) {
  const double s = a * a + b * b;
  if (s >= DBL_MIN && s <= DBL_MAX) return 0.5 * std::log(s);
  return std::log(std::hypot(a, b));
}

// t ln|w| for the modulus of w = (a, b) when t vanishes with w: its limit 0
// where w is exactly 0 (x ln x tends to 0), instead of 0 times minus infinity.
double times_log_modulus(double t, double a, double b) {
  if (a == 0.0 && b == 0.0) return 0.0;
  return t * log_modulus(a, b);
}

// Potential at (x, y) of one segment carrying the given strength per unit
// length, written with Z = u + i v, the point in the segment's own frame (the
// first end at -1, the second at +1):
//   strength L / (4 pi) Re[(Z + 1) ln(Z + 1) - (Z - 1) ln(Z - 1) + 2 ln(L / 2) - 2].
double segment_potential(const segment& s, double strength, double x, double y) {
  const point& a = *s.start;
  const point& b = *s.end;
  const double length = a.distance(b);
  const double hx = (b.x - a.x) / 2, hy = (b.y - a.y) / 2;
  // A segment of zero length carries no discharge: its potential is the limit
  // of L ln L, which is 0.
  if (!(length > 0.0) || (hx == 0.0 && hy == 0.0)) return 0.0;
  const std::complex<double> z =
      std::complex<double>(x - (a.x + b.x) / 2, y - (a.y + b.y) / 2) / std::complex<double>(hx, hy);
  double u = z.real();
  const double v = z.imag();
  // Off the second end, where the logarithm is singular.
  if (std::hypot(u - 1, v) < float_epsilon) u += float_epsilon;
  const double bracket = times_log_modulus(u + 1, u + 1, v) - times_log_modulus(u - 1, u - 1, v) +
                         v * (std::atan2(v, u - 1) - std::atan2(v, u + 1)) + 2 * std::log(length / 2) - 2;
  return strength * length / four_pi * bracket;
}

// Whether the path from A to B crosses the segment from S1 to S2, ends
// included; on a crossing writes the point C = S1 + s (S2 - S1). Parallel
// lines and a path or a segment of zero length never cross.
bool crossing(double ax, double ay, double bx, double by, const segment& seg, double& cx, double& cy) {
  const point& s1 = *seg.start;
  const point& s2 = *seg.end;
  const double rx = bx - ax, ry = by - ay;
  const double sx = s2.x - s1.x, sy = s2.y - s1.y;
  const double denominator = rx * sy - ry * sx;
  if (denominator == 0.0) return false;
  const double qx = s1.x - ax, qy = s1.y - ay;
  const double t = (qx * sy - qy * sx) / denominator;  // along the path
  const double s = (qx * ry - qy * rx) / denominator;  // along the segment
  if (!(t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0)) return false;
  cx = s1.x + s * sx;
  cy = s1.y + s * sy;
  return true;
}

}  // namespace

cls_uk_drift::cls_uk_drift(double strength, std::string name) : strength(strength), name(std::move(name)) {}

cls_uk_drift::~cls_uk_drift() = default;

double cls_uk_drift::value_at(double, double) const { return 0.0; }

void cls_uk_drift::location(double&, double&) const {}

std::unique_ptr<polygon> cls_uk_drift::capture_polygon(double) const { return nullptr; }

bool cls_uk_drift::within_capture(double&, double&, double, double, double, double&, double&, double,
                                  double) const {
  return false;
}

cls_well_drift::cls_well_drift(double strength, std::string name, const point& well_point)
    : cls_uk_drift(strength, std::move(name)), well_point(well_point) {
  drift_type = 1;
}

double cls_well_drift::value_at(double x, double y) const {
  return strength * std::log(std::max(well_point.distance_xy(x, y), float_epsilon));
}

void cls_well_drift::location(double& x, double& y) const {
  x = well_point.x;
  y = well_point.y;
}

std::unique_ptr<polygon> cls_well_drift::capture_polygon(double radius) const {
  return std::make_unique<polygon>(well_point.circle_path(radius));
}

bool cls_well_drift::within_capture(double&, double&, double, double, double, double& x, double& y, double,
                                    double radius) const {
  return well_point.squared_distance_xy(x, y) <= radius * radius;
}

cls_line_drift::cls_line_drift(double strength, std::string name, const std::vector<segment*>& segments)
    : cls_uk_drift(strength, std::move(name)), segments(segments) {}

double cls_line_drift::value_at(double x, double y) const {
  double sum = 0.0;
  for (const segment* s : segments) sum += segment_potential(*s, strength, x, y);
  return sum;
}

void cls_line_drift::location(double& x, double& y) const {
  x = 0.0;
  y = 0.0;
}

std::unique_ptr<polygon> cls_line_drift::capture_polygon(double radius) const {
  if (segments.empty()) return nullptr;
  return std::make_unique<polygon>(segment::buffer_path(segments, radius));
}

bool cls_line_drift::crossed_last_move(double& last_step, double vx, double vy, double& x, double& y) const {
  const double x0 = x - last_step * vx, y0 = y - last_step * vy;
  for (const segment* s : segments) {
    double cx, cy;
    if (!crossing(x, y, x0, y0, *s, cx, cy)) continue;
    // The time spent from the previous position up to the crossing; rounding
    // may not lengthen the step.
    const double fraction = std::hypot(cx - x0, cy - y0) / std::hypot(x - x0, y - y0);
    last_step *= std::min(fraction, 1.0);
    x = cx;
    y = cy;
    return true;
  }
  return false;
}

bool cls_line_drift::next_move_crosses(double last_step, double vx, double vy, double x, double y,
                                       double& distance) const {
  const double x1 = x + last_step * vx, y1 = y + last_step * vy;
  for (const segment* s : segments) {
    double cx, cy;
    if (!crossing(x, y, x1, y1, *s, cx, cy)) continue;
    distance = std::hypot(cx - x, cy - y);
    return true;
  }
  return false;
}

cls_noflow_drift::cls_noflow_drift(double strength, const std::vector<segment*>& segments)
    : cls_line_drift(strength, "NA", segments) {
  drift_type = 3;
}

bool cls_noflow_drift::within_capture(double& last_step, double& next_step, double vx, double vy, double,
                                      double& x, double& y, double, double) const {
  if (crossed_last_move(last_step, vx, vy, x, y)) return true;
  // About to cross: a shorter next step lets the particle approach the
  // boundary instead of jumping through it.
  double distance;
  if (next_move_crosses(last_step, vx, vy, x, y, distance)) next_step *= 0.25;
  return false;
}

cls_linesink_drift::cls_linesink_drift(double strength, std::string name, const std::vector<segment*>& segments)
    : cls_line_drift(strength, std::move(name), segments) {
  drift_type = 2;
}

bool cls_linesink_drift::within_capture(double& last_step, double&, double vx, double vy, double, double& x,
                                        double& y, double, double radius) const {
  if (crossed_last_move(last_step, vx, vy, x, y)) return true;
  double distance;
  return next_move_crosses(last_step, vx, vy, x, y, distance) && distance < radius;
}

drift_group& drift_list::add_group() { return groups.emplace_back(); }

double drift_list::group_value(std::size_t g, double x, double y) const {
  double sum = 0.0;
  for (const auto& element : groups[g]) sum += element->value_at(x, y);
  return sum;
}

const cls_uk_drift* drift_list::first_capture(double& last_step, double& next_step, double vx, double vy,
                                              double vz, double& x, double& y, double z, double radius) const {
  for (const auto& group : groups)
    for (const auto& element : group)
      if (element->within_capture(last_step, next_step, vx, vy, vz, x, y, z, radius)) return element.get();
  return nullptr;
}
