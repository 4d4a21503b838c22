#pragma once

// Tables of real-tracker runs on variants of the bundled examples, one row
// per case: the edits, the exit status, texts of the run log and the file
// that "Error(s)" names; and variants several tables share.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/log_helpers.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "support/vava_files.h"
#include "tracker_variant.h"

namespace sim_test {

// Every "File" member under an "Error(s)" of the run log (the flow model's
// and each simulation's), in the log's order.
inline std::vector<std::string> error_files(const std::string& log_text) {
  std::vector<std::string> files;
  const std::function<void(const Json::Value&, bool)> walk = [&](const Json::Value& v, bool in_error) {
    if (v.isObject()) {
      for (const std::string& name : v.getMemberNames()) {
        if (in_error && name == "File" && v[name].isString()) files.push_back(v[name].asString());
        walk(v[name], in_error || name == "Error(s)");
      }
    } else if (v.isArray()) {
      for (const Json::Value& member : v) walk(member, in_error);
    }
  };
  walk(parse_json(log_text), false);
  return files;
}

struct tracker_row {
  const char* title;
  tracker_example example;
  std::vector<tracker_edit> edits;
  std::function<void(const std::filesystem::path&)> bytes;
  int status;                          // 1: refused; 0: runs
  std::vector<std::string> log_texts;  // each somewhere in KVTXI.log
  std::string file;                    // the file "Error(s)" names ("" for a run that goes through)
  // How many "Error(s)" name it: one, or one per simulation for an error
  // that each simulation meets.
  std::size_t file_count = 1;
  // The simulator example's model changed before the simulator runs (see
  // prepare_tracker_example).
  std::function<void(const std::filesystem::path&)> model = {};
};

inline void PrintTo(const tracker_row& row, std::ostream* os) { *os << row.title; }

// Runs the row's variant and checks it: the status, no input changed, each
// text in the run log and the file named (by nothing else).
inline void check_tracker_row(const tracker_row& row) {
  temp_folder folder;
  const tracker_run run =
      run_prepared_tracker(folder, prepare_tracker_example(folder, row.example, row.model), row.edits, row.bytes);
  if (row.status == 0) {
    expect_tracker_success(run);
  } else {
    expect_tracker_error(run, {});
  }
  for (const std::string& text : row.log_texts)
    EXPECT_NE(run.log.find(text), std::string::npos) << text << "\nlog:\n" << run.log;
  const std::vector<std::string> expected =
      row.file.empty() ? std::vector<std::string>{} : std::vector<std::string>(row.file_count, row.file);
  EXPECT_EQ(error_files(run.log), expected) << run.log;
}

// The FRAMEWORK example's endpoint simulation run on a DISU grid of three
// layers: it goes through, the grid is counted as three layers, and the
// particle of record r ends in layer r + 1 at `time`, at x `x[r]` and y
// `y`, half way up its cell.
inline void expect_three_layer_endpoints(const tracker_run& run, const temp_folder& folder, double time,
                                         const std::array<double, 3>& x, double y) {
  expect_tracker_success(run);
  EXPECT_NE(run.console.find("updated number of layers for GRB DISU: 3"), std::string::npos) << run.console;
  const output_file_contents ends = read_output_file((folder.path() / "out/example_endpoints_ENDPOINT.bin").string());
  ASSERT_EQ(ends.records.size(), 3u);
  for (std::size_t r = 0; r < ends.records.size(); ++r) {
    // The records follow the particles' order: layer 1, 2, 3.
    EXPECT_EQ(ends.integer(r, "PLAYER"), static_cast<int>(r) + 1);
    EXPECT_NEAR(ends.real(r, "PTIME"), time, 1e-9);
    EXPECT_NEAR(ends.real(r, "PX"), x[r], 1e-6);
    EXPECT_NEAR(ends.real(r, "PY"), y, 1e-6);
    EXPECT_NEAR(ends.real(r, "PZLOC"), 0.5, 1e-9);
  }
}

// The FRAMEWORK example's starting locations moved into cell 5 (the inactive
// first row, x 40 to 50, y 60 to 70): their particles end at once.
inline void starts_in_an_inactive_cell(const std::filesystem::path& folder) {
  write_start_locations((folder / "model/example_starts").string(), {{45.0, 65.0, 5, 0.0, 0.5}});
}

// The FRAMEWORK example's input replaced by a VAVA model of 5 x 5 cells of
// 10 m with one event of 100 days, a pumped well at (25, 25) read from the
// drift file model/wells.csv, and two particles released at day 10; then
// `drift_file` applied to the folder.
inline std::function<void(const std::filesystem::path&)> vava_with_well(
    const std::function<void(const std::filesystem::path&)>& drift_file) {
  return [drift_file](const std::filesystem::path& folder) {
    const vava_files::rect_grid grid;
    vava_files::write_sloping_model((folder / "model").string());
    Json::Value section =
        vava_files::section("../model/grid.gsf", grid, 2.0, 0.25, 10.0, {"../model/heads.asc"}, 100.0);
    section["DRIFTS"].append(vava_files::well_drift("../model/wells.csv"));
    std::ofstream(folder / "example.json")
        << R"({"FLOW_MODEL_TYPE": {"VAVA": )" << Json::writeString(Json::StreamWriterBuilder(), section) << R"(},
  "SIMULATIONS": [{"ENDPOINT": {"NAME": "vava_endpoints", "DIRECTION": "FORWARD",
    "PARTICLE_START_LOCATIONS": {"SHAPEFILE": {"FILE_NAME": "../model/starts",
      "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC"}}}}]})";
    drift_file(folder);
  };
}

}  // namespace sim_test
