/*
 * Checks polygon_clip by three kinds of evidence: results worked out by hand, identities between
 * the areas of the four operations, and areas computed by ClipperLib for the same operands. Rings
 * are built by one_contour, box or a random generator, go through clip, and mostly end as one
 * number from area_of, since a result ring may start at another vertex or run the other way round.
 * A few tests compare vertices exactly instead. The random tests use fixed seeds and draw from one
 * generator per test, so adding or moving a draw changes all later operands of that test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "cells/clipper.h"

namespace {

// The hole and contour vectors run in parallel, one flag per contour. They must grow together,
// because area_of uses the contour index to read the flag.
clip_polygon one_contour(std::vector<clip_vertex> vertices) {
  clip_polygon p;
  p.hole.push_back(0);
  p.contour.push_back(clip_contour{std::move(vertices)});
  return p;
}

// The first corner is repeated at the end, so the ring has five vertices and a closing edge of
// length zero. With x0 < x1 and y0 < y1 it runs counterclockwise.
clip_polygon box(double x0, double y0, double x1, double y1) {
  return one_contour({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

// Shoelace sum, positive for a counterclockwise ring. The modulo joins the last vertex to the
// first, so open rings and rings with a repeated first vertex give the same area: box(0, 0, 2, 2)
// sums 0 + 4 + 4 + 0 + 0 = 8, giving 4. An empty ring gives 0 without reaching the modulo.
double signed_area(const std::vector<clip_vertex>& v) {
  double s = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const clip_vertex& a = v[i];
    const clip_vertex& b = v[(i + 1) % v.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2.0;
}

// External contours add their area, holes take theirs away.
double area_of(const clip_polygon& p) {
  double total = 0.0;
  for (std::size_t c = 0; c < p.contour.size(); ++c) {
    // The absolute value discards the winding, so the sign of a contour's share comes from its
    // hole flag alone.
    const double a = std::fabs(signed_area(p.contour[c].vertex));
    total += p.hole[c] ? -a : a;
  }
  return total;
}

clip_polygon clip(clip_operation op, const clip_polygon& a, const clip_polygon& b) {
  clip_polygon r;
  polygon_clip(op, a, b, r);
  return r;
}

// The comparison is by position and exact, so a ring that starts at another vertex or runs the
// other way fails. The size check ends this helper before the loop could index past a shorter
// ring, but it does not end the calling test.
void expect_ring(const clip_contour& contour, const std::vector<clip_vertex>& expected) {
  ASSERT_EQ(contour.vertex.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(contour.vertex[i].x, expected[i].x) << "vertex " << i;
    EXPECT_EQ(contour.vertex[i].y, expected[i].y) << "vertex " << i;
  }
}

TEST(PolygonClip, SquareInsideLargeSquareKeepsItsCornersInOutputOrder) {
  // The first copy of (0, 0) lies inside a horizontal run and is dropped.
  const clip_polygon r = clip(clip_intersection, box(0, 0, 1, 1), box(-1, -1, 2, 2));
  ASSERT_EQ(r.contour_count(), 1);
  EXPECT_EQ(r.hole[0], 0);
  expect_ring(r.contour[0], {{1, 0}, {0, 0}, {0, 1}, {1, 1}});
}

// The apex (0, 2) lies on the top side of the box and (2, 0) on its right side. Touching the
// border there must add no vertex, so the triangle comes back with its three corners.
TEST(PolygonClip, TriangleApexIsNotACrossing) {
  const clip_polygon triangle = one_contour({{0, 0}, {2, 0}, {0, 2}, {0, 0}});
  const clip_polygon r = clip(clip_intersection, triangle, box(-1, -1, 2, 2));
  ASSERT_EQ(r.contour_count(), 1);
  expect_ring(r.contour[0], {{2, 0}, {0, 0}, {0, 2}});
}

TEST(PolygonClip, EmptyResults) {
  const clip_polygon none;
  const clip_polygon unit = box(0, 0, 1, 1);
  struct Case {
    const char* name;
    clip_operation op;
    // This refers to none or unit, so both must be declared before the table and outlive it.
    const clip_polygon& subject;
    clip_polygon other;
  };
  // The last row shows how far a non-finite coordinate reaches: a union that merely ignored the
  // bad operand would still return the unit square, yet no contour at all is expected. The rows
  // with a shared edge or corner require that contact without area yields no contour.
  const Case cases[] = {
      {"both empty, union", clip_union, none, clip_polygon{}},
      {"no clip operand", clip_intersection, unit, clip_polygon{}},
      {"no subject, intersection", clip_intersection, none, box(0, 0, 1, 1)},
      {"no subject, difference", clip_difference, none, box(0, 0, 1, 1)},
      {"boxes apart", clip_intersection, unit, box(5, 5, 6, 6)},
      {"shared edge only", clip_intersection, unit, box(1, 0, 2, 1)},
      {"shared corner only", clip_intersection, unit, box(1, 1, 2, 2)},
      {"square minus a larger square", clip_difference, unit, box(-1, -1, 2, 2)},
      {"square xor itself", clip_exclusive_or, unit, box(0, 0, 1, 1)},
      {"a vertex not a number", clip_intersection, unit, one_contour({{0, 0}, {NAN, 1}, {1, 1}})},
      {"an infinite vertex", clip_union, unit, one_contour({{0, 0}, {INFINITY, 1}, {1, 1}})},
  };
  for (const Case& c : cases) {
    const clip_polygon r = clip(c.op, c.subject, c.other);
    EXPECT_EQ(r.contour_count(), 0) << c.name;
    EXPECT_TRUE(r.hole.empty()) << c.name;
  }
}

// Each square has area 4 and the overlap has 1, so the difference is 4 - 1 = 3, the union 4 + 4 -
// 1 = 7 and the exclusive or 7 - 1 = 6.
TEST(PolygonClip, HandComputedAreasOfEveryOperation) {
  // Two 2 x 2 squares overlapping in a 1 x 1 square.
  const clip_polygon a = box(0, 0, 2, 2);
  const clip_polygon b = box(1, 1, 3, 3);
  struct Case {
    clip_operation op;
    double area;
    int contours;
  };
  const Case cases[] = {
      {clip_intersection, 1.0, 1},
      {clip_difference, 3.0, 1},
      {clip_union, 7.0, 1},
      {clip_exclusive_or, 6.0, 2},
  };
  for (const Case& c : cases) {
    const clip_polygon r = clip(c.op, a, b);
    EXPECT_EQ(r.contour_count(), c.contours) << "operation " << c.op;
    EXPECT_DOUBLE_EQ(area_of(r), c.area) << "operation " << c.op;
  }
  const clip_polygon overlap = clip(clip_intersection, a, b);
  // The overlap's corners have whole-number coordinates that come straight from the operands'
  // sides, which is why they are compared with == and without a tolerance.
  for (const clip_vertex& v : overlap.contour[0].vertex) {
    EXPECT_TRUE(v.x == 1 || v.x == 2);
    EXPECT_TRUE(v.y == 1 || v.y == 2);
  }
}

TEST(PolygonClip, HoleIsFlaggedAndCounted) {
  const clip_polygon r = clip(clip_difference, box(0, 0, 4, 4), box(1, 1, 3, 3));
  ASSERT_EQ(r.contour_count(), 2);
  // The sum asks for one hole among the two contours without fixing which comes first. The area is
  // then 16 - 4 = 12.
  EXPECT_EQ(r.hole[0] + r.hole[1], 1);
  EXPECT_DOUBLE_EQ(area_of(r), 12.0);

  // A contour inside another contour of the same operand is a hole by parity.
  clip_polygon ring = box(0, 0, 4, 4);
  ring.hole.push_back(0);  // the flag is not read
  ring.contour.push_back(box(1, 1, 3, 3).contour[0]);
  // The lower half of the ring covers 4 x 2 = 8, and the inner square takes away its part between
  // y = 1 and y = 2, which is 2 x 1 = 2.
  EXPECT_DOUBLE_EQ(area_of(clip(clip_intersection, ring, box(0, 0, 4, 2))), 8.0 - 2.0);
}

TEST(PolygonClip, TwoSeparatePieces) {
  // A U open at the top crossed by a horizontal bar: two 1 x 1 pieces.
  const clip_polygon u = one_contour({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
  // The bar covers y from 2 to 2.5, where the U consists of two arms at x from 0 to 1 and from 2
  // to 3. Each piece is therefore 1 x 0.5.
  const clip_polygon r = clip(clip_intersection, u, box(-1, 2, 4, 2.5));
  ASSERT_EQ(r.contour_count(), 2);
  EXPECT_DOUBLE_EQ(std::fabs(signed_area(r.contour[0].vertex)), 0.5);
  EXPECT_DOUBLE_EQ(std::fabs(signed_area(r.contour[1].vertex)), 0.5);
}

TEST(PolygonClip, OperandsUnchangedAndResultMayBeAnOperand) {
  clip_polygon subject = box(0, 0, 2, 2);
  const clip_polygon far = box(10, 10, 11, 11);
  clip_polygon both;
  both.hole = {0, 0};
  both.contour = {box(0, 0, 2, 2).contour[0], far.contour[0]};
  const clip_polygon copy = both;
  // The far contour does not meet the clip box, so the area is that of the near square's overlap
  // alone.
  const clip_polygon r = clip(clip_intersection, both, box(1, 1, 3, 3));
  EXPECT_DOUBLE_EQ(area_of(r), 1.0);
  ASSERT_EQ(both.contour.size(), copy.contour.size());
  for (std::size_t c = 0; c < copy.contour.size(); ++c)
    EXPECT_EQ(both.contour[c].vertex_count(), copy.contour[c].vertex_count());

  // Here the result is also the subject. Emptying the result before the operands have been read
  // would lose the input and give area 0.
  polygon_clip(clip_intersection, subject, box(1, 1, 3, 3), subject);
  EXPECT_DOUBLE_EQ(area_of(subject), 1.0);
}

// Random operands: convex ones (points on a circle) and simple, star-shaped
// ones (random radii at sorted angles).
clip_polygon random_polygon(std::mt19937_64& rng, bool convex) {
  std::uniform_real_distribution<double> centre(0.0, 10.0), radius(1.0, 6.0), angle(0.0, 2 * std::numbers::pi);
  std::uniform_int_distribution<int> count(3, 12);
  const double cx = centre(rng), cy = centre(rng), r = radius(rng);
  // Convex: points on a circle in angular order. Simple: radii vary, and each
  // angle stays within its own sector, so that no gap between neighbouring
  // angles reaches half a turn and the ring cannot cross itself.
  std::vector<double> angles(static_cast<std::size_t>(count(rng)));
  // With jitter below 0.4, neighbouring angles are less than 1.4 sectors apart. In the worst case
  // of three vertices that is 1.4 x 120 = 168 degrees, still under half a turn; a jitter of 0.5 or
  // more would break this.
  std::uniform_real_distribution<double> jitter(0.0, 0.4);
  const double start = angle(rng);
  for (std::size_t k = 0; k < angles.size(); ++k)
    angles[k] = start + 2 * std::numbers::pi * (static_cast<double>(k) + jitter(rng)) / static_cast<double>(angles.size());
  std::vector<clip_vertex> v;
  for (double a : angles) {
    const double rr = convex ? r : radius(rng);
    v.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  // About half the rings are turned clockwise, so the tests cover both windings. Callers must take
  // the absolute value of signed_area.
  if (rng() % 2) std::reverse(v.begin(), v.end());
  return one_contour(std::move(v));
}

// An independent measure: the offsetting library's own clipper on the
// operands scaled to integers (its outer rings count positive, its holes
// negative).
double reference_area(clip_operation op, const clip_polygon& a, const clip_polygon& b) {
  // Rounding to this grid moves a coordinate by up to 0.5e-6, so comparisons with this measure
  // need wider tolerances than the area identities do. Areas grow with the square of the scale,
  // hence the division at the end.
  const double scale = 1e6;
  auto to_paths = [scale](const clip_polygon& p) {
    ClipperLib::Paths paths;
    for (const clip_contour& c : p.contour) {
      ClipperLib::Path& path = paths.emplace_back();
      for (const clip_vertex& v : c.vertex)
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(v.x * scale)),
                          static_cast<ClipperLib::cInt>(std::llround(v.y * scale)));
    }
    return paths;
  };
  // The table is indexed by the value of clip_operation, so its order must follow that enum:
  // difference, intersection, exclusive or, union. Reordering the enum would compare different
  // operations without a compile error.
  const ClipperLib::ClipType types[] = {ClipperLib::ctDifference, ClipperLib::ctIntersection, ClipperLib::ctXor,
                                        ClipperLib::ctUnion};
  ClipperLib::Clipper c;
  c.AddPaths(to_paths(a), ClipperLib::ptSubject, true);
  c.AddPaths(to_paths(b), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  // Even-odd filling matches the parity rule polygon_clip follows, where a contour inside another
  // of the same operand is a hole whatever its winding.
  c.Execute(types[op], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  double total = 0.0;
  for (const ClipperLib::Path& p : out) total += ClipperLib::Area(p);
  return total / (scale * scale);
}

double reference_intersection_area(const clip_polygon& a, const clip_polygon& b) {
  return reference_area(clip_intersection, a, b);
}

TEST(PolygonClip, RandomOperandsObeyTheAreaIdentities) {
  std::mt19937_64 rng(20261216);
  for (int trial = 0; trial < 400; ++trial) {
    const bool convex = trial % 2 == 0;
    const clip_polygon a = random_polygon(rng, convex);
    const clip_polygon b = random_polygon(rng, convex);
    const double area_a = std::fabs(signed_area(a.contour[0].vertex));
    const double area_b = std::fabs(signed_area(b.contour[0].vertex));
    const double both = area_of(clip(clip_intersection, a, b));
    const double either = area_of(clip(clip_union, a, b));
    const double a_only = area_of(clip(clip_difference, a, b));
    const double one = area_of(clip(clip_exclusive_or, a, b));
    // The identities compare results of the same clipper, so a tight relative tolerance is enough.
    // They could still hold if the intersection were wrong in a consistent way, so the last check
    // ties it to the independent measure, with room for that measure's rounding.
    const double tolerance = 1e-9 * (area_a + area_b);
    EXPECT_NEAR(either, area_a + area_b - both, tolerance) << "trial " << trial;
    EXPECT_NEAR(a_only, area_a - both, tolerance) << "trial " << trial;
    EXPECT_NEAR(one, either - both, tolerance) << "trial " << trial;
    EXPECT_NEAR(both, reference_intersection_area(a, b), 1e-6 * (area_a + area_b)) << "trial " << trial;
  }
}

}  // namespace

namespace {

TEST(PolygonClip, SeveralEdgesCrossingAtOnePoint) {
  // The self-crossing clip ring has two of its edges and one of the
  // triangle's meet at one point inside a beam; taken in height order alone,
  // the crossings would exchange bundles that are not neighbours and scramble
  // the edge order.
  const clip_polygon triangle = one_contour({{4, 0}, {1, 1}, {0, 4}});
  // The edges (0, 0)-(1, 2) and (0, 2)-(4, 0) meet the triangle's edge (1, 1)-(0, 4) at (0.8,
  // 1.6): 2 x 0.8, 2 - 0.8 / 2 and 4 - 3 x 0.8 are all 1.6.
  const clip_polygon crossed = one_contour({{0, 4}, {0, 0}, {1, 2}, {0, 2}, {4, 0}});
  const double both = area_of(clip(clip_intersection, triangle, crossed));
  EXPECT_NEAR(both, reference_intersection_area(triangle, crossed), 1e-6);
  EXPECT_NEAR(both, 47.0 / 15.0, 1e-12);
  // By the shoelace sum, |4 + 4 - 16| / 2 = 4.
  const double triangle_area = 4.0;
  const double either = area_of(clip(clip_union, triangle, crossed));
  EXPECT_NEAR(area_of(clip(clip_difference, triangle, crossed)), triangle_area - both, 1e-12);
  EXPECT_NEAR(area_of(clip(clip_exclusive_or, triangle, crossed)), either - both, 1e-12);
}

}  // namespace

namespace {

// Small rings on a coarse integer grid meet in shared vertices, coincident
// and horizontal edges: the cases that bundle edges together.
double cross(const clip_vertex& o, const clip_vertex& a, const clip_vertex& b) {
  // Twice the signed area of the triangle o, a, b, and zero when they lie on one line.
  // Whole-number grid coordinates make the result exact, which the comparisons with zero below
  // rely on.
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segments_touch(const clip_vertex& a, const clip_vertex& b, const clip_vertex& c, const clip_vertex& d) {
  auto within = [](const clip_vertex& p, const clip_vertex& q, const clip_vertex& r) {
    return std::min(q.x, r.x) <= p.x && p.x <= std::max(q.x, r.x) && std::min(q.y, r.y) <= p.y &&
           p.y <= std::max(q.y, r.y);
  };
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  // A proper crossing needs the ends of each segment strictly on opposite sides of the other. What
  // remains is an end lying on the other segment: the zero test finds the line, and within limits
  // it to the segment, so (0, 0)-(1, 0) and (2, 0)-(3, 0) do not touch.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && within(a, c, d)) || (d2 == 0 && within(b, c, d)) || (d3 == 0 && within(c, a, b)) ||
         (d4 == 0 && within(d, a, b));
}

// No three consecutive vertices on a line, no two edges meeting except
// neighbours at their shared vertex.
bool is_simple(const std::vector<clip_vertex>& v) {
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    // This also rejects a vertex repeated in direct succession, so the function suits open rings
    // and would refuse those made by box.
    if (cross(v[i], v[(i + 1) % n], v[(i + 2) % n]) == 0) return false;
    for (std::size_t j = i + 2; j < n; ++j) {
      // Edge n - 1 closes the ring at vertex 0, so it is a neighbour of edge 0 and may share that
      // vertex.
      if (i == 0 && j == n - 1) continue;
      if (segments_touch(v[i], v[(i + 1) % n], v[j], v[(j + 1) % n])) return false;
    }
  }
  return true;
}

TEST(PolygonClip, GridOperandsAgreeWithAnIndependentClipper) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> grid(0, 5), sides(3, 6);
  auto make = [&]() {
    if (rng() % 3 == 0) {
      const double x0 = grid(rng), y0 = grid(rng);
      // The added 1 keeps both sides at least 1 long, so no box is degenerate.
      return box(x0, y0, x0 + 1 + grid(rng), y0 + 1 + grid(rng));
    }
    // Draws whole rings until one is simple, so the number of random values used varies from call
    // to call.
    for (;;) {
      std::vector<clip_vertex> v(static_cast<std::size_t>(sides(rng)));
      for (clip_vertex& p : v) p = {static_cast<double>(grid(rng)), static_cast<double>(grid(rng))};
      if (is_simple(v)) return one_contour(std::move(v));
    }
  };
  for (int trial = 0; trial < 1500; ++trial) {
    const clip_polygon a = make();
    const clip_polygon b = make();
    for (const clip_operation op : {clip_difference, clip_intersection, clip_exclusive_or, clip_union}) {
      const double got = area_of(clip(op, a, b));
      // Grid vertices scale to integers exactly, so only crossing points are rounded in the
      // reference. The assertion stops at the first mismatch and names the trial and operation.
      ASSERT_NEAR(got, std::fabs(reference_area(op, a, b)), 1e-4) << "trial " << trial << " operation " << op;
    }
  }
}

}  // namespace
