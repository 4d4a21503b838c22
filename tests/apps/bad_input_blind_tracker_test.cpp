// Inputs that never end, or whose files do not fit together, given to the
// real tracker: each row edits one bundled example, or replaces its model by
// a small VAVA model, and the run must stop at once with status 1, naming
// the file and why in the run log, with no input changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/vava_files.h"
#include "tracker_variant.h"

namespace {

using sim_test::tracker_example;
using sim_test::tracker_run;
namespace fs = std::filesystem;

struct tracker_row {
  const char* title;
  std::function<void(const fs::path&)> byte_edit;
  std::vector<std::string> log_texts;
};

// `name` (relative to the test folder) made a link to /dev/zero.
std::function<void(const fs::path&)> endless(const std::string& name) {
  return [name](const fs::path& folder) {
    fs::remove(folder / name);
    fs::create_symlink("/dev/zero", folder / name);
  };
}

// The FRAMEWORK example's input replaced by a VAVA model of 5 x 5 cells of
// 10 m whose only event reads its heads from `event_file`, with two
// particles released at day 10; NCOLS `ncols` when not 0.
std::function<void(const fs::path&)> vava_model(const std::string& event_file, int ncols = 0) {
  return [event_file, ncols](const fs::path& folder) {
    const vava_files::rect_grid grid;
    vava_files::write_sloping_model((folder / "model").string());
    Json::Value input;
    input["FLOW_MODEL_TYPE"]["VAVA"] = vava_files::section("../model/grid.gsf", grid, 2.0, 0.25, 10.0, {event_file}, 100.0);
    if (ncols != 0) input["FLOW_MODEL_TYPE"]["VAVA"]["GRID"]["NCOLS"] = ncols;
    Json::Value endpoint;
    endpoint["NAME"] = "vava_endpoints";
    endpoint["DIRECTION"] = "FORWARD";
    endpoint["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = "../model/starts";
    endpoint["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
    endpoint["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
    endpoint["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
    input["SIMULATIONS"].append(Json::Value(Json::objectValue))["ENDPOINT"] = endpoint;
    std::ofstream(folder / "example.json") << Json::writeString(Json::StreamWriterBuilder(), input);
  };
}

const std::vector<tracker_row>& rows() {
  static const std::vector<tracker_row> table = {
      {"the input file is a device that never ends",
       endless("example.json"),
       {"There is a problem with the JSON formatting of the input file (../example.json)",
        "is not a regular file and runs on for more than 64 MiB; no input file is that long."}},
      {"a VAVA event's head grid is a device that never ends",
       vava_model("/dev/zero"),
       {"The head grid file (/dev/zero) of EVENT E1 cannot be read: header line 1 runs on for more than 65536 "
        "characters without a line end; is it a text grid?"}},
      {"a VAVA grid narrower than its GSF file",
       vava_model("../model/heads.asc", 4),
       {"The GSF file (../model/grid.gsf) holds more cell records than the 4 x 5 = 20 cells of the VAVA grid; it "
        "must describe exactly these cells."}},
  };
  return table;
}

TEST(BadInputBlindTracker, EndlessAndMismatchedInputsAreRefusedAtOnce) {
  for (const tracker_row& row : rows()) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const tracker_run run = sim_test::run_tracker_variant(folder, tracker_example::framework, {}, row.byte_edit, "", 30);
    sim_test::expect_tracker_error(run, std::initializer_list<std::string>{});
    EXPECT_LT(run.seconds, 10.0);
    for (const std::string& text : row.log_texts) EXPECT_NE(run.log.find(text), std::string::npos) << text << run.log;
  }
}

// The same VAVA model with a readable head grid goes through: the rows
// above fail for their one edit alone.
TEST(BadInputBlindTracker, TheVavaModelOfTheRowsRuns) {
  temp_folder folder;
  const tracker_run run =
      sim_test::run_tracker_variant(folder, tracker_example::framework, {}, vava_model("../model/heads.asc"));
  sim_test::expect_tracker_success(run);
}

}  // namespace
