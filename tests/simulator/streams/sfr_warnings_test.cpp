// Warnings of the per-period input: the run goes on with the value the
// warning names.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sfr_fixture::grid;
using sim::sfr_state;

// First record of the stream input for the cases with one segment: 2 reaches, 1 segment. Cases
// that need two segments, a negative reach count or further options write this record themselves.
const std::string plain = "2 1 0 0 1.0 0.0001 0 0\n";
// Both reaches lie in segment 1, with lengths 100 and 300, so the segment is 400 long. The slopes
// and midpoint values that the checks expect rest on that total.
const std::string two_reaches = "1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n";
// Upstream line, then downstream line, each holding conductivity, thickness, elevation and width.
// The elevation falls from 10 to 6, so these lines do not raise the warning about a downstream end
// that is higher.
const std::string ends = "2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";

// Builds one stress period that defines segment 1 with ICALC 4 and a table of 3 points. The two
// end lines stop at the elevation because the widths come from the table. Each of `q`, `d` and `w`
// must hold exactly 3 numbers, to match the count on the segment record.
std::string icalc4(const std::string& q, const std::string& d, const std::string& w) {
  return "1 0 0\n1 4 0 0 3 0.0 0.0 0.0 0.0\n2.0 1.0 10.0\n1.0 1.0 6.0\n" + q + "\n" + d + "\n" + w + "\n";
}

// One input and the outcome it must give. `expected` is searched for literally in the list file,
// so its spacing and line breaks count. `check` takes no arguments and looks at the global
// `sfr_state`, so it has to run before another input is read.
struct warning_case {
  const char* name;
  std::string sfr;
  std::string expected;
  std::function<void()> check;
  // Kept last with a default so that a case can leave it out; only the tabular inflow case passes
  // its own grid.
  grid g = grid{};
};

TEST(SfrWarnings, RunGoesOnWithTheNamedValue) {
  // The extra name-file line ties unit 40 to m.tab, the unit that the tabular inflow case gives in
  // its last record.
  grid tab;
  tab.extra_name_lines = "DATA 40 m.tab\n";
  const std::vector<warning_case> cases = {
      {"IPRIOR above 0 (M8)",
       "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" + ends +
           "2 1 0 1 2 0.0 0.0 0.0 0.0 0.03\n" + ends,
       "     *** WARNING *** IPRIOR > 0 FOR NSEG =      2\n          THIS OPTION NOT YET AVAILABLE; CODE WILL ASSUME "
       "IPRIOR = 0",
       [] {
         EXPECT_EQ(sfr_state.segment_divert(2, 2), 0);
         // Resetting the priority to 0 does not cancel the diversion: segment 2 still draws from
         // segment 1, the fourth number on its record.
         EXPECT_EQ(sfr_state.diversions_present, 1);
       }},
      {"IPRIOR below -3 (M9)",
       "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" + ends +
           "2 1 0 1 -4 0.0 0.0 0.0 0.0 0.03\n" + ends,
       "     *** WARNING *** IPRIOR < -3 FOR NSEG =      2\n          THIS VALUE IS OUT OF RANGE; CODE WILL ASSUME "
       "IPRIOR = 0",
       [] { EXPECT_EQ(sfr_state.segment_divert(2, 2), 0); }},
      {"IPRIOR -2 with a fraction above 1 (M10)",
       "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" + ends +
           "2 1 0 1 -2 1.01 0.0 0.0 0.0 0.03\n" + ends,
       "     *** WARNING *** IPRIOR = -2 FOR NSEG =      2 & FLOW VALUE IS OUT OF RANGE (.0 - 1.);\n          ASSUME "
       "NO DIVERSION OF FLOW",
       [] {
         // The priority code stays at -2; only the fraction 1.01 is replaced, by 0, so nothing is
         // diverted.
         EXPECT_EQ(sfr_state.segment_divert(2, 2), -2);
         EXPECT_EQ(sfr_state.segment_data(2, 2), 0.0f);
       }},
      {"streambed thickness 0 (M12)",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 0.0 10.0 10.0\n1.0 0.0 6.0 20.0\n",
       " *** WARNING *** STREAMBED THICKNESSFOR SEGMENT          1 REACH          1 IS  0.0000E+00 WHICH IS ZERO OR "
       "LESS. \n VALUE MUST BE GREATER THAN ZERO-- IT HAS BEEN RESET TO 1.0",
       [] {
         EXPECT_FLOAT_EQ(sfr_state.reach_data(8, 1), 1.0f);
         // Conductivity and width are interpolated to the midpoint of the reach, 50 / 400 = 0.125
         // of the way down: K = 2 - 0.125 x 1 = 1.875 and W = 10 + 0.125 x 10 = 11.25. The divisor
         // is the thickness after the reset.
         EXPECT_FLOAT_EQ(sfr_state.reach_data(16, 1), 100.0f * 1.875f * 11.25f);  // L K W / 1.0
         // The bed bottom follows the thickness it was reset to: 1 below the
         // top (9.5 at the reach's midpoint: 50 down a segment of 400 falling
         // from 10 to 6), not at the top itself.
         EXPECT_FLOAT_EQ(sfr_state.reach_data(3, 1), 9.5f);
         EXPECT_FLOAT_EQ(sfr_state.reach_data(4, 1), 8.5f);
       }},
      {"first table values not positive (M19 to M21)", plain + two_reaches + icalc4("0 2 3", "0 0.2 0.3", "0 2 3"),
       " *** WARNING *** FIRST FLOW VALUE IN TABLE OF FLOW VERSUS DEPTH AND WIDTH IS LESS THAN OR EQUAL TO ZERO FOR "
       "SEGMENT NUMBER      1",
       [] {
         // The table holds flows in rows 1 to 3, depths in 4 to 6 and widths in 7 to 9, so these
         // are the three first values, each given as 0. The expected text covers the flow message
         // alone; the depth and width resets show only here.
         EXPECT_FLOAT_EQ(sfr_state.segment_rating_table(1, 1), 0.1f);
         EXPECT_FLOAT_EQ(sfr_state.segment_rating_table(4, 1), 0.01f);
         EXPECT_FLOAT_EQ(sfr_state.segment_rating_table(7, 1), 1.0f);
       }},
      {"decreasing table width (M24)", plain + two_reaches + icalc4("1 2 3", "0.1 0.2 0.3", "5 4 6"),
       " *** WARNING *** SEGMENT NUMBER      1 HAS SPECIFIED WIDTH VALUE OF   4.00E+00 IN LOCATION     2 THAT IS LESS "
       "THAN PRECEDING VALUE\n FOR MOST CHANNELS, WIDTH NORMALLY INCREASES WITH FLOW",
       [] { EXPECT_FLOAT_EQ(sfr_state.segment_rating_table(8, 1), 4.0f); }},
      {"downstream end higher with ICALC 0 (M6 alone)",
       plain + two_reaches + "1 0 0\n1 0 0 0 0.0 0.0 0.0 0.0\n2.0 1.0 6.0 4.0 0.5\n1.0 1.0 10.0 5.0 0.25\n",
       "     *** WARNING *** UPSTREAM ELEVATION IS EQUAL TO OR LOWER THAN DOWNSTREAM ELEVATION FOR SEGMENT No.      1",
       [] { EXPECT_FLOAT_EQ(sfr_state.reach_data(2, 1), -0.01f); }},
      {"a segment defined twice passes with ISFROPT 1",
       "-2 2 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0\n1 3 5 2 1 300.0 18.0 0.01 1.0 2.0\n2 0 0\n"
       "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n1 1 0 0 3.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n",
       " CLASSIFICATION & COUNT OF STREAM SEGMENTS",
       [] {
         // Both records of the period name segment 1. The count reaches 2 and the later record
         // wins, so its flow 3.0 replaces the 0.0 of the first.
         EXPECT_EQ(sfr_state.segment_definition_count(1), 2);
         EXPECT_FLOAT_EQ(sfr_state.segment_data(2, 1), 3.0f);
       }},
      {"negative tabular inflow (M26)", "TABFILES 1 2\n" + plain + two_reaches + "1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" +
                                            ends + "1 2 40\n",
       "A NEGATIVE VALUE FOR FLOW WAS SPECIFIED IN A SFR TABULAR INFLOW FILE. VALUE WILL BE RESET TO ZERO\n"
       "            10.0000000000         0.0000000000",
       [] {
         EXPECT_EQ(sfr_state.tabular_inflow_files(1, 1), 1);
         EXPECT_EQ(sfr_state.tabular_inflow_files(2, 1), 2);
         EXPECT_EQ(sfr_state.tabular_inflow_files(3, 1), 40);
         EXPECT_FLOAT_EQ(sfr_state.tabular_inflow_times(1, 1), 0.0f);
         EXPECT_FLOAT_EQ(sfr_state.tabular_inflow_values(1, 1), 1.5f);
         // The negative entry keeps its place and its time 10; only its flow, -2.0, becomes 0.
         EXPECT_FLOAT_EQ(sfr_state.tabular_inflow_times(2, 1), 10.0f);
         EXPECT_FLOAT_EQ(sfr_state.tabular_inflow_values(2, 1), 0.0f);
       },
       tab},
  };
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sim_test::fixture_file> files = sfr_fixture::grid_files(c.g, c.sfr);
    // The table file is supplied only to a grid whose name file mentions it.
    if (c.g.extra_name_lines.find("m.tab") != std::string::npos) files.push_back({"m.tab", "0.0 1.5\n10.0 -2.0\n"});
    const auto run = sfr_fixture::read(files);
    // A stopped run ends the whole test here, so `check` never looks at state left half filled;
    // the stop text and list file are printed to show why.
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_NE(run.list_file.find(c.expected), std::string::npos) << run.list_file;
    c.check();
  }
}

// The remaining allocate-and-read messages: the reach-input option, the
// stream output unit and a negative trailing-wave count made positive.
TEST(SfrWarnings, AllocateReadMessages) {
  grid g;
  // Opens unit 40, which the eighth number of the stream record below selects for stream output.
  g.extra_name_lines = "DATA 40 out.txt\n";
  // With option 3 each reach record carries four more values than with option 1 further down: 0.3
  // 0.2 3.5 0.5, for the unsaturated zone. The segment lines then hold widths only.
  const auto run = sfr_fixture::read(
      g, "-2 1 0 0 1.0 0.0001 0 40 3 -2 1 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0 0.3 0.2 3.5 0.5\n"
         "1 3 5 1 2 300.0 19.0 0.01 1.0 2.0 0.3 0.2 3.5 0.5\n1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n");
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  for (const char* text :
       {" STREAM OUTPUT WILL BE WRITTEN TO FILE ON UNIT  40",
        " NUMBER OF TRAILING WAVES IS LESS THAN ZERO--SETTING VALUE TO A POSITIVE VALUE",
        " OPTION FOR UNSATURATED FLOW BENEATH STREAMBEDS IS ACTIVE "})
    EXPECT_NE(run.list_file.find(text), std::string::npos) << text << run.list_file;
  // The -2 on the record is stored as 2, and the wave capacity is positive as well. Both are
  // checked before the next read, which fills the same global state.
  EXPECT_EQ(sfr_state.trailing_wave_count, 2);
  EXPECT_EQ(sfr_state.wave_capacity, 2);
  // The same two reaches with option 1 and no unsaturated values, since the message for this
  // option cannot come from the run above.
  const auto isfropt1 = sfr_fixture::read(grid{}, "-2 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0\n"
                                                  "1 3 5 1 2 300.0 19.0 0.01 1.0 2.0\n1 0 0\n"
                                                  "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n");
  ASSERT_FALSE(isfropt1.stopped) << isfropt1.list_file;
  EXPECT_NE(isfropt1.list_file.find(" USING DATA INPUT MODIFIED FROM ORIGINAL SFR PROGRAM FOR IRRIGATION PACKAGE"),
            std::string::npos);
}

}  // namespace
