#pragma once

// A bundled simulator example with one edit, run through the real program as
// a user would: the example's folder copied beside an empty "out" folder,
// the edit made, zeb-transport started in "out" on "../<example>/<name>.nam"
// (as scripts/run-example does) under a time limit, and every input file's
// bytes compared before and after the run.
//
//   const variant_run r = run_example_variant("simulator_lake", "lake",
//                                             {{"lake.lak", "1 ", "2000000000 "}});
//   expect_clean_stop(r, "lake.lak", {"NLAKES"});

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "file_edit.h"
#include "shell/temp_folder.h"
#include "support/process_run.h"

namespace sim_test {

struct file_edit {
  std::string file;  // a file of the example's folder
  std::string from;  // its first occurrence is replaced; "" replaces the whole file
  std::string to;
};

// One edited variant of a bundled example and the stop it must give.
struct variant_case {
  std::string title;
  std::string example;  // folder under examples/
  std::string name;     // the name file's stem
  std::vector<file_edit> edits;
  std::string file;                  // the file the stop names
  std::vector<std::string> reasons;  // texts of the stop, on the console and in the list file
};

struct variant_run {
  int status = -1;            // the shell's status: 128 + n after signal n, 137 after the time limit
  std::string console;        // standard output
  std::string error_output;   // standard error
  std::string list_file;      // kvtxi_quarlen.lst
  double seconds = 0.0;
  std::vector<std::string> changed_inputs;  // input files whose bytes the run changed
  std::string edit_problem;   // an edit whose text was not found ("" when all applied)
};

inline variant_run run_example_variant(const temp_folder& folder, const std::string& example,
                                       const std::string& name, const std::vector<file_edit>& edits,
                                       int time_limit_seconds = 60) {
  namespace fs = std::filesystem;
  variant_run run;
  const fs::path input = folder.path() / example;
  fs::copy(fs::path(KVTXI_SOURCE_DIR) / "examples" / example, input, fs::copy_options::recursive);
  fs::create_directory(folder.path() / "out");
  for (const file_edit& edit : edits) run.edit_problem += apply_file_edit(input / edit.file, edit.from, edit.to);
  std::map<fs::path, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(input))
    if (entry.is_regular_file()) before[entry.path()] = read_whole_file(entry.path());

  const std::string out = (folder.path() / "out").string();
  const auto start = std::chrono::steady_clock::now();
  run.status = run_command("cd '" + out + "' && timeout -s KILL " + std::to_string(time_limit_seconds) +
                           " '" KVTXI_SIMULATOR_EXE "' '../" + example + "/" + name +
                           ".nam' < /dev/null > console.txt 2> stderr.txt")
                   .status;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.console = read_whole_file(folder.path() / "out" / "console.txt");
  run.error_output = read_whole_file(folder.path() / "out" / "stderr.txt");
  // The simulator writes its list file under one name, whatever the name
  // file's LIST line says.
  run.list_file = read_whole_file(folder.path() / "out" / "kvtxi_quarlen.lst");
  for (const auto& [path, bytes] : before)
    if (!fs::exists(path) || read_whole_file(path) != bytes) run.changed_inputs.push_back(path.filename().string());
  return run;
}

// A clean stop: exit status 1 (no signal, no time limit reached), under a
// minute, no input changed, the file named and every reason text on the
// console and in the list file.
inline void expect_reasons(const variant_run& run, const std::vector<std::string>& reasons);

inline void expect_clean_stop(const variant_run& run, const std::string& file,
                              const std::vector<std::string>& reasons) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_LT(run.seconds, 60.0);
  EXPECT_TRUE(run.changed_inputs.empty()) << run.changed_inputs.front();
  EXPECT_NE(run.console.find(file), std::string::npos) << "console:\n" << run.console;
  EXPECT_NE(run.list_file.find(file), std::string::npos) << "list file names no " << file;
  expect_reasons(run, reasons);
  EXPECT_EQ(run.console.find("Normal termination"), std::string::npos);
}

// Each reason text on the console and in the list file.
inline void expect_reasons(const variant_run& run, const std::vector<std::string>& reasons) {
  for (const std::string& reason : reasons) {
    EXPECT_NE(run.console.find(reason), std::string::npos) << reason << "\nconsole:\n" << run.console;
    EXPECT_NE(run.list_file.find(reason), std::string::npos) << reason << " is not in the list file";
  }
}

// A test name made of a case's title: letters and digits kept, the rest "_".
inline std::string title_test_name(const std::string& title) {
  std::string name;
  for (char ch : title) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

// Each case run in a folder of its own, and each a clean stop.
inline void expect_each_stops_cleanly(const std::vector<variant_case>& cases) {
  for (const variant_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    expect_clean_stop(run_example_variant(folder, c.example, c.name, c.edits), c.file, c.reasons);
  }
}

// A run that ends normally: every edit applied, status 0, the closing line,
// no input changed, under a minute.
inline void expect_clean_run(const variant_run& run) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  EXPECT_LT(run.seconds, 60.0);
}

// A package file added to the layered example ("simulator") through its
// name file, before its PATH entry.
inline std::vector<file_edit> with_simulator_package(const std::string& entry, const std::string& file,
                                                     const std::string& text) {
  return {{"example.nam", "PATH 23", entry + " ../simulator/" + file + "\nPATH 23"}, {file, "", text}};
}

}  // namespace sim_test
