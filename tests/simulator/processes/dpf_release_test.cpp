// The dual-porosity state over successive runs of the simulator's main
// program in one process: a run that ends releases all of it with the other
// packages, and a model read after a run with dual porosity, and after a run
// that stopped holding it, starts from a clean state.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "shell/temp_folder.h"
#include "simulator/core/model_state.h"
#include "simulator/driver/driver.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/utilities/units.h"
#include "support/simulator_model.h"

namespace {

// Three 1 x 1 x 10 cells, the outer two held at 0 and a well of -0.001 in
// the middle one, over 10 transient steps; `dual` gives every cell an
// immobile domain starting at 1 (f 0.2, transfer rate 0.008, Ss 0.01).
sim_test::simulator_model three_cells(bool dual) {
  sim_test::simulator_model m;
  m.columns = 3;
  m.ibound = {-1, 1, -1};
  m.ss = 0.01;
  m.periods = {sim_test::simulator_period{1.0, 10, 1.0, false}};
  m.wel = {{{1, 1, 2, -0.001}}};
  if (dual) {
    m.dpf = "50 52 0\nCONSTANT 1\nCONSTANT 1.0\nCONSTANT 0.2\nCONSTANT 0.008\nCONSTANT 0.01\n";
    m.extra_name_lines = "DATA(BINARY) 52 m.ihd\n";
  }
  return m;
}

struct run_result {
  int status = -1;
  std::string heads, immobile_heads, budget, console;
};

// Writes the model (with `sms` in place of its solver file when given) and
// runs the simulator's main program on it in its folder, in this process.
run_result run_in_process(const temp_folder& folder, const sim_test::simulator_model& m,
                          const std::string& sms = {}) {
  sim_test::write_simulator_model(m, folder.path().string());
  if (!sms.empty()) folder.write("m.sms", sms);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  std::ostringstream console;
  sim::set_console_stream(&console);
  const char* const argv[] = {"zeb-transport", "m.nam"};
  run_result r;
  r.status = sim::SIMULATOR_MAIN(2, argv);
  sim::set_console_stream(nullptr);
  std::filesystem::current_path(previous);
  r.console = console.str();
  r.heads = folder.read("m.hds");
  r.immobile_heads = folder.read("m.ihd");
  r.budget = folder.read("m.cbb");
  return r;
}

bool dual_porosity_state_allocated() {
  const sim::dpf_immobile_state_record& s = sim::dpf_immobile_state;
  for (const bool a : {s.IMMOBILE_IBOUND.allocated(), s.FRACTURE_POROSITY.allocated(), s.TRANSFER_RATE.allocated(),
                       s.PRIMARY_STORAGE.allocated(), s.SECONDARY_STORAGE.allocated(), s.IMMOBILE_HEAD.allocated(),
                       s.IMMOBILE_HEAD_OLD.allocated(), s.IMMOBILE_DIAGONAL.allocated(), s.IMMOBILE_RHS.allocated(),
                       s.MOBILE_COUPLING.allocated(), s.IMMOBILE_COUPLING.allocated(),
                       s.IMMOBILE_STORAGE_RATE.allocated(), s.IMMOBILE_TRANSFER_KR.allocated(),
                       sim::dpt_immobile_transport.IMMOBILE_SATURATION.allocated(),
                       sim::dpt_immobile_transport.IMMOBILE_SATURATION_OLD.allocated()})
    if (a) return true;
  return false;
}

void expect_released() {
  EXPECT_FALSE(dual_porosity_state_allocated());
  EXPECT_EQ(sim::global_options.DPF_FLAG, 0);
  const sim::sms_package_hooks_record& h = sim::sms_package_hooks;
  EXPECT_EQ(h.dpf_condense, nullptr);
  EXPECT_EQ(h.dpf_update_immobile_head, nullptr);
  EXPECT_EQ(h.dpf_newton_terms, nullptr);
  EXPECT_EQ(h.dpf_residual_norm, nullptr);
  EXPECT_EQ(h.dpf_release_iteration_arrays, nullptr);
}

TEST(DpfRelease, RunsAfterADualPorosityRunAndAfterAStopStartClean) {
  // Fresh runs of both models: the outputs the later runs must repeat.
  temp_folder plain_first, dual_first;
  const run_result plain = run_in_process(plain_first, three_cells(false));
  ASSERT_EQ(plain.status, 0) << plain.console;
  const run_result dual = run_in_process(dual_first, three_cells(true));
  ASSERT_EQ(dual.status, 0) << dual.console;
  ASSERT_FALSE(dual.immobile_heads.empty());
  // The release at the end of the run took all of it, hooks included.
  expect_released();
  // The immobile domains change the heads.
  EXPECT_NE(dual.heads, plain.heads);

  // A run that stops after the dual-porosity input (in the solver's input,
  // read last) releases nothing: the state is left as the stop found it.
  temp_folder stopped_folder;
  const run_result stopped = run_in_process(stopped_folder, three_cells(true), "not a solver\n");
  ASSERT_EQ(stopped.status, 1) << stopped.console;
  EXPECT_TRUE(dual_porosity_state_allocated());
  EXPECT_EQ(sim::global_options.DPF_FLAG, 1);

  // Without dual porosity, the next model runs as the fresh one did...
  temp_folder plain_again;
  const run_result plain2 = run_in_process(plain_again, three_cells(false));
  ASSERT_EQ(plain2.status, 0) << plain2.console;
  EXPECT_FALSE(dual_porosity_state_allocated());
  EXPECT_EQ(sim::global_options.DPF_FLAG, 0);
  EXPECT_EQ(plain2.heads, plain.heads);
  EXPECT_EQ(plain2.budget, plain.budget);

  // ... and so does one with it, after the stop and the plain run.
  temp_folder dual_again;
  const run_result dual2 = run_in_process(dual_again, three_cells(true));
  ASSERT_EQ(dual2.status, 0) << dual2.console;
  EXPECT_EQ(dual2.heads, dual.heads);
  EXPECT_EQ(dual2.immobile_heads, dual.immobile_heads);
  EXPECT_EQ(dual2.budget, dual.budget);
  expect_released();

  // Straight after the stop, too.
  temp_folder stopped_again, dual_after_stop;
  ASSERT_EQ(run_in_process(stopped_again, three_cells(true), "not a solver\n").status, 1);
  const run_result dual3 = run_in_process(dual_after_stop, three_cells(true));
  ASSERT_EQ(dual3.status, 0) << dual3.console;
  EXPECT_EQ(dual3.immobile_heads, dual.immobile_heads);
  EXPECT_EQ(dual3.budget, dual.budget);
  expect_released();
}

// The release of a package that was never read does nothing, twice over.
TEST(DpfRelease, ReleaseWithoutInputIsHarmless) {
  sim::reset_model_state();
  sim::DPF_DEALLOCATE();
  sim::DPF_DEALLOCATE();
  expect_released();
}

}  // namespace
