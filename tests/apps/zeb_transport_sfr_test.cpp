// Streamflow routing through the stand-alone simulator, checked against
// closed forms: a wide rectangular channel carrying a given flow (Manning's
// depth), the same channel losing water to an aquifer below its bed, and a
// reach of given stage exchanging water with a cell held by its neighbour's
// constant head. Heads are held by constant-head cells; the stream's records
// go to the shared budget file (unit 50).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "stream_listing.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::real_text;

sim_test::process_result run_model(const temp_folder& folder, const sim_test::simulator_model& m) {
  return sim_test::run_simulator_model(folder, m);
}

// One row of two cells 1 x 1, 10 thick (top 10, bottom 0 unless given),
// the stream in cell 1, cell 2 held at `held`; LPF conductivity `hk`.
sim_test::simulator_model two_cells(double held, double hk, double bottom = 0.0) {
  sim_test::simulator_model m;
  m.columns = 2;
  m.top = 10.0;
  m.bottoms = {bottom};
  m.hk = hk;
  m.vk = hk;
  m.start_head = held;
  m.ibound = {1, -1};
  m.chd = {{{1, 1, 2, held, held}}};
  return m;
}

// A one-reach stream (reach input: length, top, slope, thickness, K) whose
// one segment has the given segment line and end records; leakage records
// on unit 50, the flow-out records or the listing on `output_unit`.
std::string one_reach(double length, double top, double slope, double thickness, double k,
                      const std::string& segment, const std::string& ends, int output_unit,
                      double dleak = 1.0e-6) {
  return "REACHINPUT\n1 1 0 0 1.0 " + real_text(dleak) + " 50 " + std::to_string(output_unit) + " 1\n" +
         "1 1 1 1 1 " + real_text(length) + " " + real_text(top) + " " + real_text(slope) + " " +
         real_text(thickness) + " " + real_text(k) + "\n1 0 0\n" + segment + "\n" + ends;
}

// The values of the first listing row that follows "STREAM LISTING" (the
// eleven values after the cell, segment and reach; twelve with the change
// of unsaturated storage of a reach over an unsaturated zone).
std::vector<double> listed_row(const std::string& list) {
  std::vector<double> values;
  for (const std::vector<std::string>& w : sim_test::stream_listing_lines(list)) {
    if ((w.size() == 16 || w.size() == 17) && w[0] == "1" && w[3] == "1") {
      for (std::size_t k = 5; k < w.size(); ++k) values.push_back(std::stod(w[k]));
      return values;
    }
  }
  return values;
}

// Runs the model and reads back its heads and budgets (null, with the
// failure reported, when the run or the reading fails).
std::unique_ptr<sim_test::simulator_outputs> run_and_read(const temp_folder& folder,
                                                          const sim_test::simulator_model& m, int periods,
                                                          int cells) {
  const auto r = run_model(folder, m);
  if (r.status != 0) {
    ADD_FAILURE() << r.out;
    return nullptr;
  }
  auto out = std::make_unique<sim_test::simulator_outputs>(folder.file(m.name + ".hds"),
                                                            folder.file(m.name + ".cbb"), periods, cells);
  if (!out->error.empty()) {
    ADD_FAILURE() << out->error;
    return nullptr;
  }
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream depth of the wide channel for flow q: Kq d^(5/3) = q, with
// the leakage C (d + b) taking half its share at mid-reach when C > 0.
double leaking_depth(double kq, double c, double b, double q) {
  double lo = 0.0, hi = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double d = (lo + hi) / 2.0;
    (kq * std::pow(d, 5.0 / 3.0) + c * (d + b) / 2.0 > q ? hi : lo) = d;
  }
  return (lo + hi) / 2.0;
}

TEST(ZebTransportStreams, WideChannelTakesManningsDepth) {
  // W 10, n 0.03, S 1e-4: Kq = sqrt(S) W / n = 10/3; Q = 10 gives
  // d = (Q / Kq)^0.6 = 3^0.6 and a stage of 3^0.6 on a bed at 0.
  sim_test::simulator_model m = two_cells(5.0, 1.0, -100.0);
  m.sfr = one_reach(100.0, 0.0, 1.0e-4, 1.0, 0.0, "1 1 0 0 10.0 0.0 0.0 0.0 0.03", "10.0\n10.0\n", 7);
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<double> row = listed_row(read_text(folder.file("kvtxi_quarlen.lst")));
  ASSERT_EQ(row.size(), 11u);
  EXPECT_NEAR(row[0], 10.0, 1e-4);                     // flow into the reach
  EXPECT_NEAR(row[1], 0.0, 1e-12);                     // nothing to the aquifer
  EXPECT_NEAR(row[2], 10.0, 1e-4);                     // flow out
  EXPECT_NEAR(row[6], std::pow(3.0, 0.6), 1e-5);       // stage 1.93318
  EXPECT_NEAR(row[7], std::pow(3.0, 0.6), 5e-4);       // depth (printed to 4 digits)
}

TEST(ZebTransportStreams, LosingChannelAboveADeepWaterTable) {
  // K 0.001 over 100 x 10 with a bed 1 thick: C = 1. The water table lies
  // far below the bed bottom (-1), so the leakage is C (d + b) and the depth
  // solves Kq d^(5/3) + C (d + b) / 2 = Q.
  const double kq = std::sqrt(1.0e-4) * 10.0 / 0.03, c = 1.0, b = 1.0, q = 10.0;
  const double d = leaking_depth(kq, c, b, q);
  const double leakage = c * (d + b);
  EXPECT_NEAR(leakage, 2.767900, 2e-6);  // the figure the closed form gives
  sim_test::simulator_model m = two_cells(-10.0, 1.0, -100.0);
  m.sfr = one_reach(100.0, 0.0, 1.0e-4, b, 0.001, "1 1 0 0 10.0 0.0 0.0 0.0 0.03", "10.0\n10.0\n", -50);
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
  ASSERT_EQ(leak.size(), 1u);
  EXPECT_EQ(leak[0].first, 1);
  EXPECT_NEAR(leak[0].second, leakage, 1e-5 * leakage);
  const auto outflow = out.budget_list(1, 1, "STREAMFLOW OUT");
  ASSERT_EQ(outflow.size(), 1u);
  EXPECT_NEAR(outflow[0].second, q - leakage, 1e-5 * (q - leakage));
  // The leakage reaches the cell and leaves through the held neighbour:
  // conductance 110 (10 + 100 thick), so h = -10 + leakage / 110.
  ASSERT_EQ(out.heads(1, 1).size(), 2u);
  EXPECT_NEAR(out.heads(1, 1)[0], -10.0 + leakage / 110.0, 1e-6);
}

struct exchange_case {
  double held, head, leakage;
};

TEST(ZebTransportStreams, GivenStageReachExchangesThroughItsBed) {
  // ICALC 0: stage 6 (top 5, depth 1), bottom 4, C = 100 x 1 x 1 / 1 = 100;
  // the cell passes the water on to its held neighbour through Cg = 20.
  //   held 0:   100 (6 - h) = 20 h        -> h 5, leakage 100;
  //   held -10: h would fall below 4: leakage 100 (6 - 4) = 200, h = 0.
  for (const exchange_case& c : {exchange_case{0.0, 5.0, 100.0}, exchange_case{-10.0, 0.0, 200.0}}) {
    SCOPED_TRACE(c.held);
    sim_test::simulator_model m = two_cells(c.held, 2.0);
    m.sfr = one_reach(100.0, 5.0, 1.0e-3, 1.0, 1.0, "1 0 0 0 1000.0 0.0 0.0 0.0", "1.0 1.0\n1.0 1.0\n", -50);
    temp_folder folder;
    const auto r = run_model(folder, m);
    ASSERT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
    ASSERT_TRUE(out.error.empty()) << out.error;
    ASSERT_EQ(out.heads(1, 1).size(), 2u);
    EXPECT_NEAR(out.heads(1, 1)[0], c.head, 1e-5);
    const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
    ASSERT_EQ(leak.size(), 1u);
    EXPECT_NEAR(leak[0].second, c.leakage, 1e-5 * c.leakage);
    const auto outflow = out.budget_list(1, 1, "STREAMFLOW OUT");
    ASSERT_EQ(outflow.size(), 1u);
    EXPECT_NEAR(outflow[0].second, 1000.0 - c.leakage, 1e-3);
  }
}

TEST(ZebTransportStreams, GainingReachEvaporatingMoreThanItHoldsTakesWhatItsBedPasses) {
  // A reach with no inflow over a cell whose head stands above the bed
  // (held neighbour at 8 through T = 10): the aquifer feeds it C (h - s)
  // with C = 100 x 5 x 0.01 / 1 = 5, s = 5 + d the stage. Its evaporation,
  // 1 x 100 x 5 = 500, is far more than that gain: what the stream cannot
  // cover goes unmet, the outflow is 0 and the aquifer gives only what the
  // head drives through the bed. The depth carries half the gain at
  // mid-reach: Kq d^(5/3) = C (h - 5 - d) / 2 with Kq = 1e6 sqrt(1e-4) 5 /
  // 0.03, and the cell's balance is T (8 - h) = C (h - 5 - d).
  const double T = 10.0, C = 5.0, held = 8.0, top = 5.0;
  const double kq = 1.0e6 * 0.01 * 5.0 / 0.03;
  double d = 0.0, h = held;
  for (int i = 0; i < 100; ++i) {
    h = (T * held + C * (top + d)) / (T + C);
    d = std::pow(C * (h - top - d) / 2.0 / kq, 0.6);
  }
  const double gain = C * (h - top - d);
  EXPECT_NEAR(gain, 10.0, 0.01);  // 7 - 5 = 2 without the depth
  sim_test::simulator_model m = two_cells(held, 1.0);
  m.sfr = "REACHINPUT\n1 1 0 0 1.0E6 1.0E-6 50 7 1\n1 1 1 1 1 100.0 5.0 1.0E-4 1.0 0.01\n1 0 0\n"
          "1 1 0 0 0.0 0.0 1.0 0.0 0.03\n5.0\n5.0\n";
  temp_folder folder;
  const auto out = run_and_read(folder, m, 1, 2);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->heads(1, 1).size(), 2u);
  EXPECT_NEAR(out->heads(1, 1)[0], h, 1e-6);
  ASSERT_EQ(out->budget_list(1, 1, "STREAM LEAKAGE").size(), 1u);
  EXPECT_NEAR(out->budget_list(1, 1, "STREAM LEAKAGE")[0].second, -gain, 1e-5 * gain);
  const std::vector<double> row = listed_row(read_text(folder.file("kvtxi_quarlen.lst")));
  ASSERT_EQ(row.size(), 11u);
  EXPECT_EQ(row[2], 0.0);                    // nothing flows out
  EXPECT_NEAR(row[5], gain, 1e-3 * gain);    // the evaporation met is the gain
  EXPECT_NEAR(row[6], top + d, 1e-5);        // stage
}

struct newton_case {
  const char* name;
  double held, hk, bottom;
  std::string sfr;
};

TEST(ZebTransportStreams, NewtonIterationsReachPicardsHeads) {
  // The same models under Newton linearisation: the stream's derivative
  // terms change the path, not the converged heads. The second case's cell
  // lies below the bed bottom; in the third the reach's 30 is less than
  // C (6 - h) at h = 3 + 30 / 20 = 4.5, so the leakage is flow-limited.
  const std::string leaking =
      one_reach(100.0, 0.0, 1.0e-4, 1.0, 0.001, "1 1 0 0 10.0 0.0 0.0 0.0 0.03", "10.0\n10.0\n", -50);
  const std::string given =
      one_reach(100.0, 5.0, 1.0e-3, 1.0, 1.0, "1 0 0 0 1000.0 0.0 0.0 0.0", "1.0 1.0\n1.0 1.0\n", -50);
  const std::string small = one_reach(100.0, 5.0, 1.0e-3, 1.0, 1.0, "1 0 0 0 30.0 0.0 0.0 0.0",
                                      "1.0 1.0\n1.0 1.0\n", -50);
  const newton_case cases[] = {{"given stage, gaining cell", 0.0, 2.0, 0.0, given},
                               {"given stage, below the bed", -10.0, 2.0, 0.0, given},
                               {"given stage, flow-limited", 3.0, 2.0, 0.0, small},
                               {"wide channel, leaking", -10.0, 1.0, -100.0, leaking}};
  const double hclose = 1.0e-9;
  for (const newton_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> heads[2];
    double leakage[2] = {0.0, 0.0};
    for (int newton = 0; newton < 2; ++newton) {
      sim_test::simulator_model m = two_cells(c.held, c.hk, c.bottom);
      m.sfr = c.sfr;
      if (newton == 1) m.sms = "1.0E-9 1.0E-11 200 500 0 1 2\n0.9 0.0001 0.0 0.0 0\nCG 2 0 0 1.0E-11\n";
      temp_folder folder;
      const auto r = run_model(folder, m);
      ASSERT_EQ(r.status, 0) << r.out;
      const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
      ASSERT_TRUE(out.error.empty()) << out.error;
      heads[newton] = out.heads(1, 1);
      ASSERT_EQ(heads[newton].size(), 2u);
      const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
      ASSERT_EQ(leak.size(), 1u);
      leakage[newton] = leak[0].second;
    }
    EXPECT_NEAR(heads[1][0], heads[0][0], 10 * hclose);
    EXPECT_NEAR(leakage[1], leakage[0], 1e-6 * std::max(1.0, std::fabs(leakage[0])));
    if (c.held == 3.0) {
      EXPECT_NEAR(heads[0][0], 4.5, 1e-6);
    }
  }
}

// The value of a (node, value) list at `node` (0 when absent).
double at_node(const std::vector<std::pair<int, double>>& list, int node) {
  for (const auto& [n, v] : list)
    if (n == node) return v;
  return 0.0;
}

TEST(ZebTransportStreams, NetworkConservesWaterThroughTributariesAndADiversion) {
  // Segments 1 and 2 join in 3; segment 4 takes a quarter of what leaves 3
  // (IPRIOR -2). One reach each, 100 long and 5 wide (C = 100 x 5 x 0.01),
  // in cells 2 to 5 of a row held at 16 and 5 at its ends. Runoff R, rain
  // P = PPTSW L W and ET E = ETSW L W enter the first two.
  sim_test::simulator_model m;
  m.columns = 6;
  m.top = 20.0;
  m.bottoms = {-10.0};
  m.start_head = 8.0;
  m.ibound = {-1, 1, 1, 1, 1, -1};
  m.chd = {{{1, 1, 1, 16.0, 16.0}, {1, 1, 6, 5.0, 5.0}}};
  m.sfr = "REACHINPUT\n4 4 0 0 1.0 1.0E-6 50 -50 1\n"
          "1 1 2 1 1 100.0 10.0 0.001 1.0 0.01\n1 1 3 2 1 100.0 10.0 0.001 1.0 0.01\n"
          "1 1 4 3 1 100.0 9.0 0.001 1.0 0.01\n1 1 5 4 1 100.0 8.0 0.001 1.0 0.01\n"
          "4 0 0\n"
          "1 1 3 0 10.0 0.5 0.002 0.001 0.03\n5.0\n5.0\n"
          "2 1 3 0 6.0 0.2 0.002 0.003 0.03\n5.0\n5.0\n"
          "3 1 0 0 0.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n"
          "4 1 0 3 -2 0.25 0.0 0.0 0.0 0.03\n5.0\n5.0\n";
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 6);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
  const auto flow = out.budget_list(1, 1, "STREAMFLOW OUT");
  ASSERT_EQ(leak.size(), 4u);
  ASSERT_EQ(flow.size(), 4u);
  const double L2 = at_node(leak, 2), L3 = at_node(leak, 3), L4 = at_node(leak, 4), L5 = at_node(leak, 5);
  const double O2 = at_node(flow, 2), O3 = at_node(flow, 3), O4 = at_node(flow, 4), O5 = at_node(flow, 5);
  // Some reaches lose water, some gain it (the head falls from 16 to 5).
  EXPECT_GT(std::max({L2, L3, L4, L5}), 0.0);
  EXPECT_LT(std::min({L2, L3, L4, L5}), 0.0);
  const double tol = 1e-5;
  // Reach balances: inflow + R + P - E - leakage = outflow.
  EXPECT_NEAR(O2, 10.0 + 0.5 + 0.5 - 1.0 - L2, tol * 10.0);
  EXPECT_NEAR(O3, 6.0 + 0.2 + 1.5 - 1.0 - L3, tol * 10.0);
  EXPECT_NEAR(O4, O2 + O3 - L4, tol * 10.0);
  // The diversion takes a quarter of segment 3's outflow.
  EXPECT_NEAR(O5, 0.25 * O4 - L5, tol * 10.0);
  // The network: what enters leaves by the two ends or through the beds.
  const double entering = 16.0 + 0.7 + 2.0 - 2.0;
  EXPECT_NEAR(0.75 * O4 + O5 + L2 + L3 + L4 + L5, entering, tol * entering);
  // The aquifer's side: the budget row equals the booked leakages.
  const auto heads = out.heads(1, 1);
  ASSERT_EQ(heads.size(), 6u);
}

TEST(ZebTransportStreams, KinematicWaveStoresTheChangeOfFlow) {
  // ICALC 3 with FDPTH = BWDTH = 0.5: the flow area CDPTH AWDTH Q = k Q, so
  // the reach stores k L Q. A steady period at Q1 = 1, then 20 transient
  // steps of 20 at Q2 = 3: the routed continuity gives
  //   sum over steps of [(1 - w)(in - out)_start + w (in - out)_end] dt
  //   = k L (Q2 - Q1)
  // once the outflow has come up to Q2. With w = 1 and a travel time k L =
  // 10 of half a step, the outflow rises to Q2 by a fifth of the gap left
  // each step (2.2, 2.84, 2.968, ...).
  const double k = 2.0 * 0.5, L = 10.0, Q1 = 1.0, Q2 = 3.0, dt = 20.0, w = 1.0;
  const int steps = 20;
  sim_test::simulator_model m = two_cells(0.0, 1.0, -100.0);
  m.periods = {sim_test::simulator_period{1.0, 1, 1.0, true},
               sim_test::simulator_period{dt * steps, steps, 1.0, false}};
  m.sfr = "REACHINPUT TRANSROUTE\n1 1 0 0 1.0 1.0E-6 50 -50 1 1 1 1.0 1.0E-6\n"
          "1 1 1 1 1 10.0 5.0 0.001 1.0 0.0\n"
          "1 0 0\n1 3 0 0 " + real_text(Q1) + " 0.0 0.0 0.0 2.0 0.5 0.5 0.5\n"
          "1 0 0\n1 3 0 0 " + real_text(Q2) + " 0.0 0.0 0.0 2.0 0.5 0.5 0.5\n";
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 2, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto steady = out.budget_list(1, 1, "STREAMFLOW OUT");
  ASSERT_EQ(steady.size(), 1u);
  EXPECT_NEAR(steady[0].second, Q1, 1e-6);
  double sum = 0.0, in_before = Q1, out_before = Q1, last = 0.0;
  for (int step = 1; step <= steps; ++step) {
    const auto routed = out.budget_list(2, step, "STREAMFLOW OUT");
    ASSERT_EQ(routed.size(), 1u) << step;
    const double now = routed[0].second;
    EXPECT_GE(now, out_before - 1e-6) << step;  // the outflow rises steadily
    sum += ((1.0 - w) * (in_before - out_before) + w * (Q2 - now)) * dt;
    in_before = Q2;
    out_before = now;
    last = now;
  }
  EXPECT_NEAR(last, Q2, 1e-4);
  EXPECT_NEAR(out.budget_list(2, 1, "STREAMFLOW OUT")[0].second, 2.2, 1e-5);
  EXPECT_NEAR(sum, k * L * (Q2 - Q1), 1e-4 * k * L * (Q2 - Q1));
}

// The number of times `text` occurs in `all`.
int occurrences(const std::string& all, const std::string& text) {
  int n = 0;
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

struct listing_case {
  const char* name;
  int budget_unit, output_unit;
  int listings;       // "STREAM LISTING" headers on the list file
  bool leakage_saved;  // a "STREAM LEAKAGE" record in the budget file
};

TEST(ZebTransportStreams, WhereTheListingAndRecordsGo) {
  // Budgets are saved compact and printed in the step. A budget unit of -1
  // lists on the list file, any other negative unit lists nothing; an
  // output unit equal to the list file's adds a second listing there.
  const listing_case cases[] = {
      {"budget unit -1", -1, 0, 1, false},
      {"budget unit -2", -2, 0, 0, false},
      {"budget unit -1, output on the list file", -1, 7, 2, false},
      {"budget unit 50", 50, 0, 0, true},
  };
  for (const listing_case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_test::simulator_model m = two_cells(5.0, 1.0, -100.0);
    m.sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 " + std::to_string(c.budget_unit) + " " +
            std::to_string(c.output_unit) +
            " 1\n1 1 1 1 1 100.0 0.0 1.0E-4 1.0 0.0\n1 0 0\n1 1 0 0 10.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
    temp_folder folder;
    const auto r = run_model(folder, m);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
    EXPECT_EQ(occurrences(list, " STREAM LISTING     PERIOD      1   STEP        1"), c.listings) << list;
    // The budget row is there in every case, with zero rates: K is 0.
    EXPECT_NE(list.find("  STREAM LEAKAGE =           0.0000"), std::string::npos) << list;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const std::vector<std::string> texts = out.budget_texts(1, 1);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "STREAM LEAKAGE") != texts.end(), c.leakage_saved);
    if (c.listings > 0) {
      // The row of the one reach, R1: cell, segment, reach, then the flows
      // (E11.4), runoff, rain, ET (E10.3), stage 3^0.6 (E12.5), depth,
      // width, conductance and the gradient (stage - head) / b = 1.93318 - 5
      // (E10.3).
      EXPECT_NE(list.find("\n   1    1    1     1     1    1.0000E+01  0.0000E+00   1.0000E+01  0.000E+00  "
                          "0.000E+00  0.000E+00  1.93318E+00  1.933E+00  1.000E+01  0.000E+00 -3.067E+00\n"),
                std::string::npos)
          << list;
    }
  }
}

TEST(ZebTransportStreams, RoutingSubStepsBookTheStepsAverageLeakage) {
  // The losing channel of above with transient routing over 1 and 4
  // sub-steps: the inflow never changes, so every sub-step books the same
  // leakage, and the step's booked leakage (record and budget row) is that
  // rate, not the sum over the sub-steps. The routing changes the reach's
  // outflow and depth, not its stage: the leakage is booked from the stage
  // the depth iteration balanced, as without routing, C (d + b) = 2.7679.
  const double kq = std::sqrt(1.0e-4) * 10.0 / 0.03;
  const double leakage = leaking_depth(kq, 1.0, 1.0, 10.0) + 1.0;
  for (const int substeps : {1, 4}) {
    SCOPED_TRACE(substeps);
    sim_test::simulator_model m = two_cells(-10.0, 1.0, -100.0);
    m.periods = {sim_test::simulator_period{1.0, 1, 1.0, true}, sim_test::simulator_period{2.0, 2, 1.0, false}};
    m.sfr = "REACHINPUT TRANSROUTE\n1 1 0 0 1.0 1.0E-6 50 -50 1 1 " + std::to_string(substeps) +
            " 1.0 1.0E-6\n1 1 1 1 1 100.0 0.0 1.0E-4 1.0 0.001\n"
            "1 0 0\n1 1 0 0 10.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n-1 0 0\n";
    temp_folder folder;
    const auto r = run_model(folder, m);
    ASSERT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 2, 2);
    ASSERT_TRUE(out.error.empty()) << out.error;
    for (int step = 1; step <= 2; ++step) {
      const auto leak = out.budget_list(2, step, "STREAM LEAKAGE");
      ASSERT_EQ(leak.size(), 1u);
      EXPECT_NEAR(leak[0].second, leakage, 2e-4 * leakage) << step;
    }
    const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
    EXPECT_NE(list.find("  STREAM LEAKAGE =           2.76"), std::string::npos) << list;
  }
}

// The two cells of above made a convertible layer 20 high (Sy 0.3) under a
// reach whose bed bottom lies at 9, the water table held at 8: a zone 1
// deep beneath the bed, over the periods given.
sim_test::simulator_model cells_under_a_zone(const std::vector<sim_test::simulator_period>& periods) {
  sim_test::simulator_model m = two_cells(8.0, 1000.0, -100.0);
  m.top = 20.0;
  m.layer_type = 1;
  m.sy = 0.3;
  m.periods = periods;
  return m;
}

TEST(ZebTransportStreams, WettingFrontBeneathTheBedDelaysTheRecharge) {
  // ICALC 1, L 10, W 1, b 1, K 0.05, Kq = sqrt(0.09) x 1 / 0.03 = 10 and
  // 10.5 entering: depth 1 at mid-reach, seepage K (d / b + 1) W L = 1.0,
  // a flux of 0.1 into a dry zone (theta_r = theta_s - Sy = 0.1, initial
  // 0.1, epsilon 3.5, Ks 1) above a water table 1 below the bed (held at
  // 8, bed bottom 9). In the first step of 5 the front takes 1.553842 to
  // arrive: loss 5.0, storage 0.15538 x 10, recharge 0.1 x 10 x (5 -
  // 1.553842) = 3.446158, booked at 3.446158 / 5 = 0.6892315; in the next
  // step everything passes: 1.0.
  sim_test::simulator_model m = cells_under_a_zone({sim_test::simulator_period{10.0, 2, 1.0, false}});
  // Segment ends 10.45 and 9.55 over 10: slope 0.09, bed top 10 mid-reach.
  // A gage writes the water-content profile beneath the reach.
  m.sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 50 0 5 10 1 30\n1 1 1 1 1 10.0\n"
          "1 0 0\n1 1 0 0 10.5 0.0 0.0 0.0 0.03\n0.05 1.0 10.45 1.0 0.4 0.1 3.5 1.0\n"
          "0.05 1.0 9.55 1.0 0.4 0.1 3.5 1.0\n-1 0 0\n";
  m.gage = "1\n1 1 81 7\n";
  m.gage_units = {81};
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto first = out.budget_list(1, 1, "STREAM LEAKAGE");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].second, 0.6892315, 1e-4 * 0.6892315);
  const auto second = out.budget_list(1, 2, "STREAM LEAKAGE");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NEAR(second[0].second, 1.0, 1e-4);
  const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
  const std::size_t table = list.find("VOLUMETRIC BUDGET FOR UNSATURATED ZONE BENEATH STREAMS AT END OF TIME STEP   1");
  ASSERT_NE(table, std::string::npos) << list;
  const std::string first_table = list.substr(table, 1200);
  EXPECT_NE(first_table.find("      STREAM LOSS =            5.0000"), std::string::npos) << first_table;
  EXPECT_NE(first_table.find("CHANGE IN STORAGE =            1.5538"), std::string::npos) << first_table;
  EXPECT_NE(first_table.find("   RECHARGE TO GW =            3.4462"), std::string::npos) << first_table;
  // The gage beneath the reach (OUTTYPE 7, the budget saved every step):
  // per step the time, then 20 points D / 20.001 apart down to the water
  // table D = 9 - h below the bed, all at theta(0.1) once the front has
  // arrived: the width-averaged and the first column's content alike.
  const auto profile = sim_test::gage_file_values(folder.file("m.gage81"));
  ASSERT_EQ(profile.size(), 42u);
  const double theta = 0.1 + 0.3 * std::pow(0.1, 1.0 / 3.5);  // 0.2553842
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    const std::size_t at = static_cast<std::size_t>(21 * (step - 1));
    ASSERT_EQ(profile[at].size(), 1u);
    EXPECT_EQ(profile[at][0], 5.0 * step);
    ASSERT_EQ(out.heads(1, step).size(), 2u);
    const double D = 9.0 - out.heads(1, step)[0];
    for (std::size_t k = 1; k <= 20; ++k) {
      const std::vector<double>& p = profile[at + k];
      ASSERT_EQ(p.size(), 3u) << k;
      EXPECT_NEAR(p[0], static_cast<double>(k) * D / 20.001, 1e-5) << k;
      EXPECT_NEAR(p[1], theta, 1e-6) << k;
      EXPECT_NEAR(p[2], theta, 1e-6) << k;
    }
  }
}

// The wetting-front reach above (ICALC 1, L 10, W 1, b 1, K 0.05, Kq 10,
// 10.5 entering, bed top 10 mid-reach, bottom 9, water table held at 8),
// with the zone's vertical conductivity Ks as given and the periods as
// given, listing on the list file.
sim_test::simulator_model zone_beneath_reach(const std::string& ks, const std::vector<sim_test::simulator_period>& p) {
  sim_test::simulator_model m = cells_under_a_zone(p);
  m.sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 50 7 5 10 1 30\n1 1 1 1 1 10.0\n"
          "1 0 0\n1 1 0 0 10.5 0.0 0.0 0.0 0.03\n0.05 1.0 10.45 1.0 0.4 0.1 3.5 " + ks + "\n"
          "0.05 1.0 9.55 1.0 0.4 0.1 3.5 " + ks + "\n-1 0 0\n";
  return m;
}

TEST(ZebTransportStreams, CappedSeepageSetsTheDepthItBooks) {
  // Ks 0.01 under the wetted area L W = 10 lets 0.1 into the zone, a tenth
  // of what the streambed would pass (K (d / b + 1) W L = 1.0). The depth
  // is the one that this seepage leaves at mid-reach: Kq d^(5/3) = 10.5 -
  // 0.1 / 2, d = 1.045^0.6, not the depth of 1 that the bed's own law
  // would give.
  const sim_test::simulator_model m = zone_beneath_reach("0.01", {sim_test::simulator_period{1.0, 1, 1.0, true}});
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
  ASSERT_EQ(leak.size(), 1u);
  const double q = leak[0].second;
  EXPECT_NEAR(q, 0.1, 1e-6);
  const std::vector<double> row = listed_row(read_text(folder.file("kvtxi_quarlen.lst")));
  ASSERT_EQ(row.size(), 12u);
  const double depth = std::pow((10.5 - q / 2.0) / 10.0, 0.6);  // 1.026767
  EXPECT_NEAR(row[0], 10.5, 1e-4);          // flow into the reach
  EXPECT_NEAR(row[1], q, 1e-6);             // the leakage listed is the one booked
  EXPECT_NEAR(row[2], 10.5 - q, 1e-4);      // flow out
  EXPECT_NEAR(row[6], 10.0 + depth, 1e-4);  // stage (printed to 6 digits)
  EXPECT_NEAR(row[7], depth, 5e-4);         // depth (printed to 4 digits)
  EXPECT_NEAR(row[8], 1.0, 1e-9);           // width
  EXPECT_NEAR(row[10], q, 1e-6);            // all of it reaches the water table
}

TEST(ZebTransportStreams, CappedSeepageSetsTheDepthOfAnEightPointChannel) {
  // ICALC 2: a channel 2 wide between vertical walls (x 20 and 22), its bed
  // falling 0.001 across (z 0 at x 20, 0.001 at x 22), its banks rising 1
  // over 10 on each side to 4; over the zone of one column (theta_s 0.4,
  // epsilon 3.5, Ks 0.001) 1 below the bed (bed top 10 at mid-reach,
  // thickness 1, K 1, slope 0.09, length 10; water table held at 8). The
  // column's wetted perimeter is the section's up to its top (4 sqrt(101)
  // + 2 + sqrt(4 + 1e-6) + 1.999 = 46.198), so the zone takes Ks L 46.198
  // = 0.462, far less than the bed would pass (K (d / b + 1) p L, about
  // 45). Of the 5.0 entering, half that seepage is lost by mid-reach: the
  // channel carries 5 - q / 2 at its depth d, by Manning's equation over
  // the wet bed (area 2d - 0.001, perimeter d + (d - 0.001) + sqrt(4 +
  // 1e-6)). The stage is the bed top plus d, the width the channel's 2.
  sim_test::simulator_model m = cells_under_a_zone({sim_test::simulator_period{1.0, 1, 1.0, true}});
  m.sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 50 7 5 10 1 30\n1 1 1 1 1 10.0\n"
          "1 0 0\n1 2 0 0 5.0 0.0 0.0 0.0 0.03 0.05\n1.0 1.0 10.45 0.4 0.1 3.5 0.001\n"
          "1.0 1.0 9.55 0.4 0.1 3.5 0.001\n0 10 20 20 22 22 32 42\n4 3 2 0 0.001 2 3 4\n";
  m.gage = "1\n1 1 81 1\n";
  m.gage_units = {81};
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  // The seepage as the zone's capacity: the sides summed in single
  // precision in their order, times the length and Ks.
  const float bank = std::sqrt(101.0f), bed = std::sqrt(4.0f + 1.0e-6f);
  const float perimeter = bank + bank + 2.0f + bed + 1.999f + bank + bank;
  const double q = static_cast<double>(0.001f * static_cast<float>(10.0f * perimeter));
  const auto rating = [](double d) {
    const double area = 2.0 * d - 0.001, wetted = d + (d - 0.001) + std::sqrt(4.0 + 1.0e-6);
    return std::sqrt(0.09) * area / 0.03 * std::pow(area / wetted, 2.0 / 3.0);
  };
  double low = 0.001, high = 2.0;  // the rating rises with the depth
  for (int k = 0; k < 200; ++k) (rating((low + high) / 2.0) < 5.0 - q / 2.0 ? low : high) = (low + high) / 2.0;
  const double depth = (low + high) / 2.0;  // 0.4980...
  ASSERT_GT(depth, 0.49);
  ASSERT_LT(depth, 0.51);
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto leak = out.budget_list(1, 1, "STREAM LEAKAGE");
  ASSERT_EQ(leak.size(), 1u);
  EXPECT_NEAR(leak[0].second, q, 1e-6);
  // Time, stage, flow, depth, width, mid-reach flow, rain, ET, runoff.
  const auto gage = sim_test::gage_file_values(folder.file("m.gage81"));
  ASSERT_EQ(gage.size(), 1u);
  ASSERT_EQ(gage[0].size(), 9u);
  EXPECT_NEAR(gage[0][1], 10.0 + depth, 2e-5);  // stage
  EXPECT_NEAR(gage[0][2], 5.0 - q, 1e-5);       // flow out
  EXPECT_NEAR(gage[0][3], depth, 2e-5);         // depth
  EXPECT_NEAR(gage[0][4], 2.0, 1e-6);           // width: the channel's
  const std::vector<double> row = listed_row(read_text(folder.file("kvtxi_quarlen.lst")));
  ASSERT_EQ(row.size(), 12u);
  EXPECT_NEAR(row[1], q, 5e-5);   // the leakage listed (E11.4) is the one booked
  EXPECT_NEAR(row[10], q, 5e-4);  // all of it reaches the water table (E10.3)
}

// The cumulative change in storage of the unsaturated-zone table that
// follows `heading` in `list`.
double cumulative_storage_change(const std::string& list, std::size_t heading) {
  const std::string label = "CHANGE IN STORAGE =";
  const std::size_t at = list.find(label, heading);
  return at == std::string::npos ? -1.0 : std::stod(list.substr(at + label.size(), 18));
}

TEST(ZebTransportStreams, SteadyPeriodHoldsNoWaterInTheZone) {
  // The wetting front above stores water in its first transient step; a
  // steady period after it books its whole loss as recharge and counts no
  // water stored: its table's cumulative change in storage is 0 again.
  const sim_test::simulator_model m = zone_beneath_reach(
      "1.0", {sim_test::simulator_period{10.0, 2, 1.0, false}, sim_test::simulator_period{1.0, 1, 1.0, true}});
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
  const std::string heading = "VOLUMETRIC BUDGET FOR UNSATURATED ZONE BENEATH STREAMS AT END OF TIME STEP";
  const std::size_t first = list.find(heading + "   1 STRESS PERIOD   1");
  const std::size_t steady = list.find(heading + "   1 STRESS PERIOD   2");
  ASSERT_NE(first, std::string::npos) << list;
  ASSERT_NE(steady, std::string::npos) << list;
  EXPECT_GT(cumulative_storage_change(list, first), 0.5);
  EXPECT_EQ(cumulative_storage_change(list, steady), 0.0) << list.substr(steady, 1200);
}

TEST(ZebTransportStreams, FullArrayRecordsOfLeakageAndFlowOut) {
  // Budgets saved as full arrays: the leakage at the reach's cell and the
  // flow out of the reach at its own cell, zero elsewhere (the given-stage
  // reach of above: leakage 100, outflow 900, in cell 1 of 2).
  sim_test::simulator_model m = two_cells(0.0, 2.0);
  m.oc = "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n";
  m.sfr = one_reach(100.0, 5.0, 1.0e-3, 1.0, 1.0, "1 0 0 0 1000.0 0.0 0.0 0.0", "1.0 1.0\n1.0 1.0\n", -50);
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const std::vector<double> leakage = out.budget_array(1, 1, "STREAM LEAKAGE");
  ASSERT_EQ(leakage.size(), 2u);
  EXPECT_NEAR(leakage[0], 100.0, 1e-3);
  EXPECT_EQ(leakage[1], 0.0);
  const std::vector<double> flow = out.budget_array(1, 1, "STREAMFLOW OUT");
  ASSERT_EQ(flow.size(), 2u);
  EXPECT_NEAR(flow[0], 900.0, 1e-3);
  EXPECT_EQ(flow[1], 0.0);
}

TEST(ZebTransportStreams, StreamGageWritesTheListedReach) {
  // The wide channel of above, listed on the list file, with two gages on
  // its one reach: OUTTYPE 1 (time, stage, flow, depth, width, mid-reach
  // flow, rain, ET, runoff) and OUTTYPE 2 (time, stage, flow, conductance,
  // head difference, gradient). Stage and depth are Manning's 3^0.6, the
  // flow 10 through a bed of K 0, the width 10, the head 5.
  sim_test::simulator_model m = two_cells(5.0, 1.0, -100.0);
  m.sfr = one_reach(100.0, 0.0, 1.0e-4, 1.0, 0.0, "1 1 0 0 10.0 0.0 0.0 0.0 0.03", "10.0\n10.0\n", 7);
  m.gage = "2\n1 1 81 1\n1 1 82 2\n";
  m.gage_units = {81, 82};
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<double> row = listed_row(read_text(folder.file("kvtxi_quarlen.lst")));
  ASSERT_EQ(row.size(), 11u);
  const auto channel = sim_test::gage_file_values(folder.file("m.gage81"));
  const auto exchange = sim_test::gage_file_values(folder.file("m.gage82"));
  ASSERT_EQ(channel.size(), 1u);
  ASSERT_EQ(exchange.size(), 1u);
  const std::vector<double>& c = channel[0];
  const std::vector<double>& e = exchange[0];
  ASSERT_EQ(c.size(), 9u);
  ASSERT_EQ(e.size(), 6u);
  const double depth = std::pow(3.0, 0.6);
  EXPECT_EQ(c[0], 1.0);  // TOTIM
  EXPECT_NEAR(c[1], depth, 1e-6);
  EXPECT_NEAR(c[1], row[6], 1e-5);  // the listed stage (E12.5)
  EXPECT_NEAR(c[2], 10.0, 1e-5);
  EXPECT_NEAR(c[2], row[2], 1e-4);  // the listed flow out
  EXPECT_NEAR(c[3], depth, 1e-6);
  EXPECT_NEAR(c[3], row[7], 5e-4);  // the listed depth (E10.3)
  EXPECT_NEAR(c[4], 10.0, 1e-6);
  EXPECT_NEAR(c[5], 10.0, 1e-5);  // no leakage: the mid-reach flow is the flow
  for (std::size_t k = 6; k < 9; ++k) EXPECT_EQ(c[k], 0.0) << k;
  EXPECT_EQ(e[1], c[1]);
  EXPECT_EQ(e[2], c[2]);
  EXPECT_EQ(e[3], 0.0);  // conductance of a bed of K 0
  EXPECT_NEAR(e[4], depth - 5.0, 1e-5);  // stage - head
  EXPECT_NEAR(e[5], (depth - 5.0) / 1.0, 1e-5);  // over the bed thickness 1
}

TEST(ZebTransportStreams, StreamGageWritesEveryRoutingSubStep) {
  // The losing channel routed in 4 sub-steps (a steady period of 1, then
  // two steps of 1): one line for the steady step, four per routed step at
  // a quarter step apart, the last at the step's end, its flow the flow out
  // that the step's record saves.
  sim_test::simulator_model m = two_cells(-10.0, 1.0, -100.0);
  m.periods = {sim_test::simulator_period{1.0, 1, 1.0, true}, sim_test::simulator_period{2.0, 2, 1.0, false}};
  m.sfr = "REACHINPUT TRANSROUTE\n1 1 0 0 1.0 1.0E-6 50 -50 1 1 4 1.0 1.0E-6\n"
          "1 1 1 1 1 100.0 0.0 1.0E-4 1.0 0.001\n"
          "1 0 0\n1 1 0 0 10.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n-1 0 0\n";
  m.gage = "1\n1 1 81 0\n";
  m.gage_units = {81};
  temp_folder folder;
  const auto r = run_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 2, 2);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto lines = sim_test::gage_file_values(folder.file("m.gage81"));
  ASSERT_EQ(lines.size(), 9u);
  const double times[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
  for (std::size_t k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(lines[k].size(), 3u);
    EXPECT_EQ(lines[k][0], times[k]);
  }
  const auto steady = out.budget_list(1, 1, "STREAMFLOW OUT");
  ASSERT_EQ(steady.size(), 1u);
  EXPECT_NEAR(lines[0][2], steady[0].second, 1e-6 * steady[0].second);
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    const auto flow = out.budget_list(2, step, "STREAMFLOW OUT");
    ASSERT_EQ(flow.size(), 1u);
    EXPECT_NEAR(lines[static_cast<std::size_t>(4 * step)][2], flow[0].second, 1e-6 * flow[0].second);
  }
}

}  // namespace
