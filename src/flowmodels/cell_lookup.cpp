// Finding the cell that holds a point: the layer's R-tree of cell boxes
// gives the candidates, the cells' polygon tests decide.
//
// A particle's next lookup is nearly always in the cell of its last one or
// next to it, while an R-tree query of a large layer walks several levels
// of nodes scattered in memory. So each thread remembers, per layer, the
// cell its last lookup found, and the shortcut first tries that cell and the
// cells whose boxes meet its box: every cell the R-tree could return for a
// point in a cell's box is among those. Where exactly one of them holds the
// point (box and polygon test), that cell is the R-tree lookup's answer
// whatever the R-tree's order, and where none does there is no answer. Two
// or more containing cells (overlapping outlines) leave the choice to the
// R-tree's order, so such points go to the R-tree, as do points outside the
// remembered cell and its neighbours' boxes.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "cells/polygon.h"
#include "flowmodels/flowmodel.h"

namespace {

// The hit list of the lookups running on this thread. Every particle
// sub-step makes a lookup, so the list is kept between calls: after the
// first few calls it has the room it needs and no lookup allocates. No
// lookup calls another while it uses the list.
std::vector<int>& thread_hits() {
  thread_local std::vector<int> hits = [] {
    std::vector<int> reserved;
    reserved.reserve(64);
    return reserved;
  }();
  hits.clear();
  return hits;
}

// A thread's last answer in a layer (slot = layer modulo the slot count).
// Where that cell's box is its own alone (no other box of the layer reaches
// into it), the hint also holds the box and whether the outline is the box:
// a point strictly inside the box then has its answer without the shortcut's
// lists (see settled_by_hint).
struct lookup_hint {
  std::uint64_t serial = 0;  // of the shortcut it belongs to; 0 for none
  int layer = 0;
  int index = -1;
  bool alone = false;
  bool box_outline = false;
  double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};
constexpr std::size_t hint_slots = 8;
thread_local lookup_hint thread_hints[hint_slots];

lookup_hint& hint_of(int layer) { return thread_hints[static_cast<std::size_t>(layer) % hint_slots]; }

std::atomic<std::uint64_t> next_shortcut_serial{1};

// The neighbour lists a cell keeps at most; a cell with more box neighbours
// (in very irregular grids) is always looked up in the R-tree.
constexpr int neighbour_capacity = 13;
// Per cell: the layer its list was made for, the list's length, its flags
// (whether the cell's box is its own alone, whether its outline is its box;
// see below), the list.
constexpr std::size_t entry_size = neighbour_capacity + 3;
constexpr std::int32_t alone_flag = 1;
constexpr std::int32_t box_outline_flag = 2;

enum entry_state : std::uint8_t { entry_missing = 0, entry_building, entry_ready, entry_unusable };

}  // namespace

// What the shortcut knows of the model's cells: for each cell met so far
// the cells of its layer whose boxes meet its box. The lists are made when first needed
// (a run touches only the cells its particles cross); their storage is
// reserved at once and not written until then.
struct cell_lookup_shortcut {
  struct box {
    double min_x, min_y, max_x, max_y;
  };

  std::uint64_t serial = 0;
  // What it was built from: a change of either makes it stale.
  const cls_cell* const* cells_data = nullptr;
  std::size_t cell_count = 0;
  std::vector<const layer_rtree*> trees;

  // The box of cell i as the R-trees hold it, read from the cell itself: a
  // copy of every box here would add 32 bytes per cell to the whole run.
  box box_of(int i) const {
    const cls_cell* c = cells_data[i];
    return c != nullptr ? box{c->min_x, c->min_y, c->max_x, c->max_y} : box{0.0, 0.0, 0.0, 0.0};
  }

  std::unique_ptr<std::atomic<std::uint8_t>[]> state;
  std::unique_ptr<std::int32_t[]> entries;

  // The point lies in the box of cell i, by the R-tree's own comparisons
  // (boxes that only touch overlap; a NaN coordinate is in every box).
  bool in_box(int i, double x, double y) const {
    const box b = box_of(i);
    return !(x > b.max_x || b.min_x > x || y > b.max_y || b.min_y > y);
  }

  // The point lies within the box of cell i grown by its width and height.
  bool near_box(int i, double x, double y) const {
    const box b = box_of(i);
    const double w = b.max_x - b.min_x, h = b.max_y - b.min_y;
    return x >= b.min_x - w && x <= b.max_x + w && y >= b.min_y - h && y <= b.max_y + h;
  }

  // The point lies strictly inside the box of cell i.
  bool inside_box(int i, double x, double y) const {
    const box b = box_of(i);
    return b.min_x < x && x < b.max_x && b.min_y < y && y < b.max_y;
  }

  // No other box of the list reaches into the inside of cell i's box (the
  // boxes of a rectangular grid only touch): a point strictly inside it is
  // in no other box, so cell i is the one candidate.
  bool box_is_alone(int i, const std::int32_t* ids, int count) const {
    const box own = box_of(i);
    int self = 0;
    for (int n = 0; n < count; ++n) {
      if (ids[n] == i) {
        ++self;
        continue;
      }
      const box b = box_of(ids[n]);
      if (!(b.max_x <= own.min_x || b.min_x >= own.max_x || b.max_y <= own.min_y || b.min_y >= own.max_y))
        return false;
    }
    return self == 1;
  }

  // The outline of cell i is its box, traced round its four corners (with
  // or without the ring's closing repeat): the crossing test of contains()
  // then holds every point strictly inside the box (the left side's
  // crossing is never counted, the right side's always, the top and bottom
  // are level), so such points need no polygon test.
  bool outline_is_box(int i) const {
    const cls_cell* c = cells_data[i];
    if (c == nullptr || c->polygon == nullptr) return false;
    const auto& ring = c->polygon->ring;
    std::size_t n = ring.size();
    if (n == 5 && ring[0]->x == ring[4]->x && ring[0]->y == ring[4]->y) n = 4;
    if (n != 4) return false;
    const box b = box_of(i);
    if (!(b.min_x < b.max_x && b.min_y < b.max_y)) return false;
    auto same = [](const point* p, const point* q) { return p->x == q->x && p->y == q->y; };
    // Four distinct corners, each next one along a side.
    if (same(ring[0], ring[2]) || same(ring[1], ring[3])) return false;
    for (std::size_t k = 0; k < 4; ++k) {
      const point* p = ring[k];
      const point* q = ring[(k + 1) % 4];
      if ((p->x != b.min_x && p->x != b.max_x) || (p->y != b.min_y && p->y != b.max_y)) return false;
      if ((p->x == q->x) == (p->y == q->y)) return false;
    }
    return true;
  }

  // The neighbour list of cell i in layer, made on first use: its length,
  // the flags (alone_flag, box_outline_flag), the cells. Null when it cannot be had (another thread is
  // making it, or it is too long).
  const std::int32_t* neighbours(int i, int layer) const {
    std::atomic<std::uint8_t>& s = state[static_cast<std::size_t>(i)];
    std::int32_t* entry = entries.get() + static_cast<std::size_t>(i) * entry_size;
    std::uint8_t now = s.load(std::memory_order_acquire);
    if (now == entry_missing) {
      if (!s.compare_exchange_strong(now, entry_building, std::memory_order_acq_rel)) return nullptr;
      const box b = box_of(i);
      const double lo[2] = {b.min_x, b.min_y};
      const double hi[2] = {b.max_x, b.max_y};
      int count = 0;
      bool fits = true;
      trees[static_cast<std::size_t>(layer - 1)]->search(lo, hi, [&](int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= cell_count || cells_data[id] == nullptr) return true;
        if (count == neighbour_capacity) {
          fits = false;
          return false;
        }
        entry[3 + count++] = id;
        return true;
      });
      entry[0] = layer;
      entry[1] = count;
      entry[2] = (fits && box_is_alone(i, entry + 3, count) ? alone_flag : 0) | (outline_is_box(i) ? box_outline_flag : 0);
      now = fits ? entry_ready : entry_unusable;
      s.store(now, std::memory_order_release);
    }
    if (now != entry_ready || entry[0] != layer) return nullptr;
    return entry + 1;
  }
};

// Called only while no lookup runs (the model is being built or released),
// so the shortcuts made so far can go.
void cls_flowmodel::forget_lookup_shortcut() {
  std::lock_guard<std::mutex> lock(shortcut_mutex);
  current_shortcut.store(nullptr, std::memory_order_release);
  shortcuts.clear();
}

namespace {

// The shortcut s fits the model's cells and the R-tree of layer k + 1.
inline bool shortcut_is_current(const cell_lookup_shortcut* s, const std::vector<cls_cell*>& cells,
                                const std::vector<layer_rtree*>& trees, std::size_t k) {
  return s != nullptr && s->cells_data == cells.data() && s->cell_count == cells.size() &&
         s->trees.size() == trees.size() && s->trees[k] == trees[k];
}

}  // namespace

const cell_lookup_shortcut* cls_flowmodel::lookup_shortcut(int layer) const {
  const std::size_t k = static_cast<std::size_t>(layer - 1);
  const cell_lookup_shortcut* s = current_shortcut.load(std::memory_order_acquire);
  if (!shortcut_is_current(s, cells, layer_rtrees, k)) {
    std::lock_guard<std::mutex> lock(shortcut_mutex);
    s = current_shortcut.load(std::memory_order_acquire);
    if (!shortcut_is_current(s, cells, layer_rtrees, k)) {
      auto made = std::make_shared<cell_lookup_shortcut>();
      made->serial = next_shortcut_serial.fetch_add(1);
      made->cells_data = cells.data();
      made->cell_count = cells.size();
      made->trees.assign(layer_rtrees.begin(), layer_rtrees.end());
      made->state.reset(new std::atomic<std::uint8_t>[cells.size()]());
      // Left unwritten: only the entries of cells met are ever touched.
      made->entries.reset(new std::int32_t[cells.size() * entry_size]);
      shortcuts.push_back(made);
      s = made.get();
      current_shortcut.store(made.get(), std::memory_order_release);
    }
  }
  return s->trees[k] != nullptr ? s : nullptr;
}

cls_cell* cls_flowmodel::shortcut_in_layer(double x, double y, int layer, bool& decided) const {
  decided = false;
  // The current shortcut is checked here, without the call that makes a new
  // one, as every move makes a dozen lookups.
  const cell_lookup_shortcut* s = current_shortcut.load(std::memory_order_acquire);
  if (!shortcut_is_current(s, cells, layer_rtrees, static_cast<std::size_t>(layer - 1))) s = lookup_shortcut(layer);
  if (s == nullptr || s->trees[static_cast<std::size_t>(layer - 1)] == nullptr) return nullptr;
  const lookup_hint& hint = hint_of(layer);
  if (hint.serial != s->serial || hint.layer != layer) return nullptr;
  int around = hint.index;
  if (!s->in_box(around, x, y)) {
    // One cell on: the neighbour whose box holds the point. A point further
    // off than the box's own size is taken to the R-tree at once, without
    // making the remembered cell's list.
    if (!s->near_box(around, x, y)) return nullptr;
    const std::int32_t* list = s->neighbours(around, layer);
    if (list == nullptr) return nullptr;
    around = -1;
    for (std::int32_t n = 0; n < list[0]; ++n)
      if (list[2 + n] != hint.index && s->in_box(list[2 + n], x, y)) {
        around = list[2 + n];
        break;
      }
    if (around < 0) return nullptr;
  }
  const std::int32_t* list = s->neighbours(around, layer);
  if (list == nullptr) return nullptr;
  int found = -1;
  if ((list[1] & alone_flag) != 0 && s->inside_box(around, x, y)) {
    if ((list[1] & box_outline_flag) != 0 || cells[static_cast<std::size_t>(around)]->contains(x, y)) found = around;
  } else {
    for (std::int32_t n = 0; n < list[0]; ++n) {
      const int id = list[2 + n];
      if (!s->in_box(id, x, y) || !cells[static_cast<std::size_t>(id)]->contains(x, y)) continue;
      if (found >= 0) return nullptr;  // more than one: the R-tree's order decides
      found = id;
    }
  }
  decided = true;
  if (found < 0) return nullptr;
  lookup_hint& mine = hint_of(layer);
  mine.index = found;
  mine.alone = found == around && (list[1] & alone_flag) != 0;
  if (mine.alone) {
    const cell_lookup_shortcut::box b = s->box_of(found);
    mine.box_outline = (list[1] & box_outline_flag) != 0;
    mine.min_x = b.min_x;
    mine.min_y = b.min_y;
    mine.max_x = b.max_x;
    mine.max_y = b.max_y;
  }
  return cells[static_cast<std::size_t>(found)];
}

namespace {

// The answer of the shortcut's first branch, had without its lists: the
// point strictly inside the box of the thread's last cell of the layer,
// that box its own alone, so that cell is the one candidate (the answer is
// it, or no cell where its polygon test fails). False where the hint does
// not settle it.
inline bool settled_by_hint(const cell_lookup_shortcut* current, const std::vector<cls_cell*>& cells,
                            const std::vector<layer_rtree*>& trees, double x, double y, int layer,
                            cls_cell*& answer) {
  const lookup_hint& hint = hint_of(layer);
  if (!hint.alone || hint.layer != layer || !(hint.min_x < x && x < hint.max_x && hint.min_y < y && y < hint.max_y))
    return false;
  if (current == nullptr || current->serial != hint.serial ||
      !shortcut_is_current(current, cells, trees, static_cast<std::size_t>(layer - 1)))
    return false;
  cls_cell* cell = cells[static_cast<std::size_t>(hint.index)];
  answer = hint.box_outline || cell->contains(x, y) ? cell : nullptr;
  return true;
}

}  // namespace

void cls_flowmodel::remember_lookup(int layer, int index) const {
  const cell_lookup_shortcut* s = lookup_shortcut(layer);
  if (s == nullptr) return;
  lookup_hint& hint = hint_of(layer);
  hint.serial = s->serial;
  hint.layer = layer;
  hint.index = index;
  hint.alone = false;
}

void cls_flowmodel::search_layer(double x, double y, int layer, std::vector<int>& hits) const {
  const layer_rtree* tree = layer_rtrees[static_cast<std::size_t>(layer - 1)];
  if (!tree) return;
  // The query box is the point itself; a point on a box edge is a hit.
  const double at[2] = {x, y};
  tree->search(at, at, rtree_collect_hit, &hits);
}

cls_cell* cls_flowmodel::hit_cell(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) return nullptr;
  return cells[static_cast<std::size_t>(index)];
}

cls_cell* cls_flowmodel::find_cell_in_layer(double x, double y, int layer) { return first_cell_in_layer(x, y, layer); }

[[gnu::noinline]] cls_cell* cls_flowmodel::first_cell_in_layer(double x, double y, int layer) const {
  if (layer < 1 || static_cast<std::size_t>(layer) > layer_rtrees.size()) return nullptr;
  cls_cell* settled;
  if (settled_by_hint(current_shortcut.load(std::memory_order_acquire), cells, layer_rtrees, x, y, layer, settled))
    return settled;
  bool decided = false;
  cls_cell* known = shortcut_in_layer(x, y, layer, decided);
  if (decided) return known;
  std::vector<int>& hits = thread_hits();
  search_layer(x, y, layer, hits);
  for (const int index : hits) {
    cls_cell* cell = hit_cell(index);
    if (cell && cell->contains(x, y)) {
      remember_lookup(layer, index);
      return cell;
    }
  }
  return nullptr;
}

template <class Accept>
cls_cell* cls_flowmodel::first_accepted_cell(double x, double y, std::size_t first_layer, Accept&& accept) const {
  const std::size_t layers = std::min(static_cast<std::size_t>(layer_count < 0 ? 0 : layer_count), layer_rtrees.size());
  std::vector<int>& hits = thread_hits();
  for (std::size_t layer = first_layer; layer <= layers; ++layer) {
    const int k = static_cast<int>(layer);
    bool decided = false;
    cls_cell* known = shortcut_in_layer(x, y, k, decided);
    if (decided) {
      if (known && accept(known)) return known;
      continue;
    }
    hits.clear();
    search_layer(x, y, k, hits);
    for (const int index : hits) {
      cls_cell* cell = hit_cell(index);
      if (cell && cell->contains(x, y) && accept(cell)) {
        remember_lookup(k, index);
        return cell;
      }
    }
  }
  return nullptr;
}

cls_cell* cls_flowmodel::find_cell_xyz(double x, double y, double z) {
  return first_accepted_cell(x, y, 1, [z](const cls_cell* cell) { return cell->bottom <= z && z < cell->top; });
}

namespace {

// From the containing cell of the start layer down: only that cell is
// followed, each time to the lower neighbour that holds the point (under a
// refined unstructured cell the first lower neighbour may lie beside it; a
// layered cell has one lower neighbour, which is taken as before), while it
// is not wet above its bottom.
[[gnu::noinline]] cls_cell* wet_cell_down_from(cls_cell* cell, double x, double y, int start_layer, int layer_count) {
  if (!cell) return nullptr;
  for (int layer = start_layer;
       layer <= layer_count && !(cell->saturated_top > cell->bottom) && !cell->lower_neighbours.empty(); ++layer) {
    cls_cell* below = cell->lower_neighbours.front();
    for (cls_cell* candidate : cell->lower_neighbours) {
      if (candidate->contains(x, y)) {
        below = candidate;
        break;
      }
    }
    cell = below;
  }
  return cell->saturated_top < cell->bottom ? nullptr : cell;
}

}  // namespace

cls_cell* cls_flowmodel::find_cell_from_layer_down(double x, double y, int start_layer) {
  // Most lookups of a particle's step are settled by the hint, in a wet
  // cell: those are answered here at once.
  cls_cell* cell;
  if (start_layer >= 1 && static_cast<std::size_t>(start_layer) <= layer_rtrees.size() &&
      settled_by_hint(current_shortcut.load(std::memory_order_acquire), cells, layer_rtrees, x, y, start_layer, cell)) {
    if (cell == nullptr || cell->saturated_top > cell->bottom) return cell;
  } else {
    cell = first_cell_in_layer(x, y, start_layer);
  }
  return wet_cell_down_from(cell, x, y, start_layer, layer_count);
}

cls_cell* cls_flowmodel::find_wet_cell_from_layer_down(double x, double y, int start_layer) const {
  if (start_layer < 1 || static_cast<std::size_t>(start_layer) > layer_rtrees.size()) return nullptr;
  // Upper layers come first, so the first wet containing cell of the
  // highest layer that has one is the answer.
  return first_accepted_cell(x, y, static_cast<std::size_t>(start_layer),
                             [](const cls_cell* cell) { return cell->saturated_top > cell->bottom; });
}
