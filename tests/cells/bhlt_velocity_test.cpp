// The boundary-series velocity of a cell against closed forms, its lazy
// per-step build and the reuse of factorisations across steps and cells.

#include "cells/bhlt_velocity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>
#include <vector>

#include "cells/bhlt_series.h"
#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct velocity {
  double vx, vy, vz;
};

velocity at(cls_cell* cell, double x, double y, double z = 0.5) {
  velocity v{};
  bhlt_velocity(cell, x, y, z, &v.vx, &v.vy, &v.vz);
  return v;
}

// A rectangular cell of layer 2 from (x0, y0) to (x1, y1), bottom 10 and
// top 20, with a neighbour beside each side (west, north, east, south)
// and one above and one below with the same outline. The ring runs
// clockwise from the lower-left corner: edge 0 west, 1 north, 2 east,
// 3 south.
class rectangular_cell {
 public:
  rectangular_cell(double x0, double y0, double x1, double y1, bool counter_clockwise = false)
      : x0_(x0), y0_(y0), x1_(x1), y1_(y1) {
    cell = make(2);
    for (cls_cell** side : {&west, &north, &east, &south}) *side = make(2);
    upper = make(1);
    lower = make(3);
    std::vector<point*> ring = {vertex(x0, y0), vertex(x0, y1), vertex(x1, y1), vertex(x1, y0)};
    std::vector<cls_cell*> sides = {west, north, east, south};
    if (counter_clockwise) {
      // (x0, y0), (x1, y0), (x1, y1), (x0, y1): south, east, north, west
      ring = {ring[0], ring[3], ring[2], ring[1]};
      sides = {south, east, north, west};
    }
    ring.push_back(ring.front());
    for (cls_cell* c : {cell, upper, lower}) {
      c->centre = new point((x0 + x1) / 2, (y0 + y1) / 2);
    }
    cell->set_polygon_with_edges(ring, sides);
    upper->set_polygon(ring);
    lower->set_polygon(ring);
    for (cls_cell* c : {west, north, east, south, upper, lower}) cell->add_connection(c);
    cell->classify_connections(false, nullptr);
    cell->saturated_top = 15.0;  // water table inside the cell: b = 5
    cell->porosity = 0.25;
    cell->set_effective_porosity(false);
  }

  double width() const { return x1_ - x0_; }
  double height() const { return y1_ - y0_; }
  double area() const { return width() * height(); }
  double saturated() const { return cell->saturated_top - cell->bottom; }
  double porosity() const { return cell->effective_porosity; }
  double cx() const { return (x0_ + x1_) / 2; }
  double cy() const { return (y0_ + y1_) / 2; }
  // Points spread over the cell, corners' neighbourhoods included.
  std::vector<std::pair<double, double>> points() const {
    std::vector<std::pair<double, double>> p;
    for (double fx : {0.02, 0.3, 0.5, 0.77, 0.98}) {
      for (double fy : {0.03, 0.41, 0.5, 0.96}) p.emplace_back(x0_ + fx * width(), y0_ + fy * height());
    }
    return p;
  }

  cls_cell* cell;
  cls_cell *west, *north, *east, *south, *upper, *lower;

 private:
  cls_cell* make(int layer) {
    cells_.push_back(std::make_unique<cls_bhlt_cell>(static_cast<int>(cells_.size()) + 1, layer, 1, 1, 20.0,
                                                     10.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0));
    return cells_.back().get();
  }
  point* vertex(double x, double y) {
    points_.push_back(std::make_unique<point>(x, y));
    return points_.back().get();
  }

  double x0_, y0_, x1_, y1_;
  std::vector<std::unique_ptr<point>> points_;  // the grid's vertices
  std::vector<std::unique_ptr<cls_bhlt_cell>> cells_;
};

// Pins the velocity method's cache policy for one test and restores the
// default afterwards.
class cache_policy {
 public:
  explicit cache_policy(bhlt_fit_reuse reuse, std::size_t budget = bhlt_fit_cache::default_budget_bytes) {
    bhlt_velocity_fit_cache().reset(reuse, budget);
  }
  ~cache_policy() { bhlt_velocity_fit_cache().reset(bhlt_fit_reuse::shared, bhlt_fit_cache::default_budget_bytes); }
};

struct uniform_case {
  const char* name;
  double q;
  bool along_x;  // west to east, else south to north
  bool counter_clockwise;
};

class BhltVelocityUniform : public testing::TestWithParam<uniform_case> {};

TEST_P(BhltVelocityUniform, FlowFromOneSideToTheOppositeIsUniform) {
  const uniform_case& c = GetParam();
  rectangular_cell r(1000.0, 2000.0, 1040.0, 2025.0, c.counter_clockwise);
  if (c.along_x) {
    r.cell->face_flow[r.west] = c.q;
    r.cell->face_flow[r.east] = -c.q;
  } else {
    r.cell->face_flow[r.south] = c.q;
    r.cell->face_flow[r.north] = -c.q;
  }
  const double face = c.along_x ? r.height() : r.width();
  const double expected = c.q / (face * r.saturated() * r.porosity());
  for (const auto& [x, y] : r.points()) {
    const velocity v = at(r.cell, x, y);
    EXPECT_NEAR(c.along_x ? v.vx : v.vy, expected, 1e-9 * std::abs(expected)) << x << " " << y;
    EXPECT_NEAR(c.along_x ? v.vy : v.vx, 0.0, 1e-9 * std::abs(expected)) << x << " " << y;
    EXPECT_EQ(v.vz, 0.0);
  }
  // The centre itself is an ordinary point of this field.
  EXPECT_NEAR(c.along_x ? at(r.cell, r.cx(), r.cy()).vx : at(r.cell, r.cx(), r.cy()).vy, expected,
              1e-9 * std::abs(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, BhltVelocityUniform,
                         testing::Values(uniform_case{"east", 12.0, true, false},
                                         uniform_case{"west", -3.5, true, false},
                                         uniform_case{"north", 7.0, false, false},
                                         uniform_case{"ring_listed_anticlockwise", 12.0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct vertical_case {
  const char* name;
  double through_lower, through_upper;  // face flows with the cells below and above
  double bottom_booked, top_booked, storage;
  double expected_bottom, expected_top;  // B and T of the cell
};

class BhltVelocityVertical : public testing::TestWithParam<vertical_case> {};

TEST_P(BhltVelocityVertical, VerticalRateVariesLinearlyBetweenTheFaces) {
  const vertical_case& c = GetParam();
  rectangular_cell r(0.0, 0.0, 10.0, 4.0);
  r.cell->face_flow[r.lower] = c.through_lower;
  r.cell->face_flow[r.upper] = c.through_upper;
  r.cell->bottom_face_flow = c.bottom_booked;
  r.cell->top_internal_flow = c.top_booked;
  r.cell->storage_flow = c.storage;
  const double scale = r.porosity() * r.area() * r.saturated();
  for (double z : {0.0, 0.25, 1.0}) {
    for (const auto& [x, y] : r.points()) {
      const velocity v = at(r.cell, x, y, z);
      EXPECT_NEAR(v.vz, ((1 - z) * c.expected_bottom + z * c.expected_top) / scale, 1e-12);
      // Flows that balance vertically leave no areal term and no horizontal
      // velocity.
      EXPECT_NEAR(v.vx, 0.0, 1e-12);
      EXPECT_NEAR(v.vy, 0.0, 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BhltVelocityVertical,
    testing::Values(
        // upward Q: in from the cell below, out into the cell above
        vertical_case{"upward_through_neighbours", 6.0, -6.0, 0.0, 0.0, 0.0, 6.0, 6.0},
        vertical_case{"upward_booked", 0.0, 0.0, 6.0, 6.0, 0.0, 6.0, 6.0},
        vertical_case{"downward_through_neighbours", -2.0, 2.0, 0.0, 0.0, 0.0, -2.0, -2.0},
        // in at the bottom, into storage: nothing leaves through the top
        vertical_case{"into_storage", 3.0, 0.0, 0.0, 0.0, -3.0, 3.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BhltVelocity, VerticalNeighbourCountsOnlyWhereItLiesOverThePoint) {
  rectangular_cell r(0.0, 0.0, 10.0, 4.0);
  r.cell->face_flow[r.upper] = -6.0;
  r.cell->face_flow[r.lower] = 6.0;
  // Outside the cells above and below (their right side is outside by the
  // crossing rule) neither exchange counts: the areal term is then 0 too.
  const velocity v = at(r.cell, 10.0, 2.0, 1.0);
  EXPECT_EQ(v.vz, 0.0);
}

TEST(BhltVelocity, RechargeLeavingThroughOneSideGrowsLinearlyAlongX) {
  // Recharge Rch in through the top, all of it out through the east side:
  // the flux grows from 0 at the west side to Rch / H at the east side,
  // qx = Rch (x - x0) / A, and nothing moves along y.
  rectangular_cell r(100.0, 50.0, 120.0, 54.0);
  const double rch = 8.0;
  r.cell->top_internal_flow = -rch;
  r.cell->face_flow[r.east] = -rch;
  const double scale = r.area() * r.saturated() * r.porosity();
  for (const auto& [x, y] : r.points()) {
    for (double z : {0.0, 0.6}) {
      const velocity v = at(r.cell, x, y, z);
      EXPECT_NEAR(v.vx, rch * (x - 100.0) / scale, 1e-9 * rch / scale * r.width());
      EXPECT_NEAR(v.vy, 0.0, 1e-9 * rch / scale * r.width());
      EXPECT_NEAR(v.vz, -z * rch / scale, 1e-12);
    }
  }
}

TEST(BhltVelocity, OpenSidesShareTheSideFaceFlowByLength) {
  rectangular_cell r(0.0, 0.0, 8.0, 2.0);
  r.cell->edge_neighbours[0] = nullptr;  // the west side is a model boundary
  r.cell->side_face_flow = 4.0;
  r.cell->face_flow[r.east] = -4.0;
  const double expected = 4.0 / (2.0 * r.saturated() * r.porosity());
  for (const auto& [x, y] : r.points()) EXPECT_NEAR(at(r.cell, x, y).vx, expected, 1e-9 * expected);
}

TEST(BhltVelocity, SideFaceFlowWithoutAnOpenSideIsIgnored) {
  rectangular_cell r(0.0, 0.0, 8.0, 2.0);
  r.cell->side_face_flow = 4.0;
  for (const auto& [x, y] : r.points()) {
    const velocity v = at(r.cell, x, y);
    EXPECT_EQ(v.vx, 0.0);
    EXPECT_EQ(v.vy, 0.0);
  }
}

TEST(BhltVelocity, BalancedWellGivesTheRadialDirectionNearTheCentre) {
  for (double qw : {5.0, -5.0}) {
    rectangular_cell r(0.0, 0.0, 10.0, 10.0);
    r.cell->well_flow = qw;
    r.cell->well_flag = true;
    for (cls_cell* side : {r.west, r.north, r.east, r.south}) r.cell->face_flow[side] = -qw / 4;
    for (double angle = 0.3; angle < 2 * pi; angle += 0.9) {
      const double d = 0.2;
      const double dx = d * std::cos(angle), dy = d * std::sin(angle);
      const velocity v = at(r.cell, r.cx() + dx, r.cy() + dy);
      const double outward = (v.vx * dx + v.vy * dy) / d;
      const double across = (v.vy * dx - v.vx * dy) / d;
      const double expected = qw / (2 * pi * d) / r.saturated() / r.porosity();
      EXPECT_NEAR(outward, expected, 0.02 * std::abs(expected)) << qw << " " << angle;
      EXPECT_LT(std::abs(across), 0.02 * std::abs(expected));
    }
    // Exactly at the centre the well adds nothing and the velocity is finite.
    const velocity c = at(r.cell, r.cx(), r.cy());
    EXPECT_TRUE(std::isfinite(c.vx) && std::isfinite(c.vy) && std::isfinite(c.vz));
    EXPECT_LT(std::hypot(c.vx, c.vy), 1e-3 * std::abs(qw) / r.saturated() / r.porosity());
  }
}

TEST(BhltVelocity, DryCellsAndCellsWithoutFlowsHaveNoVelocity) {
  struct dry_case {
    double saturated_top;
    double flow;
  };
  for (const dry_case& c : {dry_case{10.0, 5.0}, dry_case{8.0, 5.0}, dry_case{15.0, 0.0}}) {
    rectangular_cell r(0.0, 0.0, 4.0, 4.0);
    r.cell->saturated_top = c.saturated_top;
    r.cell->face_flow[r.west] = c.flow;
    r.cell->face_flow[r.east] = -c.flow;
    r.cell->face_flow[r.lower] = c.flow;
    r.cell->top_internal_flow = c.flow;
    auto pts = r.points();
    pts.emplace_back(r.cx(), r.cy());
    for (const auto& [x, y] : pts) {
      const velocity v = at(r.cell, x, y);
      EXPECT_EQ(v.vx, 0.0);
      EXPECT_EQ(v.vy, 0.0);
      EXPECT_EQ(v.vz, 0.0);
    }
  }
}

TEST(BhltVelocity, CellsWithoutPoreSpaceOrAreaReportNoVelocity) {
  // No finite velocity exists there: zero rather than an infinity.
  rectangular_cell porous(0.0, 0.0, 4.0, 4.0);
  porous.cell->porosity = 0.0;
  porous.cell->set_effective_porosity(false);
  rectangular_cell flat(0.0, 0.0, 4.0, 0.0);  // all four corners on one line
  for (rectangular_cell* r : {&porous, &flat}) {
    r->cell->face_flow[r->west] = 1.0;
    r->cell->face_flow[r->east] = -1.0;
    r->cell->bottom_face_flow = 1.0;
    const velocity v = at(r->cell, 1.0, 0.0);
    EXPECT_EQ(v.vx, 0.0);
    EXPECT_EQ(v.vy, 0.0);
    EXPECT_EQ(v.vz, 0.0);
  }
}

TEST(BhltVelocity, OutlineWithoutEdgeLinksHasOnlyOpenEdges) {
  // A cell given its outline without edge links (as the structured builder
  // does): every edge is open and takes its share of the side-face flow.
  std::vector<std::unique_ptr<point>> pts;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 2.0}, {6.0, 2.0}, {6.0, 0.0}}) pts.push_back(std::make_unique<point>(x, y));
  cls_bhlt_cell cell(1, 1, 1, 0, 20.0, 10.0, 1, 1, 1, 0.25, 1, 0, 0, 0);
  cell.centre = new point(3.0, 1.0);
  cell.set_polygon({pts[0].get(), pts[1].get(), pts[2].get(), pts[3].get(), pts[0].get()});
  ASSERT_TRUE(cell.edge_neighbours.empty());
  cell.saturated_top = 20.0;
  cell.side_face_flow = 4.0;  // in over all 16 length units of outline ...
  cell.top_internal_flow = 4.0;  // ... and out through the top
  for (double x : {0.5, 3.0, 5.5}) {
    for (double y : {0.2, 1.0, 1.9}) {
      velocity v{};
      bhlt_velocity(&cell, x, y, 0.5, &v.vx, &v.vy, &v.vz);
      EXPECT_TRUE(std::isfinite(v.vx) && std::isfinite(v.vy));
      EXPECT_NEAR(v.vz, 0.5 * 4.0 / (0.25 * 12.0 * 10.0), 1e-12);
    }
  }
  // Inflow from all sides converging: the flow at the centre's left points
  // right and at its right points left.
  velocity left{}, right{};
  bhlt_velocity(&cell, 1.0, 1.0, 0.5, &left.vx, &left.vy, &left.vz);
  bhlt_velocity(&cell, 5.0, 1.0, 0.5, &right.vx, &right.vy, &right.vz);
  EXPECT_GT(left.vx, 0.0);
  EXPECT_LT(right.vx, 0.0);
}

TEST(BhltVelocity, RepeatedCallsAgreeAndResetFlowsForcesARebuild) {
  rectangular_cell r(0.0, 0.0, 6.0, 3.0);
  r.cell->face_flow[r.west] = 2.0;
  r.cell->face_flow[r.north] = 1.0;
  r.cell->face_flow[r.east] = -3.0;
  const velocity first = at(r.cell, 1.3, 2.1);
  EXPECT_FALSE(r.cell->interpolation_is_pending());
  const velocity again = at(r.cell, 1.3, 2.1);
  EXPECT_EQ(first.vx, again.vx);
  EXPECT_EQ(first.vy, again.vy);
  EXPECT_EQ(first.vz, again.vz);
  // Flows changed without a reset are not seen: the step's fit stands.
  r.cell->face_flow[r.north] = 0.0;
  EXPECT_EQ(at(r.cell, 1.3, 2.1).vx, first.vx);

  r.cell->reset_flows();
  EXPECT_TRUE(r.cell->interpolation_is_pending());
  r.cell->face_flow[r.south] = 6.0;
  r.cell->face_flow[r.north] = -6.0;
  const double expected = 6.0 / (6.0 * r.saturated() * r.porosity());
  const velocity next = at(r.cell, 1.3, 2.1);
  EXPECT_NEAR(next.vy, expected, 1e-9 * expected);
  EXPECT_NEAR(next.vx, 0.0, 1e-9 * expected);
}

TEST(BhltVelocity, KeptFitIsUsedOnlyForTheSameFlows) {
  // Over steps with the same flows the cell keeps its fit; any change of
  // an edge flow, the well or the vertical exchange gives a fresh one:
  // each step's velocity must be that of a cell that never saw the others.
  struct flows {
    double west, east, well, through_lower;
  };
  const flows steps[] = {{2.0, -2.0, 0.0, 0.0}, {2.0, -2.0, 0.0, 0.0}, {2.0, -1.5, 0.0, 0.0},
                         {2.0, -1.5, 0.0, 0.0}, {2.0, -1.5, 0.5, 0.0}, {2.0, -1.5, 0.5, -0.25},
                         {2.0, -2.0, 0.0, 0.0}, {-0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
  auto book = [](rectangular_cell& r, const flows& f) {
    r.cell->face_flow[r.west] = f.west;
    r.cell->face_flow[r.east] = f.east;
    r.cell->face_flow[r.lower] = f.through_lower;
    if (f.well != 0.0) r.cell->add_well_flow(f.well);
  };
  rectangular_cell kept(0.0, 0.0, 6.0, 3.0);
  for (const flows& f : steps) {
    SCOPED_TRACE(testing::Message() << f.west << " " << f.east << " " << f.well << " " << f.through_lower);
    kept.cell->reset_flows();
    book(kept, f);
    rectangular_cell fresh(0.0, 0.0, 6.0, 3.0);
    book(fresh, f);
    for (const auto& [x, y] : kept.points()) {
      const velocity got = at(kept.cell, x, y);
      const velocity expected = at(fresh.cell, x, y);
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << x << " " << y;
    }
  }
}

TEST(BhltVelocity, ZeroFlowsSkipNoPartOfTheFormula) {
  // Where a cell has no well or no vertical exchange, the divisions of
  // those zero parts are left out; the velocity must stay bit for bit that
  // of the whole formula, signs of zero included (points left of, right of
  // and at the centre; local elevations 0, between and 1).
  struct flows {
    double well, through_lower, storage;
  };
  const flows cases[] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 1e-3}, {0.0, -0.2, 0.0}, {0.7, 0.0, 0.0}, {0.7, 0.3, -0.1}};
  for (const flows& f : cases) {
    SCOPED_TRACE(testing::Message() << f.well << " " << f.through_lower << " " << f.storage);
    rectangular_cell r(10.0, 20.0, 16.0, 23.0);
    r.cell->face_flow[r.west] = 1.5;
    r.cell->face_flow[r.east] = -1.5 - f.well + f.through_lower + f.storage;
    r.cell->face_flow[r.lower] = f.through_lower;
    r.cell->storage_flow = f.storage;
    if (f.well != 0.0) r.cell->add_well_flow(f.well);
    for (const double x : {11.0, 13.0, 15.5}) {
      for (const double z : {0.0, 0.35, 1.0}) {
        const velocity got = at(r.cell, x, 21.5, z);
        // The whole formula, written out.
        const double thickness = r.saturated(), ne = r.porosity(), area = r.area();
        const double radius = r.cell->scale_radius;
        const double dx = x - r.cx(), dy = 21.5 - r.cy();
        const double top_out = 0.0, bottom_in = f.through_lower;
        const double areal = (top_out - bottom_in - f.storage) / area;
        const std::complex<double> slope =
            bhlt_series_derivative(r.cell->bhlt_coefficients.get(), {dx / radius, dy / radius});
        double wx = 0.0, wy = 0.0;
        const double r2 = dx * dx + dy * dy;
        if (r2 > 0.0) {
          wx = r.cell->well_flow * dx / (2.0 * pi * r2);
          wy = r.cell->well_flow * dy / (2.0 * pi * r2);
        }
        const velocity expected{(slope.real() / radius - areal * dx + wx) / thickness / ne,
                                (-slope.imag() / radius + wy) / thickness / ne,
                                ((1.0 - z) * bottom_in / (ne * area) + z * top_out / (ne * area)) / thickness};
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << x << " " << z;
      }
    }
  }
}

TEST(BhltVelocity, QueriesSideBySideAreBitForBitTheSingleOnes) {
  // A pair answers as the two single queries in its order, whatever each
  // cell's state: fitted or not yet (its first query fits it), dry, or
  // without pore space; the same cell twice included.
  enum class state { fitted, unfitted, dry, no_pores };
  auto make = [](state s, double q) {
    auto r = std::make_unique<rectangular_cell>(100.0, 50.0, 130.0, 70.0);
    r->cell->face_flow[r->west] = q;
    r->cell->face_flow[r->north] = 0.25 * q;
    r->cell->face_flow[r->east] = -1.25 * q;
    r->cell->face_flow[r->lower] = 0.1;
    if (s == state::fitted) at(r->cell, 101.0, 51.0);
    if (s == state::dry) r->cell->saturated_top = r->cell->bottom;
    if (s == state::no_pores) r->cell->effective_porosity = 0.0;
    return r;
  };
  const state states[] = {state::fitted, state::unfitted, state::dry, state::no_pores};
  const double a_at[3] = {117.3, 61.9, 0.3};
  const double b_at[3] = {100.5, 69.99, 1.0};
  for (const state sa : states) {
    for (const state sb : states) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(sa) << " " << static_cast<int>(sb));
      auto single_a = make(sa, 3.0), single_b = make(sb, -7.0);
      const velocity expected_a = at(single_a->cell, a_at[0], a_at[1], a_at[2]);
      const velocity expected_b = at(single_b->cell, b_at[0], b_at[1], b_at[2]);
      auto pair_a = make(sa, 3.0), pair_b = make(sb, -7.0);
      double va[3], vb[3];
      bhlt_velocity_pair(pair_a->cell, a_at[0], a_at[1], a_at[2], va, pair_b->cell, b_at[0], b_at[1], b_at[2], vb);
      EXPECT_EQ(std::memcmp(va, &expected_a, sizeof va), 0);
      EXPECT_EQ(std::memcmp(vb, &expected_b, sizeof vb), 0);
    }
  }
  auto one = make(state::unfitted, 3.0);
  auto twin = make(state::unfitted, 3.0);
  double va[3], vb[3];
  bhlt_velocity_pair(one->cell, a_at[0], a_at[1], a_at[2], va, one->cell, b_at[0], b_at[1], b_at[2], vb);
  const velocity expected_a = at(twin->cell, a_at[0], a_at[1], a_at[2]);
  const velocity expected_b = at(twin->cell, b_at[0], b_at[1], b_at[2]);
  EXPECT_EQ(std::memcmp(va, &expected_a, sizeof va), 0);
  EXPECT_EQ(std::memcmp(vb, &expected_b, sizeof vb), 0);
}

TEST(BhltVelocity, EdgesSharingOneNeighbourShareItsFaceFlow) {
  // The east side is cut in two by a vertex; both halves face the same
  // neighbour, whose face flow must be counted once, not per edge.
  std::vector<std::unique_ptr<point>> pts;
  auto p = [&](double x, double y) {
    pts.push_back(std::make_unique<point>(x, y));
    return pts.back().get();
  };
  std::vector<std::unique_ptr<cls_bhlt_cell>> cells;
  for (int i = 0; i < 5; ++i)
    cells.push_back(std::make_unique<cls_bhlt_cell>(i + 1, 1, 1, 0, 20.0, 10.0, 1, 1, 1, 0.2, 1, 0, 0, 0));
  cls_cell* c = cells[0].get();
  c->centre = new point(2.0, 1.0);
  std::vector<point*> ring = {p(0, 0), p(0, 2), p(4, 2), p(4, 1.3), p(4, 0), nullptr};
  ring.back() = ring.front();
  c->set_polygon_with_edges(ring, {cells[1].get(), cells[2].get(), cells[3].get(), cells[3].get(), cells[4].get()});
  for (int i = 1; i < 5; ++i) c->add_connection(cells[i].get());
  c->saturated_top = 20.0;
  c->face_flow[cells[1].get()] = 5.0;
  c->face_flow[cells[3].get()] = -5.0;
  const double expected = 5.0 / (2.0 * 10.0 * 0.2);
  for (double x : {0.5, 2.0, 3.5}) {
    for (double y : {0.2, 1.0, 1.8}) {
      velocity v{};
      bhlt_velocity(c, x, y, 0.5, &v.vx, &v.vy, &v.vz);
      EXPECT_NEAR(v.vx, expected, 1e-9 * expected) << x << " " << y;
      EXPECT_NEAR(v.vy, 0.0, 1e-9 * expected) << x << " " << y;
    }
  }
}

TEST(BhltVelocity, ManyThreadsAskingAtOnceGetTheSingleThreadedAnswer) {
  rectangular_cell reference(0.0, 0.0, 7.0, 5.0);
  rectangular_cell shared(0.0, 0.0, 7.0, 5.0);
  for (rectangular_cell* r : {&reference, &shared}) {
    r->cell->face_flow[r->west] = 2.0;
    r->cell->face_flow[r->south] = 1.5;
    r->cell->face_flow[r->east] = -2.5;
    r->cell->face_flow[r->north] = -0.5;
    r->cell->well_flow = -0.5;
  }
  const auto pts = reference.points();
  std::vector<velocity> expected;
  for (const auto& [x, y] : pts) expected.push_back(at(reference.cell, x, y));
  for (int step = 0; step < 3; ++step) {
    shared.cell->interpolation_pending_outer.store(true);
    shared.cell->interpolation_pending_inner.store(true);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = 0; i < pts.size(); ++i) {
          const std::size_t k = (i + t) % pts.size();
          const velocity v = at(shared.cell, pts[k].first, pts[k].second);
          if (v.vx != expected[k].vx || v.vy != expected[k].vy || v.vz != expected[k].vz) ++mismatches;
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
  }
}

// The 12 x 4 cell of a rectangular_cell with, in place of its one upper
// neighbour, two that split it at x = 5 (a refined grid's two cells over
// one): the left one passes 3 down into the cell, the right one 1, and all
// of it leaves through the east side. The cell's areal rate then depends
// on where it is asked: -3 / 48 under the left cell, -1 / 48 under the
// right one, which also lies over the centre (6, 2).
struct cell_under_two_cells {
  rectangular_cell r{0.0, 0.0, 12.0, 4.0};
  std::vector<std::unique_ptr<point>> vertices;
  std::unique_ptr<cls_bhlt_cell> left = over(0.0, 5.0), right = over(5.0, 12.0);

  cell_under_two_cells() {
    r.cell->upper_neighbours = {left.get(), right.get()};
    r.cell->face_flow[left.get()] = 3.0;
    r.cell->face_flow[right.get()] = 1.0;
    r.cell->face_flow[r.east] = -4.0;
  }

  std::unique_ptr<cls_bhlt_cell> over(double x0, double x1) {
    auto c = std::make_unique<cls_bhlt_cell>(90, 1, 1, 1, 30.0, 20.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0);
    c->centre = new point((x0 + x1) / 2, 2.0);
    std::vector<point*> ring;
    for (const auto& [x, y] : {std::pair{x0, 0.0}, {x0, 4.0}, {x1, 4.0}, {x1, 0.0}}) {
      vertices.push_back(std::make_unique<point>(x, y));
      ring.push_back(vertices.back().get());
    }
    ring.push_back(ring.front());
    c->set_polygon(ring);
    r.cell->add_connection(c.get());
    return c;
  }
};

TEST(BhltVelocity, CellUnderTwoCellsIsFittedTheSameWhoeverAsksFirst) {
  // With several threads any point of the cell may be the first asked in a
  // step. The fit must not depend on it: whichever point asks first, and
  // with two asking at once, the series is the one fitted with the areal
  // rate at the centre (-1 / 48), worked out here from the outline alone.
  bhlt_outline outline;
  outline.x = {-6.0, -6.0, 6.0, 6.0};
  outline.y = {-2.0, 2.0, 2.0, -2.0};
  outline.scale_radius = bhlt_outline::scale_radius_of(outline.x, outline.y);
  const double edge_flow[] = {0.0, 0.0, -4.0, 0.0};  // west, north, east, south
  bhlt_fit_flows flows;
  flows.edge_flow = edge_flow;
  flows.areal_rate = -1.0 / 48.0;
  std::complex<double> expected[bhlt_term_count];
  bhlt_factorisation(outline).fit(flows, expected);
  double largest = 0.0;
  for (const std::complex<double>& c : expected) largest = std::max(largest, std::abs(c));
  ASSERT_GT(largest, 0.0);

  struct first_askers {
    const char* name;
    std::vector<std::pair<double, double>> points;  // several: each on a thread of its own, at once
  };
  const first_askers cases[] = {{"under the left cell", {{2.0, 1.5}}},
                                {"under the right cell", {{9.0, 2.5}}},
                                {"at the centre", {{6.0, 2.0}}},
                                {"both at once", {{2.0, 1.5}, {9.0, 2.5}}}};
  std::vector<std::complex<double>> first_fit;
  velocity first_left{}, first_right{};
  for (const first_askers& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < (c.points.size() > 1 ? 20 : 1); ++round) {
      cell_under_two_cells m;
      std::vector<std::thread> threads;
      std::atomic<bool> go{false};
      for (const std::pair<double, double>& point : c.points) {
        const double x = point.first, y = point.second;
        threads.emplace_back([&, x, y] {
          while (!go.load()) std::this_thread::yield();
          at(m.r.cell, x, y);
        });
      }
      go.store(true);
      for (std::thread& t : threads) t.join();
      const std::complex<double>* fit = m.r.cell->bhlt_coefficients.get();
      ASSERT_NE(fit, nullptr);
      for (int k = 0; k < bhlt_term_count; ++k) {
        EXPECT_NEAR(fit[k].real(), expected[k].real(), 1e-12 * largest) << k;
        EXPECT_NEAR(fit[k].imag(), expected[k].imag(), 1e-12 * largest) << k;
      }
      // Each query keeps its own vertical exchange: under the left cell the
      // top takes 3 in, under the right one 1.
      const velocity left = at(m.r.cell, 3.0, 1.0, 1.0), right = at(m.r.cell, 10.0, 3.0, 1.0);
      const double pore_volume = 48.0 * m.r.saturated() * m.r.porosity();
      EXPECT_DOUBLE_EQ(left.vz, -3.0 / pore_volume);
      EXPECT_DOUBLE_EQ(right.vz, -1.0 / pore_volume);
      if (first_fit.empty()) {
        first_fit.assign(fit, fit + bhlt_term_count);
        first_left = left;
        first_right = right;
        continue;
      }
      // Bit for bit the same series and velocities every time.
      EXPECT_EQ(std::memcmp(first_fit.data(), fit, sizeof(std::complex<double>) * bhlt_term_count), 0);
      EXPECT_EQ(std::memcmp(&first_left, &left, sizeof left), 0);
      EXPECT_EQ(std::memcmp(&first_right, &right, sizeof right), 0);
    }
  }
}

TEST(BhltVelocity, ReusedFactorisationsGiveBitForBitTheFreshVelocities) {
  // The same irregular cell built at every step with a fresh
  // factorisation, and with the one kept from its first build.
  std::vector<velocity> fresh, reused;
  for (bhlt_fit_reuse reuse : {bhlt_fit_reuse::none, bhlt_fit_reuse::exact}) {
    cache_policy policy(reuse);
    rectangular_cell r(1234.5, 678.9, 1271.1, 702.3);
    std::vector<velocity>& out = reuse == bhlt_fit_reuse::none ? fresh : reused;
    for (int step = 0; step < 3; ++step) {
      r.cell->reset_flows();
      r.cell->face_flow[r.west] = 1.0 + step;
      r.cell->face_flow[r.north] = 0.25 * step;
      r.cell->face_flow[r.east] = -1.5;
      r.cell->well_flow = 0.1 * step;
      r.cell->top_internal_flow = 0.3;
      for (const auto& [x, y] : r.points()) out.push_back(at(r.cell, x, y, 0.3));
    }
    EXPECT_EQ(bhlt_velocity_fit_cache().factorisations(), reuse == bhlt_fit_reuse::none ? 3u : 1u);
  }
  ASSERT_EQ(fresh.size(), reused.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh[i].vx, reused[i].vx);
    EXPECT_EQ(fresh[i].vy, reused[i].vy);
    EXPECT_EQ(fresh[i].vz, reused[i].vz);
  }
}

TEST(BhltVelocity, CellsOfAStructuredGridShareOneFactorisation) {
  // A row of cells at map coordinates with a spacing that is no binary
  // fraction: their offsets differ by rounding only. Shared, they need one
  // factorisation, and their velocities stay within 1e-9 of the velocity
  // scale of what each cell's own factorisation gives.
  const double dx = 33.3, dy = 27.7;
  std::vector<std::unique_ptr<rectangular_cell>> grid;
  for (int c = 0; c < 20; ++c) {
    const double x0 = 512345.67 + c * 41 * dx, y0 = 5423456.78 - c * 17 * dy;
    grid.push_back(std::make_unique<rectangular_cell>(x0, y0, x0 + dx, y0 + dy));
    rectangular_cell& r = *grid.back();
    r.cell->face_flow[r.west] = 3.0;
    r.cell->face_flow[r.south] = 1.0 + 0.1 * c;
    r.cell->face_flow[r.east] = -2.0;
    r.cell->face_flow[r.north] = -2.0 - 0.1 * c;
    r.cell->well_flow = 0.5;
    r.cell->top_internal_flow = 0.5;
  }
  std::vector<velocity> own, shared;
  for (bhlt_fit_reuse reuse : {bhlt_fit_reuse::none, bhlt_fit_reuse::shared}) {
    cache_policy policy(reuse);
    for (auto& r : grid) {
      r->cell->interpolation_pending_outer.store(true);
      r->cell->interpolation_pending_inner.store(true);
      for (const auto& [x, y] : r->points()) (reuse == bhlt_fit_reuse::none ? own : shared).push_back(at(r->cell, x, y));
    }
    if (reuse == bhlt_fit_reuse::shared) {
      EXPECT_LE(bhlt_velocity_fit_cache().factorisations(), 2u);
    }
  }
  const double scale = 3.0 / (dy * 5.0 * 0.25);
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_LT(std::abs(own[i].vx - shared[i].vx), 1e-9 * scale);
    EXPECT_LT(std::abs(own[i].vy - shared[i].vy), 1e-9 * scale);
    EXPECT_EQ(own[i].vz, shared[i].vz);
  }
}

TEST(BhltVelocity, UniformFlowAcrossAGridReadFromAGsfFile) {
  // A 3 x 4 grid at map coordinates, written and read back as a grid file
  // (vertices clockwise, a neighbour number per edge, 0 on the boundary).
  // Q crosses the middle row from west to east: through the faces between
  // its cells and, at its ends, as side-face flow of the open edges. Every
  // cell of the row then carries the uniform Q / (H b ne).
  const int rows = 3, cols = 4;
  const double x0 = 431207.35, y0 = 6278114.9, dx = 12.7, dy = 9.3, q = 2.5;
  std::ostringstream text;
  text << "# three rows of four cells\nKOR-VANTEXIV110\n" << (rows + 1) * (cols + 1) << "\n";
  char line[128];
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      std::snprintf(line, sizeof line, "%d %.2f %.2f 0\n", r * (cols + 1) + c + 1, x0 + c * dx, y0 - r * dy);
      text << line;
    }
  }
  auto vertex = [&](int r, int c) { return r * (cols + 1) + c + 1; };
  auto node = [&](int r, int c) { return (r < 0 || c < 0 || r >= rows || c >= cols) ? 0 : r * cols + c + 1; };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      std::snprintf(line, sizeof line, "%d %.2f %.2f 4", node(r, c), x0 + (c + 0.5) * dx, y0 - (r + 0.5) * dy);
      // TL, TR, BR, BL: north, east, south and west edges
      text << line << " " << vertex(r, c) << " " << vertex(r, c + 1) << " " << vertex(r + 1, c + 1) << " "
           << vertex(r + 1, c) << " " << node(r - 1, c) << " " << node(r, c + 1) << " " << node(r + 1, c) << " "
           << node(r, c - 1) << "\n";
    }
  }
  const std::string path = testing::TempDir() + "kvtxi_bhlt_grid.gsf";
  std::ofstream(path) << text.str();

  std::vector<std::unique_ptr<cls_bhlt_cell>> owned;
  std::vector<cls_cell*> cells;
  for (int n = 1; n <= rows * cols; ++n) {
    owned.push_back(std::make_unique<cls_bhlt_cell>(n, 1, 1, 1, 30.0, 0.0, 1, 1, 1, 0.2, 1, 0, 0, 0));
    cells.push_back(owned.back().get());
  }
  gsf_grid grid;
  double x_extent = 0.0, y_extent = 0.0;
  ASSERT_TRUE(read_gsf_v110(grid, path, x_extent, y_extent, rows * cols, cells.data())) << grid.log.toStyledString();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      cls_cell* cell = cells[node(r, c) - 1];
      cell->saturated_top = 24.0;
      if (c > 0) cell->face_flow[cells[node(r, c - 1) - 1]] = q;
      if (c + 1 < cols) cell->face_flow[cells[node(r, c + 1) - 1]] = -q;
      // The side-face flow of a cell is shared among all its open edges, so
      // only the middle row, whose end cells have one open edge each, takes
      // Q in at the west and out at the east that way; it is the row asked.
      if (r == 1 && c == 0) cell->side_face_flow = q;
      if (r == 1 && c + 1 == cols) cell->side_face_flow = -q;
    }
  }
  const double expected = q / (dy * 24.0 * 0.2);
  for (int c = 0; c < cols; ++c) {
    cls_cell* cell = cells[node(1, c) - 1];
    for (double fx : {0.05, 0.5, 0.9}) {
      for (double fy : {0.1, 0.5, 0.95}) {
        const velocity v = at(cell, x0 + (c + fx) * dx, y0 - (1 + fy) * dy, 0.5);
        EXPECT_NEAR(v.vx, expected, 1e-8 * expected) << c << " " << fx << " " << fy;
        EXPECT_NEAR(v.vy, 0.0, 1e-8 * expected) << c << " " << fx << " " << fy;
      }
    }
  }
}

}  // namespace
