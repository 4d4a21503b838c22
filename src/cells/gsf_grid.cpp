#include "cells/gsf_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "cells/cell.h"
#include "cells/large_pages.h"
#include "cells/parallel_build.h"
#include "cells/point.h"

namespace {

// Lines that are read whole (comments and the tag line) hold at most this
// many characters; a longer one cannot be the tag line.
constexpr std::size_t max_line_length = 255;

const char* const gsf_v110_tag = "kor-vantexiv110";
const char* const check_file_action = "Check file and try again.";
const char* const unsupported_format =
    "Unsupported GSF format specified. kor-VANTEXI uses the GSF format first documented in "
    "v.1.1.0.";

// Character reader over a file with its own buffer, counting lines for the
// messages. Numbers are words separated by white space, lines end at a line
// feed and a carriage return before it is not part of the line. The words
// and line ends are found by scanning the buffer in place: a grid of a
// million cells is some hundred megabytes of text.
class gsf_scanner {
 public:
  explicit gsf_scanner(const std::string& file_name)
      : in_(file_name, std::ios::binary), buffer_(1 << 20) {}

  bool is_open() const { return in_.is_open(); }
  int line() const { return line_; }

  int peek() {
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }

  int get() {
    const int c = peek();
    if (c < 0) return c;
    ++pos_;
    if (c == '\n') ++line_;
    return c;
  }

  // Reads the rest of the current line into text; false at the end of the
  // file with nothing read. too_long reports a line beyond max_line_length.
  bool read_line(std::string& text, bool& too_long) {
    text.clear();
    too_long = false;
    if (peek() < 0) return false;
    for (int c = get(); c >= 0 && c != '\n'; c = get()) {
      if (text.size() < max_line_length + 1) {
        text.push_back(static_cast<char>(c));
      }
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    too_long = text.size() > max_line_length;
    return true;
  }

  void skip_line() {
    for (;;) {
      const char* at = buffer_.data() + pos_;
      const void* found = std::memchr(at, '\n', end_ - pos_);
      if (found != nullptr) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data()) + 1;
        ++line_;
        return;
      }
      pos_ = end_;
      if (!refill()) return;
    }
  }

  // The next word, after any white space (line ends included); false at the
  // end of the file.
  bool next_word(std::string& word) {
    word.clear();
    for (;;) {
      while (pos_ < end_ && is_space(buffer_[pos_])) {
        if (buffer_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ < end_) break;
      if (!refill()) return false;
    }
    for (;;) {
      const std::size_t start = pos_;
      while (pos_ < end_ && !is_space(buffer_[pos_])) ++pos_;
      // A word longer than any number is kept short: it cannot parse anyway.
      const std::size_t room = longest_word - std::min(longest_word, word.size());
      word.append(buffer_.data() + start, std::min(room, pos_ - start));
      if (pos_ < end_ || !refill()) return true;
    }
  }

 private:
  static constexpr std::size_t longest_word = 64;

  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  bool refill() {
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    end_ = static_cast<std::size_t>(in_.gcount());
    pos_ = 0;
    return end_ > 0;
  }

  std::ifstream in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int line_ = 1;
};

std::string_view without_plus(const std::string& word) {
  std::string_view text(word);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

bool parse_int(const std::string& word, int& value) {
  const std::string_view text = without_plus(word);
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  return ec == std::errc() && ptr == last;
}

bool parse_real(const std::string& word, double& value) {
  const std::string_view text = without_plus(word);
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  return ec == std::errc() && ptr == last && std::isfinite(value);
}

// What a number of the file stands for, put into words only for a message:
// a printf format with up to two integers.
struct gsf_item {
  const char* format;
  int first = 0;
  int second = 0;

  std::string text() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
  }
};

// The reading of one GSF version 1.1.0 file; every failure becomes one error
// in the grid's log naming the file and the place.
class gsf_v110_reader {
 public:
  gsf_v110_reader(gsf_grid& grid, const std::string& file_name, gsf_scanner& scanner)
      : grid_(grid), file_name_(file_name), in_(scanner) {}

  // Reads the next word as an integer or a real; what names the item for the
  // message when the file ends or the word is not a number.
  bool read_int(int& value, const gsf_item& what) {
    if (!next(what)) return false;
    if (parse_int(word_, value)) return true;
    return not_a_number(what, "an integer");
  }

  bool read_real(double& value, const gsf_item& what) {
    if (!next(what)) return false;
    if (parse_real(word_, value)) return true;
    return not_a_number(what, "a finite number");
  }

  bool fail(const std::string& problem) {
    grid_.record_error("GSF file \"" + file_name_ + "\": " + problem, check_file_action);
    return false;
  }

  std::string at_line() const { return " (line " + std::to_string(line_) + ")"; }

 private:
  bool next(const gsf_item& what) {
    if (in_.next_word(word_)) {
      line_ = in_.line();
      return true;
    }
    return fail("the file ends before " + what.text() + "; it is truncated.");
  }

  bool not_a_number(const gsf_item& what, const char* kind) {
    return fail("\"" + word_ + "\" is not " + kind + " for " + what.text() + at_line() + ".");
  }

  gsf_grid& grid_;
  const std::string& file_name_;
  gsf_scanner& in_;
  std::string word_;
  int line_ = 0;
};

// Empties the grid before a builder fills it.
void start_grid(gsf_grid& grid) {
  grid.clear_vertices();
  grid.log = log_section();
  grid.error_flag = false;
}

bool reject_grid(gsf_grid& grid, double& x_extent, double& y_extent, const char* message,
                 const char* action) {
  start_grid(grid);
  x_extent = 0.0;
  y_extent = 0.0;
  grid.record_error(message, action, false);
  return false;
}

void give_centre(cls_cell* cell, double x, double y) {
  point* centre = new point(x, y);
  delete cell->centre;
  cell->centre = centre;
}


// The cell records of a GSF file as read: record r describes cell
// cell[r] (0-based) with its centre, and its vertices (0-based) and edge
// neighbours (as written) at [first[r], first[r + 1]).
struct outline_records {
  std::vector<int> cell;
  std::vector<double> centre_x;
  std::vector<double> centre_y;
  std::vector<std::size_t> first{0};
  std::vector<int> vertex;
  std::vector<int> neighbour;
};

// Reads the cell_count cell records, checking each as it comes; false, with
// the error recorded, at the first that cannot be used (the records before
// it are kept).
bool read_outline_records(gsf_v110_reader& reader, gsf_scanner& in, int vertex_count, int cell_count,
                          cls_cell* const* cells, outline_records& out) {
  std::vector<bool> described(static_cast<std::size_t>(std::max(cell_count, 0)), false);
  const std::size_t expected = static_cast<std::size_t>(std::max(std::min(cell_count, 1 << 24), 0));
  reserve_large(out.cell, expected);
  reserve_large(out.centre_x, expected);
  reserve_large(out.centre_y, expected);
  reserve_large(out.first, expected + 1);
  // Four vertices and neighbours a cell to begin with; they grow as needed.
  reserve_large(out.vertex, 4 * expected);
  reserve_large(out.neighbour, 4 * expected);
  for (int record = 1; record <= cell_count; ++record) {
    int c = 0;
    if (!reader.read_int(c, {"cell record %d of %d", record, cell_count})) return false;
    if (c < 1 || c > cell_count) {
      return reader.fail("cell number " + std::to_string(c) + reader.at_line() +
                         " is outside 1 to " + std::to_string(cell_count) + ".");
    }
    if (described[c - 1]) {
      return reader.fail("cell " + std::to_string(c) + " has a second record" +
                         reader.at_line() + ".");
    }
    if (cells[c - 1] == nullptr) {
      return reader.fail("cell " + std::to_string(c) + reader.at_line() +
                         " does not exist in the model.");
    }
    double centre_x = 0.0;
    double centre_y = 0.0;
    int n = 0;
    if (!reader.read_real(centre_x, {"the centre x of cell %d", c}) ||
        !reader.read_real(centre_y, {"the centre y of cell %d", c}) ||
        !reader.read_int(n, {"the vertex count of cell %d", c})) {
      return false;
    }
    if (n < 3) {
      return reader.fail("cell " + std::to_string(c) + reader.at_line() + " has " +
                         std::to_string(n) + " vertices; an outline needs at least 3.");
    }
    const std::size_t start = out.vertex.size();
    for (int i = 1; i <= n; ++i) {
      int v = 0;
      const gsf_item what{"vertex number %d of cell %d", i, c};
      if (!reader.read_int(v, what)) {
        out.vertex.resize(start);
        return false;
      }
      if (v < 1 || v > vertex_count) {
        out.vertex.resize(start);
        return reader.fail(what.text() + " is " + std::to_string(v) +
                           reader.at_line() + ", outside 1 to " +
                           std::to_string(vertex_count) + ".");
      }
      out.vertex.push_back(v - 1);
    }
    for (int i = 1; i <= n; ++i) {
      int d = 0;
      if (!reader.read_int(d, {"neighbour number %d of cell %d", i, c})) {
        out.vertex.resize(start);
        out.neighbour.resize(start);
        return false;
      }
      out.neighbour.push_back(d);
    }
    in.skip_line();
    described[c - 1] = true;
    out.cell.push_back(c - 1);
    out.centre_x.push_back(centre_x);
    out.centre_y.push_back(centre_y);
    out.first.push_back(out.vertex.size());
  }
  return true;
}

// Gives each recorded cell its centre, outline and edge neighbours.
void give_outlines(const outline_records& records, const gsf_grid& grid, cls_cell* const* cells,
                   int cell_count, std::size_t threads) {
  for_each_block(threads, records.cell.size(), [&](std::size_t begin, std::size_t end) {
    std::vector<point*> ring;
    std::vector<cls_cell*> neighbours;
    for (std::size_t r = begin; r < end; ++r) {
      ring.clear();
      neighbours.clear();
      for (std::size_t k = records.first[r]; k < records.first[r + 1]; ++k) {
        ring.push_back(grid.vertices[static_cast<std::size_t>(records.vertex[k])]);
        const int d = records.neighbour[k];
        // A number outside the cells leaves the edge without neighbour.
        neighbours.push_back(d >= 1 && d <= cell_count ? cells[d - 1] : nullptr);
      }
      ring.push_back(ring.front());
      cls_cell* cell = cells[records.cell[r]];
      give_centre(cell, records.centre_x[r], records.centre_y[r]);
      cell->set_polygon_with_edges(ring, neighbours);
    }
  });
}

}  // namespace

gsf_grid::~gsf_grid() = default;

void gsf_grid::add_vertex(double x, double y) { vertices.push_back(&vertex_points.emplace_back(x, y)); }

void gsf_grid::clear_vertices() {
  vertices.clear();
  vertex_points.clear();
}

void gsf_grid::record_error(const std::string& message, const std::string& action,
                            bool action_as_array) {
  Json::Value& error = log["Error(s)"];
  error["Message"] = message;
  if (action_as_array) {
    Json::Value actions(Json::arrayValue);
    actions.append(action);
    error["Possible Action(s)"] = actions;
  } else {
    error["Possible Action(s)"] = action;
  }
  error_flag = true;
}

bool read_gsf_v110(gsf_grid& grid, const std::string& file_name, double& x_extent,
                   double& y_extent, int cell_count, cls_cell* const* cells,
                   std::size_t threads) {
  start_grid(grid);
  x_extent = 0.0;
  y_extent = 0.0;

  gsf_scanner in(file_name);
  if (!in.is_open() || in.peek() < 0) {
    grid.record_error("Unable to open GSF file. It does not exist or is empty.",
                      check_file_action);
    return false;
  }

  std::string text;
  bool too_long = false;
  while (in.peek() == '#') {
    in.read_line(text, too_long);
    if (too_long) break;  // the tag test below refuses the file
    grid.log["COMMENT(S)"].append(text);
  }
  if (!too_long) {
    in.read_line(text, too_long);
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (too_long || text != gsf_v110_tag) {
    grid.record_error("Specified GSF version/type supplied and file format are not consistent.",
                      "Check files and try again.");
    return false;
  }
  grid.log["TYPE"] = text;

  gsf_v110_reader reader(grid, file_name, in);
  int vertex_count = 0;
  if (!reader.read_int(vertex_count, {"the vertex count"})) return false;
  if (vertex_count < 1) {
    return reader.fail("the vertex count " + std::to_string(vertex_count) + reader.at_line() +
                       " is below 1.");
  }
  in.skip_line();
  grid.log["NNODES"] = vertex_count;

  double largest_x = -1e12;
  double largest_y = -1e12;
  double smallest_x = 1e12;
  double smallest_y = 1e12;
  // The list grows as records are read, so that a count larger than the file
  // costs no memory before the truncation is found.
  grid.vertices.reserve(static_cast<std::size_t>(std::min(vertex_count, 1 << 20)));
  for (int k = 1; k <= vertex_count; ++k) {
    const gsf_item what{"vertex %d of %d", k, vertex_count};
    int unused = 0;
    double x = 0.0;
    double y = 0.0;
    if (!reader.read_int(unused, what) || !reader.read_real(x, what) ||
        !reader.read_real(y, what)) {
      return false;
    }
    in.skip_line();
    grid.add_vertex(x, y);
    if (x > largest_x) largest_x = x;
    if (y > largest_y) largest_y = y;
    if (x < smallest_x) smallest_x = x;
    if (y < smallest_y) smallest_y = y;
  }

  if (cell_count > 0 && cells == nullptr) {
    return reader.fail("no cells were given to receive the grid.");
  }
  // The records are read first, on this thread, and the outlines given
  // afterwards: each record changes only its own cell, so those run on
  // several threads. After a failure the records before it still give
  // their outlines, as when each was given right after its reading.
  outline_records records;
  const bool complete = read_outline_records(reader, in, vertex_count, cell_count, cells, records);
  give_outlines(records, grid, cells, cell_count, threads);
  if (!complete) return false;

  x_extent = largest_x - smallest_x;
  y_extent = largest_y - smallest_y;
  return true;
}

bool build_structured_grid(gsf_grid& grid, double& x_extent, double& y_extent,
                           const double* delc, const double* delr, int nrow, int ncol,
                           int nlay, cls_cell* const* cells) {
  start_grid(grid);
  x_extent = 0.0;
  y_extent = 0.0;
  const char* const action = "Check the model's grid dimensions and try again.";
  if (nrow < 1 || ncol < 1 || nlay < 1 || delc == nullptr || delr == nullptr ||
      cells == nullptr) {
    grid.record_error("Structured grid: the row, column and layer counts must be at least 1 "
                      "and the row and column widths given.",
                      action);
    return false;
  }
  const std::int64_t per_layer = static_cast<std::int64_t>(nrow) * ncol;
  const std::int64_t cell_total = per_layer * nlay;

  std::vector<double> x_lines(static_cast<std::size_t>(ncol) + 1);
  std::vector<double> y_lines(static_cast<std::size_t>(nrow) + 1);
  x_lines[0] = 0.0;
  for (int j = 1; j <= ncol; ++j) x_lines[j] = x_lines[j - 1] + delr[j - 1];
  // Row 1 is the top row: the row lines are summed upwards from y = 0.
  y_lines[nrow] = 0.0;
  for (int i = nrow - 1; i >= 0; --i) y_lines[i] = y_lines[i + 1] + delc[i];

  // Counted in size_t: nrow + 1 in int overflows for the largest row count.
  grid.vertices.reserve((static_cast<std::size_t>(nrow) + 1) * (static_cast<std::size_t>(ncol) + 1));
  for (int i = 0; i <= nrow; ++i) {
    for (int j = 0; j <= ncol; ++j) grid.add_vertex(x_lines[j], y_lines[i]);
  }
  auto vertex = [&](std::int64_t i, std::int64_t j) {
    return grid.vertices[static_cast<std::size_t>(i * (ncol + 1) + j)];
  };

  for (std::int64_t k = 0; k < cell_total; ++k) {
    cls_cell* cell = cells[k];
    if (cell == nullptr || cell->node < 1 || cell->node > cell_total) {
      grid.record_error("Structured grid: cell " + std::to_string(k + 1) +
                            (cell == nullptr ? std::string(" does not exist.")
                                             : " has the node number " +
                                                   std::to_string(cell->node) +
                                                   ", outside the grid."),
                        action);
      return false;
    }
    const std::int64_t m = cell->node - 1;
    const std::int64_t r = (m % per_layer) / ncol;
    const std::int64_t c = m % ncol;
    point* tl = vertex(r, c);
    point* tr = vertex(r, c + 1);
    point* br = vertex(r + 1, c + 1);
    point* bl = vertex(r + 1, c);
    give_centre(cell, (tl->x + tr->x + br->x + bl->x) / 4.0, (tl->y + tr->y + br->y + bl->y) / 4.0);
    cell->set_polygon({tl, tr, br, bl, tl});
  }
  x_extent = x_lines[ncol];
  y_extent = y_lines[0];
  return true;
}

bool reject_gsf_v100(gsf_grid& grid, const std::string& /*file_name*/, double& x_extent,
                     double& y_extent) {
  return reject_grid(grid, x_extent, y_extent,
                     "Unsupported GSF format specified. kor-VANTEXI uses the GSF format first "
                     "documented in v.1.1.0 .",
                     "If the GSF file is truly v.1.0.0, convert using ravizAVERUV.exe. See "
                     "manual for details.");
}

bool reject_gsf_shapefile(gsf_grid& grid, const std::string& /*file_name*/, double& x_extent,
                          double& y_extent) {
  return reject_grid(grid, x_extent, y_extent, unsupported_format,
                     "See manual for details on how to convert a shapefile to the required GSF "
                     "format using ravizAVERUV.exe.");
}

bool reject_gsf_klugrid(gsf_grid& grid, const std::string& /*file_name*/, double& x_extent,
                        double& y_extent) {
  return reject_grid(grid, x_extent, y_extent, unsupported_format,
                     "See manual for details on how to convert a TESSLIN7 KLUGRID file to the "
                     "required GSF format using ravizAVERUV.exe.");
}

bool reject_gsf_gridmeta(gsf_grid& grid, const std::string& file_name, double& x_extent,
                         double& y_extent) {
  return reject_gsf_klugrid(grid, file_name, x_extent, y_extent);
}
