#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "cells/clipper.h"
#include "cells/placed_list.h"
#include "cells/point.h"

// A ring of vertices with its enclosed area and orientation, both fixed at
// construction; no operation changes a polygon afterwards.
//
// Vertices given by reference (a cell outline from the grid's vertex list, a
// window from four corners) stay with their owner: the polygon never deletes
// them. Vertices the polygon makes itself (from an integer path list or from
// a clipper result) live inside the polygon and go with it, so the caller
// deletes only the polygon.
class polygon {
public:
  // Enclosed area, never negative.
  double area = 0.0;
  // The vertices in order; in storage of the polygon's own or, for an
  // outline the grid makes, in the grid's.
  placed_list<point> ring;
  // 1 when the ring runs counter-clockwise or encloses no area, 0 otherwise.
  std::int32_t counter_clockwise = 1;

  // The ring as passed (a cell outline is closed: its last entry is its first).
  explicit polygon(const std::vector<point*>& ring_);
  // The same with the ring's entries in storage (room for ring_.size()) the
  // caller keeps as long as the polygon.
  polygon(const std::vector<point*>& ring_, point** storage);
  // The window p1, p2, p3, p4, closed by p1 again.
  polygon(point* p1, point* p2, point* p3, point* p4);
  // One new vertex (X / 1000, Y / 1000) per integer point, every path in order.
  explicit polygon(ClipperLib::Paths paths);

  polygon(const polygon&) = delete;
  polygon& operator=(const polygon&) = delete;
  ~polygon() = default;

  // The first contour of a clipper result (it must have one), as new
  // vertices in the clipper's order; further contours are ignored.
  static std::unique_ptr<polygon> from_clip_polygon(const clip_polygon& result);

  // Fills target with one contour holding every entry of the ring, the
  // closing one included; hole flag 1 when hole is not 0.
  template <class Ring>
  static void to_clip_polygon(int hole, clip_polygon& target, const Ring& ring) {
    target.release();
    target.hole.push_back(hole != 0 ? 1 : 0);
    clip_contour& contour = target.contour.emplace_back();
    contour.vertex.reserve(ring.size());
    for (const point* p : ring) contour.vertex.push_back(clip_vertex{p->x, p->y});
  }

  // Half-open crossing test: an edge counts for the y range from its lower end
  // (included) to its upper end (excluded) and for points strictly to its
  // left, so on an axis-parallel square the left and bottom sides are inside
  // and the right and top sides outside. Reads the ring in place; allocates
  // nothing, so any number of threads may ask at once.
  bool contains(double x, double y) const;

  // Inside, with the boundary: contains(), or on an edge or a corner. A
  // point counts as on an edge when its distance from it is within the
  // rounding of the edge's coordinates (a few units in the last place of the
  // largest of them), so that a point written on a slanted edge is on it.
  // Where the half-open rule gives each boundary point to one polygon only
  // (lookups by position), this gives it to every polygon that touches it:
  // for a point said to lie in a given cell. Allocates nothing.
  bool covers(double x, double y) const;

  // The part of this polygon inside the other: the clipper's first contour,
  // or null when the two do not overlap with an area. Neither operand changes.
  std::unique_ptr<polygon> intersect(const polygon& other) const;

private:
  polygon() = default;
  void compute_area();
  void reserve_owned(std::size_t count);
  void own(double x, double y);

  // Vertices made by the polygon itself, made once for their known count
  // so that their addresses never change; the ring, given room for the
  // same count, holds one entry per vertex made, so it counts them. Null,
  // without any storage, for the outlines of cells (not a vector: 16 bytes
  // less in each of a million outlines).
  std::unique_ptr<point[]> owned_;
};
