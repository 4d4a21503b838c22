#pragma once

#include <cstdint>
#include <vector>

#include <polyclipping/clipper.hpp>

// A position of the plane geometry: x and y in model coordinates, z (in a
// particle's location the local elevation, 0 at the cell bottom and 1 at its
// saturated top) and a fourth value (in a particle's location its time).
//
// Copies are deliberate. Constructing a point from another one copies x, y
// and z only and sets the fourth value to 0 (that is what the geometry wants
// when it takes a vertex or a centre), so that constructor is explicit: a
// point is never copied behind the caller's back by passing or returning it
// by value. Copy assignment is deleted for the same reason; to take over a
// whole record, time included, write `p = point::exact_copy(q)`. Moves keep
// every field, so containers of points may grow without losing the time;
// copying a whole container, though, copies through the constructor above
// and loses every fourth value, so particle positions are never copied that
// way.
class point {
public:
  double x;
  double y;
  double z;
  double value;
  // Two spare integer tags for the users of a point; never read here.
  std::int32_t tag1;
  std::int32_t tag2;

  point() : point(0.0, 0.0, 0.0, 0.0) {}
  point(double x_, double y_) : point(x_, y_, 0.0, 0.0) {}
  point(double x_, double y_, double z_) : point(x_, y_, z_, 0.0) {}
  point(double x_, double y_, double z_, double value_)
      : x(x_), y(y_), z(z_), value(value_), tag1(0), tag2(0) {}

  // x, y and z of the other point; the fourth value and the tags are 0.
  explicit point(const point& other) : point(other.x, other.y, other.z, 0.0) {}
  point(point&& other) noexcept = default;
  point& operator=(point&& other) noexcept = default;
  point& operator=(const point& other) = delete;
  ~point() = default;

  // Every field of the other point, the fourth value and the tags included.
  static point exact_copy(const point& other) {
    point copy(other.x, other.y, other.z, other.value);
    copy.tag1 = other.tag1;
    copy.tag2 = other.tag2;
    return copy;
  }

  // The x and y terms are summed first, then z is added; value never counts.
  double squared_distance(const point& other) const {
    const double dx = x - other.x;
    const double dy = y - other.y;
    const double dz = z - other.z;
    return (dx * dx + dy * dy) + dz * dz;
  }
  double squared_distance_xy(double other_x, double other_y) const {
    const double dx = x - other_x;
    const double dy = y - other_y;
    return dx * dx + dy * dy;
  }
  double distance(const point& other) const;
  double distance_xy(double other_x, double other_y) const;

  // A closed path of 21 integer points (thousandths of the model unit) on a
  // circle of the given radius around this point: 20 vertices from 18 to 360
  // degrees, then the first again.
  ClipperLib::Paths circle_path(double radius) const;
};

// Two ends joined; the segment does not own them.
class segment {
public:
  point* start;
  point* end;

  segment(point* start_, point* end_) : start(start_), end(end_) {}

  // The outline, in thousandths of the model unit, of everything within
  // radius of a chain of segments (each starting where the previous one
  // ends): round caps and round joins. An empty chain gives no path.
  static ClipperLib::Paths buffer_path(const std::vector<segment*>& chain, double radius);
};

// Model coordinate to the offsetting library's integer unit (thousandths),
// rounded to the nearest integer with halves away from zero.
ClipperLib::cInt to_clipper_unit(double coordinate);
