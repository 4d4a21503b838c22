// The tracker's last pass, tried blind through the real kor-vantexi:
//   - DISU grids written by the test support's FRAMEWORK writers over the
//     FRAMEWORK example's files, with a refined block and layers of unequal
//     thickness, numbered in several orders, checked against the closed
//     form of uniform flow in each layer;
//   - a GSF file whose moved vertex makes a cell's outline cross itself is
//     refused, naming the cell's and the vertices' lines (such a cell, the
//     first row's, once claimed the particles of the row below it, which
//     ended "Inactive_Cell" with exit status 0);
//   - a GSF file whose cells' areas are not the grid file's (a vertex
//     moved), or whose connected cells lie apart (two cells swapped), is
//     refused naming both files, the cells and the areas or the gap (both
//     were tracked with exit status 0); one moved, or rotated and moved, as
//     a whole runs, on the FRAMEWORK and the QUARLEN-ZEB example;
//   - a record text of a head or budget file with a zero byte inside it or
//     a byte that is not UTF-8 is refused as a damaged header (it had been
//     taken for an unknown package's record: a renamed face-flow record of
//     a model that saves one step ran with exit status 0 without it);
//   - a used step of a QUARLEN-ZEB flow package's budget file that lacks
//     the package's CONSTANT HEAD record, or its flows across the faces
//     between the columns, rows or layers that the grid has, is refused,
//     also when no other step is left to compare it with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "example_variant.h"
#include "gsf_variant.h"
#include "tracker_flow_files.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

// A block grid: 20 columns and 5 rows of 10 m cells over x 0 to 200, y 0
// to 50, whose cells in x 80 to 120, y 10 to 40 are split into four of 5 m
// (a refined block of 8 x 6 cells, whose outer cells meet two of it across
// one side). Three layers of unequal thickness: tops 39, 29 and 25,
// bottoms 29, 25 and 0 (10, 4 and 25 m). Porosity 0.25.
struct block_cell {
  int layer;  // 0-based, from the top
  double x0, x1, y0, y1;
};

constexpr double layer_top[] = {39.0, 29.0, 25.0};
constexpr double layer_bottom[] = {29.0, 25.0, 0.0};
// Pore velocity in +x of each layer (m/day): each layer carries, per metre
// of width, v x porosity x thickness, so that the velocity is uniform in it.
constexpr double layer_velocity[] = {0.03, 0.05, 0.04};
constexpr double block_porosity = 0.25;

// With `middle_only`, only the middle layer holds the refined block: each
// of its cells then meets a cell of 10 m above and below it.
std::vector<block_cell> block_cells(bool middle_only = false) {
  std::vector<block_cell> cells;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 5; ++i)  // row 0 along the north edge
      for (int j = 0; j < 20; ++j) {
        const double x0 = 10.0 * j, y1 = 50.0 - 10.0 * i;
        const bool refined = j >= 8 && j <= 11 && i >= 1 && i <= 3 && (!middle_only || k == 1);
        if (!refined) {
          cells.push_back({k, x0, x0 + 10.0, y1 - 10.0, y1});
          continue;
        }
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b)
            cells.push_back({k, x0 + 5.0 * b, x0 + 5.0 * (b + 1), y1 - 5.0 * (a + 1), y1 - 5.0 * a});
      }
  return cells;
}

enum class block_order { natural, bottom_up, reversed, by_column, scattered };

// order[n - 1]: the index into block_cells() of node n.
std::vector<std::size_t> block_node_order(const std::vector<block_cell>& cells, block_order order) {
  std::vector<std::size_t> at(cells.size());
  std::iota(at.begin(), at.end(), std::size_t{0});
  const std::size_t n = cells.size();
  switch (order) {
    case block_order::natural:
      break;
    case block_order::bottom_up:
      std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return cells[a].layer > cells[b].layer; });
      break;
    case block_order::reversed:
      std::reverse(at.begin(), at.end());
      break;
    case block_order::by_column:
      std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        return std::make_pair(cells[a].x0, -cells[a].y1) < std::make_pair(cells[b].x0, -cells[b].y1);
      });
      break;
    case block_order::scattered:
      // 5 shares no factor with the 408 or 336 cells: every cell once.
      for (std::size_t m = 0; m < n; ++m) at[m] = (5 * m) % n;
      break;
  }
  return at;
}

// Writes the block grid in the given node order over the FRAMEWORK
// example's model files, one particle per layer at (5, 22.5), mid-depth,
// at time 0 (particle r in layer r + 1). Constant-head terms (CHD, IFACE 2)
// feed each layer's flow in across the west edge and take it out across the
// east edge.
void write_block_disu(const fs::path& folder, block_order order, bool middle_only) {
  const fs::path dir = folder / "model";
  const std::vector<block_cell> cells = block_cells(middle_only);
  const std::vector<std::size_t> at = block_node_order(cells, order);
  std::vector<int> node_of(cells.size());
  for (std::size_t n = 0; n < at.size(); ++n) node_of[at[n]] = static_cast<int>(n) + 1;

  // Vertices: every distinct corner, numbered in order of first use.
  std::map<std::pair<double, double>, int> vertex_number;
  std::vector<std::pair<double, double>> vertex_at;
  const auto vertex = [&](double x, double y) {
    const auto found = vertex_number.emplace(std::make_pair(x, y), static_cast<int>(vertex_at.size()) + 1);
    if (found.second) vertex_at.push_back({x, y});
    return found.first->second;
  };
  for (const block_cell& c : cells)
    for (const auto& [x, y] : {std::make_pair(c.x0, c.y1), std::make_pair(c.x1, c.y1), std::make_pair(c.x1, c.y0),
                               std::make_pair(c.x0, c.y0)})
      vertex(x, y);
  // The corners on a cell's outline (its own and those of smaller cells
  // beside it), clockwise from the north-west corner, so that each edge
  // meets one cell at most.
  const auto ring_of = [&](const block_cell& c) {
    std::vector<std::pair<double, double>> top, right, bottom, left;
    for (const auto& [x, y] : vertex_at) {
      if (y == c.y1 && x >= c.x0 && x < c.x1) top.push_back({x, y});
      if (x == c.x1 && y <= c.y1 && y > c.y0) right.push_back({x, y});
      if (y == c.y0 && x <= c.x1 && x > c.x0) bottom.push_back({x, y});
      if (x == c.x0 && y >= c.y0 && y < c.y1) left.push_back({x, y});
    }
    std::sort(top.begin(), top.end());
    std::sort(right.begin(), right.end(), [](auto a, auto b) { return a.second > b.second; });
    std::sort(bottom.begin(), bottom.end(), [](auto a, auto b) { return a.first > b.first; });
    std::sort(left.begin(), left.end(), [](auto a, auto b) { return a.second < b.second; });
    std::vector<std::pair<double, double>> ring = top;
    for (const auto* side : {&right, &bottom, &left}) ring.insert(ring.end(), side->begin(), side->end());
    return ring;
  };
  // The cell of the same layer whose outline holds the segment a-b (0: none).
  const auto across = [&](std::size_t self, std::pair<double, double> a, std::pair<double, double> b) {
    const double mx = 0.5 * (a.first + b.first), my = 0.5 * (a.second + b.second);
    for (std::size_t o = 0; o < cells.size(); ++o) {
      const block_cell& c = cells[o];
      if (o == self || c.layer != cells[self].layer) continue;
      const bool on_x = (mx == c.x0 || mx == c.x1) && my > c.y0 && my < c.y1;
      const bool on_y = (my == c.y0 || my == c.y1) && mx > c.x0 && mx < c.x1;
      if (on_x || on_y) return node_of[o];
    }
    return 0;
  };

  framework_files::disu_grid grid;
  grid.ncells = static_cast<std::int32_t>(cells.size());
  for (const auto& [x, y] : vertex_at) grid.vertices.insert(grid.vertices.end(), {x, y});
  grid.ia = {1};
  grid.iavert = {1};
  std::ostringstream gsf;
  gsf.precision(17);
  gsf << "# refined DISU grid of three layers\nkor-vantexiv110\n" << vertex_at.size() << "\n";
  for (std::size_t v = 0; v < vertex_at.size(); ++v)
    gsf << v + 1 << " " << vertex_at[v].first << " " << vertex_at[v].second << "\n";
  std::vector<double> heads, face;
  std::vector<flow_files::id_entry> chd;
  for (std::size_t n = 1; n <= cells.size(); ++n) {
    const std::size_t self = at[n - 1];
    const block_cell& c = cells[self];
    const double thickness = layer_top[c.layer] - layer_bottom[c.layer];
    const double q = layer_velocity[c.layer] * block_porosity * thickness;  // per metre of width
    const std::vector<std::pair<double, double>> ring = ring_of(c);
    // Connections: the cells across each edge, and those above and below
    // whose outlines overlap this one's.
    std::map<int, double> flow_in;  // node -> flow into this cell across the shared face
    for (std::size_t e = 0; e < ring.size(); ++e) {
      const auto a = ring[e], b = ring[(e + 1) % ring.size()];
      const int other = across(self, a, b);
      if (other == 0) continue;
      const double length = std::abs(a.second - b.second);  // zero along north and south edges
      const double mx = 0.5 * (a.first + b.first);
      // A neighbour across two edges (a side cut by another layer's corner)
      // takes the flow of both.
      flow_in[other] += mx == c.x0 ? q * length : mx == c.x1 ? -q * length : 0.0;
    }
    for (std::size_t o = 0; o < cells.size(); ++o) {
      const block_cell& d = cells[o];
      if (std::abs(d.layer - c.layer) == 1 && d.x0 < c.x1 && c.x0 < d.x1 && d.y0 < c.y1 && c.y0 < d.y1)
        flow_in[node_of[o]] += 0.0;
    }
    grid.ja.push_back(static_cast<std::int32_t>(n));
    face.push_back(0.0);
    for (const auto& [other, flow] : flow_in) {
      grid.ja.push_back(other);
      face.push_back(flow);
    }
    grid.ia.push_back(static_cast<std::int32_t>(grid.ja.size()) + 1);
    grid.top.push_back(layer_top[c.layer]);
    grid.bot.push_back(layer_bottom[c.layer]);
    const double cx = 0.5 * (c.x0 + c.x1), cy = 0.5 * (c.y0 + c.y1);
    grid.centre_x.push_back(cx);
    grid.centre_y.push_back(cy);
    gsf << n << " " << cx << " " << cy << " " << ring.size();
    for (const auto& [x, y] : ring) {
      grid.javert.push_back(vertex_number.at({x, y}));
      gsf << " " << vertex_number.at({x, y});
    }
    grid.javert.push_back(vertex_number.at(ring.front()));
    grid.iavert.push_back(static_cast<std::int32_t>(grid.javert.size()) + 1);
    for (std::size_t e = 0; e < ring.size(); ++e) gsf << " " << across(self, ring[e], ring[(e + 1) % ring.size()]);
    gsf << "\n";
    heads.push_back(100.0 - 0.001 * cx);
    const double height = c.y1 - c.y0;
    const int node = static_cast<int>(n);
    if (c.x0 == 0.0) chd.push_back({node, node, {q * height, 2.0}});
    if (c.x1 == 200.0) chd.push_back({node, node, {-q * height, 2.0}});
  }
  framework_files::disu_grb(grid).save((dir / "example.dis.grb").string());
  framework_files::write_text((dir / "example.gsf").string(), gsf.str());
  framework_files::path_constants properties;
  properties.porosity = block_porosity;
  framework_files::write_text((dir / "example.path").string(), framework_files::path_text(1, properties));

  flow_files::writer head_file(8), budget_file(8);
  framework_files::steady_period records;
  records.timing = {framework_files::example_days, 10, 1.0};
  records.model_name = "EXAMPLE";
  records.head_ncol = 1;
  records.head_nrow = static_cast<std::int32_t>(cells.size());
  records.cells = static_cast<std::int32_t>(cells.size());
  records.heads = heads;
  records.face = face;
  records.boundaries = {{"CHD", chd}};
  framework_files::write_steady_period(records, head_file, budget_file);
  if (!head_file.save((dir / "example.hds").string()) || !budget_file.save((dir / "example.cbc").string()))
    throw std::runtime_error("cannot write the refined model's flow files");

  // The particles start in the refined rows' cell (0..10, 20..30) of the
  // first column, which is not refined.
  std::vector<start_point> starts;
  for (int k = 0; k < 3; ++k) {
    std::size_t index = 0;
    for (std::size_t o = 0; o < cells.size(); ++o)
      if (cells[o].layer == k && cells[o].x0 == 0.0 && cells[o].y0 == 20.0) index = o;
    starts.push_back({5.0, 22.5, node_of[index], 0.0, 0.5});
  }
  write_start_locations((dir / "example_starts").string(), starts);
}

// The example's endpoint simulation stopped at day 3000.
const tracker_edit endpoints_at_3000 = {"example.json", "\"NAME\": \"example_endpoints\",",
                                        "\"NAME\": \"example_endpoints\", \"SIMULATION_END_TIME\": 3000,"};

// Whatever the order of the nodes, each particle stays in its own layer at
// y 22.5 and moves at its layer's pore velocity, through the refined block
// and out of it: at day 3000 it is at x = 5 + v x 3000 (95, 155 and 125 in
// layers 1, 2 and 3; the block spans x 80 to 120), whether the block is
// refined in every layer or in the middle one alone.
TEST(TrackerBlindTrial, RefinedDisuOfUnequalLayersFollowsUniformFlowWhateverTheNodeOrder) {
  for (const bool middle_only : {false, true})
  for (const block_order order : {block_order::natural, block_order::bottom_up, block_order::reversed,
                                  block_order::by_column, block_order::scattered}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(order)) + (middle_only ? ", block in the middle layer" : ""));
    temp_folder folder;
    const tracker_run run =
        run_tracker_variant(folder, tracker_example::framework, {endpoints_at_3000},
                            [order, middle_only](const fs::path& f) { write_block_disu(f, order, middle_only); });
    ASSERT_NO_FATAL_FAILURE(expect_three_layer_endpoints(
        run, folder, 3000.0,
        {5.0 + layer_velocity[0] * 3000.0, 5.0 + layer_velocity[1] * 3000.0, 5.0 + layer_velocity[2] * 3000.0},
        22.5));
  }
}

// ---- GSF files placed elsewhere, or not matching the grid file

// Rotated by 30 degrees and moved to coordinates of a national grid: the
// vertices' coordinates carry the rotation's rounding, far below a
// thousandth of a cell.
const gsf_writing national_grid{.angle = 30.0 * degree, .dx = 512345.25, .dy = 4123456.5};

// The FRAMEWORK example with its grid rotated and moved as a whole, the
// starting locations with it: the five particles end as in the bundled run
// (captured at day 4844.24 at x = 198.77, their rows' y: the example's
// input tells it), at the places of those points in the moved grid.
TEST(TrackerBlindTrial, GridRotatedAndMovedAsAWholeEndsWhereTheBundledRunEndsMovedAlike) {
  temp_folder folder;
  const tracker_run run = run_tracker_variant(
      folder, tracker_example::framework, {},
      gsf_written("model/example.gsf", national_grid, "model/example_starts.shp"));
  expect_tracker_success(run);
  const output_file_contents ends = read_output_file((folder.path() / "out/example_endpoints_ENDPOINT.bin").string());
  ASSERT_EQ(ends.records.size(), 5u);
  for (std::size_t r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    const auto [x, y] = national_grid(198.77, 55.0 - 10.0 * static_cast<double>(r));
    EXPECT_NEAR(ends.real(r, "PTIME"), 4844.24, 0.01);
    EXPECT_NEAR(ends.real(r, "PX"), x, 0.01);
    EXPECT_NEAR(ends.real(r, "PY"), y, 0.01);
    EXPECT_EQ(ends.text(r, "PTERM"), "Internal sink/source: {CHD}");
  }
}

// ---- The table

class TrackerBlindTrial : public ::testing::TestWithParam<tracker_row> {};

TEST_P(TrackerBlindTrial, EndsAsTheRowSaysNamingTheFile) { check_tracker_row(GetParam()); }

std::vector<tracker_row> rows() {
  return {
      // Vertex 1, the north-west corner of cell 1 (the inactive first row),
      // moved from (0, 70) to (0, 0): cell 1's outline runs from (0, 0) to
      // (10, 70) across its own south side, over the cells below it.
      {"a GSF vertex that makes a cell's outline cross itself is refused", tracker_example::framework,
       {{"model/example.gsf", "\n1 0 70\n", "\n1 0 0\n"}}, {}, 1,
       {"GSF file \\\"../model/example.gsf\\\": the outline of cell 1 (line 172) crosses itself: its edge from "
        "vertex 1 (line 4) to vertex 2 (line 5) crosses its edge from vertex 23 (line 26) to vertex 22 (line 25)."},
       "../model/example.gsf"},
      // The simulator example's first vertex (the north-west corner, x 0)
      // moved to x 1E300: cell 1 then reaches east over the whole first row.
      {"a GSF vertex far beyond the grid that makes an outline cross itself is refused", tracker_example::simulator,
       {{"simulator/example.gsf", "\n1 0 2000\n", "\n1 1e300 2000\n"}}, {}, 1,
       {"the outline of cell 1 (line 655) crosses itself: its edge from vertex 2 (line 5) to vertex 33 (line 36) "
        "crosses its edge from vertex 32 (line 35) to vertex 1 (line 4)."},
       "../simulator/example.gsf"},
      // The same vertex moved along the grid's edge, to (0, 65): the outline
      // stays simple, but cell 1 loses a quarter of its area (a trapezoid of
      // 10 x (5 + 10) / 2 = 75 against DELR x DELC = 100).
      {"a GSF vertex moved without crossing an outline is refused for the area it takes", tracker_example::framework,
       {{"model/example.gsf", "\n1 0 70\n", "\n1 0 65\n"}}, {}, 1,
       {"The GSF file (../model/example.gsf) does not describe the cells of the GRB file (../model/example.dis.grb): "
        "cell 1 (layer 1, row 1, column 1) has an area of 75 in the GSF file and of 100 in the GRB file (DELR x DELC), "
        "a difference of 25, more than rounding the numbers of both to a thousandth of the cell's width could make"},
       "../model/example.gsf"},
      // ---- GSF files that do not match the grid file. Vertex 22 of the
      // FRAMEWORK example moved from (0, 60) to (1, 60), a tenth of a cell:
      // cell 1 (0 to 10, 60 to 70) loses the triangle of 1 x 10 / 2 = 5 at
      // its south-west corner, against DELR x DELC = 100 of the GRB file.
      // Rounding each coordinate to a thousandth of the cell's width (4 x 95
      // / 39.05 = 9.73) moves its area by 1e-3 x 9.73 x (19 + 20 + 19 + 20) /
      // 2 = 0.38, each width of the GRB file DELR x DELC by 1e-3 x 10 x 20 =
      // 0.2: 0.58 together.
      {"a GSF vertex that changes the areas of its cells is refused naming both files", tracker_example::framework,
       {{"model/example.gsf", "\n22 0 60\n", "\n22 1 60\n"}}, {}, 1,
       {"The GSF file (../model/example.gsf) does not describe the cells of the GRB file (../model/example.dis.grb): "
        "cell 1 (layer 1, row 1, column 1) has an area of 95 in the GSF file and of 100 in the GRB file (DELR x DELC), "
        "a difference of 5, more than rounding the numbers of both to a thousandth of the cell's width could make "
        "(0.58)."},
       "../model/example.gsf"},
      // The simulator example's vertex 32 moved from (0, 1900) to (10,
      // 1900), a tenth of a cell: cell 1 (100 m square) loses 10 x 100 / 2 =
      // 500. The tolerance is ten times that of the FRAMEWORK example's
      // 10 m cell with its vertex moved alike, 58.
      {"a GSF vertex that changes the areas of a QUARLEN-ZEB model's cells is refused naming both files",
       tracker_example::simulator, {{"simulator/example.gsf", "\n32 0 1900\n", "\n32 10 1900\n"}}, {}, 1,
       {"The GSF file (../simulator/example.gsf) does not describe the cells of the DIS file "
        "(../simulator/example.dis): cell 1 (layer 1, row 1, column 1) has an area of 9500 in the GSF file and of "
        "10000 in the DIS file (DELR x DELC), a difference of 500, more than rounding the numbers of both to a "
        "thousandth of the cell's width could make (58)."},
       "../simulator/example.gsf"},
      // Every vertex and centre moved by 5 in x and y, the starting
      // locations left where they were: the areas are those of the grid,
      // and the run goes through (the particles start 5 m further up their
      // rows and take longer to the last column).
      {"a GSF file moved as a whole runs", tracker_example::framework, {},
       gsf_written("model/example.gsf", {.dx = 5.0, .dy = 5.0}), 0, {}, ""},
      {"a QUARLEN-ZEB model's GSF file moved as a whole runs", tracker_example::simulator, {},
       gsf_written("simulator/example.gsf", {.dx = 5.0, .dy = 5.0}), 0, {}, ""},
      // Rotated and moved to a national grid's coordinates with its
      // starting locations.
      {"a GSF file rotated and moved as a whole runs", tracker_example::framework, {},
       gsf_written("model/example.gsf", national_grid, "model/example_starts.shp"), 0, {}, ""},
      {"a QUARLEN-ZEB model's GSF file rotated and moved as a whole runs", tracker_example::simulator, {},
       gsf_written("simulator/example.gsf", national_grid, "simulator/example_starts.shp"), 0, {}, ""},
      // Cells 22 and 23 swapped (the same areas): the outline numbered 22
      // lies at column 3, 10 m east of cell 21, which the GRB file connects
      // to cell 22; the particle of that row once stalled at the gap, with
      // exit status 0.
      {"a GSF file with two cells swapped is refused naming both files and the cells", tracker_example::framework,
       {cell_numbers_swapped("model/example.gsf", " 15 55 4 23 24 45 44 2 23 42 21", " 25 55 4 24 25 46 45 3 24 43 22",
                             "22", "23")},
       {}, 1,
       {"The GSF file (../model/example.gsf) does not place the cells as the GRB file (../model/example.dis.grb) "
        "connects them: cell 21 (layer 1, row 2, column 1) and cell 22 (layer 1, row 2, column 2) are connected in "
        "the GRB file, but their outlines in the GSF file lie 10 apart, more than rounding their coordinates to a "
        "thousandth of the cells' widths could open (0.028)."},
       "../model/example.gsf"},
      {"a QUARLEN-ZEB model's GSF file with two cells swapped is refused naming both files and the cells",
       tracker_example::simulator,
       {cell_numbers_swapped("simulator/example.gsf", " 2150 1950 4 22 23 54 53 0 23 52 21",
                             " 2250 1950 4 23 24 55 54 0 24 53 22", "22", "23")},
       {}, 1,
       {"The GSF file (../simulator/example.gsf) does not place the cells as the DIS file (../simulator/example.dis) "
        "connects them: cell 21 (layer 1, row 1, column 21) and cell 22 (layer 1, row 1, column 22) are connected "
        "in the DIS file, but their outlines in the GSF file lie 100 apart, more than rounding their coordinates to a "
        "thousandth of the cells' widths could open (0.28)."},
       "../simulator/example.gsf"},
      // ---- Record texts of the flow files.
      // The simulator's second budget record, FLOW RIGHT FACE of step 1,
      // with a zero byte for its first blank.
      {"a budget record text with a zero byte inside it is refused", tracker_example::simulator, {},
       [](const fs::path& folder) {
         const std::vector<std::size_t> starts = record_starts(folder, simulator_budget);
         change_bytes(simulator_budget, [&](std::string& b) {
           ASSERT_EQ(budget_text(b, starts[1]), "FLOW RIGHT FACE ");
           b[starts[1] + 8 + 4] = '\0';
         })(folder);
       },
       1,
       {"The text of record 2 (TSTP 1, SPER 1) of the file (example.cbb) holds a zero byte (byte 5 of its 16), "
        "which no record text of a flow model's file holds: the header of that record is damaged."},
       "example.cbb"},
      // The FRAMEWORK example's last head record with a Latin-1 byte for
      // the D of "HEAD".
      {"a head record text with a byte that is not UTF-8 is refused", tracker_example::framework, {},
       change_bytes(framework_heads,
                    [](std::string& b) {
                      const std::size_t last = b.size() - 140 * 8 - 52;
                      ASSERT_EQ(b.substr(last + 24, 16), "HEAD            ");
                      b[last + 24 + 3] = static_cast<char>(0xE9);
                    }),
       1,
       {"The text of record 10 (TSTP 10, SPER 1) of the file (../model/example.hds) holds a byte that is not UTF-8 "
        "(0xE9, byte 4 of its 16), which no record text of a flow model's file holds"},
       "../model/example.hds"},
      // ---- The records the flow package puts into every step it saves.
      {"a budget file without FLOW FRONT FACE in any step is refused", tracker_example::simulator, {},
       change_bytes(simulator_budget, [](std::string& b) { replace_texts(b, "FLOW FRONT FACE ", "FLOW FRONT FACX "); }),
       1,
       {"The cell-by-cell flow file (example.cbb) holds no FLOW FRONT FACE record for TSTP 1, SPER 1, though the "
        "model's grid has 20 rows and the flow package writes the flows across the faces between them in every step "
        "it saves"},
       "example.cbb"},
      // A one-layer grid has no faces between layers: its FLOW LOWER FACE
      // record, renamed in every step, is a term of zeros, and the run goes
      // through.
      {"a one-layer budget file without FLOW LOWER FACE runs", tracker_example::simulator, {},
       change_bytes(simulator_budget, [](std::string& b) { replace_texts(b, "FLOW LOWER FACE ", "FLOW LOWER FACX "); }),
       0, {}, ""},
      // The simulator example cut to its first period (one step) after its
      // run, and that step's CONSTANT HEAD record made to claim step 254:
      // no other step is left to compare the step with.
      {"the one step of a budget file that lost its CONSTANT HEAD record is refused", tracker_example::simulator,
       {{"simulator/example.dis", "1 20 30 2 4 2", "1 20 30 1 4 2"}},
       change_bytes(simulator_budget, [](std::string& b) { put_i32(b, 0, 254); }), 1,
       {"The file (example.cbb) holds records of time steps that the model does not have. They are not used: TSTP "
        "254, SPER 1",
        "The cell-by-cell flow file (example.cbb) holds no CONSTANT HEAD record for TSTP 1, SPER 1, which the flow "
        "package writes in every step it saves"},
       "example.cbb"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TrackerBlindTrial, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<tracker_row>& info) {
                           return title_test_name(info.param.title);
                         });

}  // namespace
