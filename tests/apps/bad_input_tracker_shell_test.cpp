// The tracker's shell, simulations and starting locations given bad input
// through the real program: each row edits one bundled example (the
// FRAMEWORK example, or the simulator's after zeb-transport ran it) and the
// run must end with the status the row gives, the texts it gives in the run
// log (the key, the file, the record) and on the console, no input changed
// and no file written where the row says none may be.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "gsf_variant.h"
#include "support/shapefile_writer.h"
#include "tracker_variant.h"

namespace {

using sim_test::tracker_example;
using sim_test::tracker_run;
namespace fs = std::filesystem;

struct tracker_row {
  const char* title;
  tracker_example example;
  std::vector<sim_test::tracker_edit> edits;
  std::function<void(const fs::path&)> byte_edit;
  int status;
  std::vector<std::string> log_texts = {};      // in KVTXI.log
  std::vector<std::string> console_texts = {};  // in the console, blanks folded
  std::vector<std::string> absent = {};    // files (relative to the test folder) the run must not make
  bool log_not_written = false;           // the last line must then not send the user to it
};

// The FRAMEWORK example's starting locations replaced by these points
// (cell 21 spans x 0 to 10 and y 50 to 60; the model's time runs from 0 to
// 5000).
std::function<void(const fs::path&)> framework_starts(std::vector<start_point> points) {
  return [points](const fs::path& folder) { write_start_locations((folder / "model/example_starts").string(), points); };
}

// The same for the simulator example (cell 32 spans x 100 to 200 and y 1800
// to 1900).
std::function<void(const fs::path&)> simulator_starts(std::vector<start_point> points) {
  return [points](const fs::path& folder) {
    write_start_locations((folder / "simulator/example_starts").string(), points);
  };
}

std::function<void(const fs::path&)> link(const std::string& name, const std::string& target) {
  return [name, target](const fs::path& folder) { fs::create_symlink(target, folder / name); };
}

std::string folded(const std::string& text) {
  std::istringstream in(text);
  std::string result;
  for (std::string word; in >> word;) result += (result.empty() ? "" : " ") + word;
  return result;
}

const std::string first_name = "\"NAME\": \"example_forward\"";
const std::string second_name = "\"NAME\": \"example_endpoints\"";
const std::string simulator_name = "\"NAME\": \"simulator_forward\"";
const std::string shapefile_name = "\"FILE_NAME\": \"../model/example_starts\"";
const std::string no_time_steps = "No time step of the flow model lies within the tracking range of this simulation.";

const std::vector<tracker_row>& rows() {
  static const std::vector<tracker_row> table = {
      // Texts that cannot name a file or reach the log.
      {"NAME cut at a zero byte onto the input file",
       tracker_example::framework,
       {{"example.json", first_name, "\"NAME\": \"../example.json\\u0000\""}},
       {},
       1,
       {"NAME holds a zero byte", "a file name would end there"}},
      {"NAME cut at a zero byte onto a new file",
       tracker_example::framework,
       {{"example.json", first_name, "\"NAME\": \"ab\\u0000cd\""}},
       {},
       1,
       {"NAME holds a zero byte (\\\\u0000, byte 3 of the text)"},
       {},
       {"out/ab", "out/ab_PATHLINE.bin"}},
      {"NAME of bytes that are not UTF-8",
       tracker_example::framework,
       {{"example.json", first_name, "\"NAME\": \"\xff\xfe\""}},
       {},
       1,
       {"NAME is not valid UTF-8 text (byte 0xFF, byte 1 of the text)"}},
      {"shapefile name cut at a zero byte",
       tracker_example::simulator,
       {{"example.json", "\"FILE_NAME\": \"../simulator/example_starts\"",
         "\"FILE_NAME\": \"../simulator/example_starts\\u0000.shp\""}},
       {},
       1,
       {"FILE_NAME holds a zero byte"}},
      // Outputs that are inputs.
      {"pathline file that is the input file",
       tracker_example::framework,
       {{"example.json", first_name, "\"NAME\": \"x\""}},
       link("out/x_PATHLINE.bin", "../example.json"),
       1,
       {"The output file x_PATHLINE.bin is the input file ../example.json of this run",
        "\"File\" : \"x_PATHLINE.bin\""}},
      {"endpoint file that is the starting locations' table",
       tracker_example::framework,
       {{"example.json", second_name, "\"NAME\": \"x\""}},
       link("out/x_ENDPOINT.bin", "../model/example_starts.dbf"),
       1,
       {"The output file x_ENDPOINT.bin is the input file ../model/example_starts.dbf of this run"}},
      {"run log that is the input file",
       tracker_example::framework,
       {},
       link("out/KVTXI.log", "../example.json"),
       1,
       {},
       {"The run log KVTXI.log was not written: it is the input file ../example.json of this run, which it would "
        "replace."},
       {},
       true},
      {"run log that is a starting-locations file",
       tracker_example::simulator,
       {},
       link("out/KVTXI.log", "../simulator/example_starts.shp"),
       1,
       {},
       {"The run log KVTXI.log was not written: it is the input file ../simulator/example_starts.shp of this run"},
       {},
       true},
      {"run log that cannot be written",
       tracker_example::framework,
       {},
       link("out/KVTXI.log", "no such folder/KVTXI.log"),
       1,
       {},
       {"There was an error executing kor-VANTEXI. The run log KVTXI.log was not written: No such file or "
        "directory."},
       {},
       true},
      // Outputs that are files of the flow model.
      {"run log that is the model's PATH file",
       tracker_example::framework,
       {{"example.json", "\"PATH_FILE\": \"../model/example.path\"", "\"PATH_FILE\": \"KVTXI.log\""}},
       [](const fs::path& folder) { fs::copy_file(folder / "model/example.path", folder / "out/KVTXI.log"); },
       1,
       {},
       {"The run log KVTXI.log was not written: it is the input file KVTXI.log of this run"},
       {},
       true},
      {"pathline file that is the model's head file",
       tracker_example::framework,
       {{"example.json", "\"HDS_FILE\": \"../model/example.hds\"", "\"HDS_FILE\": \"x_PATHLINE.bin\""},
        {"example.json", first_name, "\"NAME\": \"x\""}},
       [](const fs::path& folder) { fs::copy_file(folder / "model/example.hds", folder / "out/x_PATHLINE.bin"); },
       1,
       {"The output file x_PATHLINE.bin is the input file x_PATHLINE.bin of this run"}},
      {"endpoint file that is a package file of the simulator's model",
       tracker_example::simulator,
       {{"example.json", "\"NAME\": \"simulator_endpoints\"", "\"NAME\": \"x\""}},
       link("out/x_ENDPOINT.bin", "../simulator/example.lpf"),
       1,
       {"The output file x_ENDPOINT.bin is the input file"}},
      // Counts beyond what can be made.
      {"REPEAT beyond every particle number",
       tracker_example::framework,
       {{"example.json", "\"REPEAT\": 1", "\"REPEAT\": 9223372036854775807"}},
       {},
       1,
       // Five locations of 2^63 - 1 particles each.
       {"The simulation example_forward would have about 4.611686018e+19 particles",
        "give more than 2147483647 particles"}},
      // Starts on the boundary of their own cell are taken.
      {"start on the east face of its cell", tracker_example::framework, {}, framework_starts({{10.0, 55.0, 21, 0.0}}),
       0, {"\"Number_of_Particles\" : 1"}},
      {"start on the north face of its cell", tracker_example::framework, {}, framework_starts({{5.0, 60.0, 21, 0.0}}),
       0, {"\"Number_of_Particles\" : 1"}},
      {"start on the north-east corner of its cell", tracker_example::framework, {},
       framework_starts({{10.0, 60.0, 21, 0.0}}), 0, {"\"Number_of_Particles\" : 1"}},
      {"start on the north-east corner of its cell (simulator)", tracker_example::simulator, {},
       simulator_starts({{200.0, 1900.0, 32, 0.0}}), 0, {"\"Number_of_Particles\" : 1"}},
      // A millimetre is a ten-thousandth of the 10 m cell: within what
      // rounding the grid's coordinates to a thousandth of the cell's width
      // moves its edges (sqrt(2) x 0.01 = 0.014), and the start is taken;
      // two centimetres lie beyond it.
      {"start a millimetre beyond its cell", tracker_example::framework, {},
       framework_starts({{10.001, 55.0, 21, 0.0}}), 0, {"\"Number_of_Particles\" : 1"}},
      // The start written at full precision on the east face of its cell,
      // the grid turned by 30 degrees and its coordinates rounded to 3
      // decimals (the start placed alike): it lies up to half a millimetre
      // off the cell's written edge, and is taken.
      {"start on the east face of its cell, the grid's coordinates rounded", tracker_example::framework, {},
       [](const fs::path& folder) {
         framework_starts({{10.0, 55.0, 21, 0.0}})(folder);
         sim_test::gsf_written("model/example.gsf", {.angle = 30.0 * sim_test::degree, .decimals = 3},
                               "model/example_starts.shp")(folder);
       },
       0, {"\"Number_of_Particles\" : 1"}},
      {"start two centimetres beyond its cell", tracker_example::framework, {},
       framework_starts({{10.02, 55.0, 21, 0.0}}), 1,
       {"Starting location 1 at (10.02, 55) does not lie in cell 21 of its cellid attribute.",
        "\"File\" : \"../model/example_starts.shp\""}},
      // Absurd starts.
      {"ZLOC above the cell", tracker_example::framework, {}, framework_starts({{5.0, 55.0, 21, 0.0, 5.0}}), 1,
       {"Starting location 1 of ../model/example_starts.dbf has the local z 5 (ZLOC_ATTR zloc); it must be from 0",
        "\"File\" : \"../model/example_starts.dbf\""}},
      {"ZLOC below the cell (simulator)", tracker_example::simulator, {},
       simulator_starts({{150.0, 1850.0, 32, 0.0, 0.5}, {150.0, 1850.0, 32, 0.0, -1.0}}), 1,
       {"Starting location 2 of ../simulator/example_starts.dbf has the local z -1 (ZLOC_ATTR zloc)"}},
      {"coordinates that are no place", tracker_example::framework, {},
       framework_starts({{std::nan(""), 55.0, 21, 0.0}}), 1,
       {"Starting location 1 of ../model/example_starts.shp lies at (nan, 55), which is not a place."}},
      // Files named under Error(s).
      {"missing starting-locations shapefile",
       tracker_example::framework,
       {{"example.json", shapefile_name, "\"FILE_NAME\": \"../model/nostarts\""}},
       {},
       1,
       {"\"File\" : \"../model/nostarts.dbf\"", "\"Message\" : \"Unable to open Starting Locations shapefile.\""}},
      {"missing starting-locations shapefile (simulator)",
       tracker_example::simulator,
       {{"example.json", "\"FILE_NAME\": \"../simulator/example_starts\"", "\"FILE_NAME\": \"nostarts.shp\""}},
       {},
       1,
       {"\"File\" : \"nostarts.dbf\"", "\"Message\" : \"Unable to open Starting Locations shapefile.\""}},
      {"missing index of the starting locations", tracker_example::framework, {},
       [](const fs::path& folder) { fs::remove(folder / "model/example_starts.shx"); }, 1,
       {"\"File\" : \"../model/example_starts.shx\""}},
      {"attribute table cut short", tracker_example::framework, {},
       [](const fs::path& folder) {
         const fs::path table = folder / "model/example_starts.dbf";
         fs::resize_file(table, fs::file_size(table) - 60);
       },
       1, {"The attribute table ../model/example_starts.dbf of the Starting Locations shapefile is cut short"}},
      {"cell numbers in a text field", tracker_example::framework, {},
       [](const fs::path& folder) {
         write_point_shapefile((folder / "model/example_starts").string(),
                               {{"CELLID", FTString}, {"TIME", FTDouble}, {"ZLOC", FTDouble}},
                               {{5.0, 55.0, {std::string("21"), 0.0, 0.5}}});
       },
       1, {"The attribute cellid (CELLID_ATTR) of ../model/example_starts.dbf is a text field; it must hold numbers."}},
      // Silent results made loud.
      {"release times after the model's end", tracker_example::framework, {},
       framework_starts({{5.0, 55.0, 21, 0.0}, {5.0, 45.0, 41, 6000.0}, {5.0, 35.0, 61, -1.0}}), 0,
       {"2 starting location(s) have a release time outside the flow model's time, 0 to 5000."},
       {"2 starting location(s) have a release time outside the flow model's time, 0 to 5000."}},
      {"backward tracking from the model's start",
       tracker_example::framework,
       {{"example.json", "\"DIRECTION\": \"FORWARD\"", "\"DIRECTION\": \"BACKWARD\""}},
       {},
       1,
       {no_time_steps},
       {},
       {"out/example_forward_PATHLINE.bin"}},
      {"backward tracking from the model's start (simulator)",
       tracker_example::simulator,
       {{"example.json", "\"DIRECTION\": \"FORWARD\"", "\"DIRECTION\": \"BACKWARD\""}},
       {},
       1,
       {no_time_steps}},
      // Settings that contradict their meaning.
      {"negative CAPTURE_RADIUS",
       tracker_example::simulator,
       {{"example.json", "\"CAPTURE_RADIUS\": 50.0", "\"CAPTURE_RADIUS\": -50.0"}},
       {},
       1,
       {"CAPTURE_RADIUS must be 0 or more."}},
      {"MAX_STEPSIZE not above STAGNATION_DT",
       tracker_example::framework,
       {{"example.json", first_name, first_name + ", \"MAX_STEPSIZE\": 1e-16"}},
       {},
       1,
       {"STAGNATION_DT (1e-15) must be smaller than MAX_STEPSIZE (1e-16)"}},
  };
  return table;
}

// A log that was written is JSON, whatever bytes the input held.
void expect_json_log(const tracker_run& run) {
  if (run.log.empty() || run.log.front() != '[') return;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  EXPECT_TRUE(reader->parse(run.log.data(), run.log.data() + run.log.size(), &parsed, &errors)) << errors;
}

TEST(BadInputTrackerShell, EachRowEndsAsItSaysAndChangesNoInput) {
  for (const tracker_row& row : rows()) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const tracker_run run = sim_test::run_tracker_variant(folder, row.example, row.edits, row.byte_edit);
    if (row.status == 0) {
      sim_test::expect_tracker_success(run);
      for (const std::string& text : row.log_texts) EXPECT_NE(run.log.find(text), std::string::npos) << text << run.log;
    } else {
      sim_test::expect_tracker_error(run, std::initializer_list<std::string>{});
      for (const std::string& text : row.log_texts) EXPECT_NE(run.log.find(text), std::string::npos) << text << run.log;
    }
    const std::string console = folded(run.console);
    for (const std::string& text : row.console_texts)
      EXPECT_NE(console.find(folded(text)), std::string::npos) << text << "\nconsole:\n" << run.console;
    if (row.log_not_written) {
      EXPECT_EQ(console.find("See KVTXI.log"), std::string::npos) << run.console;
    }
    for (const std::string& file : row.absent) EXPECT_FALSE(fs::exists(folder.path() / file)) << file;
    expect_json_log(run);
  }
}

// Two billion particles are refused before any is made, naming the
// simulation, the count and the memory, in a second; the log keeps the
// simulation's section and the next simulation still runs.
TEST(BadInputTrackerShell, ParticlesBeyondTheMemoryAreRefusedAtOnce) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  // Each particle takes a few hundred bytes: beyond 600 GB in all.
  if (pages > 0 && page > 0 && static_cast<double>(pages) * static_cast<double>(page) > 6e11)
    GTEST_SKIP() << "this computer holds two billion particles";
  temp_folder folder;
  const tracker_run run = sim_test::run_tracker_variant(
      folder, tracker_example::framework, {{"example.json", "\"REPEAT\": 1", "\"REPEAT\": 400000000"}});
  sim_test::expect_tracker_error(
      run, {"The simulation example_forward would have 2000000000 particles, which need about", " of memory; only ",
            "\"Simulation_End_Time\"", "\"example_endpoints\""});
  EXPECT_LT(run.seconds, 30.0);
  EXPECT_TRUE(fs::exists(folder.path() / "out/example_endpoints_ENDPOINT.bin"));
  expect_json_log(run);
}

}  // namespace
