#pragma once

// Replays output control over a run's time steps without a solver: each
// (stress period, time step, converged) triple is one call of OC_READ_PERIOD,
// and the flags it leaves and the list lines it wrote are collected.

#include <array>
#include <string>
#include <vector>

namespace kvtxi_test {

struct oc_step {
  int period = 0;
  int step = 0;
  int converged = 1;
};

struct oc_step_result {
  int head_output = 0;   // HEAD_OUTPUT_FLAG
  int budget_print = 0;  // BUDGET_PRINT_FLAG
  int icbcfl = 0;
  int ispcfl = 0;
  int ddreference = 0;   // DDREFERENCE_FLAG
  std::vector<std::array<int, 7>> layer_flags;  // LAYER_OUTPUT_FLAGS, layer by layer
  std::vector<std::string> lines;               // list lines written by the call
};

// Calls OC_READ_PERIOD(step, period, converged, oc_unit) for every triple in
// turn. `list_file` is the path of the file open on the list unit; it is
// flushed and read after each call.
std::vector<oc_step_result> replay_output_control(const std::vector<oc_step>& steps, int oc_unit,
                                                  const std::string& list_file);

}  // namespace kvtxi_test
