#include "cells/kriged_velocity.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/kriging_system.h"
#include "cells/polygon.h"

namespace {

// Distance of the two head points on each side of the particle, in model
// length units; deliberately not scaled by the cell size.
constexpr double difference_step = 0.1;

// Largest accepted difference, in model area units, between the covered part
// of an area-weighting window and the window itself.
constexpr double area_tolerance = 0.1;

// The worker console. The stream pointers are read and written only under
// worker_console_mutex.
std::ostream* console_out = nullptr;
std::istream* console_in = nullptr;

std::ostream& console_output() { return console_out != nullptr ? *console_out : std::cout; }
std::istream& console_input() { return console_in != nullptr ? *console_in : std::cin; }

// Writes the message, then waits for one key, all under the console mutex so
// that the message and its pause are one piece. At the end of the input the
// read returns at once.
void message_and_wait(const std::string& text) {
  std::lock_guard<std::mutex> lock(worker_console_mutex());
  std::ostream& out = console_output();
  out << text;
  out.flush();
  console_input().get();
}

std::mutex failure_mutex;
std::vector<kriging_failure> failures;  // guarded by failure_mutex

// Darcy's law on the central difference of two heads.
double darcy(const cls_cell& cell, double head_minus, double head_plus) {
  return (-(head_plus - head_minus)) * 0.5 / difference_step * cell.hk / cell.effective_porosity;
}

// ---------------------------------------------------------------------------
// Kriging.

// Whether the data points determine the linear drift: at least three of them
// not on one line. Points on a line leave the x and y columns dependent, yet
// the elimination seldom meets an exactly zero pivot there; it goes on with a
// pivot of rounding noise and gives heads without meaning.
bool determine_linear_drift(int count, const double* x, const double* y) {
  if (count < 3) return false;
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < count; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= count;
  my /= count;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (int i = 0; i < count; ++i) {
    const double dx = x[i] - mx, dy = y[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  // The spread across the points' main direction relative to the spread
  // along it: 0 on a line, up to rounding.
  const double spread = sxx + syy;
  return spread > 0.0 && sxx * syy - sxy * sxy > 1e-10 * spread * spread;
}

// Fills the data points and assembles and factorises the cell's system; runs
// under the cell's interpolation mutex. Prints nothing: the caller reports a
// failure after the mutex is released.
kriging_failure build_kriging(cls_cell& cell, bool& failed) {
  kriging_failure outcome;
  outcome.node = cell.node;
  failed = false;

  int count = 0;
  for (const cls_cell* n : cell.vava->search_neighbours)
    if (n != nullptr && !n->well_flag) ++count;
  const std::size_t size = static_cast<std::size_t>(count);
  cell.vava->kriging_x = std::make_unique<double[]>(size);
  cell.vava->kriging_y = std::make_unique<double[]>(size);
  cell.vava->kriging_z = std::make_unique<double[]>(size);  // all 0: the model is two-dimensional
  cell.vava->kriging_head = std::make_unique<double[]>(size);
  std::size_t i = 0;
  for (const cls_cell* n : cell.vava->search_neighbours) {
    if (n == nullptr || n->well_flag) continue;
    cell.vava->kriging_x[i] = n->centre != nullptr ? n->centre->x : 0.0;
    cell.vava->kriging_y[i] = n->centre != nullptr ? n->centre->y : 0.0;
    cell.vava->kriging_head[i] = n->head;
    ++i;
  }
  cell.vava->active_neighbour_count = count;

  const double* x = cell.vava->kriging_x.get();
  const double* y = cell.vava->kriging_y.get();
  const double* z = cell.vava->kriging_z.get();
  ::kriging_system* system = cell.vava->kriging_system;
  if (system != nullptr && determine_linear_drift(count, x, y)) {
    system->assemble(count, x, y, z);
    if (system->factorize()) return outcome;
    // The external drifts made the system singular (a group that is zero at
    // every data point, or one that is not finite there): the linear drift
    // alone still gives a sound estimate.
    if (system->group_count() > 0) {
      auto plain = std::make_unique<::kriging_system>(system->covariance_model(), nullptr, count);
      plain->assemble(count, x, y, z);
      const bool factorised = plain->factorize();
      delete cell.vava->kriging_system;
      cell.vava->kriging_system = plain.release();
      if (factorised) {
        failed = true;
        outcome.linear_drift_only = true;
        return outcome;
      }
    }
  }
  // Nothing to krige with: no velocity, and particles in the cell stop. Other
  // workers may read the flag while this build runs, hence the atomic store.
  failed = true;
  outcome.stopped = true;
  cell.kriging_fallback_flag.store(true, std::memory_order_release);
  return outcome;
}

double kriged_head(const cls_cell& cell, double px, double py) {
  const int count = cell.vava->active_neighbour_count;
  kriging_estimate estimate(cell.vava->kriging_system);
  estimate.build_rhs(count, cell.vava->kriging_x.get(), cell.vava->kriging_y.get(), cell.vava->kriging_z.get(), px,
                     py, 0.0);
  estimate.solve();
  return estimate.weighted_sum(count, cell.vava->kriging_head.get());
}

// ---------------------------------------------------------------------------
// Area weighting.

void build_neighbour_tree(cls_cell& cell) {
  auto tree = std::make_unique<cell_rtree>();
  const std::size_t count = cell.vava->search_neighbours.size();
  const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int>::max());
  for (std::size_t i = 0; i < count && i < limit; ++i) {
    const cls_cell* n = cell.vava->search_neighbours[i];
    if (n == nullptr) continue;
    const double lo[2] = {n->min_x, n->min_y};
    const double hi[2] = {n->max_x, n->max_y};
    tree->insert(lo, hi, static_cast<int>(i));
  }
  // The tree of an earlier step goes: the cell itself frees only the last.
  delete cell.vava->neighbour_rtree;
  cell.vava->neighbour_rtree = tree.release();
}

struct xy {
  double x;
  double y;
};

// One pass of polygon clipping against a half-plane: keeps the part of the
// ring on the inside, cutting the edges that cross the boundary.
template <class Inside, class Cut>
void clip_pass(const std::vector<xy>& in, std::vector<xy>& out, Inside inside, Cut cut) {
  out.clear();
  if (in.empty()) return;
  xy previous = in.back();
  bool previous_inside = inside(previous);
  for (const xy& current : in) {
    const bool current_inside = inside(current);
    if (current_inside != previous_inside) out.push_back(cut(previous, current));
    if (current_inside) out.push_back(current);
    previous = current;
    previous_inside = current_inside;
  }
}

}  // namespace

// Clipping a simple ring against a rectangle one side at a time gives a ring
// whose enclosed area is exactly the overlap, even where the overlap falls
// apart into pieces (which then meet along the window's sides with no area
// between them). The working rings are kept per thread, so after a thread's
// first calls nothing is allocated.
double window_overlap_area(const cls_cell& n, double x0, double y0, double x1, double y1) {
  if (n.polygon == nullptr) return 0.0;
  if (n.min_x >= x0 && n.max_x <= x1 && n.min_y >= y0 && n.max_y <= y1) return n.polygon->area;
  if (n.max_x <= x0 || n.min_x >= x1 || n.max_y <= y0 || n.min_y >= y1) return 0.0;

  thread_local std::vector<xy> a;
  thread_local std::vector<xy> b;
  const auto& ring = n.polygon->ring;
  std::size_t count = ring.size();
  if (count > 1 && ring.front()->x == ring.back()->x && ring.front()->y == ring.back()->y) --count;
  a.clear();
  // Relative to the window's corner, so that the area of a small overlap far
  // from the origin keeps its digits.
  for (std::size_t i = 0; i < count; ++i) a.push_back({ring[i]->x - x0, ring[i]->y - y0});
  const double w = x1 - x0;
  const double h = y1 - y0;

  auto at_x = [](double bound) {
    return [bound](const xy& p, const xy& q) {
      const double t = (bound - p.x) / (q.x - p.x);
      return xy{bound, p.y + t * (q.y - p.y)};
    };
  };
  auto at_y = [](double bound) {
    return [bound](const xy& p, const xy& q) {
      const double t = (bound - p.y) / (q.y - p.y);
      return xy{p.x + t * (q.x - p.x), bound};
    };
  };
  clip_pass(a, b, [](const xy& p) { return p.x >= 0.0; }, at_x(0.0));
  clip_pass(b, a, [w](const xy& p) { return p.x <= w; }, at_x(w));
  clip_pass(a, b, [](const xy& p) { return p.y >= 0.0; }, at_y(0.0));
  clip_pass(b, a, [h](const xy& p) { return p.y <= h; }, at_y(h));

  double twice = 0.0;
  const std::size_t m = a.size();
  for (std::size_t i = 0; i < m; ++i) {
    const xy& p = a[i];
    const xy& q = a[(i + 1) % m];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::fabs(twice) * 0.5;
}

namespace {

// The area-weighted head of the window of size w x h centred on (cx, cy);
// covered receives the overlap area summed over the neighbours.
double window_head(const cls_cell& cell, double cx, double cy, double w, double h, double& covered) {
  const double x0 = cx - w / 2;
  const double x1 = cx + w / 2;
  const double y0 = cy - h / 2;
  const double y1 = cy + h / 2;
  const double lo[2] = {x0, y0};
  const double hi[2] = {x1, y1};
  const std::vector<cls_cell*>& neighbours = cell.vava->search_neighbours;
  double weighted = 0.0;
  covered = 0.0;
  cell.vava->neighbour_rtree->search(lo, hi, [&](int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= neighbours.size()) return true;
    const cls_cell* n = neighbours[static_cast<std::size_t>(id)];
    if (n == nullptr) return true;
    const double a = window_overlap_area(*n, x0, y0, x1, y1);
    if (a > 0.0) {
      weighted += a * n->head;
      covered += a;
    }
    return true;
  });
  // Averaged over what is covered: a window that reaches past the
  // neighbours must not read the missing part as a head of 0.
  return covered > 0.0 ? weighted / covered : 0.0;
}

// Reports a window (direction 1: shifted in x, 2: in y) whose covered area
// differs from its own by more than the tolerance.
void check_coverage(int direction, double covered, double window_area) {
  if (!(std::fabs(covered - window_area) > area_tolerance)) return;
  std::ostringstream text;  // the covered area in the default form: six significant digits
  text << ' ' << direction << ". areas do not add up. problem clipping..." << covered << '\n';
  if (direction == 1) text << " - Ensure search radius is at least 2x cell size.\n";
  message_and_wait(text.str());
}

}  // namespace

std::mutex& worker_console_mutex() {
  static std::mutex mutex;
  return mutex;
}

void set_worker_console(std::ostream* out, std::istream* in) {
  std::lock_guard<std::mutex> lock(worker_console_mutex());
  console_out = out;
  console_in = in;
}

std::vector<kriging_failure> take_kriging_failures() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  std::vector<kriging_failure> taken;
  taken.swap(failures);
  return taken;
}

int distinct_connection_count(const cls_cell& cell) {
  int count = 0;
  const cell_list& list = cell.connections;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == nullptr || list[i] == &cell) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) seen = list[j] == list[i];
    if (!seen) ++count;
  }
  return count;
}

void select_vava_velocity(cls_cell& cell, bool krige_only) {
  if (cell.well_flag || krige_only) {
    cell.velocity_function = kriged_velocity;
  } else if (distinct_connection_count(cell) == 4) {
    cell.velocity_function = area_weighted_velocity;
  } else {
    cell.velocity_function = kriged_velocity;
    cell.kriging_fallback_flag = true;
  }
}

void kriged_velocity(cls_cell* cell, double x, double y, double /*local_z*/, double* vx, double* vy,
                     double* vz) {
  *vx = 0.0;
  *vy = 0.0;
  *vz = 0.0;
  bool failed = false;
  kriging_failure outcome;
  cell->ensure_interpolation([&] { outcome = build_kriging(*cell, failed); });
  if (failed) {
    // Only the builder gets here, once per cell and step, and no longer
    // holds the cell's mutex.
    {
      std::lock_guard<std::mutex> lock(failure_mutex);
      failures.push_back(outcome);
    }
    message_and_wait("Error decomposing P.\n");
  }
  const ::kriging_system* system = cell->vava->kriging_system;
  if (system == nullptr || !system->factorised()) return;

  const double west = kriged_head(*cell, x - difference_step, y);
  const double east = kriged_head(*cell, x + difference_step, y);
  *vx = darcy(*cell, west, east);
  const double south = kriged_head(*cell, x, y - difference_step);
  const double north = kriged_head(*cell, x, y + difference_step);
  *vy = darcy(*cell, south, north);
}

void area_weighted_velocity(cls_cell* cell, double x, double y, double /*local_z*/, double* vx,
                            double* vy, double* vz) {
  *vx = 0.0;
  *vy = 0.0;
  *vz = 0.0;
  cell->ensure_interpolation([&] { build_neighbour_tree(*cell); });

  const double w = cell->max_x - cell->min_x;
  const double h = cell->max_y - cell->min_y;
  const double window_area = w * h;
  double covered = 0.0;

  const double west = window_head(*cell, x - difference_step, y, w, h, covered);
  check_coverage(1, covered, window_area);
  const double east = window_head(*cell, x + difference_step, y, w, h, covered);
  check_coverage(1, covered, window_area);
  *vx = darcy(*cell, west, east);

  const double south = window_head(*cell, x, y - difference_step, w, h, covered);
  check_coverage(2, covered, window_area);
  const double north = window_head(*cell, x, y + difference_step, w, h, covered);
  check_coverage(2, covered, window_area);
  *vy = darcy(*cell, south, north);
}
