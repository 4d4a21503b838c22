// Time-variant materials through the stand-alone simulator: closed forms of
// storage and conductivity that change during a run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

sim_test::process_result run_model(const temp_folder& folder, const sim_test::simulator_model& m,
                                   const std::string& tvm) {
  sim_test::write_simulator_model(m, folder.path().string());
  folder.write("m.tvm", tvm);
  const std::string command = "cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE
                              "' m.nam < /dev/null 2>&1";
  return sim_test::run_command(command);
}

// One cell 8 x 8, top 16, bottom 0, pumped at Q over five steps of 2 while
// the block changes its capacity linearly from c0 to c_end (exact in single
// precision). Each step stores C_k h_k = C_(k-1) h_(k-1) + Q dt: the water
// pumped comes from storage and the change itself makes none.
void check_pumped_cell(sim_test::simulator_model m, const std::string& block, double c0,
                       double c_end) {
  const double Q = -0.5, dt = 2.0;
  const int steps = 5;
  temp_folder folder;
  m.delr = {8.0};
  m.delc = {8.0};
  m.top = 16.0;
  m.bottoms = {0.0};
  m.periods = {sim_test::simulator_period{dt * steps, steps, 1.0, false}};
  m.wel = {{{1, 1, 1, Q}}};
  m.extra_name_lines = "TVM 61 m.tvm\n";
  const sim_test::process_result r = run_model(folder, m, "0 0 0 0 0 0\n0 0 0 0 0\n" + block);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  double h = m.start_head, c = c0;
  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    // The capacity at the end of step k, as interpolated in single precision.
    const float f = static_cast<float>(k * dt / (dt * steps));
    const double c_k = static_cast<float>(c0) + f * static_cast<float>(c_end - c0);
    h = (c * h + Q * dt) / c_k;
    c = c_k;
    ASSERT_EQ(out.heads(1, k).size(), 1u);
    // The head file holds single-precision heads; the budget is exact.
    EXPECT_NEAR(out.heads(1, k)[0], h, 1e-7 * h);
    const std::vector<double> storage = out.budget_array(1, k, "STORAGE");
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_NEAR(storage[0], -Q, 1e-9);
  }
}

}  // namespace

TEST(ZebTransportTvm, PumpedConfinedCellWithLinearlyGrowingStorage) {
  // Specific storage from 2^-10 to 2^-9: capacities 1 to 2.
  sim_test::simulator_model m;
  m.start_head = 100.0;
  m.ss = 0.0009765625;
  check_pumped_cell(m, "0 0 1 0 0\n1 0.001953125\n", 1.0, 2.0);
}

TEST(ZebTransportTvm, PumpedConvertibleCellBelowItsTopWithGrowingYield) {
  // Below its top the cell stores C2 (h - bottom); specific yield from
  // 0.125 to 0.25: capacities 8 to 16.
  sim_test::simulator_model m;
  m.start_head = 12.0;
  m.layer_type = 1;
  m.sy = 0.125;
  check_pumped_cell(m, "0 0 0 1 0\n1 0.25\n", 8.0, 16.0);
}

TEST(ZebTransportTvm, ConductivityOfAStripChangesStepByStep) {
  // 1 x 5 cells of 1 x 1, 10 thick, between constant heads 10 and 0 (L = 4
  // centre to centre), starting on the linear profile, so that only K moves
  // the flux K b W dh / L. All K go from 2 to 8 over a period of two steps:
  // linearly 5 then 8, logarithmically 2^(1/2) 8^(1/2) = 4 then 8, or in
  // step mode 2 through the period (8 would come with the next one).
  struct mode_case {
    const char* name;
    const char* mode;
    double k1, k2;
  };
  const mode_case cases[] = {{"linear", "0", 5.0, 8.0}, {"log 10", "10", 4.0, 8.0}, {"step", "-1", 2.0, 2.0}};
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder folder;
    sim_test::simulator_model m;
    m.columns = 5;
    m.hk = 2.0;
    m.ibound = {-1, 1, 1, 1, -1};
    m.start = {10.0, 7.5, 5.0, 2.5, 0.0};
    m.periods = {sim_test::simulator_period{10.0, 2, 1.0, false}};
    m.extra_name_lines = "TVM 61 m.tvm\n";
    std::string tvm = std::string("0 ") + c.mode + " 0 0 0 0\n0 0 0 0 0\n5 0 0 0 0\n";
    for (int n = 1; n <= 5; ++n) tvm += std::to_string(n) + " 8.0\n";
    const sim_test::process_result r = run_model(folder, m, tvm);
    ASSERT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 5);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const double expected[] = {c.k1, c.k2};
    for (int step = 1; step <= 2; ++step) {
      const double flux = expected[step - 1] * 10.0 * 1.0 * 10.0 / 4.0;
      double in = 0.0, out_flow = 0.0;
      for (const auto& e : out.budget_list(1, step, "CONSTANT HEAD")) (e.second > 0 ? in : out_flow) += e.second;
      EXPECT_NEAR(in, flux, 1e-6 * flux) << "step " << step;
      EXPECT_NEAR(out_flow, -flux, 1e-6 * flux) << "step " << step;
    }
  }
}
