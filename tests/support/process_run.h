#pragma once

// Runs a shell command as a user would (for the tests of the executables)
// and returns its exit status and everything it printed.

#include <string>

namespace sim_test {

struct process_result {
  int status = -1;  // -1 when the command did not exit normally
  std::string out;  // what the command wrote (the command decides where stderr goes)
};

process_result run_command(const std::string& command);

}  // namespace sim_test
