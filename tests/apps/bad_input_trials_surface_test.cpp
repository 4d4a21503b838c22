// Streams, lakes, processes and transport tried as a new user would, through
// the real program: one edit of a bundled example per row. Each row checks
// the exit status, the text of the stop or the run's results, the file (and
// line) named, and that no input file changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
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

TEST(TrialStreams, NewtonWithRoutedStagesReachesPicardsHeadsAndLeakages) {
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

TEST(TrialStreams, ANegativeInflowIsNoLeakageInTheBudgetEither) {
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

// The stream example with unsaturated flow beneath its reaches (ISFROPT 2
// or 3): each reach record ends in its saturated and initial water contents
// and its Brooks-Corey exponent, 0.3 0.2 3.5, and with ISFROPT 3 its
// vertical conductivity 0.1, except reach `odd` (counted over the file's
// reach records), which ends in `odd_values`.
file_edit unsaturated_stream(int isfropt, int odd = 0, const std::string& odd_values = "") {
  std::istringstream in(sim_test::read_whole_file(std::string(KVTXI_SOURCE_DIR) +
                                                  "/examples/simulator_stream/stream.sfr"));
  const std::string values = isfropt == 3 ? "0.3 0.2 3.5 0.1" : "0.3 0.2 3.5";
  std::string text, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 3) line = "15 2 0 0 1.0 0.0001 50 -50 " + std::to_string(isfropt) + " 10 1 30";
    if (n >= 4 && n <= 18) line += " " + (n - 3 == odd ? odd_values : values);
    text += line + "\n";
  }
  return {"stream.sfr", "", text};
}

// The lake example with its stage, volume and area table read from a file
// of its own (TABLEINPUT, unit 30): stages 10 to 40 by 0.2, the volume and
// area of a 100 x 100 cell; row `odd_row` (from 1) holds `odd` in their
// place when it is not 0.
std::vector<file_edit> lake_with_table(int odd_row = 0, const std::string& odd = "") {
  std::string table;
  for (int i = 0; i <= 150; ++i)
    table += i + 1 == odd_row ? odd + "\n"
                              : std::to_string(10.0 + 0.2 * i) + " " + std::to_string(2000.0 * i) + " 10000.0\n";
  return {{"lake.lak", "1 50\n", "TABLEINPUT\n1 50\n"},
          {"lake.lak", "12.0 10.0 50.0\n", "12.0 10.0 50.0 30\n"},
          {"lake.nam", "LAK 25", "DATA 30 ../simulator_lake/lake.tab\nLAK 25"},
          {"lake.tab", "", table}};
}

// A variant that must run to its end, warning of what it ignores.
struct warned_run {
  std::string title;
  std::string example;
  std::string name;
  std::vector<file_edit> edits;
  std::vector<std::string> warnings;  // each on the console and in the list file
};

TEST(TrialLakes, NumbersOfLakesAndReachesTheModelLacksAreWarnedOf) {
  // A lake number above NLAKES in the lake array names no lake: the cell is
  // no lake cell (as a number below 1 is). A gage on a lake or a reach the
  // model lacks is placed nowhere and its file gets no data. Each runs, and
  // each is said on the console and in the list file with its file and line.
  const std::vector<warned_run> cases = {
      {"lake array value above NLAKES", "simulator_lake", "lake",
       {{"lake.lak", "0 0 0 0 0 0 0 0 0 0 1 0", "0 0 0 0 0 0 0 0 0 0 2 0"}},
       {"WARNING: THE LAKE ID ARRAY OF LAYER 1 (LINE 7 OF FILE \"../simulator_lake/lake.lak\" (UNIT 25)) HOLDS "
        "LAKE 2 AT ROW 1, COLUMN 11, ABOVE THE NUMBER OF LAKES (NLAKES = 1); 1 CELL OF THE LAYER IS TAKEN AS NO "
        "LAKE"}},
      {"gage on a lake above NLAKES", "simulator_lake", "lake", {{"lake.gage", "-1 -71 1", "-2 -71 1"}},
       {"WARNING: GAGE 1 NAMES LAKE 2, ABOVE THE NUMBER OF LAKES (NLAKES = 1) (LINE 2 OF FILE "
        "\"../simulator_lake/lake.gage\" (UNIT 64)): NO DATA WILL BE WRITTEN TO UNIT 71",
        "GAGE   1 NOT LOCATED ON ACTIVE LAKE"}},
      {"stream gage on a reach that does not exist", "simulator_stream", "stream",
       {{"stream.gage", "1 11 71 1", "1 12 71 1"}},
       {"WARNING: GAGE 1 NAMES REACH 12 OF SEGMENT 1, WHICH THE STREAM DOES NOT HAVE (LINE 2 OF FILE "
        "\"../simulator_stream/stream.gage\" (UNIT 64)): NO DATA WILL BE WRITTEN TO UNIT 71",
        "GAGE   1 NOT LOCATED ON ACTIVE STREAM REACH"}},
      {"stream gage on a segment above NSS", "simulator_stream", "stream", {{"stream.gage", "1 11 71 1", "3 1 71 1"}},
       {"WARNING: GAGE 1 NAMES REACH 1 OF SEGMENT 3, WHICH THE STREAM DOES NOT HAVE"}},
  };
  for (const warned_run& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_run(run);
    for (const std::string& w : c.warnings) {
      const bool listed_only = w.find("NOT LOCATED") != std::string::npos;  // the header writer's own lines
      if (!listed_only) {
        EXPECT_NE(run.console.find(w), std::string::npos) << w << "\n" << run.console;
      }
      EXPECT_NE(run.list_file.find(w), std::string::npos) << w;
    }
  }
}

// Stage and volume of the last line of the lake's gage file (columns 2 and
// 3 of the example's gage, OUTTYPE 1).
std::pair<double, double> last_gage_stage_and_volume(const temp_folder& folder) {
  std::istringstream lines(sim_test::read_whole_file(folder.path() / "out" / "lake.gage71"));
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  std::istringstream values(last);
  double time = 0.0, stage = 0.0, volume = 0.0;
  values >> time >> stage >> volume;
  EXPECT_FALSE(values.fail()) << last;
  return {stage, volume};
}

TEST(TrialLakes, TableRowsAreTakenInTheOrderGiven) {
  // The table's order is not checked: the volume at a stage comes from the
  // first row, in row order, whose interval to the next row holds it. The
  // example's steady stage (near 11.44) takes, in order, rows 8 and 9
  // (11.4, 14000 to 11.6, 16000). With row 9 moved below row 8 as (11.3,
  // 16000), the first interval that holds it is rows 9 and 10 (11.3, 16000
  // to 11.8, 18000). The areas are one value throughout, so the stage the
  // lake settles at is the same.
  temp_folder in_order, out_of_order;
  const sim_test::variant_run ordered = run_example_variant(in_order, "simulator_lake", "lake", lake_with_table());
  sim_test::expect_clean_run(ordered);
  const sim_test::variant_run moved =
      run_example_variant(out_of_order, "simulator_lake", "lake", lake_with_table(9, "11.3 16000.0 10000.0"));
  sim_test::expect_clean_run(moved);
  EXPECT_NE(moved.list_file.find("   1.13000E+01   1.60000E+04   1.00000E+04"), std::string::npos);

  const auto [stage, volume] = last_gage_stage_and_volume(in_order);
  const auto [moved_stage, moved_volume] = last_gage_stage_and_volume(out_of_order);
  ASSERT_GT(stage, 11.4);
  ASSERT_LT(stage, 11.6);
  EXPECT_DOUBLE_EQ(moved_stage, stage);
  EXPECT_NEAR(volume, 16000.0 + (stage - 11.6) * 2000.0 / 0.2, 0.01);
  EXPECT_NEAR(moved_volume, 18000.0 + (stage - 11.8) * 2000.0 / 0.5, 0.01);
}

TEST(TrialSurfaceStops, ChecksMadeAfterTheReadingNameTheLineOfTheirValue) {
  // Stops whose check runs once more input has been read name the line of
  // the value they stop on, not the line read last (another package's, or
  // the end of the stream file).
  const std::vector<variant_case> cases = {
      // Classified in the period input, after the other packages' input.
      {"SFR diversion from the last segment", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 0 0 300.0", "1 1 0 2 0 300.0"}, {"stream.sfr", "2 1 0 1 0 40.0", "2 1 0 0 40.0"}},
       "stream.sfr",
       {"SEGMENT 1 DIVERTS FROM SEGMENT 2; A DIVERSION MUST TAKE ITS WATER FROM A SEGMENT BEFORE THE LAST",
        "THE VALUE WAS READ AT LINE 20 OF FILE \"../simulator_stream/stream.sfr\""}},
      // Checked after the segments are read: the reach's own record.
      {"SFR initial water content above the saturated one", "simulator_stream", "stream",
       {unsaturated_stream(3, 2, "0.3 0.5 3.5 0.1")}, "stream.sfr",
       {"INITIAL WATER CONTENT IS GREATER THAN SATURATED WATER CONTENT. CHECK INPUT DATA",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator_stream/stream.sfr\""}},
      // The ISFROPT of the dimension line asks for a convertible layer.
      {"SFR ISFROPT 2 over a confined layer", "simulator_stream", "stream",
       {unsaturated_stream(2)}, "stream.sfr",
       {"PROGRAM TERMINATED-LAYTYP MUST BE GREATER THAN ZERO WHEN ISFROPT IS 2 OR 4.",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator_stream/stream.sfr\""}},
      // Checked once the period's rows, tributaries and diversions are read.
      {"STR reaches out of order", "simulator_str", "str", {{"str.str", "1 2 8 1 2 0", "1 2 8 1 3 0"}}, "str.str",
       {"ROW 2: REACH 3 OF SEGMENT 1 SHOULD BE REACH 2", "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator_str/str.str\""}},
      {"STR tributary of itself", "simulator_str", "str", {{"str.str", "0 0\n1 3\n", "0 0\n1 4\n"}}, "str.str",
       {"TRIBUTARY ROW OF SEGMENT 4: TRIBUTARY 4 IS NOT BELOW SEGMENT 4",
        "THE VALUE WAS READ AT LINE 26 OF FILE \"../simulator_str/str.str\""}},
      {"STR diversion from a segment below", "simulator_str", "str", {{"str.str", "0\n1\n0\n0\n", "0\n4\n0\n0\n"}},
       "str.str",
       {"DIVERSION ROW OF SEGMENT 2: SOURCE SEGMENT 4 IS NOT BELOW SEGMENT 2",
        "THE VALUE WAS READ AT LINE 28 OF FILE \"../simulator_str/str.str\""}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

TEST(TrialSurfaceStops, StopsFoundDuringTheRunNameTheLineOfTheValueBehindThem) {
  // Checks that can only be made once the run is under way still name the
  // line of the value that caused them, not the line read last. (The
  // transport's step of length 0 and its prescribed concentration not held
  // are rows of the transport and solver tables.)
  const std::string outlet_below_lake =
      "# One reach leaving the lake, its bed below the lake's bottom\n"
      "REACHINPUT\n"
      "1 1 0 0 1.0 0.0001 0 0 1\n"
      "1 1 12 1 1 100.0 5.0 0.001 1.0 0.5\n"
      "1 0 0\n"
      "1 1 0 -1 0.0 0.0 0.0 0.0 0.03\n"
      "5.0\n"
      "5.0\n";
  const std::vector<variant_case> cases = {
      // The outlet's elevation is the streambed top of the segment's first
      // reach (line 4), 5 below the lake's bottom at 10.
      {"stream outlet below the lake's bottom", "simulator_lake", "lake",
       {{"lake.nam", "LAK 25", "SFR 26 ../simulator_lake/lake.sfr\nLAK 25"}, {"lake.sfr", "", outlet_below_lake}},
       "lake.sfr",
       {"BOTTOM ELEVATION OF LAKE     1 IS      10.00 AND IS ABOVE OUTLET ELEVATION OF",
        "FOR STREAM SEGMENT     1",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator_lake/lake.sfr\""}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

TEST(TrialTransport, ReusingPrescribedConcentrationsInTheFirstPeriodKeepsNone) {
  // ITMP -1 in the first period takes over the rows of no earlier period:
  // none, said as a reuse and a count of 0, and the run goes on.
  temp_folder folder;
  const sim_test::variant_run run =
      run_example_variant(folder, "transport", "column", {{"column.pcb", "1 0\n1\n1 1 1 1 1.0\n", "1 0\n-1\n"}});
  sim_test::expect_clean_run(run);
  EXPECT_NE(run.list_file.find(" REUSING NON-PARAMETER PCBS FROM LAST STRESS PERIOD"), std::string::npos);
  EXPECT_NE(run.list_file.find("\n      0 PCBs "), std::string::npos);
}

}  // namespace
