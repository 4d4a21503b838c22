#include "cells/gsf_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "cells/cell.h"
#include "shell/large_pages.h"
#include "cells/parallel_build.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

// Lines that are read whole (comments and the tag line) hold at most this
// many characters; a longer one cannot be the tag line.
constexpr std::size_t max_line_length = 255;

// Words are kept to this many characters: a longer one cannot be a number.
constexpr std::size_t longest_word = 64;

// The most a file that is not a regular file (a device, a pipe) is read
// for: a grid of ten million cells takes about this much text.
constexpr std::size_t longest_unsized_file = std::size_t{1} << 30;

const char* const gsf_v110_tag = "kor-vantexiv110";
const char* const check_file_action = "Check file and try again.";
const char* const unsupported_format =
    "Unsupported GSF format specified. kor-VANTEXI uses the GSF format first documented in "
    "v.1.1.0.";

bool is_gsf_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Character reader over a whole file read into memory, counting lines for
// the messages. Numbers are words separated by white space, lines end at a
// line feed and a carriage return before it is not part of the line. A grid
// of a million cells is some hundred megabytes of text: it is read at once,
// so that a regular file can also be parsed on several threads (see
// read_regular_records).
class gsf_scanner {
 public:
  explicit gsf_scanner(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    open_ = in.is_open();
    if (!open_) return;
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(file_name, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(file_name, ec) : 0;
    constexpr std::size_t piece = std::size_t{1} << 20;
    // One piece more than the file, so that the read finding its end does
    // not move the text.
    if (regular && !ec) reserve_large(text_, static_cast<std::size_t>(size) + piece);
    for (;;) {
      const std::size_t used = text_.size();
      text_.resize(used + piece);
      in.read(text_.data() + used, static_cast<std::streamsize>(piece));
      text_.resize(used + static_cast<std::size_t>(in.gcount()));
      if (!in) break;
      // A device or a pipe has no size to go by, and one that never ends
      // (/dev/zero) would fill the memory: a text file holds no NUL byte,
      // and no grid file comes near the bound.
      if (regular) continue;
      if (std::memchr(text_.data() + used, '\0', text_.size() - used) != nullptr) {
        problem_ = "it is not a regular file, and it holds a NUL byte: it is not a text file.";
      } else if (text_.size() > longest_unsized_file) {
        problem_ = "it is not a regular file, and it runs on for more than " +
                   std::to_string(longest_unsized_file >> 20) + " MiB; no grid file is that long.";
      } else {
        continue;
      }
      text_.clear();
      break;
    }
  }

  // Why the file cannot be read as text ("" when it can).
  const std::string& problem() const { return problem_; }

  bool is_open() const { return open_; }
  int line() const { return line_; }
  const char* text() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  std::size_t position() const { return pos_; }

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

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
    const void* found = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
    if (found == nullptr) {
      pos_ = text_.size();
      return;
    }
    pos_ = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1;
    ++line_;
  }

  // The next word, after any white space (line ends included); false at the
  // end of the file.
  bool next_word(std::string& word) {
    word.clear();
    const std::size_t end = text_.size();
    while (pos_ < end && is_gsf_space(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ == end) return false;
    const std::size_t start = pos_;
    while (pos_ < end && !is_gsf_space(text_[pos_])) ++pos_;
    // A word longer than any number is kept short: it cannot parse anyway.
    word.assign(text_.data() + start, std::min(longest_word, pos_ - start));
    return true;
  }

 private:
  std::vector<char> text_;
  std::string problem_;
  bool open_ = false;
  std::size_t pos_ = 0;
  int line_ = 1;
};

std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

bool parse_int(std::string_view word, int& value) {
  const std::string_view text = without_plus(word);
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  return ec == std::errc() && ptr == last;
}

bool parse_real(std::string_view word, double& value) {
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
  // For a cell record: which cells the records before it described.
  const std::vector<bool>* described = nullptr;

  std::string text() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
  }
  // What a file that ends before this item lacks: a cell record lost in
  // the middle of the file makes it end before its last record, so the
  // first cell no record described is named.
  std::string lacking() const {
    if (described == nullptr) return {};
    const auto missing = std::find(described->begin(), described->end(), false);
    if (missing == described->end()) return {};
    return ", or lacks a record: none describes cell " + std::to_string(missing - described->begin() + 1);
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
  int line() const { return line_; }

 private:
  bool next(const gsf_item& what) {
    if (in_.next_word(word_)) {
      line_ = in_.line();
      return true;
    }
    return fail("the file ends before " + what.text() + "; it is truncated" + what.lacking() + ".");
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
  grid.records_beyond_cells = false;
}

bool reject_grid(gsf_grid& grid, double& x_extent, double& y_extent, const char* message,
                 const char* action) {
  start_grid(grid);
  x_extent = 0.0;
  y_extent = 0.0;
  grid.record_error(message, action, false);
  return false;
}

void give_centre(cls_cell* cell, double x, double y) { cell->set_centre(x, y); }


// The first two edges of a cell's outline that cross each other at a point
// inside both (by the places of their first vertices in the ring, edge i
// running from vertex i to vertex i + 1), or {n, n} when none do: such an
// outline has no inside, and the cells around it would claim the same
// ground. Edges that meet at a vertex, touch or lie along one line do not
// cross, so a side cut by the corner of a smaller cell keeps its outline.
// at(i) gives the x and y of vertex i of the n.
struct edge_pair {
  std::size_t first, second;
};
template <class Vertex>
edge_pair crossing_edges(std::size_t n, Vertex at) {
  const auto side = [](std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c) {
    const double turn = (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
    return turn > 0.0 ? 1 : turn < 0.0 ? -1 : 0;
  };
  for (std::size_t i = 0; i + 2 < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j + 1 == n) continue;  // the last edge ends where the first begins
      const auto a = at(i), b = at(i + 1), c = at(j), d = at((j + 1) % n);
      if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return {i, j};
    }
  return {n, n};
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
                          cls_cell* const* cells, const std::vector<point*>& vertex_points,
                          const std::vector<int>& vertex_lines, outline_records& out) {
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
    if (!reader.read_int(c, {"cell record %d of %d", record, cell_count, &described})) return false;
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
    const int* ring = out.vertex.data() + start;
    const auto vertex_at = [&](std::size_t i) {
      const point* v = vertex_points[static_cast<std::size_t>(ring[i])];
      return std::make_pair(v->x, v->y);
    };
    if (const edge_pair crossing = crossing_edges(static_cast<std::size_t>(n), vertex_at);
        crossing.first < static_cast<std::size_t>(n)) {
      const auto vertex_text = [&](std::size_t i) {
        const int v = ring[i % static_cast<std::size_t>(n)];
        return "vertex " + std::to_string(v + 1) + " (line " + std::to_string(vertex_lines[static_cast<std::size_t>(v)]) +
               ")";
      };
      const std::string at = reader.at_line();
      out.vertex.resize(start);
      out.neighbour.resize(start);
      return reader.fail("the outline of cell " + std::to_string(c) + at + " crosses itself: its edge from " +
                         vertex_text(crossing.first) + " to " + vertex_text(crossing.first + 1) +
                         " crosses its edge from " + vertex_text(crossing.second) + " to " +
                         vertex_text(crossing.second + 1) + ".");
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

// One line of a regular file: its words, found without copying.
class line_words {
 public:
  line_words(const char* at, const char* end) : at_(at), end_(end) {}

  // The next word of the line; false at the line's end or for a word too
  // long to be a number.
  bool next(std::string_view& word) {
    while (at_ < end_ && is_gsf_space(*at_)) ++at_;
    if (at_ == end_) return false;
    const char* start = at_;
    while (at_ < end_ && !is_gsf_space(*at_)) ++at_;
    word = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return word.size() <= longest_word;
  }
  bool next_int(int& value) {
    std::string_view word;
    return next(word) && parse_int(word, value);
  }
  bool next_real(double& value) {
    std::string_view word;
    return next(word) && parse_real(word, value);
  }
  bool blank() {
    while (at_ < end_ && is_gsf_space(*at_)) ++at_;
    return at_ == end_;
  }

 private:
  const char* at_;
  const char* end_;
};

// The end of the line that starts at `at`: its line feed, or the text's end.
const char* line_end(const char* at, const char* end) {
  const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
  return found == nullptr ? end : static_cast<const char*>(found);
}

bool blank_line(const char* at, const char* end) { return line_words(at, end).blank(); }

// The vertex and cell records of a regular file, one record a line (blank
// lines between them), read on several threads: the text is cut into pieces
// at line ends, the records of each piece are counted, and then each piece
// reads its own records, knowing from the counts which are vertices and
// which cells. On such a file the records are the ones a reading record by
// record finds. False for anything else (a record over several lines, a
// word that is not a number or out of range, a cell twice, too few
// records): the caller then reads record by record, which reports the
// first fault exactly. Records after the last cell are not looked at.
bool read_regular_records(const gsf_scanner& in, int vertex_count, int cell_count, cls_cell* const* cells,
                          std::size_t threads, std::vector<double>& vertex_x, std::vector<double>& vertex_y,
                          std::vector<outline_records>& parts, bool& beyond) {
  if (cell_count > 0 && cells == nullptr) return false;
  const char* const first = in.text() + in.position();
  const char* const end = in.text() + in.size();
  const std::size_t length = static_cast<std::size_t>(end - first);
  const std::size_t pieces = std::max<std::size_t>(1, std::min(threads, length / (std::size_t{1} << 20)));
  std::vector<const char*> cut(pieces + 1, end);
  cut[0] = first;
  for (std::size_t k = 1; k < pieces; ++k) {
    const char* at = std::max(cut[k - 1], first + k * (length / pieces));
    at = line_end(at, end);
    cut[k] = at == end ? end : at + 1;
  }
  const auto run = [pieces](auto&& body) {
    std::vector<std::future<void>> helpers;
    for (std::size_t k = 1; k < pieces; ++k) helpers.push_back(std::async(std::launch::async, body, k));
    body(std::size_t{0});
    for (std::future<void>& helper : helpers) helper.get();
  };

  std::vector<std::int64_t> counts(pieces, 0);
  run([&](std::size_t k) {
    std::int64_t count = 0;
    for (const char* at = cut[k]; at < cut[k + 1];) {
      const char* stop = line_end(at, cut[k + 1]);
      if (!blank_line(at, stop)) ++count;
      at = stop + 1;
    }
    counts[k] = count;
  });
  std::vector<std::int64_t> before(pieces, 0);
  for (std::size_t k = 1; k < pieces; ++k) before[k] = before[k - 1] + counts[k - 1];
  const std::int64_t vertices = vertex_count;
  const std::int64_t wanted = vertices + std::max(cell_count, 0);
  const std::int64_t records = before[pieces - 1] + counts[pieces - 1];
  if (records < wanted) return false;
  beyond = records > wanted;

  vertex_x.assign(static_cast<std::size_t>(vertices), 0.0);
  vertex_y.assign(static_cast<std::size_t>(vertices), 0.0);
  parts.assign(pieces, outline_records{});
  std::vector<char> regular(pieces, 1);
  run([&](std::size_t k) {
    outline_records& out = parts[k];
    std::int64_t record = before[k];
    for (const char* at = cut[k]; at < cut[k + 1] && record < wanted;) {
      const char* stop = line_end(at, cut[k + 1]);
      line_words words(at, stop);
      at = stop + 1;
      if (words.blank()) continue;
      bool ok = true;
      if (record < vertices) {
        int unused = 0;
        const std::size_t v = static_cast<std::size_t>(record);
        ok = words.next_int(unused) && words.next_real(vertex_x[v]) && words.next_real(vertex_y[v]);
      } else {
        int c = 0;
        double x = 0.0;
        double y = 0.0;
        int n = 0;
        ok = words.next_int(c) && c >= 1 && c <= cell_count && cells[c - 1] != nullptr && words.next_real(x) &&
             words.next_real(y) && words.next_int(n) && n >= 3;
        for (int i = 0; ok && i < n; ++i) {
          int v = 0;
          ok = words.next_int(v) && v >= 1 && v <= vertex_count;
          if (ok) out.vertex.push_back(v - 1);
        }
        for (int i = 0; ok && i < n; ++i) {
          int d = 0;
          ok = words.next_int(d);
          if (ok) out.neighbour.push_back(d);
        }
        if (ok) {
          out.cell.push_back(c - 1);
          out.centre_x.push_back(x);
          out.centre_y.push_back(y);
          out.first.push_back(out.vertex.size());
        }
      }
      if (!ok) {
        regular[k] = 0;
        return;
      }
      ++record;
    }
  });
  if (std::find(regular.begin(), regular.end(), 0) != regular.end()) return false;
  std::vector<bool> described(static_cast<std::size_t>(std::max(cell_count, 0)), false);
  for (const outline_records& part : parts) {
    for (const int c : part.cell) {
      if (described[static_cast<std::size_t>(c)]) return false;
      described[static_cast<std::size_t>(c)] = true;
    }
  }
  return true;
}

// Gives each recorded cell its centre, outline and edge neighbours: the
// parts side by side, a single part in blocks, on up to `threads` threads.
void give_outlines(const std::vector<outline_records>& parts, gsf_grid& grid, cls_cell* const* cells,
                   int cell_count, std::size_t threads) {
  // Each part's outlines in blocks of the grid's, a cell's at its record's
  // place, instead of heap blocks per cell.
  std::vector<gsf_grid::outline_storage> storage;
  for (const outline_records& part : parts) storage.push_back(grid.make_outlines(part.cell.size(), part.vertex.size()));
  const auto give = [&](const outline_records& records, std::size_t begin, std::size_t end) {
    std::vector<point*> ring;
    std::vector<cls_cell*> neighbours;
    const gsf_grid::outline_storage& at = storage[static_cast<std::size_t>(&records - parts.data())];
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
      point* centre = &at.centres[r];
      *centre = point(records.centre_x[r], records.centre_y[r]);
      // Ring r holds its edges' vertices and the closing entry.
      auto* outline = ::new (static_cast<polygon*>(at.polygons) + r) polygon(ring, at.rings + records.first[r] + r);
      cell->edge_neighbours.clear();
      cell->edge_neighbours.place(at.edge_links + records.first[r], records.first[r + 1] - records.first[r]);
      cell->set_placed_outline(centre, outline, ring, neighbours);
    }
  };
  if (parts.size() == 1) {
    for_each_block(threads, parts[0].cell.size(),
                   [&](std::size_t begin, std::size_t end) { give(parts[0], begin, end); });
    return;
  }
  std::vector<std::future<void>> helpers;
  for (std::size_t k = 1; k < parts.size(); ++k)
    helpers.push_back(std::async(std::launch::async, [&, k] { give(parts[k], 0, parts[k].cell.size()); }));
  if (!parts.empty()) give(parts[0], 0, parts[0].cell.size());
  for (std::future<void>& helper : helpers) helper.get();
}

}  // namespace

gsf_grid::~gsf_grid() {
  for (outline_block& block : outline_blocks) {
    auto* outlines = reinterpret_cast<polygon*>(block.polygons.get());
    for (std::size_t c = 0; c < block.cells; ++c) outlines[c].~polygon();
  }
}

gsf_grid::outline_storage gsf_grid::make_outlines(std::size_t cells, std::size_t edges) {
  outline_block& block = outline_blocks.emplace_back();
  block.centres = std::make_unique<point[]>(cells);
  block.polygons = std::make_unique_for_overwrite<std::byte[]>(cells * sizeof(polygon));
  block.rings = std::make_unique_for_overwrite<point*[]>(edges + cells);
  block.edge_links = std::make_unique_for_overwrite<cls_cell*[]>(edges);
  block.cells = cells;
  return {block.centres.get(), block.polygons.get(), block.rings.get(), block.edge_links.get()};
}

void gsf_grid::add_vertex(double x, double y) {
  // A full block is never grown (its points would move): the next one starts.
  if (vertex_blocks.empty() || vertex_blocks.back().size() == vertex_blocks.back().capacity()) {
    vertex_blocks.emplace_back();
    reserve_large(vertex_blocks.back(), vertex_blocks.size() == 1 ? 64 : vertex_block_size);
  }
  vertices.push_back(&vertex_blocks.back().emplace_back(x, y));
}

void gsf_grid::clear_vertices() {
  vertices.clear();
  vertex_blocks.clear();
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
  if (in.is_open() && !in.problem().empty()) {
    grid.record_error("GSF file \"" + file_name + "\": " + in.problem(), check_file_action);
    return false;
  }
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
  std::vector<double> vertex_x;
  std::vector<double> vertex_y;
  std::vector<outline_records> parts;
  // An outline that crosses itself is read again record by record, which
  // names the lines at fault.
  const auto no_outline_crosses = [&] {
    for (const outline_records& part : parts)
      for (std::size_t r = 0; r + 1 < part.first.size(); ++r) {
        const int* ring = part.vertex.data() + part.first[r];
        const std::size_t n = part.first[r + 1] - part.first[r];
        const auto vertex_at = [&](std::size_t i) {
          const auto v = static_cast<std::size_t>(ring[i]);
          return std::make_pair(vertex_x[v], vertex_y[v]);
        };
        if (crossing_edges(n, vertex_at).first < n) return false;
      }
    return true;
  };
  if (read_regular_records(in, vertex_count, cell_count, cells, threads, vertex_x, vertex_y, parts,
                           grid.records_beyond_cells) &&
      no_outline_crosses()) {
    reserve_large(grid.vertices, vertex_x.size());
    for (std::size_t k = 0; k < vertex_x.size(); ++k) {
      const double x = vertex_x[k];
      const double y = vertex_y[k];
      grid.add_vertex(x, y);
      if (x > largest_x) largest_x = x;
      if (y > largest_y) largest_y = y;
      if (x < smallest_x) smallest_x = x;
      if (y < smallest_y) smallest_y = y;
    }
    std::vector<double>().swap(vertex_x);
    std::vector<double>().swap(vertex_y);
    give_outlines(parts, grid, cells, cell_count, threads);
    x_extent = largest_x - smallest_x;
    y_extent = largest_y - smallest_y;
    return true;
  }
  parts.assign(1, outline_records{});

  // The list grows as records are read, so that a count larger than the file
  // costs no memory before the truncation is found.
  grid.vertices.reserve(static_cast<std::size_t>(std::min(vertex_count, 1 << 20)));
  std::vector<int> vertex_lines;
  vertex_lines.reserve(static_cast<std::size_t>(std::min(vertex_count, 1 << 20)));
  for (int k = 1; k <= vertex_count; ++k) {
    const gsf_item what{"vertex %d of %d", k, vertex_count};
    int unused = 0;
    double x = 0.0;
    double y = 0.0;
    if (!reader.read_int(unused, what) || !reader.read_real(x, what) ||
        !reader.read_real(y, what)) {
      return false;
    }
    vertex_lines.push_back(reader.line());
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
  const bool complete =
      read_outline_records(reader, in, vertex_count, cell_count, cells, grid.vertices, vertex_lines, parts[0]);
  give_outlines(parts, grid, cells, cell_count, threads);
  if (!complete) return false;
  std::string after;
  grid.records_beyond_cells = in.next_word(after);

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

ring_figures outline_figures(const polygon& outline) {
  const auto& ring = outline.ring;
  std::size_t n = ring.size();
  // An outline repeats its first vertex at its end: the ring's edges are
  // those of the n - 1 vertices before it.
  if (n > 1 && ring.front() == ring.back()) --n;
  return figures_of_ring(n, [&ring](std::size_t i) { return std::make_pair(ring[i]->x, ring[i]->y); });
}

resolved_area rectangle_area(double width, double height) {
  const double a = std::abs(width);
  const double b = std::abs(height);
  const double value = a * b;
  // Its width as a cell's: 4ab / 2(a + b). Each side rounded by r moves the
  // product by r (a + b).
  const double cell_width = a + b > 0.0 ? 2.0 * value / (a + b) : 0.0;
  return {value, grid_rounding_fraction * cell_width * (a + b) + 2.0 * std::numeric_limits<double>::epsilon() * value};
}

resolved_area given_area(double area) {
  const double value = std::abs(area);
  // A square's side s rounded by r s moves its area by 2 r s^2.
  return {value, (2.0 * grid_rounding_fraction + std::numeric_limits<double>::epsilon()) * value};
}

bool areas_differ(const resolved_area& a, const resolved_area& b) {
  return std::abs(a.value - b.value) > a.round_off + b.round_off;
}

double outline_width(const cls_cell& c) { return c.polygon != nullptr ? outline_figures(*c.polygon).width : 0.0; }

void grid_placement::add(double gx, double gy, double sx, double sy) {
  turned_dot += gx * sx + gy * sy;
  turned_cross += gx * sy - gy * sx;
  // The mirror image: (gx, -gy).
  mirrored_dot += gx * sx - gy * sy;
  mirrored_cross += gx * sy + gy * sx;
}

void grid_placement::settle() {
  // The turn by the angle atan2(cross, dot) leaves the least sum of squares
  // of the differences, and of the two images the one with the larger
  // hypot(dot, cross).
  const double turned = std::hypot(turned_dot, turned_cross);
  const double of_mirror = std::hypot(mirrored_dot, mirrored_cross);
  mirrored = of_mirror > turned;
  const double dot = mirrored ? mirrored_dot : turned_dot;
  const double cross = mirrored ? mirrored_cross : turned_cross;
  const double size = std::max(turned, of_mirror);
  if (!(size > 0.0) || !std::isfinite(size)) {
    mirrored = false;
    cosine = 1.0;
    sine = 0.0;
    return;
  }
  cosine = dot / size;
  sine = cross / size;
}

std::pair<double, double> grid_placement::place(double gx, double gy) const {
  if (mirrored) gy = -gy;
  return {cosine * gx - sine * gy, sine * gx + cosine * gy};
}

double centroid_round_off(const cls_cell& c, double area) {
  const double dx = c.max_x - c.min_x, dy = c.max_y - c.min_y;
  const double diameter = std::sqrt(dx * dx + dy * dy);
  if (!(diameter > 0.0)) return 0.0;
  return grid_rounding_fraction * (2.0 * std::sqrt(2.0) * area / diameter + diameter);
}

bool outline_centroid(const cls_cell& c, double& x, double& y, double& area) {
  if (c.polygon == nullptr) return false;
  const auto& ring = c.polygon->ring;
  std::size_t n = ring.size();
  if (n > 1 && ring.front() == ring.back()) --n;
  if (n < 3) return false;
  // As figures_of_ring finds it.
  const double x0 = ring[0]->x, y0 = ring[0]->y;
  double twice = 0.0, moment_x = 0.0, moment_y = 0.0;
  double x1 = 0.0, y1 = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    const point& next = *ring[i == n ? 0 : i];
    const double x2 = next.x - x0, y2 = next.y - y0;
    const double cross = x1 * y2 - x2 * y1;
    twice += cross;
    moment_x += (x1 + x2) * cross;
    moment_y += (y1 + y2) * cross;
    x1 = x2;
    y1 = y2;
  }
  if (twice == 0.0 || !std::isfinite(twice)) return false;
  x = x0 + moment_x / (3.0 * twice);
  y = y0 + moment_y / (3.0 * twice);
  area = std::abs(twice) / 2.0;
  return true;
}

namespace {

// The distance from (px, py) to the segment from (ax, ay) to (bx, by).
double point_segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

int turn_sign(const point& a, const point& b, const point& c) {
  const double turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return turn > 0.0 ? 1 : turn < 0.0 ? -1 : 0;
}

// The distance between the segments ab and cd: 0 when they cross.
double segment_distance(const point& a, const point& b, const point& c, const point& d) {
  if (turn_sign(a, b, c) * turn_sign(a, b, d) < 0 && turn_sign(c, d, a) * turn_sign(c, d, b) < 0) return 0.0;
  return std::min({point_segment_distance(a.x, a.y, c.x, c.y, d.x, d.y),
                   point_segment_distance(b.x, b.y, c.x, c.y, d.x, d.y),
                   point_segment_distance(c.x, c.y, a.x, a.y, b.x, b.y),
                   point_segment_distance(d.x, d.y, a.x, a.y, b.x, b.y)});
}

double largest_coordinate(const cls_cell& c) {
  return std::max({std::abs(c.min_x), std::abs(c.max_x), std::abs(c.min_y), std::abs(c.max_y)});
}

}  // namespace

bool within_rounding_of(const cls_cell& c, double x, double y) {
  if (c.covers(x, y)) return true;
  if (c.polygon == nullptr || !std::isfinite(x) || !std::isfinite(y)) return false;
  const auto& ring = c.polygon->ring;
  const std::size_t n = ring.size() > 1 && ring.front() == ring.back() ? ring.size() - 1 : ring.size();
  const double reach = std::sqrt(2.0) * grid_rounding_fraction * outline_width(c);
  for (std::size_t i = 0; i < n; ++i) {
    const point& p = *ring[i];
    const point& q = *ring[(i + 1) % n];
    if (point_segment_distance(x, y, p.x, p.y, q.x, q.y) <= reach) return true;
  }
  return false;
}

double outline_gap(const cls_cell& a, const cls_cell& b, double& tolerance) {
  tolerance = 0.0;
  if (a.polygon == nullptr || b.polygon == nullptr) return 0.0;
  const auto& ring_a = a.polygon->ring;
  const auto& ring_b = b.polygon->ring;
  if (ring_a.size() < 2 || ring_b.size() < 2) return 0.0;
  // Neighbours of one grid file share its vertices: the common case costs
  // a few comparisons.
  const double box_gap = std::max({a.min_x - b.max_x, b.min_x - a.max_x, a.min_y - b.max_y, b.min_y - a.max_y});
  if (box_gap <= 0.0) {
    for (const point* p : ring_a)
      for (const point* q : ring_b)
        if (p == q) return 0.0;
  }
  tolerance = std::sqrt(2.0) * grid_rounding_fraction * (outline_width(a) + outline_width(b)) +
              std::numeric_limits<double>::epsilon() * (largest_coordinate(a) + largest_coordinate(b));
  // The rings are closed (the last entry repeats the first), or closed here.
  const auto edge_count = [](const auto& ring) { return ring.front() == ring.back() ? ring.size() - 1 : ring.size(); };
  const std::size_t na = edge_count(ring_a);
  const std::size_t nb = edge_count(ring_b);
  double gap = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < na; ++i) {
    const point& p = *ring_a[i];
    const point& q = *ring_a[(i + 1) % na];
    for (std::size_t j = 0; j < nb; ++j) {
      gap = std::min(gap, segment_distance(p, q, *ring_b[j], *ring_b[(j + 1) % nb]));
      if (gap <= tolerance) return gap;
    }
  }
  // Apart edges and yet overlapping: one lies inside the other.
  if (b.polygon->covers(ring_a[0]->x, ring_a[0]->y) || a.polygon->covers(ring_b[0]->x, ring_b[0]->y)) return 0.0;
  return gap;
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
