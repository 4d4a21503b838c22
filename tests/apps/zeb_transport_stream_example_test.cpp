// The bundled stream example (a stream losing in the north, gaining in the
// south, with a diversion) run as a user would vary it: made transient with
// kinematic-wave routing, solved with Newton linearisation in place of
// Picard iterations, and given a power-law channel too shallow for its
// depth iteration.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "stream_listing.h"
#include "shell/temp_folder.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::file_edit;
using sim_test::run_example_variant;

constexpr int columns = 15, rows = 11;

// Every percent discrepancy of the list file's budgets (two per budget).
std::vector<double> discrepancies(const std::string& list) {
  std::vector<double> values;
  const std::string key = "PERCENT DISCREPANCY =";
  for (std::size_t at = list.find(key); at != std::string::npos; at = list.find(key, at + 1)) {
    std::istringstream in(list.substr(at + key.size(), 20));
    double v = 0.0;
    if (in >> v) values.push_back(v);
  }
  return values;
}

TEST(ZebTransportStreamExample, TransientRoutingConvergesWithTheStageOfTheDepthIteration) {
  // Ten days in five steps, specific storage 1e-5, TRANSROUTE with one
  // sub-step: the reach's stage stays the one its depth iteration balanced
  // against the head, so the exchange terms and the leakage agree and the
  // outer iterations settle.
  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
  for (int step = 1; step <= 5; ++step)
    oc += "PERIOD 1 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  temp_folder folder;
  const sim_test::variant_run run = run_example_variant(
      folder, "simulator_stream", "stream",
      {{"stream.oc", "", oc},
       {"stream.dis", "36500 1 1 SS", "10 5 1 TR"},
       {"stream.lpf", "CONSTANT 5\nCONSTANT 5", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1.0E-5"},
       {"stream.sfr", "REACHINPUT", "REACHINPUT TRANSROUTE"},
       {"stream.sfr", "50 -50 1\n", "50 -50 1 1 1 1.0 1.0E-5\n"}});
  ASSERT_EQ(run.edit_problem, "");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
  EXPECT_EQ(run.list_file.find("SFR FAILED TO CONVERGE"), std::string::npos);
  EXPECT_NE(run.list_file.find("TRANSIENT STREAMFLOW ROUTING IS ACTIVE"), std::string::npos);
  const std::vector<double> percent = discrepancies(run.list_file);
  ASSERT_EQ(percent.size(), 10u);  // a budget per step, rates and volumes
  for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
}

TEST(ZebTransportStreamExample, ReachesEvaporatingMoreThanTheyCarryConvergeAndCloseTheBudget) {
  // The first segment given 3 in place of 300 and an evaporation of 1 per
  // unit area: its reaches lose far more to the air than they carry. Where
  // the head stands above a reach's stage the bed feeds it what the head
  // drives through it, elsewhere it passes nothing; the outer iterations
  // settle and the budget closes, for the wide channel and for one whose
  // depth and width are power laws of its flow.
  const std::string first = "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wide channel", "1 1 0 0 3.0 0.0 1.0 0.0 0.03\n5.0\n5.0\n"},
      {"power-law channel", "1 3 0 0 3.0 0.0 1.0 0.0 0.3 0.4 5.0 0.1\n"}};
  for (const auto& [title, segment] : cases) {
    SCOPED_TRACE(title);
    temp_folder folder;
    const sim_test::variant_run run =
        run_example_variant(folder, "simulator_stream", "stream", {{"stream.sfr", first, segment}});
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
    const std::vector<double> percent = discrepancies(run.list_file);
    ASSERT_EQ(percent.size(), 2u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

TEST(ZebTransportStreamExample, NewtonReachesPicardsHeadsAndLeakages) {
  // The same model and closure under NONLINMETH 0 and 1: the stream's
  // derivative terms change the way to the solution, not the solution.
  // A derivative added to the diagonal alone would move every head of a
  // cell under a reach whose exchange depends on the head.
  const std::string picard = "9.9999999999999995E-07 1E-08 100 500 0 0 2\n";
  const std::vector<std::string> settings = {"1.0E-9 1.0E-11 200 500 0 0 2\n",
                                             "1.0E-9 1.0E-11 200 500 0 1 2\n0.9 0.0001 0.0 0.0 0\n"};
  std::vector<double> heads[2];
  std::vector<std::pair<int, double>> leakage[2];
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    temp_folder folder;
    const sim_test::variant_run run =
        run_example_variant(folder, "simulator_stream", "stream", {{"stream.sms", picard, settings[k]}});
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
    const std::string out = (folder.path() / "out").string();
    const sim_test::simulator_outputs saved(out + "/stream.hds", out + "/stream.cbb", 1, columns * rows);
    ASSERT_TRUE(saved.error.empty()) << saved.error;
    heads[k] = saved.heads(1, 1);
    leakage[k] = saved.budget_list(1, 1, "STREAM LEAKAGE");
  }
  ASSERT_EQ(heads[0].size(), static_cast<std::size_t>(columns * rows));
  ASSERT_EQ(heads[1].size(), heads[0].size());
  for (std::size_t n = 0; n < heads[0].size(); ++n) EXPECT_NEAR(heads[1][n], heads[0][n], 1e-6) << n + 1;
  ASSERT_EQ(leakage[0].size(), 15u);
  ASSERT_EQ(leakage[1].size(), leakage[0].size());
  bool gains = false, losses = false;
  for (std::size_t r = 0; r < leakage[0].size(); ++r) {
    EXPECT_EQ(leakage[1][r].first, leakage[0][r].first);
    EXPECT_NEAR(leakage[1][r].second, leakage[0][r].second, 1e-5 * std::max(1.0, std::fabs(leakage[0][r].second)))
        << "reach " << r + 1;
    gains = gains || leakage[0][r].second < 0.0;
    losses = losses || leakage[0][r].second > 0.0;
  }
  EXPECT_TRUE(gains && losses);  // the terms of both directions are exercised
}

// The second figure of the list file's rate column after `key` (the rate of
// the step), NaN when the key is missing.
double step_rate(const std::string& list, const std::string& key) {
  const std::size_t first = list.find(key);
  const std::size_t at = first == std::string::npos ? first : list.find(key, first + key.size());
  if (at == std::string::npos) return std::nan("");
  std::istringstream in(list.substr(at + key.size(), 30));
  double v = std::nan("");
  in >> v;
  return v;
}

struct shallow_channel_case {
  std::string title;
  std::string depth_coefficient, dleak, solver;
  bool closes;
};

TEST(ZebTransportStreamExample, PowerLawDepthWithinTheDepthClosureLeaksInTheBudgetAlone) {
  // Segment 1 given power laws of its flow (ICALC 3: depth CDPTH Q^0.4,
  // width 3 Q^0.2), listed on the list file. Its depth iteration closes
  // when a bisected depth reaches 1e-6 x DLEAK, and takes a bed at such a
  // depth as dry: no leakage, the whole flow passes on, and the cell
  // beneath gets no term. The budget forms each reach's leakage again from
  // the stage and conductance the iteration left, C (stage - bottom), and
  // books it. With CDPTH 1e-20 or 1e-15 every losing reach of the segment
  // (1 to 7, the head below their beds) closes that way; the budget's
  // IN - OUT is their leakage, whatever the solver's closure. A depth above
  // the closure width (CDPTH 1e-10, or DLEAK 1e-12 with CDPTH 1e-15)
  // leaks in both, and the budget closes.
  const std::string picard = "9.9999999999999995E-07 1E-08 100 500 0 0 2\nCG 2 0 0 1.0E-11";
  const std::string tight = "1.0E-10 1.0E-13 2000 500 0 0 2\nCG 2 0 0 1.0E-16";
  const std::vector<shallow_channel_case> cases = {
      {"CDPTH 1e-20", "1e-20", "0.0001", picard, false},
      {"CDPTH 1e-20, every closure tight", "1e-20", "0.0001", tight, false},
      {"CDPTH 1e-15", "1e-15", "0.0001", picard, false},
      {"CDPTH 1e-10", "1e-10", "0.0001", picard, true},
      {"CDPTH 1e-15, DLEAK 1e-12", "1e-15", "1.0E-12", picard, true}};
  for (const shallow_channel_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(
        folder, "simulator_stream", "stream",
        {{"stream.sfr", "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n",
          "1 3 0 0 300.0 0 0 0 " + c.depth_coefficient + " 0.4 3 0.2\n"},
         {"stream.sfr", "1.0 0.0001 50 -50 1\n", "1.0 " + c.dleak + " -1 -50 1\n"},
         {"stream.sms", picard, c.solver}});
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.list_file.find("SFR FAILED TO CONVERGE"), std::string::npos);
    const std::vector<double> percent = discrepancies(run.list_file);
    ASSERT_EQ(percent.size(), 2u);
    if (c.closes) {
      for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
      continue;
    }
    for (double p : percent) EXPECT_DOUBLE_EQ(p, 44.61);
    const double in_minus_out = step_rate(run.list_file, "IN - OUT =");
    EXPECT_NEAR(in_minus_out, 260.387, 1e-2);
    // Layer, row, column, segment, reach, flow in, leakage, flow out, ...,
    // stage, depth, width, conductance, gradient.
    double dry_leakage = 0.0;
    int dry_reaches = 0;
    for (const std::vector<std::string>& w : sim_test::stream_listing_lines(run.list_file)) {
      if (w.size() != 16 || w[3] != "1" || std::stod(w[12]) > 1.0e-10) continue;
      const double in = std::stod(w[5]), leakage = std::stod(w[6]), out = std::stod(w[7]);
      EXPECT_GT(leakage, 0.0) << "reach " << w[4];
      EXPECT_NEAR(in - out, leakage, 1e-3 * in) << "reach " << w[4];
      dry_leakage += leakage;
      ++dry_reaches;
      if (w[4] == "1") {
        // Depth CDPTH 300^0.4 / 2 (the first bisection), so Q = 300 / 2^2.5
        // and width 3 Q^0.2; C = K L width / b = 0.2 x 50 x width, times
        // stage 11 - bottom 10.
        EXPECT_NEAR(leakage, 0.2 * 50.0 * 3.0 * std::pow(300.0 / std::pow(2.0, 2.5), 0.2), 1e-2);
      }
    }
    EXPECT_EQ(dry_reaches, 7);
    EXPECT_NEAR(dry_leakage, in_minus_out, 1e-2);
  }
}

}  // namespace
