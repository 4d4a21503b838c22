#include "cells/kriged_velocity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <new>
#include <streambuf>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cells/cell.h"
#include "cells/drift.h"
#include "cells/gsf_grid.h"
#include "cells/kriging_system.h"
#include "cells/point.h"
#include "cells/polygon.h"
#include "cells/variogram.h"
#include "support/instrumented_allocator_state.h"

namespace {

constexpr double hk = 5.0;
constexpr double porosity = 0.25;

// Routes the worker console into strings for one test and back afterwards.
struct captured_console {
  std::ostringstream out;
  std::istringstream in;
  explicit captured_console(const std::string& keys = std::string(64, '\n')) : in(keys) {
    set_worker_console(&out, &in);
    take_kriging_failures();
  }
  ~captured_console() { set_worker_console(nullptr, nullptr); }
  // Keys not yet read.
  std::string keys_left() { return in.str().substr(static_cast<std::size_t>(in.tellg())); }
};

// A rectangular VAVA grid of cls_trem_cell: columns of width dx, rows of
// height dy (row 1 at the top), each cell connected to the cells beside it,
// search neighbours within the given radius (every cell whose box overlaps
// the square of that half-width around the centre, as the model's R-tree
// search finds them), heads from a function of the centre.
struct vava_grid {
  int ncol;
  int nrow;
  gsf_grid grid;
  std::vector<std::unique_ptr<cls_trem_cell>> owned;
  std::vector<cls_cell*> cells;
  variogram vgram;
  drift_list drifts;

  vava_grid(int ncol_, int nrow_, double dx, double dy, double radius)
      : ncol(ncol_), nrow(nrow_), vgram(radius) {
    for (int node = 1; node <= ncol * nrow; ++node) {
      owned.push_back(std::make_unique<cls_trem_cell>(node, 1, 1, 0, 10.0, 0.0, hk, hk, 1.0,
                                                      porosity, 1.0, 0.0, 0.0, 0.0));
      cells.push_back(owned.back().get());
    }
    const std::vector<double> delr(static_cast<std::size_t>(ncol), dx);
    const std::vector<double> delc(static_cast<std::size_t>(nrow), dy);
    double x_extent = 0.0, y_extent = 0.0;
    EXPECT_TRUE(build_structured_grid(grid, x_extent, y_extent, delc.data(), delr.data(), nrow,
                                      ncol, 1, cells.data()));
    for (int r = 0; r < nrow; ++r) {
      for (int c = 0; c < ncol; ++c) {
        cls_cell* cell = at(r, c);
        if (r > 0) cell->add_connection(at(r - 1, c));
        if (c + 1 < ncol) cell->add_connection(at(r, c + 1));
        if (r + 1 < nrow) cell->add_connection(at(r + 1, c));
        if (c > 0) cell->add_connection(at(r, c - 1));
      }
    }
    for (cls_cell* cell : cells) {
      for (cls_cell* other : cells) {
        if (other->max_x >= cell->centre->x - radius && other->min_x <= cell->centre->x + radius &&
            other->max_y >= cell->centre->y - radius && other->min_y <= cell->centre->y + radius)
          cell->vava->search_neighbours.push_back(other);
      }
    }
  }

  cls_cell* at(int row, int col) { return cells[static_cast<std::size_t>(row * ncol + col)]; }

  // One event: heads, set-up, method choice, as the VAVA worker does it.
  template <class Head>
  void start_step(Head head) {
    for (cls_cell* cell : cells) cell->reset_flows();
    for (cls_cell* cell : cells) cell->head = cell->saturated_top = head(cell->centre->x, cell->centre->y);
  }
  template <class Head>
  void load(Head head, bool krige_only = false) {
    start_step(head);
    finish_step(krige_only);
  }
  void finish_step(bool krige_only = false) {
    for (cls_cell* cell : cells) {
      cell->setup_interpolation(&drifts, &vgram);
      select_vava_velocity(*cell, krige_only);
    }
  }
};

// h = 100 - 0.01 x - 0.02 y: pore velocity (K/n) (0.01, 0.02) = (0.2, 0.4).
double planar(double x, double y) { return 100.0 - 0.01 * x - 0.02 * y; }
constexpr double planar_vx = hk * 0.01 / porosity;
constexpr double planar_vy = hk * 0.02 / porosity;

// Points spread over the cell, its corners and edges included.
std::vector<std::pair<double, double>> points_in(const cls_cell& cell) {
  std::vector<std::pair<double, double>> p;
  for (double fx : {0.0, 0.13, 0.5, 0.77, 1.0})
    for (double fy : {0.0, 0.41, 0.5, 0.9, 1.0})
      p.emplace_back(cell.min_x + fx * (cell.max_x - cell.min_x), cell.min_y + fy * (cell.max_y - cell.min_y));
  return p;
}

void expect_velocity(cls_cell* cell, velocity_function method, double x, double y, double ex,
                     double ey) {
  double vx = 1e300, vy = 1e300, vz = 1e300;
  method(cell, x, y, 0.7, &vx, &vy, &vz);
  EXPECT_NEAR(vx, ex, 1e-9 * (1.0 + std::fabs(ex))) << "node " << cell->node << " at (" << x << ", " << y << ")";
  EXPECT_NEAR(vy, ey, 1e-9 * (1.0 + std::fabs(ey))) << "node " << cell->node << " at (" << x << ", " << y << ")";
  EXPECT_EQ(vz, 0.0);
}

TEST(VavaVelocity, PlanarHeadsGiveDarcyVelocityInInnerCells) {
  // 5 x 5 cells of 10 x 20; both methods reproduce a planar field exactly,
  // wherever in an inner cell the point lies. A cell builds the data of one
  // method per step, so each method has an event of its own.
  captured_console console;
  vava_grid g(5, 5, 10.0, 20.0, 25.0);
  for (bool krige_only : {false, true}) {
    g.load(planar, krige_only);
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) {
        cls_cell* cell = g.at(r, c);
        ASSERT_EQ(cell->velocity_function, krige_only ? &kriged_velocity : &area_weighted_velocity);
        for (auto [x, y] : points_in(*cell)) expect_velocity(cell, cell->velocity_function, x, y, planar_vx, planar_vy);
      }
    }
  }
  EXPECT_EQ(console.out.str(), "");  // every window was covered, nothing failed
  EXPECT_TRUE(take_kriging_failures().empty());
}

TEST(VavaVelocity, KrigingReproducesThePlaneInBorderCellsToo) {
  captured_console console;
  vava_grid g(5, 5, 10.0, 20.0, 25.0);
  g.load(planar);
  for (int c : {0, 4})
    for (int r = 0; r < 5; ++r)
      for (auto [x, y] : points_in(*g.at(r, c)))
        expect_velocity(g.at(r, c), kriged_velocity, x, y, planar_vx, planar_vy);
}

TEST(VavaVelocity, EqualHeadsGiveNoVelocity) {
  captured_console console;
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  g.load([](double, double) { return 42.0; });
  expect_velocity(g.at(2, 2), kriged_velocity, 23.0, 21.0, 0.0, 0.0);
  expect_velocity(g.at(2, 1), area_weighted_velocity, 13.0, 21.0, 0.0, 0.0);
  EXPECT_EQ(console.out.str(), "");
}

TEST(VavaVelocity, MethodChoice) {
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  g.load(planar);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      const cls_cell* cell = g.at(r, c);
      const bool inner = r > 0 && r < 4 && c > 0 && c < 4;
      EXPECT_EQ(cell->velocity_function, inner ? &area_weighted_velocity : &kriged_velocity);
      EXPECT_EQ(cell->kriging_fallback_flag, !inner) << r << ", " << c;
    }
  }
  // Kriging only: every cell kriged, none flagged.
  g.load(planar, true);
  for (const cls_cell* cell : g.cells) {
    EXPECT_EQ(cell->velocity_function, &kriged_velocity);
    EXPECT_FALSE(cell->kriging_fallback_flag);
  }
  // A well cell is kriged, inner or not, and not flagged.
  g.start_step(planar);
  g.at(2, 2)->well_flag = true;
  g.at(0, 3)->well_flag = true;
  g.finish_step();
  for (const cls_cell* cell : {g.at(2, 2), g.at(0, 3)}) {
    EXPECT_EQ(cell->velocity_function, &kriged_velocity);
    EXPECT_FALSE(cell->kriging_fallback_flag);
  }
}

TEST(VavaVelocity, ANeighbourAcrossTwoEdgesIsOneConnection) {
  // The east neighbour's side is split by a vertex of the cell's outline: the
  // cell has five edges but four neighbouring cells.
  auto make = [](int node) {
    return std::make_unique<cls_trem_cell>(node, 1, 1, 0, 1.0, 0.0, hk, hk, 1.0, porosity, 1.0,
                                           0.0, 0.0, 0.0);
  };
  auto cell = make(1);
  auto north = make(2), east = make(3), south = make(4), west = make(5);
  for (cls_trem_cell* n : {north.get(), east.get(), east.get(), south.get(), west.get()})
    cell->connections.push_back(n);  // one entry per edge, as a model that does not merge them
  EXPECT_EQ(distinct_connection_count(*cell), 4);
  select_vava_velocity(*cell, false);
  EXPECT_EQ(cell->velocity_function, &area_weighted_velocity);
  EXPECT_FALSE(cell->kriging_fallback_flag);

  // Three neighbouring cells over four edges are three connections.
  auto corner = make(6);
  for (cls_trem_cell* n : {north.get(), east.get(), east.get(), south.get()}) corner->connections.push_back(n);
  select_vava_velocity(*corner, false);
  EXPECT_EQ(corner->velocity_function, &kriged_velocity);
  EXPECT_TRUE(corner->kriging_fallback_flag);
}

TEST(VavaVelocity, WellCellsAreNoDataPoints) {
  captured_console console;
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  g.start_step(planar);
  cls_cell* well = g.at(2, 3);
  well->well_flag = true;
  well->head = 1e6;  // would spoil every estimate that used it
  g.finish_step();
  cls_cell* cell = g.at(2, 2);
  const std::size_t neighbours = cell->vava->search_neighbours.size();
  for (auto [x, y] : points_in(*cell)) expect_velocity(cell, kriged_velocity, x, y, planar_vx, planar_vy);
  EXPECT_EQ(cell->vava->active_neighbour_count, static_cast<int>(neighbours) - 1);
  for (int i = 0; i < cell->vava->active_neighbour_count; ++i) EXPECT_NE(cell->vava->kriging_head[i], 1e6);
  // The well cell's own velocity is kriged without its own head.
  expect_velocity(well, kriged_velocity, 35.0, 25.0, planar_vx, planar_vy);
  EXPECT_EQ(well->vava->active_neighbour_count, static_cast<int>(well->vava->search_neighbours.size()) - 1);
}

TEST(VavaVelocity, ExternalDriftOfAWellIsReproduced) {
  // Heads = plane + s ln r around a well at (35, 25) in cell (2, 3): kriging
  // with the well's drift group reproduces them exactly, so the velocity is
  // the central difference of the closed form.
  captured_console console;
  vava_grid g(5, 5, 10.0, 10.0, 30.0);
  point well_point(35.0, 25.0);
  constexpr double s = 0.7;
  g.drifts.add_group().push_back(std::make_unique<cls_well_drift>(s, "W1", well_point));
  auto head = [&](double x, double y) { return planar(x, y) + s * std::log(std::hypot(x - 35.0, y - 25.0)); };
  g.start_step(head);
  g.at(2, 3)->well_flag = true;
  g.finish_step();
  cls_cell* cell = g.at(2, 1);
  for (auto [x, y] : points_in(*cell)) {
    const double ex = -(head(x + 0.1, y) - head(x - 0.1, y)) * 0.5 / 0.1 * hk / porosity;
    const double ey = -(head(x, y + 0.1) - head(x, y - 0.1)) * 0.5 / 0.1 * hk / porosity;
    double vx = 0.0, vy = 0.0, vz = 1.0;
    kriged_velocity(cell, x, y, 0.0, &vx, &vy, &vz);
    EXPECT_NEAR(vx, ex, 1e-7);
    EXPECT_NEAR(vy, ey, 1e-7);
  }
  EXPECT_EQ(console.out.str(), "");
}

TEST(VavaVelocity, ZeroDriftGroupFallsBackToTheLinearDrift) {
  // A group whose only well has strength 0 is zero everywhere: its column
  // cannot be factorised. The cell is kriged with the linear drift alone,
  // reports once and waits for one key, and its particles go on.
  captured_console console("xyz");
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  point well_point(5.0, 5.0);
  g.drifts.add_group().push_back(std::make_unique<cls_well_drift>(0.0, "dry", well_point));
  g.load(planar, true);
  cls_cell* cell = g.at(2, 2);
  for (auto [x, y] : points_in(*cell)) expect_velocity(cell, kriged_velocity, x, y, planar_vx, planar_vy);
  EXPECT_EQ(console.out.str(), "Error decomposing P.\n");
  EXPECT_EQ(console.keys_left(), "yz");
  EXPECT_FALSE(cell->kriging_fallback_flag);
  const std::vector<kriging_failure> failures = take_kriging_failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].node, cell->node);
  EXPECT_TRUE(failures[0].linear_drift_only);
  EXPECT_FALSE(failures[0].stopped);
}

TEST(VavaVelocity, CellWithoutDataStopsItsParticles) {
  // Every search neighbour holds a well: nothing to krige from. No velocity,
  // the cell is flagged (its particles stop), and the failure is reported once.
  captured_console console("ab");
  vava_grid g(3, 3, 10.0, 10.0, 15.0);
  g.start_step(planar);
  for (cls_cell* cell : g.cells) cell->well_flag = true;
  g.finish_step();
  cls_cell* cell = g.at(1, 1);
  for (int call = 0; call < 3; ++call) expect_velocity(cell, kriged_velocity, 15.0, 15.0, 0.0, 0.0);
  EXPECT_TRUE(cell->kriging_fallback_flag);
  EXPECT_EQ(console.out.str(), "Error decomposing P.\n");
  EXPECT_EQ(console.keys_left(), "b");
  const std::vector<kriging_failure> failures = take_kriging_failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].stopped);
  EXPECT_FALSE(failures[0].linear_drift_only);
}

TEST(VavaVelocity, DataOnOneLineStopParticlesEvenWithDrifts) {
  // One row of cells: the y drift is undetermined whatever the external
  // drifts; the linear fallback fails too.
  captured_console console;
  vava_grid g(5, 1, 10.0, 10.0, 30.0);
  point well_point(-50.0, 3.0);
  g.drifts.add_group().push_back(std::make_unique<cls_well_drift>(1.0, "far", well_point));
  g.load(planar, true);
  cls_cell* cell = g.at(0, 2);
  expect_velocity(cell, kriged_velocity, 25.0, 5.0, 0.0, 0.0);
  EXPECT_TRUE(cell->kriging_fallback_flag);
  ASSERT_EQ(take_kriging_failures().size(), 1u);
}

TEST(VavaVelocity, UncoveredWindowIsReportedAndAveragedOverItsCover) {
  // A 10 x 10 cell that is its own only search neighbour. At 1.15 west of its
  // centre the x windows cover 87.5 and 89.5 of 100, the y windows 87.615.
  captured_console console("1234567");
  vava_grid g(1, 1, 10.0, 10.0, 1.0);
  g.load([](double, double) { return 7.0; });
  cls_cell* cell = g.cells[0];
  ASSERT_EQ(cell->vava->search_neighbours.size(), 1u);
  expect_velocity(cell, area_weighted_velocity, 5.0 - 1.15, 5.0, 0.0, 0.0);
  EXPECT_EQ(console.out.str(),
            " 1. areas do not add up. problem clipping...87.5\n"
            " - Ensure search radius is at least 2x cell size.\n"
            " 1. areas do not add up. problem clipping...89.5\n"
            " - Ensure search radius is at least 2x cell size.\n"
            " 2. areas do not add up. problem clipping...87.615\n"
            " 2. areas do not add up. problem clipping...87.615\n");
  EXPECT_EQ(console.keys_left(), "567");
  // At the centre the shortfall is 1 in each window: reported again.
  console.out.str("");
  expect_velocity(cell, area_weighted_velocity, 5.0, 5.0, 0.0, 0.0);
  EXPECT_EQ(console.out.str().find(" 1. areas do not add up. problem clipping...99\n"), 0u);
}

TEST(VavaVelocity, WindowOverlapCountsEveryPiece) {
  // A U crossed by a flat window: two pieces of 1 x 0.5.
  std::vector<point> corners;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}})
    corners.emplace_back(x, y);
  std::vector<point*> ring;
  for (point& p : corners) ring.push_back(&p);
  cls_trem_cell u(1, 1, 1, 0, 1.0, 0.0, hk, hk, 1.0, porosity, 1.0, 0.0, 0.0, 0.0);
  u.centre = new point(1.5, 1.5);
  u.set_polygon(ring);
  EXPECT_DOUBLE_EQ(window_overlap_area(u, -1.0, 2.0, 4.0, 2.5), 1.0);
  EXPECT_DOUBLE_EQ(window_overlap_area(u, -1.0, -1.0, 4.0, 4.0), 7.0);   // the whole U
  EXPECT_DOUBLE_EQ(window_overlap_area(u, 0.5, 0.5, 2.5, 2.5), 2.5);     // 4 less the notch's 1 x 1.5
  EXPECT_DOUBLE_EQ(window_overlap_area(u, 1.2, 1.5, 1.8, 2.5), 0.0);     // inside the notch
  EXPECT_DOUBLE_EQ(window_overlap_area(u, 3.0, 0.0, 5.0, 3.0), 0.0);     // touching the side
}

// Planar heads on 5 x 5 cells, with one inner cell for each method.
struct planar_pair {
  captured_console console;
  vava_grid g{5, 5, 10.0, 20.0, 25.0};
  cls_cell* kriged;
  cls_cell* weighted;
  planar_pair() {
    g.load(planar);
    kriged = g.at(2, 2);
    weighted = g.at(1, 2);
  }
};

TEST(VavaVelocity, ManyWorkersBuildOnceAndAgree) {
  planar_pair pair;
  cls_cell* kriged = pair.kriged;
  cls_cell* weighted = pair.weighted;
  constexpr int workers = 8;
  std::vector<double> vx(workers * 2, 0.0), vy(workers * 2, 0.0);
  std::vector<std::thread> threads;
  for (int t = 0; t < workers; ++t) {
    threads.emplace_back([&, t] {
      double vz = 0.0;
      kriged_velocity(kriged, 21.0, 47.0, 0.0, &vx[2 * t], &vy[2 * t], &vz);
      area_weighted_velocity(weighted, 21.0, 67.0, 0.0, &vx[2 * t + 1], &vy[2 * t + 1], &vz);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < workers * 2; ++t) {
    EXPECT_NEAR(vx[t], planar_vx, 1e-9);
    EXPECT_NEAR(vy[t], planar_vy, 1e-9);
  }
  EXPECT_EQ(pair.console.out.str(), "");
  EXPECT_FALSE(kriged->interpolation_is_pending());
  EXPECT_FALSE(weighted->interpolation_is_pending());
}

TEST(VavaVelocity, CallsAfterTheBuildAllocateNothing) {
  // Velocities are asked for at every stage of every step of every particle:
  // once a cell's data are built (and the thread has made its first
  // estimate), neither method may touch the heap.
  planar_pair pair;
  cls_cell* kriged = pair.kriged;
  cls_cell* weighted = pair.weighted;
  double vx = 0.0, vy = 0.0, vz = 0.0;
  kriged_velocity(kriged, 21.0, 47.0, 0.0, &vx, &vy, &vz);
  area_weighted_velocity(weighted, 21.0, 67.0, 0.0, &vx, &vy, &vz);
  double sum_vx = 0.0, sum_vy = 0.0;
  bool threw = false;
  set_fail_countdown(0);  // any allocation now throws
  try {
    for (int k = 0; k < 50; ++k) {
      kriged_velocity(kriged, 20.5 + 0.1 * k, 45.0 + 0.2 * k, 0.0, &vx, &vy, &vz);
      sum_vx += vx;
      sum_vy += vy;
      area_weighted_velocity(weighted, 20.5 + 0.1 * k, 65.0 + 0.2 * k, 0.0, &vx, &vy, &vz);
      sum_vx += vx;
      sum_vy += vy;
    }
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  set_fail_countdown(-1);
  EXPECT_FALSE(threw);
  EXPECT_NEAR(sum_vx, 100 * planar_vx, 1e-7);
  EXPECT_NEAR(sum_vy, 100 * planar_vy, 1e-7);
  EXPECT_EQ(pair.console.out.str(), "");
}

TEST(VavaVelocity, ConcurrentFailureIsReportedOnce) {
  captured_console console;
  vava_grid g(3, 3, 10.0, 10.0, 15.0);
  g.start_step(planar);
  for (cls_cell* cell : g.cells) cell->well_flag = true;
  g.finish_step();
  cls_cell* cell = g.at(1, 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([cell] {
      double vx = 1.0, vy = 1.0, vz = 1.0;
      for (int k = 0; k < 20; ++k) kriged_velocity(cell, 15.0, 15.0, 0.0, &vx, &vy, &vz);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(console.out.str(), "Error decomposing P.\n");
  EXPECT_EQ(take_kriging_failures().size(), 1u);
}

// Standard input that holds the reader until the test opens it.
struct gated_input : std::streambuf {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<bool> waiting{false};
  char key = '\n';
  int_type underflow() override {
    waiting = true;
    gate.wait();
    setg(&key, &key, &key + 1);
    return traits_type::to_int_type(key);
  }
};

TEST(VavaVelocity, TheWaitForAKeyHoldsNoCell) {
  // While the builder of a failed cell waits for its key, other workers get
  // their (zero) velocity in that cell instead of waiting on its lock.
  gated_input keys;
  std::istream in(&keys);
  std::ostringstream out;
  set_worker_console(&out, &in);
  vava_grid g(3, 3, 10.0, 10.0, 15.0);
  g.start_step(planar);
  for (cls_cell* cell : g.cells) cell->well_flag = true;
  g.finish_step();
  cls_cell* cell = g.at(1, 1);
  std::thread builder([cell] {
    double vx, vy, vz;
    kriged_velocity(cell, 15.0, 15.0, 0.0, &vx, &vy, &vz);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!keys.waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!keys.waiting) {
    keys.open.set_value();
    builder.join();
    set_worker_console(nullptr, nullptr);
    FAIL() << "the builder never waited for a key";
  }
  auto other = std::async(std::launch::async, [cell] {
    double vx = 1.0, vy = 1.0, vz = 1.0;
    kriged_velocity(cell, 14.0, 16.0, 0.0, &vx, &vy, &vz);
    return vx == 0.0 && vy == 0.0 && vz == 0.0;
  });
  const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  keys.open.set_value();
  builder.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(other.get());
  set_worker_console(nullptr, nullptr);
  EXPECT_EQ(out.str(), "Error decomposing P.\n");
  take_kriging_failures();
}

TEST(VavaVelocity, MessagesOfManyWorkersDoNotInterleave) {
  captured_console console(std::string(1000, 'k'));
  vava_grid g(1, 1, 10.0, 10.0, 1.0);
  g.load([](double, double) { return 7.0; });
  cls_cell* cell = g.cells[0];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([cell] {
      double vx, vy, vz;
      for (int k = 0; k < 10; ++k) area_weighted_velocity(cell, 5.0, 5.0, 0.0, &vx, &vy, &vz);
    });
  }
  for (std::thread& t : threads) t.join();
  // Every message whole: removing the two texts leaves nothing.
  std::string text = console.out.str();
  const std::string x_message = " 1. areas do not add up. problem clipping...99\n"
                                " - Ensure search radius is at least 2x cell size.\n";
  const std::string y_message = " 2. areas do not add up. problem clipping...99\n";
  int found = 0;
  for (const std::string& m : {x_message, y_message}) {
    for (std::size_t at; (at = text.find(m)) != std::string::npos; ++found) text.erase(at, m.size());
  }
  EXPECT_EQ(text, "");
  EXPECT_EQ(found, 8 * 10 * 4);
  EXPECT_EQ(console.keys_left().size(), 1000u - 8 * 10 * 4);
}

TEST(VavaVelocity, EachStepRebuildsFromItsHeads) {
  captured_console console;
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  g.load(planar);
  cls_cell* kriged = g.at(2, 2);
  cls_cell* weighted = g.at(2, 1);
  expect_velocity(kriged, kriged_velocity, 25.0, 25.0, planar_vx, planar_vy);
  expect_velocity(weighted, area_weighted_velocity, 15.0, 25.0, planar_vx, planar_vy);
  ASSERT_NE(weighted->vava->neighbour_rtree, nullptr);
  // The next event reverses the gradient.
  g.load([](double x, double y) { return 100.0 + 0.01 * x + 0.02 * y; });
  expect_velocity(kriged, kriged_velocity, 25.0, 25.0, -planar_vx, -planar_vy);
  expect_velocity(weighted, area_weighted_velocity, 15.0, 25.0, -planar_vx, -planar_vy);
  EXPECT_NE(weighted->vava->neighbour_rtree, nullptr);
}

TEST(VavaVelocity, RetardationSlowsBothMethods) {
  captured_console console;
  vava_grid g(5, 5, 10.0, 10.0, 15.0);
  g.load(planar);
  for (cls_cell* cell : g.cells) {
    cell->retardation = 4.0;
    cell->set_effective_porosity(true);
  }
  expect_velocity(g.at(2, 2), kriged_velocity, 22.0, 28.0, planar_vx / 4.0, planar_vy / 4.0);
  expect_velocity(g.at(2, 1), area_weighted_velocity, 12.0, 28.0, planar_vx / 4.0, planar_vy / 4.0);
}

}  // namespace
