// Option lines, the first and later periods' segment input, reach values
// interpolated from the segment ends, the segment listing, the land-surface
// mode of diversions and parameter instances.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sfr_fixture::grid;
using sim::sfr_state;

const std::string two_reaches = "1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n";
const std::string icalc1_ends = "2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";
const std::string icalc1 = "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n" + icalc1_ends;

struct option_case {
  const char* name;
  std::string sfr;
  std::vector<std::string> expected;  // list-file fragments
  std::function<void()> check;        // state after the run
  bool stops = false;
};

TEST(SfrOptions, OptionLinesAndDimensionWords) {
  const std::vector<option_case> cases = {
      {"REACHINPUT TRANSROUTE, ISFROPT 0: routing flag is word 10",
       "REACHINPUT TRANSROUTE\n2 1 0 0 1.0 0.0001 0 0 0 1 2 0.5 0.001\n" + two_reaches + icalc1,
       {" Some stream information will be read by reach. This option replaces NSTRM<0\n No named parameters\n",
        " TRANSIENT STREAMFLOW ROUTING IS ACTIVE"},
       [] {
         EXPECT_EQ(sfr_state.transient_routing_flag, 1);
         EXPECT_EQ(sfr_state.routing_substeps, 2);
         EXPECT_FLOAT_EQ(sfr_state.routing_weight, 0.5f);
         EXPECT_FLOAT_EQ(sfr_state.routing_flow_tolerance, 0.001f);
         EXPECT_EQ(sfr_state.routing_stage.extent2(), 2);
       }},
      {"REACHINPUT TRANSROUTE, ISFROPT 4: routing flag is word 13",
       "REACHINPUT TRANSROUTE\n2 1 0 0 1.0 0.0001 0 0 4 3 2 1 1 3 0.5 1.0E-8\n" + two_reaches +
           "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0 0.40 0.2 3.5\n1.0 1.0 6.0 20.0 0.30 0.15 3.5\n",
       {" OPTION FOR UNSATURATED FLOW BENEATH STREAMBEDS IS ACTIVE "},
       [] {
         EXPECT_EQ(sfr_state.routing_substeps, 3);
         EXPECT_FLOAT_EQ(sfr_state.routing_flow_tolerance, 1.0e-6f);  // raised to the floor
         EXPECT_EQ(sfr_state.unsat_flag, 1);
         EXPECT_EQ(sfr_state.wave_capacity, 6);  // 2 columns x 1 set x 3 waves
         EXPECT_EQ(sfr_state.wave_depth.extent1(), 6);
         // Midpoints 50 and 250 of 400 between 0.40 and 0.30.
         EXPECT_NEAR(sfr_state.unsat_saturated_content(1), 0.3875, 1e-6);
         EXPECT_NEAR(sfr_state.unsat_saturated_content(2), 0.3375, 1e-6);
         EXPECT_EQ(sfr_state.unsat_residual_content(1), 0.0);  // steady simulation
       }},
      {"TRANSROUTE alone is no option word", "TRANSROUTE\n2 1 0 0 1.0 0.0001 0 0\n",
       {"ERROR CONVERTING \"TRANSROUTE\" TO AN INTEGER"}, {}, true},
      {"negative NSTRM selects the alternate words", "-2 1 0 0 1.0 0.0001 0 0 0\n" + two_reaches + icalc1,
       {" Segment information will not be \n read by reach\n"},
       [] {
         EXPECT_EQ(sfr_state.NSTRM, 2);
         EXPECT_EQ(sfr_state.ISFROPT, 0);
       }},
      {"TABFILES 0 5", "TABFILES 0 5\n2 1 0 0 1.0 0.0001 0 0\n" + two_reaches + icalc1,
       {"          0 Specifed inflow files will be read with a maximum of          5 row entries per file"},
       [] {
         EXPECT_EQ(sfr_state.tabular_inflow_count, 0);
         EXPECT_EQ(sfr_state.tabular_inflow_times.extent1(), 1);
         EXPECT_EQ(sfr_state.tabular_inflow_times.extent2(), 1);
       }},
      {"ISFROPT 3 without trailing waves (M17), reach tables by NSTRM",
       "-2 1 0 0 1.0 0.0001 0 0 3 0 2 2\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0 0.31 0.2 3.5 0.5\n"
       "1 3 5 1 2 300.0 19.0 0.01 1.0 2.0 0.32 0.2 3.5 0.6\n1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n",
       {" VERTICAL FLOW THROUGH UNSATURATED ZONE IS ACTIVE AND NUMBER OF TRAILING WAVES IS ZERO--  RESETTING "
        "UNSATURATED FLOW TO BE INACTIVE "},
       [] {
         EXPECT_EQ(sfr_state.unsat_flag, 0);
         EXPECT_EQ(sfr_state.wave_capacity, 1);
         EXPECT_EQ(sfr_state.unsat_column_count, 1);
         EXPECT_EQ(sfr_state.unsat_profile_points, 1);
         EXPECT_NEAR(sfr_state.unsat_saturated_content(2), 0.32, 1e-12);
         EXPECT_FLOAT_EQ(sfr_state.unsat_vertical_conductivity(2), 0.6f);
       }},
      {"DLEAK 0 (M18)", "2 1 0 0 1.0 0.0 0 0\n" + two_reaches + icalc1,
       {" MAXIMUM ERROR FOR STREAM LEAKAGE RATES IS  0.00E+00",
        " *** WARNING ***   DLEAK IS LESS THAN OR EQUAL TO ZERO --- DLEAK ASSIGNED A VALUE OF 0.0001"},
       [] { EXPECT_FLOAT_EQ(sfr_state.DLEAK, 0.0001f); }},
      {"NSS 0 turns the package off (M14)", "2 0 0 0 1.0 0.0001 0 0\n",
       {" NUMBER OF STREAM REACHES IS    2\n\n NUMBER OF STREAM SEGMENTS IS    0",
        " NO STREAM REACHES (NSTRM) AND/OR SEGMENTS (NSS)--\n\n SFR PACKAGE BEING TURNED OFF"},
       [] {
         EXPECT_EQ(sim::PACKAGE_UNITS(sim_test::STREAM_INPUT_ROW), 0);
         EXPECT_EQ(sfr_state.NSTRM, 0);
         EXPECT_EQ(sfr_state.NSS, 0);
         EXPECT_TRUE(sfr_state.reach_data.allocated());  // group A exists
         EXPECT_FALSE(sfr_state.group_b_created);
         EXPECT_FALSE(sfr_state.unsat_saturated_content.allocated());
       }},
      {"parameters without parameter segments (M15)", "2 1 1 0 1.0 0.0001 0 0\n",
       {" NO STREAM SEGMENTS DEFINED BY PARAMETERS--NSFRPAR GT ZERO AND NPARSEG LE ZERO"},
       [] { EXPECT_EQ(sim::PACKAGE_UNITS(sim_test::STREAM_INPUT_ROW), 0); }},
      {"budget unit echoed (M11)", "2 1 0 0 1.0 0.0001 40 0\n" + two_reaches + icalc1,
       {" FLOW TO AND FROM GROUND WATER FOR EACH STREAM REACH WILL BE SAVED ON UNIT 40"},
       [] { EXPECT_EQ(sfr_state.SFR_BUDGET_UNIT, 40); }},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = sfr_fixture::read(grid{}, c.sfr);
    EXPECT_EQ(run.stopped, c.stops) << run.stop_text << run.list_file;
    for (const std::string& e : c.expected) EXPECT_NE(run.list_file.find(e), std::string::npos) << e << "\n" << run.list_file;
    if (c.check) c.check();
  }
}

// ISFROPT 0, reaches of 100 and 300 (midpoints 50 and 250 of 400): tops
// 10 -> 6, thickness 1, K 2 -> 1, ICALC 1 widths 10 -> 20, runoff 40.
TEST(SfrPeriod, ReachValuesFromTheSegmentEnds) {
  const auto run = sfr_fixture::read(grid{}, "2 1 0 0 1.0 0.0001 0 0\n" + two_reaches + icalc1);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  struct expected_reach {
    float top, slope, k, width, conductance, runoff;
  };
  const expected_reach e[] = {{9.5f, 0.01f, 1.875f, 11.25f, 2109.375f, 10.0f},
                              {7.5f, 0.01f, 1.375f, 16.25f, 6703.125f, 30.0f}};
  for (int r = 1; r <= 2; ++r) {
    const expected_reach& x = e[r - 1];
    EXPECT_FLOAT_EQ(sfr_state.reach_data(3, r), x.top) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(2, r), x.slope) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(4, r), x.top - 1.0f) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(6, r), x.k) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(5, r), x.width) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(16, r), x.conductance) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(12, r), x.runoff) << r;
    EXPECT_FLOAT_EQ(sfr_state.reach_data(15, r), x.top) << r;  // ICALC 1: stage at the top
    EXPECT_FLOAT_EQ(sfr_state.reach_data(7, r), 1.0f) << r;
    EXPECT_DOUBLE_EQ(sfr_state.reach_head_old(r), 18.0) << r;
  }
  EXPECT_EQ(sfr_state.diversions_present, 0);
}

// NSS 3 with two records in period 1: the third segment is only warned
// about, and period 2's reuse line is read as the period line it is.
// The first stress period defines every segment: its line names 2 of the 3,
// and the records of all 3 are read (the smaller count is said). A file
// that holds only the 2 records runs into the next period's line and ends
// before the third record is complete.
TEST(SfrPeriod, FirstPeriodReadsTheRecordsOfEverySegment) {
  const std::string head = "3 3 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 100.0\n1 3 6 3 1 100.0\n2 0 0\n"
                           "1 1 2 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends + "2 1 0 0 0.0 0.0 0.0 0.0 0.03\n" +
                           icalc1_ends;
  const std::string warning = "     *** WARNING *** THE FIRST STRESS PERIOD NAMES      2 SEGMENTS, FEWER THAN NSS =      3\n"
                              "          THE RECORDS OF ALL NSS SEGMENTS ARE READ IN THE FIRST STRESS PERIOD\n";
  sfr_fixture::options o;
  o.periods = 2;
  const auto run = sfr_fixture::read(grid{}, head + "3 1 0 0 40.0 0.0 0.0 0.0 0.03\n" + icalc1_ends + "-1 0 0\n", o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_NE(run.list_file.find(warning), std::string::npos) << run.list_file;
  EXPECT_EQ(run.list_file.find("WERE NOT DEFINED"), std::string::npos);
  EXPECT_NE(run.list_file.find(" REUSING STREAM SEGMENT DATA FROM LAST STRESS PERIOD"), std::string::npos);
  for (int seg = 1; seg <= 3; ++seg) EXPECT_EQ(sfr_state.segment_definition_count(seg), 1) << seg;
  EXPECT_FLOAT_EQ(sfr_state.segment_data(2, 3), 40.0f);
  // Segment 1 flows into 2: 2 headwaters (1, 3), no diversion, 1 receiving.
  EXPECT_NE(run.list_file.find("                     2              0               1\n"), std::string::npos)
      << run.list_file;
  EXPECT_EQ(sfr_state.segment_flags(3, 1), 5);
  EXPECT_EQ(sfr_state.segment_flags(3, 2), 7);

  const auto short_file = sfr_fixture::read(grid{}, head + "-1 0 0\n", o);
  ASSERT_TRUE(short_file.stopped);
  EXPECT_NE(short_file.stop_text.find("END OF FILE ON UNIT 30 (FILE m.sfr)"), std::string::npos)
      << short_file.stop_text;
  EXPECT_NE(short_file.list_file.find(warning), std::string::npos);
}

// A first period that names no segment reads the record of its one segment
// all the same, and gets its checks and reach values: stages from the reach
// records of ISFROPT 1.
TEST(SfrPeriod, FirstPeriodWithoutRecordsStillSetsReaches) {
  const std::string sfr = "-1 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0\n0 0 0\n"
                          "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
  const auto run = sfr_fixture::read(grid{}, sfr);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(run.list_file.find("WERE NOT DEFINED"), std::string::npos);
  EXPECT_EQ(sfr_state.segment_definition_count(1), 1);
  EXPECT_NE(run.list_file.find("CLASSIFICATION & COUNT OF STREAM SEGMENTS"), std::string::npos);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(15, 1), 19.5f);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(4, 1), 18.5f);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(5, 1), 10.0f);
  // The upstream top of the segment: the reach top plus half its length
  // times the slope.
  EXPECT_FLOAT_EQ(sfr_state.segment_data(8, 1), 20.0f);
}

// The segment listing of every ICALC under ISFROPT 0, and ISFROPT 4 in a
// later period (header H0, only the conductivities of an ICALC 1 row).
TEST(SfrPeriod, SegmentListingRows) {
  const std::string sfr =
      "5 5 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 100.0\n1 3 6 3 1 100.0\n1 3 7 4 1 100.0\n"
      "1 3 8 5 1 100.0\n5 0 0\n"
      "1 0 2 0 1.5 0.0 0.0 0.0\n2.0 1.0 10.0 4.0 0.5\n1.0 1.0 6.0 5.0 0.25\n"
      "2 1 3 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends +
      "3 2 4 0 0.0 0.0 0.0 0.0 0.03 0.05\n2.0 1.0 10.0\n1.0 1.0 6.0\n0 10 20 21 31 32 42 52\n4 3 2 0 0 2 3 4\n"
      "4 3 5 0 0.0 0.0 0.0 0.0 0.4 0.3 2.5 0.2\n2.0 1.0 10.0\n1.0 1.0 6.0\n"
      "5 4 0 0 2 0.0 0.0 0.0 0.0\n2.0 1.0 10.0\n1.0 1.0 6.0\n1 10\n0.1 1\n2 4\n";
  const auto run = sfr_fixture::read(grid{}, sfr);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const std::vector<std::string> rows = {
      // Summary: segment, length, inflow, runoff, ET, precipitation, ICALC, outflow, diversion, priority.
      "      1  1.000E+02 1.500E+00 0.000E+00 0.000E+00 0.000E+00    0        2        0        0\n",
      // ICALC 0: K, thickness, top, width, depth at both ends.
      "     1  2.000E+00 1.000E+00 1.000E+00 1.000E+00 1.000E+01 6.000E+00 4.000E+00 5.000E+00 5.000E-01 2.500E-01\n",
      // ICALC 2: K, thickness, top, then 40 blanks and both roughnesses.
      "     3  2.000E+00 1.000E+00 1.000E+00 1.000E+00 1.000E+01 6.000E+00                                         "
      "3.000E-02 5.000E-02\n",
      // ICALC 3 and 4 rows of the streambed table.
      "     4  2.000E+00 1.000E+00 1.000E+00 1.000E+00 1.000E+01 6.000E+00\n",
      "            3      0.000E+00 1.000E+01 2.000E+01 2.100E+01 3.100E+01 3.200E+01 4.200E+01 5.200E+01\n",
      "            3      4.000E+00 3.000E+00 2.000E+00 0.000E+00 0.000E+00 2.000E+00 3.000E+00 4.000E+00\n",
      " STREAMFLOW RELATION WITH DEPTH IS BASED ON EQUATION Q = CDPTH*(DEPTH)**FDPTH\n",
      "          4 4.000E-01 3.000E-01 2.500E+00 2.000E-01\n",
      "          5      1.0000E+00    1.0000E-01    2.0000E+00\n",
      "          5      1.0000E+01    1.0000E+00    4.0000E+00\n",
  };
  for (const std::string& r : rows) EXPECT_NE(run.list_file.find(r), std::string::npos) << r << run.list_file;
}

TEST(SfrPeriod, LaterPeriodListingOfSegmentProperties) {
  grid g;
  const std::string sfr =
      "-2 1 0 0 1.0 0.0001 0 0 4 1 1 1\n" + two_reaches +
      "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0 0.40 0.2 3.5\n1.0 1.0 6.0 20.0 0.30 0.15 3.5\n"
      "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n4.0\n3.0\n";
  sfr_fixture::options o;
  o.periods = 2;
  const auto run = sfr_fixture::read(g, sfr, o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // Period 1: H4 and the whole ICALC 1 row with the unsaturated columns.
  EXPECT_NE(run.list_file.find("     1  2.000E+00 1.000E+00 1.000E+00 1.000E+00 1.000E+01 6.000E+00 1.000E+01 "
                               "2.000E+01                     3.000E-02           4.000E-01 3.000E-01 2.000E-01 "
                               "1.500E-01 3.500E+00 3.500E+00\n"),
            std::string::npos)
      << run.list_file;
  // Period 2: only the conductivities; thickness, tops and widths stay.
  EXPECT_NE(run.list_file.find("     1  4.000E+00 3.000E+00\n"), std::string::npos) << run.list_file;
  EXPECT_FLOAT_EQ(sfr_state.segment_data(8, 1), 10.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_data(14, 1), 20.0f);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(6, 1), 4.0f - 50.0f * (1.0f / 400.0f));
}

// Diversion segment 2 (one reach of 50) under a flat land surface at 20:
// its upstream bed at 19 and downstream bed at 17 keep their elevations in
// every period, the reach top follows the land surface and the one-reach
// slope is taken between its own ends.
TEST(SfrPeriod, LandSurfaceModeKeepsElevations) {
  grid g;
  g.layers = 1;
  const std::string sfr =
      "3 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 1 2 100.0\n1 4 5 2 1 50.0\n2 2 0\n"
      "1 1 0 0 5.0 0.0 0.0 0.0 0.03\n2.0 1.0 19.5 10.0\n1.0 1.0 18.0 20.0\n"
      "2 1 0 1 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 19.0 5.0\n1.0 1.0 17.0 5.0\n0 2 0\n";
  sfr_fixture::options o;
  o.periods = 2;
  const auto run = sfr_fixture::read(g, sfr, o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_FLOAT_EQ(sfr_state.segment_data(13, 2), 17.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_land_depth(2), 3.0f);
  // du = 1, depth below land 3 at the end: at the midpoint 2 below 20.
  EXPECT_FLOAT_EQ(sfr_state.reach_data(3, 3), 18.0f);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(2, 3), (19.0f - 17.0f) / 50.0f);
  EXPECT_FLOAT_EQ(sfr_state.reach_data(4, 3), 17.0f);
  EXPECT_EQ(sfr_state.diversions_present, 1);
}

// One parameter with two instances: the instance named (in any case) is
// copied, its value 2 scaling only the conductivities at both ends.
TEST(SfrParameters, InstanceCopiedAndScaled) {
  const std::string head =
      "PARAMETER 1 2\n2 1 1 2 1.0 0.0001 0 0\n" + two_reaches +
      "Sp1 SFR 2.0 1 INSTANCES 2\ninst_a\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n"
      "INST_B\n1 1 0 0 5.0 40.0 0.0 0.0 0.04\n3.0 1.0 10.0 10.0\n1.5 1.0 6.0 20.0\n";
  {
    const auto run = sfr_fixture::read(grid{}, head + "0 0 0 1\nsp1 Inst_B\n");
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_FLOAT_EQ(sfr_state.segment_data(6, 1), 6.0f);
    EXPECT_FLOAT_EQ(sfr_state.segment_data(11, 1), 3.0f);
    EXPECT_FLOAT_EQ(sfr_state.segment_data(2, 1), 5.0f);
    EXPECT_FLOAT_EQ(sfr_state.segment_data(7, 1), 1.0f);
    EXPECT_FLOAT_EQ(sfr_state.segment_data(9, 1), 10.0f);
    EXPECT_FLOAT_EQ(sfr_state.segment_data(16, 1), 0.04f);
    EXPECT_EQ(sfr_state.segment_definition_count(1), 1);
    // The parameter rows themselves are not changed.
    EXPECT_FLOAT_EQ(sfr_state.segment_data(6, 3), 3.0f);
    EXPECT_NE(run.list_file.find(" Parameter:  sp1       \n   Instance:  Inst_B    "), std::string::npos)
        << run.list_file;
  }
  {
    const auto run = sfr_fixture::read(grid{}, head + "0 0 0 2\nsp1 inst_a\nSP1 inst_b\n");
    EXPECT_TRUE(run.stopped);
    EXPECT_NE(run.list_file.find(" *** ERROR: PARAMETER \"Sp1       \" HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD\n -- STOP "
                                 "EXECUTION (SGWF2SFR7PARMOV)"),
              std::string::npos)
        << run.list_file;
  }
}

}  // namespace

namespace {

// With a transport unit each segment is followed by one concentration
// record per solute: three values for a headwater, two (runoff and
// precipitation) for a diversion; the listing adds a table per solute.
TEST(SfrPeriod, ConcentrationsWithATransportUnit) {
  const std::string sfr =
      "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n"
      "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends + "2.0 0.5 0.25\n4.0 1.5 1.25\n"
      "2 1 0 1 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends + "0.5 0.25\n3.0 2.0\n";
  sfr_fixture::options o;
  o.transport_unit = 1;
  o.solutes = 2;
  const auto run = sfr_fixture::read(grid{}, sfr, o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(sfr_state.segment_concentration_in.extent1(), 2);  // G rows with transport
  EXPECT_EQ(sfr_state.segment_concentration_in.extent2(), 2);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_in(1, 2), 4.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_precip(1, 2), 1.25f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_in(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_runoff(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_precip(2, 2), 2.0f);
  for (const char* line : {"          DATA FOR EACH STREAM SEGMENT: SOLUTE No.  2\n",
                           "         1          2.000E+00       5.000E-01       2.500E-01\n",
                           "         2            N/A           0.500E+00       0.250E+00\n"})
    EXPECT_NE(run.list_file.find(line), std::string::npos) << line << run.list_file;

  // Without one the same segments read no concentration record.
  const auto plain = sfr_fixture::read(grid{}, "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n"
                                              "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends +
                                              "2 1 0 1 0 0.0 0.0 0.0 0.0 0.03\n" + icalc1_ends);
  ASSERT_FALSE(plain.stopped) << plain.list_file;
  EXPECT_EQ(sfr_state.segment_concentration_in.extent1(), 1);
  EXPECT_EQ(plain.list_file.find("SOLUTE No."), std::string::npos);
}

}  // namespace

namespace {

// Parameter instances with a transport unit: each instance row carries its
// concentration record, and the instance activated in a period brings its
// concentrations to the segment with the rest of its row (the parameter's
// value scales only the conductivities).
TEST(SfrParameters, ActivatedInstanceBringsItsConcentrations) {
  const std::string sfr =
      "PARAMETER 1 2\n2 1 1 2 1.0 0.0001 0 0\n" + two_reaches +
      "Sp1 SFR 2.0 1 INSTANCES 2\ninst_a\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n" + icalc1_ends + "1.0 2.0 3.0\n" +
      "inst_b\n1 1 0 0 5.0 40.0 0.0 0.0 0.04\n" + icalc1_ends + "4.0 5.0 6.0\n0 0 0 1\nsp1 inst_b\n";
  sfr_fixture::options o;
  o.transport_unit = 1;
  o.solutes = 1;
  const auto run = sfr_fixture::read(grid{}, sfr, o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // Rows 2 and 3 hold the instances as read.
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_in(2, 1), 1.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_precip(3, 1), 6.0f);
  // Segment 1 took inst_b's three concentrations, unscaled.
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_in(1, 1), 4.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_runoff(1, 1), 5.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_concentration_precip(1, 1), 6.0f);
  EXPECT_FLOAT_EQ(sfr_state.segment_data(6, 1), 4.0f);  // K 2 x 2.0
  EXPECT_NE(run.list_file.find("         1          4.000E+00       5.000E+00       6.000E+00\n"), std::string::npos)
      << run.list_file;
}

}  // namespace
