// Reach records of every ISFROPT on a layered and an unstructured grid:
// the heading, the listing line and where the values are kept; the
// residual water content where the flow package stores specific yield;
// and the release of the state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sfr_fixture::grid;
using sim::sfr_state;

// Nodes 1 and 2 in layer 1, node 3 beneath them in layer 2; one steady period.
std::vector<sim_test::fixture_file> chain_files(const std::string& sfr) {
  return {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDISU 11 m.dis\nSFRT 30 m.sfr\n"},
          {"m.bas", "# chain\nFREE\nCONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 8.0\nCONSTANT 3.0\n"},
          {"m.dis", "3 2 7 0 1 4 2 0\n0 0\nINTERNAL 1 (FREE) -1\n2 1\nINTERNAL 1 (FREE) -1\n10 10\nCONSTANT 4.0\n"
                    "INTERNAL 1 (FREE) -1\n6 4\nCONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\n"
                    "INTERNAL 1 (FREE) -1\n2 3 2\nINTERNAL 1 (FREE) -1\n1 2 2 -1 3 3 2\n"
                    "INTERNAL 1 (FREE) -1\n0 5 0 5 1 0 3\nINTERNAL 1 (FREE) -1\n0 20 0 20 20 0 20\n1.0 1 1.0 SS\n"},
          {"m.sfr", sfr}};
}

struct listing_case {
  int isfropt;
  std::string values;   // after the cell words, segment and reach
  std::string heading;  // a line of the heading
  std::string layered, unstructured;  // the listing line of the first reach
};

TEST(SfrReachListing, HeadingsAndLinesOnBothGrids) {
  const std::string common = " 100.0";
  const listing_case cases[] = {
      {0, "100.0", "   LAYER    ROW    COL   SEGMENT   REACH     LENGTH\n",
       "      1      3      4       1        1    1.0000E+02\n", "        1       1        1    1.0000E+02\n"},
      {1, "100.0 19.5 0.01 1.0 2.0",
       "                          NUMBER   NUMBER    IN CELL    TOP ELEV.       SLOPE     THICKNESS   HYDR. CONDUCT.\n",
       "       1      3      4       1        1    1.0000E+02   1.9500E+01   1.0000E-02   1.0000E+00   2.0000E+00\n",
       "        1       1        1    1.0000E+02   1.9500E+01   1.0000E-02   1.0000E+00   2.0000E+00\n"},
      // theta_r 0 in a steady simulation, after theta_i and before epsilon.
      {2, "100.0 19.5 0.01 1.0 2.0 0.3 0.2 3.5",
       "   LAYER  ROW   COL SEGMENT  REACH    LENGTH    STREAMBED   STREAMBED   STREAMBED   STREAMBED   SATURATED   "
       "INITIAL    RESIDUAL    BROOKS/COREY\n",
       "     1     3     4     1       1   1.0000E+02  1.9500E+01  1.0000E-02  1.0000E+00  2.0000E+00  0.3000E+00  "
       "0.2000E+00  0.0000E+00  3.5000E+00\n",
       "       1       1         1   1.0000E+02  1.9500E+01  1.0000E-02  1.0000E+00  2.0000E+00  0.3000E+00  "
       "0.2000E+00  0.0000E+00  3.5000E+00\n"},
      {3, "100.0 19.5 0.01 1.0 2.0 0.3 0.2 3.5 0.5",
       "                    NUMBER  NUMBER  IN CELL     TOP ELEV.     SLOPE     THICKNESS  HYD. COND.   WAT.CONT.   "
       "WAT.CONT.   WAT.CONT.    EPSILON    HYD. COND.\n",
       "     1     3     4     1       1   1.0000E+02  1.9500E+01  1.0000E-02  1.0000E+00  2.0000E+00  0.3000E+00  "
       "0.2000E+00  0.0000E+00  3.5000E+00  5.0000E-01\n",
       "       1       1         1   1.0000E+02  1.9500E+01  1.0000E-02  1.0000E+00  2.0000E+00  0.3000E+00  "
       "0.2000E+00  0.0000E+00  3.5000E+00  5.0000E-01\n"},
  };
  const std::string dash_lines[] = {std::string(50, '-'), std::string(105, '-'), std::string(150, '-'),
                                    std::string(151, '-')};
  for (const listing_case& c : cases) {
    SCOPED_TRACE("ISFROPT " + std::to_string(c.isfropt));
    const std::string head = "-1 1 0 0 1.0 0.0001 0 0 " + std::to_string(c.isfropt) + (c.isfropt > 1 ? " 1 1 1" : "") + "\n";
    // Segment records that fit every ISFROPT: ICALC 0 needs both widths
    // and depths.
    std::string segment = "1 0 0\n1 0 0 0 0.0 0.0 0.0 0.0\n";
    segment += c.isfropt == 0 ? "2.0 1.0 10.0 4.0 0.5\n1.0 1.0 6.0 5.0 0.25\n" : "4.0 0.5\n5.0 0.25\n";
    {
      const auto run = sfr_fixture::read(grid{}, head + "1 3 4 1 1 " + c.values + "\n" + segment);
      ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
      EXPECT_NE(run.list_file.find(c.heading), std::string::npos) << run.list_file;
      EXPECT_NE(run.list_file.find("   " + dash_lines[c.isfropt] + "\n"), std::string::npos);
      EXPECT_NE(run.list_file.find(c.layered), std::string::npos) << c.layered << run.list_file;
      EXPECT_EQ(sfr_state.reach_location(6, 1), 44);  // 4 + 20 x 2
      if (c.isfropt >= 1) {
        EXPECT_FLOAT_EQ(sfr_state.reach_data(3, 1), 19.5f);
        EXPECT_FLOAT_EQ(sfr_state.reach_data(2, 1), 0.01f);
        EXPECT_FLOAT_EQ(sfr_state.reach_data(8, 1), 1.0f);
        EXPECT_FLOAT_EQ(sfr_state.reach_data(6, 1), 2.0f);
      }
      if (c.isfropt >= 2) {
        EXPECT_DOUBLE_EQ(sfr_state.unsat_saturated_content(1), 0.3);
        EXPECT_DOUBLE_EQ(sfr_state.unsat_brooks_corey_epsilon(1), 3.5);
      }
    }
    {
      const auto run = sfr_fixture::read(chain_files(head + "1 1 1 " + c.values + "\n" + segment));
      ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
      EXPECT_NE(run.list_file.find(c.heading), std::string::npos);
      EXPECT_NE(run.list_file.find(c.unstructured), std::string::npos) << c.unstructured << run.list_file;
    }
  }
}

// The last node of layer 2 on the unstructured grid lies in layer 2.
TEST(SfrReachListing, UnstructuredNodeLayer) {
  const auto run = sfr_fixture::read(chain_files("2 1 0 0 1.0 0.0001 0 0\n1 1 1 100.0\n3 1 2 50.0\n1 0 0\n"
                                                 "1 0 0 0 0.0 0.0 0.0 0.0\n2.0 1.0 10.0 4.0 0.5\n1.0 1.0 6.0 5.0 0.25\n"));
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(sfr_state.reach_location(1, 1), 1);
  EXPECT_EQ(sfr_state.reach_location(1, 2), 2);
  EXPECT_EQ(sfr_state.reach_location(6, 2), 3);
  EXPECT_EQ(sfr_state.reach_location(2, 2), 0);
  EXPECT_EQ(sfr_state.reach_location(3, 2), 0);
  EXPECT_NE(run.list_file.find("        3       1        2    5.0000E+01\n"), std::string::npos) << run.list_file;
}

// Transient model with BCF: layer 1 of type 1 keeps its specific yield
// (0.001) in the primary storage, layer 2 (type 2) in the secondary (0.15).
TEST(SfrReachListing, ResidualContentFromStoredSpecificYield) {
  grid g;
  g.periods = {"1.0 1 1.0 TR"};
  g.extra_name_lines = "BCF6 13 m.bcf\n";
  std::vector<sim_test::fixture_file> files = sfr_fixture::grid_files(
      g, "-2 1 0 0 1.0 0.0001 0 0 5 1 1 1\n1 3 4 1 1 100.0\n2 3 5 1 2 300.0\n1 0 0\n"
         "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 19.9 10.0 0.4 0.3 3.5 1.0\n1.0 1.0 19.1 20.0 0.4 0.3 3.5 1.0\n");
  files.push_back({"m.bcf", "0 -888.0 0 1.0 1 0 0\n1 2\nCONSTANT 1.0\nCONSTANT 0.001\nCONSTANT 5.0\nCONSTANT 0.02\n"
                            "CONSTANT 0.002\nCONSTANT 500.0\nCONSTANT 0.15\n"});
  sfr_fixture::options o;
  o.flow = true;
  const auto run = sfr_fixture::read(files, o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_NEAR(sfr_state.unsat_residual_content(1), 0.4 - 0.001, 1e-7);
  EXPECT_NEAR(sfr_state.unsat_residual_content(2), 0.4 - 0.15, 1e-7);
  // Reach 1's initial content 0.3 lies below its residual content: raised.
  EXPECT_NE(run.list_file.find(" INITIAL WATER CONTENT IS LESS THAN RESIDUAL WATER CONTENT FOR STREAM SEGMENT:     1 "
                               "REACH:     1 INITIAL WATER CONTENT RESET TO RESIDUAL OF"),
            std::string::npos)
      << run.list_file;
  EXPECT_NEAR(sfr_state.unsat_initial_content(1), 0.399, 1e-7);
  EXPECT_NEAR(sfr_state.unsat_initial_content(2), 0.3, 1e-7);
}

// The release leaves nothing behind, whatever the state, and may run twice.
TEST(SfrDeallocate, SafeInEveryState) {
  const auto off = sfr_fixture::read(grid{}, "2 0 0 0 1.0 0.0001 0 0\n");
  ASSERT_FALSE(off.stopped);
  sim::SFR_DEALLOCATE();
  EXPECT_FALSE(sfr_state.reach_data.allocated());
  sim::SFR_DEALLOCATE();
  sfr_fixture::options o;
  o.periods = 0;  // allocate-and-read alone
  const auto read = sfr_fixture::read(grid{}, "2 1 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n1 0 0\n"
                                              "1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
                                      o);
  ASSERT_FALSE(read.stopped) << read.list_file;
  EXPECT_TRUE(sfr_state.group_c_created);
  EXPECT_EQ(sfr_state.wave_count_old(1, 1), 1);
  sim::SFR_DEALLOCATE();
  EXPECT_FALSE(sfr_state.wave_count_old.allocated());
  EXPECT_FALSE(sfr_state.segment_data.allocated());
  EXPECT_EQ(sfr_state.NSTRM, 0);
  sim::SFR_DEALLOCATE();
  EXPECT_FALSE(sfr_state.group_b_created);
}

}  // namespace

namespace {

// ISFROPT 4 over LPF: the vertical conductivity of the unsaturated zone is
// LPF's VKA, or HK / VKA when VKA holds the anisotropy; confined layers are
// refused, and so is a conductivity not above 0 (which the flow input lets
// close a vertical connection), at the LPF line it came from.
TEST(SfrReachListing, VerticalConductivityFromLpf) {
  struct lpf_case {
    const char* name;
    std::string laytyp, layvka, vka1;
    double kv;             // -1: the run stops
    std::string stopped;  // the stop's text, when not the LAYTYP one
  };
  const lpf_case cases[] = {
      {"vertical conductivity", "1 1", "0 0", "0.5", 0.5, ""},
      {"anisotropy ratio", "1 1", "1 1", "0.5", 4.0, ""},
      {"confined layer", "0 0", "0 0", "0.5", -1.0, ""},
      {"vertical conductivity below 0", "1 1", "0 0", "-1", -1.0,
       "SFR INPUT: UHC OF SEGMENT 1 REACH 1, TAKEN FROM THE LPF VK OF NODE 44 (LAYER 1, ROW 3, COLUMN 4) IS -1.00000; "
       "IT MUST BE ABOVE 0"},
      {"anisotropy of 0", "1 1", "1 1", "0", -1.0, "TAKEN FROM THE LPF VANI OF NODE 44"}};
  for (const lpf_case& c : cases) {
    SCOPED_TRACE(c.name);
    grid g;
    g.extra_name_lines = "LPF 14 m.lpf\n";
    std::vector<sim_test::fixture_file> files = sfr_fixture::grid_files(
        g, "-2 1 0 0 1.0 0.0001 0 0 4 1 1 1\n1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n1 0 0\n"
           "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 19.9 10.0 0.4 0.3 3.5\n1.0 1.0 19.1 20.0 0.4 0.3 3.5\n");
    files.push_back({"m.lpf", "0 -1.0E30 0\n" + c.laytyp + "\n0 0\n1.0 1.0\n" + c.layvka +
                                  "\n0 0\nCONSTANT 2.0\nCONSTANT " + c.vka1 + "\nCONSTANT 2.0\nCONSTANT 0.5\n"});
    sfr_fixture::options o;
    o.flow = true;
    const auto run = sfr_fixture::read(files, o);
    if (c.kv < 0 && !c.stopped.empty()) {
      EXPECT_TRUE(run.stopped);
      EXPECT_NE(run.list_file.find(c.stopped), std::string::npos) << run.list_file;
      // Named at layer 1's VKA record, line 8 of the LPF file.
      EXPECT_NE(run.list_file.find("LINE 8 OF FILE \"m.lpf\""), std::string::npos) << run.list_file;
      continue;
    }
    if (c.kv < 0) {
      EXPECT_TRUE(run.stopped);
      EXPECT_NE(run.list_file.find(" PROGRAM TERMINATED-LAYTYP MUST BE GREATER THAN ZERO WHEN ISFROPT IS 2 OR 4."),
                std::string::npos)
          << run.list_file;
      continue;
    }
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_FLOAT_EQ(sfr_state.unsat_vertical_conductivity(1), static_cast<float>(c.kv));
    EXPECT_FLOAT_EQ(sfr_state.unsat_vertical_conductivity(2), static_cast<float>(c.kv));
  }
}

// A negative segment number in a period's records stands for its magnitude.
TEST(SfrReachListing, NegativeSegmentNumberNamesItsRow) {
  sfr_fixture::options o;
  o.periods = 2;
  const auto run = sfr_fixture::read(grid{}, "2 1 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n1 0 0\n"
                                             "1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n"
                                             "1 0 0\n-1 1 0 0 7.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n"
                                             "1.0 1.0 6.0 20.0\n",
                                      o);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_FLOAT_EQ(sfr_state.segment_data(2, 1), 7.0f);
  EXPECT_EQ(sfr_state.segment_definition_count(1), 1);
}

}  // namespace
