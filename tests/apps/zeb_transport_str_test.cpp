// Simple streams through the stand-alone simulator, checked against closed
// forms on a row of two cells: the reach's cell 1 joined by a conductance
// T = K x thickness x width / length = 1 x 10 x 1 / 1 = 10 to cell 2, held
// at h0 = 2. Leakage is saved as a compact list on the budget unit 50.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

constexpr double T = 10.0, H0 = 2.0;

struct str_run {
  sim_test::process_result process;
  double head = 0.0, leakage = 0.0;
  std::string list;
};

str_run run_reach(const std::string& str) {
  sim_test::simulator_model m;
  m.columns = 2;
  m.top = 10.0;
  m.bottoms = {0.0};
  m.ibound = {1, -1};
  m.start = {H0, H0};
  m.extra_name_lines = "STR 33 m.str\n";
  temp_folder folder;
  folder.write("m.str", str);
  str_run r;
  r.process = sim_test::run_simulator_model(folder, m);
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  EXPECT_TRUE(out.error.empty()) << out.error;
  const std::vector<double> heads = out.heads(1, 1);
  if (heads.size() == 2) r.head = heads[0];
  const auto leakage = out.budget_list(1, 1, "STREAM LEAKAGE");
  EXPECT_EQ(leakage.size(), 1u);
  if (leakage.size() == 1) {
    EXPECT_EQ(leakage[0].first, 1);
    r.leakage = leakage[0].second;
  }
  return r;
}

TEST(ZebTransportStr, ExchangeWithTheAquiferFollowsTheClosedForms) {
  struct exchange_case {
    const char* name;
    std::string reach;  // inflow, stage, conductance, bottom, top
    double head, leakage;
  };
  // Stage s = 8, C = 5: h1 = (C s + T h0) / (C + T) = 4, L = C T (s - h0) /
  // (C + T) = 20. With the bottom at 5 above every head: L = C (s - B) = 15
  // and h1 = h0 + L / T = 3.5; with an inflow of 6 below that, L = 6.
  const std::vector<exchange_case> cases = {
      {"head-dependent", "100.0 8.0 5.0 0.0 1.0", 4.0, 20.0},
      {"head below the bottom", "100.0 8.0 5.0 5.0 6.0", 3.5, 15.0},
      {"inflow below the leakage", "6.0 8.0 5.0 5.0 6.0", 2.6, 6.0},
  };
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    const str_run r = run_reach("1 1 0 0 0 0.0 50 0\n1 0 0\n1 1 1 1 1 " + c.reach + "\n");
    ASSERT_EQ(r.process.status, 0) << r.process.out;
    EXPECT_NEAR(r.head, c.head, 1e-6);
    EXPECT_NEAR(r.leakage, c.leakage, 1e-5);
  }
}

TEST(ZebTransportStr, ManningStageBelowTheStreambedMatchesItsFixedPoint) {
  // C = 1, top 6, bottom 5 above the head: L = C (top + d - B) with
  // d = (n (Qin - L / 2) / (c w sqrt(S)))^0.6, Qin 20, n 0.03, w 10,
  // S 1e-4, c 1. Solved by bisection on g(L) = C (top + d(L) - B) - L.
  const double C = 1.0, top = 6.0, B = 5.0, Qin = 20.0, n = 0.03, w = 10.0, S = 1.0e-4, c = 1.0;
  const auto g = [&](double L) {
    const double d = std::pow(n * (Qin - L / 2.0) / (c * w * std::sqrt(S)), 0.6);
    return C * (top + d - B) - L;
  };
  double lo = 0.0, hi = Qin;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) > 0.0 ? lo : hi) = mid;
  }
  const double L = 0.5 * (lo + hi);
  const str_run r = run_reach("1 1 0 0 1 1.0 50 0\n1 0 0\n1 1 1 1 1 20.0 0.0 1.0 5.0 6.0\n10.0 0.0001 0.03\n");
  ASSERT_EQ(r.process.status, 0) << r.process.out;
  EXPECT_NEAR(r.leakage, L, 1e-5);
  EXPECT_NEAR(r.head, H0 + L / T, 1e-5);
}

}  // namespace
