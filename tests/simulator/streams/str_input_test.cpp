// Input of the simple stream package: the dimension line in both formats,
// auxiliary names, reach records and their cells, parameters with instances,
// the per-period reach list, tributaries, diversions, reuse, and the stops
// of the checks the reach pass relies on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/value_ranges.h"
#include "str_fixture.h"

namespace {

using sim::str_state;
using str_fixture::grid;

// Right-justified in `width` columns.
std::string col(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// The dimension line and two reaches of segment 1 in cells (2, 3, 4) and
// (2, 3, 5) of the 2 x 10 x 20 grid, with one auxiliary value, in both
// formats.
const std::string free_file =
    "# two reaches\n"
    "2 1 0 0 0 0.0 0 0 AUX flow\n"
    "2 0 0\n"
    "2 3 4 1 1 10.0 15.0 2.0 9.0 10.0 7.5\n"
    "2 3 5 1 2 0.0 14.0 3.0 8.0 9.0 -1.25\n";

std::string fixed_file() {
  std::string dimension;
  for (const char* v : {"2", "1", "0", "0", "0", "0.0", "0", "0"}) dimension += col(v, 10);
  const auto reach = [](const char* l, const char* r, const char* c, const char* s, const char* k, const char* q,
                        const char* stage, const char* cond, const char* bot, const char* top, const char* aux) {
    return col(l, 5) + col(r, 5) + col(c, 5) + col(s, 5) + col(k, 5) + col(q, 15) + col(stage, 10) + col(cond, 10) +
           col(bot, 10) + col(top, 10) + " " + aux + "\n";
  };
  return "# two reaches\n" + dimension + " AUX flow\n" + col("2", 10) + col("0", 10) + col("0", 10) + "\n" +
         reach("2", "3", "4", "1", "1", "10.0", "15.0", "2.0", "9.0", "10.0", "7.5") +
         reach("2", "3", "5", "1", "2", "0.0", "14.0", "3.0", "8.0", "9.0", "-1.25");
}

TEST(StrInput, FreeAndFixedFormatsReadTheSameReaches) {
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "free");
    std::vector<float> values;
    std::vector<int> locations;
    const auto run = str_fixture::read(grid{}, fixed ? fixed_file() : free_file,
                                       {1, fixed, [&] {
                                          for (int r = 1; r <= 2; ++r) {
                                            for (int c = 1; c <= 12; ++c) values.push_back(str_state.reach_values(c, r));
                                            for (int c = 1; c <= 5; ++c) locations.push_back(str_state.reach_location(c, r));
                                          }
                                        }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(str_state.row_width, 12);
    EXPECT_EQ(str_state.STR_AUX_NAMES[0], "FLOW            ");
    // Cell numbers: 4 + 20 x (3 - 1) + 200 x (2 - 1) = 244, then 245.
    EXPECT_EQ(locations, (std::vector<int>{244, 3, 4, 1, 1, 245, 3, 5, 1, 2}));
    EXPECT_EQ(values, (std::vector<float>{10, 15, 2, 9, 10, 0, 0, 0, 0, 0, 0, 7.5f,  //
                                          0, 14, 3, 8, 9, 0, 0, 0, 0, 0, 0, -1.25f}));
    EXPECT_NE(run.list_file.find(" STR -- STREAM PACKAGE, VERSION 7, 5/2/2005 INPUT READ FROM UNIT   30\n"),
              std::string::npos)
        << run.list_file;
    EXPECT_NE(run.list_file.find(" MAXIMUM OF      2 ACTIVE STREAM NODES AT ONE TIME\n"
                                 " NUMBER OF STREAM SEGMENTS IS      1\n"
                                 " NUMBER OF STREAM TRIBUTARIES IS      0\n"
                                 " AUXILIARY STREAM VARIABLE: FLOW"),
              std::string::npos)
        << run.list_file;
    EXPECT_NE(run.list_file.find("\n \n      2 STREAM REACHES\n"), std::string::npos) << run.list_file;
    // The reach echo: 1X 1X I6 2I7 2I9 7X G11.4 G12.4 G11.4 4X 2G13.4 G16.4;
    // G writes F(w-4) and four blanks: 10.0 in G11.4 is "  10.00    ".
    EXPECT_NE(run.list_file.find("       2      3      4        1        1" + std::string(7, ' ') + "  10.00    " +
                                 "   15.00    " + "  2.000    " + "    " + "    9.000    " + "    10.00    " +
                                 "       7.500"),
              std::string::npos)
        << run.list_file;
  }
}

TEST(StrInput, TwentyOneAuxiliaryNamesKeepTwenty) {
  std::string line = "1 1 0 0 0 0.0 0 0";
  for (int k = 1; k <= 21; ++k) line.append(" AUX a").append(std::to_string(k));
  std::string reach = "1 1 1 1 1 1.0 2.0 3.0 4.0 5.0";
  for (int k = 1; k <= 20; ++k) reach.append(" ").append(std::to_string(k));
  const auto run = str_fixture::read(grid{}, line + "\n1 0 0\n" + reach + "\n");
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(str_state.row_width, 31);
  EXPECT_EQ(str_state.auxiliary_count, 20);
  EXPECT_EQ(str_state.STR_AUX_NAMES[19], "A20             ");
  EXPECT_FLOAT_EQ(str_state.reach_values(31, 1), 20.0f);
  EXPECT_NE(run.list_file.find("AUXILIARY STREAM VARIABLE: A20"), std::string::npos);
  EXPECT_EQ(run.list_file.find("A21"), std::string::npos);
}

TEST(StrInput, ParameterWithInstancesFillsItsRowsAndActivatesOneInstance) {
  const std::string file =
      "PARAMETER 1 6\n"
      "3 1 0 0 0 0.0 0 0 AUX tag\n"
      "BED STR 2.0 3 INSTANCES 2\n"
      "wet\n"
      "1 1 1 1 1 5.0 10.0 1.0 8.0 9.0 11\n"
      "1 1 2 1 2 0.0 10.0 1.5 8.0 9.0 12\n"
      "1 1 3 1 3 0.0 10.0 2.5 8.0 9.0 13\n"
      "dry\n"
      "1 2 1 1 1 6.0 11.0 3.0 8.0 9.0 21\n"
      "1 2 2 1 2 0.0 11.0 4.0 8.0 9.0 22\n"
      "1 2 3 1 3 0.0 11.0 5.0 8.0 9.0 23\n"
      "1 0 0\n"
      "BED dry\n";
  const auto run = str_fixture::read(grid{}, file);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(str_state.row_capacity, 9);
  EXPECT_EQ(str_state.first_parameter_row, 4);
  EXPECT_EQ(str_state.stream_parameter_count, 1);
  EXPECT_EQ(str_state.reach_count, 3);
  // Parameter rows 4-6 hold "wet", 7-9 "dry"; the active rows are "dry"'s
  // with their conductances times 2 and their auxiliary values.
  EXPECT_FLOAT_EQ(str_state.reach_values(3, 4), 1.0f);
  EXPECT_FLOAT_EQ(str_state.reach_values(3, 9), 5.0f);
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(str_state.reach_location(1, r), 20 + r);  // row 2, columns 1-3
    EXPECT_EQ(str_state.reach_location(5, r), r);
    EXPECT_FLOAT_EQ(str_state.reach_values(3, r), 2.0f * (2.0f + static_cast<float>(r)));
    EXPECT_FLOAT_EQ(str_state.reach_values(12, r), 20.0f + static_cast<float>(r));
  }
  EXPECT_NE(run.list_file.find("    1 Stream parameters"), std::string::npos) << run.list_file;
}

TEST(StrInput, TwelveFixedFormatTributariesTakeTwoLines) {
  std::string file;
  for (const char* v : {"1", "13", "12", "0", "0", "0.0", "0", "0"}) file += col(v, 10);
  file += "\n" + col("1", 10) + col("0", 10) + col("0", 10) + "\n";
  file += col("1", 5) + col("1", 5) + col("1", 5) + col("1", 5) + col("1", 5) + col("1.0", 15) + col("2.0", 10) +
          col("1.0", 10) + col("0.0", 10) + col("1.0", 10) + "\n";
  for (int s = 1; s <= 12; ++s) file += "\n\n";
  for (int t = 1; t <= 10; ++t) file += col(std::to_string(t), 5);
  file += "\n" + col("11", 5) + col("12", 5) + "\n";
  const auto run = str_fixture::read(grid{}, file, {1, true, nullptr});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(str_state.tributary_segments(13, k), k);
  EXPECT_EQ(str_state.tributary_segments(12, 12), 0);
  // Listing: 19X I6 20X 10I5, the eleventh value on a line of its own from
  // the start of the layout.
  EXPECT_NE(run.list_file.find(std::string(19, ' ') + "    13" + std::string(20, ' ') +
                               "    1    2    3    4    5    6    7    8    9   10\n" + std::string(19, ' ') +
                               "    11" + std::string(20, ' ') + "   12\n"),
            std::string::npos)
      << run.list_file;
}

TEST(StrInput, NegativeCountReusesTheLastPeriodWithItsFlows) {
  const std::string file = "2 1 0 0 0 0.0 0 0\n1 0 0\n1 1 1 1 1 4.0 12.0 1.0 8.0 9.0\n-1 0 0\n";
  const auto run = str_fixture::read(grid{}, file, {1, false, [] {
                                                      sim::str_reach_pass();
                                                      const float out = str_state.reach_values(9, 1);
                                                      EXPECT_GT(out, 0.0f);
                                                      sim::STR_READ_PERIOD(sim::PACKAGE_UNITS(18));
                                                      EXPECT_EQ(str_state.reach_count, 1);
                                                      EXPECT_FLOAT_EQ(str_state.reach_values(9, 1), out);
                                                    }});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_NE(run.list_file.find("\nREUSING STREAM NODES FROM LAST STRESS PERIOD\n"), std::string::npos);
}

// Before the first period nothing has been read: a first period that
// reuses keeps the allocation's state, no active reach, as a count of 0
// would (but without the count line), and the next period's reaches are
// read as usual.
TEST(StrInput, NegativeCountInTheFirstPeriodKeepsNoReach) {
  const std::string file = "2 1 0 0 0 0.0 0 0\n-1 0 0\n1 0 0\n1 1 1 1 1 4.0 12.0 1.0 8.0 9.0\n";
  const auto run = str_fixture::read(grid{}, file, {1, false, [] {
                                                      EXPECT_EQ(str_state.reach_count, 0);
                                                      sim::STR_READ_PERIOD(sim::PACKAGE_UNITS(18));
                                                      EXPECT_EQ(str_state.reach_count, 1);
                                                    }});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_NE(run.list_file.find("\nREUSING STREAM NODES FROM LAST STRESS PERIOD\n"), std::string::npos);
  EXPECT_EQ(run.list_file.find("     0 STREAM REACHES"), std::string::npos);
  EXPECT_NE(run.list_file.find("     1 STREAM REACHES"), std::string::npos);
}

// Declared without room for reaches (MXACTS 0, no parameters), a file that
// ends or gives periods without reaches reads as nothing.
TEST(StrInput, NoRoomForReachesAndNoReachesGivenIsNoFault) {
  for (const std::string file : {"0 1 0 0 0 0.0 0 0\n", "0 1 0 0 0 0.0 0 0\n0 0 0\n", "0 1 0 0 0 0.0 0 0\n\n"}) {
    SCOPED_TRACE(file);
    const auto run = str_fixture::read(grid{}, file, {2, false, {}});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(str_state.reach_count, 0);
  }
}

// Without tributary and diversion rows a segment is named only by the
// reaches that use it: a count far above the segments in use (and above the
// file's size in bytes) is read, and the pass works on the segments of the
// rows. A segment left without reaches in a later period passes nothing on.
TEST(StrInput, DeclaredSegmentsWithoutRowsCostNothing) {
  // Period 1: segments 1 and 4; period 2: segment 4 alone.
  const std::string file = "2 2000000 0 0 0 0.0 0 0\n2 0 0\n1 1 1 1 1 4.0 12.0 1.0 8.0 9.0\n"
                           "1 1 2 4 1 3.0 12.0 1.0 8.0 9.0\n1 0 0\n1 1 2 4 1 3.0 12.0 1.0 8.0 9.0\n";
  const auto run = str_fixture::read(str_fixture::row_grid(2, 10.0), file, {1, false, [] {
    sim::str_reach_pass();
    // Heads of 10 under stages of 12 through conductance 1: each reach
    // loses 2 of what it carries.
    EXPECT_FLOAT_EQ(str_state.segment_flow_out(1), 2.0f);
    EXPECT_FLOAT_EQ(str_state.segment_flow_out(4), 1.0f);
    sim::STR_READ_PERIOD(sim::PACKAGE_UNITS(18));
    EXPECT_EQ(str_state.segment_flow_out(1), 0.0f);
    sim::str_reach_pass();
    EXPECT_EQ(str_state.segment_flow_out(1), 0.0f);
    EXPECT_FLOAT_EQ(str_state.segment_flow_out(4), 1.0f);
  }});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(str_state.segment_count, 2000000);
}

struct stop_case {
  const char* name;
  std::string file;
  std::string message;
};

TEST(StrInput, OrderSizeAndChannelChecksStopNamingFilePeriodAndRow) {
  const std::string period1 = "STR INPUT (FILE m.str): STRESS PERIOD 1, ";
  const std::string reach1 = "1 1 1 1 1 4.0 12.0 1.0 8.0 9.0\n";
  const std::vector<stop_case> cases = {
      {"more reaches than MXACTS", "2 1 0 0 0 0.0 0 0\n3 0 0\n",
       " THE NUMBER OF ACTIVE STREAM CELLS (     3) IS GREATER THAN MXACTS(     2)"},
      {"segment beyond the count", "2 2 0 0 0 0.0 0 0\n1 0 0\n1 1 1 3 1 4.0 12.0 1.0 8.0 9.0\n",
       period1 + "ROW 1: SEGMENT 3 IS OUTSIDE 1 TO 2"},
      {"segment below the row before", "2 2 0 0 0 0.0 0 0\n2 0 0\n1 1 1 2 1 4.0 12.0 1.0 8.0 9.0\n" + reach1,
       period1 + "ROW 2: SEGMENT 1 FOLLOWS SEGMENT 2; SEGMENTS MUST BE LISTED IN INCREASING ORDER"},
      {"reach skipped", "2 1 0 0 0 0.0 0 0\n2 0 0\n" + reach1 + "1 1 2 1 3 4.0 12.0 1.0 8.0 9.0\n",
       period1 + "ROW 2: REACH 3 OF SEGMENT 1 SHOULD BE REACH 2; REACHES ARE NUMBERED 1, 2, 3, ... IN ORDER"},
      {"first row not reach 1", "2 1 0 0 0 0.0 0 0\n1 0 0\n1 1 1 1 2 4.0 12.0 1.0 8.0 9.0\n",
       period1 + "ROW 1: REACH 2 OF SEGMENT 1 SHOULD BE REACH 1; REACHES ARE NUMBERED 1, 2, 3, ... IN ORDER"},
      {"tributary beyond the count", "1 2 1 0 0 0.0 0 0\n1 0 0\n" + reach1 + "0\n5\n",
       period1 + "TRIBUTARY ROW OF SEGMENT 2: TRIBUTARY 5 IS OUTSIDE 0 TO 2"},
      {"tributary not below", "1 2 1 0 0 0.0 0 0\n1 0 0\n" + reach1 + "2\n0\n",
       period1 + "TRIBUTARY ROW OF SEGMENT 1: TRIBUTARY 2 IS NOT BELOW SEGMENT 1"},
      {"tributary twice", "1 3 1 0 0 0.0 0 0\n1 0 0\n" + reach1 + "0\n1\n1\n",
       period1 + "TRIBUTARY ROW OF SEGMENT 3: SEGMENT 1 IS ALREADY A TRIBUTARY OF SEGMENT 2"},
      {"diversion not below", "1 2 0 1 0 0.0 0 0\n1 0 0\n" + reach1 + "2\n0\n",
       period1 + "DIVERSION ROW OF SEGMENT 1: SOURCE SEGMENT 2 IS NOT BELOW SEGMENT 1"},
      {"diversion beyond the count", "1 2 0 1 0 0.0 0 0\n1 0 0\n" + reach1 + "0\n-1\n",
       period1 + "DIVERSION ROW OF SEGMENT 2: SOURCE SEGMENT -1 IS OUTSIDE 0 TO 2"},
      {"zero width", "1 1 0 0 1 1.0 0 0\n1 0 0\n" + reach1 + "0.0 0.001 0.03\n",
       "STR INPUT: WIDTH OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.00000; IT MUST BE ABOVE 0"},
      {"negative roughness", "1 1 0 0 1 1.0 0 0\n1 0 0\n" + reach1 + "5.0 0.001 -0.03\n",
       "STR INPUT: ROUGH OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.300000E-01; IT MUST BE ABOVE 0"},
      {"Manning constant 0", "1 1 0 0 1 0.0 0 0\n",
       "STR INPUT: CONST OF THE DIMENSION LINE (STAGES ARE CALCULATED) IS 0.00000; IT MUST BE ABOVE 0"},
      {"segments times tributaries", "1 100000 100000 0 0 0.0 0 0\n",
       "STR INPUT (FILE m.str): DIMENSION LINE: SEGMENTS TIMES TRIBUTARIES (10000000000) IS BEYOND THE LARGEST "
       "TABLE THIS PROGRAM HOLDS"},
      {"negative conductance", "1 1 0 0 0 0.0 0 0\n1 0 0\n1 1 1 1 1 4.0 12.0 -1.0 8.0 9.0\n",
       "STR INPUT: COND OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -1.00000; IT MUST BE 0 OR MORE"},
      // A positive conductance times a negative parameter value.
      {"negative conductance of a parameter", "PARAMETER 1 1\n1 1 0 0 0 0.0 0 0\nBED STR -2.0 1\n" + reach1 + "1 0 0\nBED\n",
       "STR INPUT: COND OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -2.00000; IT MUST BE 0 OR MORE"},
      // A period that lists reaches gives a tributary row (ten values a
      // line) and a diversion row per segment: 2 + 1 records for each of
      // 100000 segments are more than the file holds.
      {"more segment rows than the file holds", "1 100000 12 1 0 0.0 0 0\n1 0 0\n" + reach1 + "0 0\n",
       period1.substr(0, period1.size() - 2) + ": THE NUMBER OF SEGMENTS (100000) NEEDS 300000 TRIBUTARY AND "
       "DIVERSION RECORDS, MORE THAN THE FILE (" +
           std::to_string(("1 100000 12 1 0 0.0 0 0\n1 0 0\n" + reach1 + "0 0\n").size()) + " BYTES) CAN HOLD"},
      // Declared without room for reaches, a period that lists some stops
      // as any count above MXACTS does.
      {"reaches with MXACTS 0", "0 1 0 0 0 0.0 0 0\n1 0 0\n" + reach1,
       " THE NUMBER OF ACTIVE STREAM CELLS (     1) IS GREATER THAN MXACTS(     0)"},
      {"rows past int range", "PARAMETER 1 1000\n2147483000 1 0 0 0 0.0 0 0\n",
       "STR INPUT (FILE m.str): DIMENSION LINE: MXACTS PLUS THE PARAMETER ROWS (2147484000) IS BEYOND THE "
       "LARGEST TABLE THIS PROGRAM HOLDS"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = str_fixture::read(grid{}, c.file);
    ASSERT_TRUE(run.stopped) << run.list_file;
    if (c.message.front() == ' ') {
      EXPECT_NE(run.list_file.find(c.message + "\n"), std::string::npos) << run.list_file;
    } else {
      EXPECT_EQ(run.stop_text, c.message);
      EXPECT_NE(run.list_file.find(" " + c.message + "\n"), std::string::npos) << run.list_file;
    }
    // The reason reaches the console as well.
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
  }
}

// A streambed bottom above its top stops for a reach in an active cell; the
// conductance and the streambed of a reach in an inactive cell, which
// exchanges nothing, may hold anything.
TEST(StrInput, StreambedOfActiveReachesOnly) {
  const std::string bottom_above_top = "1 1 0 0 0 0.0 0 0\n1 0 0\n1 1 1 1 1 4.0 12.0 1.0 9.5 9.0\n";
  const auto stopped = str_fixture::read(grid{}, bottom_above_top);
  ASSERT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.stop_text,
            "STR INPUT: SBTOP - SBOT OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, "
            "COLUMN 1) IS -0.500000; IT MUST BE 0 OR MORE");
  grid inactive;
  // Layer 1 of 10 rows of 20: the reach's cell (row 1, column 1) inactive.
  inactive.ibound = {"INTERNAL 1 (FREE) 0"};
  for (int row = 1; row <= 10; ++row) {
    inactive.ibound[0] += row == 1 ? "\n0" : "\n1";
    for (int column = 2; column <= 20; ++column) inactive.ibound[0] += " 1";
  }
  const std::string negative = "1 1 0 0 0 0.0 0 0\n1 0 0\n1 1 1 1 1 4.0 12.0 -999.0 9.5 9.0\n";
  const auto runs = str_fixture::read(inactive, negative);
  EXPECT_FALSE(runs.stopped) << runs.stop_text;
  // The same inactive cell able to wet: the pass takes the conductance once
  // it is active.
  const auto wets = str_fixture::read(inactive, negative, {}, [] {
    std::vector<unsigned char> flags(static_cast<std::size_t>(sim::global_dimensions.NODES), 0);
    flags[0] = 1;
    sim::set_rewettable_nodes(std::move(flags));
  });
  sim::forget_rewettable_nodes();
  ASSERT_TRUE(wets.stopped);
  EXPECT_EQ(wets.stop_text, "STR INPUT: COND OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 1 (LAYER 1, ROW 1, "
                            "COLUMN 1) IS -999.000; IT MUST BE 0 OR MORE");
}

TEST(StrInput, ReachOutsideTheGridStopsWithItsMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3 1 1 1 1 1.0 2.0 3.0 4.0 5.0", " Layer number in list is outside of the grid"},
      {"1 11 1 1 1 1.0 2.0 3.0 4.0 5.0", " Row number in list is outside of the grid"},
      {"1 1 21 1 1 1.0 2.0 3.0 4.0 5.0", " Column number in list is outside of the grid"}};
  for (const auto& [reach, message] : cases) {
    SCOPED_TRACE(message);
    const auto run = str_fixture::read(grid{}, "1 1 0 0 0 0.0 0 0\n1 0 0\n" + reach + "\n");
    ASSERT_TRUE(run.stopped);
    EXPECT_NE(run.list_file.find(message + "\n"), std::string::npos) << run.list_file;
    EXPECT_NE(run.console.find(message + "\n"), std::string::npos) << run.console;
  }
}

TEST(StrInput, ReleaseIsHarmlessUnreadAndTwice) {
  sim::STR_DEALLOCATE();
  sim::STR_DEALLOCATE();
  EXPECT_FALSE(str_state.created);
  const auto run = str_fixture::read(grid{}, free_file, {1, false, [] {
                                                           sim::STR_DEALLOCATE();
                                                           EXPECT_FALSE(str_state.reach_values.allocated());
                                                           sim::STR_DEALLOCATE();
                                                         }});
  EXPECT_FALSE(run.stopped) << run.stop_text;
}

}  // namespace
