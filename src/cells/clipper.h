#pragma once

#include <cstdint>
#include <vector>

// The scanbeam polygon clipper: combines a subject and a clip polygon set into
// a result set. What lies inside an operand follows from the parity of its
// edges (even-odd), whatever the orientation of its contours; the operands'
// hole flags are not read.
//
// Storage is held in standard containers; when memory runs out the clipper
// throws std::bad_alloc, which reaches the program's exception handler.

struct clip_vertex {
  double x;
  double y;
};

// One closed contour: the last vertex joins the first.
struct clip_contour {
  std::vector<clip_vertex> vertex;
  std::int32_t vertex_count() const { return static_cast<std::int32_t>(vertex.size()); }
};

struct clip_polygon {
  // 1 for a hole, 0 for an external contour; one per contour.
  std::vector<std::int32_t> hole;
  std::vector<clip_contour> contour;
  std::int32_t contour_count() const { return static_cast<std::int32_t>(contour.size()); }
  void release() {
    hole.clear();
    contour.clear();
  }
};

enum clip_operation : int {
  clip_difference = 0,    // subject minus clip
  clip_intersection = 1,
  clip_exclusive_or = 2,
  clip_union = 3,
};

// Fills result with the combination; the operands are never changed and the
// result may be one of them. Keeps no state between calls, so worker threads
// may call it at once, each on its own records.
void polygon_clip(clip_operation operation, const clip_polygon& subject, const clip_polygon& clip,
                  clip_polygon& result);
