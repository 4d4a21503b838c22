/*
 * Runs a whole model through the simulator's own routines and keeps a record of each solved step.
 * run_driver passes run_steps to run_model_files as the work to do after the basic input;
 * run_steps sets up the packages and loops over periods and steps, calling solve_step and
 * budget_section for each. The routines share global state, so release_all clears it both after a
 * normal end and after an exception. A step that does not converge ends the run early, but only
 * after its budget and output.
 */
#include "support/driver_loop.h"

#include "support/sms_outer_loop.h"

#include "simulator/boundaries/recharge.h"
#include "simulator/core/adaptive_stepping.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/fast_forward.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/step_output.h"
#include "simulator/core/time_steps.h"
#include "simulator/core/transient_ibound.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/formulate.h"
#include "simulator/flow/ghost_node_formulate.h"
#include "simulator/flow/wet_dry.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/units.h"

namespace sim_test {

namespace {

// Rows of the package table, used to index PACKAGE_UNITS. For barriers, recharge and the transient
// boundary file, a unit above 0 turns on the calls.
constexpr int BCF_ROW = 1, EVT_ROW = 5, RCH_ROW = 8, TIB_ROW = 10, OC_ROW = 12, SMS_ROW = 13, FHB_ROW = 16,
              HFB_ROW = 21, LAK_ROW = 22, LPF_ROW = 23, TVM_ROW = 64;

// A stop can come at any point of the set-up, so recharge and the flow properties are released
// only if they were allocated. BAS_DEALLOCATE stays last, after the lines that still read GNC_UNIT
// and PACKAGE_UNITS.
void release_all() {
  using namespace sim;
  if (rch_state.allocated) RCH_DEALLOCATE();
  HFB_DEALLOCATE();
  if (global_options.GNC_UNIT > 0) GNC_DEALLOCATE();
  release_fast_forward();
  SMS_DEALLOCATE();
  if (bcf_flow_properties.LAYCON.allocated()) BCF_DEALLOCATE(PACKAGE_UNITS(LPF_ROW));
  discard_budget_lists();
  BAS_DEALLOCATE();
}

// CONNECTION_FLOW starts at zero for each step and lives only until the release below, so
// after_budget is the one hook that can read it. Recharge is budgeted after that hook has run.
void budget_section(const driver_step& s, const driver_hooks& hooks) {
  using namespace sim;
  int kstp = s.step, kper = s.period, tvm = PACKAGE_UNITS(TVM_ROW);
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  BCF_BUDGET_STORAGE(kstp, kper, tvm);
  BCF_CELL_TO_CELL_FLOWS();
  if (global_options.GNC_UNIT != 0) GNC_BUDGET();
  BCF_NODE_NET_FLOWS();
  BCF_BUDGET_CONSTANT_HEAD(kstp, kper);
  BCF_BUDGET_FACE_FLOWS(kstp, kper);
  if (hooks.after_budget) hooks.after_budget(s);
  global_cell_arrays.CONNECTION_FLOW.release();
  if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_BUDGET(kstp, kper, 0);
  check_budget_lists_complete();
}

// One solve of a step: outer iterations until convergence or MXITER.
void solve_step(driver_step& s) {
  using namespace sim;
  // The equations are formulated afresh in every outer iteration, with the flow properties before
  // the ghost nodes, barriers and recharge. The result overwrites that of an earlier attempt at
  // the same step.
  int kstp = s.step, kper = s.period;
  const outer_loop_result solved = run_outer_iterations(
      [&](int kiter) {
        BAS_FORMULATE();
        BCF_FORMULATE(kiter, kstp, kper);
        if (global_options.GNC_UNIT != 0) GNC_FORMULATE();
        if (hfb_barriers.allocated) HFB_FORMULATE();
        if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_FORMULATE();
      },
      global_dimensions.LIST_UNIT, kstp, kper);
  s.converged = solved.converged;
  s.outer_iterations = solved.outer_iterations;
}

void run_steps(driver_run& run, const driver_hooks& hooks) {
  using namespace sim;
  BCF_ALLOCATE_READ(PACKAGE_UNITS(BCF_ROW), PACKAGE_UNITS(LAK_ROW), PACKAGE_UNITS(LPF_ROW),
                    PACKAGE_UNITS(TVM_ROW));
  if (PACKAGE_UNITS(HFB_ROW) > 0) {
    int hfb_unit = PACKAGE_UNITS(HFB_ROW);
    GWF2HFB7U1AR(hfb_unit);
  }
  if (PACKAGE_UNITS(RCH_ROW) > 0) RCH_ALLOCATE_READ(PACKAGE_UNITS(RCH_ROW), 0);
  SMS_ALLOCATE_READ(PACKAGE_UNITS(SMS_ROW));
  const bool ats = ats_controls.ATS_FLAG == 1;
  const int oc = PACKAGE_UNITS(OC_ROW);
  for (int kper = 1; kper <= global_dimensions.NPER; ++kper) {
    FST_CHECK_TARGET(kper);
    if (PACKAGE_UNITS(TIB_ROW) > 0) TIB_READ_PERIOD(PACKAGE_UNITS(TIB_ROW), kper);
    // With adaptive stepping, output control is read once here, as if for a converged step 1, and
    // its flags are saved; the read after each solve is then skipped.
    if (ats) {
      OC_READ_PERIOD(1, kper, 1, oc);
      ats_save_output_flags();
    }
    BAS_START_PERIOD(kper);
    if (PACKAGE_UNITS(RCH_ROW) > 0) GWF2RCH8U1RPLL(PACKAGE_UNITS(RCH_ROW), PACKAGE_UNITS(9), kper);
    if (PACKAGE_UNITS(TIB_ROW) > 0) TIB_STOP_ON_VALUES_TURNED_ON(kper);
    // The limit is looked up again before each pass, so a change to NSTP during the period takes
    // effect.
    for (int kstp = 1; kstp <= time_discretization.NSTP(kper); ++kstp) {
      // A fast-forwarded step is neither solved nor added to run.steps. Flag 2 leaves the period
      // with the flag still set. Flag 3 clears it but still skips the current step: if it comes at
      // step 4, solving resumes at step 5.
      if (fst_controls.FST_FLAG != 0) {
        FST_FASTFORWARD(kper, kstp);
        if (fst_controls.FST_FLAG == 2) break;
        if (fst_controls.FST_FLAG == 3) fst_controls.FST_FLAG = 0;
        continue;
      }
      driver_step s{kper, kstp, 0, 0};
      // Without adaptive stepping this loop runs once, converged or not. With it, a failed solve
      // goes to ATS_CUT_STEP, and while accept stays 0 the step is advanced and solved again.
      for (;;) {
        BAS_ADVANCE(kper, kstp);
        BCF_ADVANCE(kper);
        solve_step(s);
        if (!ats) {
          OC_READ_PERIOD(kstp, kper, s.converged, oc);
          break;
        }
        if (s.converged == 1) {
          int accept = 0;
          ATS_OUTPUT_STEP(s.outer_iterations, kstp, kper, s.converged, accept);
          if (accept != 0) s.converged = 0;  // the stepping cannot go on
          break;
        }
        int accept = 0;
        ATS_CUT_STEP(s.outer_iterations, kstp, kper, s.converged, oc, accept, PACKAGE_UNITS(EVT_ROW),
                     PACKAGE_UNITS(RCH_ROW));
        if (accept != 0) break;
      }
      if (global_options.GNC_UNIT != 0 && s.converged == 1) GNC_POST_SOLVE();
      budget_section(s, hooks);
      BAS_OUTPUT(kstp, kper, s.converged, 1);
      // Stored before the convergence test below, so a run that ends on a failed step has that
      // step as its last entry, with converged 0.
      run.steps.push_back(s);
      if (hooks.after_step) hooks.after_step(s);
      if (s.converged == 0) return;
      if (ats) {
        int period_end = 0, accept = 0;
        ATS_PREPARE_NEXT_STEP(s.outer_iterations, kstp, kper, s.converged, oc, period_end, accept,
                              PACKAGE_UNITS(EVT_ROW), PACKAGE_UNITS(RCH_ROW), PACKAGE_UNITS(FHB_ROW));
        // The end of the period is tested first, so it leads on to the next period even if accept
        // is set as well.
        if (period_end != 0) break;
        if (accept != 0) return;
      }
    }
  }
  // Reached only when the period loop runs to its end; the early returns above skip it. With NPER
  // 3 the call gets 4.
  FST_CHECK_TARGET(global_dimensions.NPER + 1);
}

}  // namespace

driver_run run_driver(const std::vector<fixture_file>& files, const std::string& name_file,
                      const driver_hooks& hooks, const package_rows& rows) {
  driver_run run;
  basic_input_run& base = run;
  // Assigning through the base reference replaces only the basic_input_run part. The steps that
  // the lambda has added to run meanwhile are kept, also when a stop cuts the run short.
  base = run_model_files(files, name_file, name_file_variant::driver, [&] {
    try {
      run_steps(run, hooks);
    } catch (...) {
      // Releases the packages before passing the exception on, so that run_model_files still sees
      // the stop.
      release_all();
      throw;
    }
    // Closing the units first puts all output into the files that the hook reads. The packages are
    // released after it, so their state is still there. A run ended by a step that did not
    // converge gets here too; one ended by an exception does not.
    if (hooks.at_end) {
      sim::close_all_units();
      hooks.at_end();
    }
    release_all();
  }, rows);
  return run;
}

}  // namespace sim_test
