#include "cells/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>

polygon::polygon(const std::vector<point*>& ring_) {
  ring.assign(ring_.begin(), ring_.end());
  compute_area();
}

polygon::polygon(const std::vector<point*>& ring_, point** storage) {
  ring.place(storage, ring_.size());
  ring.assign(ring_.begin(), ring_.end());
  compute_area();
}

polygon::polygon(point* p1, point* p2, point* p3, point* p4) {
  ring = {p1, p2, p3, p4, p1};
  compute_area();
}

polygon::polygon(ClipperLib::Paths paths) {
  std::size_t total = 0;
  for (const ClipperLib::Path& path : paths) total += path.size();
  reserve_owned(total);
  for (const ClipperLib::Path& path : paths)
    for (const ClipperLib::IntPoint& p : path)
      own(static_cast<double>(p.X) / 1000.0, static_cast<double>(p.Y) / 1000.0);
  compute_area();
}

void polygon::reserve_owned(std::size_t count) {
  owned_ = std::make_unique<point[]>(count);
  ring.clear_to_own_room(count);
}

void polygon::own(double x, double y) {
  // Growing past the reservation would move the vertices the ring points to.
  if (owned_ == nullptr || ring.size() == ring.capacity()) throw std::logic_error("polygon vertex storage outgrown");
  point& made = owned_[ring.size()];
  made = point(x, y);
  ring.push_back(&made);
}

void polygon::compute_area() {
  // S is minus twice the signed area of a counter-clockwise ring; the index
  // wraps, so an open ring counts its closing pair and a closed one adds 0.
  const std::size_t n = ring.size();
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const point& a = *ring[i];
    const point& b = *ring[i + 1 == n ? 0 : i + 1];
    s += (b.x - a.x) * (b.y + a.y);
  }
  area = (s < 0.0 ? -s : s) / 2.0;
  counter_clockwise = s <= 0.0 ? 1 : 0;
}

bool polygon::contains(double x, double y) const {
  const std::size_t n = ring.size();
  if (n < 2) return false;
  // Every edge from the previous entry to entry i, starting with the one that
  // closes the ring. On a closed ring that closing edge has both ends at the
  // same place and never counts, so the answer is that of the closed ring's
  // own edges; an open ring is closed implicitly.
  bool inside = false;
  const point* previous = ring[n - 1];
  for (std::size_t i = 0; i < n; ++i) {
    const point* current = ring[i];
    const double xi = current->x, yi = current->y;
    const double xj = previous->x, yj = previous->y;
    if (((y < yi) != (y < yj)) && (x < xi + (y - yi) * (xj - xi) / (yj - yi))) inside = !inside;
    previous = current;
  }
  return inside;
}

bool polygon::covers(double x, double y) const {
  if (contains(x, y)) return true;
  const std::size_t n = ring.size();
  if (n == 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
  // Rounding of the edge's coordinates: 64 units in the last place of the
  // largest magnitude of its ends, and never less than that of 1. A point
  // written on the edge has coordinates of that size; the point's own
  // magnitude must not widen the band, or a point far away (1e300, say)
  // would lie "on" every edge.
  constexpr double ulps = 64.0 * std::numeric_limits<double>::epsilon();
  const point* previous = ring[n - 1];
  for (std::size_t i = 0; i < n; ++i) {
    const point* current = ring[i];
    const double ax = previous->x, ay = previous->y;
    const double dx = current->x - ax, dy = current->y - ay;
    const double scale =
        std::max({1.0, std::fabs(ax), std::fabs(ay), std::fabs(current->x), std::fabs(current->y)});
    const double tolerance = ulps * scale;
    // The nearest point of the edge to (x, y).
    const double length_squared = dx * dx + dy * dy;
    double t = length_squared > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / length_squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    if (ex * ex + ey * ey <= tolerance * tolerance) return true;
    previous = current;
  }
  return false;
}

std::unique_ptr<polygon> polygon::from_clip_polygon(const clip_polygon& result) {
  std::unique_ptr<polygon> made(new polygon());
  if (!result.contour.empty()) {
    const clip_contour& first = result.contour.front();
    made->reserve_owned(first.vertex.size());
    for (const clip_vertex& v : first.vertex) made->own(v.x, v.y);
  }
  made->compute_area();
  return made;
}

std::unique_ptr<polygon> polygon::intersect(const polygon& other) const {
  clip_polygon subject, clip, result;
  to_clip_polygon(0, subject, ring);
  to_clip_polygon(0, clip, other.ring);
  polygon_clip(clip_intersection, subject, clip, result);
  if (result.contour.empty()) return nullptr;
  return from_clip_polygon(result);
}
