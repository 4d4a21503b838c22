// The FRAMEWORK example's GSF file written as users' tools write one, on the
// three kinds of grid file a FRAMEWORK model has, through the real
// kor-vantexi:
//   - the example's 140 cells on its DIS grid (as bundled), and on a DISV
//     and a DISU grid of the GSF file's vertices with the same connections,
//     heads and budget; each also with cells of 1 m and 100 m;
//   - a GSF file rotated, moved and rounded to decimals or to significant
//     digits by less than a thousandth of a cell's width is taken, and every
//     particle ends as on the same grid written at full precision where it
//     lies, placed alike;
//   - a GSF file whose cell has another area (a vertex moved by a tenth of a
//     cell, the grid scaled by 1.01), whose connected cells lie apart (two
//     cells swapped) or lie otherwise among each other (a row slid along
//     itself), or whose coordinates lose more than a thousandth of a cell
//     (1 m cells at map coordinates in 7 significant digits) is refused
//     naming both files, the cells, the areas, the gap or the places, and
//     the tolerance, where the example lies and at map coordinates alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/framework_files.h"
#include "example_variant.h"
#include "gsf_variant.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;
using framework_files::example_grid;
using framework_files::example_grid_name;

// The FRAMEWORK example on a grid kind with cells of a side.
struct example_layout {
  example_grid grid = example_grid::dis;
  double width = 10.0;
};

// Runs the FRAMEWORK example laid out as `on` says (the DIS grid of 10 m
// cells as bundled; any other written by the example's writer, the input's
// GRB_FILE naming it), with `gsf_edits` made to its GSF file and then, when
// `how` is given, the GSF file written again and the starting locations
// placed as `how` says.
tracker_run run_example_on(const temp_folder& folder, const example_layout& on,
                           const std::vector<tracker_edit>& gsf_edits, const std::optional<gsf_writing>& how) {
  std::vector<tracker_edit> edits;
  if (on.grid != example_grid::dis)
    edits.push_back(
        {"example.json", "../model/example.dis.grb", "../model/" + framework_files::example_grb_name(on.grid)});
  return run_tracker_variant(folder, tracker_example::framework, edits, [on, gsf_edits, how](const fs::path& f) {
    if (on.grid != example_grid::dis || on.width != 10.0)
      framework_files::write_example_model((f / "model").string(), {on.grid, on.width});
    for (const tracker_edit& edit : gsf_edits) EXPECT_EQ(apply_file_edit(f / edit.file, edit.from, edit.to), "");
    if (how) gsf_written("model/example.gsf", *how, "model/example_starts.shp")(f);
  });
}

// Every particle of the endpoint file in `folder`'s "out", placed back as
// `how` says, has moved with the example's uniform flow: along its row (y
// as it started, in the middle of its row) from the middle of the first
// column, x = width / 2 + v t with the pore velocity v = 0.004 x width per
// day, to where its last step ended. The rounding that the check lets
// through, a thousandth of a width at each coordinate, changes each cell's
// faces and so its velocity by up to a thousandth: the particle may lie off
// by a thousandth of a width and of the way it went.
void expect_moved_with_the_uniform_flow(const fs::path& folder, const gsf_writing& how, double width) {
  const output_file_contents ends = read_output_file((folder / "out/example_endpoints_ENDPOINT.bin").string());
  ASSERT_EQ(ends.records.size(), 5u);
  for (std::size_t r = 0; r < ends.records.size(); ++r) {
    SCOPED_TRACE("particle " + std::to_string(ends.integer(r, "PID")));
    const auto [x, y] = how.back(ends.real(r, "PX"), ends.real(r, "PY"));
    const double way = 0.004 * width * ends.real(r, "PTIME");
    const double tolerance = 1e-3 * (width + way);
    EXPECT_NEAR(x, width * 0.5 + way, tolerance);
    EXPECT_NEAR(y, width * (5.5 - static_cast<double>(r)), tolerance);
  }
}

// The run on the grid as written, at 17 digits and where it lies: once per
// grid kind and cell size, kept for the rest of the program, since every run
// on that grid is held to it.
const fs::path& reference_folder(const example_layout& on) {
  static std::map<std::pair<example_grid, double>, std::unique_ptr<temp_folder>> folders;
  std::unique_ptr<temp_folder>& folder = folders[{on.grid, on.width}];
  if (!folder) {
    folder = std::make_unique<temp_folder>();
    SCOPED_TRACE("the reference run on " + example_grid_name(on.grid));
    expect_tracker_success(run_example_on(*folder, on, {}, std::nullopt));
    expect_moved_with_the_uniform_flow(folder->path(), {}, on.width);
  }
  return folder->path();
}

// ---- Runs that must track

// A GSF file written as `how` says over the example of cells of `width`.
struct tracked_row {
  const char* title;
  double width;
  gsf_writing how;
};

void PrintTo(const tracked_row& row, std::ostream* os) { *os << row.title; }

// Each rounding moves a coordinate by half a unit of its last digit, which
// the check allows up to a thousandth of the cell's width (0.01 for 10 m
// cells, 0.1 for 100 m and 0.001 for 1 m):
std::vector<tracked_row> tracked_rows() {
  return {
      // 0.0005 of 0.01, once shared by the cells and once for each cell (the
      // neighbours' vertices then rounded alike from the same number).
      {"10 m cells at 30 degrees with 3 decimals", 10.0, {.angle = 30 * degree, .decimals = 3}},
      {"10 m cells at 30 degrees with 3 decimals and a vertex list per cell", 10.0,
       {.angle = 30 * degree, .decimals = 3, .vertices_per_cell = true}},
      // 0.005 of 0.01: half what the check allows, each area off by up to
      // half of what its rounding could make.
      {"10 m cells at 30 degrees moved by 1000 with 2 decimals", 10.0,
       {.angle = 30 * degree, .dx = 1000.0, .dy = 1000.0, .decimals = 2}},
      // Coordinates below 200: 0.00005 of 0.01.
      {"10 m cells at 30 degrees with 7 significant digits", 10.0, {.angle = 30 * degree, .significant = 7}},
      // Coordinates of 100 to 200 lose 0.0005 of 0.01.
      {"10 m cells at 45 degrees with 6 significant digits", 10.0, {.angle = 45 * degree, .significant = 6}},
      // Coordinates of 1000 to 2000, 0.0005 of 0.1; turned by one degree,
      // each row's edges climb 1.7 m across a cell.
      {"100 m cells at 1 degree with 7 significant digits", 100.0, {.angle = 1 * degree, .significant = 7}},
      {"100 m cells at 30 degrees moved by 1000 with 3 decimals", 100.0,
       {.angle = 30 * degree, .dx = 1000.0, .dy = 1000.0, .decimals = 3}},
      {"100 m cells at 45 degrees with 4 decimals", 100.0, {.angle = 45 * degree, .decimals = 4}},
      // 0.00005 of 0.001.
      {"1 m cells at 30 degrees with 4 decimals", 1.0, {.angle = 30 * degree, .decimals = 4}},
      // The grid's mirror image, turned and rounded: its cells lie among
      // each other as in the grid file, seen from the other side.
      {"10 m cells mirrored and turned by 30 degrees with 3 decimals", 10.0,
       {.angle = 30 * degree, .decimals = 3, .mirrored = true}},
  };
}

class GsfRoundingFrameworkTracks : public ::testing::TestWithParam<std::tuple<tracked_row, example_grid>> {};

// The run goes through, and each particle ends as on the same grid written
// at full precision where it lies: the same status, in the same cell once
// placed back, where the uniform flow took it by its end time (a capture
// ends where a step ends, which the rounding may move within the cell).
TEST_P(GsfRoundingFrameworkTracks, EveryParticleEndsAsOnTheGridWrittenInFull) {
  const auto& [row, grid] = GetParam();
  const example_layout on{grid, row.width};
  const fs::path& reference = reference_folder(on);
  temp_folder folder;
  const tracker_run run = run_example_on(folder, on, {}, row.how);
  expect_tracker_success(run);
  EXPECT_EQ(error_files(run.log), std::vector<std::string>{});
  expect_ends_as_bundled(folder.path(), reference, "example_endpoints_ENDPOINT.bin", row.how, row.width);
  expect_moved_with_the_uniform_flow(folder.path(), row.how, row.width);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GsfRoundingFrameworkTracks,
    ::testing::Combine(::testing::ValuesIn(tracked_rows()),
                       ::testing::Values(example_grid::dis, example_grid::disv, example_grid::disu)),
    [](const ::testing::TestParamInfo<std::tuple<tracked_row, example_grid>>& info) {
      return title_test_name(std::string(std::get<0>(info.param).title) + " on " +
                             example_grid_name(std::get<1>(info.param)));
    });

// ---- Runs that must be refused

// The map coordinates a refused GSF file is also written at: rotated by 30
// degrees and moved far from the origin, at 17 digits.
gsf_writing at_map_coordinates(gsf_writing how) {
  how.angle = 30 * degree;
  how.dx = 512345.678;
  how.dy = 4123456.789;
  return how;
}

std::string grb_file(example_grid grid) { return "../model/" + framework_files::example_grb_name(grid); }

// Cell n of the example as the messages name it: with its layer, row and
// column on the DIS grid; by its number alone on a grid of vertices of one
// layer.
std::string cell_text(example_grid grid, int n) {
  const std::string number = "cell " + std::to_string(n);
  if (grid != example_grid::dis) return number;
  return number + " (layer 1, row " + std::to_string((n - 1) / framework_files::example_columns + 1) + ", column " +
         std::to_string((n - 1) % framework_files::example_columns + 1) + ")";
}

// The refusal of cell n's area: `grid_tolerance` is the tolerance against
// DELR x DELC, `ring_tolerance` the one against a vertex ring of the GRB file.
std::function<std::string(example_grid)> area_refused(int n, const std::string& gsf_area,
                                                      const std::string& grid_area, const std::string& difference,
                                                      const std::string& grid_tolerance,
                                                      const std::string& ring_tolerance) {
  return [=](example_grid grid) {
    const bool dis = grid == example_grid::dis;
    return "The GSF file (../model/example.gsf) does not describe the cells of the GRB file (" + grb_file(grid) +
           "): " + cell_text(grid, n) + " has an area of " + gsf_area + " in the GSF file and of " + grid_area +
           " in the GRB file (" + (dis ? "DELR x DELC" : "the area of its vertices") + "), a difference of " +
           difference + ", more than rounding the numbers of both to a thousandth of the cell's width could make (" +
           (dis ? grid_tolerance : ring_tolerance) + ").";
  };
}

// The refusal of the gap between connected cells a and b.
std::function<std::string(example_grid)> gap_refused(int a, int b, const std::string& gap,
                                                     const std::string& tolerance) {
  return [=](example_grid grid) {
    return "The GSF file (../model/example.gsf) does not place the cells as the GRB file (" + grb_file(grid) +
           ") connects them: " + cell_text(grid, a) + " and " + cell_text(grid, b) +
           " are connected in the GRB file, but their outlines in the GSF file lie " + gap +
           " apart, more than rounding their coordinates to a thousandth of the cells' widths could open (" +
           tolerance + ").";
  };
}

// The refusal of cell b's place as seen from cell a, connected to it: the
// centroids `apart` apart in the GSF file and `grid_apart` in the GRB file,
// b `off` from where the GRB file puts it.
std::function<std::string(example_grid)> place_refused(int a, int b, const std::string& apart,
                                                       const std::string& grid_apart, const std::string& off,
                                                       const std::string& tolerance) {
  return [=](example_grid grid) {
    return "The GSF file (../model/example.gsf) does not lay the cells out as the GRB file (" + grb_file(grid) +
           ") does: " + cell_text(grid, a) + " and " + cell_text(grid, b) + ", connected in the GRB file, lie " +
           apart + " apart centre to centre in the GSF file and " + grid_apart +
           " in the GRB file; with the grid turned and moved as the GSF file places it, cell " + std::to_string(b) +
           " lies " + off + " from where the GRB file puts it as seen from cell " + std::to_string(a) +
           ", more than rounding the coordinates of both to a thousandth of the cells' widths could make (" +
           tolerance + ").";
  };
}

struct refused_row {
  std::string title;
  double width;
  std::vector<tracker_edit> gsf_edits;  // made before the GSF file is written again
  gsf_writing how;
  // The error's whole text on each grid kind.
  std::function<std::string(example_grid)> message;
};

void PrintTo(const refused_row& row, std::ostream* os) { *os << row.title; }

// The row where the example lies, and at map coordinates with the message
// `at_map` (whose tolerance may differ: see refused_rows).
std::vector<refused_row> here_and_at_map_coordinates(const refused_row& row,
                                                     const std::function<std::string(example_grid)>& at_map) {
  return {row, {row.title + " at map coordinates", row.width, row.gsf_edits, at_map_coordinates(row.how), at_map}};
}

// What rounding a ring's coordinates can make of its area depends on how
// the ring is turned: each coordinate rounded by r moves twice the area by
// r x (|x_next - x_prev| + |y_next - y_prev|) at each vertex. A square of
// side a has a diagonal from the previous to the next vertex at each: 2a at
// the grid's own angle, a x (|cos 30 - sin 30| + |cos 30 + sin 30|) = a x
// sqrt(3) turned by 30 degrees. So the map coordinates' tolerances are
// smaller than those where the example lies.
std::vector<refused_row> refused_rows() {
  std::vector<refused_row> rows;
  const auto add = [&rows](const std::vector<refused_row>& more) { rows.insert(rows.end(), more.begin(), more.end()); };
  // Vertex 22 moved from (0, 60) to (1, 60), a tenth of a cell: cell 1 (0
  // to 10, 60 to 70) loses the triangle of 1 x 10 / 2 = 5 at its south-west
  // corner. Its outline (0, 70), (10, 70), (10, 60), (1, 60) has the
  // perimeter 29 + sqrt(101) = 39.05, so the width 4 x 95 / 39.05 = 9.731.
  // From the previous vertex to the next one runs (9, 10), (10, -10),
  // (-9, -10) and (-10, 10), a spread of 19 + 20 + 19 + 20 = 78; turned by
  // 30 degrees (2.794, 13.160), (13.660, -3.660) and their opposites, 66.55.
  // Rounding each coordinate to 0.009731 moves the area by 9.731e-3 x 78 /
  // 2 = 0.3795, or by 9.731e-3 x 66.55 / 2 = 0.3238 at map coordinates.
  // DELR x DELC, each width rounded by 0.01, moves by 0.01 x 20 = 0.2: 0.58
  // or 0.52 together. The GRB file's own ring of a 10 m square (spread 80)
  // moves by 0.01 x 80 / 2 = 0.4: 0.78 or 0.72.
  add(here_and_at_map_coordinates({"a vertex moved by a tenth of a cell", 10.0,
                                   {{"model/example.gsf", "\n22 0 60\n", "\n22 1 60\n"}},
                                   {},
                                   area_refused(1, "95", "100", "5", "0.58", "0.78")},
                                  area_refused(1, "95", "100", "5", "0.52", "0.72")));
  // The GSF file scaled by 1.01: cell 1 is a square of side 10.1 in it, of
  // area 102.01, which rounding moves by 0.0101 x 4 x 20.2 / 2 = 0.408, or by
  // 0.0101 x 4 x 10.1 sqrt(3) / 2 = 0.353 at map coordinates; with the GRB
  // file's 0.2 or 0.4, 0.61 or 0.81, and 0.55 or 0.75.
  add(here_and_at_map_coordinates(
      {"the grid scaled by 1.01", 10.0, {}, {.scale = 1.01}, area_refused(1, "102.01", "100", "2.01", "0.61", "0.81")},
      area_refused(1, "102.01", "100", "2.01", "0.55", "0.75")));
  // Cells 22 and 23 swapped (the same areas): the outline numbered 22 lies
  // at column 3, 10 m east of cell 21, which the GRB file connects to cell
  // 22; two widths of 10 rounded by a thousandth in x and in y open
  // sqrt(2) x 0.01 x 2 = 0.028, however the grid is turned.
  const auto swapped = gap_refused(21, 22, "10", "0.028");
  add(here_and_at_map_coordinates(
      {"two cells swapped", 10.0,
       {cell_numbers_swapped("model/example.gsf", " 15 55 4 23 24 45 44 2 23 42 21", " 25 55 4 24 25 46 45 3 24 43 22",
                             "22", "23")},
       {},
       swapped},
      swapped));
  // Row 3 (cells 41 to 60) slid east along itself by half a cell, its
  // cells with vertices of their own: every area is kept, and each cell
  // still meets the cells it is connected to, along half a side. Seen from
  // cell 21, above it, cell 41 lies at (5, -10) instead of (0, -10),
  // 11.18 apart; the steps to row 4 slide back as far, so the fit keeps the
  // grid's own turn, and cell 41 lies 5 from where the GRB file puts it.
  // Rounding moves a centroid by up to 1e-3 x (2 sqrt(2) A / D + D), with
  // the cell's area A = 100 and the diagonal D of its box: 14.14 for a 10 m
  // square, 10 (cos 30 + sin 30) sqrt(2) = 19.32 turned by 30 degrees,
  // 0.0341 and 0.0340; for two centroids in either file four times that,
  // 0.14 either way.
  const auto slid = +[](int cell) { return std::make_pair(cell > 40 && cell <= 60 ? 5.0 : 0.0, 0.0); };
  add(here_and_at_map_coordinates({"a row slid along itself by half a cell", 10.0, {}, {.cell_shift = slid},
                                   place_refused(21, 41, "11.1803399", "10", "5", "0.14")},
                                  place_refused(21, 41, "11.1803399", "10", "5", "0.14")));
  // 1 m cells at map coordinates in 7 significant digits: x near 512345
  // keeps one decimal and y near 4123456 none, where the check allows
  // 0.001. Cell 1's corners (0, 7), (1, 7), (1, 6) and (0, 6) go to
  // (512342.178, 4123462.851), (512343.044, 4123463.351), (512343.544,
  // 4123462.485) and (512342.678, 4123461.985), written (512342.2,
  // 4123463), (512343.0, 4123463), (512343.5, 4123462), (512342.7,
  // 4123462): a parallelogram of two sides of 0.8, 1 apart, of area 0.8.
  // Its perimeter 1.6 + 2 sqrt(1.25) = 3.836 makes the width 0.8342, and its
  // spread is 1.3 + 2.3 + 1.3 + 2.3 = 7.2, so rounding moves its area by
  // 8.342e-4 x 7.2 / 2 = 0.0030; DELR x DELC of 1 m by 0.002 and the GRB
  // file's ring by 0.001 x 8 / 2 = 0.004: 0.005 or 0.007.
  rows.push_back({"1 m cells at map coordinates with 7 significant digits", 1.0, {},
                  at_map_coordinates({.significant = 7}), area_refused(1, "0.8", "1", "0.2", "0.005", "0.007")});
  return rows;
}

class GsfRoundingFrameworkRefuses : public ::testing::TestWithParam<std::tuple<refused_row, example_grid>> {};

// Refused with exit status 1, "Error(s)" naming the GSF file, and the
// message naming both files, the cell, the areas or the gap and the
// tolerance.
TEST_P(GsfRoundingFrameworkRefuses, NamingBothFilesTheCellAndTheTolerance) {
  const auto& [row, grid] = GetParam();
  temp_folder folder;
  const tracker_run run = run_example_on(folder, {grid, row.width}, row.gsf_edits, row.how);
  expect_tracker_error(run, {row.message(grid)});
  EXPECT_EQ(error_files(run.log), std::vector<std::string>{"../model/example.gsf"}) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GsfRoundingFrameworkRefuses,
    ::testing::Combine(::testing::ValuesIn(refused_rows()),
                       ::testing::Values(example_grid::dis, example_grid::disv, example_grid::disu)),
    [](const ::testing::TestParamInfo<std::tuple<refused_row, example_grid>>& info) {
      return title_test_name(std::get<0>(info.param).title + " on " + example_grid_name(std::get<1>(info.param)));
    });

}  // namespace
