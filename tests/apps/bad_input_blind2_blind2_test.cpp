// Streams, lakes, processes and transport tried as a new user would, through
// the real program: one edit of a bundled example per row. Each row checks
// the exit status, the text of the stop or the run's results, the file (and
// line) named, and that no input file changed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::file_edit;
using sim_test::run_example_variant;
using sim_test::variant_case;

constexpr int stream_columns = 15, stream_rows = 11;

// The stream example made transient: ten days in five steps, a specific
// storage of 1e-5, heads and budgets saved at every step.
std::vector<file_edit> transient_stream() {
  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
  for (int step = 1; step <= 5; ++step)
    oc += "PERIOD 1 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  return {{"stream.oc", "", oc},
          {"stream.dis", "36500 1 1 SS", "10 5 1 TR"},
          {"stream.lpf", "CONSTANT 5\nCONSTANT 5", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1.0E-5"}};
}

// Heads and stream leakages of every saved step of a stream run.
struct stream_results {
  std::vector<std::vector<double>> heads;
  std::vector<std::vector<std::pair<int, double>>> leakage;
};

stream_results run_stream(const std::vector<file_edit>& edits, int steps) {
  temp_folder folder;
  const sim_test::variant_run run = run_example_variant(folder, "simulator_stream", "stream", edits);
  stream_results r;
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
  EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  const std::string out = (folder.path() / "out").string();
  const sim_test::simulator_outputs saved(out + "/stream.hds", out + "/stream.cbb", 1,
                                          stream_columns * stream_rows);
  EXPECT_TRUE(saved.error.empty()) << saved.error;
  for (int step = 1; step <= steps; ++step) {
    r.heads.push_back(saved.heads(1, step));
    r.leakage.push_back(saved.budget_list(1, step, "STREAM LEAKAGE"));
  }
  return r;
}

TEST(BadInputBlind2Streams, NewtonWithRoutedStagesReachesPicardsHeadsAndLeakages) {
  // Kinematic-wave routing in two sub-steps, solved under NONLINMETH 0 and
  // 1 to a tight closure. Each pass of a Newton evaluation leaves its own
  // stages in the routing tables, so the second pass's exchange follows the
  // stage its raised head gives; the derivative changes the way to the
  // solution, not the solution: every head and every reach's leakage of
  // every step agree.
  const std::string picard = "9.9999999999999995E-07 1E-08 100 500 0 0 2\n";
  const std::vector<std::string> settings = {"1.0E-9 1.0E-11 200 500 0 0 2\n",
                                             "1.0E-9 1.0E-11 200 500 0 1 2\n0.9 0.0001 0.0 0.0 0\n"};
  stream_results results[2];
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    std::vector<file_edit> edits = transient_stream();
    edits.push_back({"stream.sfr", "REACHINPUT", "REACHINPUT TRANSROUTE"});
    edits.push_back({"stream.sfr", "50 -50 1\n", "50 -50 1 1 2 1.0 1.0E-6\n"});
    edits.push_back({"stream.sms", picard, settings[k]});
    results[k] = run_stream(edits, 5);
  }
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step + 1);
    const std::vector<double>& h0 = results[0].heads[static_cast<std::size_t>(step)];
    const std::vector<double>& h1 = results[1].heads[static_cast<std::size_t>(step)];
    ASSERT_EQ(h0.size(), static_cast<std::size_t>(stream_columns * stream_rows));
    ASSERT_EQ(h1.size(), h0.size());
    for (std::size_t n = 0; n < h0.size(); ++n) EXPECT_NEAR(h1[n], h0[n], 1e-6) << n + 1;
    const auto& q0 = results[0].leakage[static_cast<std::size_t>(step)];
    const auto& q1 = results[1].leakage[static_cast<std::size_t>(step)];
    ASSERT_EQ(q0.size(), 15u);
    ASSERT_EQ(q1.size(), q0.size());
    for (std::size_t r = 0; r < q0.size(); ++r) {
      EXPECT_EQ(q1[r].first, q0[r].first);
      EXPECT_NEAR(q1[r].second, q0[r].second, 1e-5 * std::max(1.0, std::fabs(q0[r].second))) << "reach " << r + 1;
    }
  }
}

TEST(BadInputBlind2Streams, ANegativeInflowIsNoLeakageInTheBudgetEither) {
  // Segment 1 given an inflow of -300: its first reach (cell 8) holds no
  // water, so it loses none, and at a depth of 0 the wide channel's bed
  // passes nothing back either: its exchange is 0. The reaches below it
  // start dry and gain where the head stands above their bed. The budget
  // books what the equations hold (it used to book the missing 300 as a
  // gain of the first reach that the equations never drew, and warned of
  // a -61 % discrepancy), also with the flow routed in two sub-steps.
  const std::string first = "1 1 0 0 300.0 0.0 0.0 0.0 0.03";
  const std::string negative = "1 1 0 0 -300.0 0.0 0.0 0.0 0.03";
  const stream_results steady = run_stream({{"stream.sfr", first, negative}}, 1);
  std::vector<file_edit> routed = transient_stream();
  routed.push_back({"stream.sfr", first, negative});
  routed.push_back({"stream.sfr", "REACHINPUT", "REACHINPUT TRANSROUTE"});
  routed.push_back({"stream.sfr", "50 -50 1\n", "50 -50 1 1 2 1.0 1.0E-6\n"});
  const stream_results transient = run_stream(routed, 5);
  for (const stream_results* r : {&steady, &transient}) {
    for (std::size_t step = 0; step < r->leakage.size(); ++step) {
      SCOPED_TRACE(step + 1);
      ASSERT_EQ(r->leakage[step].size(), 15u);
      EXPECT_EQ(r->leakage[step][0].first, 8);
      EXPECT_EQ(r->leakage[step][0].second, 0.0);
      bool gains = false;
      for (const auto& [node, q] : r->leakage[step]) gains = gains || q < 0.0;
      EXPECT_TRUE(gains);
    }
  }
}

}  // namespace
