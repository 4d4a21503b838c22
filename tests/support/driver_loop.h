#pragma once

// Plays the simulator's stand-alone driver on a small model written into a
// fresh folder: the basic input, the flow properties, recharge (when the name
// file has RCH) and the sparse matrix solution, then every stress period and
// time step in the driver's order:
//
//   per period:     BAS_START_PERIOD, the recharge period input
//   per step:       BAS_ADVANCE, BCF_ADVANCE
//   per iteration:  BAS_FORMULATE, BCF_FORMULATE, RCH_FORMULATE,
//                   SMS_OUTER_ITERATION (again while it backtracks)
//   after solving:  the step's output control
//   budget section: BUDGET_TERM_COUNT = 1, CONNECTION_FLOW zeroed,
//                   BCF_BUDGET_STORAGE, BCF_CELL_TO_CELL_FLOWS,
//                   BCF_NODE_NET_FLOWS, BCF_BUDGET_CONSTANT_HEAD,
//                   BCF_BUDGET_FACE_FLOWS, CONNECTION_FLOW released,
//                   RCH_BUDGET, check_budget_lists_complete
//   end of step:    BAS_OUTPUT
//
// A test looks at the state after each step's budget section (`after_step`,
// CONNECTION_FLOW still there) and at the run's files before they go
// (`at_end`, working directory = the run's folder, every unit closed).

#include <functional>
#include <string>
#include <vector>

#include "support/basic_input_run.h"

namespace sim_test {

struct driver_step {
  int period = 0;
  int step = 0;
  int converged = 0;
  int outer_iterations = 0;
};

struct driver_hooks {
  // After the flow-property budgets of a step, before CONNECTION_FLOW goes.
  std::function<void(const driver_step&)> after_budget;
  // After BAS_OUTPUT of a step.
  std::function<void(const driver_step&)> after_step;
  // After the last step; the run's folder is the working directory.
  std::function<void()> at_end;
};

struct driver_run : basic_input_run {
  std::vector<driver_step> steps;
};

// Runs the model (name file on the driver's unit). Every package is released
// at the end, after a stop as well.
driver_run run_driver(const std::vector<fixture_file>& files, const std::string& name_file,
                      const driver_hooks& hooks = {});

}  // namespace sim_test
