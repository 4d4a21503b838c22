// Golden outputs of the tracker: small models of each flow-model kind
// (FRAMEWORK, VAVA, QUARLEN-ZEB) run by the real kor-vantexi, FORWARD and
// BACKWARD, with THREAD_COUNT 1 and 4 (flow model and simulations), must
// write byte for byte the files stored under tests/data/tracker_identity.
// Changes to how the tracker stores, finds and books cells must leave every
// file the run writes unchanged: the particle files (pathlines by both
// schemes, endpoints, velocities), the run log, the list files and the
// console, the last two without the lines holding clock times and timings.
// A refined unstructured grid, where a cell lies under two cells, runs
// FORWARD only but five times with each thread count: there the vertical
// exchange differs across a cell, and every run, whichever particle reaches
// a cell first, must write the same.
// With four threads the workers write whole records in their own order: the
// particle files are compared with their records sorted, against the
// one-thread references sorted the same way; the console, which tells the
// thread count, has a reference of its own. The console is compared without
// its progress bars: which percentages are shown depends on timing, even
// with one thread.
//
// The references are what the tracker wrote when they were made. Write them
// again ONLY when a change is meant to change the results, with
// scripts/write-tracker-identity (which runs this test with
// KVTXI_WRITE_TRACKER_IDENTITY=1 and the kor-vantexi it is given), and say
// in the commit why the results changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/temp_folder.h"
#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/process_run.h"
#include "support/shapefile_writer.h"
#include "support/vava_files.h"

namespace {

namespace fs = std::filesystem;

const std::string REFERENCE_FOLDER = KVTXI_TEST_DATA_DIR "/tracker_identity";

bool writing_references() { return std::getenv("KVTXI_WRITE_TRACKER_IDENTITY") != nullptr; }

// The tracker under test: the build's own, or the one the regeneration
// script names.
std::string tracker_program() {
  const char* given = std::getenv("KVTXI_IDENTITY_TRACKER");
  return given != nullptr && *given != '\0' ? given : KVTXI_TRACKER_EXE;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool is_particle_file(const std::string& name) { return name.ends_with(".bin"); }

// A model of one kind, laid out in a test folder: the model files under
// model/ (and simulator/ for QUARLEN-ZEB), the starting locations in
// model/starts, and the files each run folder must hold before the run.
struct prepared_model {
  std::string flow_model;            // the FLOW_MODEL_TYPE member, THREAD_COUNT left to add
  std::vector<fs::path> run_inputs;  // copied into every run folder
};

struct identity_kind {
  std::string name;  // folder of its references
  std::function<prepared_model(const temp_folder&)> prepare;
  double initial_step, max_step, capture_radius;
  std::vector<std::string> directions = {"FORWARD", "BACKWARD"};
  // Runs of each case: with several threads, which particle reaches a cell
  // first is a matter of timing, and every run must still write the same.
  int runs = 1;
};

// Test names and reports show a kind by its name.
void PrintTo(const identity_kind& kind, std::ostream* out) { *out << kind.name; }

// The bundled example's grid (7 rows of 20 columns of 10 m cells, the
// first and last rows inactive, uniform flow in +x with constant-head terms
// at both ends, 5000 days): ten particles in the five active rows, off the
// cell centres, at several depths, released from day 1000 to day 3000 so
// that both directions have time to move.
prepared_model framework_example(const temp_folder& folder) {
  fs::copy(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  std::vector<start_point> points;
  for (int row = 2; row <= 6; ++row)
    for (int column : {4, 13})
      points.push_back({10.0 * column - 7.0 + row, 75.0 - 10.0 * row + 0.25 * column, (row - 1) * 20 + column,
                        500.0 * row, 0.1 + 0.15 * row});
  write_start_locations(folder.file("model/starts"), points);
  return {R"("NARG_VEVA": {
      "GRB_FILE": "../model/example.dis.grb", "TDIS_FILE": "../model/example.tdis",
      "HDS_FILE": "../model/example.hds", "CBB_FILE": "../model/example.cbc", "PATH_FILE": "../model/example.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/example.gsf" },
      "IFACE": [ { "CHD": 2 } ], "OUTPUT_PRECISION": "DOUBLE")",
          {}};
}

// One row of 16,500 cells of 10 m, uniform flow in +x growing step by step:
// enough cells for the model to be built in four blocks with THREAD_COUNT
// 4. Twenty-four particles spread over the whole row, released from day
// 300 to day 760 of the 1000.
constexpr int long_row_cells = 16500;
prepared_model framework_long_row(const temp_folder& folder) {
  framework_files::uniform_model m;
  m.ncol = long_row_cells;
  m.periods = {{1000.0, 3, 1.5}};
  fs::create_directories(folder.path() / "model");
  framework_files::write_uniform_model(folder.file("model"), m);
  std::vector<start_point> points;
  for (int k = 0; k < 24; ++k) {
    const int cell = 20 + k * (long_row_cells - 40) / 23;
    points.push_back({10.0 * cell - 10.0 + 0.37 * (k + 1), 1.0 + 0.35 * k, cell, 300.0 + 20.0 * k, 0.05 + 0.04 * k});
  }
  write_start_locations(folder.file("model/starts"), points);
  return {R"("NARG_VEVA": {
      "GRB_FILE": "../model/model.grb", "TDIS_FILE": "../model/model.tdis",
      "HDS_FILE": "../model/model.hds", "CBB_FILE": "../model/model.cbb", "PATH_FILE": "../model/model.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/model.gsf" }, "OUTPUT_PRECISION": "DOUBLE")",
          {}};
}

// A 5 x 5 grid of 10 m cells whose heads fall along x and towards a well
// in the centre cell that captures what reaches it (one event of 1000
// days): eight particles in the inner cells around the well's cell,
// released on day 750.
prepared_model vava_well(const temp_folder& folder) {
  const vava_files::rect_grid grid;
  fs::create_directories(folder.path() / "model");
  vava_files::write_gsf(folder.file("model/grid.gsf"), grid);
  vava_files::write_values(folder.file("model/heads.asc"), 6,
                           vava_files::grid_values(grid, false,
                                                   [](double x, double y) {
                                                     const double r = std::hypot(x - 25, y - 25);
                                                     return 100.0 - 0.01 * x + (r > 0 ? 0.5 * std::log(r) : 0.0);
                                                   }),
                           5);
  write_file(folder.path() / "model/wells.csv", "X,Y,Q,EVENT,TERM,NAME\n25,25,1,E1,1,Pump\n");
  std::vector<start_point> points;
  for (int r : {1, 3})
    for (int c = 1; c <= 3; ++c)
      points.push_back({grid.centre_x(c) - 2.0 + r, grid.centre_y(r) + 3.0 - c, r * 5 + c + 1, 750.0});
  points.push_back({12.0, 25.0, 12, 750.0});
  points.push_back({31.0, 36.0, 19, 750.0});
  write_start_locations(folder.file("model/starts"), points);
  Json::Value section =
      vava_files::section("../model/grid.gsf", grid, 2.0, 0.25, 10.0, {"../model/heads.asc"}, 1000.0);
  section["DRIFTS"].append(vava_files::well_drift("../model/wells.csv"));
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, section);
  text.pop_back();  // the closing brace: THREAD_COUNT follows
  return {"\"VAVA\": " + text, {}};
}

// A refined unstructured (DISU) grid of two layers told apart by elevation:
// a row of eight cells, alternately 5 and 7 m wide, over a row of four 12 m
// cells, so that each lower cell lies under two upper ones, 10 m deep and
// 10 m thick each. Recharge (IFACE 6) of 1.25 per day enters every upper
// cell; the 5 m cells pass 0.75 of theirs down, the 7 m cells 1.75, the rest
// moving on eastwards. Each lower cell drains 2 per day through its bottom
// (IFACE 5) and passes the rest of what it gains eastwards; the last one
// drains all it gets. The vertical exchange of a lower cell differs under
// its two upper cells, and so does the areal rate of its velocity. One
// period of 1200 days in four steps: two particles in upper cells, and in
// each lower cell two under its west upper cell and one under its east one,
// released together on day 0 (with four threads, which of them asks the
// cell first is a matter of timing).
constexpr int refined_upper_cells = 8, refined_lower_cells = 4;
prepared_model framework_refined_disu(const temp_folder& folder) {
  const fs::path dir = folder.path() / "model";
  fs::create_directories(dir);
  const int nodes = refined_upper_cells + refined_lower_cells;
  const double depth = 10.0, recharge = 1.25, drain = 2.0;
  // Vertices: x = 0, 5, 12, 17, .., 48 along y = 0 (numbers 1 to 9) and
  // along y = 10 (numbers 10 to 18).
  std::vector<double> xs = {0.0};
  for (int i = 0; i < refined_upper_cells; ++i) xs.push_back(xs.back() + (i % 2 == 0 ? 5.0 : 7.0));
  const int columns = static_cast<int>(xs.size());
  std::vector<double> vertices;
  for (const double y : {0.0, depth})
    for (const double x : xs) vertices.insert(vertices.end(), {x, y});
  // Upper cell i (1-based) spans vertices i to i + 1; lower cell k spans
  // 2k - 1 to 2k + 1. Rings clockwise from the south-west corner: west,
  // north, east and south edges.
  struct cell_shape {
    int west, east;  // 0-based vertex columns
    double top, bottom;
  };
  std::vector<cell_shape> shapes;
  for (int i = 0; i < refined_upper_cells; ++i) shapes.push_back({i, i + 1, 30.0, 20.0});
  for (int k = 0; k < refined_lower_cells; ++k) shapes.push_back({2 * k, 2 * k + 2, 20.0, 10.0});
  const auto lower_of = [](int upper) { return refined_upper_cells + (upper + 1) / 2; };  // 1-based nodes
  const auto is_upper = [](int node) { return node <= refined_upper_cells; };
  const auto same_row_neighbour = [&](int node, int step) {
    const int other = node + step;
    if (other < 1 || other > nodes || is_upper(other) != is_upper(node)) return 0;
    return other;
  };

  // Connectivity, each row its node first, then its neighbours ascending.
  framework_files::disu_grid grid;
  grid.ncells = nodes;
  grid.ia = {1};
  for (int n = 1; n <= nodes; ++n) {
    std::vector<std::int32_t> row;
    if (is_upper(n)) {
      row = {same_row_neighbour(n, -1), same_row_neighbour(n, 1), lower_of(n)};
    } else {
      const int k = n - refined_upper_cells;
      row = {2 * k - 1, 2 * k, same_row_neighbour(n, -1), same_row_neighbour(n, 1)};
    }
    std::erase(row, 0);
    std::sort(row.begin(), row.end());
    grid.ja.push_back(n);
    grid.ja.insert(grid.ja.end(), row.begin(), row.end());
    grid.ia.push_back(static_cast<std::int32_t>(grid.ja.size()) + 1);
  }
  grid.vertices = vertices;
  grid.iavert = {1};
  std::ostringstream gsf;
  gsf.precision(17);
  gsf << "# refined unstructured grid\nkor-vantexiv110\n" << 2 * columns << "\n";
  for (std::size_t v = 0; v < vertices.size() / 2; ++v)
    gsf << v + 1 << " " << vertices[2 * v] << " " << vertices[2 * v + 1] << "\n";
  for (int n = 1; n <= nodes; ++n) {
    const cell_shape& c = shapes[static_cast<std::size_t>(n - 1)];
    const double cx = 0.5 * (xs[static_cast<std::size_t>(c.west)] + xs[static_cast<std::size_t>(c.east)]);
    grid.top.push_back(c.top);
    grid.bot.push_back(c.bottom);
    grid.centre_x.push_back(cx);
    grid.centre_y.push_back(depth / 2);
    const std::vector<int> ring = {c.west + 1, columns + c.west + 1, columns + c.east + 1, c.east + 1};
    grid.javert.insert(grid.javert.end(), ring.begin(), ring.end());
    grid.javert.push_back(ring.front());
    grid.iavert.push_back(static_cast<std::int32_t>(grid.javert.size()) + 1);
    gsf << n << " " << cx << " " << depth / 2 << " 4";
    for (const int v : ring) gsf << " " << v;
    // Across the west, north, east and south edges: the cells beside it in
    // its row (none across the north and south edges).
    gsf << " " << same_row_neighbour(n, -1) << " 0 " << same_row_neighbour(n, 1) << " 0\n";
  }
  framework_files::disu_grb(grid).save((dir / "model.grb").string());
  framework_files::write_text((dir / "model.gsf").string(), gsf.str());
  const std::vector<framework_files::period> periods = {{1200.0, 4, 1.0}};
  framework_files::write_text((dir / "model.tdis").string(), framework_files::tdis_text(periods));
  framework_files::path_constants properties;
  properties.porosity = 0.25;
  framework_files::write_text((dir / "model.path").string(), framework_files::path_text(1, properties));

  // Flows, positive into the cell: down[i] from upper cell i into the cell
  // below, east[n] from cell n into the next cell of its row.
  std::vector<double> down(static_cast<std::size_t>(nodes + 1), 0.0), east(static_cast<std::size_t>(nodes + 1), 0.0);
  std::vector<double> drained(static_cast<std::size_t>(nodes + 1), 0.0);
  double carried = 0.0;
  for (int i = 1; i <= refined_upper_cells; ++i) {
    down[static_cast<std::size_t>(i)] = i % 2 == 1 ? 0.75 : 1.75;
    carried += recharge - down[static_cast<std::size_t>(i)];
    east[static_cast<std::size_t>(i)] = carried;
  }
  carried = 0.0;
  for (int n = refined_upper_cells + 1; n <= nodes; ++n) {
    const int k = n - refined_upper_cells;
    carried += down[static_cast<std::size_t>(2 * k - 1)] + down[static_cast<std::size_t>(2 * k)];
    drained[static_cast<std::size_t>(n)] = n == nodes ? carried : drain;
    carried -= drained[static_cast<std::size_t>(n)];
    east[static_cast<std::size_t>(n)] = carried;
  }
  std::vector<double> face;
  for (int n = 1; n <= nodes; ++n) {
    for (std::int32_t j = grid.ia[static_cast<std::size_t>(n - 1)]; j < grid.ia[static_cast<std::size_t>(n)]; ++j) {
      const int other = grid.ja[static_cast<std::size_t>(j - 1)];
      double q = 0.0;
      if (other == n - 1 && is_upper(other) == is_upper(n)) q = east[static_cast<std::size_t>(other)];
      else if (other == n + 1 && is_upper(other) == is_upper(n)) q = -east[static_cast<std::size_t>(n)];
      else if (is_upper(n) && !is_upper(other)) q = -down[static_cast<std::size_t>(n)];
      else if (!is_upper(n) && is_upper(other)) q = down[static_cast<std::size_t>(other)];
      face.push_back(q);
    }
  }
  std::vector<flow_files::id_entry> rch, drn;
  for (int n = 1; n <= nodes; ++n) {
    if (is_upper(n)) rch.push_back({n, n, {recharge, 6.0}});
    else drn.push_back({n, n, {-drained[static_cast<std::size_t>(n)], 5.0}});
  }
  std::vector<double> heads;
  for (int n = 1; n <= nodes; ++n) heads.push_back(40.0 - 0.01 * grid.centre_x[static_cast<std::size_t>(n - 1)]);
  framework_files::steady_period records;
  records.timing = periods[0];
  records.head_nrow = records.cells = nodes;  // an unstructured head record of nodes 1 to NODES
  records.heads = heads;
  records.face = face;
  records.boundaries = {{"RCH", rch}, {"DRN", drn}};
  flow_files::writer head_file(8), budget_file(8);
  framework_files::write_steady_period(records, head_file, budget_file);
  EXPECT_TRUE(head_file.save((dir / "model.hds").string()));
  EXPECT_TRUE(budget_file.save((dir / "model.cbb").string()));

  std::vector<start_point> points = {{2.0, 3.0, 1, 10.0, 0.8}, {20.5, 6.0, 4, 5.0, 0.4}};
  for (int k = 1; k <= refined_lower_cells; ++k) {
    const double x0 = 12.0 * (k - 1);
    points.push_back({x0 + 1.5 + 0.25 * k, 3.0 + 0.5 * k, refined_upper_cells + k, 0.0, 0.9 - 0.05 * k});
    points.push_back({x0 + 9.0 - 0.25 * k, 7.0 - 0.5 * k, refined_upper_cells + k, 0.0, 0.7 + 0.05 * k});
    points.push_back({x0 + 3.5, 8.5 - 0.75 * k, refined_upper_cells + k, 0.0, 0.5});
  }
  write_start_locations(folder.file("model/starts"), points);
  return {R"("NARG_VEVA": {
      "GRB_FILE": "../model/model.grb", "TDIS_FILE": "../model/model.tdis",
      "HDS_FILE": "../model/model.hds", "CBB_FILE": "../model/model.cbb", "PATH_FILE": "../model/model.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/model.gsf" }, "OUTPUT_PRECISION": "DOUBLE")",
          {}};
}

// The simulator's bundled example (20 x 30 cells of 100 m, constant heads
// in the west, a river in the east, two wells, a steady and a transient
// period, 3651 days), run by zeb-transport first: nine particles over the
// grid, those of row 3 released at the start, the others on day 1800.
prepared_model quarlen_example(const temp_folder& folder) {
  fs::copy(KVTXI_SOURCE_DIR "/examples/simulator", folder.path() / "simulator");
  fs::create_directories(folder.path() / "simulation");
  const auto r = sim_test::run_command("cd '" + folder.file("simulation") + "' && '" KVTXI_SIMULATOR_EXE
                                       "' ../simulator/example.nam < /dev/null 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<start_point> points;
  for (int row : {3, 10, 17})
    for (int column : {5, 15, 25})
      points.push_back({100.0 * column - 50.0 + 2.0 * row, 2050.0 - 100.0 * row - 2.0 * column, (row - 1) * 30 + column,
                        row == 3 ? 0.0 : 1800.0, 0.2 + 0.03 * row});
  fs::create_directories(folder.path() / "model");
  write_start_locations(folder.file("model/starts"), points);
  return {R"("QUARLEN": { "NAME_FILE": "../simulator/example.nam",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../simulator/example.gsf" },
      "OUTPUT_PRECISION": "SINGLE", "IFACE": [ { "CHD": 2 } ])",
          {folder.path() / "simulation/example.hds", folder.path() / "simulation/example.cbb"}};
}

// The run's input: pathlines by the default scheme and by Dormand-Prince,
// endpoints and velocities, all from model/starts.
std::string tracker_input(const identity_kind& kind, const prepared_model& model, const std::string& direction,
                          int threads) {
  const std::string count = std::to_string(threads);
  const std::string common = R"("DIRECTION": ")" + direction + R"(", "INITIAL_STEPSIZE": )" +
                             std::to_string(kind.initial_step) + R"(, "MAX_STEPSIZE": )" +
                             std::to_string(kind.max_step) + R"(, "ADAPTIVE_STEP_ERROR": 1e-6, "CAPTURE_RADIUS": )" +
                             std::to_string(kind.capture_radius) + R"(, "THREAD_COUNT": )" + count + R"(,
      "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/starts",
        "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } })";
  return "{ \"FLOW_MODEL_TYPE\": { " + model.flow_model + ", \"THREAD_COUNT\": " + count + " } },\n" +
         R"(  "SIMULATIONS": [
    { "PATHLINE": { "NAME": "paths", )" + common + R"( } },
    { "PATHLINE": { "NAME": "paths_dopri", "OPTIONS": ["dopri"], )" + common + R"( } },
    { "ENDPOINT": { "NAME": "ends", )" + common + R"( } },
    { "VELOCITY": { "NAME": "velocities", )" + common + R"( } }
  ]
}
)";
}

// The files a run wrote, in the form they are compared in: particle files as
// written (records sorted when `sorted`), text without its clock lines.
std::map<std::string, std::string> run_outputs(const fs::path& run_folder, const std::set<std::string>& inputs,
                                               bool sorted) {
  std::map<std::string, std::string> outputs;
  for (const auto& entry : fs::directory_iterator(run_folder)) {
    const std::string name = entry.path().filename().string();
    if (inputs.contains(name)) continue;
    const std::string bytes = read_file(entry.path());
    if (is_particle_file(name)) outputs[name] = sorted ? with_records_sorted(bytes) : bytes;
    else outputs[name] = without_clock_lines(bytes);
  }
  return outputs;
}

// A text file of more than this many bytes (the list file of the long row)
// is kept as its size and 64-bit FNV-1a digest, in <name>.digest. Particle
// files are kept whole (their four-thread form is compared sorted): the
// cases keep them below this size.
constexpr std::size_t largest_stored_file = 64 * 1024;
const std::string digest_suffix = ".digest";

std::string digest_text(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "size %zu\nfnv1a64 %016llx\n", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

// The compared form of a written file as it is stored: itself, or its
// digest when it is large.
std::pair<std::string, std::string> stored_form(const std::string& name, const std::string& bytes) {
  if (!is_particle_file(name) && bytes.size() > largest_stored_file) return {name + digest_suffix, digest_text(bytes)};
  return {name, bytes};
}

fs::path case_folder(const fs::path& kind_folder, const std::string& direction, int threads) {
  return kind_folder / (threads == 1 ? direction : direction + "_" + std::to_string(threads) + "_threads");
}

// The references of one case, by stored name: <kind>/<DIRECTION>/ holds
// every file of the one-thread run; <kind>/<DIRECTION>_4_threads/ only the
// files of the four-thread run that differ from those (the console, which
// tells the thread count; particle files compared with records sorted).
std::map<std::string, std::string> references(const fs::path& kind_folder, const std::string& direction, int threads) {
  std::map<std::string, std::string> expected;
  for (int t : {1, threads}) {
    const fs::path folder = case_folder(kind_folder, direction, t);
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const std::string bytes = read_file(entry.path());
      expected[name] = threads != 1 && t == 1 && is_particle_file(name) ? with_records_sorted(bytes) : bytes;
    }
  }
  return expected;
}

// The written files in their stored form.
std::map<std::string, std::string> stored_forms(const std::map<std::string, std::string>& outputs) {
  std::map<std::string, std::string> stored;
  for (const auto& [name, bytes] : outputs) stored.insert(stored_form(name, bytes));
  return stored;
}

void write_references(const fs::path& kind_folder, const std::string& direction, int threads,
                      const std::map<std::string, std::string>& stored) {
  const fs::path folder = case_folder(kind_folder, direction, threads);
  fs::remove_all(folder);
  const std::map<std::string, std::string> single =
      threads == 1 ? std::map<std::string, std::string>() : references(kind_folder, direction, threads);
  for (const auto& [name, bytes] : stored) {
    const auto same = single.find(name);
    if (same != single.end() && same->second == bytes) continue;
    EXPECT_LE(bytes.size(), largest_stored_file)
        << name << ": keep the reference files small (fewer particles or steps)";
    if (threads != 1 && is_particle_file(name))
      std::cerr << "note: " << name << " of " << kind_folder.filename() << " " << direction << " differs between 1 and "
                << threads << " threads; kept as a reference of its own\n";
    write_file(folder / name, bytes);
  }
}

class tracker_identity : public ::testing::TestWithParam<identity_kind> {};

TEST_P(tracker_identity, EveryFileOfTheRunIsAsBefore) {
  const identity_kind& kind = GetParam();
  temp_folder folder;
  const prepared_model model = kind.prepare(folder);
  if (HasFailure()) return;
  std::set<std::string> inputs = {"input.json", "console.txt"};
  for (const fs::path& p : model.run_inputs) inputs.insert(p.filename().string());
  const fs::path kind_folder = fs::path(REFERENCE_FOLDER) / kind.name;

  for (const std::string& direction : kind.directions) {
    for (int threads : {1, 4}) {
      for (int repeat = 1; repeat <= kind.runs; ++repeat) {
        SCOPED_TRACE(kind.name + " " + direction + " THREAD_COUNT " + std::to_string(threads) + " run " +
                     std::to_string(repeat));
        std::string run_name = direction + "_" + std::to_string(threads);
        if (repeat > 1) run_name.append("_").append(std::to_string(repeat));
        const fs::path run_folder = folder.path() / run_name;
        fs::create_directories(run_folder);
        for (const fs::path& p : model.run_inputs) fs::copy_file(p, run_folder / p.filename());
        write_file(run_folder / "input.json", tracker_input(kind, model, direction, threads));
        const auto run = sim_test::run_command("cd '" + run_folder.string() + "' && '" + tracker_program() +
                                               "' input.json < /dev/null > console.txt 2>&1");
        std::map<std::string, std::string> written = run_outputs(run_folder, inputs, threads != 1);
        written["console.txt"] = without_progress_bars(without_clock_lines(read_file(run_folder / "console.txt")));
        const std::map<std::string, std::string> outputs = stored_forms(written);
        // Every simulation of the references ran to its end.
        EXPECT_EQ(run.status, 0) << written["console.txt"];
        // Writing, the first run makes the references and the others are
        // compared with them.
        if (writing_references() && repeat == 1) {
          write_references(kind_folder, direction, threads, outputs);
          continue;
        }
        const std::map<std::string, std::string> expected = references(kind_folder, direction, threads);
        ASSERT_FALSE(expected.empty()) << "no references in " << kind_folder << "; write them with "
                                       << "scripts/write-tracker-identity";
        for (const auto& [name, bytes] : expected) {
          const auto found = outputs.find(name);
          if (found == outputs.end()) {
            ADD_FAILURE() << name << " was not written";
            continue;
          }
          // The whole file would flood the report: its size and where it first
          // differs tell enough to start from.
          if (found->second != bytes) {
            std::size_t at = 0;
            while (at < bytes.size() && at < found->second.size() && bytes[at] == found->second[at]) ++at;
            ADD_FAILURE() << name << " differs from its reference at byte " << at << " (" << found->second.size()
                          << " bytes written, " << bytes.size() << " expected)"
                          << (is_particle_file(name) ? "" : "\nwritten:  " + found->second.substr(at, 160) +
                                                               "\nexpected: " + bytes.substr(at, 160));
          }
        }
        for (const auto& [name, bytes] : outputs)
          EXPECT_TRUE(expected.contains(name)) << name << " was written but has no reference";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(kinds, tracker_identity,
                         ::testing::Values(identity_kind{"framework_example", framework_example, 1.0, 250.0, 10.0},
                                           identity_kind{"framework_long_row", framework_long_row, 1.0, 100.0, 1.0},
                                           identity_kind{"vava_well", vava_well, 0.1, 25.0, 1.0},
                                           identity_kind{"quarlen_example", quarlen_example, 1.0, 365.0, 50.0},
                                           identity_kind{"framework_refined_disu", framework_refined_disu, 1.0,
                                                         50.0, 1.0, {"FORWARD"}, 5}),
                         [](const ::testing::TestParamInfo<identity_kind>& info) { return info.param.name; });

}  // namespace
