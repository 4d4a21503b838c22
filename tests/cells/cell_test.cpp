#include "cells/cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "cells/bhlt_velocity.h"
#include "cells/cell_block.h"
#include "cells/kriging_system.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

// The vertical links of a cell as an ordered map, to compare with expectations.
std::map<int, cls_cell*> vertical_map(const cls_cell& cell) {
  return std::map<int, cls_cell*>(cell.vertical_neighbour.begin(), cell.vertical_neighbour.end());
}

static_assert(std::has_virtual_destructor_v<cls_cell>,
              "cells are deleted through cls_cell pointers");

// A cell with round numbers: top 10, bottom 2, porosity 0.25, retardation 3.
template <class Cell = cls_bhlt_cell>
std::unique_ptr<Cell> make_cell(int node = 1, int layer = 1, int layer_type = 1,
                                double top = 10.0, double bottom = 2.0) {
  return std::make_unique<Cell>(node, layer, 1, layer_type, top, bottom, 5.0, 0.5, 1.0, 0.25,
                                3.0, 10.0, 1.0, 0.1);
}

// Owns the vertices of outlines built in a test, as a grid would.
struct vertex_store {
  std::vector<std::unique_ptr<point>> points;
  point* add(double x, double y) {
    points.push_back(std::make_unique<point>(x, y));
    return points.back().get();
  }
  // Closed ring of the given corners.
  std::vector<point*> ring(const std::vector<std::pair<double, double>>& corners) {
    std::vector<point*> r;
    for (const auto& [x, y] : corners) r.push_back(add(x, y));
    r.push_back(r.front());
    return r;
  }
};

TEST(CellConstruction, StoresArgumentsAndStartsPending) {
  auto cell = make_cell<cls_trem_cell>(7, 2, 2, 12.5, 2.5);
  EXPECT_EQ(cell->node, 7);
  EXPECT_EQ(cell->layer, 2);
  EXPECT_EQ(cell->layer_type, 2);
  EXPECT_EQ(cell->ibound, 1);
  EXPECT_DOUBLE_EQ(cell->thickness, 10.0);
  EXPECT_DOUBLE_EQ(cell->effective_porosity, 0.25);
  EXPECT_DOUBLE_EQ(cell->retardation, 3.0);
  EXPECT_DOUBLE_EQ(cell->dl, 10.0);
  EXPECT_DOUBLE_EQ(cell->dth, 1.0);
  EXPECT_DOUBLE_EQ(cell->dtv, 0.1);
  EXPECT_EQ(cell->head, 0.0);
  EXPECT_EQ(cell->well_flow + cell->storage_flow + cell->top_internal_flow +
                cell->bottom_face_flow + cell->side_face_flow,
            0.0);
  EXPECT_FALSE(cell->well_flag);
  EXPECT_FALSE(cell->kriging_fallback_flag);
  EXPECT_EQ(cell->centre, nullptr);
  EXPECT_EQ(cell->polygon, nullptr);
  EXPECT_EQ(cell->vava->kriging_system, nullptr);
  EXPECT_EQ(cell->vava->neighbour_rtree, nullptr);
  EXPECT_EQ(cell->bhlt_coefficients, nullptr);
  EXPECT_TRUE(cell->interpolation_pending_outer.load());
  EXPECT_TRUE(cell->interpolation_pending_inner.load());
}

// One budget entry and what it must leave in an empty cell.
struct booking_case {
  int iface;
  double q;
  double top_internal;
  double bottom_face;
  double side_face;
  double well;
  const char* tag;  // null: nothing booked at all
};

TEST(CellFlowBooking, RoutesEachFaceCode) {
  const double tiny = std::ldexp(1.0, -46);
  const booking_case cases[] = {
      {6, 2.0, -2.0, 0, 0, 0, "TOP_FACE"},
      {5, 2.0, 0, 2.0, 0, 0, "BOTTOM_FACE"},
      {2, -2.0, 0, 0, -2.0, 0, "INTERNAL"},
      {0, -2.0, 0, 0, 0, -2.0, "INTERNAL_WELL"},
      {0, 3 * tiny, 0, 0, 0, 3 * tiny, "INTERNAL_WELL"},
      {0, tiny, 0, 0, 0, 0, nullptr},
      {0, -tiny, 0, 0, 0, 0, nullptr},
      {7, 2.0, -2.0, 0, 0, 0, "INTERNAL"},
      {1, 2.0, -2.0, 0, 0, 0, "INTERNAL"},
      {3, 2.0, -2.0, 0, 0, 0, "INTERNAL"},
      {4, -2.0, 2.0, 0, 0, 0, "INTERNAL"},
  };
  for (const booking_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "IFACE " << c.iface << ", q " << c.q);
    auto cell = make_cell();
    cell->book_flow(c.iface, "RECHARGE", c.q);
    EXPECT_EQ(cell->top_internal_flow, c.top_internal);
    EXPECT_EQ(cell->bottom_face_flow, c.bottom_face);
    EXPECT_EQ(cell->side_face_flow, c.side_face);
    EXPECT_EQ(cell->well_flow, c.well);
    EXPECT_EQ(cell->storage_flow, 0.0);
    if (c.tag == nullptr) {
      EXPECT_TRUE(cell->named_flows.empty());
      EXPECT_TRUE(cell->face_tags.empty());
      EXPECT_FALSE(cell->well_flag);
      continue;
    }
    EXPECT_EQ(cell->well_flag, c.iface == 0);
    ASSERT_EQ(cell->named_flows.size(), 1u);
    EXPECT_EQ(cell->named_flows.at("RECHARGE"), c.q);  // the sign as read
    ASSERT_EQ(cell->face_tags.size(), 1u);
    EXPECT_EQ(cell->face_tags.at(c.tag), std::vector<std::string>{"RECHARGE"});
  }
}

TEST(CellFlowBooking, RepeatedEntriesSumAndKeepEveryTag) {
  auto cell = make_cell();
  cell->book_flow(0, "WELLS", -1.0);
  cell->book_flow(0, "WELLS", -2.5);
  cell->book_flow(0, "WELLS", 0.5);
  cell->book_flow(6, "EVT", 4.0);
  EXPECT_DOUBLE_EQ(cell->well_flow, -3.0);
  EXPECT_DOUBLE_EQ(cell->named_flows.at("WELLS"), -3.0);
  EXPECT_EQ(cell->face_tags.at("INTERNAL_WELL"),
            (std::vector<std::string>{"WELLS", "WELLS", "WELLS"}));
  EXPECT_DOUBLE_EQ(cell->top_internal_flow, -4.0);
  EXPECT_TRUE(cell->well_flag);
}

// The bookings keep their storage across a reset: what a later step books
// must start from nothing, absent terms must stay absent, keys iterate in
// order and tags keep the order they were booked in.
TEST(CellFlowBooking, ResetForgetsTermsOfTheEarlierStep) {
  auto cell = make_cell();
  cell->book_flow(6, "RIVER LEAKAGE OF A LONG NAME", 1.0);
  cell->book_flow(5, "GHB", 2.0);
  cell->book_flow(6, "EVT", 3.0);
  cell->book_flow(0, "WELLS", 4.0);
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    static_cast<cls_cell*>(cell.get())->reset_flows();
    EXPECT_TRUE(cell->named_flows.empty());
    EXPECT_TRUE(cell->face_tags.empty());
    EXPECT_EQ(cell->named_flows.count("GHB"), 0u);
    cell->book_flow(6, "RCH", 0.5);
    cell->book_flow(6, "EVT", -0.25);
    cell->book_flow(2, "CHD", 1.5);
    cell->book_flow(6, "RCH", 0.5);
    EXPECT_EQ(cell->named_flows.count("GHB"), 0u);
    EXPECT_EQ(cell->named_flows.count("WELLS"), 0u);
    EXPECT_EQ(cell->face_tags.count("BOTTOM_FACE"), 0u);
    std::vector<std::string> keys;
    for (const auto& term : cell->named_flows) keys.push_back(term.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"CHD", "EVT", "RCH"}));
    EXPECT_EQ(cell->named_flows.at("RCH"), 1.0);
    EXPECT_EQ(cell->named_flows.at("EVT"), -0.25);
    EXPECT_EQ(cell->face_tags.at("TOP_FACE"), (std::vector<std::string>{"RCH", "EVT", "RCH"}));
    EXPECT_EQ(cell->face_tags.at("INTERNAL"), std::vector<std::string>{"CHD"});
    EXPECT_THROW(cell->named_flows.at("GHB"), std::out_of_range);
  }
}

TEST(CellFlowBooking, ConcurrentBookingLosesNothing) {
  auto cell = make_cell();
  constexpr int per_thread = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&cell, t] {
      for (int i = 0; i < per_thread; ++i) cell->book_flow(t % 2 == 0 ? 0 : 5, "TERM", 1.0);
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(cell->well_flow, 2.0 * per_thread);
  EXPECT_EQ(cell->bottom_face_flow, 2.0 * per_thread);
  EXPECT_EQ(cell->named_flows.at("TERM"), 4.0 * per_thread);
  EXPECT_EQ(cell->face_tags.at("INTERNAL_WELL").size(), 2u * per_thread);
}

// A storage term of a cell that no model has placed lives in a block of
// its own (the first of racing first writers wins, nothing is lost); placed,
// it moves its value to the given place, and writes and reads go there.
TEST(CellFlowBooking, StorageTermMovesToItsPlace) {
  auto cell = make_cell();
  EXPECT_EQ(cell->storage_flow, 0.0);
  // A reset before anything was booked makes no block.
  cell->reset_flows();
  EXPECT_TRUE(cell->storage_flow.is_placed_at(nullptr));
  constexpr int per_thread = 1000;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&cell] {
      for (int i = 0; i < per_thread; ++i)
        std::atomic_ref<double>(cell->storage_flow.slot()).fetch_add(0.25, std::memory_order_relaxed);
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(cell->storage_flow, 0.25 * 4 * per_thread);

  double place[2] = {-1.0, -1.0};
  cell->storage_flow.place(&place[1]);
  EXPECT_TRUE(cell->storage_flow.is_placed_at(&place[1]));
  EXPECT_EQ(place[1], 1000.0);
  cell->storage_flow += 0.5;
  EXPECT_EQ(place[1], 1000.5);
  place[1] = 7.0;
  EXPECT_EQ(cell->storage_flow, 7.0);
  cell->reset_flows();
  EXPECT_EQ(place[1], 0.0);
  EXPECT_EQ(place[0], -1.0);
}

struct head_case {
  int layer_type;
  double head;
  double saturated_top;
  bool water_table;
};

TEST(CellHead, SaturatedTopFollowsLayerType) {
  // Top 10: a confined layer never takes the head, layer type 1 always,
  // a convertible layer only when the head lies below the top.
  const head_case cases[] = {
      {0, 7.0, 10.0, false}, {0, 12.0, 10.0, false}, {1, 7.0, 7.0, true},
      {1, 12.0, 12.0, true}, {2, 12.0, 10.0, false}, {2, 7.0, 7.0, true},
      {3, 10.0, 10.0, false}, {-1, 1.0, 1.0, true},
  };
  for (const head_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer type " << c.layer_type << ", head " << c.head);
    auto cell = make_cell(1, 1, c.layer_type);
    cell->set_head(c.head);
    EXPECT_EQ(cell->head, c.head);
    EXPECT_EQ(cell->saturated_top, c.saturated_top);
    if (c.water_table) {
      EXPECT_EQ(cell->named_flows.at("Water_Table"), 999.0);
      EXPECT_EQ(cell->face_tags.at("TOP_FACE"), std::vector<std::string>{"Water_Table"});
    } else {
      EXPECT_TRUE(cell->named_flows.empty());
      EXPECT_TRUE(cell->face_tags.empty());
    }
  }
}

TEST(CellReset, BhltCellZeroesFlowsAndKeepsOneFaceEntryPerConnection) {
  auto cell = make_cell();
  auto east = make_cell(2);
  auto below = make_cell(3, 2);
  ASSERT_TRUE(cell->add_connection(east.get()));
  ASSERT_TRUE(cell->add_connection(below.get()));
  cell->face_flow[east.get()] = 4.0;
  cell->face_flow.erase(below.get());  // a missing entry is made again
  cell->book_flow(0, "WELLS", 1.0);
  cell->book_flow(6, "RCH", 1.0);
  cell->book_flow(5, "GHB", 1.0);
  cell->book_flow(2, "RIV", 1.0);
  cell->storage_flow = 3.0;
  cell->kriging_fallback_flag = true;
  cell->ensure_interpolation([] {});
  ASSERT_FALSE(cell->interpolation_is_pending());

  cls_cell* as_base = cell.get();
  as_base->reset_flows();

  EXPECT_EQ(cell->face_flow.size(), 2u);
  EXPECT_EQ(cell->face_flow.at(east.get()), 0.0);
  EXPECT_EQ(cell->face_flow.at(below.get()), 0.0);
  EXPECT_EQ(cell->top_internal_flow, 0.0);
  EXPECT_EQ(cell->bottom_face_flow, 0.0);
  EXPECT_EQ(cell->side_face_flow, 0.0);
  EXPECT_EQ(cell->storage_flow, 0.0);
  EXPECT_EQ(cell->well_flow, 0.0);
  EXPECT_TRUE(cell->face_tags.empty());
  EXPECT_TRUE(cell->named_flows.empty());
  EXPECT_FALSE(cell->well_flag);
  EXPECT_FALSE(cell->kriging_fallback_flag);
  EXPECT_TRUE(cell->interpolation_pending_outer.load());
  EXPECT_TRUE(cell->interpolation_pending_inner.load());
}

TEST(CellReset, TremCellLeavesFaceFlowsAndReleasesKrigingData) {
  auto cell = make_cell<cls_trem_cell>();
  auto other = make_cell<cls_trem_cell>(2);
  cell->add_connection(other.get());
  cell->face_flow[other.get()] = 5.0;
  cell->vava->kriging_x = std::make_unique<double[]>(3);
  cell->vava->kriging_head = std::make_unique<double[]>(3);
  cell->book_flow(0, "WELL", 2.0);
  cell->ensure_interpolation([] {});

  static_cast<cls_cell*>(cell.get())->reset_flows();

  EXPECT_EQ(cell->face_flow.at(other.get()), 5.0);
  EXPECT_EQ(cell->vava->kriging_x, nullptr);
  EXPECT_EQ(cell->vava->kriging_head, nullptr);
  EXPECT_EQ(cell->vava->kriging_system, nullptr);
  EXPECT_EQ(cell->well_flow, 0.0);
  EXPECT_FALSE(cell->well_flag);
  EXPECT_TRUE(cell->named_flows.empty());
  EXPECT_TRUE(cell->interpolation_is_pending());
}

TEST(CellReset, BaseCellOperationsDoNothing) {
  cls_cell cell(1, 1, 1, 1, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3, 2.0, 0.0, 0.0, 0.0);
  cell.book_flow(5, "GHB", 1.0);
  cell.ensure_interpolation([] {});
  cell.reset_flows();
  cell.set_effective_porosity(true);
  EXPECT_EQ(cell.bottom_face_flow, 1.0);
  EXPECT_FALSE(cell.interpolation_is_pending());
  EXPECT_DOUBLE_EQ(cell.effective_porosity, 0.3);
  EXPECT_EQ(cell.setup_interpolation(nullptr, nullptr), nullptr);
}

TEST(CellConstruction, OnlyVavaCellsCarryTheVavaPart) {
  auto trem = make_cell<cls_trem_cell>();
  ASSERT_NE(trem->vava, nullptr);
  EXPECT_TRUE(trem->vava->search_neighbours.empty());
  EXPECT_EQ(trem->vava->active_neighbour_count, 0);
  auto bhlt = make_cell<cls_bhlt_cell>();
  EXPECT_EQ(bhlt->vava, nullptr);
  // A reset of a cell without the part has no kriging data to release.
  bhlt->reset_flows();
  EXPECT_EQ(bhlt->vava, nullptr);
}

TEST(CellPorosity, RetardationNeverCompounds) {
  for (bool vava : {false, true}) {
    std::unique_ptr<cls_cell> cell;
    if (vava) {
      cell = make_cell<cls_trem_cell>();
    } else {
      cell = make_cell<cls_bhlt_cell>();
    }
    cell->set_effective_porosity(true);
    cell->set_effective_porosity(true);
    EXPECT_DOUBLE_EQ(cell->effective_porosity, 0.75);  // 0.25 x 3, not x 9
    cell->set_effective_porosity(false);
    EXPECT_DOUBLE_EQ(cell->effective_porosity, 0.25);
  }
}

TEST(CellOutline, DerivesPerimeterBoxAndScaleRadius) {
  vertex_store grid;
  auto cell = make_cell();
  cell->centre = new point(1.0, 1.0);
  // A 4 x 2 rectangle listed clockwise from its top-left corner; its centre
  // is off the middle, so the farthest vertex is (4, 2): sqrt(9 + 1).
  const auto ring = grid.ring({{0, 2}, {4, 2}, {4, 0}, {0, 0}});
  cell->set_polygon(ring);
  ASSERT_NE(cell->polygon, nullptr);
  EXPECT_DOUBLE_EQ(cell->perimeter, 12.0);
  EXPECT_EQ(cell->min_x, 0.0);
  EXPECT_EQ(cell->max_x, 4.0);
  EXPECT_EQ(cell->min_y, 0.0);
  EXPECT_EQ(cell->max_y, 2.0);
  EXPECT_DOUBLE_EQ(cell->scale_radius, 1.1 * std::sqrt(10.0));
  EXPECT_TRUE(cell->edge_neighbours.empty());
}

TEST(CellOutline, EdgeNeighboursOnePerEdge) {
  vertex_store grid;
  auto cell = make_cell();
  auto east = make_cell(2);
  cell->centre = new point(0.5, 0.5);
  const auto ring = grid.ring({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
  cell->set_polygon_with_edges(ring, {nullptr, east.get(), nullptr, nullptr});
  EXPECT_EQ(cell->edge_neighbours,
            (std::vector<cls_cell*>{nullptr, east.get(), nullptr, nullptr}));
  // The cell keeps the grid's points, not copies.
  EXPECT_EQ(cell->polygon->ring.front(), ring.front());

  // A short neighbour list leaves the remaining edges without neighbour;
  // a new outline replaces the old one.
  cell->set_polygon_with_edges(ring, {east.get()});
  EXPECT_EQ(cell->edge_neighbours, (std::vector<cls_cell*>{east.get(), nullptr, nullptr, nullptr}));
}

// An outline the grid places (centre, polygon and ring in the grid's
// storage) gives the cell what an outline of its own gives, and stays the
// grid's: neither a new outline, a new centre nor the cell's end deletes it.
TEST(CellOutline, PlacedOutlineStaysWithItsStorage) {
  vertex_store grid;
  const auto ring = grid.ring({{0, 2}, {4, 2}, {4, 0}, {0, 0}});
  auto own = make_cell();
  own->centre = new point(1.0, 1.0);
  own->set_polygon(ring);

  point centre(1.0, 1.0);
  std::vector<point*> ring_storage(ring.size());
  alignas(polygon) std::byte outline_storage[sizeof(polygon)];
  auto* outline = ::new (static_cast<void*>(outline_storage)) polygon(ring, ring_storage.data());
  auto east = make_cell(2);
  {
    auto cell = make_cell();
    cell->set_placed_outline(&centre, outline, ring, {nullptr, east.get(), nullptr, nullptr});
    EXPECT_EQ(cell->centre, &centre);
    EXPECT_EQ(cell->polygon, outline);
    EXPECT_EQ(outline->ring.data(), ring_storage.data());
    EXPECT_EQ(outline->ring, ring);
    EXPECT_EQ(outline->area, 8.0);
    EXPECT_EQ(cell->perimeter, own->perimeter);
    EXPECT_EQ(cell->scale_radius, own->scale_radius);
    EXPECT_EQ(cell->min_x, own->min_x);
    EXPECT_EQ(cell->max_y, own->max_y);
    EXPECT_EQ(cell->edge_neighbours, (std::vector<cls_cell*>{nullptr, east.get(), nullptr, nullptr}));
    EXPECT_TRUE(cell->contains(2.0, 1.0));

    // A new outline of the cell's own keeps the centre's place as a copy.
    cell->set_polygon(ring);
    EXPECT_NE(cell->polygon, outline);
    ASSERT_NE(cell->centre, &centre);
    EXPECT_EQ(cell->centre->x, 1.0);
    EXPECT_EQ(cell->scale_radius, own->scale_radius);

    // Placed again, then a centre of its own: the placed outline goes with it.
    cell->set_placed_outline(&centre, outline, ring, {});
    cell->set_centre(3.0, 1.0);
    EXPECT_EQ(cell->polygon, nullptr);
    EXPECT_EQ(cell->centre->x, 3.0);
    cell->set_placed_outline(&centre, outline, ring, {});
  }
  // The cell is gone; the grid's storage is untouched.
  EXPECT_EQ(centre.x, 1.0);
  EXPECT_EQ(outline->ring, ring);
  EXPECT_EQ(outline->area, 8.0);
  outline->~polygon();
}

TEST(CellOutline, RingOfOnePointGivesNoRadiusAndContainsNothing) {
  vertex_store grid;
  auto cell = make_cell();
  cell->centre = new point(0.0, 0.0);
  cell->set_polygon({grid.add(0.0, 0.0)});
  EXPECT_EQ(cell->perimeter, 0.0);
  EXPECT_EQ(cell->scale_radius, 0.0);
  EXPECT_FALSE(std::isnan(cell->scale_radius));
  EXPECT_FALSE(cell->contains(0.0, 0.0));
}

TEST(CellContains, CrossingRuleOnTheUnitSquare) {
  vertex_store grid;
  auto cell = make_cell();
  EXPECT_FALSE(cell->contains(0.5, 0.5));  // no outline yet
  cell->centre = new point(0.5, 0.5);
  cell->set_polygon(grid.ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // Half-open: the left and bottom sides and the lower-left corner are in,
  // the right and top sides and the other corners out.
  const struct {
    double x, y;
    bool inside;
  } cases[] = {
      {0.5, 0.5, true},  {0.0, 0.5, true},   {0.5, 0.0, true},  {0.0, 0.0, true},
      {1.0, 0.5, false}, {0.5, 1.0, false},  {1.0, 0.0, false}, {0.0, 1.0, false},
      {1.0, 1.0, false}, {1.5, 0.5, false},  {-1e-12, 0.5, false}, {0.5, -1e-12, false},
      {1.0 - 1e-12, 1.0 - 1e-12, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell->contains(c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
  }
  // The closed test gives the cell every point of its boundary.
  for (auto [x, y] : {std::pair{1.0, 0.5}, {0.5, 1.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
    EXPECT_TRUE(cell->covers(x, y)) << "(" << x << ", " << y << ")";
  EXPECT_FALSE(cell->covers(1.5, 0.5));
  EXPECT_FALSE(make_cell()->covers(0.5, 0.5));  // no outline
}

TEST(CellContains, ConcaveOutline) {
  vertex_store grid;
  auto cell = make_cell();
  cell->centre = new point(1.0, 1.0);
  // An L: the square (0,0)-(2,2) without its upper-right quarter.
  cell->set_polygon(grid.ring({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}));
  EXPECT_TRUE(cell->contains(0.5, 1.5));
  EXPECT_TRUE(cell->contains(1.5, 0.5));
  EXPECT_FALSE(cell->contains(1.5, 1.5));
  EXPECT_TRUE(cell->contains(0.0, 1.5));
  // The inner side at x = 1 is a right side of the upper arm: out, like every
  // right side; the inner side at y = 1 is a top side of the lower arm: out.
  EXPECT_FALSE(cell->contains(1.0, 1.5));
  EXPECT_FALSE(cell->contains(1.5, 1.0));
}

TEST(CellConnections, AddedOnceWithZeroFaceFlow) {
  auto cell = make_cell();
  auto a = make_cell(2);
  auto b = make_cell(3);
  EXPECT_TRUE(cell->add_connection(b.get()));
  EXPECT_TRUE(cell->add_connection(a.get()));
  EXPECT_FALSE(cell->add_connection(b.get()));
  EXPECT_FALSE(cell->add_connection(cell.get()));
  EXPECT_FALSE(cell->add_connection(nullptr));
  EXPECT_EQ(cell->connections, (std::vector<cls_cell*>{b.get(), a.get()}));
  EXPECT_EQ(cell->connection_set().size(), 2u);
  EXPECT_EQ(cell->connection_set().count(a.get()), 1u);
  EXPECT_EQ(cell->face_flow.size(), 2u);
  EXPECT_EQ(cell->face_flow.at(a.get()), 0.0);
}

// The face flows of a cell in storage the model gives it: inserting stays
// inside the room given and moves to a block of the cell's own once it is
// full, keeping every entry; the connected-cell set reads the same keys.
TEST(FaceFlowMap, PlacedEntriesStayInTheirRoomAndMoveOutWhenItIsFull) {
  std::vector<std::unique_ptr<cls_bhlt_cell>> owners;
  std::vector<cls_cell*> keys;
  for (int n = 1; n <= 4; ++n) {
    owners.push_back(make_cell(n + 1));
    keys.push_back(owners.back().get());
  }
  std::vector<cls_cell*> sorted = keys;
  std::sort(sorted.begin(), sorted.end(), std::less<cls_cell*>());

  auto cell = make_cell();
  face_flow_entry storage[4] = {};
  const face_flow_entry guard{cell.get(), 99.0};
  storage[3] = guard;
  cell->face_flow.place(storage, 3);
  for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(cell->add_connection(keys[2 - k]));
  ASSERT_TRUE(cell->face_flow.is_placed());
  EXPECT_EQ(cell->face_flow.begin(), storage);
  cell->face_flow[keys[0]] = 1.5;
  EXPECT_EQ(cell->face_flow.erase(keys[1]), 1u);
  cell->face_flow[keys[1]] = 2.5;  // back into the room the erase freed
  EXPECT_EQ(cell->face_flow.begin(), storage);
  std::vector<cls_cell*> three(keys.begin(), keys.begin() + 3);
  std::sort(three.begin(), three.end(), std::less<cls_cell*>());
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(storage[k].first, three[k]);

  ASSERT_TRUE(cell->add_connection(keys[3]));  // the room is full
  EXPECT_FALSE(cell->face_flow.is_placed());
  EXPECT_NE(cell->face_flow.begin(), storage);
  EXPECT_EQ(storage[3].first, guard.first);
  EXPECT_EQ(storage[3].second, guard.second);
  ASSERT_EQ(cell->face_flow.size(), 4u);
  EXPECT_EQ(cell->face_flow.at(keys[0]), 1.5);
  EXPECT_EQ(cell->face_flow.at(keys[1]), 2.5);
  EXPECT_EQ(cell->face_flow.at(keys[3]), 0.0);
  EXPECT_EQ(std::vector<cls_cell*>(cell->connection_set().begin(), cell->connection_set().end()), sorted);
  EXPECT_EQ(cell->connection_set().count(keys[3]), 1u);
  EXPECT_EQ(cell->connection_set().count(cell.get()), 0u);

  face_flow_entry too_small[3];
  EXPECT_THROW(cell->face_flow.place(too_small, 3), std::logic_error);
  EXPECT_EQ(cell->face_flow.size(), 4u);
  face_flow_entry packed[4];
  cell->face_flow.place(packed, 4);
  EXPECT_TRUE(cell->face_flow.is_placed());
  EXPECT_EQ(cell->face_flow.at(keys[0]), 1.5);
  EXPECT_EQ(cell->face_flow.find(keys[3]), packed + (std::find(sorted.begin(), sorted.end(), keys[3]) - sorted.begin()));
}

// A hand-built grid of two layers of two cells (nodes 1, 2 above 3, 4),
// connected as a layered model's connection list gives them: each cell to
// its row neighbour and to the cell above or below.
class TwoLayerGrid : public testing::Test {
 protected:
  void SetUp() override {
    for (int node = 1; node <= 4; ++node) {
      const int layer = node <= 2 ? 1 : 2;
      cells.push_back(make_cell(node, layer, 1, layer == 1 ? 10.0 : 5.0, layer == 1 ? 5.0 : 0.0));
    }
    connect(1, {2, 3});
    connect(2, {1, 4});
    connect(3, {1, 4});
    connect(4, {2, 3});
  }
  void connect(int node, std::initializer_list<int> others) {
    for (int other : others) cells[node - 1]->add_connection(cell(other));
  }
  cls_cell* cell(int node) { return cells[node - 1].get(); }

  std::vector<std::unique_ptr<cls_bhlt_cell>> cells;
};

TEST_F(TwoLayerGrid, ClassifyByLayer) {
  for (auto& c : cells) EXPECT_TRUE(c->classify_connections(false, nullptr));
  EXPECT_EQ(cell(1)->horizontal_neighbours, std::vector<cls_cell*>{cell(2)});
  EXPECT_EQ(cell(1)->lower_neighbours, std::vector<cls_cell*>{cell(3)});
  EXPECT_TRUE(cell(1)->upper_neighbours.empty());
  EXPECT_EQ(vertical_map(*cell(1)), (std::map<int, cls_cell*>{{2, cell(3)}}));
  EXPECT_EQ(cell(4)->upper_neighbours, std::vector<cls_cell*>{cell(2)});
  EXPECT_EQ(cell(4)->horizontal_neighbours, std::vector<cls_cell*>{cell(3)});
  EXPECT_EQ(vertical_map(*cell(4)), (std::map<int, cls_cell*>{{1, cell(2)}}));
}

TEST_F(TwoLayerGrid, ClassifyByValues) {
  // Values override the layers: 0 is horizontal whatever the layer, below 0
  // lower (keyed layer + 1), above 0 upper (keyed layer - 1).
  const int values_1[] = {-1, 0};  // node 2 taken as below, node 3 as beside
  EXPECT_TRUE(cell(1)->classify_connections(true, values_1));
  EXPECT_EQ(cell(1)->lower_neighbours, std::vector<cls_cell*>{cell(2)});
  EXPECT_EQ(cell(1)->horizontal_neighbours, std::vector<cls_cell*>{cell(3)});
  EXPECT_EQ(vertical_map(*cell(1)), (std::map<int, cls_cell*>{{2, cell(2)}}));

  const int values_3[] = {1, 0};
  EXPECT_TRUE(cell(3)->classify_connections(true, values_3));
  EXPECT_EQ(cell(3)->upper_neighbours, std::vector<cls_cell*>{cell(1)});
  EXPECT_EQ(cell(3)->horizontal_neighbours, std::vector<cls_cell*>{cell(4)});
  EXPECT_EQ(vertical_map(*cell(3)), (std::map<int, cls_cell*>{{1, cell(1)}}));

  // Classifying again starts afresh instead of doubling the lists.
  EXPECT_TRUE(cell(3)->classify_connections(true, values_3));
  EXPECT_EQ(cell(3)->upper_neighbours.size(), 1u);
}

TEST_F(TwoLayerGrid, LaterConnectionWithTheSameKeyWins) {
  auto extra = make_cell(5, 2, 1, 5.0, 0.0);
  cell(1)->add_connection(extra.get());
  EXPECT_TRUE(cell(1)->classify_connections(false, nullptr));
  EXPECT_EQ(cell(1)->lower_neighbours, (std::vector<cls_cell*>{cell(3), extra.get()}));
  EXPECT_EQ(cell(1)->vertical_neighbour.at(2), extra.get());
}

TEST_F(TwoLayerGrid, LinkByElevationDerivesTheLayer) {
  // An unstructured grid gives every cell layer 1; the elevations decide.
  std::vector<cls_cell*> all;
  for (auto& c : cells) {
    c->layer = 1;
    all.push_back(c.get());
  }
  std::size_t ring = 0;
  ASSERT_TRUE(number_layers_by_elevation(all, ring));
  for (auto& c : cells) EXPECT_TRUE(c->link_vertical_by_elevation());
  EXPECT_EQ(cell(1)->lower_neighbours, std::vector<cls_cell*>{cell(3)});
  EXPECT_EQ(cell(1)->horizontal_neighbours, std::vector<cls_cell*>{cell(2)});
  EXPECT_EQ(cell(1)->layer, 1);
  // The links are keyed by the layers as numbered, the lower one's too.
  EXPECT_EQ(vertical_map(*cell(1)), (std::map<int, cls_cell*>{{2, cell(3)}}));
  EXPECT_EQ(cell(3)->upper_neighbours, std::vector<cls_cell*>{cell(1)});
  EXPECT_EQ(cell(3)->horizontal_neighbours, std::vector<cls_cell*>{cell(4)});
  EXPECT_EQ(cell(3)->layer, 2);
  EXPECT_EQ(cell(4)->layer, 2);
  EXPECT_EQ(vertical_map(*cell(4)), (std::map<int, cls_cell*>{{1, cell(2)}}));
}

// Three stacked cells numbered from the bottom up (node 1 lowest), a fourth
// under the top one's neighbour beside it and a fifth, pinched, under both
// the middle cell and the fourth: the layers follow the elevations, not the
// nodes, and a cell lies one layer below the deepest cell above it.
TEST(CellLinkByElevation, LayersByElevationWhateverTheNodeOrder) {
  std::vector<std::unique_ptr<cls_bhlt_cell>> owned;
  owned.push_back(make_cell(1, 1, 1, 10.0, 0.0));   // bottom of the stack
  owned.push_back(make_cell(2, 1, 1, 20.0, 10.0));  // middle
  owned.push_back(make_cell(3, 1, 1, 30.0, 20.0));  // top
  owned.push_back(make_cell(4, 1, 1, 30.0, 15.0));  // beside the top, thicker
  owned.push_back(make_cell(5, 1, 1, 10.0, 5.0));   // under the middle cell
  std::vector<cls_cell*> cells;
  for (auto& c : owned) cells.push_back(c.get());
  const auto connect = [&](int a, int b) {
    cells[a - 1]->add_connection(cells[b - 1]);
    cells[b - 1]->add_connection(cells[a - 1]);
  };
  connect(1, 2);
  connect(2, 3);
  connect(3, 4);
  connect(2, 5);
  connect(4, 5);  // 4's bottom (15) is not 5's top (10): beside, not above
  std::size_t ring = 0;
  ASSERT_TRUE(number_layers_by_elevation(cells, ring));
  EXPECT_EQ(cells[2]->layer, 1);
  EXPECT_EQ(cells[3]->layer, 1);
  EXPECT_EQ(cells[1]->layer, 2);
  EXPECT_EQ(cells[0]->layer, 3);
  EXPECT_EQ(cells[4]->layer, 3);
  for (cls_cell* c : cells) EXPECT_TRUE(c->link_vertical_by_elevation());
  EXPECT_EQ(vertical_map(*cells[1]), (std::map<int, cls_cell*>{{1, cells[2]}, {3, cells[4]}}));
  EXPECT_EQ(cells[0]->upper_neighbours, std::vector<cls_cell*>{cells[1]});
}

// Elevations that put a cell above itself cannot be numbered: the ring is
// reported by one of its cells.
TEST(CellLinkByElevation, RingOfCellsAboveEachOtherIsReported) {
  std::vector<std::unique_ptr<cls_bhlt_cell>> owned;
  // 1 lies above 2, 2 above 3 and 3 above 1 (each bottom the next one's
  // top, the tops out of order).
  owned.push_back(make_cell(1, 1, 1, 5.0, 20.0));
  owned.push_back(make_cell(2, 1, 1, 20.0, 12.0));
  owned.push_back(make_cell(3, 1, 1, 12.0, 5.0));
  std::vector<cls_cell*> cells;
  for (auto& c : owned) cells.push_back(c.get());
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (a != b) cells[static_cast<std::size_t>(a)]->add_connection(cells[static_cast<std::size_t>(b)]);
  std::size_t ring = 99;
  EXPECT_FALSE(number_layers_by_elevation(cells, ring));
  EXPECT_LT(ring, 3u);
}

TEST(CellLinkByElevation, ToleranceAndZeroThickness) {
  auto cell = make_cell(1, 1, 1, 10.0, 5.0);
  auto near_below = make_cell(2, 3, 1, 5.00005, 1.0);  // within 1e-4 of the bottom
  auto off_below = make_cell(3, 4, 1, 5.0002, 1.0);    // not within
  auto flat = make_cell(4, 7, 1, 5.0, 10.0);           // top at our bottom, bottom at our top
  cell->add_connection(near_below.get());
  cell->add_connection(off_below.get());
  cell->add_connection(flat.get());
  EXPECT_TRUE(cell->link_vertical_by_elevation());
  EXPECT_EQ(cell->lower_neighbours, (std::vector<cls_cell*>{near_below.get(), flat.get()}));
  EXPECT_EQ(cell->horizontal_neighbours, std::vector<cls_cell*>{off_below.get()});
  EXPECT_TRUE(cell->upper_neighbours.empty());
  EXPECT_EQ(cell->layer, 1);  // only an upper neighbour changes it
  EXPECT_EQ(vertical_map(*cell),
            (std::map<int, cls_cell*>{{3, near_below.get()}, {7, flat.get()}}));
}

TEST(CellInterpolation, BuiltOnceUnderConcurrentRequests) {
  auto cell = make_cell();
  std::atomic<int> builds{0};
  std::atomic<int> seen_before_ready{0};
  int data = 0;
  auto query = [&] {
    cell->ensure_interpolation([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      data = 42;
      ++builds;
    });
    if (data != 42) ++seen_before_ready;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) workers.emplace_back(query);
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(seen_before_ready.load(), 0);
  EXPECT_FALSE(cell->interpolation_pending_outer.load());
  EXPECT_FALSE(cell->interpolation_pending_inner.load());

  query();
  EXPECT_EQ(builds.load(), 1);
  cell->reset_flows();
  query();
  EXPECT_EQ(builds.load(), 2);
}

TEST(CellInterpolation, FailedBuildLeavesTheDataPending) {
  auto cell = make_cell();
  EXPECT_THROW(cell->ensure_interpolation([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_TRUE(cell->interpolation_is_pending());
  int builds = 0;
  cell->ensure_interpolation([&] { ++builds; });
  EXPECT_EQ(builds, 1);
}

TEST(CellInterpolation, TremSetupCountsSearchNeighboursWithoutWells) {
  auto cell = make_cell<cls_trem_cell>(1);
  auto quiet = make_cell<cls_trem_cell>(2);
  auto pumped = make_cell<cls_trem_cell>(3);
  pumped->well_flag = true;
  cell->vava->search_neighbours = {cell.get(), quiet.get(), pumped.get()};
  drift_list drifts;
  drifts.add_group();
  ::kriging_system* system = cell->setup_interpolation(&drifts, nullptr);
  EXPECT_EQ(cell->vava->active_neighbour_count, 2);
  EXPECT_EQ(system, cell->vava->kriging_system);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->order(), 2 + 1 + 3);  // data points, drift groups, linear drift
  EXPECT_FALSE(system->assembled());
  // A second set-up in the same step replaces the system instead of leaking it.
  cell->setup_interpolation(nullptr, nullptr);
  EXPECT_NE(cell->vava->kriging_system, nullptr);
  cell->reset_flows();
  EXPECT_EQ(cell->vava->kriging_system, nullptr);
}

TEST(CellDestruction, ThroughTheBasePointerReleasesOwnedData) {
  // Run under a leak checker this shows the owned parts go with the cell.
  // Each cell holds the data of its own velocity method, made the way that
  // method makes them: the coefficient block of a boundary-series cell is
  // the velocity method's own (it keeps more than the 35 terms after them),
  // so it comes from a fit rather than from the test.
  vertex_store grid;
  const std::vector<point*> square = grid.ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  std::unique_ptr<cls_cell> trem = make_cell<cls_trem_cell>();
  trem->centre = new point(0.5, 0.5);
  trem->set_polygon(square);
  trem->vava->kriging_y = std::make_unique<double[]>(4);

  std::unique_ptr<cls_cell> bhlt = make_cell<cls_bhlt_cell>();
  bhlt->centre = new point(0.5, 0.5);
  bhlt->set_polygon(square);
  bhlt->saturated_top = bhlt->top;
  bhlt->top_internal_flow = 1.0;
  double vx = 0.0, vy = 0.0, vz = 0.0;
  bhlt_velocity(bhlt.get(), 0.25, 0.75, 0.5, &vx, &vy, &vz);
  ASSERT_NE(bhlt->bhlt_coefficients, nullptr);
  EXPECT_NE(vx, 0.0);

  trem.reset();
  bhlt.reset();
  SUCCEED();
}

// Cells made in one block are whole cells (their links grow and go as any
// cell's), the block tells its own cells from others, and both a small block
// and one large enough to be mapped on its own serve.
TEST(CellBlock, MakesCellsInPlaceAndKnowsItsOwn) {
  for (const std::size_t count : {std::size_t{3}, std::size_t{20000}}) {
    cell_block block(count, sizeof(cls_bhlt_cell));
    EXPECT_GE(block.stride(), sizeof(cls_bhlt_cell));
    std::vector<cls_cell*> made;
    for (std::size_t i = 0; i < count; ++i)
      made.push_back(block.make<cls_bhlt_cell>(i, static_cast<int>(i + 1), 1, 1, 1, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3,
                                               1.0, 0.0, 0.0, 0.0));
    EXPECT_THROW(block.make<cls_bhlt_cell>(count, 0, 1, 1, 1, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0),
                 std::logic_error);
    cls_bhlt_cell outside(99, 1, 1, 1, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(block.holds(&outside));
    for (cls_cell* c : made) EXPECT_TRUE(block.holds(c));
    EXPECT_EQ(made.back()->node, static_cast<int>(count));
    EXPECT_EQ(made.back()->thickness, 10.0);
    EXPECT_TRUE(made[0]->add_connection(made[1]));
    EXPECT_TRUE(made[1]->add_connection(made[0]));
    EXPECT_EQ(made[0]->face_flow.at(made[1]), 0.0);
    for (cls_cell* c : made) c->~cls_cell();
  }
}

}  // namespace
