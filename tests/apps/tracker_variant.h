#pragma once

// A bundled tracker example with one edit, run through the real kor-vantexi
// as a user would, in the layout scripts/run-example uses: the example's
// folders copied beside an empty "out" folder, the tracker started in "out"
// on "../<input>.json" under a time limit, and every file the run may only
// read compared, byte for byte, before and after the run.
//
// Two examples:
//   - tracker_example::framework: examples/example.json on examples/model;
//   - tracker_example::simulator: examples/simulator_tracking.json on
//     examples/simulator, after zeb-transport has written its heads and
//     budgets (example.hds, example.cbb) into "out".
//
//   const tracker_run r = run_tracker_variant(folder, tracker_example::framework,
//       {{"example.json", "\"NAME\": \"example_forward\"", "\"NAME\": \"ab\\u0000cd\""}});
//   expect_tracker_error(r, {"NAME"});
//
// A text edit names a file relative to the test folder ("example.json",
// "model/example.path", "out/example.cbb"); a byte edit is any function of
// the folder's path, run after the text edits.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "file_edit.h"
#include "shell/temp_folder.h"
#include "support/process_run.h"

namespace sim_test {

enum class tracker_example { framework, simulator };

struct tracker_edit {
  std::string file;  // relative to the test folder
  std::string from;  // its first occurrence is replaced; "" replaces the whole file
  std::string to;
};

struct tracker_run {
  int status = -1;             // the shell's status: 128 + n after signal n, 137 after the time limit
  std::string console;         // standard output and standard error
  std::string log;             // out/KVTXI.log ("" when not written)
  double seconds = 0.0;
  std::vector<std::string> changed_inputs;  // files the run may only read whose bytes changed or that went
  std::string edit_problem;    // an edit whose text was not found ("" when all applied)
  std::string setup_problem;   // the simulator's run before the tracker failed
};

// Files a tracker run writes into "out": everything else is input.
inline bool tracker_output_name(const std::string& name) {
  return name == "KVTXI.log" || name == "kvtxi_quarlen.lst" || name.ends_with("_PATHLINE.bin") ||
         name.ends_with("_ENDPOINT.bin") || name.ends_with("_VELOCITY.bin") || name == "console.txt";
}

// Lays out the example in `folder` (once per folder): the JSON input and the
// model folder, and for the simulator example its outputs in "out", after
// `model_edit` (given the folder's path) has changed the model the simulator
// runs (its grid, its cell size).
inline std::string prepare_tracker_example(const temp_folder& folder, tracker_example example,
                                           const std::function<void(const std::filesystem::path&)>& model_edit = {}) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(KVTXI_SOURCE_DIR) / "examples";
  fs::create_directories(folder.path() / "out");
  if (example == tracker_example::framework) {
    fs::copy(source / "model", folder.path() / "model", fs::copy_options::recursive);
    fs::copy_file(source / "example.json", folder.path() / "example.json");
    return {};
  }
  fs::copy(source / "simulator", folder.path() / "simulator", fs::copy_options::recursive);
  fs::copy_file(source / "simulator_tracking.json", folder.path() / "example.json");
  if (model_edit) model_edit(folder.path());
  const process_result simulator = run_command("cd '" + (folder.path() / "out").string() + "' && '" KVTXI_SIMULATOR_EXE
                                               "' ../simulator/example.nam < /dev/null > /dev/null 2>&1");
  fs::remove(folder.path() / "out" / "kvtxi_quarlen.lst");
  return simulator.status == 0 ? std::string() : "zeb-transport ended with status " + std::to_string(simulator.status);
}

// The tracker run on an example laid out in `folder` by
// prepare_tracker_example, which reported `setup_problem`.
inline tracker_run run_prepared_tracker(const temp_folder& folder, const std::string& setup_problem,
                                        const std::vector<tracker_edit>& edits,
                                        const std::function<void(const std::filesystem::path&)>& byte_edit = {},
                                        const std::string& arguments = "", int time_limit_seconds = 60) {
  namespace fs = std::filesystem;
  tracker_run run;
  run.setup_problem = setup_problem;
  for (const tracker_edit& edit : edits)
    run.edit_problem += apply_file_edit(folder.path() / edit.file, edit.from, edit.to);
  if (byte_edit) byte_edit(folder.path());

  std::map<fs::path, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
    if (entry.is_regular_file() && !tracker_output_name(entry.path().filename().string()))
      before[entry.path()] = read_whole_file(entry.path());

  const fs::path out = folder.path() / "out";
  const auto start = std::chrono::steady_clock::now();
  run.status = run_command("cd '" + out.string() + "' && timeout -s KILL " + std::to_string(time_limit_seconds) +
                           " '" KVTXI_TRACKER_EXE "' ../example.json " + arguments +
                           " < /dev/null > console.txt 2>&1")
                   .status;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.console = read_whole_file(out / "console.txt");
  run.log = read_whole_file(out / "KVTXI.log");
  for (const auto& [path, bytes] : before)
    if (!fs::exists(path) || read_whole_file(path) != bytes)
      run.changed_inputs.push_back(fs::relative(path, folder.path()).string());
  return run;
}

inline tracker_run run_tracker_variant(const temp_folder& folder, tracker_example example,
                                       const std::vector<tracker_edit>& edits,
                                       const std::function<void(const std::filesystem::path&)>& byte_edit = {},
                                       const std::string& arguments = "", int time_limit_seconds = 60) {
  return run_prepared_tracker(folder, prepare_tracker_example(folder, example), edits, byte_edit, arguments,
                              time_limit_seconds);
}

// A refused run: exit status 1 (no signal, no time limit), no input
// changed, and every text in the run log (most often under "Error(s)": the
// file, the key, the record).
inline void expect_tracker_error(const tracker_run& run, std::initializer_list<std::string> log_texts) {
  EXPECT_EQ(run.setup_problem, "");
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << "console:\n" << run.console << "\nlog:\n" << run.log;
  EXPECT_LT(run.seconds, 60.0);
  EXPECT_TRUE(run.changed_inputs.empty()) << run.changed_inputs.front();
  for (const std::string& text : log_texts)
    EXPECT_NE(run.log.find(text), std::string::npos) << text << "\nlog:\n" << run.log << "\nconsole:\n" << run.console;
}

// A run that must go through: exit status 0 and no input changed.
inline void expect_tracker_success(const tracker_run& run) {
  EXPECT_EQ(run.setup_problem, "");
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nlog:\n" << run.log;
  EXPECT_TRUE(run.changed_inputs.empty()) << run.changed_inputs.front();
}

}  // namespace sim_test
