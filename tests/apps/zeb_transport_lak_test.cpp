// Lakes through the stand-alone simulator, checked against closed forms.
//
// The model: BCF, two layers of one row and three columns, DELR = DELC =
// 100. Layer 1 (20 to 10) is inactive but for the lake in its column 2
// (area A = 1e4); layer 2 (10 to 0) has a transmissivity of 100 and is held
// at 12 in columns 1 and 3 (a conductance of 100 each way). The lakebed
// leakance 0.1 and the vertical leakance 0.01 below layer 1 give the lake a
// conductance to the cell beneath of 1 / (1 / (0.1 A) + 0.5 / (0.01 A)) =
// 166.67.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "lake_model.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

constexpr double AREA = 1.0e4;
constexpr double LAKE_CONDUCTANCE = 1.0 / (1.0 / (0.1 * AREA) + 0.5 / (0.01 * AREA));

using lake_model_files::lake_file;
using lake_model_files::lake_model;
using lake_model_files::lake_rates;

sim_test::process_result run(const temp_folder& folder, const sim_test::simulator_model& m) {
  return sim_test::run_simulator_model(folder, m);
}


// Stage (the head saved in the lake cell) and the head beneath it.
struct lake_step {
  double stage = 0.0, head = 0.0, seepage = 0.0;
};
lake_step step_of(const sim_test::simulator_outputs& out, int step) {
  lake_step r;
  const std::vector<double> h = out.heads(1, step);
  EXPECT_EQ(h.size(), 6u);
  if (h.size() == 6) {
    r.stage = h[1];
    r.head = h[4];
  }
  // One entry per interface: beneath the lake (node 5) and beside it in the
  // inactive layer 1 (nodes 1 and 3, no flow).
  const auto seepage = out.budget_list(1, step, "LAKE  SEEPAGE");
  EXPECT_EQ(seepage.size(), 3u);
  for (const auto& [node, q] : seepage) {
    if (node == 5)
      r.seepage = q;
    else
      EXPECT_EQ(q, 0.0) << node;
  }
  return r;
}

TEST(ZebTransportLakes, SteadyLakeFedByPrecipitationLosesItThroughItsBed) {
  // P A = 10 seeps to the aquifer: 200 (h - 12) = 10 and C (s - h) = 10.
  // The same with LPF in place of BCF: layer 2 conductivity 10
  // (transmissivity 100), vertical conductivity 0.1 in both layers, so that
  // the connection beneath the lake, 1e4 / (5 / 0.1 + 5 / 0.1) = 100, is the
  // BCF model's vertical leakance 0.01 times the area and the lake keeps
  // its conductance.
  const double p = 0.001, q = p * AREA;
  const double head = 12.0 + q / 200.0, stage = head + q / LAKE_CONDUCTANCE;
  for (const char* flow_package : {"BCF6", "LPF"}) {
    SCOPED_TRACE(flow_package);
    sim_test::simulator_model m = lake_model(sim_test::simulator_period{1.0, 1, 1.0, true});
    m.flow_package = flow_package;
    m.vk = 0.1;
    m.lak = lake_file(true, 12.0, 0.1, lake_rates{p, 0.0, 0.0, 0.0});
    m.gage = "1\n-1 -81 4\n";
    m.gage_units = {81};
    temp_folder folder;
    const sim_test::process_result r = run(folder, m);
    ASSERT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 3);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const lake_step s = step_of(out, 1);
    EXPECT_NEAR(s.head, head, 1e-5);
    EXPECT_NEAR(s.stage, stage, 1e-5);
    EXPECT_NEAR(s.seepage, q, 1e-6 * q);
    // The lake's own budget closes: precipitation in, the same out through
    // its bed, no error; its rate of volume change is the rise from the
    // starting stage 12 over the area of 1e4 in the step of 1.
    const auto lake = sim_test::gage_file_values(folder.file("m.gage81"));
    ASSERT_EQ(lake.size(), 2u);
    ASSERT_EQ(lake[1].size(), 15u);
    EXPECT_NEAR(lake[1][4], q, 1e-6 * q);  // precipitation
    EXPECT_NEAR(lake[1][8], q, 1e-5 * q);  // ground-water outflow
    EXPECT_NEAR(lake[1][3], (stage - 12.0) * AREA, 1e-4 * (stage - 12.0) * AREA);  // volume change
    EXPECT_LT(std::abs(lake[1][14]), 0.001);
    const std::vector<double> percent = sim_test::list_file_discrepancies(folder.file("kvtxi_quarlen.lst"));
    EXPECT_FALSE(percent.empty());
    for (double d : percent) EXPECT_LE(std::abs(d), 0.001);
  }
}

TEST(ZebTransportLakes, LakeDrainsToTheHeldHeadsGeometrically) {
  // No aquifer storage: the lake sees the held heads through C and the two
  // links of 100 in series, C_eff = 1 / (1/C + 1/200); implicit steps of 10
  // shrink the excess over 12 by 1 + C_eff dt / A each.
  const double dt = 10.0, s0 = 15.0;
  const int steps = 5;
  const double c_eff = 1.0 / (1.0 / LAKE_CONDUCTANCE + 1.0 / 200.0);
  sim_test::simulator_model m = lake_model(sim_test::simulator_period{dt * steps, steps, 1.0, false});
  m.lak = lake_file(false, s0, 0.1, lake_rates{});
  temp_folder folder;
  const sim_test::process_result r = run(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 3);
  ASSERT_TRUE(out.error.empty()) << out.error;
  double volume = AREA * (s0 - 10.0);
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    const lake_step s = step_of(out, n);
    const double expected = 12.0 + (s0 - 12.0) * std::pow(1.0 + c_eff * dt / AREA, -n);
    EXPECT_NEAR(s.stage, expected, 1e-5 * expected);
    // The volume lost is the seepage booked for the step.
    const double now = AREA * (s.stage - 10.0);
    EXPECT_NEAR(volume - now, dt * s.seepage, 1e-6 * now);
    volume = now;
  }
  const std::vector<double> percent = sim_test::list_file_discrepancies(folder.file("kvtxi_quarlen.lst"));
  EXPECT_FALSE(percent.empty());
  for (double d : percent) EXPECT_LE(std::abs(d), 0.001);
}

TEST(ZebTransportLakes, ClosedLakeFollowsItsOwnBalance) {
  // No leakance: precipitation, evaporation, runoff and withdrawal alone.
  const double dt = 10.0, s0 = 15.0;
  const lake_rates rates{0.002, 0.001, 50.0, 20.0};
  const int steps = 4;
  sim_test::simulator_model m = lake_model(sim_test::simulator_period{dt * steps, steps, 1.0, false});
  m.lak = lake_file(false, s0, 0.0, rates);
  temp_folder folder;
  const sim_test::process_result r = run(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 3);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const double rise =
      dt * (rates.precipitation - rates.evaporation + (rates.runoff - rates.withdrawal) / AREA);
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    const lake_step s = step_of(out, n);
    EXPECT_NEAR(s.stage, s0 + n * rise, 1e-5);
    EXPECT_EQ(s.seepage, 0.0);
    EXPECT_NEAR(s.head, 12.0, 1e-9);
  }
}

}  // namespace

namespace {

// Stage and volume of lake 1 in every "HYDROLOGIC BUDGET SUMMARIES" table of
// the list file, in step order.
std::vector<std::pair<double, double>> summary_stages(const std::string& list_path) {
  std::ifstream in(list_path);
  std::vector<std::pair<double, double>> out;
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    if (line.find("HYDROLOGIC BUDGET SUMMARIES FOR SIMULATED LAKES") != std::string::npos &&
        line.find("CUMULATIVE") == std::string::npos) {
      table = true;
      continue;
    }
    std::istringstream words(line);
    int lake = 0;
    double stage = 0.0, volume = 0.0;
    if (table && (words >> lake >> stage >> volume) && lake == 1) {
      out.emplace_back(stage, volume);
      table = false;
    }
  }
  return out;
}

TEST(ZebTransportLakes, LakeGagesFollowTheStepsBalance) {
  // The closed lake of above with precipitation alone on its constant area:
  // every step of 10 adds P A dt = 0.005 x 1e4 x 10 = 500 and raises the
  // stage by 0.05. Gage 1 (OUTTYPE 0) lists time, stage and volume; gage 2
  // (OUTTYPE 3, given in its record with a negative unit) also the step's
  // volumes: Precip. (column 4) and Del-V-TS (column 15) both P A dt, and
  // Del-V-Cum (column 17) n P A dt.
  const double dt = 10.0, s0 = 11.0, p = 0.005;
  const int steps = 4;
  sim_test::simulator_model m = lake_model(sim_test::simulator_period{dt * steps, steps, 1.0, false});
  m.lak = lake_file(false, s0, 0.0, lake_rates{p, 0.0, 0.0, 0.0});
  m.gage = "2\n-1 81\n-1 -82 3\n";
  m.gage_units = {81, 82};
  temp_folder folder;
  const sim_test::process_result r = run(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const double added = p * AREA * dt;
  const auto summary = summary_stages(folder.file("kvtxi_quarlen.lst"));
  ASSERT_EQ(summary.size(), static_cast<std::size_t>(steps));
  const auto plain = sim_test::gage_file_values(folder.file("m.gage81"));
  const auto full = sim_test::gage_file_values(folder.file("m.gage82"));
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(steps + 1));
  ASSERT_EQ(full.size(), static_cast<std::size_t>(steps + 1));
  // The initial line: time 0, the starting stage.
  ASSERT_EQ(plain[0].size(), 3u);
  EXPECT_EQ(plain[0][0], 0.0);
  EXPECT_NEAR(plain[0][1], s0, 1e-7);
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    const std::vector<double>& a = plain[static_cast<std::size_t>(n)];
    const std::vector<double>& b = full[static_cast<std::size_t>(n)];
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 18u);
    EXPECT_DOUBLE_EQ(a[0], n * dt);  // TOTIM
    EXPECT_NEAR(a[1], s0 + n * p * dt, 1e-6);
    // The lake summary prints stage and volume to seven digits.
    const auto& [stage, volume] = summary[static_cast<std::size_t>(n - 1)];
    EXPECT_NEAR(a[1], stage, 1e-6 * stage);
    EXPECT_NEAR(a[2], volume, 1e-6 * volume);
    EXPECT_EQ(b[1], a[1]);
    EXPECT_EQ(b[2], a[2]);
    EXPECT_NEAR(b[3], added, 1e-5 * added);           // Precip.
    EXPECT_NEAR(b[14], added, 1e-5 * added);          // Del-V-TS
    EXPECT_NEAR(b[16], n * added, 1e-5 * n * added);  // Del-V-Cum
    for (std::size_t k : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) EXPECT_EQ(b[k], 0.0) << k;
  }
}

}  // namespace
