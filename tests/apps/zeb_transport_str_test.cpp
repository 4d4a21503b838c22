// Simple streams through the stand-alone simulator, checked against closed
// forms on a row of two cells: the reach's cell 1 joined by a conductance
// T = K x thickness x width / length = 1 x 10 x 1 / 1 = 10 to cell 2, held
// at h0 = 2. Leakage is saved as a compact list on the budget unit 50.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

constexpr double T = 10.0, H0 = 2.0;

// The rows of the last reach listing on the list file, one vector per reach:
// layer, row, column, segment, reach, flow in, leakage, flow out, and the
// stage when stages are computed.
std::vector<std::vector<double>> listed_reaches(const std::string& list) {
  std::vector<std::vector<double>> rows;
  const std::size_t at = list.rfind("FLOW OUT OF");
  if (at == std::string::npos) return rows;
  std::istringstream in(list.substr(at));
  std::string line;
  std::getline(in, line);  // the rest of the first heading line
  std::getline(in, line);  // the second heading line
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v = 0.0; fields >> v;) row.push_back(v);
    if (row.empty() && rows.empty()) continue;  // the blank lines under the heading
    if (row.size() < 8) break;
    rows.push_back(row);
  }
  return rows;
}

struct str_run {
  sim_test::process_result process;
  double head = 0.0, leakage = 0.0;
  std::string list;
};

// A row of `cells` cells from 10 down to 0, joined by T, the last held at
// h0, with an STR file m.str.
sim_test::simulator_model row_model(int cells) {
  sim_test::simulator_model m;
  m.columns = cells;
  m.top = 10.0;
  m.bottoms = {0.0};
  m.ibound.assign(static_cast<std::size_t>(cells), 1);
  m.ibound.back() = -1;
  m.start.assign(static_cast<std::size_t>(cells), H0);
  m.extra_name_lines = "STR 33 m.str\n";
  return m;
}

str_run run_reach(const std::string& str) {
  const sim_test::simulator_model m = row_model(2);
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
  const std::string reach = "1 0 0\n1 1 1 1 1 20.0 0.0 1.0 5.0 6.0\n10.0 0.0001 0.03\n";
  const str_run r = run_reach("1 1 0 0 1 1.0 50 0\n" + reach);
  ASSERT_EQ(r.process.status, 0) << r.process.out;
  EXPECT_NEAR(r.leakage, L, 1e-5);
  EXPECT_NEAR(r.head, H0 + L / T, 1e-5);

  // The reach listing (budget unit -1) shows the stage top + d, with d from
  // the mean of the converged flows in and out, Qin - L / 2.
  const double d = std::pow(n * (Qin - L / 2.0) / (c * w * std::sqrt(S)), 0.6);
  temp_folder folder;
  folder.write("m.str", "1 1 0 0 1 1.0 -1 0\n" + reach);
  const sim_test::process_result listed = sim_test::run_simulator_model(folder, row_model(2));
  ASSERT_EQ(listed.status, 0) << listed.out;
  const auto rows = listed_reaches(folder.read("kvtxi_quarlen.lst"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 9u);
  EXPECT_NEAR(rows[0][6], L, 1e-5);
  EXPECT_NEAR(rows[0][8], top + d, 0.005);
}

TEST(ZebTransportStr, RoutingThroughATributaryAndADiversionKeepsEveryUnitOfFlow) {
  // A row of six cells joined by T = 10, cell 6 held at h0 = 2. Segment 1
  // (cells 1, 2) takes 10; segment 2 (cell 3) diverts D from segment 1;
  // segment 3 (cells 4, 5) has segment 1 as its tributary. The first four
  // reaches have stage 9.5 over a bottom of 8.5, above every head, so their
  // leakage is fixed at C x 1 = 1.5, 0.5, 0.25 and 1 (nothing for a reach
  // without inflow); the fifth (bottom 0) depends on the head of cell 5.
  // Segment 1 passes F = 10 - 1.5 - 0.5 = 8; a request of 3 is served and
  // leaves 5 for segment 3; a request of 9 is not, the diversion gets 0 and
  // segment 3 all 8.
  struct routing_case {
    const char* name;
    double request, served;
  };
  const std::vector<routing_case> cases = {{"served", 3.0, 3.0}, {"shortfall", 9.0, 0.0}};
  for (const routing_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reaches = "5 0 0\n"
                                "1 1 1 1 1 10.0 9.5 1.5 8.5 9.5\n"
                                "1 1 2 1 2 0.0 9.5 0.5 8.5 9.5\n"
                                "1 1 3 2 1 " + sim_test::real_text(c.request) + " 9.5 0.25 8.5 9.5\n"
                                "1 1 4 3 1 -1.0 9.5 1.0 8.5 9.5\n"
                                "1 1 5 3 2 0.0 9.5 0.25 0.0 9.5\n"
                                "0\n0\n1\n"   // tributaries of segments 1, 2, 3
                                "0\n1\n0\n";  // diversion sources
    const sim_test::simulator_model m = row_model(6);

    // The reach listing: flow in, leakage and flow out of each reach.
    temp_folder listed;
    listed.write("m.str", "5 3 1 1 0 1.0 -1 0\n" + reaches);
    const sim_test::process_result lr = sim_test::run_simulator_model(listed, m);
    ASSERT_EQ(lr.status, 0) << lr.out;
    const auto rows = listed_reaches(listed.read("kvtxi_quarlen.lst"));
    ASSERT_EQ(rows.size(), 5u);
    const double left = 8.0 - c.served;
    const double diverted_leakage = c.served > 0.0 ? 0.25 : 0.0;
    struct expected_reach {
      int segment, reach;
      double in, leakage, out;
    };
    const expected_reach fixed[4] = {
        {1, 1, 10.0, 1.5, 8.5},
        {1, 2, 8.5, 0.5, left},  // the last reach reports what its diversion left
        {2, 1, c.served, diverted_leakage, c.served - diverted_leakage},
        {3, 1, left, 1.0, left - 1.0},
    };
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k + 1);
      ASSERT_EQ(rows[k].size(), 8u);
      EXPECT_EQ(rows[k][2], k + 1);
      EXPECT_EQ(rows[k][3], fixed[k].segment);
      EXPECT_EQ(rows[k][4], fixed[k].reach);
      EXPECT_NEAR(rows[k][5], fixed[k].in, 1e-6);
      EXPECT_NEAR(rows[k][6], fixed[k].leakage, 1e-6);
      EXPECT_NEAR(rows[k][7], fixed[k].out, 1e-6);
    }
    // Every reach but the diverting one passes on its inflow less its leakage.
    for (int k = 0; k < 5; ++k) {
      if (k == 1) continue;
      EXPECT_NEAR(rows[k][7], rows[k][5] - rows[k][6], 2e-6) << "reach row " << k + 1;
    }
    EXPECT_NEAR(rows[1][7], rows[1][5] - rows[1][6] - c.served, 1e-6);
    // The last reach: h5 = h0 + (fixed leakage + L5) / T carries all the
    // leakage to the held cell, and L5 = C (s - h5) with C = 0.25, s = 9.5.
    const double fixed_leakage = 1.5 + 0.5 + diverted_leakage + 1.0;
    const double last_leakage = 0.25 * (9.5 - H0 - fixed_leakage / T) / (1.0 + 0.25 / T);
    EXPECT_NEAR(rows[4][5], left - 1.0, 1e-6);
    EXPECT_NEAR(rows[4][6], last_leakage, 1e-6);

    // The saved records: what enters (10) leaves as leakage or through the
    // two ends, the diversion's and segment 3's; the aquifer passes all the
    // leakage on to the held cell.
    temp_folder saved;
    saved.write("m.str", "5 3 1 1 0 1.0 50 50\n" + reaches);
    const sim_test::process_result sr = sim_test::run_simulator_model(saved, m);
    ASSERT_EQ(sr.status, 0) << sr.out;
    const sim_test::simulator_outputs out(saved.file("m.hds"), saved.file("m.cbb"), 1, 6);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const auto leakage = out.budget_list(1, 1, "STREAM LEAKAGE");
    const auto flow_out = out.budget_list(1, 1, "STREAM FLOW OUT");
    ASSERT_EQ(leakage.size(), 5u);
    ASSERT_EQ(flow_out.size(), 5u);
    double total_leakage = 0.0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(leakage[k].first, k + 1);
      EXPECT_EQ(flow_out[k].first, k + 1);
      EXPECT_NEAR(leakage[k].second, rows[k][6], 1e-5);
      EXPECT_NEAR(flow_out[k].second, rows[k][7], 1e-5);
      total_leakage += leakage[k].second;
    }
    EXPECT_NEAR(10.0, total_leakage + flow_out[2].second + flow_out[4].second, 1e-6);
    double held = 0.0;
    for (const auto& [node, value] : out.budget_list(1, 1, "CONSTANT HEAD")) held += value;
    EXPECT_NEAR(-held, total_leakage, 1e-5);
  }
}

TEST(ZebTransportStr, TwoDiversionsFromOneSegmentShareItsShortfall) {
  // A row of seven cells, cell 7 held at h0 = 2. Segment 1 (cells 1, 2)
  // takes 10 and leaks a fixed 1.5 and 0.5 (stage 9.5 over a bottom of 8.5,
  // above every head), so it passes F = 8. Segments 2 and 3 (cells 3 and 4,
  // C 0.25) divert D2 and D3 from it; segment 4 (cells 5, 6, C 1 and 0.25)
  // takes what is left as its tributary. Requests that fit are served in
  // turn; when either does not fit, neither diversion gets water and
  // segment 4 receives all 8.
  struct diversion_case {
    const char* name;
    double d2, d3;
    bool served;
  };
  const std::vector<diversion_case> cases = {
      {"both fit", 3.0, 4.0, true}, {"the second does not fit", 3.0, 6.0, false},
      {"the first does not fit", 9.0, 2.0, false}};
  for (const diversion_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Column, segment, reach, specified flow and conductance of each row;
    // every row has stage 9.5 over a bed from 8.5 to 9.5.
    const struct {
      int column, segment, reach;
      double flow, conductance;
    } reaches[6] = {{1, 1, 1, 10.0, 1.5}, {2, 1, 2, 0.0, 0.5}, {3, 2, 1, c.d2, 0.25},
                    {4, 3, 1, c.d3, 0.25}, {5, 4, 1, -1.0, 1.0}, {6, 4, 2, 0.0, 0.25}};
    std::string str = "6 4 1 1 0 1.0 -1 0\n6 0 0\n";
    for (const auto& x : reaches)
      str += "1 1 " + std::to_string(x.column) + " " + std::to_string(x.segment) + " " + std::to_string(x.reach) +
             " " + sim_test::real_text(x.flow) + " 9.5 " + sim_test::real_text(x.conductance) + " 8.5 9.5\n";
    str += "0\n0\n0\n1\n"   // tributaries of segments 1 to 4
           "0\n1\n1\n0\n";  // diversion sources
    temp_folder folder;
    folder.write("m.str", str);
    const sim_test::process_result r = sim_test::run_simulator_model(folder, row_model(7));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto rows = listed_reaches(folder.read("kvtxi_quarlen.lst"));
    ASSERT_EQ(rows.size(), 6u);
    const double in2 = c.served ? c.d2 : 0.0, in3 = c.served ? c.d3 : 0.0;
    const double left = 8.0 - in2 - in3;
    const double l2 = in2 > 0.0 ? 0.25 : 0.0, l3 = in3 > 0.0 ? 0.25 : 0.0, l6 = left - 1.0 > 0.0 ? 0.25 : 0.0;
    // flow in, leakage, flow out of each row
    const double expected[6][3] = {{10.0, 1.5, 8.5},        {8.5, 0.5, left},
                                   {in2, l2, in2 - l2},      {in3, l3, in3 - l3},
                                   {left, 1.0, left - 1.0}, {left - 1.0, l6, left - 1.0 - l6}};
    double leaving = 0.0;
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k + 1);
      ASSERT_EQ(rows[k].size(), 8u);
      EXPECT_NEAR(rows[k][5], expected[k][0], 1e-6);
      EXPECT_NEAR(rows[k][6], expected[k][1], 1e-6);
      EXPECT_NEAR(rows[k][7], expected[k][2], 1e-6);
      leaving += rows[k][6];
    }
    // Every unit that enters leaves through a bed or one of the three ends.
    EXPECT_NEAR(leaving + rows[2][7] + rows[3][7] + rows[5][7], 10.0, 1e-5);
  }
}

}  // namespace
