// Stream variants of the blind trial, one edit per copy of the stream and
// lake examples: a channel value so large that the depth iteration or the
// reach's budget row overflows stops naming the line that holds the value
// (not the segment's first line nor the reach record); and a lake releasing
// into a wide channel, whose stage the lake's Newton iteration finds from an
// outflow kept in single precision.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"
#include "simulator_run.h"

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
      // ICALC 0: the width of the upstream end (line 21); the reach's budget
      // row is what overflows.
      {"ICALC 0 upstream width of 3e38", "simulator_stream", "stream",
       {segment_records("1 0 0 0 300.0 0.0 0.0 0.0\n3e38 0.5\n5.0 0.5\n2 0 0 1 0 40.0 0.0 0.0 0.0\n5.0 0.5\n5.0 0.5\n")},
       "stream.sfr", {"NON-FINITE RESULT: SFR STREAM LOSS OF SEGMENT 1 REACH 1", sfr_line(21)}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

// The lake example (one lake over column 11, stage 12) with segment 1
// (six reaches of width 10) carrying 500 into the lake and segment 2 (six
// reaches of width 10, ICALC 1) taking its flow from the lake through its
// stage-outflow tables; MXITER 5000 and the head closure given.
std::vector<file_edit> lake_releasing_into_a_wide_channel(const std::string& closure) {
  std::ostringstream sfr;
  sfr << "REACHINPUT\n12 2 0 0 1.0 0.0001 50 0 1\n";
  for (int r = 0; r < 6; ++r)
    sfr << "1 1 " << 5 + r << " 1 " << r + 1 << " 100.0 " << 12.6 - 0.1 * r << " 0.001 1.0 0.2\n";
  for (int r = 0; r < 6; ++r)
    sfr << "1 1 " << 12 + r << " 2 " << r + 1 << " 100.0 " << 11.5 - 0.2 * r << " 0.002 1.0 0.2\n";
  sfr << "2 0 0\n1 1 -1 0 500 0 0 0 0.03\n10.0\n10.0\n2 1 0 -1 0.0 0 0 0 0.03\n10.0\n10.0\n";
  return {{"lake.nam", "DATA 71 lake.gage71", "DATA 71 lake.gage71\nSFR 60 ../simulator_lake/lake.sfr"},
          {"lake.sms", "1E-08 1E-10 300 500", closure + " 1E-10 5000 500"},
          {"lake.sfr", "", sfr.str()}};
}

TEST(BadInputLastPassStreams2, LakeReleasingIntoAWideChannelMeetsTheClosureItsOutflowResolves) {
  // The lake's stage is found each outer iteration by a Newton iteration on
  // its balance, with the outflow into segment 2 looked up in the
  // segment's tables and kept in single precision. At 258 that outflow
  // moves in steps of 3e-5, which against the lake's conductance and the
  // outflow's slope (some 240 together) is a stage step of about 1e-7: the
  // head beneath the lake then cycles every three outer iterations between
  // changes of 1.9e-8 and 5.5e-8. A head closure of 1e-8 asks for more than
  // that outflow resolves and ends in the stop for a run that did not
  // converge; 1e-7 converges with a closed budget.
  {
    SCOPED_TRACE("HCLOSE 1e-8");
    temp_folder folder;
    const sim_test::variant_run run =
        sim_test::run_example_variant(folder, "simulator_lake", "lake", lake_releasing_into_a_wide_channel("1E-08"));
    ASSERT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_NE(run.console.find("Failure to converge"), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find("FAILED TO CONVERGE IN TIME STEP  1 OF STRESS PERIOD    1"), std::string::npos);
    EXPECT_TRUE(run.changed_inputs.empty());
  }
  {
    SCOPED_TRACE("HCLOSE 1e-7");
    temp_folder folder;
    const sim_test::variant_run run =
        sim_test::run_example_variant(folder, "simulator_lake", "lake", lake_releasing_into_a_wide_channel("1E-07"));
    sim_test::expect_clean_run(run);
    const std::vector<double> percent =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    ASSERT_EQ(percent.size(), 2u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

}  // namespace
