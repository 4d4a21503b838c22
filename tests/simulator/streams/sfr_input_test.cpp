// The allocate-and-read phase: the list-file echo of the file head, the
// option lines, the reach records on both grid kinds, the turn-off rules
// and the stops of the input checks.

#include <gtest/gtest.h>

#include <string>

#include "sfr_fixture.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sfr_fixture::grid;
using sfr_fixture::lines_from;
using sim::sfr_state;

// Two reaches of 100 and 300 in cells (2, 3, 4) and (2, 3, 5), one segment
// (ICALC 1), no options.
const std::string minimal_reaches = "2 3 4 1 1 100.0\n2 3 5 1 2 300.0\n";
const std::string icalc1_segment =
    "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";

std::string minimal_file(const std::string& dimension_line = "2 1 0 0 1.0 0.0001 0 0") {
  return dimension_line + "\n" + minimal_reaches + icalc1_segment;
}

TEST(SfrInput, MinimalFileEchoesItsHead) {
  const auto run = sfr_fixture::read(grid{}, minimal_file());
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const std::string expected =
      " \n"
      " SFR7 -- STREAMFLOW ROUTING PACKAGE, VERSION 7.1.03, 2010-12-28\n"
      "         INPUT READ FROM UNIT  30\n"
      " No named parameters\n"
      " Segment information will not be \n"
      " read by reach\n"
      " No named parameters\n"
      " No specifed inflow files\n"
      "\n"
      "\n"
      " NUMBER OF STREAM REACHES IS    2\n"
      "\n"
      " NUMBER OF STREAM SEGMENTS IS    1\n"
      "\n"
      " NUMBER OF STREAM PARAMETERS IS    0\n"
      "\n"
      " NUMBER OF STREAM SEGMENTS DEFINED USING PARAMETERS IS    0\n"
      "\n"
      " MAXIMUM ERROR FOR STREAM LEAKAGE RATES IS  1.00E-04\n"
      "\n"
      " CONSTANT FOR MANNINGS EQUATION IS  1.0000E+00\n";
  EXPECT_NE(run.list_file.find(expected), std::string::npos) << run.list_file;
  // The reach listing (L1) of the layered grid: layer, row, column,
  // segment, reach, length.
  EXPECT_NE(run.list_file.find("      2      3      4       1        1    1.0000E+02\n"), std::string::npos)
      << run.list_file;
  EXPECT_EQ(sfr_state.reach_location(6, 1), 244);  // 4 + 20 x (3 - 1) + 200 x (2 - 1)
  EXPECT_EQ(sfr_state.reach_location(1, 2), 2);
  EXPECT_FLOAT_EQ(sfr_state.segment_data(1, 1), 400.0f);
  EXPECT_EQ(sfr_state.segment_flags(4, 1), 2);
}

}  // namespace
