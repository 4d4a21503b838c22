#pragma once

// Runs the stand-alone simulator as a user would: the model's files written
// into a folder, then zeb-transport on its name file there, with no input on
// standard input.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "support/process_run.h"
#include "support/simulator_model.h"

namespace sim_test {

// Writes `m` into `folder` (other files the model names may be written there
// before or after) and runs the simulator on it.
inline process_result run_simulator_model(const temp_folder& folder, const simulator_model& m) {
  write_simulator_model(m, folder.path().string());
  return run_command("cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE "' " + m.name +
                     ".nam < /dev/null 2>&1");
}

// Every percent discrepancy of a list file's volumetric budgets, in order.
inline std::vector<double> list_file_discrepancies(const std::string& list_path) {
  std::ifstream in(list_path);
  std::vector<double> out;
  std::string line;
  const std::string key = "PERCENT DISCREPANCY =";
  while (std::getline(in, line))
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
      std::istringstream value(line.substr(at + key.size()));
      double d = 0.0;
      if (value >> d) out.push_back(d);
    }
  return out;
}

}  // namespace sim_test
