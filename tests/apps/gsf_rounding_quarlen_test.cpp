// The GSF check on both grid kinds of a QUARLEN-ZEB model, through the real
// programs: zeb-transport runs the simulator example (examples/simulator) on
// its layered grid (DIS) or on the same grid written as an unstructured one
// (DISU), with cells of 100 m as bundled or scaled to 10 m or 1 m; then
// kor-vantexi tracks its six particles on the GSF file written again as
// users' tools write one (rotated, moved, rounded), or refuses a GSF file of
// another grid.
//   - The DISU model is the DIS model: zeb-transport writes the same heads.
//   - A grid whose numbers are rounded well within a thousandth of its
//     cells' width tracks: every particle ends as on the unrounded,
//     unturned grid of the same kind and cell size, placed alike. Scaling
//     changes the flow (the wells pump as much from smaller cells), so each
//     size is its own reference.
//   - A GSF file of another grid (a vertex a tenth of a cell off, the grid
//     scaled by 1.01, two cells swapped, on the DIS grid a row slid along
//     itself, 1 m cells at map coordinates written with 7 significant
//     digits) is refused with exit status 1, naming both files, the first
//     cell at fault, both areas, the gap or the places, and the rounding
//     allowed, at its own place or at map coordinates.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "gsf_variant.h"
#include "quarlen_grid_kinds.h"
#include "support/output_reader.h"
#include "support/simulator_outputs.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;

const std::string gsf = "simulator/example.gsf";
const std::string starts = "simulator/example_starts.shp";
const std::string endpoints = "simulator_endpoints_ENDPOINT.bin";
const std::string pathlines = "simulator_forward_PATHLINE.bin";

// Map coordinates: turned by 30 degrees and moved to those of a national
// grid, written with 17 significant digits.
const gsf_writing map_place{.angle = 30.0 * degree, .dx = 512345.678, .dy = 4123456.789};

// The example laid out in `folder` with its model on `kind` with cells
// `cell` m wide, and the simulator's run on it.
std::string lay_out(const temp_folder& folder, grid_kind kind, double cell) {
  return prepare_tracker_example(folder, tracker_example::simulator, simulator_grid(kind, cell));
}

// ---- The unstructured model is the layered one

// At every saved step zeb-transport's heads of the DISU model are those of
// the DIS model (within ten times the solver's head closure of 1e-6; the
// layer is confined, so the flow equations are the same numbers in another
// order), for 100 m cells and for 1 m cells.
TEST(QuarlenGridKinds, UnstructuredModelHasTheHeadsOfTheLayeredModel) {
  for (const double cell : {100.0, 1.0}) {
    SCOPED_TRACE(std::to_string(cell) + " m cells");
    temp_folder dis, disu;
    ASSERT_EQ(lay_out(dis, grid_kind::dis, cell), "");
    ASSERT_EQ(lay_out(disu, grid_kind::disu, cell), "");
    const std::vector<saved_array> layered = read_saved_arrays((dis.path() / "out/example.hds").string());
    const std::vector<saved_array> unstructured = read_saved_arrays((disu.path() / "out/example.hds").string());
    // One steady step and the five of the transient period.
    ASSERT_EQ(layered.size(), 6u);
    ASSERT_EQ(unstructured.size(), layered.size());
    for (std::size_t r = 0; r < layered.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r + 1));
      EXPECT_EQ(layered[r].text, "            HEAD");
      EXPECT_EQ(unstructured[r].text, "           HEADU");
      EXPECT_EQ(unstructured[r].step, layered[r].step);
      EXPECT_EQ(unstructured[r].period, layered[r].period);
      EXPECT_EQ(unstructured[r].totim, layered[r].totim);
      ASSERT_EQ(layered[r].values.size(), 600u);
      ASSERT_EQ(unstructured[r].values.size(), 600u);
      for (std::size_t n = 0; n < 600; ++n) EXPECT_NEAR(unstructured[r].values[n], layered[r].values[n], 1e-5) << n;
    }
  }
}

// ---- Grids that track

struct tracking_row {
  const char* title;
  double cell;          // the model's cells, m
  gsf_writing writing;  // turned, moved and rounded; scaled to the cells by the test
};

void PrintTo(const tracking_row& row, std::ostream* os) { *os << row.title; }

// The rounding of each row against the thousandth of a cell's width
// allowed: 10 m cells with 3 decimals 0.0005 of 0.01; with 2 decimals
// 0.005; with 7 significant digits (x up to 300) 0.00005; at 45 degrees
// with 6 (coordinates up to 360) 0.0005. 100 m cells: 0.0005 (1 degree,
// 7 digits of up to 3000; 3 decimals) or 0.00005 of 0.1. 1 m cells with 4
// decimals: 0.00005 of 0.001.
const tracking_row tracking_rows[] = {
    {"10 m cells at 30 degrees with 3 decimals", 10.0, {.angle = 30.0 * degree, .decimals = 3}},
    {"10 m cells at 30 degrees with 3 decimals and a vertex list per cell", 10.0,
     {.angle = 30.0 * degree, .decimals = 3, .vertices_per_cell = true}},
    {"10 m cells moved by 1000 with 2 decimals", 10.0, {.dx = 1000.0, .dy = 1000.0, .decimals = 2}},
    {"10 m cells with 7 significant digits", 10.0, {.significant = 7}},
    {"10 m cells at 45 degrees with 6 significant digits", 10.0, {.angle = 45.0 * degree, .significant = 6}},
    {"100 m cells at 1 degree with 7 significant digits", 100.0, {.angle = 1.0 * degree, .significant = 7}},
    {"100 m cells at 30 degrees moved by 1000 with 3 decimals", 100.0,
     {.angle = 30.0 * degree, .dx = 1000.0, .dy = 1000.0, .decimals = 3}},
    {"100 m cells at 45 degrees with 4 decimals", 100.0, {.angle = 45.0 * degree, .decimals = 4}},
    {"1 m cells at 30 degrees with 4 decimals", 1.0, {.angle = 30.0 * degree, .decimals = 4}},
};

class QuarlenRoundedGrid : public ::testing::TestWithParam<std::tuple<tracking_row, grid_kind>> {};

// Both simulations (the pathlines with the dopri integrator, the endpoints
// with step doubling) go through, and each particle ends as on the grid of
// the same kind and cell size written at full precision where it lies:
// the same status, in the same cell once placed back.
TEST_P(QuarlenRoundedGrid, EveryParticleEndsAsOnTheUnroundedGrid) {
  const auto& [row, kind] = GetParam();
  gsf_writing how = row.writing;
  how.scale = row.cell / 100.0;
  temp_folder reference, variant;
  const tracker_run unrounded = run_prepared_tracker(reference, lay_out(reference, kind, row.cell), {},
                                                     gsf_written(gsf, {.scale = how.scale}, starts));
  const tracker_run rounded =
      run_prepared_tracker(variant, lay_out(variant, kind, row.cell), {}, gsf_written(gsf, how, starts));
  ASSERT_NO_FATAL_FAILURE(expect_tracker_success(unrounded));
  ASSERT_NO_FATAL_FAILURE(expect_tracker_success(rounded));
  EXPECT_EQ(read_output_file((reference.path() / "out" / endpoints).string()).records.size(), 6u);
  // Placed back into the reference's coordinates, which are scaled already.
  const gsf_writing placed{.angle = how.angle, .dx = how.dx, .dy = how.dy};
  expect_ends_as_bundled(variant.path(), reference.path(), endpoints, placed, row.cell);
  expect_ends_as_bundled(last_records(read_output_file((variant.path() / "out" / pathlines).string())),
                         last_records(read_output_file((reference.path() / "out" / pathlines).string())),
                         pathlines, placed, row.cell);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuarlenRoundedGrid,
                         ::testing::Combine(::testing::ValuesIn(tracking_rows),
                                            ::testing::Values(grid_kind::dis, grid_kind::disu)));

// ---- GSF files of another grid

// The grid file the refusals name, with the cell's place on a layered grid.
std::string grid_file(grid_kind kind) {
  return kind == grid_kind::dis ? "DIS file (../simulator/example.dis)" : "DISU file (../simulator/example.disu)";
}
std::string place(grid_kind kind, int row, int column) {
  return kind == grid_kind::dis ? " (layer 1, row " + std::to_string(row) + ", column " + std::to_string(column) + ")"
                                : "";
}

// Cell 1's area refused: `gsf_area` in the GSF file against `grid_area`,
// their difference and the rounding allowed, as the texts of the message.
std::string area_refusal(grid_kind kind, const std::string& gsf_area, const std::string& grid_area,
                         const std::string& difference, const std::string& allowed) {
  return "The GSF file (../simulator/example.gsf) does not describe the cells of the " + grid_file(kind) + ": cell 1" +
         place(kind, 1, 1) + " has an area of " + gsf_area + " in the GSF file and of " + grid_area + " in the " +
         grid_kind_name(kind) + " file (" + (kind == grid_kind::dis ? "DELR x DELC" : "AREA") +
         "), a difference of " + difference +
         ", more than rounding the numbers of both to a thousandth of the cell's width could make (" + allowed + ").";
}

// Cells 21 and 22 (row 1, columns 21 and 22) refused as lying 100 apart.
std::string gap_refusal(grid_kind kind) {
  return "The GSF file (../simulator/example.gsf) does not place the cells as the " + grid_file(kind) +
         " connects them: cell 21" + place(kind, 1, 21) + " and cell 22" + place(kind, 1, 22) +
         " are connected in the " + grid_kind_name(kind) +
         " file, but their outlines in the GSF file lie 100 apart, more than rounding their coordinates to a "
         "thousandth of the cells' widths could open (0.28).";
}

// Cells 22 and 23 of the GSF file change numbers: the outline numbered 22
// lies 100 east of cell 21, which the grid connects to cell 22.
const tracker_edit cells_22_and_23_swapped{gsf,
                                           "\n22 2150 1950 4 22 23 54 53 0 23 52 21\n"
                                           "23 2250 1950 4 23 24 55 54 0 24 53 22\n",
                                           "\n23 2150 1950 4 22 23 54 53 0 23 52 21\n"
                                           "22 2250 1950 4 23 24 55 54 0 24 53 22\n"};

// Vertex 32, the south-west corner of cell 1 (100 m square, x 0 to 100, y
// 1900 to 2000), moved from (0, 1900) to (10, 1900), a tenth of a cell.
const tracker_edit vertex_32_moved{gsf, "\n32 0 1900\n", "\n32 10 1900\n"};

std::vector<tracker_row> refusal_rows() {
  static std::deque<std::string> titles;  // the rows' titles, each kind's own
  gsf_writing map_scaled = map_place;
  map_scaled.scale = 1.01;
  gsf_writing map_1m_7_digits = map_place;
  map_1m_7_digits.scale = 0.01;
  map_1m_7_digits.significant = 7;
  std::vector<tracker_row> rows;
  for (const grid_kind kind : {grid_kind::dis, grid_kind::disu}) {
    const auto row = [&](const std::string& title, double cell, std::vector<tracker_edit> edits,
                         const gsf_writing& how, const std::string& message) {
      titles.push_back(std::string(grid_kind_name(kind)) + ": " + title);
      rows.push_back({titles.back().c_str(), tracker_example::simulator, std::move(edits),
                      gsf_written(gsf, how, starts), 1, {message}, "../simulator/example.gsf", 1,
                      simulator_grid(kind, cell)});
    };
    // Cell 1 with vertex 32 moved keeps the outline (0, 2000), (100, 2000),
    // (100, 1900), (10, 1900): a trapezoid of 100 x (100 + 90) / 2 = 9500,
    // perimeter 290 + sqrt(100^2 + 10^2) = 390.50, width 4 x 9500 / 390.50
    // = 97.31. Each coordinate rounded by 1e-3 of that moves twice the area
    // by 0.09731 x (|dx| + |dy|) of the vertices either side, (90, 100),
    // (100, -100) and their opposites: 780 in all, 37.95 of area. The grid
    // file's 10000 rounds by 2e-3 of it, 20, as DELR x DELC (each width by
    // 1e-3 of itself) or as AREA (a square's, its side so rounded): 58.
    // Turned by 30 degrees those differences become (27.94, 131.60) and
    // (136.60, -36.60) and their opposites, 665.50 in all: 32.38 + 20 = 52.
    row("a vertex moved by a tenth of a cell is refused", 100.0, {vertex_32_moved}, {},
        area_refusal(kind, "9500", "10000", "500", "58"));
    row("a vertex moved by a tenth of a cell is refused at map coordinates", 100.0, {vertex_32_moved}, map_place,
        area_refusal(kind, "9500", "10000", "500", "52"));
    // Scaled by 1.01 (the starting locations left as they are): cell 1 is a
    // square of side a = 101, 10201. The differences of the vertices either
    // side of each of its corners are its diagonals, |dx| + |dy| = 2a, so
    // its round-off is 1e-3 a x 8a / 2 = 4e-3 a^2 = 40.8; turned by 30
    // degrees each diagonal gives 2a cos 30: 35.3. With the grid's 20: 61
    // and 55.
    row("the grid scaled by 1.01 is refused", 100.0, {}, {.scale = 1.01},
        area_refusal(kind, "10201", "10000", "201", "61"));
    row("the grid scaled by 1.01 is refused at map coordinates", 100.0, {}, map_scaled,
        area_refusal(kind, "10201", "10000", "201", "55"));
    // Two cells swapped keep every area; the outlines of cells 21 and 22
    // lie a cell apart, more than sqrt(2) x 1e-3 x (100 + 100) = 0.28,
    // wherever the grid is placed.
    row("two cells swapped are refused", 100.0, {cells_22_and_23_swapped}, {}, gap_refusal(kind));
    row("two cells swapped are refused at map coordinates", 100.0, {cells_22_and_23_swapped}, map_place,
        gap_refusal(kind));
    // Row 3 (cells 61 to 90) slid east along itself by half a cell, its
    // cells with vertices of their own: every area and every contact holds
    // (along half a side), but seen from cell 31, above it, cell 61 lies
    // at (50, -100) instead of (0, -100), 111.8 apart, 50 from where the
    // DIS file puts it (the steps to row 4 slide back as far, so the fit
    // keeps the grid's turn). Rounding moves each of the two centroids in
    // either file by up to 1e-3 x (2 sqrt(2) A / D + D), with the cell's
    // area A = 10000 and its box's diagonal D, 141.4 (193.2 turned by 30
    // degrees): 0.341 (0.340), 1.4 for the four. A DISU file gives
    // no outlines to lay the cells out by: there only the areas and the
    // contacts are checked.
    if (kind == grid_kind::dis) {
      const auto slid = +[](int cell) { return std::make_pair(cell > 60 && cell <= 90 ? 50.0 : 0.0, 0.0); };
      gsf_writing map_slid = map_place;
      map_slid.cell_shift = slid;
      const auto place_refusal = [](const std::string& allowed) {
        return "The GSF file (../simulator/example.gsf) does not lay the cells out as the DIS file "
               "(../simulator/example.dis) does: cell 31 (layer 1, row 2, column 1) and cell 61 (layer 1, row 3, "
               "column 1), connected in the DIS file, lie 111.803399 apart centre to centre in the GSF file and 100 "
               "in the DIS file; with the grid turned and moved as the GSF file places it, cell 61 lies 50 from "
               "where the DIS file puts it as seen from cell 31, more than rounding the coordinates of both to a "
               "thousandth of the cells' widths could make (" +
               allowed + ").";
      };
      row("a row slid along itself by half a cell is refused", 100.0, {}, {.cell_shift = slid},
          place_refusal("1.4"));
      row("a row slid along itself by half a cell is refused at map coordinates", 100.0, {}, map_slid,
          place_refusal("1.4"));
    }
    // 1 m cells at map coordinates with 7 significant digits keep x to 0.1
    // and y to 1: cell 1's corners (0, 20), (1, 20), (1, 19), (0, 19) turn
    // and move to (512335.678, 4123474.110), (512336.544, 4123474.610),
    // (512337.044, 4123473.744), (512336.178, 4123473.244), written
    // (512335.7, 4123474), (512336.5, 4123475), (512337.0, 4123474),
    // (512336.2, 4123473): from the first, (0.8, 1), (1.3, 0), (0.5, -1),
    // an area of (1.3 + 1.3) / 2 = 1.3 against DELR x DELC or AREA 1.
    // Perimeter 2 x (1.2806 + 1.1180) = 4.7973, width 4 x 1.3 / 4.7973 =
    // 1.0840; the differences either side, (0.3, 2), (1.3, 0) and their
    // opposites, 7.2 in all: 1e-3 x 1.0840 x 7.2 / 2 = 0.0039, and the
    // grid's 2e-3 x 1: 0.0059.
    row("1 m cells at map coordinates with 7 significant digits are refused", 1.0, {}, map_1m_7_digits,
        area_refusal(kind, "1.3", "1", "0.3", "0.0059"));
  }
  return rows;
}

class QuarlenOtherGrid : public ::testing::TestWithParam<tracker_row> {};

TEST_P(QuarlenOtherGrid, IsRefusedNamingBothFilesTheCellAndTheRoundingAllowed) { check_tracker_row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, QuarlenOtherGrid, ::testing::ValuesIn(refusal_rows()));

}  // namespace
