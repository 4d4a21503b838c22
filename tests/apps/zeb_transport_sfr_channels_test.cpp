// Eight-point channels (ICALC 2) of the bundled stream and lake examples,
// run as a user would vary them: under kinematic-wave routing, below a
// lake, with unsaturated flow beneath the reaches, and with streambeds that
// pass much water. The depth iteration, the depth search and the routing
// all invert or difference the section's Manning rating; each of these
// runs converges, and its budget closes, only while that rating is smooth
// at fine depth steps. Also here: the routed listing's stage, and a water
// table rising through the unsaturated zone.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "lake_stream_variant.h"
#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::file_edit;
using sim_test::run_example_variant;

const std::string section = "0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n";

// Reach lines of the example (length, top, slope, thickness, conductivity),
// each followed by the unsaturated values of ISFROPT 2 and 3; with ISFROPT 4
// and 5 the reach lines hold the length only.
std::string reach_lines(int isfropt) {
  const double top[15] = {11, 10.75, 10.5, 10.25, 10, 9.75, 9.5, 9.25, 9, 8.75, 8.5, 8.4, 8.3, 8.2, 8.1};
  std::ostringstream t;
  for (int r = 0; r < 15; ++r) {
    const bool first = r < 11;
    t << "1 " << (first ? r + 1 : 11) << ' ' << (first ? 8 : r - 2) << ' ' << (first ? 1 : 2) << ' '
      << (first ? r + 1 : r - 10) << " 50.0";
    if (isfropt <= 3) {
      t << ' ' << top[r] << (first ? " 0.005" : " 0.002") << " 1.0 0.2";
      if (isfropt == 2) t << " 0.3 0.25 3.5";
      if (isfropt == 3) t << " 0.3 0.25 3.5 0.5";
    }
    t << '\n';
  }
  return t.str();
}

// One segment: ICALC 1 (width 5) or 2 (the section above), with the
// streambed and unsaturated values of ISFROPT 4 on its second and third
// lines.
std::string segment(int number, int icalc, int isfropt) {
  const std::string head = number == 1 ? "1 " + std::to_string(icalc) + " 0 0 300.0 0 0 0 0.03"
                                       : "2 " + std::to_string(icalc) + " 0 1 0 40.0 0 0 0 0.03";
  const std::string up = number == 1 ? "11" : "8.4", down = number == 1 ? "8.5" : "8.1";
  std::string t = head + (icalc == 2 ? " 0.05\n" : "\n");
  if (isfropt == 4) {
    const std::string width = icalc == 1 ? " 5.0" : "";
    t += "0.2 1.0 " + up + width + " 0.3 0.25 3.5\n0.2 1.0 " + down + width + " 0.3 0.25 3.5\n";
  } else if (icalc == 1) {
    t += "5.0\n5.0\n";
  }
  if (icalc == 2) t += section;
  return t;
}

std::string routed_stream_file(int isfropt, int first_icalc, int second_icalc, const std::string& units = "50 -50",
                               int substeps = 3) {
  std::string t = "# eight-point channels under kinematic-wave routing\nREACHINPUT TRANSROUTE\n";
  t += "15 2 0 0 1.0 0.0001 " + units + " " + std::to_string(isfropt) + (isfropt > 1 ? " 10 10 30" : "") + " 1 " +
       std::to_string(substeps) + " 0.8 1e-5\n";
  t += reach_lines(isfropt);
  t += "2 0 0\n" + segment(1, first_icalc, isfropt) + segment(2, second_icalc, isfropt);
  t += "-1 0 0\n";
  return t;
}

// The example made transient: period 2 of 10 days in 5 steps (multiplier
// 1.2), a convertible layer with SS 1E-5 and SY 0.2, the fixed heads and
// the output kept in period 2.
std::vector<file_edit> transient_edits(const std::string& stream_file) {
  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  for (int step = 1; step <= 5; ++step)
    oc += "PERIOD 2 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  return {{"stream.dis", "1 11 15 1 4 2", "1 11 15 2 4 2"},
          {"stream.dis", "36500 1 1 SS", "36500 1 1 SS\n10 5 1.2 TR"},
          {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
          {"stream.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1E-5\nCONSTANT 0.2\n"},
          {"stream.chd", "1 11 15 8 8\n", "1 11 15 8 8\n-1\n"},
          {"stream.oc", "", oc},
          {"stream.sfr", "", stream_file}};
}

TEST(ZebTransportSfrChannels, EightPointChannelsUnderRoutingConvergeAndCloseTheBudget) {
  // The example made transient with a second period of five growing steps,
  // a convertible layer and TRANSROUTE with three sub-steps. Both segments
  // eight-point under every streambed option, and a single eight-point
  // segment (the main stem or the diversion) with unsaturated flow beneath
  // the reaches. Each ran out of outer iterations in the first step of
  // period 2, at up to -24 %: on a rating rounded to single precision the
  // routing's area difference over 1e-6 of flow was the depth search's
  // error, and its Newton steps were tens of flow units wide.
  struct routed_case {
    const char* title;
    int isfropt, first, second;
  };
  const routed_case cases[] = {{"ISFROPT 1, both ICALC 2", 1, 2, 2},
                               {"ISFROPT 2, both ICALC 2", 2, 2, 2},
                               {"ISFROPT 3, both ICALC 2", 3, 2, 2},
                               {"ISFROPT 4, both ICALC 2", 4, 2, 2},
                               {"ISFROPT 1, the diversion ICALC 2", 1, 1, 2},
                               {"ISFROPT 2, the diversion ICALC 2", 2, 1, 2},
                               {"ISFROPT 2, the main stem ICALC 2", 2, 2, 1}};
  for (const routed_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(
        folder, "simulator_stream", "stream", transient_edits(routed_stream_file(c.isfropt, c.first, c.second)));
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
    EXPECT_EQ(run.list_file.find("FAILED TO CONVERGE"), std::string::npos);
    EXPECT_EQ(run.list_file.find("Non-convergence in ROUTE_CHAN"), std::string::npos);
    EXPECT_NE(run.list_file.find("TRANSIENT STREAMFLOW ROUTING IS ACTIVE"), std::string::npos);
    const std::vector<double> percent =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    // Six flow budgets (rates and volumes); with unsaturated flow the
    // unsaturated zone's own budget as well.
    ASSERT_GE(percent.size(), 12u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

// One row of a stream listing of the list file (11 values).
struct listing_row {
  int layer = 0, row = 0, column = 0, segment = 0, reach = 0;
  double leakage = 0.0, stage = 0.0, depth = 0.0, gradient = 0.0;
};

// The rows of the listing of (period, step), every sub-step's.
std::vector<listing_row> listing_rows(const std::string& list, int period, int step) {
  std::vector<listing_row> rows;
  std::istringstream in(list);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() == 6 && w[0] == "STREAM" && w[1] == "LISTING") {
      inside = std::stoi(w[3]) == period && std::stoi(w[5]) == step;
      continue;
    }
    if (!inside || w.size() != 16 || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
    listing_row r;
    r.layer = std::stoi(w[0]);
    r.row = std::stoi(w[1]);
    r.column = std::stoi(w[2]);
    r.segment = std::stoi(w[3]);
    r.reach = std::stoi(w[4]);
    r.leakage = std::stod(w[6]);
    r.stage = std::stod(w[11]);
    r.depth = std::stod(w[12]);
    r.gradient = std::stod(w[15]);
    rows.push_back(r);
  }
  return rows;
}

TEST(ZebTransportSfrChannels, RoutedListingShowsTheStageItsExchangeUsed) {
  // The listing on the list file (ISTCB1 -1) of the first routed step, for
  // wide channels and eight-point ones, with one and with three routing
  // sub-steps. The leakage of a row is its conductance times stage minus
  // head, and the streambed thickness is 1, so the listed gradient is the
  // listed stage minus the saved head: the stage shown is the one the
  // exchange used. It is also the streambed top plus the listed depth.
  // (The routed depth, the depth of the flow leaving the reach, is smaller
  // in these losing reaches: a stage built from it missed the gradient by
  // up to a metre and a half.)
  const double top[15] = {11, 10.75, 10.5, 10.25, 10, 9.75, 9.5, 9.25, 9, 8.75, 8.5, 8.4, 8.3, 8.2, 8.1};
  const std::pair<int, int> cases[] = {{1, 1}, {1, 3}, {2, 1}, {2, 3}};
  for (const auto& [icalc, substeps] : cases) {
    SCOPED_TRACE("ICALC " + std::to_string(icalc) + ", " + std::to_string(substeps) + " sub-steps");
    temp_folder folder;
    const sim_test::variant_run run =
        run_example_variant(folder, "simulator_stream", "stream",
                            transient_edits(routed_stream_file(1, icalc, icalc, "-1 0", substeps)));
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    const std::string out = (folder.path() / "out").string();
    const sim_test::simulator_outputs saved(out + "/stream.hds", out + "/stream.cbb", 2, 11 * 15);
    ASSERT_TRUE(saved.error.empty()) << saved.error;
    const std::vector<double> heads = saved.heads(2, 1);
    ASSERT_EQ(heads.size(), 165u);
    const std::vector<listing_row> rows = listing_rows(run.list_file, 2, 1);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(15 * substeps));
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const listing_row& r = rows[k];
      SCOPED_TRACE("segment " + std::to_string(r.segment) + " reach " + std::to_string(r.reach));
      const double h = heads[static_cast<std::size_t>((r.row - 1) * 15 + r.column - 1)];
      // Stage to six digits, gradient to four.
      EXPECT_NEAR(r.stage - h, r.gradient, 1e-4 + 1e-3 * std::fabs(r.gradient));
      EXPECT_NEAR(r.stage, top[k % 15] + r.depth, 1e-4 + 1e-3 * r.depth);
    }
  }
}

TEST(ZebTransportSfrChannels, WaterTableRisingThroughTheUnsaturatedZoneClosesTheBudget) {
  // The example with unsaturated flow beneath its reaches (ISFROPT 2,
  // THTS 0.3, THTI 0.25, EPS 3.5), one transient period of ten growing
  // steps over a convertible layer, starting with its water table below the
  // streambeds. In the first step the leakage raises the head under the
  // upper reaches above their streambed bottoms. Their columns then take
  // no infiltration, and the formulation's recharge must say so as the
  // budget does: an infiltration kept from an earlier outer iteration fed
  // the aquifer some 300 more than was booked (-28 % with heads starting
  // at 8, -18 % at 5).
  const char* starts[] = {"8", "5"};
  for (const char* start : starts) {
    SCOPED_TRACE(std::string("starting heads ") + start);
    std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
    for (int step = 1; step <= 10; ++step)
      oc += "PERIOD 1 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
    std::string sfr = "# unsaturated flow beneath the reaches\nREACHINPUT\n15 2 0 0 1.0 0.0001 50 -50 2 10 1 30\n";
    sfr += reach_lines(2) + "2 0 0\n" + segment(1, 1, 2) + segment(2, 1, 2);
    temp_folder folder;
    const sim_test::variant_run run =
        run_example_variant(folder, "simulator_stream", "stream",
                            {{"stream.dis", "36500 1 1 SS", "3650 10 1.2 TR"},
                             {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
                             {"stream.lpf", "CONSTANT 5\nCONSTANT 5\n",
                              "CONSTANT 5\nCONSTANT 5\nCONSTANT 1E-5\nCONSTANT 0.2\n"},
                             {"stream.bas", "-999.0\nCONSTANT 10", std::string("-999.0\nCONSTANT ") + start},
                             {"stream.oc", "", oc},
                             {"stream.sfr", "", sfr}});
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find("OPTION FOR UNSATURATED FLOW BENEATH STREAMBEDS IS ACTIVE"), std::string::npos);
    const std::vector<double> percent = sim_test::model_discrepancies(run.list_file);
    ASSERT_EQ(percent.size(), 20u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

// A steady run that converged, changed no input and whose one budget
// closes (volumes and rates).
void expect_one_closed_budget(const sim_test::variant_run& run) {
  ASSERT_EQ(run.edit_problem, "");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
  const std::vector<double> percent = sim_test::model_discrepancies(run.list_file);
  ASSERT_EQ(percent.size(), 2u);
  for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
}

// The lake example with two streams: segment 1 (width 10) carries
// `inflow` into the lake, segment 2 takes its water from the lake through
// the eight-point section. MXITER 5000, closure 1e-8 as in the example.
std::vector<file_edit> lake_with_streams(const std::string& inflow) {
  return sim_test::lake_with_two_segments("1 1 -1 0 " + inflow + " 0 0 0 0.03\n10.0\n10.0\n2 2 0 -1 0.0 0 0 0 0.03 0.05\n" +
                                          section);
}

TEST(ZebTransportSfrChannels, EightPointChannelBelowALakeConvergesAndClosesTheBudget) {
  // With the rating rounded to single precision the depth of each reach
  // below the lake settled anywhere within a step of the rating, and with
  // conductances near 275 the heads under them moved by about 1e-6 at
  // every outer iteration, a hundred times the closure: 5000 iterations
  // did not converge.
  for (const char* inflow : {"500", "5000"}) {
    SCOPED_TRACE(std::string("inflow ") + inflow);
    temp_folder folder;
    const sim_test::variant_run run =
        run_example_variant(folder, "simulator_lake", "lake", lake_with_streams(inflow));
    expect_one_closed_budget(run);
  }
}

TEST(ZebTransportSfrChannels, EightPointChannelsWithSegmentStreambedsConverge) {
  // The steady example with ISFROPT 5: streambed and unsaturated values on
  // the segments' lines (conductivity 1, thickness 0.2, THTS 0.3, THTI
  // 0.25, EPS 3.5 and UHC 0.1 or 1), both segments eight-point. The
  // conductances, some 1700, turned the rating's single-precision steps
  // into leakage jumps of about 0.1 between outer iterations, and 3000 of
  // them did not converge. A streambed passing this much water needs a few
  // hundred outer iterations whatever its channel (the example with wide
  // channels and this streambed takes 368), so MXITER is 1000.
  for (const char* uhc : {"0.1", "1"}) {
    SCOPED_TRACE(std::string("UHC ") + uhc);
    std::string sfr = "# streambeds on the segments\nREACHINPUT\n15 2 0 0 1.0 0.0001 50 -50 5 10 10 30\n";
    sfr += reach_lines(5) + "2 0 0\n";
    const std::string unsat = std::string(" 0.3 0.25 3.5 ") + uhc + "\n";
    sfr += "1 2 0 0 300.0 0 0 0 0.03 0.05\n1.0 0.2 11" + unsat + "1.0 0.2 8.5" + unsat + section;
    sfr += "2 2 0 1 0 40.0 0 0 0 0.03 0.05\n1.0 0.2 8.4" + unsat + "1.0 0.2 8.1" + unsat + section;
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(
        folder, "simulator_stream", "stream",
        {{"stream.sms", "1E-08 100 500", "1E-08 1000 500"}, {"stream.sfr", "", sfr}});
    expect_one_closed_budget(run);
  }
}

}  // namespace
