#pragma once

// A bundled example's GSF file written again as users' tools write one:
// placed elsewhere (scaled, rotated about the origin, moved), its numbers
// rounded to a number of significant digits or of decimals, its vertices
// shared by the cells or listed again for each cell; the starting locations
// of a shapefile placed alike (at full precision). Two of its cells swapped.
// And the check that a run on such a grid ends as the bundled run ends,
// placed alike.
//
//   const gsf_writing at_30_3dp{.angle = 30 * degree, .decimals = 3};
//   run_tracker_variant(folder, tracker_example::framework, {},
//                       gsf_written("model/example.gsf", at_30_3dp, "model/example_starts.shp"));

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <shapefil.h>

#include "file_edit.h"
#include "support/output_reader.h"
#include "tracker_variant.h"

namespace sim_test {

inline constexpr double degree = 0.017453292519943295;

struct gsf_writing {
  double scale = 1.0;  // about the origin, before the rotation
  double angle = 0.0;  // radians, counter-clockwise about the origin
  double dx = 0.0;     // then moved by (dx, dy)
  double dy = 0.0;
  int significant = 17;   // significant digits of each coordinate ...
  int decimals = -1;      // ... or, when 0 or more, this many decimals
  bool vertices_per_cell = false;  // each cell record with vertices of its own
  bool mirrored = false;           // y turned to -y first: the grid's mirror image
  // When given, the outline and centre of cell c (by its number) are moved
  // by cell_shift(c) before they are placed; each cell then has vertices of
  // its own.
  std::pair<double, double> (*cell_shift)(int) = nullptr;

  std::pair<double, double> operator()(double x, double y) const {
    x *= scale;
    y *= mirrored ? -scale : scale;
    return {dx + std::cos(angle) * x - std::sin(angle) * y, dy + std::sin(angle) * x + std::cos(angle) * y};
  }
  // Back from the placed coordinates to the example's own.
  std::pair<double, double> back(double x, double y) const {
    x -= dx;
    y -= dy;
    const double turned_y = (-std::sin(angle) * x + std::cos(angle) * y) / scale;
    return {(std::cos(angle) * x + std::sin(angle) * y) / scale, mirrored ? -turned_y : turned_y};
  }
  std::string number(double v) const {
    char text[64];
    if (decimals >= 0)
      std::snprintf(text, sizeof text, "%.*f", decimals, v);
    else
      std::snprintf(text, sizeof text, "%.*g", significant, v);
    return text;
  }
};

// Moves the points of the shapefile `shp` (a path) by `where`, at full
// precision, their attributes kept.
inline void place_start_points(const std::filesystem::path& shp, const gsf_writing& where) {
  SHPHandle file = SHPOpen(shp.string().c_str(), "r+b");
  ASSERT_NE(file, nullptr) << shp;
  int count = 0;
  SHPGetInfo(file, &count, nullptr, nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    SHPObject* point = SHPReadObject(file, i);
    const auto [x, y] = where(point->padfX[0], point->padfY[0]);
    SHPObject* moved = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    SHPWriteObject(file, i, moved);
    SHPDestroyObject(moved);
    SHPDestroyObject(point);
  }
  SHPClose(file);
}

// The GSF file `gsf` (relative to the folder) written again as `how` says,
// and, when `starts` is given, the points of that shapefile placed alike.
inline std::function<void(const std::filesystem::path&)> gsf_written(const std::string& gsf, const gsf_writing& how,
                                                                     const std::string& starts = "") {
  return [gsf, how, starts](const std::filesystem::path& folder) {
    std::istringstream in(read_whole_file(folder / gsf));
    std::vector<std::string> head;  // comments and the tag line
    std::string line;
    while (std::getline(in, line) && !line.empty() && line[0] == '#') head.push_back(line);
    head.push_back(line);  // the tag line
    std::getline(in, line);
    const int vertex_count = std::stoi(line);
    std::vector<std::pair<double, double>> vertices;
    for (int k = 0; k < vertex_count && std::getline(in, line); ++k) {
      std::istringstream words(line);
      int number = 0;
      double x = 0.0, y = 0.0;
      words >> number >> x >> y;
      vertices.push_back({x, y});
    }
    ASSERT_EQ(static_cast<int>(vertices.size()), vertex_count) << gsf;
    std::ostringstream cells;
    std::ostringstream vertex_lines;
    int written = 0;
    // (x, y) of the example moved by `shift` and placed.
    const auto write_vertex = [&](const std::pair<double, double>& v, std::pair<double, double> shift) {
      const auto [x, y] = how(v.first + shift.first, v.second + shift.second);
      vertex_lines << ++written << ' ' << how.number(x) << ' ' << how.number(y) << '\n';
      return written;
    };
    const bool per_cell = how.vertices_per_cell || how.cell_shift != nullptr;
    if (!per_cell)
      for (const auto& v : vertices) write_vertex(v, {0.0, 0.0});
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
      if (w.size() < 4) continue;
      const std::pair<double, double> shift =
          how.cell_shift != nullptr ? how.cell_shift(std::stoi(w[0])) : std::make_pair(0.0, 0.0);
      const auto [cx, cy] = how(std::stod(w[1]) + shift.first, std::stod(w[2]) + shift.second);
      const int n = std::stoi(w[3]);
      cells << w[0] << ' ' << how.number(cx) << ' ' << how.number(cy) << ' ' << n;
      for (int i = 0; i < n; ++i) {
        const int v = std::stoi(w[4 + static_cast<std::size_t>(i)]);
        cells << ' ' << (per_cell ? write_vertex(vertices.at(static_cast<std::size_t>(v - 1)), shift) : v);
      }
      for (std::size_t k = 4 + static_cast<std::size_t>(n); k < w.size(); ++k) cells << ' ' << w[k];
      cells << '\n';
    }
    std::ofstream out(folder / gsf, std::ios::binary | std::ios::trunc);
    for (const std::string& h : head) out << h << '\n';
    out << written << '\n' << vertex_lines.str() << cells.str();
    if (!starts.empty()) place_start_points(folder / starts, how);
  };
}

// Cells `a` and `b` of a GSF file change numbers in their records: each
// outline then stands where the other cell lies.
inline tracker_edit cell_numbers_swapped(const std::string& gsf, const std::string& record_a,
                                         const std::string& record_b, const std::string& number_a,
                                         const std::string& number_b) {
  // Both at once through one edit of the two records, which follow each
  // other in the file.
  return {gsf, "\n" + number_a + record_a + "\n" + number_b + record_b + "\n",
          "\n" + number_b + record_a + "\n" + number_a + record_b + "\n"};
}

// A run on a grid written as `how` says ends as the bundled run ends: for
// every particle of the endpoint file `name` (relative to the folders'
// "out"), the same status, and an end point that, placed back, lies in the
// bundled end point's cell of a regular grid of `cell` m squares whose
// lower-left corner is at the origin (within a hundredth of a cell: a
// capture at a step's end may lie on a face). The time of a capture is
// where its step ends, which the grid's rounding may move within the cell.
// This form compares files read already (`name` for the report), record r
// of `ends` with record r of `expected`.
inline void expect_ends_as_bundled(const output_file_contents& ends, const output_file_contents& expected,
                                   const std::string& name, const gsf_writing& how, double cell) {
  ASSERT_EQ(ends.records.size(), expected.records.size()) << name;
  for (std::size_t r = 0; r < ends.records.size(); ++r) {
    SCOPED_TRACE(name + ", particle " + std::to_string(expected.integer(r, "PID")));
    EXPECT_EQ(ends.integer(r, "PID"), expected.integer(r, "PID"));
    EXPECT_EQ(ends.text(r, "PTERM"), expected.text(r, "PTERM"));
    const double column = std::floor(expected.real(r, "PX") / cell);
    const double row = std::floor(expected.real(r, "PY") / cell);
    const auto [x, y] = how.back(ends.real(r, "PX"), ends.real(r, "PY"));
    const double margin = 0.01 * cell;
    EXPECT_GE(x, column * cell - margin);
    EXPECT_LE(x, (column + 1) * cell + margin);
    EXPECT_GE(y, row * cell - margin);
    EXPECT_LE(y, (row + 1) * cell + margin);
  }
}

// The folders' runs: `variant` against `bundled`.
inline void expect_ends_as_bundled(const std::filesystem::path& variant, const std::filesystem::path& bundled,
                                   const std::string& name, const gsf_writing& how, double cell) {
  expect_ends_as_bundled(read_output_file((variant / "out" / name).string()),
                         read_output_file((bundled / "out" / name).string()), name, how, cell);
}

// The last record of each particle of a particle output file (a pathline
// file's end of each path), in the order of the particles' ids.
inline output_file_contents last_records(output_file_contents file) {
  std::map<std::int32_t, std::size_t> last;
  for (std::size_t r = 0; r < file.records.size(); ++r) last[file.integer(r, "PID")] = r;
  std::vector<std::vector<output_file_contents::value>> kept;
  for (const auto& [pid, r] : last) kept.push_back(file.records[r]);
  file.records = std::move(kept);
  return file;
}

}  // namespace sim_test
