#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "cells/geometry.h"

namespace {

TEST(Point, ConstructorsAndDeliberateCopies) {
  const point all(1, 2, 3, 9);
  const point copied(all);  // the fourth value is not copied
  EXPECT_EQ(copied.x, 1);
  EXPECT_EQ(copied.y, 2);
  EXPECT_EQ(copied.z, 3);
  EXPECT_EQ(copied.value, 0);

  point tagged(1, 2, 3, 9);
  tagged.tag1 = 4;
  tagged.tag2 = 5;
  const point exact = point::exact_copy(tagged);
  EXPECT_EQ(exact.value, 9);
  EXPECT_EQ(exact.tag1, 4);
  EXPECT_EQ(exact.tag2, 5);

  // Points in a growing container keep their time.
  std::vector<point> track;
  for (int i = 0; i < 100; ++i) track.emplace_back(i, i, 0.5, 10.0 * i);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(track[static_cast<std::size_t>(i)].value, 10.0 * i);

  // No copy happens behind the caller's back.
  static_assert(!std::is_convertible_v<const point&, point>);
  static_assert(!std::is_copy_assignable_v<point>);
  static_assert(std::is_nothrow_move_constructible_v<point>);

  const point zero;
  const point two(5, 6);
  const point three(5, 6, 7);
  EXPECT_EQ(zero.x + zero.y + zero.z + zero.value, 0);
  EXPECT_EQ(two.z + two.value, 0);
  EXPECT_EQ(three.z, 7);
  EXPECT_EQ(three.value, 0);
}

TEST(Point, Distances) {
  EXPECT_EQ(point(0, 0, 7, 0).squared_distance_xy(3, 4), 25.0);
  EXPECT_EQ(point(0, 0, 7, 0).distance_xy(3, 4), 5.0);
  EXPECT_EQ(point(0, 0, 0).distance(point(1, 2, 2)), 3.0);
  EXPECT_EQ(point(0, 0, 0, 100).squared_distance(point(1, 2, 2, -100)), 9.0);  // value never counts
}

TEST(Point, CirclePathHasTwentySidesInThousandths) {
  const ClipperLib::Paths paths = point(0, 0).circle_path(1.0);
  ASSERT_EQ(paths.size(), 1u);
  const ClipperLib::Path& p = paths[0];
  ASSERT_EQ(p.size(), 21u);
  const std::vector<std::pair<long long, long long>> start = {
      {951, 309}, {809, 588}, {588, 809}, {309, 951}, {0, 1000}};
  for (std::size_t i = 0; i < start.size(); ++i) {
    EXPECT_EQ(p[i].X, start[i].first) << i;
    EXPECT_EQ(p[i].Y, start[i].second) << i;
  }
  EXPECT_EQ(p[18].X, 951);
  EXPECT_EQ(p[18].Y, -309);
  EXPECT_EQ(p[19].X, 1000);
  EXPECT_EQ(p[19].Y, 0);
  EXPECT_EQ(p[20], p[0]);

  // Around (10, -20) with radius 2: the small offset is kept.
  const ClipperLib::Path q = point(10, -20).circle_path(2.0)[0];
  EXPECT_EQ(q[19].X, 12000);
  EXPECT_EQ(q[19].Y, -20000);
  EXPECT_EQ(q[4].X, 10000);
  EXPECT_EQ(q[4].Y, -18000);
}

TEST(Segment, BufferAroundAChain) {
  point a(0, 0), b(10, 0), c(10, 10);
  segment ab(&a, &b), bc(&b, &c);

  // One segment: a stadium of area 10 x 2r + pi r^2, here r = 1 (the bare
  // out-and-back path of a single segment would give the offsetter nothing).
  const ClipperLib::Paths one = segment::buffer_path({&ab}, 1.0);
  ASSERT_EQ(one.size(), 1u);
  const double stadium = std::fabs(ClipperLib::Area(one[0])) / 1e6;
  EXPECT_NEAR(stadium, 20.0 + std::numbers::pi, 0.01);
  for (const ClipperLib::IntPoint& p : one[0]) {
    // Every vertex lies about the radius away from the segment.
    const double x = static_cast<double>(p.X) / 1000.0, y = static_cast<double>(p.Y) / 1000.0;
    const double dx = x < 0 ? x : (x > 10 ? x - 10 : 0);
    EXPECT_NEAR(std::hypot(dx, y), 1.0, 0.01);
  }
  EXPECT_NE(one[0].front(), one[0].back());  // not closed

  // An L of two segments: two 10 x 2 strips, the outer round join (a
  // quarter disc), the two caps (a disc) less the 1 x 1 overlap inside the
  // bend... measured: 2 (10 x 2) + pi + pi/4 - (the square counted twice) 1.
  const ClipperLib::Paths ell = segment::buffer_path({&ab, &bc}, 1.0);
  ASSERT_EQ(ell.size(), 1u);
  const double expected = 2 * 20.0 + std::numbers::pi + std::numbers::pi / 4 - 1.0;
  EXPECT_NEAR(std::fabs(ClipperLib::Area(ell[0])) / 1e6, expected, 0.02);

  EXPECT_TRUE(segment::buffer_path({}, 1.0).empty());
}

std::vector<point*> refs(std::vector<point>& points) {
  std::vector<point*> r;
  for (point& p : points) r.push_back(&p);
  return r;
}

TEST(Polygon, AreaAndOrientation) {
  std::vector<point> ccw;
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}) ccw.emplace_back(x, y);
  const polygon a(refs(ccw));
  EXPECT_EQ(a.area, 1.0);
  EXPECT_EQ(a.counter_clockwise, 1);
  EXPECT_EQ(a.ring.size(), 5u);
  EXPECT_EQ(a.ring[0], &ccw[0]);  // references, not copies

  std::vector<point> cw;
  for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}) cw.emplace_back(x, y);
  const polygon b(refs(cw));
  EXPECT_EQ(b.area, 1.0);
  EXPECT_EQ(b.counter_clockwise, 0);

  point c1(0, 0), c2(0, 1), c3(1, 1), c4(1, 0);
  const polygon window(&c1, &c2, &c3, &c4);
  ASSERT_EQ(window.ring.size(), 5u);
  EXPECT_EQ(window.ring[4], &c1);
  EXPECT_EQ(window.area, 1.0);
  EXPECT_EQ(window.counter_clockwise, 0);

  std::vector<point> open;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}}) open.emplace_back(x, y);
  EXPECT_EQ(polygon(refs(open)).area, 2.0);  // the closing pair counts

  std::vector<point> single(1);
  const polygon dot(refs(single));
  EXPECT_EQ(dot.area, 0.0);
  EXPECT_EQ(dot.counter_clockwise, 1);
}

TEST(Polygon, FromIntegerPaths) {
  ClipperLib::Paths paths(2);
  paths[0] = {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}};
  const polygon p(paths);
  EXPECT_EQ(p.ring.size(), 4u);
  EXPECT_EQ(p.ring[1]->x, 2.0);
  EXPECT_EQ(p.ring[2]->y, 1.0);
  EXPECT_EQ(p.area, 2.0);
  EXPECT_EQ(p.counter_clockwise, 1);

  const polygon circle(point(0, 0).circle_path(1.0));
  EXPECT_EQ(circle.ring.size(), 21u);
  // A regular 20-gon of radius 1: 10 sin(18 degrees).
  EXPECT_NEAR(circle.area, 10.0 * std::sin(std::numbers::pi / 10.0), 2e-3);
}

TEST(Polygon, ContainsIsHalfOpen) {
  std::vector<point> square;
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}) square.emplace_back(x, y);
  const polygon p(refs(square));
  struct Case {
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {0.5, 0.5, true}, {0, 0.5, true},   {0.5, 0, true},  {0, 0, true},    // left, bottom, lower-left
      {1, 0.5, false},  {0.5, 1, false},  {1, 0, false},   {0, 1, false},   // right, top, other corners
      {1, 1, false},    {1.5, 0.5, false}, {-0.5, 0.5, false}, {0.5, -1e-12, false},
  };
  for (const Case& c : cases) EXPECT_EQ(p.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;

  // The same answers whichever way the ring runs.
  std::vector<point> reversed;
  for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}) reversed.emplace_back(x, y);
  const polygon q(refs(reversed));
  for (const Case& c : cases) EXPECT_EQ(q.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;

  std::vector<point> single(1);
  EXPECT_FALSE(polygon(refs(single)).contains(0, 0));
}

TEST(Polygon, ContainsOnConcaveRings) {
  // A U open at the top: the notch (1..2, 1..3) is outside.
  std::vector<point> u;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}})
    u.emplace_back(x, y);
  const polygon p(refs(u));
  EXPECT_EQ(p.area, 7.0);
  struct Case {
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {0.5, 2.5, true},  {2.5, 2.5, true},  {1.5, 0.5, true},  {1.5, 2, false},
      {1.5, 1, false},   {1, 2, false},     {2, 2, true},      {1.5, 0.999, true},
      {0.5, 3, false},   {3, 0.5, false},   {2.5, 3.5, false}, {-1, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(p.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;

  // An open ring is closed implicitly: same answers as the closed one.
  std::vector<point> open;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})
    open.emplace_back(x, y);
  const polygon q(refs(open));
  for (const Case& c : cases) EXPECT_EQ(q.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

// The closed test: every edge and corner belongs to the polygon, the inside
// as the crossing rule gives it, and nothing beyond the rounding of its
// coordinates.
TEST(Polygon, CoversCountsEdgesAndCornersAsInside) {
  std::vector<point> square;
  for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}) square.emplace_back(x, y);
  const polygon p(refs(square));
  struct Case {
    double x, y;
    bool covered;
  };
  const Case cases[] = {
      {5, 5, true},    {10, 5, true},  {5, 10, true},  {10, 10, true},  {0, 10, true},   {10, 0, true},  // east,
      {0, 5, true},    {5, 0, true},   {0, 0, true},                                                      // north..
      {10 + 1e-9, 5, false}, {5, 10 + 1e-9, false}, {10.001, 10.001, false}, {-1e-9, 5, false}, {20, 5, false},
      {std::nan(""), 5, false}, {5, std::numeric_limits<double>::infinity(), false},
      // Far away: the band of rounding is that of the edges, not of the point.
      {1e300, 5, false}, {5, -1e300, false}, {1e17, 1e17, false},
  };
  for (const Case& c : cases) EXPECT_EQ(p.covers(c.x, c.y), c.covered) << c.x << ", " << c.y;

  // A slanted edge, from (0, 0) to (3, 6) in model coordinates far from 0:
  // the points written on it at k/7 of its length are on it, though neither
  // of their coordinates is exact; a micrometre to its outer side is not.
  std::vector<point> triangle;
  const double x0 = 500000.0, y0 = 4000000.0;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {3.0, 6.0}, {3.0, 0.0}, {0.0, 0.0}}) triangle.emplace_back(x0 + x, y0 + y);
  const polygon t(refs(triangle));
  for (int k = 1; k < 7; ++k) {
    const double x = x0 + 3.0 * k / 7.0, y = y0 + 6.0 * k / 7.0;
    EXPECT_TRUE(t.covers(x, y)) << k;
    EXPECT_FALSE(t.covers(x - 1e-6, y)) << k;
  }

  // What contains() holds, covers() holds too, on a concave ring.
  std::vector<point> u;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}})
    u.emplace_back(x, y);
  const polygon q(refs(u));
  for (double x = -0.5; x <= 3.5; x += 0.25)
    for (double y = -0.5; y <= 3.5; y += 0.25)
      if (q.contains(x, y)) {
        EXPECT_TRUE(q.covers(x, y)) << x << ", " << y;
      }
  EXPECT_TRUE(q.covers(1.5, 1));   // the bottom of the notch
  EXPECT_TRUE(q.covers(1, 2));     // its side
  EXPECT_FALSE(q.covers(1.5, 2));  // inside the notch
}

TEST(Polygon, IntersectThroughTheClipper) {
  std::vector<point> square;
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}) square.emplace_back(x, y);
  const polygon unit(refs(square));
  point w1(-1, -1), w2(2, -1), w3(2, 2), w4(-1, 2);
  const polygon window(&w1, &w2, &w3, &w4);

  const std::unique_ptr<polygon> r = unit.intersect(window);
  ASSERT_NE(r, nullptr);
  const std::vector<std::pair<double, double>> expected = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  ASSERT_EQ(r->ring.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r->ring[i]->x, expected[i].first);
    EXPECT_EQ(r->ring[i]->y, expected[i].second);
  }
  EXPECT_EQ(r->area, 1.0);
  EXPECT_EQ(r->counter_clockwise, 0);
  EXPECT_EQ(unit.ring[0], &square[0]);  // operands unchanged
  EXPECT_EQ(unit.area, 1.0);

  std::vector<point> tri;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {0, 0}}) tri.emplace_back(x, y);
  const std::unique_ptr<polygon> t = polygon(refs(tri)).intersect(window);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->ring.size(), 3u);
  EXPECT_EQ(t->ring[0]->x, 2);
  EXPECT_EQ(t->ring[2]->y, 2);
  EXPECT_EQ(t->area, 2.0);

  point a1(1, 0), a2(2, 0), a3(2, 1), a4(1, 1), b1(5, 5), b2(6, 5), b3(6, 6), b4(5, 6);
  EXPECT_EQ(unit.intersect(polygon(&a1, &a2, &a3, &a4)), nullptr);  // shared edge only
  EXPECT_EQ(unit.intersect(polygon(&b1, &b2, &b3, &b4)), nullptr);  // apart

  // Two pieces: the first contour only, with its own area.
  std::vector<point> u;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}})
    u.emplace_back(x, y);
  point s1(-1, 2), s2(4, 2), s3(4, 2.5), s4(-1, 2.5);
  const std::unique_ptr<polygon> piece = polygon(refs(u)).intersect(polygon(&s1, &s2, &s3, &s4));
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->ring.size(), 4u);
  EXPECT_DOUBLE_EQ(piece->area, 0.5);
}

TEST(Polygon, WindowOverAGridOfCellsIsCoveredExactly) {
  // Unit cells of a 10 x 10 grid against windows whose sides lie on cell
  // lines, between them, or both: the pieces add up to the window.
  std::vector<point> vertices;
  vertices.reserve(121);
  for (int j = 0; j <= 10; ++j)
    for (int i = 0; i <= 10; ++i) vertices.emplace_back(i, j);
  auto at = [&vertices](int i, int j) { return &vertices[static_cast<std::size_t>(j * 11 + i)]; };
  std::vector<std::unique_ptr<polygon>> cells;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i)
      cells.push_back(std::make_unique<polygon>(
          std::vector<point*>{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), at(i, j)}));

  const double windows[][4] = {{2.5, 3, 5.5, 6}, {2, 3, 5, 6}, {0.25, 0.75, 9.75, 9.5}, {4.1, 4.2, 4.3, 4.4}};
  for (const auto& w : windows) {
    point c1(w[0], w[1]), c2(w[2], w[1]), c3(w[2], w[3]), c4(w[0], w[3]);
    const polygon window(&c1, &c2, &c3, &c4);
    double covered = 0.0;
    for (const auto& cell : cells)
      if (const std::unique_ptr<polygon> piece = cell->intersect(window)) covered += piece->area;
    EXPECT_NEAR(covered, window.area, 1e-12) << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
  }
}

TEST(Polygon, ConcurrentCallersShareNothing) {
  std::vector<point> outline;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.5}, {3.5, 4.0}, {0.5, 3.0}, {0.0, 0.0}}) outline.emplace_back(x, y);
  const polygon cell(refs(outline));
  auto work = [&cell](int seed, double* total) {
    double sum = 0.0;
    for (int k = 0; k < 2000; ++k) {
      const double x = 0.5 + 0.001 * ((seed * 7919 + k * 104729) % 3000);
      point c1(x - 1, 1), c2(x + 1, 1), c3(x + 1, 3), c4(x - 1, 3);
      const polygon window(&c1, &c2, &c3, &c4);
      if (const std::unique_ptr<polygon> piece = cell.intersect(window)) sum += piece->area;
      sum += cell.contains(x, 2.0) ? 1.0 : 0.0;
    }
    *total = sum;
  };
  double expected[4], got[4];
  for (int t = 0; t < 4; ++t) work(t, &expected[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t, &got[t]);
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(got[t], expected[t]);
}

TEST(Polygon, ClipPolygonConversions) {
  std::vector<point> tri;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {0, 0}}) tri.emplace_back(x, y);
  clip_polygon c;
  polygon::to_clip_polygon(7, c, refs(tri));
  ASSERT_EQ(c.contour_count(), 1);
  EXPECT_EQ(c.hole[0], 1);
  EXPECT_EQ(c.contour[0].vertex_count(), 4);  // the closing entry included
  EXPECT_EQ(c.contour[0].vertex[1].x, 2);

  const std::unique_ptr<polygon> back = polygon::from_clip_polygon(c);
  EXPECT_EQ(back->ring.size(), 4u);
  EXPECT_EQ(back->area, 2.0);
  EXPECT_NE(back->ring[0], &tri[0]);  // new vertices, owned by the polygon
}

}  // namespace
