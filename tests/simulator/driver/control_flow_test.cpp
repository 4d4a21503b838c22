// The driver's control flow, driven with recording stand-ins: every package
// call appends its name (and where it matters the counters it saw) to a log;
// the shared state the conditions read is set by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/driver/driver.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace {

using sim::simulation_driver;

struct periods {
  std::vector<int> steps;   // NSTP per period
  std::vector<int> steady = {};  // 1 steady state
};

class DriverFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::reset_model_state();
    sim::output_control = {};
    sim::ats_controls = {};
    sim::fst_controls = {};
    sim::sms_controls.MXITER = 20;
    sim::sms_controls.BACKTRACK_FLAG = 0;
    sim::set_console_stream(&console);
    driver.record_all(log);
    // Every model has a basic package, flow properties and a solver.
    sim::PACKAGE_UNITS(1) = 11;
    sim::PACKAGE_UNITS(13) = 13;
    sim::global_dimensions.NJA = 7;
  }
  void TearDown() override {
    sim::set_console_stream(nullptr);
    sim::reset_model_state();
    sim::ats_controls = {};
    sim::fst_controls = {};
    sim::sms_controls.MXITER = 0;
    sim::sms_controls.BACKTRACK_FLAG = 0;
  }

  void set_periods(const periods& p) {
    const auto n = p.steps.size();
    sim::global_dimensions.NPER = static_cast<int>(n);
    sim::time_discretization.NSTP.allocate(n);
    sim::time_discretization.STEADY_STATE_FLAGS.allocate(n);
    for (std::size_t i = 0; i < n; ++i) {
      sim::time_discretization.NSTP(static_cast<std::ptrdiff_t>(i + 1)) = p.steps[i];
      sim::time_discretization.STEADY_STATE_FLAGS(static_cast<std::ptrdiff_t>(i + 1)) =
          p.steady.empty() ? 0 : p.steady[i];
    }
  }

  // The solver converges in iteration `at` of every step (0: never).
  void converge_at(int at) {
    driver.replace("SMS_OUTER_ITERATION", [this, at] {
      log.push_back("SMS_OUTER_ITERATION");
      driver.values.OUTER_CONVERGENCE_FLAG = (at > 0 && driver.values.OUTER_ITERATION_NUMBER >= at);
    });
  }

  // Logs "name period step iteration" when the routine is called.
  void log_counters(const std::string& name) {
    driver.replace(name, [this, name] {
      const sim::driver_values& v = driver.values;
      log.push_back(name + " " + std::to_string(v.STRESS_PERIOD_NUMBER) + " " +
                    std::to_string(v.TIME_STEP_NUMBER) + " " +
                    std::to_string(v.OUTER_ITERATION_NUMBER));
    });
  }

  // The driver's own call for the rows of that name (for the driver's own
  // actions, such as the release of the connection flows).
  void keep_real(const std::string& name) { driver.restore(name); }

  long count(const std::string& name) const { return std::count(log.begin(), log.end(), name); }
  std::vector<std::string> starting_with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
  // Position of the first entry equal to name after `from`, or npos.
  std::size_t index_of(const std::string& name, std::size_t from = 0) const {
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i] == name) return i;
    return std::string::npos;
  }

  std::ostringstream console;
  std::vector<std::string> log;
  simulation_driver driver;
};

// An MNW1 entry of the name file is read by the tracker's loader only; the
// program warns that its wells are left out instead of running silently.
TEST_F(DriverFlow, MultiNodeWellFileIsAnnouncedAsLeftOut) {
  set_periods({{1}});
  converge_at(1);
  sim::PACKAGE_UNITS(50) = 33;
  keep_real("MNW1 not read");
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(count("MNW1 not read"), 0) << "the real warning runs, not a stand-in";
  EXPECT_NE(console.str().find(" WARNING: THIS PROGRAM DOES NOT SIMULATE THE MNW1 PACKAGE (UNIT 33, FILE "),
            std::string::npos)
      << console.str();
}

TEST_F(DriverFlow, ConvergedStepRunsPhasesInOrderAndEndsNormally) {
  set_periods({{1}});
  sim::PACKAGE_UNITS(2) = 12;  // WEL
  sim::PACKAGE_UNITS(20) = 14;  // CHD
  converge_at(1);
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  const std::vector<std::string> expected = {
      "BAS_ALLOCATE_READ", "BCF_ALLOCATE_READ", "WEL_ALLOCATE_READ", "CHD_ALLOCATE_READ",
      "SMS_ALLOCATE_READ", "BAS_START_PERIOD", "WEL_READ_PERIOD", "CHD_READ_PERIOD",
      "BAS_ADVANCE", "GWF2CHD7AD", "BCF_ADVANCE", "PRINT_SECTION_TITLE", "BAS_FORMULATE",
      "BCF_FORMULATE", "WEL_FORMULATE", "SMS_OUTER_ITERATION", "OC_READ_PERIOD",
      "BCF_BUDGET_STORAGE", "BCF_CELL_TO_CELL_FLOWS", "BCF_NODE_NET_FLOWS",
      "BCF_BUDGET_CONSTANT_HEAD", "BCF_BUDGET_FACE_FLOWS", "release CONNECTION_FLOW",
      "WEL_BUDGET", "BAS_OUTPUT", "PRINT_ELAPSED_TIME", "BCF_DEALLOCATE", "WEL_DEALLOCATE",
      "CHD_DEALLOCATE", "SMS_DEALLOCATE", "BAS_DEALLOCATE", "XMD_DEALLOCATE",
      "XMD_DEALLOCATE_WORK"};
  std::vector<std::string> without_checks;
  for (const std::string& name : log)
    if (name != "FST_CHECK_TARGET") without_checks.push_back(name);
  EXPECT_EQ(without_checks, expected);
  EXPECT_EQ(count("FST_CHECK_TARGET"), 2);  // at the period's start and after the last
  EXPECT_NE(console.str().find(
                " Solving:  Stress period:     1    Time step:     1    Groundwater Flow Eqn.\n"),
            std::string::npos);
  EXPECT_NE(console.str().find(" Normal termination of simulation\n"), std::string::npos);
}

// The barriers act on the conductances right before the density terms when
// both are present (the buoyancy must see the barred conductances the
// budget divides), in their own place otherwise; the dual-porosity terms
// come after the network's and before the density's.
TEST_F(DriverFlow, BarriersFormulateRightBeforeDensityTerms) {
  for (bool density : {false, true}) {
    SCOPED_TRACE(density);
    log.clear();
    set_periods({{1}});
    converge_at(1);
    sim::PACKAGE_UNITS(11) = 15;  // DPF
    sim::PACKAGE_UNITS(21) = 16;  // HFB
    sim::PACKAGE_UNITS(37) = density ? 17 : 0;
    sim::PACKAGE_UNITS(2) = 12;  // WEL
    EXPECT_EQ(driver.run_model(), sim::run_end::normal);
    std::vector<std::string> formulate;
    for (std::size_t i = index_of("BAS_FORMULATE"); i < log.size() && log[i] != "SMS_OUTER_ITERATION"; ++i)
      formulate.push_back(log[i]);
    const std::vector<std::string> expected =
        density ? std::vector<std::string>{"BAS_FORMULATE", "BCF_FORMULATE", "DPF_FORMULATE", "HFB_FORMULATE",
                                           "DDF_FORMULATE", "WEL_FORMULATE"}
                : std::vector<std::string>{"BAS_FORMULATE", "BCF_FORMULATE", "DPF_FORMULATE", "HFB_FORMULATE",
                                           "WEL_FORMULATE"};
    EXPECT_EQ(formulate, expected);
  }
}

TEST_F(DriverFlow, IterationNumberIsTheConvergedOneOrMxiter) {
  struct scenario {
    int converge;  // iteration of convergence, 0 never
    int expected_iteration;
    long solver_calls;
    sim::run_end end;
  };
  for (const scenario& s : {scenario{4, 4, 4, sim::run_end::normal},
                            scenario{0, 20, 20, sim::run_end::not_converged}}) {
    SCOPED_TRACE(s.converge);
    log.clear();
    sim::reset_model_state();
    sim::PACKAGE_UNITS(1) = 11;
    sim::PACKAGE_UNITS(13) = 13;
    sim::global_options.TRANSPORT_FLAG = 1;
    set_periods({{2}});
    driver.values = {};
    converge_at(s.converge);
    log_counters("BCT_SOLVE_TRANSPORT");
    log_counters("BAS_OUTPUT");
    EXPECT_EQ(driver.run_model(), s.end);
    const auto outputs = starting_with("BAS_OUTPUT");
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.front(), "BAS_OUTPUT 1 1 " + std::to_string(s.expected_iteration));
    if (s.end == sim::run_end::normal) {
      EXPECT_EQ(starting_with("BCT_SOLVE_TRANSPORT"),
                (std::vector<std::string>{"BCT_SOLVE_TRANSPORT 1 1 4", "BCT_SOLVE_TRANSPORT 1 2 4"}));
      EXPECT_EQ(count("SMS_OUTER_ITERATION"), 2 * s.solver_calls);
    } else {
      // The failed step still writes its budgets and output, then the run
      // ends: no transport, no second step, but every release.
      EXPECT_EQ(count("SMS_OUTER_ITERATION"), s.solver_calls);
      EXPECT_EQ(outputs.size(), 1u);
      EXPECT_EQ(count("WEL_BUDGET") + count("BCF_BUDGET_STORAGE"), 1);
      EXPECT_TRUE(starting_with("BCT_SOLVE_TRANSPORT").empty());
      EXPECT_EQ(count("BAS_DEALLOCATE"), 1);
      EXPECT_NE(console.str().find(" Failure to converge\n"), std::string::npos);
    }
  }
}

TEST_F(DriverFlow, BacktrackingFormulatesAgainWithTheSameIterationNumber) {
  set_periods({{1}});
  int calls = 0;
  driver.replace("SMS_OUTER_ITERATION", [&] {
    ++calls;
    log.push_back("SMS " + std::to_string(driver.values.OUTER_ITERATION_NUMBER));
    // Calls 2 and 3 ask for backtracking; the fourth converges.
    sim::sms_controls.BACKTRACK_FLAG = (calls == 2 || calls == 3);
    driver.values.OUTER_CONVERGENCE_FLAG = calls == 4;
  });
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(starting_with("SMS "), (std::vector<std::string>{"SMS 1", "SMS 2", "SMS 2", "SMS 2"}));
  EXPECT_EQ(count("BAS_FORMULATE"), 4);
}

TEST_F(DriverFlow, SteadyPeriodWithTransportSolvesFlowOnceOnly) {
  // Steps 2 and 3 run transport alone on the flow of step 1 (with the output
  // control first); without transport every step is solved.
  for (int transport : {1, 0}) {
    SCOPED_TRACE(transport);
    log.clear();
    console.str("");
    sim::global_options.TRANSPORT_FLAG = transport;
    set_periods({{3}, {1}});
    driver.values = {};
    converge_at(3);
    log_counters("BCT_SOLVE_TRANSPORT");
    EXPECT_EQ(driver.run_model(), sim::run_end::normal);
    if (transport == 1) {
      EXPECT_EQ(count("SMS_OUTER_ITERATION"), 3);
      EXPECT_EQ(count("BAS_OUTPUT"), 1);
      EXPECT_EQ(count("OC_READ_PERIOD"), 3);
      EXPECT_EQ(count("BAS_ADVANCE"), 3);
      EXPECT_EQ(starting_with("BCT_SOLVE_TRANSPORT"),
                (std::vector<std::string>{"BCT_SOLVE_TRANSPORT 1 1 3", "BCT_SOLVE_TRANSPORT 1 2 3",
                                          "BCT_SOLVE_TRANSPORT 1 3 3"}));
      EXPECT_EQ(console.str().find("Time step:     2"), std::string::npos);
    } else {
      EXPECT_EQ(count("SMS_OUTER_ITERATION"), 9);
      EXPECT_EQ(count("BAS_OUTPUT"), 3);
      EXPECT_TRUE(starting_with("BCT_SOLVE_TRANSPORT").empty());
    }
    sim::PACKAGE_UNITS(1) = 11;
    sim::PACKAGE_UNITS(13) = 13;
  }
}

TEST_F(DriverFlow, SteadyTransportStepDoesNotResetTheAdaptiveFlags) {
  // Under adaptive stepping the period ends when the next-step routine says
  // so; a transport-only step neither reads output control nor clears the
  // flags that routine left. A solved step clears them after its iterations.
  sim::ats_controls.ATS_FLAG = 1;
  sim::global_options.TRANSPORT_FLAG = 1;
  set_periods({{1000, 1000}, {1, 0}});
  converge_at(1);
  driver.replace("ATS_PREPARE_NEXT_STEP", [this] {
    sim::driver_values& v = driver.values;
    log.push_back("ATS_PREPARE_NEXT_STEP " + std::to_string(v.STRESS_PERIOD_NUMBER) + " " +
                  std::to_string(v.TIME_STEP_NUMBER) + " flags " +
                  std::to_string(v.ATS_ACCEPT_FLAG) + std::to_string(v.PERIOD_END_FLAG));
    if (v.STRESS_PERIOD_NUMBER == 1 && v.TIME_STEP_NUMBER == 1) v.ATS_ACCEPT_FLAG = 7;
    if (v.TIME_STEP_NUMBER == 2) v.PERIOD_END_FLAG = 1;
  });
  driver.replace("OC_READ_PERIOD", [this] {
    log.push_back("OC_READ_PERIOD " + std::to_string(driver.values.STRESS_PERIOD_NUMBER));
  });
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(starting_with("ATS_PREPARE_NEXT_STEP"),
            (std::vector<std::string>{"ATS_PREPARE_NEXT_STEP 1 1 flags 00",
                                      "ATS_PREPARE_NEXT_STEP 1 2 flags 70",
                                      "ATS_PREPARE_NEXT_STEP 2 1 flags 00",
                                      "ATS_PREPARE_NEXT_STEP 2 2 flags 00"}));
  // Output control is read once per period, at its start.
  EXPECT_EQ(starting_with("OC_READ_PERIOD"),
            (std::vector<std::string>{"OC_READ_PERIOD 1", "OC_READ_PERIOD 2"}));
  EXPECT_EQ(count("ATS_OUTPUT_STEP"), 3);  // period 1 step 1, period 2 steps 1 and 2
}

TEST_F(DriverFlow, AdaptiveCutRepeatsTheSameStepOrAcceptsItAndEnds) {
  sim::ats_controls.ATS_FLAG = 1;
  sim::sms_controls.MXITER = 3;
  sim::PACKAGE_UNITS(11) = 15;  // DPF: its restore follows every cut
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    log.clear();
    console.str("");
    set_periods({{2}});
    driver.values = {};
    int attempt = 0;
    driver.replace("BAS_ADVANCE", [&] {
      ++attempt;
      log.push_back("BAS_ADVANCE " + std::to_string(driver.values.TIME_STEP_NUMBER));
    });
    driver.replace("SMS_OUTER_ITERATION", [&] {
      log.push_back("SMS_OUTER_ITERATION");
      driver.values.OUTER_CONVERGENCE_FLAG = attempt != 1;  // the first attempt fails
    });
    driver.replace("ATS_CUT_STEP", [&] {
      log.push_back("ATS_CUT_STEP");
      driver.values.ATS_ACCEPT_FLAG = accept;
    });
    // The second step reaches the period's end.
    driver.replace("ATS_PREPARE_NEXT_STEP", [&] {
      log.push_back("ATS_PREPARE_NEXT_STEP");
      if (driver.values.TIME_STEP_NUMBER == 2) driver.values.PERIOD_END_FLAG = 1;
    });
    const sim::run_end end = driver.run_model();
    const std::string out = console.str();
    const std::string step1 = "Time step:     1    Groundwater";
    const std::size_t first = out.find(step1);
    ASSERT_NE(first, std::string::npos);
    if (!accept) {
      EXPECT_EQ(end, sim::run_end::normal);
      EXPECT_EQ(starting_with("BAS_ADVANCE"),
                (std::vector<std::string>{"BAS_ADVANCE 1", "BAS_ADVANCE 1", "BAS_ADVANCE 2"}));
      EXPECT_NE(out.find(step1, first + 1), std::string::npos);  // its line again
      EXPECT_EQ(count("PRINT_SECTION_TITLE"), 3);
      EXPECT_EQ(count("ATS_CUT_STEP"), 1);
      EXPECT_EQ(count("DPF_RESTORE_STEP"), 1);
      EXPECT_EQ(count("ATS_OUTPUT_STEP"), 2);
      EXPECT_EQ(count("BAS_OUTPUT"), 2);
      // The cut attempt writes no budget: the first budget follows the
      // second attempt's solver calls.
      EXPECT_LT(index_of("ATS_CUT_STEP"), index_of("BCF_BUDGET_STORAGE"));
    } else {
      EXPECT_EQ(end, sim::run_end::not_converged);
      EXPECT_EQ(count("BAS_ADVANCE 1"), 1);
      EXPECT_EQ(count("BAS_OUTPUT"), 1);
      EXPECT_EQ(count("BCF_BUDGET_STORAGE"), 1);
      EXPECT_EQ(count("ATS_PREPARE_NEXT_STEP"), 0);
      EXPECT_NE(out.find(" Failure to converge\n"), std::string::npos);
    }
  }
}

TEST_F(DriverFlow, AdaptiveSteppingThatCannotGoOnEndsTheRunAsFailed) {
  // A converged step that ATS_OUTPUT_STEP accepts (it is at TMINAT and asks
  // for less) is the last: its budgets and output, reported as not
  // converged, and no next-step routine. A next-step routine that accepts
  // without ending the period (no step of TMINAT or longer is left) ends the
  // run before another step.
  sim::ats_controls.ATS_FLAG = 1;
  for (const char* routine : {"ATS_OUTPUT_STEP", "ATS_PREPARE_NEXT_STEP"}) {
    SCOPED_TRACE(routine);
    log.clear();
    console.str("");
    set_periods({{1000000, 1000000}});
    driver.values = {};
    converge_at(1);
    driver.replace(routine, [&] {
      log.push_back(routine);
      if (driver.values.TIME_STEP_NUMBER == 2) driver.values.ATS_ACCEPT_FLAG = 1;
    });
    int converged_at_output = -1;
    driver.replace("BAS_OUTPUT", [&] {
      log.push_back("BAS_OUTPUT");
      converged_at_output = driver.values.OUTER_CONVERGENCE_FLAG;
    });
    EXPECT_EQ(driver.run_model(), sim::run_end::not_converged);
    EXPECT_EQ(count("BAS_ADVANCE"), 2);
    EXPECT_EQ(count("BAS_OUTPUT"), 2);
    EXPECT_EQ(converged_at_output, std::string(routine) == "ATS_OUTPUT_STEP" ? 0 : 1);
    EXPECT_EQ(count("ATS_PREPARE_NEXT_STEP"), std::string(routine) == "ATS_OUTPUT_STEP" ? 1 : 2);
    EXPECT_EQ(count("PRINT_ELAPSED_TIME"), 1);
    EXPECT_NE(console.str().find(" Failure to converge\n"), std::string::npos);
    driver.restore(routine);
    driver.restore("BAS_OUTPUT");
    driver.record_all(log);
  }
}

TEST_F(DriverFlow, AdaptiveStepsThatRunOutBeforeThePeriodEndEndTheRunAsFailed) {
  // Steps held at a tiny length use up the period's step count without
  // reaching its end: the run ends as failed, naming the period, instead of
  // handing the next period a clock short of this one's end.
  sim::ats_controls.ATS_FLAG = 1;
  set_periods({{3, 3}});
  sim::time_discretization.PERLEN.allocate(2, 10.0f);
  sim::time_discretization.PERTIM = 3.0e-10;
  converge_at(1);
  EXPECT_EQ(driver.run_model(), sim::run_end::not_converged);
  EXPECT_EQ(count("BAS_ADVANCE"), 3);  // period 2 never starts
  EXPECT_EQ(count("PRINT_ELAPSED_TIME"), 1);
  const std::string out = console.str();
  EXPECT_NE(out.find(" **** STRESS PERIOD 1 DID NOT REACH ITS END IN 3 ADAPTIVE TIME STEPS (PERTIM =  0.3000E-09, "
                     "PERLEN =   10.00    ); THE RUN ENDS AS FAILED TO CONVERGE ****\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Failure to converge\n"), std::string::npos);
}

TEST_F(DriverFlow, FastForwardSkipsStepsPeriodsAndEndsWithTheFirstSolvedStep) {
  // Flag 1 skips the step, 2 the rest of the period, 3 clears the flag and
  // skips that step too; the step after it is the first one solved.
  set_periods({{3, 3, 3}});
  sim::fst_controls.FST_FLAG = 1;
  driver.replace("FST_FASTFORWARD", [&] {
    const sim::driver_values& v = driver.values;
    const int at = 10 * v.STRESS_PERIOD_NUMBER + v.TIME_STEP_NUMBER;
    sim::fst_controls.FST_FLAG = at == 11 ? 1 : at == 12 ? 2 : at == 21 ? 1 : at == 22 ? 3 : 0;
    log.push_back("FST " + std::to_string(at));
  });
  log_counters("BAS_ADVANCE");
  converge_at(1);
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(starting_with("FST "), (std::vector<std::string>{"FST 11", "FST 12", "FST 21", "FST 22"}));
  EXPECT_EQ(starting_with("BAS_ADVANCE"),
            (std::vector<std::string>{"BAS_ADVANCE 2 3 0", "BAS_ADVANCE 3 1 1",
                                      "BAS_ADVANCE 3 2 1", "BAS_ADVANCE 3 3 1"}));
  // Period input runs for every period, skipped or not.
  EXPECT_EQ(count("BAS_START_PERIOD"), 3);
}

TEST_F(DriverFlow, FastForwardThatNeverMeetsItsTargetIsAFailure) {
  // The target (period 1, step 2) is never met: the check at the end of the
  // periods stops, naming it, and no closing line follows.
  set_periods({{2}});
  // The heads come from a binary unit; nothing reads it here.
  sim::open_unit(60, "/dev/null", sim::unit_form::binary, sim::unit_status::old_file, sim::unit_action::read);
  sim::fst_controls.FST_FLAG = 1;
  sim::fst_controls.FST_PERIOD = 1;
  sim::fst_controls.FST_STEP = 2;
  sim::fst_controls.FST_HEAD_UNIT = 60;
  keep_real("FST_CHECK_TARGET");
  driver.replace("FST_FASTFORWARD", [this] { log.push_back("FST"); });  // leaves the flag at 1
  converge_at(1);
  try {
    driver.run_model();
    ADD_FAILURE() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
  }
  EXPECT_EQ(count("SMS_OUTER_ITERATION"), 0);
  EXPECT_EQ(count("FST"), 2);  // both steps passed before the check stopped
  EXPECT_EQ(count("PRINT_ELAPSED_TIME"), 0);
  const std::string out = console.str();
  EXPECT_NE(out.find("FASTFORWARD TO STRESS PERIOD 1, TIME STEP 2"), std::string::npos) << out;
  EXPECT_NE(out.find("NEVER REACHED THE TARGET"), std::string::npos) << out;
  EXPECT_EQ(out.find("Normal termination"), std::string::npos);
  sim::close_all_units();
}

TEST_F(DriverFlow, GhostNodeRowsRunWhereTheirUnitIsSet) {
  set_periods({{1}});
  sim::global_options.GNC_UNIT = 31;
  converge_at(1);
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  const auto before = [&](const std::string& a, const std::string& b) {
    const std::size_t ia = index_of(a), ib = index_of(b);
    EXPECT_NE(ia, std::string::npos) << a;
    EXPECT_NE(ib, std::string::npos) << b;
    EXPECT_LT(ia, ib) << a << " before " << b;
  };
  before("SMS_ALLOCATE_READ", "release GRID_IA");
  before("release GRID_IA", "BAS_START_PERIOD");
  before("BCF_FORMULATE", "GNC_FORMULATE");
  before("GNC_FORMULATE", "SMS_OUTER_ITERATION");
  before("OC_READ_PERIOD", "GNC_POST_SOLVE");
  before("GNC_POST_SOLVE", "BCF_BUDGET_STORAGE");
  before("BCF_CELL_TO_CELL_FLOWS", "GNC_BUDGET");
  before("GNC_BUDGET", "BCF_NODE_NET_FLOWS");
  before("SMS_DEALLOCATE", "GNC_DEALLOCATE");
  before("GNC_DEALLOCATE", "BAS_DEALLOCATE");
  before("BAS_DEALLOCATE", "XMD_DEALLOCATE");
}

TEST_F(DriverFlow, ConnectionFlowsExistOnlyInTheFirstPartOfTheBudget) {
  set_periods({{1}});
  sim::PACKAGE_UNITS(2) = 12;
  converge_at(1);
  sim::budget_accumulators.BUDGET_TERM_COUNT = 9;
  keep_real("release CONNECTION_FLOW");
  driver.replace("BCF_BUDGET_STORAGE", [&] {
    const auto& flows = sim::global_cell_arrays.CONNECTION_FLOW;
    log.push_back("storage " + std::to_string(sim::budget_accumulators.BUDGET_TERM_COUNT) + " " +
                  std::to_string(flows.size()) + " " +
                  std::to_string(std::count(flows.span().begin(), flows.span().end(), 0.0)));
  });
  driver.replace("WEL_BUDGET", [&] {
    log.push_back(std::string("wel ") +
                  (sim::global_cell_arrays.CONNECTION_FLOW.allocated() ? "flows" : "none"));
  });
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(starting_with("storage"), std::vector<std::string>{"storage 1 7 7"});
  EXPECT_EQ(starting_with("wel"), std::vector<std::string>{"wel none"});
}

TEST_F(DriverFlow, FlowPropertyInputRunsForEitherRowAndLaterRowsTestTheFirst) {
  // Only an LPF file: the input runs; its routine copies the unit into row 1,
  // which every later flow-property row tests.
  sim::PACKAGE_UNITS(1) = 0;
  sim::PACKAGE_UNITS(23) = 21;
  set_periods({{1}});
  converge_at(1);
  driver.replace("BCF_ALLOCATE_READ", [&] {
    log.push_back("BCF_ALLOCATE_READ");
    sim::PACKAGE_UNITS(1) = sim::PACKAGE_UNITS(23);
  });
  EXPECT_EQ(driver.run_model(), sim::run_end::normal);
  EXPECT_EQ(count("BCF_ALLOCATE_READ"), 1);
  EXPECT_EQ(count("BCF_FORMULATE"), 1);
  EXPECT_EQ(count("BCF_DEALLOCATE"), 1);
}

TEST_F(DriverFlow, MissingSolverStopsAfterTheInputReleasingNothing) {
  keep_real("SMS_ALLOCATE_READ");
  sim::PACKAGE_UNITS(13) = 0;
  sim::PACKAGE_UNITS(2) = 12;
  set_periods({{1}});
  EXPECT_THROW(driver.run_model(), sim::simulator_stop);
  EXPECT_NE(console.str().find(" Error.  Sparse Matrix Solver (SMS) Package is required.\n"),
            std::string::npos)
      << console.str();
  EXPECT_EQ(log.back(), "WEL_ALLOCATE_READ");
  sim::close_all_units();
}

// ---- what a stop names in each phase of the run ---------------------------
//
// A stop in a time step's solution, budget, output or transport solution is
// a stop of the run, naming the phase, the step and the period (never the
// line read last) unless a value's own line is named; memory running out
// and other failures there are the same; the period input and output
// control stay input errors.

class RunPhase : public DriverFlow {
 protected:
  void SetUp() override {
    DriverFlow::SetUp();
    sim::PACKAGE_UNITS(2) = 12;  // wells
    set_periods({{2, 2}});
    converge_at(1);
  }
  void TearDown() override {
    sim::close_all_units(false);
    DriverFlow::TearDown();
  }

  struct stopped_run {
    std::string console, error_output;
  };
  // Runs the model with `failure` in place of `row` in period 2, from its
  // period input (the step number still that of the last step) to step 2.
  stopped_run run_failing(const std::string& row, const std::function<void()>& failure) {
    driver.replace(row, [this, failure] {
      if (driver.values.STRESS_PERIOD_NUMBER == 2 && driver.values.TIME_STEP_NUMBER != 1) failure();
    });
    console.str("");
    testing::internal::CaptureStderr();
    EXPECT_THROW(driver.run_model(), sim::simulator_stop);
    stopped_run r;
    r.error_output = testing::internal::GetCapturedStderr();
    r.console = console.str();
    return r;
  }
};

const std::string run_notice = "ZEB-TRANSPORT stopped during the run (no list file is open)\n";
const std::string input_notice = "ZEB-TRANSPORT stopped on an input error (no list file is open)\n";

struct phase_case {
  const char* row;
  std::string place;  // the line after the message; "" for an input error
};

class RunPhaseStops : public RunPhase, public ::testing::WithParamInterface<phase_case> {};

TEST_P(RunPhaseStops, AStopNamesThePhaseStepAndPeriodOrStaysAnInputError) {
  const phase_case& c = GetParam();
  if (std::string(c.row) == "BCT_SOLVE_TRANSPORT") sim::global_options.TRANSPORT_FLAG = 1;
  const stopped_run r = run_failing(c.row, [] { sim::STOP_WITH_MESSAGE("IT CANNOT GO ON"); });
  EXPECT_NE(r.console.find(" IT CANNOT GO ON\n" + c.place), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("THE RUN STOPPED") != std::string::npos, !c.place.empty()) << r.console;
  EXPECT_EQ(r.error_output, c.place.empty() ? input_notice : run_notice);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, RunPhaseStops,
    ::testing::Values(phase_case{"BAS_ADVANCE", " THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 2\n"},
                      phase_case{"BCF_ADVANCE", " THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 2\n"},
                      phase_case{"BCF_FORMULATE", " THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 2\n"},
                      phase_case{"WEL_BUDGET", " THE RUN STOPPED IN THE BUDGET OF TIME STEP 2, STRESS PERIOD 2\n"},
                      phase_case{"BAS_OUTPUT", " THE RUN STOPPED IN THE OUTPUT OF TIME STEP 2, STRESS PERIOD 2\n"},
                      phase_case{"BCT_SOLVE_TRANSPORT",
                                 " THE RUN STOPPED IN THE TRANSPORT SOLUTION OF TIME STEP 2, STRESS PERIOD 2\n"},
                      // Reading input, even between the phases of a step.
                      phase_case{"OC_READ_PERIOD", ""}, phase_case{"WEL_READ_PERIOD", ""}),
    [](const ::testing::TestParamInfo<phase_case>& info) { return std::string(info.param.row); });

// A value read long before and checked while a step runs names its line and
// stays an input error.
TEST_F(RunPhase, AValueCheckedWhileAStepRunsNamesItsOwnLine) {
  const sim::read_position origin{"m.wel", 12, 3};
  const stopped_run r = run_failing("WEL_FORMULATE", [&] { sim::STOP_WITH_MESSAGE_AT("A BAD RATE", origin); });
  EXPECT_NE(r.console.find(" A BAD RATE\n THE VALUE WAS READ AT LINE 3 OF FILE \"m.wel\" (UNIT 12)\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("THE RUN STOPPED"), std::string::npos);
  EXPECT_EQ(r.error_output, input_notice);
}

// Memory that runs out, or another failure of the library, while a step
// runs: a stop of the run that says where the run stood.
TEST_F(RunPhase, AFailureWhileAStepRunsIsAStopOfTheRun) {
  struct failure_case {
    const char* row;
    std::function<void()> failure;
    std::string text;
  };
  const std::vector<failure_case> cases = {
      {"BCF_FORMULATE", [] { throw std::bad_alloc(); },
       " Memory exhausted: the simulator cannot continue\n"
       " THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 2\n"},
      {"WEL_BUDGET", [] { throw std::length_error("vector::_M_default_append"); },
       " The simulator cannot continue after an unexpected failure: vector::_M_default_append\n"
       " THE RUN STOPPED IN THE BUDGET OF TIME STEP 2, STRESS PERIOD 2\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.row);
    driver.record_all(log);
    converge_at(1);
    const stopped_run r = run_failing(c.row, c.failure);
    EXPECT_NE(r.console.find(c.text), std::string::npos) << r.console;
    EXPECT_NE(r.error_output.find(run_notice), std::string::npos) << r.error_output;
  }
}

TEST(DriverTables, EveryRowHasACall) {
  simulation_driver driver;
  for (sim::call_table* t : driver.tables())
    for (const sim::call_row& r : *t) EXPECT_TRUE(static_cast<bool>(r.call)) << r.name;
}

}  // namespace

namespace {

TEST(DriverExitStatus, OnlyANormalEndGivesZero) {
  std::ostringstream console;
  sim::set_console_stream(&console);
  testing::internal::CaptureStderr();
  const int normal = sim::run_exit_status([] { return sim::run_end::normal; });
  const int failed = sim::run_exit_status([] { return sim::run_end::not_converged; });
  const int stopped = sim::run_exit_status([]() -> sim::run_end { sim::STOP_WITH_MESSAGE("bad input"); });
  const int memory = sim::run_exit_status([]() -> sim::run_end { throw std::bad_alloc(); });
  // A size the library refuses (a count of cells squared past its limit)
  // ends as a stop too, never on a signal.
  const int refused = sim::run_exit_status([]() -> sim::run_end {
    std::vector<double> table;
    table.resize(table.max_size() + 1);
    return sim::run_end::normal;
  });
  const std::string error_output = testing::internal::GetCapturedStderr();
  sim::set_console_stream(nullptr);
  EXPECT_EQ(normal, 0);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(memory, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_NE(console.str().find(" The simulator cannot continue after an unexpected failure: "),
            std::string::npos)
      << console.str();
  EXPECT_NE(console.str().find(" Memory exhausted: the simulator cannot continue\n"), std::string::npos);
  EXPECT_NE(error_output.find("Memory exhausted: the simulator cannot continue"), std::string::npos);
  EXPECT_NE(console.str().find(" bad input\n"), std::string::npos);
}

}  // namespace
