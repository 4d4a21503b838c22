// Loading one time step's head and budget records into the cells.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include <unistd.h>

#include "cells/cell.h"
#include "flowmodels/binary_values.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/output_files.h"
#include "shell/console.h"
#include "simulator/transport/transport_labels.h"
#include "simulator/utilities/format.h"

namespace {

// Face code of a term that neither the JSON option nor the record names.
constexpr int default_face_code = 7;

// The auxiliary column that carries a list entry's face code.
constexpr char iface_column_name[] = "IFACE           ";
static_assert(sizeof(iface_column_name) == 17);

const char* const read_action =
    "Ensure the file was written completely and is not changed while kor-VANTEXI runs, and that OUTPUT_PRECISION "
    "matches the precision it was written in.";
const char* const grid_action =
    "Ensure the head and budget files were written by the flow model that was read (same grid, same CLN "
    "network), and rerun the flow model if in doubt.";

// The read buffer of the items a worker loads, kept between items so that
// loading a step does not allocate once the largest item has been met.
unsigned char* scratch(std::size_t bytes) {
  thread_local std::unique_ptr<unsigned char[]> buffer;
  thread_local std::size_t capacity = 0;
  if (bytes > capacity) {
    buffer.reset();
    capacity = 0;
    buffer.reset(new unsigned char[bytes]);
    capacity = bytes;
  }
  return buffer.get();
}

// Whether loading passes the item over: a network record that does not
// reach the cells.
bool network_only(std::string_view text) {
  const network_record_text* record = find_network_record(text);
  return record && record->use == network_record_use::network_only;
}

// The flow carried along a stream out of each reach: water that stays in
// the channel, not an exchange with the cell beneath. Booked as a boundary
// term it would make every reach a source of its own streamflow.
bool is_channel_flow_text(std::string_view text) { return text == "STREAMFLOW OUT" || text == "STREAM FLOW OUT"; }

// Water released from or taken into storage within the cell: the aquifer's
// own storage, the interbeds' (instantaneous and delayed), the immobile
// domain's of dual porosity and the change of the water's density. Each is
// spread through the cell like the aquifer's, not on a face.
bool is_storage_text(std::string_view text) {
  return text == "STORAGE" || text == "STO-SS" || text == "STO-SY" || text == "INST. IB STORAGE" ||
         text == "DELAY IB STORAGE" || text == "IMMOBILE STORAGE" || text == "DENSITY STORAGE";
}

// Records that loading passes over unread: the network's own, the flow
// along a stream's channel, and the solute masses of a transport run, which
// share the flow packages' budget files but are masses, not water.
bool passed_over(std::string_view text) {
  return network_only(text) || is_channel_flow_text(text) || sim::is_transport_mass_text(text);
}

// The texts that a value array books cell by cell.
bool has_array_rule(std::string_view text) {
  return is_head_text(text) || is_face_flow_text(text) || is_storage_text(text) || text == "CLN";
}

// Booking an array visits a million separate cell objects and, behind each,
// its face-flow block: one cache miss after another, each waited for in
// turn. Asking for a cell's face-flow header this many cells ahead, and for
// its block (whose address the header holds) half as many ahead, keeps
// many misses in flight instead.
constexpr std::int64_t prefetch_lead = 16;

inline void prefetch_face_flows(const cls_cell* ahead, const cls_cell* nearer) {
  if (ahead) __builtin_prefetch(&ahead->face_flow, 1);
  if (nearer) __builtin_prefetch(nearer->face_flow.begin(), 1);
}

// The same for booking a boundary term: the cell's accumulators and the
// headers of its named flows and face tags far ahead, their entries nearer.
inline void prefetch_booking(const cls_cell* ahead, const cls_cell* nearer) {
  if (ahead) {
    __builtin_prefetch(&ahead->top_internal_flow, 1);
    __builtin_prefetch(&ahead->face_tags, 1);
    __builtin_prefetch(&ahead->named_flows, 1);
  }
  if (nearer) {
    __builtin_prefetch(nearer->face_tags.begin(), 1);
    __builtin_prefetch(nearer->named_flows.begin(), 1);
  }
}

// An entry list inside the read buffer: entry i has its node number at
// node_base + i * node_stride, its value at value_base + i * value_stride
// and, when iface_base is set, its face code column at iface_base + i *
// value_stride.
struct entry_list {
  std::int64_t count = 0;
  // The record's number of entry 0, less one (a worker's part of a record
  // begins inside it), for messages.
  std::int64_t first = 0;
  unsigned char* node_base = nullptr;
  std::size_t node_stride = 4;
  const unsigned char* value_base = nullptr;
  std::size_t value_stride = 0;
  const unsigned char* iface_base = nullptr;

  std::int32_t node(std::int64_t i) const { return get_i32(node_base + static_cast<std::size_t>(i) * node_stride); }
};

// The arrays that write only face flows and storage, one value per cell.
enum class cell_rule { none, right, front, lower, storage };

cell_rule rule_of(std::string_view text) {
  if (text == "FLOW RIGHT FACE") return cell_rule::right;
  if (text == "FLOW FRONT FACE") return cell_rule::front;
  if (text == "FLOW LOWER FACE") return cell_rule::lower;
  if (is_storage_text(text)) return cell_rule::storage;
  return cell_rule::none;
}

// The text without leading and trailing blanks, as a view.
std::string_view trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  return std::string_view(text).substr(from, text.find_last_not_of(' ') - from + 1);
}

// Cells of a step booked together by load_share, a block at a time.
constexpr std::int64_t joined_block = 4096;
// Values of a face-flow array in connection order read at a time (512 KB in
// double precision: large enough that a read costs little more per byte
// than one of the whole array).
constexpr std::int64_t connection_block = 65536;

// An array of a step booked in the joint pass: its rule, its length and the
// values of the block being booked.
struct joined_array {
  const binary_record_item* item;
  cell_rule rule;
  std::int64_t n;
  const unsigned char* values;
  bool failed;
};

// Which cells of the model a worker books: the index-th of `count` equal
// ranges of cell indices. Every worker of a step goes through all of its
// items in their order and books only onto its own cells, so that each cell
// receives its entries in the same order whatever the number of workers
// (sums of reals depend on that order), and no cell is booked by two
// threads at once. `exclusive` says that nobody else books while the item
// loads, so the cells' locks are not needed.
struct cell_share {
  std::int64_t index = 0;
  std::int64_t count = 1;
  bool exclusive = false;
};

bool cells_numbered_by_index(cls_flowmodel& model);

// One item being loaded by one worker, onto the worker's share of the cells.
template <class Real>
class item_load {
 public:
  static constexpr std::size_t w = sizeof(Real);

  item_load(cls_flowmodel& model, const binary_record_item& item, cell_share share)
      : model_(model), item_(item), text_(trim(item.text)), share_(share) {}

  void run() {
    if (passed_over(text_)) return;
    if (!check_item()) return;
    const std::int64_t cells = cell_total();
    first_ = share_bound(cells, share_.index);
    end_ = share_bound(cells, share_.index + 1);
    switch (item_.kind) {
      case 0:
      case 1: {
        std::int64_t n = 0;
        for (const std::int64_t c : item_.counts) n += c;
        const unsigned char* values = nullptr;
        // A full-form record of a boundary term is a list over the nodes 1
        // to n. Heads, face flows, storage and network values are arrays in
        // either form: booked as a list, a full-form face flow would turn
        // into a boundary term of every cell.
        if (item_.kind == 1 || has_array_rule(text_)) {
          if (check_array_count(n)) load_array(n);
        } else if (read_pieces(n, 4 * static_cast<std::size_t>(n), values)) {
          book_list(numbered_values(n, values, [](std::int64_t i) { return static_cast<std::int32_t>(i + 1); }));
        }
        break;
      }
      case 2:
        load_node_list();
        break;
      case 3:
        load_layer_list();
        break;
      case 4:
        load_layer_values();
        break;
      case 5:
      case 6:
        load_column_list();
        break;
    }
  }

 private:
  // --- Messages -----------------------------------------------------------

  std::string file_text() const {
    return "the file (" + (item_.file_name ? *item_.file_name : std::string("unnamed")) + ")";
  }

  // "the TEXT record of time step t, stress period s in the file (name)",
  // capitalised to begin a sentence.
  std::string record_text(bool capital = false) const {
    std::string where = (capital ? "The " : "the ") + text_ + " record";
    const time_step_record* step = model_.pool ? model_.pool->flow_current_step : nullptr;
    if (step) where += " of time step " + std::to_string(step->TSTP) + ", stress period " + std::to_string(step->SPER);
    return where + " in " + file_text();
  }

  bool fail(const std::string& message, const char* action) {
    model_.report_load_error(message, action, item_.file_name ? *item_.file_name : std::string());
    return false;
  }

  bool fail_read() {
    return fail("Unable to read " + record_text() + ": the file ends inside the record or cannot be read.",
                read_action);
  }

  // A value that is not finite, booked it would move every particle that
  // meets it nowhere (or anywhere): `where` names the value's place.
  bool fail_not_finite(double v, const std::string& where) {
    return fail(record_text(true) + " holds a value that is not finite (" + sim::value_text(v) + ") at " + where +
                    ".",
                "Ensure the flow model's run converged and wrote the file completely, rerun it if in doubt, and "
                "try again.");
  }

  // The first value of values first to end - 1 of an array that is not
  // finite, named by the cell (or network node) it belongs to.
  [[gnu::cold, gnu::noinline]] bool fail_array_value(const unsigned char* values, std::int64_t first,
                                                     std::int64_t end) {
    for (std::int64_t l = first; l < end; ++l) {
      const unsigned char* at = values + static_cast<std::size_t>(l - first) * w;
      if (finite_real<Real>(at)) continue;
      const std::string where = text_ == "CLN" ? "value " + std::to_string(l + 1) + " (CLN node " +
                                                     std::to_string(l + 1) + ")"
                                               : "value " + std::to_string(l + 1) + " (" + cell_text(l) + ")";
      return fail_not_finite(get_real<Real>(at), where);
    }
    return false;
  }

  // "cell 27 (layer 1, row 2, column 7)" on a layered grid, "cell 27
  // (layer 1)" on an unstructured one; by cell index.
  std::string cell_text(std::int64_t index) const {
    const cls_cell* c = cell_ahead(index);
    const std::int64_t node = c ? c->node : index + 1;
    std::string text = "cell " + std::to_string(node);
    if (!c) return text;
    text += " (layer " + std::to_string(c->layer);
    const auto& last = model_.layer_last_node;
    if (!model_.unstructured && model_.ncol > 0 && c->layer >= 1 && static_cast<std::size_t>(c->layer) < last.size()) {
      const std::int64_t in_layer = node - last[static_cast<std::size_t>(c->layer - 1)] - 1;
      text += ", row " + std::to_string(in_layer / model_.ncol + 1) + ", column " +
              std::to_string(in_layer % model_.ncol + 1);
    }
    return text + ")";
  }

  // --- Reading --------------------------------------------------------------

  bool check_item() {
    if (item_.kind < 0 || item_.kind > 6)
      return fail("Invalid IMETH (" + std::to_string(item_.kind) + ") of " + record_text() + ".", read_action);
    if (!model_.pool)
      return fail("The flow model has no loader pool to read " + record_text() + " with.", read_action);
    if (!item_.stream)
      return fail("The file of " + record_text() + " is not open.", read_action);
    if (item_.counts.empty() || item_.counts.size() != item_.positions.size())
      return fail("The index of " + record_text() + " does not say where its values lie.", read_action);
    for (std::size_t i = 0; i < item_.counts.size(); ++i)
      if (item_.counts[i] < 0 || item_.counts[i] > max_count || item_.positions[i] < 0)
        return fail("The size or position of " + record_text() + " is invalid.", read_action);
    return true;
  }

  // Reads every piece, one after another, behind `lead` spare bytes of the
  // buffer; `values` points at the first value. n is the sum of the counts.
  bool read_pieces(std::int64_t n, std::size_t lead, const unsigned char*& values) {
    if (n > max_count) return fail("The size of " + record_text() + " is invalid.", read_action);
    return read_range(0, n, values, lead);
  }

  // Reads values first to end - 1 of the item's pieces (taken as one run of
  // values) behind `lead` spare bytes of the buffer, in one hold of the read
  // lock; a failure is reported once the lock is released.
  // `into`, when given, takes the values instead of the worker's buffer.
  bool read_range(std::int64_t first, std::int64_t end, const unsigned char*& values, std::size_t lead = 0,
                  unsigned char* into = nullptr) {
    unsigned char* buffer = into ? into : scratch(lead + static_cast<std::size_t>(end - first) * w);
    unsigned char* at = buffer + lead;
    bool read = true;
    {
      const auto lock = read_lock();
      std::int64_t start = 0;
      for (std::size_t i = 0; read && i < item_.counts.size() && start < end; ++i) {
        const std::int64_t from = std::max(first, start);
        const std::int64_t to = std::min(end, start + item_.counts[i]);
        if (from < to) {
          const std::size_t bytes = static_cast<std::size_t>(to - from) * w;
          read = read_at(item_.positions[i] + (from - start) * static_cast<std::int64_t>(w), at, bytes);
          at += bytes;
        }
        start += item_.counts[i];
      }
    }
    if (!read) return fail_read();
    values = buffer + lead;
    return true;
  }

  // The shared stream is positioned and read under the model's read mutex;
  // reads on the file's descriptor name their position and need no lock,
  // so the workers read their parts side by side.
  std::unique_lock<std::mutex> read_lock() const {
    if (item_.descriptor >= 0) return std::unique_lock<std::mutex>();
    return std::unique_lock<std::mutex>(model_.pool->flow_read_mutex);
  }

  bool read_at(std::int64_t position, unsigned char* into, std::size_t bytes) {
    if (item_.descriptor >= 0) {
      cursor_ = position;
      return read_next(into, bytes);
    }
    std::istream& s = *item_.stream;
    s.clear();
    s.seekg(position);
    return s && read_next(into, bytes);
  }

  bool read_next(unsigned char* into, std::size_t bytes) {
    if (bytes == 0) return true;
    if (item_.descriptor >= 0) {
      while (bytes > 0) {
        const ssize_t got = ::pread(item_.descriptor, into, bytes, static_cast<off_t>(cursor_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        bytes -= static_cast<std::size_t>(got);
        cursor_ += got;
      }
      return true;
    }
    std::istream& s = *item_.stream;
    s.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(bytes));
    return s.gcount() == static_cast<std::streamsize>(bytes);
  }

  // Reads the item's one piece of `count` entries of `unit` bytes.
  bool read_piece(std::int64_t count, std::size_t unit, unsigned char*& buffer) {
    buffer = scratch(static_cast<std::size_t>(count) * unit);
    bool read = false;
    {
      const auto lock = read_lock();
      read = read_at(item_.positions[0], buffer, static_cast<std::size_t>(count) * unit);
    }
    return read || fail_read();
  }

  // --- Kinds ----------------------------------------------------------------

  // The list of n values that lie behind n int32 node slots in the buffer;
  // number_of(i), when given, fills slot i (else the slots hold the nodes).
  template <class Numbering>
  static entry_list numbered_values(std::int64_t n, const unsigned char* values, Numbering number_of) {
    entry_list list;
    list.count = n;
    list.node_base = const_cast<unsigned char*>(values) - 4 * static_cast<std::size_t>(n);
    list.value_base = values;
    list.value_stride = w;
    if constexpr (!std::is_same_v<Numbering, std::nullptr_t>)
      for (std::int64_t i = 0; i < n; ++i) put_i32(list.node_base + 4 * i, number_of(i));
    return list;
  }

  void load_node_list() {
    unsigned char* buffer = nullptr;
    const std::int64_t n = item_.counts[0];
    if (!read_piece(n, 4 + w, buffer)) return;
    entry_list list;
    list.count = n;
    list.node_base = buffer;
    list.node_stride = 4 + w;
    list.value_base = buffer + 4;
    list.value_stride = 4 + w;
    book_list(list);
  }

  // L layer indicators, then L values. On a layered grid an indicator is the
  // layer that holds entry j's term (the entry being the j-th cell of that
  // layer); on an unstructured grid it is the node itself. Every worker
  // reads and checks all the indicators (an item that does not fit books
  // nothing anywhere), but only the values from its first to its last own
  // entry: a term on every cell would otherwise be read whole by each
  // worker. The last value is read by every worker, so that each finds a
  // file cut short as a whole read would.
  void load_layer_list() {
    const std::int64_t n = item_.counts[0];
    if (!model_.unstructured && n > cells_in_layer(1))
      return void(fail(record_text(true) + " holds " + std::to_string(n) + " layer entries, but a layer of the model has " +
                           std::to_string(cells_in_layer(1)) + " cells.",
                       grid_action));
    const std::size_t index_bytes = 4 * static_cast<std::size_t>(n);
    unsigned char* const buffer = scratch(index_bytes + static_cast<std::size_t>(n) * w);
    bool read = false;
    {
      const auto lock = read_lock();
      read = read_at(item_.positions[0], buffer, index_bytes);
    }
    if (!read) return void(fail_read());
    if (!model_.unstructured) {
      const std::int64_t layers = static_cast<std::int64_t>(model_.layer_last_node.size()) - 1;
      for (std::int64_t j = 0; j < n; ++j) {
        const std::int32_t k = get_i32(buffer + 4 * j);
        if (k < 1 || k > layers || j >= cells_in_layer(k))
          return void(fail("Layer indicator " + std::to_string(k) + " of entry " + std::to_string(j + 1) + " of " +
                               record_text() + " names no cell of the model's " + std::to_string(layers) + " layers.",
                           grid_action));
        put_i32(buffer + 4 * j, model_.layer_last_node[static_cast<std::size_t>(k - 1)] + static_cast<std::int32_t>(j) + 1);
      }
    }
    const entry_list all = numbered_values(n, buffer + index_bytes, nullptr);
    if (!check_entries(all, false, false, false)) return;
    // This worker's entries lie from `from` to `to` - 1: its own grid cells
    // and any node beyond the grid (a network node may be joined to one of
    // its cells).
    const std::int64_t cells = cell_total();
    std::int64_t from = 0, to = n;
    if (share_.count > 1) {
      from = n;
      to = 0;
      for (std::int64_t j = 0; j < n; ++j) {
        const std::int64_t node = all.node(j);
        if ((node > first_ && node <= end_ && node <= cells) || node > cells) {
          from = std::min(from, j);
          to = j + 1;
        }
      }
      if (from > to) from = to;
    }
    unsigned char* const values = buffer + index_bytes;
    unsigned char last[8];
    {
      const auto lock = read_lock();
      const std::int64_t start = item_.positions[0] + static_cast<std::int64_t>(index_bytes);
      read = read_at(start + from * static_cast<std::int64_t>(w), values, static_cast<std::size_t>(to - from) * w);
      if (read && to < n) read = read_at(start + (n - 1) * static_cast<std::int64_t>(w), last, w);
    }
    if (!read) return void(fail_read());
    entry_list mine;
    mine.count = to - from;
    mine.first = from;
    mine.node_base = buffer + 4 * static_cast<std::size_t>(from);
    mine.value_base = values;
    mine.value_stride = w;
    book_list(mine);
  }

  // The values of one layer: recharge and evapotranspiration of the first
  // layer's cells, anything else as an array.
  void load_layer_values() {
    const std::int64_t n = item_.counts[0];
    // The segmented evapotranspiration writes the same one-layer form as ET.
    const bool areal = text_ == "RECHARGE" || text_ == "ET" || text_ == "ET SEGMENTS";
    if (areal && !model_.first_layer_order_fault.empty())
      return void(model_.report_load_error(
          record_text(true) + " holds the values of the first layer's cells in node order, but " +
              model_.first_layer_order_fault + ".",
          "Number the cells of the grid layer by layer from the top, or save the budget term as a list, and try "
          "again.",
          model_.first_layer_order_file));
    if (areal && n > cells_in_layer(1))
      return void(fail(record_text(true) + " holds " + std::to_string(n) + " values, but the first layer of the model has " +
                           std::to_string(cells_in_layer(1)) + " cells.",
                       grid_action));
    const std::size_t lead = areal ? 4 * static_cast<std::size_t>(n) : 0;
    const unsigned char* values = nullptr;
    if (!areal) {
      if (check_array_count(n)) load_array(n);
      return;
    }
    // With every cell at the index of its number, value l books on cell
    // index l: a worker reads only the values of its own cells, and the
    // last value, so that it finds a file cut short as a whole read would.
    if (share_.count > 1 && cells_numbered_by_index(model_)) {
      const std::int64_t from = std::min(first_, n), to = std::min(end_, n);
      if (!read_range(from, to, values, 4 * static_cast<std::size_t>(to - from))) return;
      unsigned char last[8];
      const unsigned char* probe = nullptr;
      if (to < n && !read_range(n - 1, n, probe, 0, last)) return;
      entry_list mine =
          numbered_values(to - from, values, [from](std::int64_t i) { return static_cast<std::int32_t>(from + i + 1); });
      mine.first = from;
      book_list(mine);
      return;
    }
    if (!read_pieces(n, lead, values)) return;
    book_list(numbered_values(n, values, [this](std::int64_t l) {
      const cls_cell* c = cell(l);
      return c ? static_cast<std::int32_t>(c->node) : 0;
    }));
  }

  // IMETH 5 (node, A reals) and 6 (two identifiers, D reals): the column
  // count, the auxiliary names and the list length come first.
  void load_column_list() {
    const bool ids = item_.kind == 6;
    const std::size_t lead = ids ? 8 : 4;
    unsigned char* buffer = nullptr;
    std::int64_t columns = 0, n = 0, iface_column = 0;
    // What went wrong, reported once the read mutex is released.
    enum class fault { none, read, columns, length } problem = fault::none;
    {
      const auto lock = read_lock();
      unsigned char field[16];
      if (!read_at(item_.positions[0], field, 4)) {
        problem = fault::read;
      } else {
        columns = get_i32(field);
        if (columns < 1 || columns > max_columns) problem = fault::columns;
      }
      for (std::int64_t k = 1; problem == fault::none && k < columns; ++k) {
        if (!read_next(field, 16)) problem = fault::read;
        // The last column of that name counts.
        else if (std::memcmp(field, iface_column_name, 16) == 0) iface_column = k;
      }
      if (problem == fault::none) {
        if (!read_next(field, 4)) problem = fault::read;
        else if ((n = get_i32(field)) != item_.counts[0]) problem = fault::length;
      }
      if (problem == fault::none) {
        const std::size_t bytes = static_cast<std::size_t>(n) * (lead + static_cast<std::size_t>(columns) * w);
        buffer = scratch(bytes);
        if (!read_next(buffer, bytes)) problem = fault::read;
      }
    }
    switch (problem) {
      case fault::none:
        break;
      case fault::read:
        return void(fail_read());
      case fault::columns:
        return void(fail("The column count (" + std::to_string(columns) + ") of " + record_text() + " is invalid.",
                         read_action));
      case fault::length:
        return void(fail("The list length (" + std::to_string(n) + ") of " + record_text() +
                             " differs from the one found when the file was indexed (" +
                             std::to_string(item_.counts[0]) + ").",
                         read_action));
    }
    entry_list list;
    list.count = n;
    list.node_base = buffer;
    list.node_stride = lead + static_cast<std::size_t>(columns) * w;
    list.value_base = buffer + lead;
    list.value_stride = list.node_stride;
    if (iface_column > 0) list.iface_base = list.value_base + static_cast<std::size_t>(iface_column) * w;
    book_list(list);
  }

  // --- Grid checks ------------------------------------------------------------

  std::int64_t cells_in_layer(std::int64_t k) const {
    const auto& last = model_.layer_last_node;
    if (k < 1 || static_cast<std::size_t>(k) >= last.size()) return model_.cell_count;
    return static_cast<std::int64_t>(last[static_cast<std::size_t>(k)]) - last[static_cast<std::size_t>(k - 1)];
  }

  std::int64_t cell_total() const {
    return std::min<std::int64_t>(model_.cell_count, static_cast<std::int64_t>(model_.cells.size()));
  }

  cls_cell* cell(std::int64_t index) const { return model_.cells[static_cast<std::size_t>(index)]; }

  // Cell `index`, or null beyond the grid: for looking ahead.
  cls_cell* cell_ahead(std::int64_t index) const { return index < cell_total() ? cell(index) : nullptr; }

  // The first cell index of share k of `cells` cells.
  std::int64_t share_bound(std::int64_t cells, std::int64_t k) const { return cells * k / share_.count; }

  // Whether c is one of this worker's cells. A cell outside the numbered
  // grid (none is, in the models read so far) belongs to the first worker.
  bool owns(const cls_cell* c) const {
    if (share_.count == 1) return true;
    const std::int64_t index = static_cast<std::int64_t>(c->node) - 1;
    if (index >= 0 && index < cell_total() && cell(index) == c) return index >= first_ && index < end_;
    return share_.index == 0;
  }

  void book(cls_cell* c, int code, double q) {
    if (share_.exclusive) c->book_flow_exclusive(code, text_, q);
    else c->book_flow(code, text_, q);
  }

  // The array texts that are booked cell by cell must not hold more values
  // than the model has cells (network arrays: network nodes).
  bool check_array_count(std::int64_t n) {
    if (is_head_text(text_) && second_head_item()) return false;
    std::int64_t limit = -1;
    const char* what = "cells";
    if (is_head_text(text_) || text_ == "FLOW RIGHT FACE" || text_ == "FLOW FRONT FACE" ||
        text_ == "FLOW LOWER FACE" || is_storage_text(text_)) {
      limit = cell_total();
    } else if (text_ == "CLN") {
      if (model_.cln_cells.empty())
        return fail(record_text(true) + " holds network values, but the model has no CLN nodes.", grid_action);
      limit = static_cast<std::int64_t>(model_.cln_cells.size());
      what = "CLN nodes";
    }
    if (limit >= 0 && n > limit)
      return fail(record_text(true) + " holds " + std::to_string(n) + " values, but the model has " +
                      std::to_string(limit) + " " + what + ".",
                  grid_action);
    // The head array gives every cell its head for the step; a cell it left
    // out would keep the head of another step, or of another simulation.
    // The face-flow and storage arrays are written whole as well: a shorter
    // one is of another grid, and its values would be booked on the wrong
    // cells (and the cells past its end given none).
    if (limit >= 0 && n < limit && text_ != "CLN")
      return fail(record_text(true) + " holds " + std::to_string(n) + " values, but the model has " +
                      std::to_string(limit) + " " + what +
                      (is_head_text(text_) ? ": every cell needs its head." : ": the array holds one value for each."),
                  grid_action);
    return true;
  }

  // Where entry node `node` is booked: a grid cell, the grid cell joined to
  // a network node, or nowhere (null). False, with the error reported, for
  // a node that is neither a cell nor a network node of the model.
  bool resolve(std::int32_t node, bool network_text, cls_cell*& target) {
    target = nullptr;
    if (node < 1) return true;
    const std::int64_t cells = cell_total();
    if (node <= cells) {
      target = cell(node - 1);
      return true;
    }
    const std::int64_t network = static_cast<std::int64_t>(model_.cln_cells.size());
    if (!network_text && node <= cells + network) {
      // Network nodes are numbered after the grid's cells. Their flows reach
      // the grid through "CLN" items; only the grid-to-network exchange is
      // booked, as a well term of the cell the network node is joined to.
      if (text_ == "GWF TO CLN") target = model_.cln_cells[static_cast<std::size_t>(node - cells - 1)];
      return true;
    }
    if (text_ == "GWF TO CLN" && network == 0)
      return fail(record_text(true) + " names node " + std::to_string(node) + ", beyond the model's " +
                      std::to_string(cells) + " cells, but the model has no CLN nodes.",
                  grid_action);
    return fail(record_text(true) + " names node " + std::to_string(node) + ", but the model has " +
                    std::to_string(cells) + " cells" +
                    (network_text || network == 0 ? std::string() : " and " + std::to_string(network) + " CLN nodes") +
                    ".",
                grid_action);
  }

  // The face code of an entry's IFACE column: its real truncated toward
  // zero. False for a value that no integer code can be.
  bool entry_face_code(const entry_list& list, std::int64_t i, int& code) {
    const double v = get_real<Real>(list.iface_base + static_cast<std::size_t>(i) * list.value_stride);
    if (!(v > -2147483649.0 && v < 2147483648.0))
      return fail("The IFACE value of entry " + std::to_string(i + 1) + " of " + record_text() + " is not a face code.",
                  read_action);
    code = static_cast<int>(v);
    return true;
  }

  double value(const entry_list& list, std::int64_t i) const {
    return get_real<Real>(list.value_base + static_cast<std::size_t>(i) * list.value_stride);
  }

  // --- Booking ----------------------------------------------------------------

  // Whether every entry of the list names a cell or network node of the
  // model and, with own_codes, carries a face code; the first that does not
  // is reported. A grid cell's number alone says that it is one.
  bool check_entries(const entry_list& list, bool network_text = false, bool own_codes = false,
                     bool values_read = true) {
    const std::int64_t cells = cell_total();
    cls_cell* target = nullptr;
    int code = 0;
    for (std::int64_t i = 0; i < list.count; ++i) {
      if (const std::int32_t node = list.node(i); node > cells && !resolve(node, network_text, target)) return false;
      if (own_codes && !entry_face_code(list, i, code)) return false;
    }
    return !values_read || all_finite<Real>(list.value_base, list.count, list.value_stride) || fail_entry_value(list);
  }

  // The first entry of a list whose value is not finite, named by its
  // number in the record and its node.
  [[gnu::cold, gnu::noinline]] bool fail_entry_value(const entry_list& list) {
    for (std::int64_t i = 0; i < list.count; ++i)
      if (!finite_real<Real>(list.value_base + static_cast<std::size_t>(i) * list.value_stride))
        return fail_not_finite(value(list, i),
                               "entry " + std::to_string(list.first + i + 1) + ", node " + std::to_string(list.node(i)));
    return false;
  }

  // A list: the JSON option's face code for the text wins over the record's
  // IFACE column, and the column over the default. Every entry is checked
  // before the first is booked.
  void book_list(const entry_list& list) {
    const bool network_text = text_ == "CLN";
    const auto option = model_.iface_by_budget_text.find(text_);
    const bool own_codes = !network_text && option == model_.iface_by_budget_text.end() && list.iface_base;
    const int fixed_code = option != model_.iface_by_budget_text.end() ? option->second : default_face_code;

    if (!check_entries(list, network_text, own_codes)) return;
    cls_cell* target = nullptr;
    int code = fixed_code;
    const std::int64_t cells = cell_total();
    // The cell of entry i when it is a grid cell of this worker's share,
    // found from the node number alone (not touching the cell).
    const auto own_grid_cell = [&](std::int64_t i) -> cls_cell* {
      const std::int64_t index = static_cast<std::int64_t>(list.node(i)) - 1;
      return index >= first_ && index < end_ && index < cells ? cell(index) : nullptr;
    };
    for (std::int64_t i = 0; i < list.count; ++i) {
      if (i + prefetch_lead < list.count) prefetch_booking(own_grid_cell(i + prefetch_lead), nullptr);
      if (i + prefetch_lead / 2 < list.count) prefetch_booking(nullptr, own_grid_cell(i + prefetch_lead / 2));
      const std::int32_t node = list.node(i);
      if (node >= 1 && node <= cells) {
        if (node - 1 < first_ || node - 1 >= end_) continue;
        target = cell(node - 1);
      } else {
        resolve(node, network_text, target);
        if (target && !owns(target)) continue;
      }
      if (!target) continue;
      const double q = value(list, i);
      if (network_text) {
        book_network(target, q, 1.0);
        continue;
      }
      if (own_codes) entry_face_code(list, i, code);
      book(target, code, q);
    }
  }

  // A network term on the cell its node is joined to: a vertical network
  // node (orientation below 1) is a well; any other books like a boundary
  // term, an IFACE of 0 counting as any other code. An array stores the
  // network's view of the flow, a list the grid's: `sign` turns the first
  // into the second for the well term.
  void book_network(cls_cell* target, double q, double sign) {
    const auto found = model_.cln_orientation.find(target);
    const double orientation = found == model_.cln_orientation.end() ? 0.0 : found->second;
    if (orientation < 1.0) {
      book(target, 0, sign * q);
      return;
    }
    const auto option = model_.iface_by_budget_text.find("CLN");
    int code = option == model_.iface_by_budget_text.end() ? default_face_code : option->second;
    if (code == 0) code = default_face_code;
    book(target, code, q);
  }

  // The flow across the face of c shared with d: out of c, into d.
  static void set_face_pair(cls_cell* c, cls_cell* d, double v) {
    if (!c || !d) return;
    const auto forward = c->face_flow.find(d);
    if (forward == c->face_flow.end()) return;
    forward->second = -v;
    const auto back = d->face_flow.find(c);
    if (back != d->face_flow.end()) back->second = v;
  }

  // An array booked cell by cell: this worker reads and books only the
  // values of its own cells (value l belongs to cell index l). Network
  // values are few and reach the grid through any cell, so every worker
  // reads them all. An array of a text that books nothing (a drawdown,
  // say) is not read.
  void load_array(std::int64_t n) {
    if (!has_array_rule(text_)) return;
    if (text_ == "FLOW JA FACE" || text_ == "FLOW-JA-FACE") return load_connection_flows(n);
    const bool whole = text_ == "CLN";
    const std::int64_t first = whole ? 0 : std::min(first_, n);
    const std::int64_t end = whole ? n : std::min(end_, n);
    const unsigned char* values = nullptr;
    if (!read_range(first, end, values)) return;
    if (!all_finite<Real>(values, end - first)) return void(fail_array_value(values, first, end));
    book_array(values, first, end, n);
  }

  // Values first to end - 1 of an array of n values, the first of them at
  // `values`.
  void book_array(const unsigned char* values, std::int64_t first, std::int64_t end, std::int64_t n) {
    const auto v = [values, first](std::int64_t l) {
      return get_real<Real>(values + static_cast<std::size_t>(l - first) * w);
    };
    if (is_head_text(text_)) {
      for (std::int64_t l = first; l < end; ++l)
        if (cls_cell* c = cell(l)) {
          if (share_.exclusive) c->set_head_exclusive(v(l));
          else c->set_head(v(l));
        }
    } else if (const cell_rule rule = rule_of(text_); rule != cell_rule::none) {
      for (std::int64_t l = first; l < end; ++l) {
        prefetch_cells(model_, l, rule == cell_rule::front, rule == cell_rule::storage);
        book_cell(model_, rule, l, n, v(l), share_.exclusive);
      }
    } else if (text_ == "CLN") {
      for (std::int64_t l = first; l < end; ++l)
        if (cls_cell* c = model_.cln_cells[static_cast<std::size_t>(l)]; c && owns(c)) book_network(c, v(l), -1.0);
    }
  }

  // Asks for the memory of the cells a little ahead of cell l (see
  // prefetch_lead): their face flows, those of the cells a row further
  // (front), their storage.
  static void prefetch_cells(const cls_flowmodel& model, std::int64_t l, bool front, bool storage,
                             bool faces = true) {
    const std::int64_t cells = std::min<std::int64_t>(model.cell_count, static_cast<std::int64_t>(model.cells.size()));
    const auto ahead = [&](std::int64_t index) {
      return index < cells ? model.cells[static_cast<std::size_t>(index)] : nullptr;
    };
    if (faces) prefetch_face_flows(ahead(l + 2 * prefetch_lead), ahead(l + prefetch_lead));
    if (front && model.ncol > 0)
      prefetch_face_flows(ahead(l + model.ncol + 2 * prefetch_lead), ahead(l + model.ncol + prefetch_lead));
    if (storage && !model.step_values_placed)
      if (const cls_cell* c = ahead(l + prefetch_lead)) __builtin_prefetch(&c->storage_flow, 1);
  }

  // Books value q of cell l of an array of n values by its rule.
  static void book_cell(cls_flowmodel& model, cell_rule rule, std::int64_t l, std::int64_t n, double q,
                        bool exclusive) {
    const auto cell = [&model](std::int64_t index) { return model.cells[static_cast<std::size_t>(index)]; };
    switch (rule) {
      case cell_rule::right:
        if (l + 1 < n) set_face_pair(cell(l), cell(l + 1), q);
        break;
      case cell_rule::front:
        if (model.ncol > 0 && l + model.ncol < n) set_face_pair(cell(l), cell(l + model.ncol), q);
        break;
      case cell_rule::lower:
        if (cls_cell* c = cell(l); c && !c->lower_neighbours.empty()) set_face_pair(c, c->lower_neighbours.front(), q);
        break;
      case cell_rule::storage:
        // A worker that owns its cells books into the model's storage array
        // without reaching the cell (cell l books there once placed).
        if (exclusive && model.step_values_placed && static_cast<std::size_t>(l) < model.step_values_count) {
          model.step_storage[static_cast<std::size_t>(l)] += q;
        } else if (cls_cell* c = cell(l)) {
          // Outside the loader's own workers (which own their cells), two
          // storage items (STO-SS and STO-SY) may load at once: an atomic
          // add serves where the cell's lock would be taken a million times.
          if (exclusive) c->storage_flow += q;
          else std::atomic_ref<double>(c->storage_flow.slot()).fetch_add(q, std::memory_order_relaxed);
        }
        break;
      case cell_rule::none:
        break;
    }
  }

 public:
  // Takes a face-flow or storage array of the step into `joined`, to be
  // booked by book_joined after the step's other items; true when the item
  // is taken (an item that does not fit is reported and taken as well).
  bool join(std::vector<joined_array>& joined) {
    const cell_rule rule = rule_of(text_);
    if (rule == cell_rule::none || !(item_.kind == 0 || item_.kind == 1 || item_.kind == 4)) return false;
    if (!check_item()) return true;
    std::int64_t n = 0;
    if (item_.kind == 4) n = item_.counts[0];
    else for (const std::int64_t c : item_.counts) n += c;
    if (check_array_count(n)) joined.push_back({&item_, rule, n, nullptr, false});
    return true;
  }

  // Books the joined arrays onto the worker's cells, a block of cells at a
  // time: the values of each array for the block, then cell by cell every
  // array in the items' order.
  static void book_joined(cls_flowmodel& model, cell_share share, std::vector<joined_array>& joined) {
    const std::int64_t cells = std::min<std::int64_t>(model.cell_count, static_cast<std::int64_t>(model.cells.size()));
    const std::int64_t first = cells * share.index / share.count;
    const std::int64_t end = cells * (share.index + 1) / share.count;
    const std::size_t block_bytes = static_cast<std::size_t>(joined_block) * w;
    unsigned char* const buffer = scratch(joined.size() * block_bytes);
    // The face-pair arrays whose faces the worker's index places write the
    // face-flow block directly; the rest reach their cells, a little ahead.
    thread_local std::vector<const std::uint32_t*> pairs;
    pairs.assign(joined.size(), nullptr);
    bool front = false, storage = false, searched = false;
    for (std::size_t k = 0; k < joined.size(); ++k) {
      const joined_array& a = joined[k];
      if (a.rule != cell_rule::storage) pairs[k] = pair_index(model, share, a.rule, first, end);
      front = front || (a.rule == cell_rule::front && !pairs[k]);
      // Storage reaches the cells only where the model has not placed it.
      storage = storage || (a.rule == cell_rule::storage && !model.step_values_placed);
      searched = searched || (a.rule != cell_rule::storage && !pairs[k]);
    }
    face_flow_entry* const block = model.face_flow_storage.get();
    for (std::int64_t from = first; from < end; from += joined_block) {
      const std::int64_t to = std::min(end, from + joined_block);
      for (std::size_t k = 0; k < joined.size(); ++k) {
        joined_array& a = joined[k];
        const std::int64_t last = std::min(to, a.n);
        if (a.failed || from >= last) continue;
        unsigned char* const into = buffer + k * block_bytes;
        item_load load(model, *a.item, share);
        a.failed = !load.read_range(from, last, a.values, 0, into);
        if (!a.failed && !all_finite<Real>(a.values, last - from)) {
          load.fail_array_value(a.values, from, last);
          a.failed = true;
        }
      }
      for (std::int64_t l = from; l < to; ++l) {
        if (searched || storage) prefetch_cells(model, l, front, storage, searched);
        for (std::size_t k = 0; k < joined.size(); ++k) {
          const joined_array& a = joined[k];
          if (a.failed || l >= a.n) continue;
          const double q = get_real<Real>(a.values + static_cast<std::size_t>(l - from) * w);
          if (!pairs[k]) {
            book_cell(model, a.rule, l, a.n, q, true);
            continue;
          }
          // The bounds book_cell checks on the array's length; those on the
          // cells (a missing cell or face) are in the index.
          if (a.rule == cell_rule::right && l + 1 >= a.n) continue;
          if (a.rule == cell_rule::front && !(model.ncol > 0 && l + model.ncol < a.n)) continue;
          const std::uint32_t* at = pairs[k] + 2 * (l - first);
          if (at[0] == loader_face_index::no_entry) continue;
          block[at[0]].second = -q;
          if (at[1] != loader_face_index::no_entry) block[at[1]].second = q;
        }
      }
    }
  }

  // The worker's index of the faces that a face-pair array of `rule` writes
  // for cells first to end - 1 (see set_face_pair: the cell's flow to the
  // other cell, then the other cell's from it), made on the first such
  // array; null when the worker has none or a face lies outside the block.
  static const std::uint32_t* pair_index(cls_flowmodel& model, cell_share share, cell_rule rule, std::int64_t first,
                                         std::int64_t end) {
    flow_pool& pool = *model.pool;
    if (!share.exclusive || pool.face_indexes.size() != static_cast<std::size_t>(share.count)) return nullptr;
    loader_face_index& index = pool.face_indexes[static_cast<std::size_t>(share.index)];
    const std::size_t kind = rule == cell_rule::right ? 0 : rule == cell_rule::front ? 1 : 2;
    std::vector<std::uint32_t>& pair = index.pair[kind];
    if (!index.pair_made[kind]) {
      index.pair_made[kind] = true;
      index.pair_usable[kind] = true;
      pair.assign(2 * static_cast<std::size_t>(end - first), loader_face_index::no_entry);
      const std::int64_t cells = std::min<std::int64_t>(model.cell_count, static_cast<std::int64_t>(model.cells.size()));
      const auto cell = [&](std::int64_t i) { return i < cells ? model.cells[static_cast<std::size_t>(i)] : nullptr; };
      bool& usable = index.pair_usable[kind];
      for (std::int64_t l = first; l < end && usable; ++l) {
        cls_cell* c = cell(l);
        cls_cell* d = nullptr;
        if (rule == cell_rule::right) d = cell(l + 1);
        else if (rule == cell_rule::front) d = model.ncol > 0 ? cell(l + model.ncol) : nullptr;
        else if (c && !c->lower_neighbours.empty()) d = c->lower_neighbours.front();
        if (!c || !d) continue;
        const auto forward = c->face_flow.find(d);
        if (forward == c->face_flow.end()) continue;
        std::uint32_t* at = pair.data() + 2 * (l - first);
        at[0] = block_entry(model, forward, usable);
        if (const auto back = d->face_flow.find(c); back != d->face_flow.end()) at[1] = block_entry(model, back, usable);
      }
      if (!usable) pair = std::vector<std::uint32_t>();
    }
    return index.pair_usable[kind] ? pair.data() : nullptr;
  }

 private:
  // Where the rows of the cells of share k begin in a face-flow array in
  // compressed connection order (a row per cell, its own position first),
  // counting the own position of every cell (own_position_always) or only
  // of the cells with connections; share `count` gives the length. Found
  // once per model for the loader's workers; walked here for a lone load.
  std::int64_t connection_row(std::int64_t k, bool own_position_always) {
    if (!share_.exclusive) return count_connection_rows(share_bound(cell_total(), k), own_position_always);
    flow_pool& pool = *model_.pool;
    std::call_once(pool.connection_rows_once, [this, &pool] {
      std::vector<std::int64_t> rows(2 * static_cast<std::size_t>(share_.count + 1) + 1, 0);
      rows[0] = share_.count;
      const std::int64_t cells = cell_total();
      std::int64_t always = 0, linked = 0, k = 0;
      for (std::int64_t i = 0; i <= cells; ++i) {
        for (; k <= share_.count && share_bound(cells, k) == i; ++k) {
          rows[1 + 2 * static_cast<std::size_t>(k)] = always;
          rows[2 + 2 * static_cast<std::size_t>(k)] = linked;
        }
        if (i == cells) break;
        const std::size_t links = cell(i) ? cell(i)->connections.size() : 0;
        always += static_cast<std::int64_t>(links) + 1;
        linked += static_cast<std::int64_t>(links) + (links > 0 ? 1 : 0);
      }
      pool.connection_rows = std::move(rows);
    });
    const std::vector<std::int64_t>& rows = pool.connection_rows;
    if (rows.empty() || rows[0] != share_.count) return count_connection_rows(share_bound(cell_total(), k), own_position_always);
    return rows[1 + 2 * static_cast<std::size_t>(k) + (own_position_always ? 0 : 1)];
  }

  std::int64_t count_connection_rows(std::int64_t cells, bool own_position_always) const {
    std::int64_t rows = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
      const std::size_t links = cell(i) ? cell(i)->connections.size() : 0;
      rows += static_cast<std::int64_t>(links) + (own_position_always || links > 0 ? 1 : 0);
    }
    return rows;
  }

  // Face flows in the order of the compressed connection list: a row per
  // cell, its own position first. The double-precision files leave that
  // position out under "FLOW-JA-FACE" for a cell without connections.
  void load_connection_flows(std::int64_t n) {
    const bool own_position_always = w == 4 || text_ == "FLOW JA FACE";
    const std::int64_t cells = cell_total();
    const std::int64_t needed = connection_row(share_.count, own_position_always);
    // One value more or less than the rows need is an array of another grid
    // (or one with a value cut out or put in): every value after the fault
    // would be booked on the wrong face.
    if (n != needed)
      return void(fail(record_text(true) + " holds " + std::to_string(n) + " values, but the connections of the model's " +
                           std::to_string(cells) + " cells need " + std::to_string(needed) + ".",
                       grid_action));
    const bool alone = share_.count == 1;
    const std::int64_t first_row = alone ? 0 : connection_row(share_.index, own_position_always);
    const std::int64_t end_row = alone ? needed : connection_row(share_.index + 1, own_position_always);
    // The worker's rows are read a block at a time as the booking reaches
    // them (rows only grow), not all at once: the whole array would keep a
    // buffer of about 40 bytes per cell in every worker for the rest of the
    // run. The blocks follow each other and every row is read, booked or
    // not, so that a short file is reported as before; after a failed read
    // (reported) the rest books nothing.
    const unsigned char* values = nullptr;
    std::int64_t block_first = first_row, block_end = first_row;
    bool failed = false;
    const auto read_through = [&](std::int64_t row) {
      while (!failed && row >= block_end && block_end < end_row) {
        block_first = block_end;
        block_end = std::min(end_row, block_first + connection_block);
        failed = !read_range(block_first, block_end, values) ||
                 !finite_connection_values(values, block_first, block_end, own_position_always);
      }
    };
    const auto v = [&](std::int64_t j) {
      const std::int64_t row = first_row + j;
      read_through(row);
      return failed ? 0.0 : get_real<Real>(values + static_cast<std::size_t>(row - block_first) * w);
    };
    // One cell's row by its connections, each face flow searched.
    const auto book_searched = [&](cls_cell* c, std::size_t links, std::int64_t& j) {
      for (std::size_t k = 0; k < links; ++k, ++j) {
        const double q = v(j);
        if (failed) return;
        const auto entry = c->face_flow.find(c->connections[k]);
        if (entry != c->face_flow.end()) entry->second = q;
      }
    };
    // With the worker's index every value goes straight to its place in
    // the face-flow block (the rows of the worker's cells lie there one
    // after another), without reaching the cells.
    std::int64_t j = 0;
    if (const loader_face_index* index = connection_index()) {
      face_flow_entry* const row_base = model_.face_flow_storage.get();
      std::size_t row = index->connection_base;
      const std::uint8_t* at = index->connection.data();
      for (std::int64_t i = first_; i < end_; ++i) {
        const std::uint8_t links = *at++;
        const std::uint8_t size = *at++;
        if (own_position_always || links > 0) ++j;
        for (std::uint8_t k = 0; k < links; ++k, ++j) {
          const std::uint8_t slot = *at++;
          const double q = v(j);
          if (failed) return;
          if (slot != loader_face_index::no_slot) row_base[row + slot].second = q;
        }
        row += size;
      }
      read_through(end_row);
      return;
    }
    for (std::int64_t i = first_; i < end_ && !failed; ++i) {
      prefetch_face_flows(cell_ahead(i + 2 * prefetch_lead), cell_ahead(i + prefetch_lead));
      cls_cell* c = cell(i);
      const std::size_t links = c ? c->connections.size() : 0;
      if (own_position_always || links > 0) ++j;
      book_searched(c, links, j);
    }
    read_through(end_row);
  }

  // Whether rows first to end - 1 of a face-flow array in compressed
  // connection order are all finite; the first that is not is reported.
  bool finite_connection_values(const unsigned char* values, std::int64_t first, std::int64_t end,
                                bool own_position_always) {
    return all_finite<Real>(values, end - first) || fail_connection_value(values, first, end, own_position_always);
  }

  // The first value of rows first to end - 1 of a face-flow array in
  // compressed connection order that is not finite, named by the cell
  // whose row holds it.
  [[gnu::cold, gnu::noinline]] bool fail_connection_value(const unsigned char* values, std::int64_t first,
                                                          std::int64_t end, bool own_position_always) {
    for (std::int64_t j = first; j < end; ++j) {
      const unsigned char* at = values + static_cast<std::size_t>(j - first) * w;
      if (finite_real<Real>(at)) continue;
      // The cell whose row holds position j.
      std::int64_t row_end = 0, i = 0;
      for (; i < cell_total(); ++i) {
        const std::size_t links = cell(i) ? cell(i)->connections.size() : 0;
        row_end += static_cast<std::int64_t>(links) + (own_position_always || links > 0 ? 1 : 0);
        if (j < row_end) break;
      }
      return fail_not_finite(get_real<Real>(at), "value " + std::to_string(j + 1) + " (the row of " + cell_text(i) + ")");
    }
    return false;
  }

  // This worker's index of face-flow arrays in compressed connection order,
  // or null when the worker books by searching: a lone load, or cells whose
  // face flows do not lie one after another in the model's block (or a
  // cell of 255 face flows or more). Per cell: its number of connections,
  // its number of face flows, then for each connection the place of its
  // face flow in the cell's row (no_slot: none).
  const loader_face_index* connection_index() {
    flow_pool& pool = *model_.pool;
    if (!share_.exclusive || pool.face_indexes.size() != static_cast<std::size_t>(share_.count)) return nullptr;
    loader_face_index& index = pool.face_indexes[static_cast<std::size_t>(share_.index)];
    if (!index.connection_made) {
      index.connection_made = true;
      bool usable = true;
      bool based = false;
      std::size_t row = 0;
      for (std::int64_t i = first_; i < end_ && usable; ++i) {
        const cls_cell* c = cell(i);
        const std::size_t links = c ? c->connections.size() : 0;
        const std::size_t size = c ? c->face_flow.size() : 0;
        if (links >= loader_face_index::no_slot || size >= loader_face_index::no_slot) {
          usable = false;
          break;
        }
        if (size > 0) {
          // Cells before the first with face flows add nothing to the row.
          const std::size_t at = block_entry(model_, c->face_flow.begin(), usable);
          if (!based) {
            row = at;
            index.connection_base = at;
            based = true;
          }
          usable = usable && at == row;
        }
        index.connection.push_back(static_cast<std::uint8_t>(links));
        index.connection.push_back(static_cast<std::uint8_t>(size));
        for (std::size_t k = 0; k < links; ++k) {
          const auto entry = c->face_flow.find(c->connections[k]);
          const std::size_t slot = static_cast<std::size_t>(entry - c->face_flow.begin());
          index.connection.push_back(entry == c->face_flow.end() ? loader_face_index::no_slot
                                                                 : static_cast<std::uint8_t>(slot));
        }
        row += size;
      }
      index.connection_usable = usable;
      if (!usable) index.connection = std::vector<std::uint8_t>();
    }
    return index.connection_usable ? &index : nullptr;
  }

  // The number of a face-flow entry in the model's block; clears `usable`
  // for an entry outside it (or a block too large to number).
  static std::uint32_t block_entry(const cls_flowmodel& model, const face_flow_entry* entry, bool& usable) {
    const auto at = reinterpret_cast<std::uintptr_t>(entry);
    const auto base = reinterpret_cast<std::uintptr_t>(model.face_flow_storage.get());
    const std::size_t size = model.face_flow_storage_size;
    if (!model.face_flow_storage || at < base || size >= loader_face_index::no_entry ||
        (at - base) / sizeof(face_flow_entry) >= size) {
      usable = false;
      return loader_face_index::no_entry;
    }
    return static_cast<std::uint32_t>((at - base) / sizeof(face_flow_entry));
  }

  // Two head arrays in one step (two of HEAD, HEADU and HEADS) would both
  // write every cell's head: the later one is refused.
  bool second_head_item() {
    const time_step_record* step = model_.pool ? model_.pool->flow_current_step : nullptr;
    if (!step) return false;
    for (const auto& other : step->items) {
      if (other.get() == &item_) return false;
      if (is_head_text(trim(other->text))) {
        fail("The time step holds two head arrays (" + trim(other->text) + " and " + text_ + "); " + record_text() +
                 " cannot be loaded beside the other.",
             "Save one head array per time step in the OUTPUT CONTROL of the flow model and rerun it.");
        return true;
      }
    }
    return false;
  }

  // Counts beyond this are no record of a real file (and would overflow the
  // size of a read).
  static constexpr std::int64_t max_count = std::int64_t{1} << 40;
  static constexpr std::int64_t max_columns = 1 << 20;

  cls_flowmodel& model_;
  const binary_record_item& item_;
  const std::string text_;
  const cell_share share_;
  // Where the next positioned read on the descriptor begins.
  std::int64_t cursor_ = 0;
  // This worker's cell indices: first_ to end_ - 1.
  std::int64_t first_ = 0;
  std::int64_t end_ = 0;
};

// Whether holds(cell index i, cell) is true of every cell index of the
// model, found once per model into `answer` (the cells are fixed by the
// first step).
template <class Test>
bool for_every_cell_once(cls_flowmodel& model, std::once_flag& once, bool& answer, Test holds) {
  std::call_once(once, [&model, &answer, &holds] {
    const std::int64_t cells = std::min<std::int64_t>(model.cell_count, static_cast<std::int64_t>(model.cells.size()));
    bool all = true;
    for (std::int64_t i = 0; all && i < cells; ++i) all = holds(i, model.cells[static_cast<std::size_t>(i)], cells);
    answer = all;
  });
  return answer;
}

// Whether every cell of the model lies at the index of its number (index
// node - 1).
bool cells_numbered_by_index(cls_flowmodel& model) {
  return for_every_cell_once(model, model.pool->numbered_once, model.pool->cells_numbered,
                             [](std::int64_t i, const cls_cell* c, std::int64_t) { return c && c->node == i + 1; });
}

// Whether every cell's first lower neighbour comes after it in the cells'
// order.
bool lower_neighbours_follow(cls_flowmodel& model) {
  return for_every_cell_once(model, model.pool->lower_order_once, model.pool->lower_neighbours_follow,
                             [&model](std::int64_t i, const cls_cell* c, std::int64_t cells) {
                               if (!c || c->lower_neighbours.empty()) return true;
                               const cls_cell* below = c->lower_neighbours.front();
                               const std::int64_t index = below ? static_cast<std::int64_t>(below->node) - 1 : -1;
                               return index > i && index < cells && model.cells[static_cast<std::size_t>(index)] == below;
                             });
}

bool is_connection_text(std::string_view text) { return text == "FLOW JA FACE" || text == "FLOW-JA-FACE"; }

// Whether an item is an array of face flows (booked cell by cell).
bool is_face_flow_array(const binary_record_item& item) {
  if (!(item.kind == 0 || item.kind == 1 || item.kind == 4)) return false;
  const std::string_view text = trimmed(item.text);
  const cell_rule rule = rule_of(text);
  return rule == cell_rule::right || rule == cell_rule::front || rule == cell_rule::lower || is_connection_text(text);
}

// Whether the face-flow arrays of a step may be shared out by cells: every
// face they write is then written at the same cell by each of them (the
// lower-numbered cell of a right or front face, the upper cell of a lower
// face, whose lower neighbour follows it; only the cell's own side in
// connection order, which no other kind of face-flow array may then join),
// so one worker writes it and in the items' order.
bool faces_shared_by_cells(cls_flowmodel& model, const time_step_record& step) {
  bool grid_faces = false, lower = false, connections = false;
  for (const auto& item : step.items) {
    if (!is_face_flow_array(*item)) continue;
    const std::string_view text = trimmed(item->text);
    connections = connections || is_connection_text(text);
    grid_faces = grid_faces || !is_connection_text(text);
    lower = lower || rule_of(text) == cell_rule::lower;
  }
  if (connections && grid_faces) return false;
  return !lower || lower_neighbours_follow(model);
}

// A worker's part of a step: its share of every item, in the items' order.
// Face-flow and storage arrays write fields that no other item touches, so
// the worker books them after the others, all together, cell by cell: each
// cell is then met once per step instead of once per array, and within a
// cell they still apply in the items' order. A step whose face-flow arrays
// cannot be shared out by cells (see faces_shared_by_cells; no real file
// is such) has them loaded whole by the first worker, in their order.
template <class Real>
void load_share(cls_flowmodel& model, const time_step_record& step, std::int64_t share, std::int64_t shares) {
  const cell_share mine{share, shares, true};
  thread_local std::vector<joined_array> joined;
  joined.clear();
  const bool shared_faces = faces_shared_by_cells(model, step);
  for (const auto& item : step.items) {
    if (!shared_faces && is_face_flow_array(*item)) {
      if (share == 0) item_load<Real>(model, *item, cell_share{0, 1, true}).run();
      continue;
    }
    item_load<Real> load(model, *item, mine);
    if (!shared_faces || !load.join(joined)) load.run();
  }
  if (!joined.empty()) item_load<Real>::book_joined(model, mine, joined);
}

}  // namespace

bool books_water(const binary_record_item& item) {
  const std::string_view text = trimmed(item.text);
  if (passed_over(text) || is_head_text(text)) return false;
  // A full array is read only under a rule of its text (an array of
  // another text, a drawdown say, is not read at all).
  return item.kind != 1 || has_array_rule(text);
}

const std::vector<network_record_text>& network_record_texts() {
  using enum network_record_use;
  static const std::vector<network_record_text> table = {
      {"CLN", grid_exchange},       {"GWF", network_only},          {"CLN STORAGE", network_only},
      {"CLN CONST HEAD", network_only}, {"FLOW CLN FACE", network_only}, {"CLN SGB CELLS", network_only},
      {"CLN HEADS", network_only},  {"CLN DRAWDOWN", network_only}, {"CLN FLX BAL ERR", network_only}};
  return table;
}

const network_record_text* find_network_record(std::string_view text) {
  for (const network_record_text& record : network_record_texts())
    if (text == record.text) return &record;
  return nullptr;
}

void flow_worker_single(flow_worker_arg* arg) { run_share_worker(arg, &load_share<float>); }

void flow_worker_double(flow_worker_arg* arg) { run_share_worker(arg, &load_share<double>); }

flow_worker_procedure flow_worker_for_precision(const std::string& precision_text) {
  return precision_width(precision_text) == 4 ? &flow_worker_single : &flow_worker_double;
}
