#include "cells/cell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>

#include "cells/point.h"
#include "cells/polygon.h"
#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/kriging_system.h"

namespace {

// Well entries of this size or smaller are rounding noise of the budget file,
// not wells: booking them would mark the cell as a well cell.
constexpr double well_flow_threshold = 1.0 / 70368744177664.0;  // 2^-46

// Two elevations within this distance are taken as the same face.
constexpr double elevation_tolerance = 1e-4;

// Whether c lies directly below `self` (its top at self's bottom) or
// directly above it (its bottom at self's top). The bottom test comes
// first: a zero-thickness neighbour touching both faces lies below.
bool lies_below(const cls_cell& self, const cls_cell& c) { return std::fabs(c.top - self.bottom) < elevation_tolerance; }
bool lies_above(const cls_cell& self, const cls_cell& c) {
  return !lies_below(self, c) && std::fabs(c.bottom - self.top) < elevation_tolerance;
}

}  // namespace

bool number_layers_by_elevation(const std::vector<cls_cell*>& cells, std::size_t& ring_cell) {
  // Each cell's layer is one below the deepest of the cells directly above
  // it, 1 without any: a walk down from every cell to the top of its
  // column, each cell numbered once all the cells above it are, so that the
  // result does not depend on the order of the nodes. A cell met again on
  // its own way up lies above itself (elevations that close a ring).
  enum : std::uint8_t { unvisited, on_the_way, numbered };
  const std::size_t count = cells.size();
  std::vector<std::uint8_t> state(count, unvisited);
  const auto index_of = [&](const cls_cell* c) {
    const std::size_t i = static_cast<std::size_t>(c->node) - 1;
    return c->node >= 1 && i < count && cells[i] == c ? i : count;
  };
  struct visit {
    std::size_t cell;
    std::size_t next;  // the next connection to look at
    int layer;         // one below the deepest cell above it looked at so far
  };
  std::vector<visit> path;
  for (std::size_t root = 0; root < count; ++root) {
    if (cells[root] == nullptr || state[root] != unvisited) continue;
    path.push_back({root, 0, 1});
    state[root] = on_the_way;
    while (!path.empty()) {
      visit& v = path.back();
      cls_cell& cell = *cells[v.cell];
      bool climbed = false;
      // A cell above that is climbed to is looked at again once numbered.
      for (; v.next < cell.connections.size(); ++v.next) {
        const cls_cell* c = cell.connections[v.next];
        if (c == nullptr || !lies_above(cell, *c)) continue;
        const std::size_t u = index_of(c);
        if (u == count || state[u] == numbered) {
          v.layer = std::max(v.layer, c->layer + 1);
          continue;
        }
        if (state[u] == on_the_way) {
          ring_cell = u;
          return false;
        }
        state[u] = on_the_way;
        path.push_back({u, 0, 1});
        climbed = true;
        break;
      }
      if (climbed) continue;
      cell.layer = v.layer;
      state[v.cell] = numbered;
      path.pop_back();
    }
  }
  return true;
}

cls_cell::cls_cell(int node, int layer, int ibound, int layer_type, double top, double bottom,
                   double hk, double vka, double hani, double porosity, double retardation,
                   double dl, double dth, double dtv)
    : porosity(porosity),
      node(node),
      layer(layer),
      layer_type(layer_type),
      ibound(ibound),
      hk(hk),
      vka(vka),
      hani(hani),
      top(top),
      bottom(bottom),
      thickness(top - bottom),
      effective_porosity(porosity),
      retardation(retardation),
      dl(dl),
      dth(dth),
      dtv(dtv) {}

cls_cell::~cls_cell() { release_outline(); }

void cls_cell::release_outline() {
  if (!outline_placed) {
    delete centre;
    delete polygon;
  }
  centre = nullptr;
  polygon = nullptr;
  outline_placed = false;
}

double& booked_value::make_own() {
  auto* made = new double(0.0);
  std::uintptr_t expected = 0;
  if (bits_.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(made) | own_bit,
                                    std::memory_order_acq_rel)) {
    return *made;
  }
  delete made;
  return *address();
}

vava_cell_part::~vava_cell_part() {
  delete kriging_system;
  delete neighbour_rtree;
}

namespace {

// A power of two of cache-line-apart mutexes shared by all cells; neighbouring
// cells (which neighbouring threads tend to work on) fall on different ones.
// Each use has a table of its own (Use tells them apart), so a cell's set-up
// and its booking never wait for each other.
template <int Use>
std::mutex& striped_lock(int node) {
  struct alignas(64) padded_mutex {
    std::mutex mutex;
  };
  static padded_mutex table[1024];
  return table[static_cast<std::size_t>(node) & 1023].mutex;
}

}  // namespace

std::mutex& cls_cell::interpolation_lock() const { return striped_lock<0>(node); }

std::mutex& cls_cell::flow_lock() const { return striped_lock<1>(node); }

void cls_cell::reset_flows() {}

void cls_cell::set_effective_porosity(bool /*retard*/) {}

::kriging_system* cls_cell::setup_interpolation(const drift_list* /*drifts*/,
                                                 const variogram* /*vgram*/) {
  return nullptr;
}

void cls_cell::set_polygon(const std::vector<point*>& ring) { set_outline(ring, nullptr); }

void cls_cell::set_polygon_with_edges(const std::vector<point*>& ring,
                                      const std::vector<cls_cell*>& neighbours) {
  set_outline(ring, &neighbours);
}

void cls_cell::set_centre(double x, double y) {
  point* made = new point(x, y);
  if (outline_placed) {
    release_outline();
  } else {
    delete centre;
  }
  centre = made;
}

void cls_cell::set_placed_outline(point* placed_centre, ::polygon* outline, const std::vector<point*>& ring,
                                  const std::vector<cls_cell*>& neighbours) {
  release_outline();
  centre = placed_centre;
  polygon = outline;
  outline_placed = true;
  set_outline(ring, &neighbours, outline);
}

void cls_cell::set_outline(const std::vector<point*>& ring, const std::vector<cls_cell*>* neighbours,
                           ::polygon* outline) {
  if (outline == nullptr) {
    outline = new ::polygon(ring);
    if (outline_placed) {
      // The placed centre stays where it is; only the outline is the cell's own now.
      polygon = nullptr;
      outline_placed = false;
      centre = centre != nullptr ? new point(*centre) : nullptr;
    }
    delete polygon;
  }
  polygon = outline;

  const std::size_t edges = ring.empty() ? 0 : ring.size() - 1;
  edge_neighbours.clear();
  if (neighbours != nullptr) edge_neighbours.assign(edges, nullptr);

  double largest_squared = -1e12;
  perimeter = 0.0;
  min_x = 1e12;
  min_y = 1e12;
  max_x = -1e12;
  max_y = -1e12;
  // The closing entry repeats the first, so it is never visited on its own.
  for (std::size_t i = 0; i < edges; ++i) {
    const point& p = *ring[i];
    if (centre != nullptr) {
      const double dx = p.x - centre->x;
      const double dy = p.y - centre->y;
      const double squared = dx * dx + dy * dy;
      if (squared > largest_squared) largest_squared = squared;
    }
    perimeter += p.distance(*ring[i + 1]);
    if (p.x < min_x) min_x = p.x;
    if (p.x > max_x) max_x = p.x;
    if (p.y < min_y) min_y = p.y;
    if (p.y > max_y) max_y = p.y;
    if (neighbours != nullptr && i < neighbours->size()) edge_neighbours[i] = (*neighbours)[i];
  }
  // Without a vertex (or a centre) there is no radius to scale by; 0 rather
  // than the square root of the negative start value.
  scale_radius = largest_squared >= 0.0 ? 1.1 * std::sqrt(largest_squared) : 0.0;
}

bool cls_cell::add_connection(cls_cell* other) {
  if (other == nullptr || other == this) return false;
  if (!face_flow.insert(other).second) return false;
  connections.push_back(other);
  return true;
}

vertical_link* vertical_link_arena::take(std::size_t count) {
  if (count > left_) {
    const std::size_t size = std::max(count, chunk_size);
    chunks_.push_back(std::make_unique_for_overwrite<vertical_link[]>(size));
    next_ = chunks_.back().get();
    left_ = size;
  }
  vertical_link* const taken = next_;
  next_ += count;
  left_ -= count;
  return taken;
}

template <class Order>
void cls_cell::prepare_neighbour_lists(Order&& order, cls_cell** room, vertical_link_arena* links) {
  horizontal_neighbours.clear();
  upper_neighbours.clear();
  lower_neighbours.clear();
  vertical_neighbour.clear();
  // Counted first, so that each list gets its room once at its size. Side
  // 0 is below, 1 level, 2 above.
  std::size_t count[3] = {0, 0, 0};
  std::size_t first[3] = {0, 0, 0};
  bool in_runs = true;
  int previous = -1;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    const int value = order(i);
    const int side = value < 0 ? 0 : value == 0 ? 1 : 2;
    if (side != previous) {
      if (count[side] > 0) in_runs = false;
      first[side] = i;
      previous = side;
    }
    ++count[side];
  }
  cell_list* const lists[3] = {&lower_neighbours, &horizontal_neighbours, &upper_neighbours};
  if (room != nullptr && in_runs && connections.is_placed()) {
    // The lists' entries are written over the same entries of the
    // connections, in the same order.
    for (int side = 0; side < 3; ++side) lists[side]->place(connections.data() + first[side], count[side]);
  } else if (room != nullptr) {
    for (int side = 0; side < 3; ++side) {
      lists[side]->place(room, count[side]);
      room += count[side];
    }
  } else {
    // Lists placed by an earlier build keep their storage as it is.
    for (int side = 0; side < 3; ++side) lists[side]->clear_to_own_room(count[side]);
  }
  if (links != nullptr) {
    vertical_neighbour.place(links->take(count[0] + count[2]), count[0] + count[2]);
  } else {
    vertical_neighbour.clear_to_own_room(count[0] + count[2]);
  }
}

bool cls_cell::classify_connections(bool use_values, const int* values, cls_cell** room,
                                    vertical_link_arena* links) {
  const bool by_values = use_values && values != nullptr;
  prepare_neighbour_lists([&](std::size_t i) { return by_values ? values[i] : layer - connections[i]->layer; },
                          room, links);
  for (std::size_t i = 0; i < connections.size(); ++i) {
    cls_cell* c = connections[i];
    if (by_values) {
      if (values[i] < 0) {
        lower_neighbours.push_back(c);
        vertical_neighbour[layer + 1] = c;
      } else if (values[i] == 0) {
        horizontal_neighbours.push_back(c);
      } else {
        upper_neighbours.push_back(c);
        vertical_neighbour[layer - 1] = c;
      }
    } else if (c->layer > layer) {
      lower_neighbours.push_back(c);
      vertical_neighbour[c->layer] = c;
    } else if (c->layer < layer) {
      upper_neighbours.push_back(c);
      vertical_neighbour[c->layer] = c;
    } else {
      horizontal_neighbours.push_back(c);
    }
  }
  return true;
}

bool cls_cell::link_vertical_by_elevation(cls_cell** room, vertical_link_arena* links) {
  prepare_neighbour_lists(
      [&](std::size_t i) {
        const cls_cell& c = *connections[i];
        return lies_below(*this, c) ? -1 : lies_above(*this, c) ? 1 : 0;
      },
      room, links);
  for (cls_cell* c : connections) {
    if (lies_below(*this, *c)) {
      lower_neighbours.push_back(c);
      vertical_neighbour[c->layer] = c;
    } else if (lies_above(*this, *c)) {
      upper_neighbours.push_back(c);
      vertical_neighbour[c->layer] = c;
    } else {
      horizontal_neighbours.push_back(c);
    }
  }
  return true;
}

bool cls_cell::contains(double x, double y) const {
  return polygon != nullptr && polygon->contains(x, y);
}

bool cls_cell::covers(double x, double y) const { return polygon != nullptr && polygon->covers(x, y); }

void cls_cell::book_flow(int iface, const std::string& budget_text, double q) {
  if (iface == 0 && !(std::fabs(q) > well_flow_threshold)) return;
  std::lock_guard<std::mutex> lock(flow_lock());
  book_flow_exclusive(iface, budget_text, q);
}

void cls_cell::book_flow_exclusive(int iface, std::string_view budget_text, double q) {
  if (iface == 0 && !(std::fabs(q) > well_flow_threshold)) return;
  switch (iface) {
    case 6:
      add_top_internal_flow(-q);
      add_face_tag("TOP_FACE", budget_text);
      break;
    case 5:
      add_bottom_face_flow(q);
      add_face_tag("BOTTOM_FACE", budget_text);
      break;
    case 2:
      add_side_face_flow(q);
      add_face_tag("INTERNAL", budget_text);
      break;
    case 0:
      add_well_flow(q);
      add_face_tag("INTERNAL_WELL", budget_text);
      break;
    default:
      add_top_internal_flow(-q);
      add_face_tag("INTERNAL", budget_text);
      break;
  }
  add_named_flow(budget_text, q);
}

void cls_cell::set_head(double value) {
  if (layer_type == 1 || (layer_type != 0 && value < top)) {
    std::lock_guard<std::mutex> lock(flow_lock());
    set_head_exclusive(value);
  } else {
    set_head_exclusive(value);
  }
}

void cls_cell::set_head_exclusive(double value) {
  head = value;
  saturated_top = top;
  if (layer_type == 1 || (layer_type != 0 && value < top)) {
    saturated_top = value;
    add_named_flow("Water_Table", 999.0);
    add_face_tag("TOP_FACE", "Water_Table");
  }
}

void cls_cell::clear_step_flows() {
  top_internal_flow = 0.0;
  bottom_face_flow = 0.0;
  side_face_flow = 0.0;
  storage_flow = 0.0;
  well_flow = 0.0;
  named_flows.clear();
  face_tags.clear();
  well_flag = false;
  kriging_fallback_flag = false;
  interpolation_pending_inner.store(true, std::memory_order_release);
  interpolation_pending_outer.store(true, std::memory_order_release);
}

void cls_cell::apply_retardation(bool retard) {
  // Always from the porosity itself, so that repeated calls do not compound.
  effective_porosity = retard ? porosity * retardation : porosity;
}

void cls_cell::release_kriging_data() {
  if (vava == nullptr) return;
  vava->kriging_x.reset();
  vava->kriging_y.reset();
  vava->kriging_z.reset();
  vava->kriging_head.reset();
  delete vava->kriging_system;
  vava->kriging_system = nullptr;
}

void cls_bhlt_cell::reset_flows() {
  clear_step_flows();
  for (cls_cell* c : connections) face_flow[c] = 0.0;
}

void cls_bhlt_cell::set_effective_porosity(bool retard) { apply_retardation(retard); }

cls_trem_cell::cls_trem_cell(int node, int layer, int ibound, int layer_type, double top,
                             double bottom, double hk, double vka, double hani, double porosity,
                             double retardation, double dl, double dth, double dtv)
    : cls_cell(node, layer, ibound, layer_type, top, bottom, hk, vka, hani, porosity, retardation,
               dl, dth, dtv) {
  vava = std::make_unique<vava_cell_part>();
}

void cls_trem_cell::reset_flows() {
  clear_step_flows();
  release_kriging_data();
}

void cls_trem_cell::set_effective_porosity(bool retard) { apply_retardation(retard); }

::kriging_system* cls_trem_cell::setup_interpolation(const drift_list* drifts,
                                                     const variogram* vgram) {
  int count = 0;
  for (const cls_cell* c : vava->search_neighbours) {
    if (!c->well_flag) ++count;
  }
  vava->active_neighbour_count = count;
  release_kriging_data();
  vava->kriging_system = new ::kriging_system(vgram, drifts, count);
  return vava->kriging_system;
}
