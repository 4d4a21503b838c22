// Stream segment values and gage records that stop the run, one edit per copy
// of the stream example: each stop names the line that holds the value at
// fault (a cross section's x or z line, a rating table's flow, depth or
// width line, the segment end whose unsaturated value is out of range), not
// the segment's first line nor the line read last; and a gage's output unit
// must be a file of the gage's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;
using sim_test::variant_case;

// The example's segment records (lines 20 to 25).
constexpr const char* segments =
    "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";

// Segment 1 (from line 20) in the given records, segment 2 kept as it is.
file_edit first_segment(const std::string& records) {
  return {"stream.sfr", segments, records + "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n"};
}

// The stream file with ISFROPT 5 (unsaturated values at the segment ends,
// reach records of a length alone): segment 1 of ICALC 1 with the given
// upstream (line 21) and downstream (line 22) records, or `first` in place
// of its three records.
file_edit unsaturated_ends(const std::string& upstream, const std::string& downstream,
                           const std::string& first = "") {
  std::string text = "# A stream with unsaturated flow beneath it\nREACHINPUT\n15 2 0 0 1.0 0.0001 50 -50 5 10 10 30\n";
  for (int r = 1; r <= 11; ++r)
    text += "1 " + std::to_string(r) + " 8 1 " + std::to_string(r) + " 50.0\n";
  for (int r = 1; r <= 4; ++r) text += "1 11 " + std::to_string(8 + r) + " 2 " + std::to_string(r) + " 50.0\n";
  text += "2 0 0\n";
  text += first.empty() ? "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n" + upstream + "\n" + downstream + "\n" : first;
  text += "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n0.2 1.0 8.45 2.0 0.3 0.2 3.5 0.5\n0.2 1.0 8.05 2.0 0.3 0.2 3.5 0.5\n";
  return {"stream.sfr", "", text};
}

std::vector<file_edit> with(std::vector<file_edit> edits, const file_edit& more) {
  edits.push_back(more);
  return edits;
}

std::string sfr_line(int line) {
  return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"../simulator_stream/stream.sfr\"";
}

TEST(BadInputLastPassSfrinput, SegmentValuesNameTheirOwnLine) {
  const std::string eight_point = "1 2 0 0 300.0 0.0 0.0 0.0 0.03 0.05\n";
  const std::string table = "1 4 0 0 4 300.0 0.0 0.0 0.0\n";
  const std::vector<variant_case> cases = {
      // ICALC 2 with ISFROPT 1: no end records, x on line 21, z on 22.
      {"cross section whose first x is 0.001", "simulator_stream", "stream",
       {first_segment(eight_point + "0.001 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n")}, "stream.sfr",
       {"SECTION FOR STREAM SEGMENT      1 DOES NOT BEGIN WITH ZERO FOR FIRST VALUE", sfr_line(21)}},
      {"cross section with a negative x", "simulator_stream", "stream",
       {first_segment(eight_point + "0 2 -4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n")}, "stream.sfr",
       {"STREAM SEGMENT      1 HAS A NEGATIVE X DISTANCE FOR POINT     3", sfr_line(21)}},
      {"cross section with a negative z", "simulator_stream", "stream",
       {first_segment(eight_point + "0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 -3\n")}, "stream.sfr",
       {"STREAM SEGMENT      1 HAS A NEGATIVE Z DISTANCE FOR POINT    16", sfr_line(22)}},
      {"cross section x running on over two lines", "simulator_stream", "stream",
       {first_segment(eight_point + "0 2 4 5\n7 -8 10 12\n3 2 1 0 0 1 2 3\n")}, "stream.sfr",
       {"STREAM SEGMENT      1 HAS A NEGATIVE X DISTANCE FOR POINT     6", sfr_line(22)}},
      {"bank roughness of 0", "simulator_stream", "stream",
       {first_segment("1 2 0 0 300.0 0.0 0.0 0.0\n0.03 0\n0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n")}, "stream.sfr",
       {"ROUGHNESS COEFFICIENT FOR BANK WHEN ICALC =2 IS LESS THAN OR EQUAL TO ZERO", sfr_line(21)}},
      // ICALC 4: flows on line 21, depths on 22, widths on 23.
      {"rating table whose flows fall", "simulator_stream", "stream",
       {first_segment(table + "1 100 10 1000\n0.1 1 2 3\n2 10 15 20\n")}, "stream.sfr",
       {"SEGMENT NUMBER      1HAS SPECIFIED FLOW VALUE OF   1.00E+01 IN LOCATION     3", sfr_line(21)}},
      {"rating table whose depths fall", "simulator_stream", "stream",
       {first_segment(table + "1 10 100 1000\n0.1 1 0.5 3\n2 10 15 20\n")}, "stream.sfr",
       {"SEGMENT NUMBER      1HAS SPECIFIED DEPTH VALUE OF   5.00E-01 IN LOCATION     3", sfr_line(22)}},
      {"rating table width of 0", "simulator_stream", "stream",
       {first_segment(table + "1 10 100 1000\n0.1 1 2 3\n2 10 0 20\n")}, "stream.sfr",
       {"WDTHTAB", "LOCATION 3 OF THE TABLE OF SEGMENT 1", sfr_line(23)}},
      {"rating table of one point", "simulator_stream", "stream",
       {first_segment("1 4 0 0 1 300.0 0.0 0.0 0.0\n1\n0.1\n2\n")}, "stream.sfr",
       {"STREAMFLOW WITH STREAM DEPTH AND WIDTH FOR SEGMENT      1 IS LESS THAN TWO", sfr_line(20)}},
      // ISFROPT 5: the unsaturated values at the ends (lines 21 and 22).
      // A reach's value lies between the ends': out of range at both ends,
      // the upstream one is named; at the downstream end alone, that one.
      {"unsaturated Brooks-Corey exponent of 0 at both ends", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0.3 0.2 0 0.5", "0.2 1.0 8.375 5.0 0.3 0.2 0 0.5")}, "stream.sfr",
       {"EPS", "SEGMENT 1 REACH 1", sfr_line(21)}},
      {"unsaturated vertical conductivity far below 0 downstream", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0.3 0.2 3.5 0.5", "0.2 1.0 8.375 5.0 0.3 0.2 3.5 -20")}, "stream.sfr",
       {"UHC", "SEGMENT 1 REACH 1", sfr_line(22)}},
      {"unsaturated vertical conductivity of 0 at both ends", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0.3 0.2 3.5 0", "0.2 1.0 8.375 5.0 0.3 0.2 3.5 0")}, "stream.sfr",
       {"UHC", "SEGMENT 1 REACH 1", sfr_line(21)}},
      // In a steady model the residual content is 0.
      {"saturated water content of 0 at both ends", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0 0 3.5 0.5", "0.2 1.0 8.375 5.0 0 0 3.5 0.5")}, "stream.sfr",
       {"RESIDUAL WATER CONTENT IS EQUAL OR GREATER THAN SATURATED WATER CONTENT", sfr_line(21)}},
      {"initial water content above the saturated one downstream", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0.3 0.2 3.5 0.5", "0.2 1.0 8.375 5.0 0.3 0.9 3.5 0.5")},
       "stream.sfr", {"INITIAL WATER CONTENT IS GREATER THAN SATURATED WATER CONTENT", sfr_line(22)}},
      // Values of the ends checked right after the downstream record: the
      // upstream end's own line.
      {"ICALC 1 width of 0 upstream", "simulator_stream", "stream",
       {first_segment("1 1 0 0 300.0 0.0 0.0 0.0 0.03\n0\n5.0\n")}, "stream.sfr",
       {"WIDTH1", "THE UPSTREAM END OF SEGMENT 1", sfr_line(21)}},
      {"ISFROPT 5 streambed conductivity below 0 upstream", "simulator_stream", "stream",
       {unsaturated_ends("-0.2 1.0 11.125 5.0 0.3 0.2 3.5 0.5", "0.2 1.0 8.375 5.0 0.3 0.2 3.5 0.5")},
       "stream.sfr", {"HCOND1", "THE UPSTREAM END OF SEGMENT 1", sfr_line(21)}},
      {"ISFROPT 5 downstream streambed above the upstream one", "simulator_stream", "stream",
       {unsaturated_ends("0.2 1.0 11.125 5.0 0.3 0.2 3.5 0.5", "0.2 1.0 11.5 5.0 0.3 0.2 3.5 0.5")},
       "stream.sfr",
       {"SLOPE IS ZERO OR NEGATIVE FOR SEGMENT No.    1",
        "THE UPSTREAM ELEVATION WAS READ AT LINE 21 OF FILE \"../simulator_stream/stream.sfr\"", sfr_line(22)}},
      // Read by the first record; checked with the whole period.
      {"ICALC 3 depth exponent of 0 with the ends after it", "simulator_stream", "stream",
       {unsaturated_ends("", "", "1 3 0 0 300.0 0.0 0.0 0.0 0.3 0 3.8 0.26\n0.2 1.0 11.125\n0.2 1.0 8.375\n")},
       "stream.sfr", {"FDPTH", "SEGMENT 1", sfr_line(20)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

// A segment's values given again in a later stress period are named at
// their lines there.
TEST(BadInputLastPassSfrinput, LaterPeriodValuesNameTheirOwnLine) {
  const std::vector<file_edit> two_periods = {
      {"stream.dis", "1 11 15 1 4 2", "1 11 15 2 4 2"},
      {"stream.dis", "36500 1 1 SS", "36500 1 1 SS\n36500 1 1 SS"},
      {"stream.chd", "1 11 15 8 8\n", "1 11 15 8 8\n-1 0\n"}};
  const std::string period_two = "2 0 0\n1 2 0 0 300.0 0.0 0.0 0.0 0.03 0.05\n";
  const std::vector<variant_case> cases = {
      {"cross section of period 2 whose first x is 0.001", "simulator_stream", "stream",
       with(two_periods, {"stream.sfr", "2.0\n2.0\n",
                          "2.0\n2.0\n" + period_two + "0.001 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n"
                          "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n"}),
       "stream.sfr", {"DOES NOT BEGIN WITH ZERO FOR FIRST VALUE", sfr_line(28)}},
      {"channel width of 0 in period 2", "simulator_stream", "stream",
       with(two_periods, {"stream.sfr", "2.0\n2.0\n",
                          "2.0\n2.0\n2 0 0\n1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n0\n"
                          "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n"}),
       "stream.sfr", {"WIDTH2", "THE DOWNSTREAM END OF SEGMENT 1", sfr_line(29)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

// Segment records of a parameter (ISFROPT 0): a value copied onto the
// segment when an instance is activated names its line in the parameter's
// records; a conductivity out of range only for the parameter's value names
// the parameter's definition line (18).
file_edit parameter_file(const std::string& definition, const std::string& section_x,
                         const std::string& downstream_two) {
  std::string text = "# A stream of one parameter\n15 2 1 2 1.0 0.0001 50 -50\n";
  for (int r = 1; r <= 11; ++r) text += "1 " + std::to_string(r) + " 8 1 " + std::to_string(r) + " 50.0\n";
  for (int r = 1; r <= 4; ++r) text += "1 11 " + std::to_string(8 + r) + " 2 " + std::to_string(r) + " 50.0\n";
  text += definition + "\n1 2 0 0 300.0 0.0 0.0 0.0 0.03 0.05\n0.2 1.0 11.125\n0.2 1.0 8.375\n" + section_x +
          "\n3 2 1 0 0 1 2 3\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n0.2 1.0 8.45 2.0\n" + downstream_two +
          "\n0 0 0 1\nPAR1\n";
  return {"stream.sfr", "", text};
}

TEST(BadInputLastPassSfrinput, ParameterValuesNameTheirOwnLine) {
  const std::string x = "0 2 4 5 7 8 10 12", down = "0.2 1.0 8.05 2.0";
  const std::vector<variant_case> cases = {
      {"parameter cross section whose first x is 0.001", "simulator_stream", "stream",
       {parameter_file("PAR1 SFR 1.0 2", "0.001 2 4 5 7 8 10 12", down)}, "stream.sfr",
       {"DOES NOT BEGIN WITH ZERO FOR FIRST VALUE", sfr_line(22)}},
      {"parameter conductivity factor below 0", "simulator_stream", "stream",
       {parameter_file("PAR1 SFR 1.0 2", x, "-0.2 1.0 8.05 2.0")}, "stream.sfr",
       {"HCOND2 OF THE DOWNSTREAM END OF SEGMENT 2 IS -0.200000", sfr_line(26)}},
      {"parameter value below 0", "simulator_stream", "stream", {parameter_file("PAR1 SFR -1.0 2", x, down)},
       "stream.sfr", {"HCOND1 OF THE UPSTREAM END OF SEGMENT 1 IS -0.200000", sfr_line(18)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

TEST(BadInputLastPassSfrinput, GageRecordsNameTheirLines) {
  const std::vector<variant_case> cases = {
      {"gage on segment 0", "simulator_stream", "stream", {{"stream.gage", "1 11 71 1", "0 1 71 1"}},
       "stream.gage",
       {"*** ERROR *** Expected non-zero value for segment no.",
        "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator_stream/stream.gage\""}},
      // Two gages' lines would interleave in one file.
      {"two gages on one unit", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 71 5"}},
       "stream.gage",
       {"GAGE 2: UNIT 71 IS ALSO THE UNIT OF GAGE 1 (LINE 2 OF FILE \"../simulator_stream/stream.gage\" (UNIT "
        "64)); A GAGE WRITES ITS LINES TO A FILE OF ITS OWN",
        "LAST READ: LINE 3 OF FILE \"../simulator_stream/stream.gage\""}},
      // Another package's text results would interleave with the gage's.
      {"gage on the unit of the stream listing", "simulator_stream", "stream",
       {{"stream.sfr", "50 -50 1\n", "50 72 1\n"}}, "stream.gage",
       {"GAGE 2: UNIT 72 IS THE UNIT OF THE STREAM LISTING (SFR ISTCB2) (LINE 3 OF FILE "
        "\"../simulator_stream/stream.sfr\" (UNIT 60)); A GAGE WRITES ITS LINES TO A FILE OF ITS OWN",
        "LAST READ: LINE 3 OF FILE \"../simulator_stream/stream.gage\""}},
      {"gage on the unit of heads saved as text", "simulator_stream", "stream",
       {{"stream.oc", "HEAD SAVE UNIT 51", "HEAD SAVE FORMAT (10G12.4)\nHEAD SAVE UNIT 71"}}, "stream.gage",
       {"GAGE 1: UNIT 71 IS THE UNIT OF THE HEADS OUTPUT CONTROL SAVES (LINE 2 OF FILE "
        "\"../simulator_stream/stream.oc\" (UNIT 15)); A GAGE WRITES ITS LINES TO A FILE OF ITS OWN",
        "LAST READ: LINE 2 OF FILE \"../simulator_stream/stream.gage\""}},
      {"gage on the stream input file", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 60 5"}},
       "stream.gage", {"GAGE 2: UNIT 60 IS NOT OPEN AS A TEXT FILE FOR WRITING"}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

}  // namespace
