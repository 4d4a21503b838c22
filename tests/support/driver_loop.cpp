#include "support/driver_loop.h"

#include "simulator/boundaries/recharge.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/step_output.h"
#include "simulator/core/time_steps.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/formulate.h"
#include "simulator/flow/wet_dry.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/units.h"

namespace sim_test {

namespace {

constexpr int BCF_ROW = 1, RCH_ROW = 8, OC_ROW = 12, SMS_ROW = 13, LAK_ROW = 22, LPF_ROW = 23,
              TVM_ROW = 64;

void release_all() {
  using namespace sim;
  if (rch_state.allocated) RCH_DEALLOCATE();
  SMS_DEALLOCATE();
  if (bcf_flow_properties.LAYCON.allocated()) BCF_DEALLOCATE(PACKAGE_UNITS(LPF_ROW));
  discard_budget_lists();
  BAS_DEALLOCATE();
}

void budget_section(const driver_step& s, const driver_hooks& hooks) {
  using namespace sim;
  int kstp = s.step, kper = s.period, tvm = PACKAGE_UNITS(TVM_ROW);
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  BCF_BUDGET_STORAGE(kstp, kper, tvm);
  BCF_CELL_TO_CELL_FLOWS();
  BCF_NODE_NET_FLOWS();
  BCF_BUDGET_CONSTANT_HEAD(kstp, kper);
  BCF_BUDGET_FACE_FLOWS(kstp, kper);
  if (hooks.after_budget) hooks.after_budget(s);
  global_cell_arrays.CONNECTION_FLOW.release();
  if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_BUDGET(kstp, kper, 0);
  check_budget_lists_complete();
}

void run_steps(driver_run& run, const driver_hooks& hooks) {
  using namespace sim;
  BCF_ALLOCATE_READ(PACKAGE_UNITS(BCF_ROW), PACKAGE_UNITS(LAK_ROW), PACKAGE_UNITS(LPF_ROW),
                    PACKAGE_UNITS(TVM_ROW));
  if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_ALLOCATE_READ(PACKAGE_UNITS(RCH_ROW), 0);
  SMS_ALLOCATE_READ(PACKAGE_UNITS(SMS_ROW));
  const int list = global_dimensions.LIST_UNIT;
  for (int kper = 1; kper <= global_dimensions.NPER; ++kper) {
    BAS_START_PERIOD(kper);
    if (PACKAGE_UNITS(RCH_ROW) > 0) GWF2RCH8U1RPLL(PACKAGE_UNITS(RCH_ROW), PACKAGE_UNITS(9), kper);
    for (int kstp = 1; kstp <= time_discretization.NSTP(kper); ++kstp) {
      BAS_ADVANCE(kper, kstp);
      BCF_ADVANCE(kper);
      driver_step s{kper, kstp, 0, 0};
      for (int kiter = 1; kiter <= sms_controls.MXITER; ++kiter) {
        const auto formulate = [&] {
          BAS_FORMULATE();
          int it = kiter;
          BCF_FORMULATE(it, kstp, kper);
          if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_FORMULATE();
        };
        formulate();
        SMS_OUTER_ITERATION(list, kiter, s.converged, kstp, kper);
        while (sms_controls.BACKTRACK_FLAG == 1) {
          formulate();
          SMS_OUTER_ITERATION(list, kiter, s.converged, kstp, kper);
        }
        s.outer_iterations = kiter;
        if (s.converged == 1) break;
      }
      OC_READ_PERIOD(kstp, kper, s.converged, PACKAGE_UNITS(OC_ROW));
      budget_section(s, hooks);
      BAS_OUTPUT(kstp, kper, s.converged, 1);
      run.steps.push_back(s);
      if (hooks.after_step) hooks.after_step(s);
      if (s.converged == 0) return;
    }
  }
}

}  // namespace

driver_run run_driver(const std::vector<fixture_file>& files, const std::string& name_file,
                      const driver_hooks& hooks) {
  driver_run run;
  basic_input_run& base = run;
  base = run_model_files(files, name_file, name_file_variant::driver, [&] {
    try {
      run_steps(run, hooks);
    } catch (...) {
      release_all();
      throw;
    }
    if (hooks.at_end) {
      sim::close_all_units();
      hooks.at_end();
    }
    release_all();
  });
  return run;
}

}  // namespace sim_test
