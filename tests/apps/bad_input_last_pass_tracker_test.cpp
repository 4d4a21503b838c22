// The tracker's last pass over bad and unusual input, through the real
// kor-vantexi on variants of the bundled examples:
//   - a DISU grid is put into layers by the elevations of its cells, in
//     whatever order its nodes are numbered; a record that books one
//     layer's values on the first nodes is refused on a grid that does not
//     number its first layer first;
//   - a face-flow array in connection order that holds more values than the
//     connections (as one that holds fewer) is refused, and so is any other
//     array longer than the grid;
//   - a saved time step of a budget file that lacks a record its package
//     writes in every saved step is refused, naming the step and the text;
//   - a drift file line with a zero byte or bytes that are not UTF-8 is
//     refused, naming the file and line;
//   - a tiny MAX_STEPSIZE is warned of with instant_capture too;
//   - a time discretization whose periods have no length is named as the
//     reason why no time step can be tracked.
// Every row checks the exit status, the texts of the run log, the file that
// "Error(s)" names and that no input changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "support/vava_files.h"
#include "example_variant.h"
#include "tracker_flow_files.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

// ---- A DISU grid of three stacked layers, numbered in several orders

// Three layers of 5 rows and 20 columns of 10 x 10 x 10 m cells (tops 30,
// 20 and 10), written as a DISU grid over the FRAMEWORK example's files.
// Every layer carries 1 per day in +x through each face between columns;
// constant-head terms (CHD, IFACE 2) feed it in across the west edge of
// column 1 and take it out across the east edge of column 20. Porosity
// 0.25: the pore velocity is 0.04 m/day in every layer, nothing crosses
// between layers. One particle starts at the centre of column 1 of row 3 of
// each layer (x 5, y 25) at time 0.
enum class node_order { top_down, bottom_up, by_column, reversed, scattered };
constexpr int stack_layers = 3, stack_rows = 5, stack_columns = 20;
constexpr int stack_plan = stack_rows * stack_columns;
constexpr int stack_cells = stack_layers * stack_plan;

// The node of layer k, row i, column j (all 0-based).
int stack_node(node_order order, int k, int i, int j) {
  const int in_plan = i * stack_columns + j;
  switch (order) {
    case node_order::top_down:
      return k * stack_plan + in_plan + 1;
    case node_order::bottom_up:
      return (stack_layers - 1 - k) * stack_plan + in_plan + 1;
    case node_order::by_column:
      return in_plan * stack_layers + k + 1;
    case node_order::reversed:
      return stack_cells - (k * stack_plan + in_plan);
    case node_order::scattered:
      // 7 and the cell count share no factor: every node once, no two
      // cells of a column or a row next to each other.
      return (7 * (k * stack_plan + in_plan)) % stack_cells + 1;
  }
  return 0;
}

// Writes the stacked grid over the FRAMEWORK example's model files; with
// `recharge`, each step's budget also holds a RECHARGE record of one
// layer's values (IMETH 4, all 0).
void write_stacked_disu(const fs::path& folder, node_order order, bool recharge = false) {
  const fs::path dir = folder / "model";
  const double width = 10.0, q = 1.0;
  struct place {
    int k, i, j;
  };
  std::vector<place> at(stack_cells + 1);
  for (int k = 0; k < stack_layers; ++k)
    for (int i = 0; i < stack_rows; ++i)
      for (int j = 0; j < stack_columns; ++j) at[static_cast<std::size_t>(stack_node(order, k, i, j))] = {k, i, j};
  const auto node_at = [&](int k, int i, int j) {
    if (k < 0 || k >= stack_layers || i < 0 || i >= stack_rows || j < 0 || j >= stack_columns) return 0;
    return stack_node(order, k, i, j);
  };
  // Vertices: (columns + 1) x (rows + 1), row 0 along the north edge.
  const int vertex_columns = stack_columns + 1;
  const auto vertex = [&](int i, int j) { return i * vertex_columns + j + 1; };
  framework_files::disu_grid grid;
  grid.ncells = stack_cells;
  for (int i = 0; i <= stack_rows; ++i)
    for (int j = 0; j <= stack_columns; ++j) grid.vertices.insert(grid.vertices.end(), {j * width, (stack_rows - i) * width});
  grid.ia = {1};
  grid.iavert = {1};
  std::ostringstream gsf;
  gsf.precision(17);
  gsf << "# stacked DISU grid\nkor-vantexiv110\n" << (stack_rows + 1) * vertex_columns << "\n";
  for (std::size_t v = 0; v < grid.vertices.size() / 2; ++v)
    gsf << v + 1 << " " << grid.vertices[2 * v] << " " << grid.vertices[2 * v + 1] << "\n";
  std::vector<double> heads, face;
  std::vector<flow_files::id_entry> chd;
  for (int n = 1; n <= stack_cells; ++n) {
    const place p = at[static_cast<std::size_t>(n)];
    std::vector<std::int32_t> row = {node_at(p.k - 1, p.i, p.j), node_at(p.k + 1, p.i, p.j),
                                     node_at(p.k, p.i - 1, p.j), node_at(p.k, p.i + 1, p.j),
                                     node_at(p.k, p.i, p.j - 1), node_at(p.k, p.i, p.j + 1)};
    std::erase(row, 0);
    std::sort(row.begin(), row.end());
    grid.ja.push_back(n);
    face.push_back(0.0);
    for (const std::int32_t other : row) {
      grid.ja.push_back(other);
      // Positive into the cell of the row: in from the west, out to the east.
      const bool west = other == node_at(p.k, p.i, p.j - 1), east = other == node_at(p.k, p.i, p.j + 1);
      face.push_back(west ? q : east ? -q : 0.0);
    }
    grid.ia.push_back(static_cast<std::int32_t>(grid.ja.size()) + 1);
    grid.top.push_back(30.0 - 10.0 * p.k);
    grid.bot.push_back(20.0 - 10.0 * p.k);
    const double cx = (p.j + 0.5) * width, cy = (stack_rows - p.i - 0.5) * width;
    grid.centre_x.push_back(cx);
    grid.centre_y.push_back(cy);
    const std::vector<int> ring = {vertex(p.i, p.j), vertex(p.i, p.j + 1), vertex(p.i + 1, p.j + 1),
                                   vertex(p.i + 1, p.j)};
    grid.javert.insert(grid.javert.end(), ring.begin(), ring.end());
    grid.javert.push_back(ring.front());
    grid.iavert.push_back(static_cast<std::int32_t>(grid.javert.size()) + 1);
    gsf << n << " " << cx << " " << cy << " 4";
    for (const int v : ring) gsf << " " << v;
    // Across the north, east, south and west edges.
    gsf << " " << node_at(p.k, p.i - 1, p.j) << " " << node_at(p.k, p.i, p.j + 1) << " "
        << node_at(p.k, p.i + 1, p.j) << " " << node_at(p.k, p.i, p.j - 1) << "\n";
    heads.push_back(100.0 - 0.001 * cx);
    if (p.j == 0) chd.push_back({n, n, {q, 2.0}});
    if (p.j + 1 == stack_columns) chd.push_back({n, n, {-q, 2.0}});
  }
  framework_files::disu_grb(grid).save((dir / "example.dis.grb").string());
  framework_files::write_text((dir / "example.gsf").string(), gsf.str());
  framework_files::path_constants properties;
  properties.porosity = 0.25;
  framework_files::write_text((dir / "example.path").string(), framework_files::path_text(1, properties));

  flow_files::writer head_file(8), budget_file(8);
  framework_files::steady_period records;
  records.timing = {framework_files::example_days, 10, 1.0};
  records.model_name = "EXAMPLE";
  records.head_ncol = 1;
  records.head_nrow = stack_cells;
  records.cells = stack_cells;
  records.heads = heads;
  records.face = face;
  records.boundaries = {{"CHD", chd}};
  if (!recharge) {
    framework_files::write_steady_period(records, head_file, budget_file);
  } else {
    // Step by step, each with its RECHARGE record after the others.
    const double delt = framework_files::example_days / 10;
    for (int t = 1; t <= 10; ++t) {
      framework_files::steady_period one = records;
      one.timing = {delt, 1, 1.0};
      flow_files::writer heads_of_step(8), budget_of_step(8);
      framework_files::write_steady_period(one, heads_of_step, budget_of_step);
      // The step's own numbers and times in place of period 1, step 1.
      std::string h = heads_of_step.bytes(), b = budget_of_step.bytes();
      put_i32(h, 0, t);
      put_real(h, 8, delt * t, 8);
      put_real(h, 16, delt * t, 8);
      for (const std::size_t s : budget_record_starts(b, 8, true, stack_cells)) {
        put_i32(b, s, t);
        put_real(b, s + 48, delt * t, 8);
        put_real(b, s + 56, delt * t, 8);
      }
      head_file.put_raw(h);
      budget_file.put_raw(b);
      flow_files::budget_header rch;
      rch.tstp = t;
      rch.text = "        RECHARGE";
      rch.ncol = stack_plan;
      rch.nlay = -1;
      rch.imeth = 4;
      rch.delt = delt;
      rch.pertim = rch.totim = delt * t;
      budget_file.budget_array(rch, std::vector<double>(stack_plan, 0.0));
    }
  }
  if (!head_file.save((dir / "example.hds").string()) || !budget_file.save((dir / "example.cbc").string()))
    throw std::runtime_error("cannot write the stacked model's flow files");

  std::vector<start_point> starts;
  for (int k = 0; k < stack_layers; ++k) starts.push_back({5.0, 25.0, stack_node(order, k, 2, 0), 0.0, 0.5});
  write_start_locations((dir / "example_starts").string(), starts);
}

// The example's endpoint simulation stopped at day 1812.5.
const tracker_edit endpoints_at_1812_5 = {"example.json", "\"NAME\": \"example_endpoints\",",
                                          "\"NAME\": \"example_endpoints\", \"SIMULATION_END_TIME\": 1812.5,"};

// Whatever the order of the nodes, each particle stays in its own layer and
// moves at the pore velocity 0.04 m/day: at day 1812.5 it is at x = 5 +
// 0.04 x 1812.5 = 77.5, y = 25, in the layer it started in.
TEST(TrackerLastPass, DisuGridIsLayeredByElevationWhateverTheNodeOrder) {
  for (const node_order order : {node_order::top_down, node_order::bottom_up, node_order::by_column,
                                 node_order::reversed, node_order::scattered}) {
    SCOPED_TRACE(static_cast<int>(order));
    temp_folder folder;
    const tracker_run run = run_tracker_variant(folder, tracker_example::framework, {endpoints_at_1812_5},
                                                [order](const fs::path& f) { write_stacked_disu(f, order); });
    ASSERT_NO_FATAL_FAILURE(expect_three_layer_endpoints(run, folder, 1812.5, {77.5, 77.5, 77.5}, 25.0));
  }
}

// ---- The table

class TrackerLastPass : public ::testing::TestWithParam<tracker_row> {};

TEST_P(TrackerLastPass, EndsAsTheRowSaysNamingTheFile) { check_tracker_row(GetParam()); }

// The FRAMEWORK example's budget with one value 0.0 put before the face
// flows of its first FLOW-JA-FACE record (647 values for 646 connections).
void face_flows_with_one_value_more(const fs::path& folder) {
  const std::vector<std::size_t> starts = record_starts(folder, framework_budget);
  change_bytes(framework_budget, [&](std::string& b) {
    ASSERT_EQ(budget_text(b, starts[0]), "    FLOW-JA-FACE");
    put_i32(b, starts[0] + 24, i32_at(b, starts[0] + 24) + 1);  // NCOL
    b.insert(starts[0] + 64, std::string(8, '\0'));
  })(folder);
}

// The simulator's budget file with its first FLOW RIGHT FACE record given
// a 21st row of 30 values, as a grid of one row more would write it.
void face_flows_of_a_larger_grid(const fs::path& folder) {
  const std::vector<std::size_t> starts = record_starts(folder, simulator_budget);
  change_bytes(simulator_budget, [&](std::string& b) {
    ASSERT_EQ(budget_text(b, starts[1]), "FLOW RIGHT FACE ");
    put_i32(b, starts[1] + 28, 21);  // NROW
    b.insert(starts[1] + 52 + 20 * 30 * 4, std::string(30 * 4, '\0'));
  })(folder);
}

// The FRAMEWORK example's first simulation given a MAX_STEPSIZE and the
// instant_capture option (its starting locations moved into the inactive
// first row, starts_in_an_inactive_cell, so that the particles end at once).
std::vector<tracker_edit> tiny_step_with_instant_capture() {
  return {{"example.json", "\"INITIAL_STEPSIZE\": 0.1,", "\"INITIAL_STEPSIZE\": 0.1, \"MAX_STEPSIZE\": 1e-5,"},
          {"example.json", "\"OPTIONS\": [\"dopri\"]", "\"OPTIONS\": [\"dopri\", \"instant_capture\"]"}};
}
// The VAVA model with a pumped well whose drift file line 2 is `row`.
std::function<void(const fs::path&)> vava_well_line(const std::string& row) {
  return vava_with_well([row](const fs::path& folder) {
    std::ofstream(folder / "model/wells.csv", std::ios::binary) << "X,Y,Q,EVENT,TERM,NAME\n" << row << "\n";
  });
}

const std::string framework_grid_file = "../model/example.dis.grb";

std::vector<tracker_row> rows() {
  const tracker_example quarlen = tracker_example::simulator;
  const tracker_example framework = tracker_example::framework;
  return {
      // ---- Item 0: a DISU grid numbered in another order.
      {"a record of one layer's values on a DISU grid numbered from the bottom up is refused", framework, {},
       [](const fs::path& f) { write_stacked_disu(f, node_order::bottom_up, true); }, 1,
       {"The RECHARGE record of time step 1, stress period 1 in the file (../model/example.cbc) holds the values of "
        "the first layer's cells in node order, but the DISU grid of the GRB file (../model/example.dis.grb) does "
        "not number the cells of its first layer first: node 1 lies in layer 3, node 300 in layer 1."},
       framework_grid_file},
      {"a record of one layer's values on a DISU grid numbered from the top runs", framework, {},
       [](const fs::path& f) { write_stacked_disu(f, node_order::top_down, true); }, 0, {}, ""},
      // ---- Item 0: arrays longer than the grid.
      {"face flows in connection order with one value more are refused", framework, {},
       face_flows_with_one_value_more, 1,
       {"The FLOW-JA-FACE record of time step 1, stress period 1 in the file (../model/example.cbc) holds 647 "
        "values, but the connections of the model's 140 cells need 646."},
       "../model/example.cbc"},
      {"face flows of a grid with one row more are refused", quarlen, {}, face_flows_of_a_larger_grid, 1,
       {"The FLOW RIGHT FACE record of time step 1, stress period 1 in the file (example.cbb) holds 630 values, but "
        "the model has 600 cells."},
       "example.cbb"},
      // ---- Item 1: a saved step that lost a record.
      {"a budget step whose first record claims another step is refused", quarlen, {},
       change_bytes(simulator_budget, [](std::string& b) { b[0] = static_cast<char>(b[0] ^ 0xFF); }), 1,
       {"The file (example.cbb) holds records of time steps that the model does not have. They are not used: TSTP "
        "254, SPER 1.",
        "The cell-by-cell flow file (example.cbb) holds no CONSTANT HEAD record for TSTP 1, SPER 1, while its other "
        "time steps do, and the model's package writes it in every step it saves"},
       "example.cbb"},
      {"a FRAMEWORK budget step whose CHD record claims another step is refused", framework, {},
       [](const fs::path& folder) {
         const std::vector<std::size_t> starts = record_starts(folder, framework_budget);
         change_bytes(framework_budget, [&](std::string& b) {
           ASSERT_EQ(budget_text(b, starts[1]), "             CHD");
           put_i32(b, starts[1], 254);
         })(folder);
       },
       1,
       {"The cell-by-cell flow file (../model/example.cbc) holds no CHD record for TSTP 1, SPER 1, while its other "
        "time steps do"},
       "../model/example.cbc"},
      {"a budget step of a transient period without its STORAGE record is refused", quarlen, {},
       change_bytes(simulator_budget,
                    [](std::string& b) { b.replace(b.find("         STORAGE"), 16, "         XTORAGE"); }),
       1,
       {"The cell-by-cell flow file (example.cbb) holds no STORAGE record for TSTP 1, SPER 2, while other time steps "
        "of its stress period do, and the model writes it in every step of such a period"},
       "example.cbb"},
      // ---- Item 2: drift file text, and the input file's member names.
      {"a member name of the input file that is not UTF-8 is refused", framework,
       {{"example.json", "\"NAME\": \"example_forward\"", "\"NAM\xC9\": \"example_forward\""}}, {}, 1,
       {"the member name \\\"NAM\\\\u00C9\\\" is not valid UTF-8 text (byte 0xC9, byte 4 of the text)"}, ""},
      {"a member name of the input file with a zero byte is refused", framework,
       {{"example.json", "\"NAME\": \"example_forward\"", "\"NAME\\u0000\": \"example_forward\""}}, {}, 1,
       {"the member name \\\"NAME\\\\u0000\\\" holds a zero byte (\\\\u0000, byte 5 of the text)"}, ""},
      // A name file line whose file type is damaged: the simulator passes
      // over the unknown type (with a warning in its list file), and what
      // is then missing names the name file.
      {"a name file whose DIS type holds a byte that is not UTF-8 is refused naming it", quarlen,
       {{"simulator/example.nam", "DIS 11", "D\xE9IS 11"}}, {}, 1, {"DIS file must be specified for QUARLEN to run"},
       "../simulator/example.nam"},
      {"a name file whose OC type holds a zero byte is refused naming it", quarlen,
       {{"simulator/example.nam", "OC 15", std::string("O\0C 15", 6)}}, {}, 1,
       {"COMPACT BUDGET option not specified in output control file. Terminating."}, "../simulator/example.nam"},
      {"a zero byte in a drift file's NAME is refused", framework, {},
       vava_well_line(std::string("25,25,1,E1,1,Pu\0mp", 18)), 1,
       {"Error reading WELL drift file ../model/wells.csv. Line 2 holds a zero byte (byte 16 of the line), which no "
        "text may hold."},
       "../model/wells.csv"},
      {"a Latin-1 byte in a drift file's NAME is refused", framework, {}, vava_well_line("25,25,1,E1,1,Pump\xE9"), 1,
       {"Error reading WELL drift file ../model/wells.csv. Line 2 is not UTF-8 text (byte 0xE9, byte 18 of the "
        "line)."},
       "../model/wells.csv"},
      {"a UTF-8 NAME in a drift file runs", framework, {}, vava_well_line("25,25,1,E1,1,Pump\xC3\xA9"), 0, {}, ""},
      // ---- Item 3: the step limit with instant_capture.
      {"MAX_STEPSIZE far below the time steps is warned of with instant_capture", framework,
       tiny_step_with_instant_capture(), starts_in_an_inactive_cell, 0,
       {"MAX_STEPSIZE 1e-05 against the 5000 time units this simulation tracks (from 0 to 5000) means at least 5e+08 "
        "integration steps for each particle that is not stopped before the end (with instant_capture it goes on "
        "until it stops), more than the 1e+08 a run can hold"},
       ""},
      // ---- Item 4: a time discretization without time.
      {"a TDIS period of length 0 is named as the reason nothing is tracked", framework,
       {{"model/example.tdis", "  5000 10 1", "  0 10 1"}}, {}, 1,
       {"No time step of the flow model lies within the tracking range of this simulation. The time steps come from "
        "the TDIS file (../model/example.tdis), whose stress period 1 has the length 0 (PERLEN): every time step ends "
        "at time 0."},
       "../model/example.tdis", 2},
      {"steady periods of length 0 in the DIS file are named as the reason nothing is tracked", quarlen,
       {{"simulator/example.dis", "1 1 1 SS", "0 1 1 SS"}, {"simulator/example.dis", "3650 5 1.2 TR", "0 5 1.2 SS"}},
       {}, 1,
       {"The time steps come from the discretization file (../simulator/example.dis), whose stress periods 1 to 2 all "
        "have the length 0 (PERLEN): every time step ends at time 0."},
       "../simulator/example.dis", 2},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TrackerLastPass, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<tracker_row>& info) {
                           return title_test_name(info.param.title);
                         });

}  // namespace
