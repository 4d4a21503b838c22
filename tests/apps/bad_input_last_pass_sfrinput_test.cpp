// Stream segment values and gage records that stop the run, one edit per copy
// of the stream example: each stop names the line that holds the value at
// fault (a cross section's x or z line, a rating table's flow, depth or
// width line, the segment end whose unsaturated value is out of range), not
// the segment's first line nor the line read last; and a gage's output unit
// must be a text file open for writing, named at the line that gives it.
// Gages may share their unit with each other, with the list file and with
// other text results: their lines go there in gage order. An OUTTYPE with
// no form of its own is no fault: the gage's file gets its identification
// line (and a stream gage's 6 to 8 under transport its notice) and no data.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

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
      // A unit that cannot take the lines is named at the line that gives
      // it, also when the record runs on to a further line.
      {"gage on a unit with no file", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 73 5"}},
       "stream.gage",
       {"GAGE 2: UNIT 73 IS NOT OPEN AS A TEXT FILE FOR WRITING (UNIT 73 (NOT OPEN))",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator_stream/stream.gage\""}},
      {"gage on the unit of the binary budget file", "simulator_stream", "stream",
       {{"stream.gage", "2 1 72 5", "2 1\n50 5"}}, "stream.gage",
       {"GAGE 2: UNIT 50 IS NOT OPEN AS A TEXT FILE FOR WRITING",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator_stream/stream.gage\""}},
      {"gage on the stream input file", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 60 5"}},
       "stream.gage", {"GAGE 2: UNIT 60 IS NOT OPEN AS A TEXT FILE FOR WRITING"}},
  };
  for (const variant_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_stop(run, c.file, c.reasons);
    EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  }
}

// ---- Gages that share a unit ------------------------------------------------

// A line of a gage file's head as its layout gives it: each piece n blanks
// and then its text.
std::string layout(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string line;
  for (const auto& [blanks, text] : pieces) line += std::string(static_cast<std::size_t>(blanks), ' ') + text;
  return line;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// The lines of `wanted` in `lines` in their order (others may come between
// them): "" when they are, else the first one missing.
std::string missing_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    if (at == lines.size()) return w;
    ++at;
  }
  return {};
}

// The heads of the stream example's two gages, by the identification line
// and header layouts: gage 1 on reach 11 of segment 1 (layer 1, row 11,
// column 8) with OUTTYPE 1, gage 2 on reach 1 of segment 2 (row 11, column
// 9), the head of the diversion from segment 1 with IPRIOR 0, with OUTTYPE 5.
const std::vector<std::string> stream_gage_1_head = {
    " \"GAGE No.  1:  K,I,J Coord. =   1, 11,  8;  STREAM SEGMENT =   1;  REACH =  11 \"",
    layout({{5, "\"DATA: Time"}, {11, "Stage"}, {12, "Flow"}, {11, "Depth"}, {11, "Width"}, {6, "Midpt-Flow"},
            {9, "Precip."}, {14, "ET"}, {10, "Runoff\""}})};
const std::vector<std::string> stream_gage_2_head = {
    " \"GAGE No.  2:  K,I,J Coord. =   1, 11,  9;  STREAM SEGMENT =   2;  REACH =   1 \"",
    " \"STREAM SEGMENT   2 IS DIVERTED FROM SEGMENT   1 DIVERSION TYPE IS IPRIOR OF   0 \"",
    layout({{5, "\"DATA: Time"}, {11, "Stage"}, {7, "Max.-Rate"}, {3, "Rate-Diverted"}, {3, "Upstream-Flow"},
            {1, "\""}})};
// The lake example's gage on lake 1, OUTTYPE 1 without the unsaturated zone.
const std::vector<std::string> lake_gage_head = {
    " \"GAGE No.  1:  Lake No. =   1 \"",
    layout({{4, "\"DATA: Time"}, {7, "Stage(H)"}, {9, "Volume"}, {8, "Precip."}, {10, "Evap."}, {9, "Runoff"},
            {7, "GW-Inflw"}, {6, "GW-Outflw"}, {7, "SW-Inflw"}, {6, "SW-Outflw"}, {5, "Withdrawal"},
            {5, "Lake-Inflx"}, {4, "Total-Cond."}, {4, "Percent-Err"}, {1, "\""}})};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of a gage file of the example as it is, each gage on its own
// unit.
std::vector<std::string> own_gage_file(const temp_folder& plain, const std::string& file) {
  return lines_of(sim_test::read_whole_file(plain.path() / "out" / file));
}

TEST(BadInputLastPassSfrinput, GagesShareAUnitWithEachOtherAndWithOtherTextResults) {
  // The examples as they are: every gage on a file of its own, as reference.
  temp_folder stream_plain, lake_plain;
  ASSERT_EQ(sim_test::run_example_variant(stream_plain, "simulator_stream", "stream", {}).status, 0);
  ASSERT_EQ(sim_test::run_example_variant(lake_plain, "simulator_lake", "lake", {}).status, 0);
  const std::vector<std::string> own_1 = own_gage_file(stream_plain, "stream.gage71");
  const std::vector<std::string> own_2 = own_gage_file(stream_plain, "stream.gage72");
  const std::vector<std::string> own_lake = own_gage_file(lake_plain, "lake.gage71");
  // One steady step: the head and one line of data each; the lake gage
  // starts with its initial line.
  ASSERT_EQ(own_1, joined(stream_gage_1_head, {own_1.back()}));
  ASSERT_EQ(own_2, joined(stream_gage_2_head, {own_2.back()}));
  ASSERT_EQ(own_lake.size(), 4u);
  ASSERT_EQ(std::vector<std::string>(own_lake.begin(), own_lake.begin() + 2), lake_gage_head);

  struct sharing_case {
    std::string title, example, name;
    std::vector<file_edit> edits;
    std::string file;                 // the shared file, in "out" ("" for the list file)
    std::vector<std::string> lines;   // its gage lines, in order
    std::vector<std::string> others;  // texts of the other results it holds
    int other_lines = -1;             // lines of the other results, when known (0: the gage lines alone)
  };
  const std::vector<sharing_case> cases = {
      // Both heads in gage order, then each step's lines in gage order.
      {"two gages on one unit", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 71 5"}},
       "stream.gage71", joined(joined(stream_gage_1_head, stream_gage_2_head), {own_1.back(), own_2.back()}), {},
       0},
      {"gage on the unit of the stream listing", "simulator_stream", "stream",
       {{"stream.sfr", "50 -50 1\n", "50 72 1\n"}}, "stream.gage72", joined(stream_gage_2_head, {own_2.back()}),
       {" STREAM LISTING     PERIOD      1   STEP        1"}},
      // The heads of 11 rows of 15 columns, 10 values a line: 22 lines.
      {"gage on the unit of heads saved as text", "simulator_stream", "stream",
       {{"stream.oc", "HEAD SAVE UNIT 51", "HEAD SAVE FORMAT (10G12.4)\nHEAD SAVE UNIT 71"}}, "stream.gage71",
       joined(stream_gage_1_head, {own_1.back()}), {}, 22},
      {"lake gage on the list file's unit", "simulator_lake", "lake", {{"lake.gage", "-1 -71 1", "-1 -7 1"}}, "",
       own_lake, {"VOLUMETRIC BUDGET"}},
  };
  for (const sharing_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_run(run);
    const std::string text =
        c.file.empty() ? run.list_file : sim_test::read_whole_file(folder.path() / "out" / c.file);
    const std::vector<std::string> lines = lines_of(text);
    if (c.other_lines == 0) {
      EXPECT_EQ(lines, c.lines);
    } else {
      EXPECT_EQ(missing_in_order(lines, c.lines), "") << text;
    }
    if (c.other_lines > 0) {
      EXPECT_EQ(lines.size(), c.lines.size() + static_cast<std::size_t>(c.other_lines)) << text;
    }
    for (const std::string& other : c.others) EXPECT_NE(text.find(other), std::string::npos) << other << "\n" << text;
  }
}

// ---- OUTTYPE values without a form of their own -----------------------------

// The transport package added to the stream example: one species, and the
// inflow, runoff and precipitation concentrations of each segment (segment
// 2, a diversion, takes no inflow concentration).
std::vector<file_edit> stream_with_transport(const std::string& gage_record) {
  return {{"stream.nam", "DATA 72 stream.gage72\n", "DATA 72 stream.gage72\nBCT 26 ../simulator_stream/stream.bct\n"},
          {"stream.bct", "", "1 0 1 1 1 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 0.25\nCONSTANT 0.0\n"
                             "CONSTANT 0.0\n"},
          {"stream.sfr", "5.0\n5.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n",
           "5.0\n5.0\n1.0 0.0 0.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n0.0 0.0\n"},
          {"stream.gage", "2 1 72 5", gage_record}};
}

TEST(BadInputLastPassSfrinput, AnOuttypeWithoutAFormGivesTheIdentificationLineAndNoData) {
  temp_folder stream_plain;
  ASSERT_EQ(sim_test::run_example_variant(stream_plain, "simulator_stream", "stream", {}).status, 0);
  const std::vector<std::string> own_1 = own_gage_file(stream_plain, "stream.gage71");
  ASSERT_EQ(own_1, joined(stream_gage_1_head, {own_1.back()}));

  const std::string lake_id = lake_gage_head[0], stream_2_id = stream_gage_2_head[0];
  // Under transport the stream gages write their heads and no data: gage 1
  // (OUTTYPE 1) the header of one solute.
  const std::vector<std::string> transport_gage_1 = {
      stream_gage_1_head[0],
      layout({{2, "\"DATA: Time"}, {9, "Stage"}, {11, "Flow"}, {10, "Depth"}, {10, "Width"}, {6, "Midpt-Flow"},
              {7, "Precip."}, {12, "ET"}, {10, "Runoff"}, {5, "Concentration\""}})};
  const std::vector<std::string> unsaturated_notice = {
      layout({{1, "\"****Warning: Gage"}, {1, "    2"}, {0, " was specified with an "},
              {0, "unsaturated flow option beneath stream."}}),
      layout({{1, "The transport process does not support unsaturated flow "},
              {0, "beneath streams, no output will be printed to gage."}})};
  struct outtype_case {
    std::string title, example, name;
    std::vector<file_edit> edits;
    std::string file;                   // the gage's file, in "out"
    std::vector<std::string> lines;     // all of it
    std::string listed;                 // the gage's line of the list file's echo
    std::vector<std::string> gage_1;    // the stream example's other gage file ("" when not checked)
  };
  const std::vector<outtype_case> cases = {
      {"lake gage of OUTTYPE 5", "simulator_lake", "lake", {{"lake.gage", "-1 -71 1", "-1 -71 5"}}, "lake.gage71",
       {lake_id}, "       1      -1     -71       5", {}},
      {"lake gage of OUTTYPE -1", "simulator_lake", "lake", {{"lake.gage", "-1 -71 1", "-1 -71 -1"}},
       "lake.gage71", {lake_id}, "       1      -1     -71      -1", {}},
      {"stream gage of OUTTYPE 8", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 72 8"}},
       "stream.gage72", {stream_2_id}, "       2       2       1      72       8", own_1},
      {"stream gage of OUTTYPE 9", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 72 9"}},
       "stream.gage72", {stream_2_id}, "       2       2       1      72       9", own_1},
      {"stream gage of OUTTYPE -2", "simulator_stream", "stream", {{"stream.gage", "2 1 72 5", "2 1 72 -2"}},
       "stream.gage72", {stream_2_id}, "       2       2       1      72      -2", own_1},
      {"stream gage of OUTTYPE 8 with transport", "simulator_stream", "stream", stream_with_transport("2 1 72 8"),
       "stream.gage72", joined({stream_2_id}, unsaturated_notice), "       2       2       1      72       8",
       transport_gage_1},
      {"stream gage of OUTTYPE 9 with transport", "simulator_stream", "stream", stream_with_transport("2 1 72 9"),
       "stream.gage72", {stream_2_id}, "       2       2       1      72       9", transport_gage_1},
  };
  for (const outtype_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_run(run);
    EXPECT_EQ(own_gage_file(folder, c.file), c.lines);
    EXPECT_NE(run.list_file.find("\n" + c.listed + "\n"), std::string::npos) << run.list_file;
    if (!c.gage_1.empty()) {
      EXPECT_EQ(own_gage_file(folder, "stream.gage71"), c.gage_1);
    }
  }
}

}  // namespace
