// Time-variant materials through the stand-alone simulator: closed forms of
// storage and conductivity that change during a run.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

sim_test::process_result run_model(const temp_folder& folder, const sim_test::simulator_model& m,
                                   const std::string& tvm) {
  folder.write("m.tvm", tvm);
  return sim_test::run_simulator_model(folder, m);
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

// What the constant heads of a step give (positive) and take (negative).
struct fixed_head_flow {
  double in = 0.0, out = 0.0;
};
fixed_head_flow constant_head_flow(const sim_test::simulator_outputs& out, int period, int step) {
  fixed_head_flow f;
  for (const auto& e : out.budget_list(period, step, "CONSTANT HEAD")) (e.second > 0 ? f.in : f.out) += e.second;
  return f;
}

// A steady 1 x 20 strip of 1 x 1 cells, 10 thick, between constant heads 10
// (column 1) and 0 (column 20), HK 2: centre to centre L = 19.
sim_test::simulator_model strip_of_twenty(std::vector<sim_test::simulator_period> periods) {
  sim_test::simulator_model m;
  m.columns = 20;
  m.hk = 2.0;
  m.ibound.assign(20, 1);
  m.ibound.front() = m.ibound.back() = -1;
  m.start.assign(20, 0.0);
  m.start.front() = 10.0;
  m.periods = std::move(periods);
  m.extra_name_lines = "TVM 61 m.tvm\n";
  return m;
}

// Runs the model and checks, step by step, that the constant heads pass
// dh / R in and out, R the resistance of the path in force in that step.
void check_fixed_head_flows(const sim_test::simulator_model& m, const std::string& tvm,
                            const std::vector<std::vector<double>>& resistance, int cells_per_layer,
                            const std::string& extra_file = "", const std::string& extra_text = "") {
  temp_folder folder;
  if (!extra_file.empty()) folder.write(extra_file, extra_text);
  const sim_test::process_result r = run_model(folder, m, tvm);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"),
                                        static_cast<int>(resistance.size()), cells_per_layer);
  ASSERT_TRUE(out.error.empty()) << out.error;
  for (std::size_t p = 0; p < resistance.size(); ++p)
    for (std::size_t k = 0; k < resistance[p].size(); ++k) {
      SCOPED_TRACE("period " + std::to_string(p + 1) + ", step " + std::to_string(k + 1));
      const double flux = 10.0 / resistance[p][k];
      const fixed_head_flow f = constant_head_flow(out, static_cast<int>(p + 1), static_cast<int>(k + 1));
      EXPECT_NEAR(f.in, flux, 1e-6 * flux);
      EXPECT_NEAR(f.out, -flux, 1e-6 * flux);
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
      const fixed_head_flow f = constant_head_flow(out, 1, step);
      EXPECT_NEAR(f.in, flux, 1e-6 * flux) << "step " << step;
      EXPECT_NEAR(f.out, -flux, 1e-6 * flux) << "step " << step;
    }
  }
}

TEST(ZebTransportTvm, LongStripMeetsEachModesConductivityOverTwoPeriods) {
  // K of all 20 cells from 2 to 8 in the block of period 1 (two steps of 5),
  // nothing in the block of period 2. Per step flux = K b W dh / L with K:
  // linear 5, 8; logarithmic 2^(1/2) 8^(1/2) = 4, then 8, in base 10 and in
  // base 2 alike; step mode 2 through period 1 and 8 from period 2 on.
  // Period 2 keeps 8 in every mode.
  struct mode_case {
    const char* name;
    const char* mode;
    double k[2];
  };
  const mode_case cases[] = {{"linear", "0", {5.0, 8.0}},
                             {"log 10", "10", {4.0, 8.0}},
                             {"log 2", "2", {4.0, 8.0}},
                             {"step", "-1", {2.0, 2.0}}};
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    const sim_test::simulator_model m = strip_of_twenty(
        {sim_test::simulator_period{10.0, 2, 1.0, true}, sim_test::simulator_period{10.0, 2, 1.0, true}});
    std::string tvm = std::string("0 ") + c.mode + " 0 0 0 0\n0 0 0 0 0\n20 0 0 0 0\n";
    for (int n = 1; n <= 20; ++n) tvm += std::to_string(n) + " 8.0\n";
    tvm += "0 0 0 0 0\n";
    const auto resistance = [](double k) { return 19.0 / (k * 10.0 * 1.0); };
    check_fixed_head_flows(m, tvm,
                           {{resistance(c.k[0]), resistance(c.k[1])}, {resistance(8.0), resistance(8.0)}}, 20);
  }
}

TEST(ZebTransportTvm, HalfTheStripChangedActsAsHalfCellResistancesInSeries) {
  // Cells 8..20 go from K1 = 2 to K2 = 8 linearly (5 after the first of two
  // steps). From centre 1 to centre 20 the path crosses 6.5 cell lengths of
  // K1 and 12.5 of K2 (the boundary connection takes half a cell of each):
  // R = (6.5 / K1 + 12.5 / K2) / (b W).
  const sim_test::simulator_model m = strip_of_twenty({sim_test::simulator_period{10.0, 2, 1.0, true}});
  std::string tvm = "0 0 0 0 0 0\n0 0 0 0 0\n13 0 0 0 0\n";
  for (int n = 8; n <= 20; ++n) tvm += std::to_string(n) + " 8.0\n";
  const auto resistance = [](double k2) { return (6.5 / 2.0 + 12.5 / k2) / 10.0; };
  check_fixed_head_flows(m, tvm, {{resistance(5.0), resistance(8.0)}}, 20);
}

TEST(ZebTransportTvm, BarrierBetweenCellsOutlivesTheRebuildOfConductances) {
  // A barrier of characteristic 0.1 between columns 10 and 11 adds
  // 1 / (0.1 b W) = 1 to the path 19 / (K b W) while K of all cells goes
  // from 2 to 8 linearly (5, then 8); each step rebuilds the conductances.
  sim_test::simulator_model m = strip_of_twenty({sim_test::simulator_period{10.0, 2, 1.0, true}});
  m.extra_name_lines += "HFB6 62 m.hfb\n";
  std::string tvm = "0 0 0 0 0 0\n0 0 0 0 0\n20 0 0 0 0\n";
  for (int n = 1; n <= 20; ++n) tvm += std::to_string(n) + " 8.0\n";
  const auto resistance = [](double k) { return 19.0 / (k * 10.0) + 1.0 / (0.1 * 10.0); };
  check_fixed_head_flows(m, tvm, {{resistance(5.0), resistance(8.0)}}, 20, "m.hfb", "0 0 1\n1 1 10 1 11 0.1\n");
}

TEST(ZebTransportTvm, VerticalConductivityOfTwoLayersChangesTheirConductance) {
  // Two layers of 1 x 2 cells, 10 thick: node 1 (layer 1, column 1) held at
  // 10, node 2 inactive, node 3 below node 1 active, node 4 held at 0. Water
  // goes down from node 1 to node 3, R_v = (5 / Kv1 + 5 / Kv3) / A, then
  // across to node 4, R_h = 1 / (HK b W) = 0.1. Kv1 goes from 1 to 4 and Kv3
  // from 1 to 0.25 linearly over two steps: (2.5, 0.625), then (4, 0.25).
  sim_test::simulator_model m;
  m.layers = 2;
  m.columns = 2;
  m.top = 20.0;
  m.ibound = {-1, 0, 1, -1};
  m.start = {10.0, 0.0, 0.0, 0.0};
  m.periods = {sim_test::simulator_period{10.0, 2, 1.0, true}};
  m.extra_name_lines = "TVM 61 m.tvm\n";
  const auto resistance = [](double kv1, double kv3) { return 5.0 / kv1 + 5.0 / kv3 + 0.1; };
  check_fixed_head_flows(m, "0 0 0 0 0 0\n0 0 0 0 0\n0 2 0 0 0\n1 4.0\n3 0.25\n",
                         {{resistance(2.5, 0.625), resistance(4.0, 0.25)}}, 2);
}
