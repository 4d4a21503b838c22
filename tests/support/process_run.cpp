/*
 * Runs a command through popen, drains its standard output until end of file, then decodes the
 * wait status that pclose returns.
 */
#include "support/process_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace sim_test {

process_result run_command(const std::string& command) {
  process_result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace sim_test
