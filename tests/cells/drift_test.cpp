#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "cells/drift.h"
#include "shell/switches.h"

namespace {

// Points and segments as a drift file holds them: the elements only refer to them.
struct chain {
  std::deque<point> points;
  std::deque<segment> owned;
  std::vector<segment*> segments;
  chain& add(double x1, double y1, double x2, double y2) {
    point& a = points.emplace_back(x1, y1);
    point& b = points.emplace_back(x2, y2);
    segments.push_back(&owned.emplace_back(&a, &b));
    return *this;
  }
};

// strength / (2 pi) times the integral of ln |P - s| along the segment, by
// composite Simpson: the potential of a line sink, independent of the closed form.
double line_sink_by_quadrature(double x1, double y1, double x2, double y2, double strength, double px, double py) {
  const int n = 20000;
  const double length = std::hypot(x2 - x1, y2 - y1);
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double f = std::log(std::hypot(px - (x1 + t * (x2 - x1)), py - (y1 + t * (y2 - y1))));
    sum += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
  }
  return strength / (2 * kvtxi_pi) * sum * length / (3.0 * n);
}

TEST(WellDrift, ValuesAndLocation) {
  const point w(2, -1);
  const cls_well_drift well(3.0, "W1", w);
  EXPECT_EQ(well.drift_type, 1);
  EXPECT_EQ(well.name, "W1");
  EXPECT_NEAR(well.value_at(3, -1), 0.0, 1e-15);                      // r = 1
  EXPECT_NEAR(well.value_at(2, -1 + std::exp(2.0)), 6.0, 1e-12);       // r = e^2
  EXPECT_NEAR(well.value_at(2 + 0.6, -1 + 0.8), 3 * std::log(1.0), 1e-15);
  double x = 7, y = 7;
  well.location(x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, -1);
}

// At the well the logarithm has no value: r is held at the tracker's
// tolerance 2^-23, giving strength x (-23 ln 2) there and within it.
TEST(WellDrift, FiniteAtTheWell) {
  const point w(2, -1);
  const cls_well_drift well(3.0, "W1", w);
  const double at_rim = 3.0 * -23.0 * std::log(2.0);
  EXPECT_NEAR(well.value_at(2, -1), at_rim, 1e-12);
  EXPECT_NEAR(well.value_at(2 + 1e-9, -1), at_rim, 1e-12);
  EXPECT_TRUE(std::isfinite(well.value_at(2, -1)));
  // Beyond the tolerance the logarithm is used as it is.
  EXPECT_NEAR(well.value_at(2 + 1e-3, -1), 3.0 * std::log(1e-3), 1e-12);
}

TEST(LineDrift, ValuesOfTheUnitSegment) {
  chain c;
  c.add(-1, 0, 1, 0);
  const cls_linesink_drift line(kvtxi_pi, "L", c.segments);
  // L = 2, Z = 0: the bracket is -2.
  EXPECT_NEAR(line.value_at(0, 0), -1.0, 1e-15);
  // The two ends: the limit (2 ln 2 - 2) x strength x L / (4 pi) = ln 2 - 1.
  // The first end takes it exactly; the second is approached from 2^-23
  // beyond it in units of the half segment.
  EXPECT_NEAR(line.value_at(-1, 0), std::log(2.0) - 1, 1e-15);
  EXPECT_NEAR(line.value_at(1, 0), std::log(2.0) - 1, 1e-5);
  EXPECT_TRUE(std::isfinite(line.value_at(1, 0)));
  EXPECT_TRUE(std::isfinite(line.value_at(-1, 0)));
}

TEST(LineDrift, MatchesQuadratureOfTheLineSink) {
  struct row {
    double x1, y1, x2, y2, strength, px, py;
  };
  const row table[] = {
      {-1, 0, 1, 0, 1.0, 0.3, 0.7},     {-1, 0, 1, 0, 1.0, -3, 0},  // on the line beyond the first end
      {-1, 0, 1, 0, 2.5, 4, 0},         {2, 1, 5, 5, 1.7, 3, 4},    // a slanted segment, either side
      {2, 1, 5, 5, 1.7, 6, 1},          {2, 1, 5, 5, -0.4, 3.5, 3}, // on the segment itself
      {10, -20, -30, 15, 0.01, -100, 80}, {0, 0, 0.001, 0, 5, 0.0005, 0.0002},
  };
  for (const auto& r : table) {
    chain c;
    c.add(r.x1, r.y1, r.x2, r.y2);
    const cls_noflow_drift line(r.strength, c.segments);
    const double expected = line_sink_by_quadrature(r.x1, r.y1, r.x2, r.y2, r.strength, r.px, r.py);
    EXPECT_NEAR(line.value_at(r.px, r.py), expected, 2e-6 * (1 + std::abs(expected)))
        << "(" << r.x1 << "," << r.y1 << ")-(" << r.x2 << "," << r.y2 << ") at " << r.px << "," << r.py;
  }
}

TEST(LineDrift, SegmentsAddUp) {
  chain both, first, second;
  both.add(0, 0, 4, 0).add(4, 0, 4, 3);
  first.add(0, 0, 4, 0);
  second.add(4, 0, 4, 3);
  const cls_linesink_drift a(1.3, "A", both.segments), b(1.3, "B", first.segments), c(1.3, "C", second.segments);
  for (const auto& p : {std::pair{1.0, 1.0}, std::pair{-2.0, 5.0}, std::pair{4.0, 0.0}, std::pair{6.0, -1.0}})
    EXPECT_NEAR(a.value_at(p.first, p.second), b.value_at(p.first, p.second) + c.value_at(p.first, p.second),
                1e-14)
        << p.first << "," << p.second;
}

// Every end of every segment, and a segment of zero length, give finite
// values close to their surroundings.
TEST(LineDrift, SingularPointsAreFinite) {
  chain c;
  c.add(0.1, 0.3, 0.7, 0.2).add(0.7, 0.2, 1.9, 2.6).add(1.9, 2.6, 1.9, 2.6);  // the last of zero length
  const cls_noflow_drift line(2.0, c.segments);
  for (const point& p : c.points) {
    const double at = line.value_at(p.x, p.y);
    ASSERT_TRUE(std::isfinite(at)) << p.x << "," << p.y;
    EXPECT_NEAR(at, line.value_at(p.x + 1e-7, p.y - 1e-7), 1e-4) << p.x << "," << p.y;
  }
  // A segment of zero length carries nothing: 0 everywhere, at itself too.
  chain dot;
  dot.add(3, 3, 3, 3);
  const cls_linesink_drift zero(5.0, "Z", dot.segments);
  EXPECT_EQ(zero.value_at(3, 3), 0.0);
  EXPECT_EQ(zero.value_at(10, -2), 0.0);
}

TEST(LineDrift, KindsNamesAndLocation) {
  chain c;
  c.add(5, 5, 6, 6);
  const cls_noflow_drift noflow(1.0, c.segments);
  const cls_linesink_drift sink(1.0, "River", c.segments);
  EXPECT_EQ(noflow.drift_type, 3);
  EXPECT_EQ(noflow.name, "NA");
  EXPECT_EQ(sink.drift_type, 2);
  EXPECT_EQ(sink.name, "River");
  double x = 9, y = 9;
  noflow.location(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  x = y = 9;
  sink.location(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The base kind has no drift, no capture and no zone.
  cls_uk_drift base(4.0, "B");
  EXPECT_EQ(base.value_at(1, 2), 0.0);
  double last = 1, next = 1;
  EXPECT_FALSE(base.within_capture(last, next, 1, 1, 0, x, y, 0, 100));
  EXPECT_EQ(base.capture_polygon(1), nullptr);
}

// One move of a particle and what each kind makes of it.
struct move_case {
  const char* what;
  double x, y, vx, vy, last_step, radius;
  bool noflow_answer, sink_answer;
  double x_after, y_after, last_after;  // for a capture by crossing
  bool next_quartered;                   // by the no-flow element
};

TEST(LineDrift, WithinCaptureOnHandBuiltMoves) {
  chain c;
  c.add(-1, 0, 1, 0);
  const move_case table[] = {
      {"crossed: from (0,-1) to (0,1)", 0, 1, 0, 1, 2, 0.5, true, true, 0, 0, 1, false},
      {"crossed a quarter of the way", 1, 3, 0.5, 1, 4, 0.5, true, true, -0.5, 0, 1, false},
      {"crossed at the segment's end", 1, 1, 0, 1, 2, 0.5, true, true, 1, 0, 1, false},
      {"near miss beyond the end", 1.5, 1, 0, 1, 2, 5, false, false, 1.5, 1, 2, false},
      {"about to cross, radius 2", 0, -1, 0, 1, 2, 2, false, true, 0, -1, 2, true},
      {"about to cross, radius 1 (strict)", 0, -1, 0, 1, 2, 1, false, false, 0, -1, 2, true},
      {"about to cross, radius just above 1", 0, -1, 0, 1, 2, 1 + 1e-9, false, true, 0, -1, 2, true},
      {"moving along the line", 0, 0.5, 1, 0, 2, 5, false, false, 0, 0.5, 2, false},
      {"standing still", 0, 0.5, 0, 0, 2, 5, false, false, 0, 0.5, 2, false},
      {"next move falls short", 0, -3, 0, 1, 2, 5, false, false, 0, -3, 2, false},
  };
  for (const auto& m : table) {
    const cls_noflow_drift noflow(1.0, c.segments);
    const cls_linesink_drift sink(1.0, "S", c.segments);
    for (int kind = 0; kind < 2; ++kind) {
      const cls_uk_drift& e = kind == 0 ? static_cast<const cls_uk_drift&>(noflow) : sink;
      double last = m.last_step, next = 8, x = m.x, y = m.y;
      const bool answer = e.within_capture(last, next, m.vx, m.vy, 0.0, x, y, 0.5, m.radius);
      SCOPED_TRACE(std::string(m.what) + (kind == 0 ? " (no-flow)" : " (line sink)"));
      EXPECT_EQ(answer, kind == 0 ? m.noflow_answer : m.sink_answer);
      EXPECT_NEAR(x, m.x_after, 1e-15);
      EXPECT_NEAR(y, m.y_after, 1e-15);
      EXPECT_NEAR(last, m.last_after, 1e-15);
      EXPECT_EQ(next, kind == 0 && m.next_quartered ? 2.0 : 8.0);
    }
  }
}

TEST(LineDrift, FirstSegmentInOrderDecides) {
  chain c;
  c.add(-1, 0.5, 1, 0.5).add(-1, 0, 1, 0);
  const cls_linesink_drift sink(1.0, "S", c.segments);
  double last = 2, next = 1, x = 0, y = 1;
  ASSERT_TRUE(sink.within_capture(last, next, 0, 1, 0, x, y, 0, 0));
  EXPECT_EQ(y, 0.5);
  EXPECT_NEAR(last, 1.5, 1e-15);
}

TEST(WellDrift, WithinCaptureIncludesTheRim) {
  const point w(1, 1);
  const cls_well_drift well(1.0, "W", w);
  struct row {
    double x, y, radius;
    bool captured;
  };
  const row table[] = {{2, 1, 1, true}, {1, 0, 1, true}, {2 + 1e-9, 1, 1, false}, {1, 1, 0, true}, {5, 5, 3, false}};
  for (const auto& r : table) {
    double last = 3, next = 4, x = r.x, y = r.y;
    EXPECT_EQ(well.within_capture(last, next, 1, 1, 1, x, y, 0, r.radius), r.captured) << r.x << "," << r.y;
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(next, 4);
  }
}

TEST(DriftElements, CapturePolygons) {
  const point w(100, 200);
  const cls_well_drift well(1.0, "W", w);
  const auto circle = well.capture_polygon(10);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->ring.size(), 21u);
  EXPECT_NEAR(circle->area, 10 * 100 * std::sin(2 * kvtxi_pi / 20), 0.1);  // the 20-sided polygon
  // An L of 10 then 5 at radius 1: two bands of 20 and 10 overlapping by 1,
  // two half discs at the ends and a quarter disc round the outer corner.
  chain c;
  c.add(0, 0, 10, 0).add(10, 0, 10, 5);
  const cls_linesink_drift line(1.0, "L", c.segments);
  const auto buffer = line.capture_polygon(1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_NEAR(buffer->area, 29 + 1.25 * kvtxi_pi, 0.05);
  // One segment of 10 at radius 1: a stadium.
  chain single;
  single.add(0, 0, 10, 0);
  const cls_noflow_drift bar(1.0, single.segments);
  const auto stadium = bar.capture_polygon(1);
  ASSERT_NE(stadium, nullptr);
  EXPECT_NEAR(stadium->area, 20 + kvtxi_pi, 0.05);
  chain none;
  const cls_noflow_drift empty(1.0, none.segments);
  EXPECT_EQ(empty.capture_polygon(1), nullptr);
}

TEST(DriftList, GroupsSumAndTheFirstCaptureWins) {
  const point w1(0, 0), w2(10, 0);
  chain c;
  c.add(-5, 2, 5, 2);
  drift_list list;
  auto& wells = list.add_group();
  wells.push_back(std::make_unique<cls_well_drift>(2.0, "W1", w1));
  wells.push_back(std::make_unique<cls_well_drift>(-1.0, "W2", w2));
  list.add_group().push_back(std::make_unique<cls_noflow_drift>(1.0, c.segments));
  ASSERT_EQ(list.group_count(), 2u);
  EXPECT_NEAR(list.group_value(0, 3, 4), 2 * std::log(5.0) - std::log(std::hypot(7.0, 4.0)), 1e-14);
  EXPECT_EQ(list.group_value(1, 3, 4), list.groups[1][0]->value_at(3, 4));

  struct row {
    double x, y;
    const char* captured_by;  // null: not captured
    double x_after, y_after, last_after;
  };
  const row table[] = {
      {0.5, 0.5, "W1", 0.5, 0.5, 2},  // within the first well's radius; the boundary is not reached
      {3, 3, "NA", 3, 2, 1},          // crossed the boundary: placed on it, step halved
      {8, 8, nullptr, 8, 8, 2},       // nowhere near anything
  };
  for (const auto& r : table) {
    double last = 2, next = 1, x = r.x, y = r.y;
    const cls_uk_drift* hit = list.first_capture(last, next, 0, 1, 0, x, y, 0, 1);
    if (r.captured_by == nullptr) {
      EXPECT_EQ(hit, nullptr);
    } else {
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->name, r.captured_by);
    }
    EXPECT_EQ(x, r.x_after);
    EXPECT_EQ(y, r.y_after);
    EXPECT_EQ(last, r.last_after);
  }
}

}  // namespace
