#pragma once

// Runs the stand-alone simulator as a user would: the model's files written
// into a folder, then zeb-transport on its name file there, with no input on
// standard input.

#include <string>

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

}  // namespace sim_test
