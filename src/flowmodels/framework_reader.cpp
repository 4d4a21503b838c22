/*
 * Reads a binary grid file, a text time file and a path file into the simulator's global records,
 * echoes what it reads to a list file, and then hands copies of the arrays to a flow model.
 * FRAMEWORK_READ_FILES resets those records, runs the three readers in turn and turns a failure
 * into a status plus a stored message and file name. Counts and index lists are checked as they
 * arrive, because later steps index with them unchecked. The copy functions take their data from
 * the same records, so they belong after a successful read and before the functions that release
 * the storage.
 */
#include "flowmodels/framework_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <system_error>

#include "shell/large_pages.h"
#include "cells/parallel_build.h"
#include "flowmodels/path_package.h"
#include "shell/console.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Header lines and definition records are taken as exact byte counts, not up to a line end. The
// file is read as one forward stream, so a different length here would shift every value after it.
constexpr std::size_t header_length = 50;
constexpr std::size_t definition_length = 100;
constexpr std::size_t tdis_line_length = 100;
// Counts and the 1-based indices built from them are stored as 32-bit integers. Products are
// therefore formed in 64 bits and compared with this limit before they are narrowed.
constexpr std::int64_t largest_count = std::numeric_limits<std::int32_t>::max();

// A failure of the read: its message has been printed and the status is 1.
struct read_failure {};

std::string trim_right(std::string text) {
  const auto last = text.find_last_not_of(' ');
  // An all-blank text gives npos, and npos + 1 would wrap to 0 only by accident of the type, so
  // that case is spelled out: everything is erased and the result is empty.
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

// Words separated by blanks or commas (free-format input).
std::vector<std::string> free_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
      // Only a non-empty word is stored, so a run of separators counts as one: "a, ,b" gives the
      // two words a and b, with no empty word for the gap.
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no separator after it when the text ends there, so it is stored here.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The callers use the value only when this returns true. The empty word is turned away before the
// field parser sees it.
bool read_integer_word(const std::string& word, std::int32_t& value) {
  return !word.empty() && parse_integer_field(word, value);
}

bool read_real_word(const std::string& word, double& value) {
  // An infinite or not-a-number value counts as unreadable, so range tests on the result, such as
  // the one for a negative PERLEN, need not allow for it.
  return !word.empty() && parse_real_field(word, value) && std::isfinite(value);
}

// Label right-aligned in `width` columns; a longer one keeps its first
// `width` characters.
std::string right_aligned(std::string_view text, std::size_t width) {
  // A label of exactly `width` characters also takes this path, which keeps the subtraction below
  // from ever going under zero. "NCELLS:" in 10 columns gets 3 blanks in front.
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

// The list-file record forms.
void list_text(std::string_view text) { write_record(FRAMEWORK_LIST_UNIT, text); }
void list_integer(std::string_view label, long long value) {
  write_record(FRAMEWORK_LIST_UNIT, right_aligned(label, 10) + edit_integer(value, 10));
}
void list_real(std::string_view label, double value) {
  write_record(FRAMEWORK_LIST_UNIT, right_aligned(label, 10) + edit_fixed(value, 15, 3));
}
// Threads that format the echo of the grid's arrays and copy the arrays
// out: THREAD_COUNT of the read under way (the reader is one at a time, as
// its state is).
std::size_t reader_threads = 1;

// Lines of the echo formatted at a time: a few megabytes of text, so that
// the echo of a large grid never holds all of its lines at once.
constexpr std::size_t echo_block_lines = 32768;

// The echo of an array, `per_line` fields a line, field(v) the text of one
// value. A large grid echoes millions of fields: each block of lines is
// formatted on reader_threads threads, every line by one of them alone, and
// then written line by line in order, so the list file is the one a single
// thread writes.
template <class Value, class Field>
void list_in_lines(const std::vector<Value>& values, std::size_t per_line, Field field) {
  // Rounds up, so a short last line is counted: 25 values at 10 a line give (25 + 9) / 10 = 3
  // lines, the last with 5 fields. An empty array gives 0 lines and writes nothing.
  const std::size_t lines = (values.size() + per_line - 1) / per_line;
  // The strings are reused by every block. Clearing a line keeps its storage, so later blocks
  // mostly format without allocating again.
  std::vector<std::string> text(std::min(lines, echo_block_lines));
  for (std::size_t first = 0; first < lines; first += echo_block_lines) {
    const std::size_t count = std::min(echo_block_lines, lines - first);
    for_each_block(reader_threads, count, [&](std::size_t begin, std::size_t end) {
      for (std::size_t l = begin; l < end; ++l) {
        const std::size_t from = (first + l) * per_line;
        const std::size_t to = std::min(values.size(), from + per_line);
        std::string& line = text[l];
        line.clear();
        for (std::size_t i = from; i < to; ++i) line += field(values[i]);
      }
    });
    // Writing stays outside the threaded part: the records must reach the unit in line order, and
    // the text of this block must be out before the next block overwrites it.
    for (std::size_t l = 0; l < count; ++l) write_record(FRAMEWORK_LIST_UNIT, text[l]);
  }
}
void list_elevations(const std::vector<double>& values) {
  // Ten fields of 12 columns make a line of 120 characters.
  list_in_lines(values, 10, [](double v) { return edit_fixed(v, 12, 3); });
}
void list_activity(const std::vector<std::int32_t>& values) {
  list_in_lines(values, 20, [](std::int32_t v) { return edit_integer(v, 4); });
}
void list_period_integer(std::string_view label, long long value) {
  write_record(FRAMEWORK_LIST_UNIT, right_aligned(label, 10) + edit_integer(value, 15));
}
void list_period_real(std::string_view label, double value) {
  write_record(FRAMEWORK_LIST_UNIT, right_aligned(label, 10) + edit_exponent(value, 15, 6, 1, 3));
}

// The file being read, for the flow model's report of a failure.
std::string file_being_read;

// Prints the message as the simulator's errors are printed, keeps it for the
// flow model and ends the read.
[[noreturn]] void fail(const std::string& message) {
  write_record(CONSOLE_UNIT, "");
  print_simulator_error(message.c_str(), static_cast<int>(message.size()));
  framework_grid.failure_message = message;
  // The exception unwinds to FRAMEWORK_READ_FILES, which sets the status, restores the list unit
  // and closes the units. The message is stored before the throw because read_failure carries
  // nothing itself.
  throw read_failure{};
}

// The GRB file on its unit, with the bytes left in it, so that every count
// is checked against the file before anything is allocated or read.
class grb_input {
 public:
  // `size` is the byte length of the whole file, so the object must be made before anything is
  // read from the unit. Each read then lowers remaining_ by exactly what it takes.
  grb_input(const std::string& name, std::int64_t size) : name_(name), remaining_(size) {}

  const std::string& name() const { return name_; }

  // Fails unless `bytes` more bytes are in the file.
  void need(std::int64_t bytes, const std::string& what) const {
    // Asking for exactly the bytes that are left is allowed. The test changes nothing, so a caller
    // may ask for a whole group of arrays first, and each array's own read asks again.
    if (bytes <= remaining_) return;
    fail("FRAMEWORK GRB file (" + name_ + ") ends before " + what + ": " + std::to_string(bytes) +
         " more bytes are needed but only " + std::to_string(remaining_) + " remain. Terminating.");
  }

  std::string text(std::size_t length, const std::string& what) {
    need(static_cast<std::int64_t>(length), what);
    remaining_ -= static_cast<std::int64_t>(length);
    return read_text(FRAMEWORK_GRB_UNIT, length);
  }
  std::int32_t integer(const std::string& what) {
    need(4, what);
    remaining_ -= 4;
    return read_int32(FRAMEWORK_GRB_UNIT);
  }
  double real(const std::string& what) {
    need(8, what);
    remaining_ -= 8;
    return read_float64(FRAMEWORK_GRB_UNIT);
  }
  std::vector<std::int32_t> integers(std::int64_t count, const std::string& what) {
    // `count` is 64 bits wide so that the byte total cannot overflow: 2^31 entries of 4 bytes are
    // 2^33 bytes.
    need(4 * count, what);
    std::vector<std::int32_t> values;
    // The storage is reserved first so that resize fills what reserve_large set up instead of
    // allocating its own.
    reserve_large(values, static_cast<std::size_t>(count));
    values.resize(static_cast<std::size_t>(count));
    read_int32(FRAMEWORK_GRB_UNIT, values);
    remaining_ -= 4 * count;
    return values;
  }
  std::vector<double> reals(std::int64_t count, const std::string& what) {
    need(8 * count, what);
    std::vector<double> values;
    reserve_large(values, static_cast<std::size_t>(count));
    values.resize(static_cast<std::size_t>(count));
    read_float64(FRAMEWORK_GRB_UNIT, values);
    remaining_ -= 8 * count;
    return values;
  }

  // A count read from the file must lie within [minimum, largest_count].
  void check_count(const char* name, std::int64_t value, std::int64_t minimum) const {
    // The upper bound matters for the 64-bit products that are passed in. A count read directly as
    // a 32-bit integer can only break the minimum.
    if (value >= minimum && value <= largest_count) return;
    const std::string rule = value < minimum ? "at least " + std::to_string(minimum)
                                             : "at most " + std::to_string(largest_count);
    fail("FRAMEWORK GRB file (" + name_ + "): " + name + " is " + std::to_string(value) + "; it must be " + rule +
         ". Terminating.");
  }

  // Compressed-row pointers of `rows` rows into `entries` entries (1-based):
  // IA(1) = 1, never decreasing, IA(rows + 1) = entries + 1.
  void check_row_pointers(const char* name, const std::vector<std::int32_t>& pointers, std::int64_t entries) const {
    std::int64_t previous = 1;
    // With 5 entries, the pointers 1, 3, 6 pass: row 1 holds entries 1 and 2, row 2 holds entries
    // 3 to 5, and the last pointer is 5 + 1. Equal neighbouring pointers also pass and mean an
    // empty row. Once this holds, every row's range lies inside the entry list.
    for (std::size_t i = 0; i < pointers.size(); ++i) {
      const std::int64_t p = pointers[i];
      const bool first_ok = i > 0 || p == 1;
      const bool last_ok = i + 1 < pointers.size() || p == entries + 1;
      if (!first_ok || !last_ok || p < previous || p > entries + 1) {
        fail("FRAMEWORK GRB file (" + name_ + "): " + name + " entry " + std::to_string(i + 1) + " is " +
             std::to_string(p) + "; the entries must rise from 1 to " + std::to_string(entries + 1) +
             ". Terminating.");
      }
      previous = p;
    }
  }

  // The connection list of a grid, rows given by IA: each row begins with
  // its own cell, names no cell twice (itself included) and lists only
  // cells whose rows list it in turn. A list that breaks this describes no
  // grid: the face flows, stored in its order, would reach the wrong faces.
  void check_connections(const std::vector<std::int32_t>& ia, const std::vector<std::int32_t>& ja) const {
    // Needs IA already passed by check_row_pointers and every JA entry within 1 to the number of
    // rows, since both are used here as indices without a further test. IA has one pointer more
    // than there are rows.
    const std::size_t rows = ia.empty() ? 0 : ia.size() - 1;
    // The pointers count from 1 and the vector from 0, hence the shift by one.
    const auto entry = [&](std::int32_t k) { return ja[static_cast<std::size_t>(k - 1)]; };
    const auto row_holds = [&](std::size_t row, std::int32_t cell) {
      for (std::int32_t k = ia[row]; k < ia[row + 1]; ++k)
        if (entry(k) == cell) return true;
      return false;
    };
    // What is wrong with row n; "" (no allocation) when nothing is.
    const auto row_problem = [&](std::size_t n) -> std::string {
      const auto cell = static_cast<std::int32_t>(n + 1);
      const std::int32_t first = ia[n], past = ia[n + 1];
      // An empty row is tested first; entry(first) would otherwise read the next row's entry, or
      // run past the end of JA for the last row.
      if (first == past || entry(first) != cell) return "does not begin with cell " + std::to_string(cell);
      // With IA 1, 3, 5 and JA 1, 2, 2, 1, row 1 is {1, 2} and row 2 is {2, 1}, and both pass.
      // With JA 1, 2, 2, 2, row 2 no longer names cell 1, so row 1 is the first row reported.
      for (std::int32_t k = first + 1; k < past; ++k) {
        const std::int32_t other = entry(k);
        // Compares with all earlier entries of the row, the cell itself included. The work grows
        // with the square of the row length but needs no extra storage.
        for (std::int32_t j = first; j < k; ++j)
          if (entry(j) == other) return "names cell " + std::to_string(other) + " twice";
        if (!row_holds(static_cast<std::size_t>(other - 1), cell))
          return "names cell " + std::to_string(other) + ", whose row does not name cell " + std::to_string(cell);
      }
      return std::string();
    };
    // The first faulty row of all, whatever the thread count: a block stops
    // at its own first one, or where an earlier one has been found.
    std::atomic<std::size_t> faulty{rows};
    for_each_block(reader_threads, rows, [&](std::size_t begin, std::size_t end) {
      for (std::size_t n = begin; n < end && n < faulty.load(); ++n) {
        if (row_problem(n).empty()) continue;
        std::size_t seen = faulty.load();
        // Lowers `faulty` to n unless a smaller row is already there. A failed exchange reloads
        // `seen` with the current value, so the loop ends either with n stored or with an earlier
        // row found by another thread.
        while (n < seen && !faulty.compare_exchange_weak(seen, n)) {
        }
        return;
      }
    });
    // The failure is raised here and not inside a block, so the printing and the exception stay on
    // the calling thread. The text for the row is worked out again, because the blocks keep only
    // its number.
    const std::size_t n = faulty.load();
    if (n == rows) return;
    fail("FRAMEWORK GRB file (" + name_ + "): the row of cell " + std::to_string(n + 1) + " in JA " + row_problem(n) +
         "; every row lists its cell first, then each of its neighbours once, and a neighbour's row lists the cell "
         "in turn. Terminating.");
  }

  // Every entry lies within 1 to `largest`.
  void check_numbers(const char* name, const std::vector<std::int32_t>& numbers, std::int64_t largest) const {
    // With `largest` 0 no number can pass, so a grid without vertices can only have an empty
    // vertex list.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] >= 1 && numbers[i] <= largest) continue;
      fail("FRAMEWORK GRB file (" + name_ + "): " + name + " entry " + std::to_string(i + 1) + " is " +
           std::to_string(numbers[i]) + ", outside 1 to " + std::to_string(largest) + ". Terminating.");
    }
  }

 private:
  std::string name_;
  std::int64_t remaining_;
};

// The single integer that follows the tag of a header line.
std::int32_t header_number(const grb_input& in, const std::string& header, std::size_t tag_length,
                           const char* name) {
  // The cut is limited to the header's length, since substr throws for a start beyond the end.
  // With a tag length of 5, a header such as "ABCD 16" leaves "16", and only the first word after
  // the tag is used.
  const std::vector<std::string> words = free_words(header.substr(std::min(tag_length, header.size())));
  std::int32_t value = 0;
  if (words.empty() || !read_integer_word(words.front(), value)) {
    fail("FRAMEWORK GRB file (" + in.name() + "): the " + name + " of header line \"" + trim_right(header) +
         "\" cannot be read. Terminating.");
  }
  return value;
}

void set_last_nodes(std::int32_t nlay, std::int32_t per_layer) {
  // Entry k is the number of the last node in layer k, with entry 0 as the start: 3 layers of 100
  // cells give 0, 100, 200, 300, so layer 2 holds nodes 101 to 200. The callers have already
  // checked that nlay x per_layer fits in 32 bits.
  model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  last.allocate(static_cast<std::size_t>(nlay) + 1, 0, 0);
  for (std::int32_t k = 0; k <= nlay; ++k) last(k) = k * per_layer;
}

// XORIGIN, YORIGIN and ANGROT are echoed only.
void read_origin(grb_input& in) {
  for (const char* name : {"XORIGIN", "YORIGIN", "ANGROT"}) {
    // The values must be read even though nothing keeps them, because the arrays follow directly
    // after them in the file.
    const double value = in.real(name);
    list_real(std::string(name) + ":", value);
  }
}

// IA and JA into the simulator's connectivity, checked.
void read_connectivity(grb_input& in, std::int32_t nodes, std::int32_t nja) {
  list_text("Reading IA...");
  // The node count is widened before 1 is added, since a count at the 32-bit limit would overflow.
  std::vector<std::int32_t> ia = in.integers(static_cast<std::int64_t>(nodes) + 1, "IA");
  // The order of the three checks matters: check_connections indexes JA with the pointers and IA
  // with the cell numbers, so both must be known to be in range first. The globals are filled only
  // after all three have passed.
  in.check_row_pointers("IA", ia, nja);
  list_text("Reading JA...");
  std::vector<std::int32_t> ja = in.integers(nja, "JA");
  in.check_numbers("JA", ja, nodes);
  in.check_connections(ia, ja);
  global_connectivity.IA.allocate(ia.size());
  std::copy(ia.begin(), ia.end(), global_connectivity.IA.begin());
  global_connectivity.JA.allocate(ja.size());
  std::copy(ja.begin(), ja.end(), global_connectivity.JA.begin());
}

void read_idomain(grb_input& in, std::int32_t nodes) {
  list_text("Reading IDOMAIN...");
  framework_grid.IDOMAIN = in.integers(nodes, "IDOMAIN");
  list_activity(framework_grid.IDOMAIN);
}

void skip_icelltype(grb_input& in, std::int32_t nodes) {
  list_text("Reading ICELLTYPE...");
  // The values are dropped, but reading them moves the file on to whatever follows. In a DISU grid
  // that is the vertex data.
  in.integers(nodes, "ICELLTYPE");
}

// Tops of layer 1 and every bottom; each cell below layer 1 takes the bottom
// of the cell above it as its top.
void read_layered_elevations(grb_input& in, std::int32_t ncpl, std::int32_t nodes) {
  list_text("Reading/setting TOP and BOT...");
  framework_grid_record& g = framework_grid;
  // The file holds tops for one layer only, and nodes are numbered layer by layer. With 2 cells a
  // layer and 6 nodes, TOP[0] and TOP[1] come from the file, then TOP[2] = BOT[0], TOP[3] = BOT[1]
  // and so on to TOP[5] = BOT[3].
  const std::vector<double> top = in.reals(ncpl, "TOP");
  g.BOT = in.reals(nodes, "the bottoms");
  g.TOP.assign(static_cast<std::size_t>(nodes), 0.0);
  std::copy(top.begin(), top.end(), g.TOP.begin());
  for (std::int32_t i = 0; i < nodes - ncpl; ++i) g.TOP[static_cast<std::size_t>(ncpl + i)] = g.BOT[i];
}

// IAVERT and JAVERT of `cells` cells, checked against NJAVERT and NVERT.
void read_vertex_lists(grb_input& in, std::int32_t cells) {
  framework_grid_record& g = framework_grid;
  list_text("Reading IAVERT...");
  // One pointer more than there are cells, so that the last cell's list has an end too. NJAVERT
  // and NVERT must already be set in the grid record, because the checks below measure against
  // them.
  g.IAVERT = in.integers(static_cast<std::int64_t>(cells) + 1, "IAVERT");
  in.check_row_pointers("IAVERT", g.IAVERT, g.NJAVERT);
  list_text("Reading JAVERT...");
  g.JAVERT = in.integers(g.NJAVERT, "JAVERT");
  in.check_numbers("JAVERT", g.JAVERT, g.NVERT);
}

void read_vertices_and_centres(grb_input& in, std::int32_t cells) {
  framework_grid_record& g = framework_grid;
  list_text("Reading vertices...");
  // Two reals for each vertex, x then y; FRAMEWORK_COPY_VERTICES takes the pairs apart.
  g.VERTICES = in.reals(2 * static_cast<std::int64_t>(g.NVERT), "VERTICES");
  list_text("Reading cell centers...");
  g.CENTRE_X = in.reals(cells, "the cell-centre x values");
  g.CENTRE_Y = in.reals(cells, "the cell-centre y values");
}

void read_dis(grb_input& in) {
  global_dimensions_record& d = global_dimensions;
  framework_grid_record& g = framework_grid;
  const std::int32_t ncells = in.integer("NCELLS");
  const std::int32_t nlay = in.integer("NLAY");
  const std::int32_t nrow = in.integer("NROW");
  const std::int32_t ncol = in.integer("NCOL");
  in.check_count("NLAY", nlay, 1);
  in.check_count("NROW", nrow, 1);
  in.check_count("NCOL", ncol, 1);
  // Each product is checked before the next factor enters it: three counts
  // of up to 2^31 would overflow 64 bits.
  const std::int64_t cells_per_layer = static_cast<std::int64_t>(nrow) * ncol;
  in.check_count("NROW x NCOL", cells_per_layer, 1);
  in.check_count("NLAY x NROW x NCOL", cells_per_layer * nlay, 1);
  d.NLAY = nlay;
  d.NROW = nrow;
  d.NCOL = ncol;
  // These 32-bit products cannot overflow: the full product was checked above, and since every
  // factor is at least 1, no partial product is larger than it.
  d.NODES = nlay * nrow * ncol;
  g.NCPL = nrow * ncol;
  const std::int32_t nja = in.integer("NJA");
  in.check_count("NJA", nja, 1);
  d.NJA = nja;
  list_integer("NCELLS:", ncells);
  list_integer("NLAY:", nlay);
  list_integer("NROW:", nrow);
  list_integer("NCOL:", ncol);
  list_integer("NJA:", nja);
  read_origin(in);
  // Everything that follows, before any of it is allocated.
  const std::int64_t n = d.NODES;
  // The reals are DELR, DELC, the tops of one layer and all bottoms; the integers are IA (n + 1),
  // JA, IDOMAIN and ICELLTYPE (n each). A new array read below must be added to this sum as well.
  in.need(8 * (static_cast<std::int64_t>(ncol) + nrow + g.NCPL + n) + 4 * (n + 1 + nja + 2 * n), "the grid data");
  // From here on the calls follow the order of the arrays in the file. There is no seeking, so
  // swapping two of them would read one array as the other.
  list_text("Reading DELR...");
  g.DELR = in.reals(ncol, "DELR");
  list_text("Reading DELC...");
  g.DELC = in.reals(nrow, "DELC");
  read_layered_elevations(in, g.NCPL, d.NODES);
  list_text("TOPS:");
  list_elevations(g.TOP);
  list_text("BOTS:");
  list_elevations(g.BOT);
  read_connectivity(in, d.NODES, nja);
  read_idomain(in, d.NODES);
  skip_icelltype(in, d.NODES);
  set_last_nodes(nlay, g.NCPL);
}

void read_disv(grb_input& in) {
  global_dimensions_record& d = global_dimensions;
  framework_grid_record& g = framework_grid;
  // This grid has no rows or columns; its cells are counted by NLAY and NCPL.
  d.NCOL = 1;
  d.NROW = 1;
  const std::int32_t ncells = in.integer("NCELLS");
  list_integer("NCELLS:", ncells);
  const std::int32_t nlay = in.integer("NLAY");
  list_integer("NLAY:", nlay);
  g.NCPL = in.integer("NCPL");
  list_integer("NCPL:", g.NCPL);
  g.NVERT = in.integer("NVERT");
  list_integer("NVERT:", g.NVERT);
  g.NJAVERT = in.integer("NJAVERT");
  list_integer("NJAVERT:", g.NJAVERT);
  const std::int32_t nja = in.integer("NJA");
  list_integer("NJA:", nja);
  in.check_count("NCELLS", ncells, 1);
  in.check_count("NLAY", nlay, 1);
  in.check_count("NCPL", g.NCPL, 1);
  in.check_count("NVERT", g.NVERT, 0);
  in.check_count("NJAVERT", g.NJAVERT, 0);
  in.check_count("NJA", nja, 1);
  // The product is formed in 64 bits, as two 32-bit counts can exceed 32 bits. The equality also
  // guarantees that NLAY x NCPL fits, which set_last_nodes relies on.
  if (static_cast<std::int64_t>(nlay) * g.NCPL != ncells) {
    fail("FRAMEWORK GRB file (" + in.name() + "): NCELLS (" + std::to_string(ncells) + ") is not NLAY (" +
         std::to_string(nlay) + ") x NCPL (" + std::to_string(g.NCPL) + "). Terminating.");
  }
  d.NLAY = nlay;
  d.NJA = nja;
  read_origin(in);
  d.NODES = ncells;
  const std::int64_t n = ncells;
  const std::int64_t ncpl = g.NCPL;
  // The reals are the tops of one layer, all bottoms, an x and y for each vertex and an x and y
  // for each cell centre. The integers are IAVERT (ncpl + 1), JAVERT, IA (n + 1), JA, and IDOMAIN
  // and ICELLTYPE (n each).
  in.need(8 * (ncpl + n + 2 * static_cast<std::int64_t>(g.NVERT) + 2 * ncpl) +
              4 * (ncpl + 1 + g.NJAVERT + n + 1 + nja + 2 * n),
          "the grid data");
  read_layered_elevations(in, g.NCPL, d.NODES);
  read_vertices_and_centres(in, g.NCPL);
  read_vertex_lists(in, g.NCPL);
  read_connectivity(in, d.NODES, nja);
  read_idomain(in, d.NODES);
  skip_icelltype(in, d.NODES);
  set_last_nodes(nlay, g.NCPL);
}

void read_disu(grb_input& in, const std::vector<std::string>& definitions) {
  global_dimensions_record& d = global_dimensions;
  framework_grid_record& g = framework_grid;
  bool has_vertices = false;
  // NVERT and NJAVERT are taken from the definition records for this grid type, so this runs
  // before any of the data is read. Records that name neither VERTICES nor JAVERT are passed over.
  for (const std::string& definition : definitions) {
    const bool vertices = definition.find("VERTICES") != std::string::npos;
    if (!vertices && definition.find("JAVERT") == std::string::npos) continue;
    const std::vector<std::string> words = free_words(definition);
    const std::size_t integers = vertices ? 3 : 2;
    std::int32_t value = 0;
    bool readable = words.size() >= 3 + integers;
    // Every integer goes into the same variable, so the last one is what remains: a record ending
    // in "2 2 130" leaves 130 for VERTICES, and one ending in "1 520" leaves 520 for JAVERT.
    for (std::size_t i = 3; readable && i < 3 + integers; ++i) readable = read_integer_word(words[i], value);
    if (!readable) {
      fail("FRAMEWORK GRB file (" + in.name() + "): the definition record \"" + trim_right(definition) +
           "\" does not hold three words and " + std::to_string(integers) + " integers. Terminating.");
    }
    if (vertices) {
      g.NVERT = value;
      has_vertices = true;
    } else {
      g.NJAVERT = value;
    }
  }
  if (!has_vertices) {
    fail("FRAMEWORK GRB file (" + in.name() +
         "): the DISU grid has no VERTICES definition record, so its cell outlines cannot be read. Terminating.");
  }
  const std::int32_t ncells = in.integer("NCELLS");
  in.check_count("NCELLS", ncells, 1);
  d.NODES = ncells;
  d.NCOL = 1;
  d.NROW = 1;
  // The whole grid is treated as a single layer, so every cell counts as a cell of that layer.
  g.NCPL = ncells;
  list_integer("NCELLS:", ncells);
  const std::int32_t nja = in.integer("NJA");
  in.check_count("NJA", nja, 1);
  d.NJA = nja;
  list_integer("NJA:", nja);
  list_integer("NVERT:", g.NVERT);
  list_integer("NJAVERT:", g.NJAVERT);
  in.check_count("NVERT", g.NVERT, 0);
  in.check_count("NJAVERT", g.NJAVERT, 0);
  read_origin(in);
  const std::int64_t n = ncells;
  // The reals are TOP, BOT, the vertex pairs and the two centre coordinates. The integers are IA
  // (n + 1), JA, ICELLTYPE (n), IAVERT (n + 1) and JAVERT; IDOMAIN is set below and takes no bytes
  // from the file.
  in.need(8 * (2 * n + 2 * static_cast<std::int64_t>(g.NVERT) + 2 * n) + 4 * (n + 1 + nja + n + n + 1 + g.NJAVERT),
          "the grid data");
  list_text("Reading/setting TOP and BOT...");
  // Tops come from the file for every cell here, so none is derived from a cell above. The order
  // of the arrays also differs from the DISV reader's: the vertex data comes after the
  // connectivity.
  g.TOP = in.reals(n, "TOP");
  g.BOT = in.reals(n, "the bottoms");
  read_connectivity(in, d.NODES, nja);
  skip_icelltype(in, d.NODES);
  read_vertices_and_centres(in, d.NODES);
  read_vertex_lists(in, d.NODES);
  list_text("Setting IDOMAIN (assuming all active)...");
  g.IDOMAIN.assign(static_cast<std::size_t>(n), 1);
  d.NLAY = 1;
  model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  last.allocate(2, 0, 0);
  last(1) = d.NODES;
}

// The elevations of the cells that take part: finite, and each active
// cell's top above its bottom (a vertical pass-through cell, IDOMAIN below
// 0, may have no thickness); a cell of no or negative thickness holds no
// water to move a particle through. Inactive cells keep what they say. The
// top of a cell below the first layer is the bottom of the cell above it.
void check_elevations(const std::string& grb_file) {
  const framework_grid_record& g = framework_grid;
  const std::size_t n = std::min({g.TOP.size(), g.BOT.size(), g.IDOMAIN.size()});
  // Used only to name the layer in the message: with 100 cells a layer, index 250 is cell 251 in
  // layer 250 / 100 + 1 = 3. The fallback of 1 avoids a division by zero.
  const std::size_t per_layer = g.NCPL > 0 ? static_cast<std::size_t>(g.NCPL) : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t code = g.IDOMAIN[i];
    if (code == 0) continue;
    const double top = g.TOP[i], bottom = g.BOT[i];
    // A thickness of zero passes only for a negative code; a top below its bottom fails for any
    // code but 0. The finite tests are needed as well, because an infinite top would pass the
    // comparison.
    if (std::isfinite(top) && std::isfinite(bottom) && (top > bottom || (code < 0 && top == bottom))) continue;
    fail("FRAMEWORK GRB file (" + grb_file + "): the active cell " + std::to_string(i + 1) + " (layer " +
         std::to_string(i / per_layer + 1) + ") has the top " + value_text(top) + " and the bottom " +
         value_text(bottom) + "; an active cell's top must lie above its bottom, and both must be finite numbers. "
         "Terminating.");
  }
}

void read_grb(const std::string& grb_file) {
  file_being_read = grb_file;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(grb_file, ec);
  // The unit is opened only when the size could be taken, and either failure gives the same
  // message.
  if (ec || !try_open_unit(FRAMEWORK_GRB_UNIT, grb_file, unit_form::binary, unit_status::old_file,
                           unit_action::read)
                  .empty()) {
    fail("FRAMEWORK GRB file does not exist. Terminating.");
  }
  grb_input in(grb_file, static_cast<std::int64_t>(size));
  list_text("Reading GRB file -->");
  std::string headers[4];
  for (int h = 0; h < 4; ++h) {
    headers[h] = in.text(header_length, "header line " + std::to_string(h + 1));
    list_text("HDR" + std::to_string(h + 1) + ": " + trim_right(headers[h]));
  }
  // Kept in the grid record because FRAMEWORK_GRID_TYPE and FRAMEWORK_DEALLOCATE later tell the
  // grid type from this line.
  framework_grid.header_line = headers[0];
  const std::int32_t count = header_number(in, headers[2], 5, "definition count");
  header_number(in, headers[3], 7, "definition length");
  if (count < 1) {
    fail("FRAMEWORK GRB file (" + grb_file + "): the definition count is " + std::to_string(count) +
         "; it must be at least 1. Terminating.");
  }
  std::vector<std::string> definitions;
  while (static_cast<std::int32_t>(definitions.size()) < count) {
    // Records that begin with '#' are read and skipped without counting towards the definition
    // count. A file with too few real records still ends the loop, because each read first checks
    // the bytes that remain.
    std::string record = in.text(definition_length, "definition record " + std::to_string(definitions.size() + 1) +
                                                        " of " + std::to_string(count));
    if (record[0] == '#') continue;
    list_text("DEF: " + trim_right(record));
    definitions.push_back(std::move(record));
  }
  const std::string& type = framework_grid.header_line;
  global_dimensions_record& d = global_dimensions;
  // "GRID DIS" is also the beginning of "GRID DISV" and "GRID DISU", so the two longer names must
  // be tested before it.
  if (type.find("GRID DISV") != std::string::npos) {
    read_disv(in);
    d.UNSTRUCTURED_FLAG = 1;
  } else if (type.find("GRID DISU") != std::string::npos) {
    read_disu(in, definitions);
    d.UNSTRUCTURED_FLAG = 1;
  } else if (type.find("GRID DIS") != std::string::npos) {
    read_dis(in);
    d.UNSTRUCTURED_FLAG = 0;
  } else {
    close_unit(FRAMEWORK_GRB_UNIT);
    fail("Unexpected GRID type in GRB file. Terminating.");
  }
  d.NEQS = d.NODES;  // a FRAMEWORK model has no connected-linear-network nodes
  // Waits until the whole grid is in, because IDOMAIN, which decides which cells are checked, is
  // read or set after the elevations.
  check_elevations(grb_file);
  write_list(FRAMEWORK_LIST_UNIT, {"FINISHED READING GRB FILE."});
  close_unit(FRAMEWORK_GRB_UNIT);
}

// The next line of the TDIS file, lower-cased; false at the end of the file.
bool next_tdis_line(std::string& line) {
  std::string record;
  if (!read_record(FRAMEWORK_TDIS_UNIT, record)) return false;
  // Text beyond the first 100 characters of a line is ignored. LOWERCASE_LINE then pads the result
  // with blanks, so even an empty record gives a line whose first character can be read.
  if (record.size() > tdis_line_length) record.resize(tdis_line_length);
  LOWERCASE_LINE(line, record, static_cast<int>(record.size()));
  return true;
}

bool holds(const std::string& line, const char* first, const char* second) {
  // Both words may stand anywhere in the line and in either order. The line must already be in
  // lower case.
  return line.find(first) != std::string::npos && line.find(second) != std::string::npos;
}

void read_tdis(const std::string& tdis_file) {
  const char* const nper_failure = "Unable to read NPER from TDIS file. Terminating.";
  const char* const period_failure = "Unable to read stress period info from TDIS file. Terminating.";
  file_being_read = tdis_file;
  if (!try_open_unit(FRAMEWORK_TDIS_UNIT, tdis_file, unit_form::formatted, unit_status::old_file, unit_action::read)
           .empty()) {
    fail("FRAMEWORK TDIS file does not exist. Terminating.");
  }
  write_list(FRAMEWORK_LIST_UNIT, {});
  list_text("Reading TDIS file -->");
  global_dimensions_record& d = global_dimensions;
  // A negative value stands for "no NPER found yet" and is tested after the dimensions block.
  d.NPER = -999;
  // Closes the unit before failing. It never returns, since fail throws, so the code after a call
  // may rely on the tested condition.
  const auto tdis_failure = [&](const std::string& message) {
    close_unit(FRAMEWORK_TDIS_UNIT);
    fail(message);
  };

  std::string line;
  bool block_open = false;
  while (next_tdis_line(line)) {
    if (holds(line, "end", "dimensions")) break;
    if (holds(line, "begin", "dimensions")) {
      block_open = true;
      continue;
    }
    // An NPER line counts only after the block has begun. If several are given, the last one
    // holds.
    if (!block_open || line.find("nper") == std::string::npos) continue;
    const std::vector<std::string> words = free_words(line);
    std::int32_t nper = 0;
    // The second word is the value: "nper 3" gives 3.
    if (words.size() < 2 || !read_integer_word(words[1], nper)) {
      tdis_failure(std::string(nper_failure) + " The line \"" + trim_right(line) + "\" of the file (" + tdis_file +
                   ") does not give NPER as an integer.");
    }
    d.NPER = nper;
    write_list(FRAMEWORK_LIST_UNIT, {"NPER: ", nper});
  }
  if (d.NPER < 0) tdis_failure(nper_failure);
  if (d.NPER == 0) {
    tdis_failure("The TDIS file (" + tdis_file + ") gives NPER 0; a model needs at least one stress period. "
                 "Terminating.");
  }

  bool found = false;
  while (!found && next_tdis_line(line)) found = holds(line, "begin", "perioddata");
  if (!found) tdis_failure(period_failure);
  framework_grid_record& g = framework_grid;
  std::vector<std::int32_t> nstp;
  // The period named is the one after those stored so far: with two periods in nstp, the message
  // speaks of period 3. It is also the missing one when the block or the file ends early.
  const auto period_error = [&](const std::string& problem) {
    tdis_failure(std::string(period_failure) + " Period " + std::to_string(nstp.size() + 1) + " of the file (" +
                 tdis_file + "): " + problem);
  };
  for (;;) {
    if (!next_tdis_line(line)) period_error("the file ends inside the period block.");
    if (holds(line, "end", "perioddata")) {
      // Too many lines are refused further down, so leaving the loop here means exactly NPER
      // periods, and the three period arrays have the same length.
      if (static_cast<std::int32_t>(nstp.size()) < d.NPER) {
        period_error("the block ends after " + std::to_string(nstp.size()) + " of " + std::to_string(d.NPER) +
                     " periods.");
      }
      break;
    }
    // Only a '#' in the first column marks a line to skip. Any other line inside the block has to
    // give the three values; words after the third are ignored.
    if (line[0] == '#') continue;
    const std::vector<std::string> words = free_words(line);
    double perlen = 0.0;
    std::int32_t steps = 0;
    double tsmult = 0.0;
    if (words.size() < 3 || !read_real_word(words[0], perlen) || !read_integer_word(words[1], steps) ||
        !read_real_word(words[2], tsmult)) {
      period_error("the line \"" + trim_right(line) + "\" does not give PERLEN, NSTP and TSMULT.");
    }
    if (static_cast<std::int32_t>(nstp.size()) == d.NPER) {
      period_error("the block holds more period lines than NPER (" + std::to_string(d.NPER) + ").");
    }
    // A length of 0 is accepted, while the step count must be at least 1 and the multiplier
    // strictly positive.
    if (perlen < 0.0) period_error("PERLEN is negative.");
    if (steps < 1) period_error("NSTP is " + std::to_string(steps) + "; a period needs at least one time step.");
    if (!(tsmult > 0.0)) period_error("TSMULT must be greater than 0.");
    list_text(right_aligned("PERIOD:", 10) + edit_integer(static_cast<long long>(nstp.size()) + 1, 15) + " --->");
    list_period_real("PERLEN:", perlen);
    list_period_integer("NSTP:", steps);
    list_period_real("TSMULT:", tsmult);
    // Appending relies on the grid record having been made anew at the start of the read;
    // otherwise the periods of an earlier model would stay in front.
    g.PERLEN.push_back(perlen);
    g.TSMULT.push_back(tsmult);
    nstp.push_back(steps);
  }
  time_discretization.NSTP.allocate(nstp.size());
  std::copy(nstp.begin(), nstp.end(), time_discretization.NSTP.begin());
  close_unit(FRAMEWORK_TDIS_UNIT);
}

void read_path(const std::string& path_file) {
  file_being_read = path_file;
  if (!try_open_unit(FRAMEWORK_PATH_UNIT, path_file, unit_form::formatted, unit_status::old_file, unit_action::read)
           .empty()) {
    fail("KVTXI PATH file does not exist. Terminating.");
  }
  std::int32_t status = 0;
  // A nonzero status is reported below as an early end of the file. Other bad input reaches
  // FRAMEWORK_READ_FILES as a simulator_stop instead.
  PATH_ALLOCATE_READ(FRAMEWORK_PATH_UNIT, status, reader_threads);
  if (status != 0) {
    close_unit(FRAMEWORK_PATH_UNIT);
    fail("Unexpected end-of-file reading PATH file.");
  }
  close_unit(FRAMEWORK_PATH_UNIT);
}

void close_reader_units() {
  for (const int unit : {FRAMEWORK_GRB_UNIT, FRAMEWORK_TDIS_UNIT, FRAMEWORK_PATH_UNIT, OPEN_CLOSE_UNIT,
                         FRAMEWORK_LIST_UNIT}) {
    // Each unit has its own try block, so one that fails to close does not keep the units after it
    // from being closed.
    try {
      close_unit(unit);
    } catch (const simulator_stop&) {
      // a failing close has announced itself; the read has failed anyway
    }
  }
}

// Frees the storage of v: assigning {} would only empty it and keep its
// capacity, which for a per-node array of a large model is megabytes.
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

template <class T, class U>
void copy_into(std::vector<T>& target, const U& source) {
  // Emptying the target first drops values that are about to be replaced. When its storage is too
  // small it is given up before the new block is reserved, so the old and new blocks are not held
  // together. The assignment then fits in what is there.
  target.clear();
  if (target.capacity() < static_cast<std::size_t>(source.end() - source.begin())) {
    std::vector<T>().swap(target);
    reserve_large(target, static_cast<std::size_t>(source.end() - source.begin()));
  }
  target.assign(source.begin(), source.end());
}

}  // namespace

void FRAMEWORK_READ_FILES(const std::string& grb_file, const std::string& tdis_file, const std::string& path_file,
                          std::int32_t& nlay, std::int32_t& nodes, std::int32_t& nja, std::int32_t& nper,
                          std::int32_t& nvert, std::int32_t& njavert, std::int32_t& ncpl, std::int32_t& status,
                          std::size_t threads) {
  // A thread count of 0 is taken as 1. It is set before the readers run, since the echo, the
  // connection check and the path reader use it, as does FRAMEWORK_COPY_ARRAYS later.
  reader_threads = std::max<std::size_t>(1, threads);
  reset_model_state();
  framework_grid = framework_grid_record();
  global_dimensions_record& d = global_dimensions;
  d.NPER = -999;
  d.LIST_UNIT = FRAMEWORK_LIST_UNIT;
  status = 0;
  // The list unit is switched for the length of the read only. It is put back after the try block,
  // so both a finished and a failed read restore it.
  const int saved_list_unit = list_unit();
  // Set before the list file is opened, so that a failure to open it is reported against that
  // file. Each reader then puts its own file name here.
  file_being_read = FRAMEWORK_LIST_FILE;
  try {
    // A list file that cannot be written is an error: the echo is the only
    // record of what was read.
    const std::string problem = try_open_unit(FRAMEWORK_LIST_UNIT, FRAMEWORK_LIST_FILE, unit_form::formatted,
                                              unit_status::replace, unit_action::write);
    if (!problem.empty()) fail("Unable to open the list file " + std::string(FRAMEWORK_LIST_FILE) + ": " + problem);
    set_list_unit(FRAMEWORK_LIST_UNIT);
    read_grb(grb_file);
    read_tdis(tdis_file);
    read_path(path_file);
    close_unit(FRAMEWORK_LIST_UNIT);
  } catch (const read_failure&) {
    status = 1;
  } catch (const simulator_stop& stop) {
    // The array readers and the record layer stop on bad input after writing
    // their message; for a FRAMEWORK model the flow model reports it.
    framework_grid.failure_message = stop.what();
    status = 1;
  }
  set_list_unit(saved_list_unit);
  if (status != 0) {
    // On failure only the status and the failure fields of the grid record are set; the count
    // arguments keep the values the caller passed in.
    framework_grid.failure_file = file_being_read;
    close_reader_units();
    return;
  }
  framework_grid.failure_message.clear();
  framework_grid.failure_file.clear();
  nlay = d.NLAY;
  nodes = d.NODES;
  nja = d.NJA;
  nper = d.NPER;
  nvert = framework_grid.NVERT;
  njavert = framework_grid.NJAVERT;
  ncpl = framework_grid.NCPL;
}

void FRAMEWORK_COPY_ARRAYS(framework_arrays& arrays, std::int32_t& status) {
  const global_dimensions_record& d = global_dimensions;
  framework_grid_record& g = framework_grid;
  const path_package_record& p = path_package;
  status = 0;
  arrays.adaptive_time_stepping = 0;
  arrays.unstructured_flag = d.UNSTRUCTURED_FLAG;
  // One entry per layer, all with the same code. It must be filled before the copies start, as one
  // of them reads it. The max keeps a negative layer count from turning into a huge unsigned size.
  g.LAYTYP.assign(static_cast<std::size_t>(std::max(d.NLAY, 0)), 4);
  // Each copy writes fresh memory, and for a large model most of its time
  // is the first touch of those pages: the copies run side by side, each
  // by one thread, the largest first.
  const std::function<void()> copies[] = {
      [&] { copy_into(arrays.connections, global_connectivity.JA); },
      [&] { copy_into(arrays.connection_codes, p.ICXNS); },
      [&] { copy_into(arrays.tops, g.TOP); },
      [&] { copy_into(arrays.bottoms, g.BOT); },
      [&] { copy_into(arrays.porosity, p.POROSITY); },
      [&] { copy_into(arrays.retardation, p.RETARDATION); },
      [&] { copy_into(arrays.dl, p.DL); },
      [&] { copy_into(arrays.dth, p.DTH); },
      [&] { copy_into(arrays.dtv, p.DTV); },
      [&] { copy_into(arrays.row_starts, global_connectivity.IA); },
      [&] { copy_into(arrays.boundary_codes, g.IDOMAIN); },
      [&] { copy_into(arrays.velocity_codes, p.IVELOCITY); },
      [&] {
        copy_into(arrays.layer_types, g.LAYTYP);
        copy_into(arrays.last_node_in_layer, global_connectivity.LAST_NODE_IN_LAYER);
        copy_into(arrays.steps_per_period, time_discretization.NSTP);
        copy_into(arrays.step_multipliers, g.TSMULT);
        copy_into(arrays.period_lengths, g.PERLEN);
      }};
  for_each_task(reader_threads, std::size(copies), [&](std::size_t k) { copies[k](); });
  arrays.ncol = d.NCOL;
  arrays.nrow = d.NROW;
}

void FRAMEWORK_RELEASE_COPIED() {
  // Gives up the per-cell arrays that FRAMEWORK_COPY_ARRAYS has copied, so it must not run before
  // that call. The header line, DELR, DELC and the vertex data stay, so the grid type, spacing and
  // vertices can still be asked for afterwards.
  framework_grid_record& g = framework_grid;
  release(g.TOP);
  release(g.BOT);
  release(g.IDOMAIN);
  PATH_DEALLOCATE();
  global_connectivity.IA.release();
  global_connectivity.JA.release();
}

void FRAMEWORK_DEALLOCATE() {
  framework_grid_record& g = framework_grid;
  const std::string& type = g.header_line;
  // The header line decides which geometry arrays the grid holds. Releasing an array that is
  // already empty does nothing, so this may follow FRAMEWORK_RELEASE_COPIED. The header line is
  // kept, and FRAMEWORK_GRID_TYPE still answers afterwards.
  if (type.find("GRID DISV") != std::string::npos || type.find("GRID DISU") != std::string::npos) {
    release(g.VERTICES);
    release(g.IAVERT);
    release(g.JAVERT);
    release(g.CENTRE_X);
    release(g.CENTRE_Y);
  } else if (type.find("GRID DIS") != std::string::npos) {
    release(g.DELR);
    release(g.DELC);
  }
  release(g.TOP);
  release(g.BOT);
  release(g.IDOMAIN);
  release(g.PERLEN);
  release(g.TSMULT);
}

void FRAMEWORK_GRID_TYPE(std::int32_t& grid_type) {
  const std::string& type = framework_grid.header_line;
  if (type.find("GRID DISV") != std::string::npos) {
    grid_type = 1;
  } else if (type.find("GRID DISU") != std::string::npos) {
    grid_type = 2;
  } else {
    // Covers "GRID DIS" and also any other header, including the empty one before a read.
    grid_type = 0;
  }
}

void FRAMEWORK_COPY_DELR_DELC(std::int32_t& ncol, std::int32_t& nrow, std::vector<double>& delr,
                              std::vector<double>& delc) {
  // The counts come from the array lengths and not from the global dimensions. For a DISV or DISU
  // grid, which fills neither array, both are 0, although the global NCOL and NROW are 1.
  ncol = static_cast<std::int32_t>(framework_grid.DELR.size());
  nrow = static_cast<std::int32_t>(framework_grid.DELC.size());
  delr = framework_grid.DELR;
  delc = framework_grid.DELC;
}

void FRAMEWORK_COPY_VERTICES(std::vector<double>& centre_x, std::vector<double>& centre_y,
                             std::vector<double>& vertex_x, std::vector<double>& vertex_y,
                             std::vector<std::int32_t>& iavert, std::vector<std::int32_t>& javert,
                             std::int32_t& status) {
  const framework_grid_record& g = framework_grid;
  status = 0;
  iavert = g.IAVERT;
  javert = g.JAVERT;
  centre_x = g.CENTRE_X;
  centre_y = g.CENTRE_Y;
  // VERTICES holds x and y in turn: x1, y1, x2, y2 gives 2 vertices, with vertex_x = x1, x2 and
  // vertex_y = y1, y2. The grid record is left as it was.
  const std::size_t count = g.VERTICES.size() / 2;
  vertex_x.resize(count);
  vertex_y.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    vertex_x[k] = g.VERTICES[2 * k];
    vertex_y[k] = g.VERTICES[2 * k + 1];
  }
}

void LOWERCASE_LINE(std::string& result, const std::string& text, int length) {
  // A negative length counts as 0, and one beyond the text is cut to the text's size.
  const std::size_t used = std::min(static_cast<std::size_t>(std::max(length, 0)), text.size());
  // The result is 200 characters long whatever the input: "NPER 3" becomes "nper 3" followed by
  // 194 blanks. `result` and `text` must be different strings, because this line overwrites the
  // result before the text is read.
  result.assign(200, ' ');
  for (std::size_t i = 0; i < used && i < 200; ++i) {
    const char c = text[i];
    // Only the letters A to Z change; all other bytes are copied as they are, independent of the
    // locale.
    result[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

}  // namespace sim
