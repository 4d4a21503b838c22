#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells/placed_list.h"

// A small map for the per-step bookings of a cell: a handful of keys, looked
// up linearly and kept in key order (so iteration matches an ordered map).
// clear() forgets the entries but keeps every slot, with its key's and
// value's storage, for the next step: once a cell has seen its terms, booking
// them again allocates nothing.
template <class Value>
class step_map {
 public:
  struct entry {
    std::string first;
    Value second;
  };
  using iterator = entry*;
  using const_iterator = const entry*;

  iterator begin() { return slots_.data(); }
  iterator end() { return slots_.data() + used_; }
  const_iterator begin() const { return slots_.data(); }
  const_iterator end() const { return slots_.data() + used_; }
  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

  iterator find(std::string_view key) {
    for (iterator it = begin(); it != end(); ++it)
      if (it->first == key) return it;
    return end();
  }
  const_iterator find(std::string_view key) const {
    for (const_iterator it = begin(); it != end(); ++it)
      if (it->first == key) return it;
    return end();
  }
  std::size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

  Value& at(std::string_view key) {
    const iterator it = find(key);
    if (it == end()) throw std::out_of_range("step_map::at: no such key");
    return it->second;
  }
  const Value& at(std::string_view key) const {
    const const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("step_map::at: no such key");
    return it->second;
  }

  // The entry of key, made (value-initialised, in key order) when missing.
  Value& operator[](std::string_view key) {
    std::size_t pos = 0;
    for (; pos < used_; ++pos) {
      const int order = key.compare(slots_[pos].first);
      if (order == 0) return slots_[pos].second;
      if (order < 0) break;
    }
    if (used_ == slots_.size()) slots_.emplace_back();
    entry& slot = slots_[used_];
    slot.first.assign(key.data(), key.size());
    reset_value(slot.second);
    // Move the fresh slot into place; swapping moves keep all storage.
    std::rotate(slots_.begin() + static_cast<std::ptrdiff_t>(pos),
                slots_.begin() + static_cast<std::ptrdiff_t>(used_),
                slots_.begin() + static_cast<std::ptrdiff_t>(used_) + 1);
    ++used_;
    return slots_[pos].second;
  }

  void clear() { used_ = 0; }

 private:
  static void reset_value(double& v) { v = 0.0; }
  template <class T>
  static void reset_value(std::vector<T>& v) { v.clear(); }

  std::vector<entry> slots_;
  std::size_t used_ = 0;
};

class cls_cell;

// A per-step value of a cell that the loader books from whole arrays (the
// storage term): it lives in the model's array of that value once the model
// has given the cell its place there (place), so that booking an array
// streams through one block indexed by cell number instead of reaching a
// million separate cell objects. A cell that no model has placed keeps the
// value in a block of its own, made on the first write. It reads and writes
// as a double; the sums are the same wherever it lives.
class booked_value {
 public:
  booked_value() = default;
  booked_value(const booked_value&) = delete;
  booked_value& operator=(const booked_value&) = delete;
  ~booked_value() { release(); }

  operator double() const {
    const double* at = address();
    return at ? *at : 0.0;
  }
  // Setting +0 where nothing was booked yet makes no block: a reset of a
  // million cells before the model places them must not allocate.
  booked_value& operator=(double v) {
    if (v == 0.0 && !std::signbit(v) && !address()) return *this;
    slot() = v;
    return *this;
  }
  booked_value& operator+=(double v) {
    slot() += v;
    return *this;
  }

  // The value's place, made when the cell has none yet. Two threads that
  // make it at once agree on one (the value starts at 0 either way).
  double& slot() {
    if (double* at = address()) return *at;
    return make_own();
  }
  // Moves the value to `place` (which must outlive the cell's use of it);
  // not while another thread reads or books the value.
  void place(double* place) {
    *place = static_cast<double>(*this);
    release();
    bits_.store(reinterpret_cast<std::uintptr_t>(place), std::memory_order_release);
  }
  bool is_placed_at(const double* place) const {
    return bits_.load(std::memory_order_acquire) == reinterpret_cast<std::uintptr_t>(place);
  }

 private:
  // The low bit marks a block of the cell's own (a double is 8-aligned).
  static constexpr std::uintptr_t own_bit = 1;

  double* address() const {
    return reinterpret_cast<double*>(bits_.load(std::memory_order_acquire) & ~own_bit);
  }
  double& make_own();
  void release() {
    const std::uintptr_t bits = bits_.load(std::memory_order_acquire);
    if (bits & own_bit) delete reinterpret_cast<double*>(bits & ~own_bit);
    bits_.store(0, std::memory_order_release);
  }

  std::atomic<std::uintptr_t> bits_{0};
};

// A list of cells of a cell (its connected cells in their order, its lower,
// side and upper neighbours, its edge links) in 16 bytes and in storage the
// model places it in (see placed_list).
using cell_list = placed_list<cls_cell>;

// One face flow of a cell: the connected cell and the flow across the shared
// face, positive into the cell.
struct face_flow_entry {
  cls_cell* first;
  double second;
};

// A cell's face flows, in key order, placed like a cell_list: once the
// connections are made, every cell's entries lie in one block for the whole
// model (cells in index order, each cell's keys sorted), so booking a
// face-flow array in connection order walks memory forward instead of
// chasing one heap block per cell.
class face_flow_map : public placed_map<face_flow_entry, cls_cell*> {};

// A cell's links to the connected cells above and below, by their layer:
// one pair per layer, in layer order, placed like the face flows.
using vertical_link = std::pair<int, cls_cell*>;
using vertical_link_map = placed_map<vertical_link, int>;

// Storage for the vertical links of the cells one build thread sorts,
// handed out in chunks: one allocation for thousands of cells instead of
// one per cell. The chunks go to the model (take_chunks) once the thread's
// cells are done.
class vertical_link_arena {
 public:
  // Room for count links, kept until the chunks are released.
  vertical_link* take(std::size_t count);
  std::vector<std::unique_ptr<vertical_link[]>> take_chunks() { return std::move(chunks_); }

 private:
  static constexpr std::size_t chunk_size = 4096;
  std::vector<std::unique_ptr<vertical_link[]>> chunks_;
  vertical_link* next_ = nullptr;
  std::size_t left_ = 0;
};

// The connected cells of a cell: the keys of its face flows, read in place
// (add_connection gives every connected cell a face-flow entry, so the two
// hold the same cells and one sorted array serves both).
class face_flow_keys {
 public:
  explicit face_flow_keys(const face_flow_map& flows) : flows_(&flows) {}

  class const_iterator {
   public:
    using value_type = cls_cell*;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    explicit const_iterator(const face_flow_entry* at) : at_(at) {}
    cls_cell* operator*() const { return at_->first; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const face_flow_entry* at_ = nullptr;
  };
  using iterator = const_iterator;

  const_iterator begin() const { return const_iterator(flows_->begin()); }
  const_iterator end() const { return const_iterator(flows_->end()); }
  const_iterator find(cls_cell* key) const { return const_iterator(flows_->find(key)); }
  std::size_t size() const { return flows_->size(); }
  bool empty() const { return flows_->empty(); }
  std::size_t count(cls_cell* key) const { return flows_->count(key); }

 private:
  const face_flow_map* flows_;
};

class point;
class polygon;
class variogram;
class kriging_system;
class drift_list;  // the VAVA model's drift groups of the current time step

// The R-tree index of bounding boxes; the cells of a VAVA model keep one over
// their search neighbours.
template <class DATATYPE, class ELEMTYPE, int NUMDIMS, class ELEMTYPEREAL, int TMAXNODES,
          int TMINNODES>
class RTree;
using cell_rtree = RTree<int, double, 2, double, 8, 4>;

// What the kriged and area-weighted velocities of a VAVA cell keep: a part of
// its own, made only for VAVA cells, so that the cells of the other models
// (a million of them in a large model) do not carry some 75 bytes they never
// use.
struct vava_cell_part {
  vava_cell_part() = default;
  vava_cell_part(const vava_cell_part&) = delete;
  vava_cell_part& operator=(const vava_cell_part&) = delete;
  ~vava_cell_part();

  // The data points of the step's kriging system: centres and heads of the
  // search neighbours without wells.
  std::unique_ptr<double[]> kriging_x;
  std::unique_ptr<double[]> kriging_y;
  std::unique_ptr<double[]> kriging_z;
  std::unique_ptr<double[]> kriging_head;
  std::vector<cls_cell*> search_neighbours;
  ::kriging_system* kriging_system = nullptr;  // owned
  cell_rtree* neighbour_rtree = nullptr;  // owned
  int active_neighbour_count = 0;
};

// A velocity method: the cell, the point's model x and y, its local elevation
// (0 at the cell bottom, 1 at the saturated top) and the three outputs: vx and
// vy as pore velocities, vz as the rate of the local elevation.
using velocity_function = void (*)(cls_cell* cell, double x, double y, double local_z,
                                   double* vx, double* vy, double* vz);

// One model cell: its place in the grid, its outline and vertical extent, its
// properties, its links to connected cells, the flows of the current time step
// and the interpolation data its velocity method builds lazily.
//
// Every field lives here (those of the VAVA velocities in the part `vava`,
// which only VAVA cells make); the derived cells differ only in their
// virtual operations and in that part. The flow model owns the cells and deletes them through
// cls_cell pointers.
class cls_cell {
 public:
  cls_cell(int node, int layer, int ibound, int layer_type, double top, double bottom,
           double hk, double vka, double hani, double porosity, double retardation,
           double dl, double dth, double dtv);
  virtual ~cls_cell();
  cls_cell(const cls_cell&) = delete;
  cls_cell& operator=(const cls_cell&) = delete;

  // Per-step reset, retardation and interpolation set-up; nothing in the base.
  virtual void reset_flows();
  virtual void set_effective_porosity(bool retard);
  virtual ::kriging_system* setup_interpolation(const drift_list* drifts,
                                                const variogram* vgram);

  // Outline from a closed ring (last entry repeats the first). The cell keeps
  // the point pointers, not copies: they belong to the grid. The centre must be
  // set first. With edges, one neighbour (or null) per edge.
  void set_polygon(const std::vector<point*>& ring);
  void set_polygon_with_edges(const std::vector<point*>& ring,
                              const std::vector<cls_cell*>& neighbours);
  // A centre of the cell's own at (x, y); an outline placed by the grid is
  // dropped with its centre (the next set_polygon gives the new one).
  void set_centre(double x, double y);
  // Outline and centre at once, made by the grid in storage it keeps
  // (made from the same ring): the cell points to them and does not delete
  // them.
  void set_placed_outline(point* centre, ::polygon* outline, const std::vector<point*>& ring,
                          const std::vector<cls_cell*>& neighbours);

  // Appends a connected cell once: to `connections` and with a face_flow
  // entry of 0 (which `connection_set` reads). Returns false (and changes
  // nothing) for the cell itself or a cell already connected.
  bool add_connection(cls_cell* other);

  // Sorting of `connections` into horizontal, upper and lower neighbours.
  // values (one per connection) is read only when use_values is true. With
  // room (for connections.size() entries, given by the model for the whole
  // build) the lists are placed in the model's storage (see
  // prepare_neighbour_lists): `connections` must then not change any more.
  // With links, the vertical links are placed in storage it hands out.
  bool classify_connections(bool use_values, const int* values, cls_cell** room = nullptr,
                            vertical_link_arena* links = nullptr);
  // The same by elevations, for a grid without layers (DISU): a connected
  // cell whose top is this cell's bottom lies below, one whose bottom is
  // this cell's top above, any other beside. The layers, which key the
  // vertical links, must be numbered first (number_layers_by_elevation).
  bool link_vertical_by_elevation(cls_cell** room = nullptr, vertical_link_arena* links = nullptr);

  // Crossing-rule point-in-polygon test of the outline; false without one.
  bool contains(double x, double y) const;
  // The same with the outline's edges and corners counted as inside
  // (polygon::covers); false without an outline.
  bool covers(double x, double y) const;

  // Flow booking; the caller holds flow_lock() around one entry's calls.
  void add_top_internal_flow(double q) { top_internal_flow += q; }
  void add_bottom_face_flow(double q) { bottom_face_flow += q; }
  void add_side_face_flow(double q) { side_face_flow += q; }
  void add_well_flow(double q) {
    well_flow += q;
    well_flag = true;
  }
  void add_named_flow(std::string_view budget_text, double q) { named_flows[budget_text] += q; }
  void add_face_tag(std::string_view face_tag, std::string_view budget_text) {
    face_tags[face_tag].emplace_back(budget_text);
  }

  // Books one entry q of a budget term by its face code (IFACE): the
  // accumulator, the named flow and the face tag together, under flow_lock().
  // A well entry (IFACE 0) no larger than 2^-46 in size books nothing.
  void book_flow(int iface, const std::string& budget_text, double q);

  // Stores the step's head and the saturated top; the water-table case books
  // "Water_Table" under flow_lock().
  void set_head(double value);

  // The same two without flow_lock(), for a caller that is the only thread
  // booking on this cell while a step loads (the loader gives each of its
  // workers a range of cells of its own): a lock per entry would cost more
  // than the booking itself.
  void book_flow_exclusive(int iface, std::string_view budget_text, double q);
  void set_head_exclusive(double value);

  // The lazy set-up protocol of the interpolation data: the first caller
  // after a reset runs build() under the cell's interpolation lock, later
  // callers find the data ready without taking the lock. Should build()
  // throw, the flags stay set and the next caller builds again.
  template <class Build>
  void ensure_interpolation(Build&& build) {
    if (!interpolation_pending_outer.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(interpolation_lock());
    if (interpolation_pending_inner.load(std::memory_order_acquire)) {
      build();
      interpolation_pending_inner.store(false, std::memory_order_release);
    }
    interpolation_pending_outer.store(false, std::memory_order_release);
  }
  bool interpolation_is_pending() const {
    return interpolation_pending_outer.load(std::memory_order_acquire);
  }
  // The lock of this cell's lazy set-up: one of a fixed table shared by all
  // cells (a mutex per cell would be 40 bytes of every cell for a lock
  // taken once per cell and step). Two cells may share one, which only
  // serialises their set-ups; a set-up never waits for another cell's.
  std::mutex& interpolation_lock() const;
  // The lock of this cell's booking by book_flow and set_head: one of
  // another fixed table, for the same reason (the loader books with the
  // _exclusive forms and takes no lock at all). Two cells may share one;
  // no caller holds it while taking another lock.
  std::mutex& flow_lock() const;

  double porosity;
  int node;
  int layer;
  int layer_type;
  int ibound;
  double hk;
  double vka;
  double hani;
  point* centre = nullptr;  // owned unless outline_placed
  double top;
  double bottom;
  double thickness;
  ::polygon* polygon = nullptr;  // owned unless outline_placed; its vertices belong to the grid
  double effective_porosity;
  double retardation;
  double dl;
  double dth;
  double dtv;
  double head = 0.0;
  double saturated_top = 0.0;
  double top_internal_flow = 0.0;  // outflow positive
  double bottom_face_flow = 0.0;   // inflow positive, as the rest
  double side_face_flow = 0.0;
  // Booked with atomic adds, not under flow_lock(); in the model's storage
  // array once the model has placed it.
  booked_value storage_flow;
  double well_flow = 0.0;
  double perimeter = 0.0;
  double min_x = 1e12;
  double max_x = -1e12;
  double min_y = 1e12;
  double max_y = -1e12;
  double scale_radius = 0.0;

  cell_list connections;
  cell_list horizontal_neighbours;
  cell_list upper_neighbours;
  cell_list lower_neighbours;
  cell_list edge_neighbours;
  face_flow_map face_flow;  // positive into this cell
  // The same cells as `connections`, in key order: a view of the face flows
  // made on asking, not a field (8 bytes of every cell).
  face_flow_keys connection_set() const { return face_flow_keys(face_flow); }
  // Keep their storage across resets (see step_map).
  step_map<std::vector<std::string>> face_tags;
  step_map<double> named_flows;
  // Layer to the connected cell of that layer above or below, in layer
  // order.
  vertical_link_map vertical_neighbour;

  // The data of the VAVA velocity methods; made only for VAVA cells (null in
  // the others).
  std::unique_ptr<vava_cell_part> vava;

  // QUARLEN and FRAMEWORK cells: the fitted series (35 terms), made by
  // bhlt_velocity, which keeps what they were fitted from after them.
  std::unique_ptr<std::complex<double>[]> bhlt_coefficients;

  ::velocity_function velocity_function = nullptr;

  // The small fields together at the end: among the wide ones each would be
  // padded to 8 bytes, 16 bytes more in every cell.
  bool well_flag = false;
  // Set by a velocity build on a worker while other workers read it.
  std::atomic<bool> kriging_fallback_flag{false};
  std::atomic<bool> interpolation_pending_outer{true};
  std::atomic<bool> interpolation_pending_inner{true};
  // Whether centre and polygon lie in the grid's storage (set_placed_outline).
  bool outline_placed = false;

 protected:
  // Step 1, 3 and 4 of a reset: accumulators, named flows, tags, flags.
  void clear_step_flows();
  void apply_retardation(bool retard);
  void release_kriging_data();

 private:
  // Takes outline (made from ring by the caller) as the cell's polygon, or a
  // new polygon of ring when it is null.
  void set_outline(const std::vector<point*>& ring, const std::vector<cls_cell*>* neighbours,
                   ::polygon* outline = nullptr);
  void release_outline();
  // Empties the three neighbour lists and the vertical links and gives the
  // lists their room: order gives each connection's side (negative below,
  // 0 level, positive above). With room (a model build), where each side's
  // connections lie together in `connections` (the usual case: a row of a
  // layered grid lists the layer above, its own and the layer below in
  // turn) each list is placed on its run of the connections' own storage,
  // costing nothing more; otherwise the three are placed in room, one
  // after the other, or (without room) get blocks of their own.
  template <class Order>
  void prepare_neighbour_lists(Order&& order, cls_cell** room, vertical_link_arena* links);
};

// Numbers the layers of a grid without layers (DISU) by elevation: a cell
// with no cell directly above it (its bottom at the cell's top) is in layer
// 1, any other one below the deepest of those above it, whatever the order
// of the nodes. cells[node - 1] is the cell of each node. False when the
// elevations put a cell above itself (through cells that lie above each
// other in a ring); ring_cell is then the index of a cell of the ring.
bool number_layers_by_elevation(const std::vector<cls_cell*>& cells, std::size_t& ring_cell);

// Cell of QUARLEN and FRAMEWORK models (velocity method bhlt_velocity).
class cls_bhlt_cell : public cls_cell {
 public:
  using cls_cell::cls_cell;
  void reset_flows() override;
  void set_effective_porosity(bool retard) override;
};

// Cell of VAVA models (kriged or area-weighted velocity).
class cls_trem_cell : public cls_cell {
 public:
  cls_trem_cell(int node, int layer, int ibound, int layer_type, double top, double bottom,
                double hk, double vka, double hani, double porosity, double retardation,
                double dl, double dth, double dtv);
  void reset_flows() override;
  void set_effective_porosity(bool retard) override;
  ::kriging_system* setup_interpolation(const drift_list* drifts,
                                       const variogram* vgram) override;
};
