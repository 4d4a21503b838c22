// Stream variants of the blind trial, one edit per copy of the stream and
// lake examples: a channel value so large that the depth iteration or the
// reach's budget row overflows stops naming the line that holds the value
// (not the segment's first line nor the reach record); reaches of a given
// depth (ICALC 0) that run out of water; and a lake releasing into a wide
// channel, whose stage meets the example's head closure.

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
#include "stream_listing.h"

namespace {

using sim_test::file_edit;
using sim_test::variant_case;

// The example's segment records (lines 20 to 25).
constexpr const char* segments =
    "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";

file_edit segment_records(const std::string& records) { return {"stream.sfr", segments, records}; }

std::string sfr_line(int line) {
  return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"../simulator_stream/stream.sfr\"";
}

TEST(BadInputLastPassStreams2, OverflowingChannelValuesNameTheirOwnLine) {
  const std::string diversion = "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";
  const std::string section = "0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n";
  const std::vector<variant_case> cases = {
      // ICALC 1: the widths of the two ends (lines 21 and 22); every reach
      // between takes a width interpolated from them.
      {"ICALC 1 upstream width of 3e38", "simulator_stream", "stream",
       {segment_records("1 1 0 0 300.0 0.0 0.0 0.0 0.03\n3e38\n5.0\n" + diversion)}, "stream.sfr",
       {"NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 1 REACH 6", sfr_line(21)}},
      {"ICALC 1 downstream width of 3e38", "simulator_stream", "stream",
       {segment_records("1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n3e38\n" + diversion)}, "stream.sfr",
       {"NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 1 REACH 6", sfr_line(22)}},
      {"ICALC 1 diversion width of 3e38", "simulator_stream", "stream",
       {segment_records("1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n3e38\n2.0\n")},
       "stream.sfr", {"NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 2 REACH 1", sfr_line(24)}},
      // ICALC 2: a cross-section x (line 21) far beyond the others.
      {"ICALC 2 cross-section x of 3e38", "simulator_stream", "stream",
       {segment_records("1 2 0 0 300.0 0.0 0.0 0.0 0.03 0.05\n0 3e38 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n"
                        "2 2 0 1 0 40.0 0.0 0.0 0.0 0.03 0.05\n" + section)},
       "stream.sfr", {"NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 1", sfr_line(21)}},
      // Evapotranspiration so large that the reach's exchange with the
      // aquifer overflows before the flow equation is solved: the segment's
      // first record, of the main stem (line 20) or of the diversion (23).
      {"ICALC 1 evapotranspiration of 3e38", "simulator_stream", "stream",
       {segment_records("1 1 0 0 300.0 0.0 3e38 0.0 0.03\n5.0\n5.0\n" + diversion)}, "stream.sfr",
       {"NON-FINITE RESULT: SFR EXCHANGE WITH THE AQUIFER OF SEGMENT 1 REACH 1", sfr_line(20)}},
      {"ICALC 0 diversion evapotranspiration of 3e38", "simulator_stream", "stream",
       {segment_records("1 0 0 0 300.0 0.0 0.0 0.0\n5.0 0.5\n5.0 0.5\n2 0 0 1 0 40.0 0.0 3e38 0.0\n5.0 0.5\n5.0 0.5\n")},
       "stream.sfr", {"NON-FINITE RESULT: SFR EXCHANGE WITH THE AQUIFER OF SEGMENT 2 REACH 1", sfr_line(23)}},
      // ICALC 0: the width of the upstream end (line 21); the reach's budget
      // row is what overflows.
      {"ICALC 0 upstream width of 3e38", "simulator_stream", "stream",
       {segment_records("1 0 0 0 300.0 0.0 0.0 0.0\n3e38 0.5\n5.0 0.5\n2 0 0 1 0 40.0 0.0 0.0 0.0\n5.0 0.5\n5.0 0.5\n")},
       "stream.sfr", {"NON-FINITE RESULT: SFR STREAM LOSS OF SEGMENT 1 REACH 1", sfr_line(21)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

TEST(BadInputLastPassStreams2, SaturatedContentTooLargeForItsSpecificYieldNamesItsEnd) {
  // ISFROPT 4 in a transient model: the unsaturated values on the segment
  // ends. A saturated content of 3e38 at the upstream end (line 21) leaves
  // the specific yield of 0.2 no room beside it: the residual content
  // (saturated less specific yield) rounds to the saturated one. The stop
  // names the end holding the vast value, not the other end's 0.3.
  std::string sfr = "# unsaturated values on the segment ends\nREACHINPUT\n15 2 0 0 1.0 0.0001 50 -50 4 10 10 30\n";
  for (int r = 1; r <= 11; ++r) sfr += "1 " + std::to_string(r) + " 8 1 " + std::to_string(r) + " 50.0\n";
  for (int r = 1; r <= 4; ++r) sfr += "1 11 " + std::to_string(8 + r) + " 2 " + std::to_string(r) + " 50.0\n";
  sfr += "2 0 0\n1 1 0 0 300.0 0 0 0 0.03\n0.2 1.0 11 5.0 3e38 0.25 3.5\n0.2 1.0 8.5 5.0 0.3 0.25 3.5\n"
         "2 1 0 1 0 40.0 0 0 0 0.03\n0.2 1.0 8.4 2.0 0.3 0.25 3.5\n0.2 1.0 8.1 2.0 0.3 0.25 3.5\n";
  const std::vector<variant_case> cases = {
      {"ISFROPT 4 saturated content of 3e38 upstream", "simulator_stream", "stream",
       {{"stream.dis", "36500 1 1 SS", "3650 10 1.2 TR"},
        {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
        {"stream.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1E-5\nCONSTANT 0.2\n"},
        {"stream.sfr", "", sfr}},
       "stream.sfr",
       {"RESIDUAL WATER CONTENT IS EQUAL OR GREATER THAN SATURATED WATER CONTENT", sfr_line(21)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

// One row of the stream listing on the list file: segment, reach, flow
// into the reach, stream loss, stage.
struct listed_reach {
  int segment = 0, reach = 0;
  double in = 0.0, loss = 0.0, stage = 0.0;
};

std::vector<listed_reach> first_listing(const std::string& list) {
  std::vector<listed_reach> rows;
  for (const std::vector<std::string>& w : sim_test::stream_listing_lines(list)) {
    if (w.size() == 16 && w[0].find_first_not_of("0123456789") == std::string::npos) {
      rows.push_back({std::stoi(w[3]), std::stoi(w[4]), std::stod(w[5]), std::stod(w[6]), std::stod(w[11])});
    } else if (!rows.empty() && w.empty()) {
      break;
    }
  }
  return rows;
}

TEST(BadInputLastPassStreams2, ReachesOfAGivenDepthThatRunDryCloseTheBudget) {
  // Both segments of the stream example with a given depth of 0.5 and width
  // 5 (ICALC 0), the main stem fed 0, 20 or 100. Its upper reaches lose all
  // they carry; a reach that then receives nothing stands at its streambed
  // top, and where the aquifer stands above that top it feeds the reach
  // through the bed from there. The exchange of such a reach was booked from
  // the top while the flow equation took it from the top plus the given
  // depth: the budget missed 0.5 x the conductance of 50 at each such reach,
  // -6 % with no inflow.
  const double tops[11] = {11, 10.75, 10.5, 10.25, 10, 9.75, 9.5, 9.25, 9, 8.75, 8.5};
  for (const char* inflow : {"0", "20", "100"}) {
    SCOPED_TRACE(std::string("inflow ") + inflow);
    const std::string records = std::string("1 0 0 0 ") + inflow +
                                " 0.0 0.0 0.0\n5.0 0.5\n5.0 0.5\n2 0 0 1 0 40.0 0.0 0.0 0.0\n5.0 0.5\n5.0 0.5\n";
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator_stream", "stream", {segment_records(records), {"stream.sfr", "50 -50 1\n", "-1 0 1\n"}});
    sim_test::expect_clean_run(run);
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    const std::vector<double> percent =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    ASSERT_EQ(percent.size(), 2u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
    const std::vector<listed_reach> rows = first_listing(run.list_file);
    ASSERT_EQ(rows.size(), 15u);
    int without_water = 0;
    for (const listed_reach& r : rows) {
      if (r.segment != 1 || r.in != 0.0) continue;
      SCOPED_TRACE("reach " + std::to_string(r.reach));
      ++without_water;
      EXPECT_NEAR(r.stage, tops[r.reach - 1], 1e-9);
      EXPECT_LE(r.loss, 0.0);
    }
    EXPECT_GT(without_water, 0);
  }
}

TEST(BadInputLastPassStreams2, LakeWithStreamsOfAGivenDepthClosesTheBudget) {
  // The lake example with both streams of a given depth (0.5, width 10):
  // segment 1 fed nothing, segment 2 drawing from the lake. Reaches without
  // water beneath which the aquifer stands above the bed took the flow
  // equation's exchange from a stage 0.5 above what the budget booked:
  // -73.5 % in the model budget.
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(
      folder, "simulator_lake", "lake",
      sim_test::lake_with_two_segments("1 0 -1 0 0 0 0 0\n10.0 0.5\n10.0 0.5\n2 0 0 -1 0.0 0 0 0\n10.0 0.5\n10.0 0.5\n"));
  sim_test::expect_clean_run(run);
  EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  const std::vector<double> percent =
      sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
  ASSERT_FALSE(percent.empty());
  for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
}

TEST(BadInputLastPassStreams2, EightPointChannelsOverADeepUnsaturatedZoneCloseBothBudgets) {
  // The stream example with unsaturated flow beneath its reaches (ISFROPT
  // 2: THTS 0.3, THTI 0.25, EPS 3.5, ten columns beneath an eight-point
  // channel), made transient (ten growing steps over 3650 days, a
  // convertible layer, SS 1E-5, SY 0.2) with its heads starting at 5, some
  // five metres below the streambeds; the diversion eight-point, the main
  // stem eight-point or of a depth-flow power law (ICALC 3, no unsaturated
  // zone).
  // - The first reach loses all 300 it carries. Its columns took that
  //   leakage at the depth left once the flow had run out (0) rather than
  //   at the stage the exchange was balanced at, as the budget takes it:
  //   the recharge the flow equation received was some 140 short of what
  //   the budget booked (8 %).
  // - The water the columns start with is booked over each column's wetted
  //   perimeter, but a reach carrying nothing refreshes the width of its
  //   first column alone: the other nine columns, of width 0, drained
  //   without recharging anything, and the unsaturated zone's own table
  //   lost that water (13 % to 131 %).
  // What remains in the zone's table, about -0.1 %, is the fan of trailing
  // waves of a draining column (see the unit test of the wave kernel).
  const std::string section = "0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n";
  const double top[15] = {11, 10.75, 10.5, 10.25, 10, 9.75, 9.5, 9.25, 9, 8.75, 8.5, 8.4, 8.3, 8.2, 8.1};
  const std::pair<const char*, std::string> main_stems[] = {
      {"main stem eight-point", "1 2 0 0 300.0 0 0 0 0.03 0.05\n" + section},
      {"main stem ICALC 3", "1 3 0 0 300.0 0 0 0 0.3 0.35 3.8 0.26\n"}};
  for (const auto& [title, main_stem] : main_stems) {
    SCOPED_TRACE(title);
    std::ostringstream sfr;
    sfr << "# unsaturated flow beneath eight-point channels\nREACHINPUT\n15 2 0 0 1.0 0.0001 50 -50 2 10 10 30\n";
    for (int r = 0; r < 15; ++r) {
      const bool first = r < 11;
      sfr << "1 " << (first ? r + 1 : 11) << ' ' << (first ? 8 : r - 2) << ' ' << (first ? 1 : 2) << ' '
          << (first ? r + 1 : r - 10) << " 50.0 " << top[r] << (first ? " 0.005" : " 0.002")
          << " 1.0 0.2 0.3 0.25 3.5\n";
    }
    sfr << "2 0 0\n" << main_stem << "2 2 0 1 0 40.0 0 0 0 0.03 0.05\n" << section;
    std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
    for (int step = 1; step <= 10; ++step)
      oc += "PERIOD 1 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator_stream", "stream",
        {{"stream.dis", "36500 1 1 SS", "3650 10 1.2 TR"},
         {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
         {"stream.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1E-5\nCONSTANT 0.2\n"},
         {"stream.bas", "-999.0\nCONSTANT 10", "-999.0\nCONSTANT 5"},
         {"stream.oc", "", oc},
         {"stream.sfr", "", sfr.str()}});
    sim_test::expect_clean_run(run);
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
    const std::vector<double> model = sim_test::model_discrepancies(run.list_file);
    ASSERT_EQ(model.size(), 20u);
    for (double p : model) EXPECT_LE(std::fabs(p), 0.01);
    // Both budgets of each of the ten steps.
    const std::vector<double> all =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    ASSERT_EQ(all.size(), 40u);
    for (double p : all) EXPECT_LE(std::fabs(p), 0.2);
  }
}

// The lake example with two streams: segment 1 (width 10) carrying 500
// into the lake, segment 2 (width 10, ICALC 1) taking its flow from the
// lake through its stage-outflow tables; the head closure given.
std::vector<file_edit> lake_releasing_into_a_wide_channel(const std::string& closure) {
  return sim_test::lake_with_two_segments(
      "1 1 -1 0 500 0 0 0 0.03\n10.0\n10.0\n2 1 0 -1 0.0 0 0 0 0.03\n10.0\n10.0\n", closure);
}

TEST(BadInputLastPassStreams2, LakeReleasingIntoAWideChannelConvergesAtTheExamplesClosure) {
  // The lake's stage is found each outer iteration by a Newton iteration on
  // its balance, with the outflow into segment 2 looked up in the segment's
  // tables. At 258 that outflow, kept in single precision, moves in steps
  // of 3e-5: against the lake's conductance and the outflow's slope (some
  // 240 together) a stage step of about 1e-7, and the head beneath the lake
  // cycled every three outer iterations between changes of -3.6e-8, -1.9e-8
  // and 5.5e-8, so a head closure of 1e-8 was never met in 5000. The
  // iteration now balances the unrounded outflow: 1e-8 converges (in about
  // 200) to the stage and stream leakage of the run at 1e-7, which
  // converged either way.
  for (const char* closure : {"1E-08", "1E-07"}) {
    SCOPED_TRACE(std::string("HCLOSE ") + closure);
    temp_folder folder;
    const sim_test::variant_run run =
        sim_test::run_example_variant(folder, "simulator_lake", "lake", lake_releasing_into_a_wide_channel(closure));
    sim_test::expect_clean_run(run);
    EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find("      STREAM LEAKAGE =         368.0722"), std::string::npos);
    const auto gage = sim_test::gage_file_values((folder.path() / "out" / "lake.gage71").string());
    ASSERT_EQ(gage.size(), 2u);
    ASSERT_GE(gage[1].size(), 2u);
    EXPECT_NEAR(gage[1][1], 17.13096, 5.0e-6);
    const std::vector<double> percent =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    ASSERT_EQ(percent.size(), 2u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

}  // namespace
