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

// The percent discrepancies (volumes, then rates) of each of the list
// file's whole-model budgets, leaving out the unsaturated zone's own.
inline std::vector<double> model_discrepancies(const std::string& list) {
  std::vector<double> values;
  const std::string heading = "VOLUMETRIC BUDGET FOR ENTIRE MODEL", key = "PERCENT DISCREPANCY =";
  for (std::size_t at = list.find(heading); at != std::string::npos; at = list.find(heading, at + 1)) {
    std::size_t next = list.find(key, at);
    for (int k = 0; k < 2 && next != std::string::npos; ++k, next = list.find(key, next + 1)) {
      std::istringstream in(list.substr(next + key.size(), 20));
      double v = 0.0;
      if (in >> v) values.push_back(v);
    }
  }
  return values;
}

}  // namespace sim_test
