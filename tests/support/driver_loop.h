#pragma once

// Plays the simulator's stand-alone driver on a small model written into a
// fresh folder: the basic input, the flow properties, recharge (when the name
// file has RCH) and the sparse matrix solution, then every stress period and
// time step in the driver's order:
//
//   set-up:         BCF_ALLOCATE_READ, GWF2HFB7U1AR (HFB6 file), RCH, SMS
//   per period:     FST_CHECK_TARGET, TIB_READ_PERIOD (TIB file), with
//                   adaptive stepping OC_READ_PERIOD and the saved output
//                   flags, BAS_START_PERIOD, the recharge period input,
//                   TIB_STOP_ON_VALUES_TURNED_ON (TIB file)
//   per step:       FST_FASTFORWARD while fast-forwarding, else
//                   BAS_ADVANCE, BCF_ADVANCE
//   per iteration:  BAS_FORMULATE, BCF_FORMULATE, GNC_FORMULATE (ghost
//                   nodes), HFB_FORMULATE (barriers), RCH_FORMULATE,
//                   SMS_OUTER_ITERATION (again while it backtracks)
//   after solving:  the step's output control; with adaptive stepping
//                   ATS_OUTPUT_STEP, or ATS_CUT_STEP and the step again
//                   unless the cut accepts it; GNC_POST_SOLVE
//   budget section: BUDGET_TERM_COUNT = 1, CONNECTION_FLOW zeroed,
//                   BCF_BUDGET_STORAGE, BCF_CELL_TO_CELL_FLOWS, GNC_BUDGET,
//                   BCF_NODE_NET_FLOWS, BCF_BUDGET_CONSTANT_HEAD,
//                   BCF_BUDGET_FACE_FLOWS, CONNECTION_FLOW released,
//                   RCH_BUDGET, check_budget_lists_complete
//   end of step:    BAS_OUTPUT, ATS_PREPARE_NEXT_STEP (adaptive stepping)
//   end of run:     FST_CHECK_TARGET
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
                      const driver_hooks& hooks = {}, const package_rows& rows = {});

}  // namespace sim_test
