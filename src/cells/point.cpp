#include "cells/point.h"

#include <cmath>
#include <numbers>

double point::distance(const point& other) const { return std::sqrt(squared_distance(other)); }

double point::distance_xy(double other_x, double other_y) const {
  return std::sqrt(squared_distance_xy(other_x, other_y));
}

ClipperLib::cInt to_clipper_unit(double coordinate) {
  // llround rounds halves away from zero.
  return static_cast<ClipperLib::cInt>(std::llround(coordinate * 1000.0));
}

ClipperLib::Paths point::circle_path(double radius) const {
  // The small offset keeps a circle around an exact vertex or centre off the
  // grid lines; it is added before the radius term and never removed.
  constexpr double offset = 1e-6;
  ClipperLib::Path path;
  path.reserve(21);
  for (int i = 1; i <= 20; ++i) {
    const double theta = (2.0 * i) * std::numbers::pi / 20.0;
    path.emplace_back(to_clipper_unit(x + offset + radius * std::cos(theta)),
                      to_clipper_unit(y + offset + radius * std::sin(theta)));
  }
  path.push_back(path.front());
  return ClipperLib::Paths{std::move(path)};
}

ClipperLib::Paths segment::buffer_path(const std::vector<segment*>& chain, double radius) {
  ClipperLib::Paths solution;
  if (chain.empty()) return solution;
  // Out along the chain and back again: offsetting this closed path gives one
  // outline around the chain with round caps at both ends.
  //
  // A single segment goes out and back through its midpoint: the offsetter
  // drops the closing repeat of a closed path and ignores a closed path of
  // two points, so the bare out-and-back path of one segment would give no
  // buffer at all.
  ClipperLib::Path path;
  path.reserve(2 * chain.size() + 3);
  auto add = [&path](double x, double y) { path.emplace_back(to_clipper_unit(x), to_clipper_unit(y)); };
  const point* first = chain.front()->start;
  const point* last = chain.back()->end;
  if (chain.size() == 1) {
    const double mid_x = (first->x + last->x) / 2.0;
    const double mid_y = (first->y + last->y) / 2.0;
    add(first->x, first->y);
    add(mid_x, mid_y);
    add(last->x, last->y);
    add(mid_x, mid_y);
    add(first->x, first->y);
  } else {
    for (const segment* s : chain) add(s->start->x, s->start->y);
    add(last->x, last->y);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) add((*it)->start->x, (*it)->start->y);
  }

  ClipperLib::ClipperOffset offsetter(2.0, 0.25);
  offsetter.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  offsetter.Execute(solution, radius * 1000.0);
  return solution;
}
