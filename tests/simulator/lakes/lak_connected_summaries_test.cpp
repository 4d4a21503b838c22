// Connected lakes finding a common level, the lake budget summaries on the
// list file, and the release of the lake record.

#include <algorithm>
#include <string>
#include <vector>

#include "lake_solution_fixture.h"
#include "simulator/utilities/figures.h"

namespace {

using sim::lak_state;

class connected_lakes_test : public lake_solution_test {
 protected:
  // `stages.size()` prisms of area 100 on 0 at the given stages; systems
  // given as {centre, sublake, ...} with one sill per sublake.
  void lakes_at(const std::vector<double>& stages, const std::vector<std::vector<int>>& systems,
                const std::vector<std::vector<float>>& sills) {
    const int n = static_cast<int>(stages.size());
    lakes_on_grid(n, "1.0", 2, {200.0, 100.0, 0.0});
    for (int lake = 1; lake <= n; ++lake) {
      prism(lake, 100.0, 0.0);
      const double h = stages[static_cast<std::size_t>(lake - 1)];
      lak_state.LAK_STAGE_NEW(lake) = h;
      lak_state.LAK_STAGE_OLD(lake) = h;
      lak_state.LAK_SURFACE_AREA(lake) = 100.0;
      lak_state.LAK_VOLUME(lake) = static_cast<float>(100.0 * h);
    }
    lak_state.LAK_SYSTEM_COUNT = static_cast<int>(systems.size());
    for (std::size_t s = 0; s < systems.size(); ++s) {
      const int system = static_cast<int>(s) + 1;
      lak_state.LAK_SYSTEM_SIZE(system) = static_cast<int>(systems[s].size());
      for (std::size_t j = 0; j < systems[s].size(); ++j) {
        lak_state.system_lake(system, static_cast<int>(j) + 1) = systems[s][j];
        // The input's place of a sublake's sill: its position among the
        // sublakes.
        if (j > 0) lak_state.sill(system, static_cast<int>(j)) = sills[s][j - 1];
      }
    }
  }
  double stage(int lake) const { return lak_state.LAK_STAGE_NEW(lake); }
  float influx(int lake) const { return lak_state.LAK_CONNECTED_INFLUX(lake); }
};

TEST_F(connected_lakes_test, EqualLakesAboveTheSillMeetHalfway) {
  lakes_at({12.0, 10.0}, {{1, 2}}, {{5.0f}});
  sim::lak_connected_lakes(1, 1);
  EXPECT_DOUBLE_EQ(stage(1), 11.0);
  EXPECT_DOUBLE_EQ(stage(2), 11.0);
  EXPECT_FLOAT_EQ(influx(1), -100.0f);
  EXPECT_FLOAT_EQ(influx(2), 100.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME(1), 1100.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME(2), 1100.0f);
  EXPECT_EQ(lak_state.LAK_SET_COUNT, 1);
  EXPECT_FALSE(listed("WARNING -- SUM OF INTERLAKE FLUXES"));
  // The dashed line of each lake moved appears whatever the print flag.
  EXPECT_TRUE(listed(" --------------------------------------------------------------------------------"));
}

TEST_F(connected_lakes_test, LakesBelowTheirSillStayApart) {
  // Stages 3 and 4 under a sill of 5.
  lakes_at({3.0, 4.0}, {{1, 2}}, {{5.0f}});
  sim::lak_connected_lakes(1, 1);
  EXPECT_DOUBLE_EQ(stage(1), 3.0);
  EXPECT_DOUBLE_EQ(stage(2), 4.0);
  EXPECT_EQ(influx(1), 0.0f);
  EXPECT_EQ(influx(2), 0.0f);
  EXPECT_EQ(lak_state.LAK_SET_COUNT, 0);
}

TEST_F(connected_lakes_test, SublakeIsHeldAtItsSill) {
  // Centre at 2, sublake at 6 over a sill of 5: the common level 4 would lie
  // below the sill, so the sublake stops at 5 and its 100 go to the centre.
  lakes_at({2.0, 6.0}, {{1, 2}}, {{5.0f}});
  lak_state.LAK_PRINT_FLAG = 1;
  sim::lak_connected_lakes(1, 1);
  EXPECT_DOUBLE_EQ(stage(2), 5.0);
  EXPECT_DOUBLE_EQ(stage(1), 3.0);
  EXPECT_FLOAT_EQ(influx(2), -100.0f);
  EXPECT_FLOAT_EQ(influx(1), 100.0f);
  EXPECT_TRUE(listed(" READJUST STAGE OF LAKE   2 TO LAKE   2 SILL ELEVATION BY -1.00 TO    5.00"));
}

TEST_F(connected_lakes_test, ChainedSystemsFormOneSet) {
  // System 2's centre is system 1's sublake: one set of three, handled once.
  lakes_at({12.0, 10.0, 8.0}, {{1, 2}, {2, 3}}, {{5.0f}, {5.0f}});
  sim::output_control.ICBCFL = 1;
  sim::lak_connected_lakes(1, 1);
  for (int lake = 1; lake <= 3; ++lake) EXPECT_NEAR(stage(lake), 10.0, 1e-5) << lake;
  EXPECT_EQ(lak_state.LAK_SET_COUNT, 1);
  EXPECT_EQ(lak_state.LAK_SET_SIZES(1), 3);
  EXPECT_TRUE(listed(" TIME STEP   1     NUMBER OF CONNECTED LAKES IS  3     TOTAL AREA =  0.300000000D+03"));
  EXPECT_TRUE(listed("   1      100.00     -99999.00     12.00     -2.00     10.00    -200.00"));
}

TEST_F(connected_lakes_test, SetWithoutAreaTakesNoCorrection) {
  lakes_at({12.0, 10.0}, {{1, 2}}, {{5.0f}});
  lak_state.LAK_SURFACE_AREA(1) = lak_state.LAK_SURFACE_AREA(2) = 0.0;
  sim::lak_connected_lakes(1, 1);
  EXPECT_DOUBLE_EQ(stage(1), 12.0);
  EXPECT_DOUBLE_EQ(stage(2), 10.0);
  EXPECT_EQ(influx(1), 0.0f);
}

class lake_summary_test : public lake_solution_test {
 protected:
  // Lake 1, a prism of area 10 on 10 starting at 15, over an interface whose
  // cell is inactive (no seepage), in a steady or transient period.
  void lake_without_seepage(bool is_steady) {
    lakes_on_grid(1, "1.0");
    steady(is_steady);
    prism(1, 10.0, 10.0);
    face(1, 5, 2, 2, 6, 2.0f);
    sim::global_cell_arrays.IBOUND(5) = 0;
    start_stage(1, 15.0);
  }
};

// `indent` blanks and `count` dashes.
std::string dashes(std::size_t indent, std::size_t count) {
  std::string line(indent, ' ');
  line.append(count, '-');
  return line;
}

TEST_F(lake_summary_test, OneTransientStep) {
  // Lake 1, area 10 at 15 over a head of 12 (C 2), precipitation 0.1: one
  // printed step of length 1.
  lakes_on_grid(1, "1.0");
  prism(1, 10.0, 10.0);
  face(1, 5, 2, 2, 6, 2.0f);
  start_stage(1, 15.0);
  heads(12.0);
  lak_state.LAK_PRECIP_RATE(1) = 0.1;
  sim::LAK_ADVANCE(1, 1, 0);
  sim::output_control.ICBCFL = 1;
  const std::size_t first = listing().size();
  sim::LAK_BUDGET(1, 1, 0, 0, 0);
  // Seepage 6 and precipitation 1: volume 50 - 5 = 45, stage 14.5.
  const std::vector<std::string> expected = {
      "",
      "",
      "     0  LAKE CELLS ARE DRY.",
      "",
      " PERIOD     1     TIME STEP     1     TIME STEP LENGTH  1.0000E+00",
      " PERIOD TIME  1.0000E+00     TOTAL SIMULATION TIME  1.0000E+00",
      "",
      "",
      "                 HYDROLOGIC BUDGET SUMMARIES FOR SIMULATED LAKES",
      "     (ALL FLUID FLUXES ARE VOLUMES ADDED TO THE LAKE DURING PRESENT TIME STEP)",
      dashes(5, 88),
      " LAKE    STAGE         VOLUME     VOL. CHANGE      PRECIP     EVAPORATION        RUNOFF",
      "   1  1.450000E+01  4.500000E+01 -5.000000E+00  1.000000E+00  0.000000E+00  0.000000E+00",
      "",
      "            GROUND WATER            SURFACE WATER        WATER",
      " LAKE    INFLOW     OUTFLOW      INFLOW     OUTFLOW       USE",
      "   1  0.0000E+00  6.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00",
      "",
      "      CONNECTED LAKE   TIME-STEP         STAGE-CHANGE          PERCENT",
      " LAKE    INFLUX      SURFACE AREA   TIME STEP  CUMULATIVE    DISCREPANCY",
      "   1   0.0000E+00     1.0000E+01  -5.0000E-01 -5.0000E-01       0.000",
      dashes(1, 80),
      "",
      "",
      "",
      "            CUMULATIVE HYDROLOGIC BUDGET SUMMARIES FOR SIMULATED LAKES",
      "     (ALL FLUID FLUXES ARE SUMS OF VOLUMES ADDED TO THE LAKE SINCE INITIAL TIME)",
      dashes(5, 75),
      " LAKE       PRECIP       EVAP       RUNOFF",
      "   1     1.0000E+00  0.0000E+00  0.0000E+00",
      "",
      "            GROUND WATER            SURFACE WATER",
      " LAKE    INFLOW     OUTFLOW      INFLOW     OUTFLOW",
      "   1  0.0000E+00  6.0000E+00  0.0000E+00  0.0000E+00",
      "",
      "         WATER    CONNECTED LAKE   CHANGE       PERCENT",
      " LAKE     USE         INFLUX       IN VOL.    DISCREPANCY",
      "   1   0.0000E+00   0.0000E+00  -5.0000E+00      0.000",
      dashes(1, 80),
      "",
  };
  EXPECT_EQ(lines_from(first), expected);
}

// A steady lake that would evaporate 1e30 per unit area: the evaporation is
// cut to the water available and the lake keeps its stage, cut off from the
// aquifer. Nothing comes in, so its balance is off by all that goes out:
// -100 % in the step, noted for the end of the run as printed (with
// printing off it is not noted).
TEST_F(lake_summary_test, EachLakesPrintedDiscrepancyIsNoted) {
  for (const int print_flag : {0, 1}) {
    SCOPED_TRACE(print_flag);
    lake_without_seepage(true);
    lak_state.LAK_EVAP_RATE(1) = 1.0e30;
    lak_state.LAK_PRINT_FLAG = print_flag;
    sim::output_control.ICBCFL = 1;
    sim::forget_percent_discrepancies();
    sim::LAK_ADVANCE(1, 1, 0);
    sim::LAK_BUDGET(1, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 15.0);
    EXPECT_FLOAT_EQ(lak_state.LAK_PERCENT_DISCREPANCY(1), -100.0f);
    const sim::budget_discrepancy noted = sim::largest_percent_discrepancy();
    if (print_flag == 0) {
      EXPECT_DOUBLE_EQ(noted.percent, -100.0);
      EXPECT_EQ(noted.budget, "BUDGET OF LAKE 1");
      EXPECT_EQ(noted.period, 1);
      EXPECT_EQ(noted.step, 1);
    } else {
      EXPECT_EQ(noted.budget, "");
    }
    sim::reset_lak_state();
  }
  sim::forget_percent_discrepancies();
}

// A rate whose volume over the step no longer fits a single-precision
// figure stops before any table shows it, naming the figure, its lake, the
// period and the step.
TEST_F(lake_summary_test, FigureThatIsNotFiniteStops) {
  lake_without_seepage(true);
  lak_state.LAK_PRECIP_RATE(1) = 3.0e38;  // times the area of 10
  sim::output_control.ICBCFL = 1;
  sim::LAK_ADVANCE(1, 1, 0);
  EXPECT_EQ(stop_message([] { sim::LAK_BUDGET(1, 1, 0, 0, 0); }),
            "NON-FINITE RESULT: LAK PRECIP OF LAKE 1 IS Infinity IN STRESS PERIOD 1, TIME STEP 1; NOTHING THAT IS NOT "
            "A FINITE NUMBER IS WRITTEN AS A RESULT");
  EXPECT_FALSE(listed("Infinity"));
}

TEST_F(lake_summary_test, PrintFlagStillAccumulates) {
  lake_without_seepage(false);
  lak_state.LAK_PRECIP_RATE(1) = 0.1;
  lak_state.LAK_PRINT_FLAG = 1;
  sim::output_control.ICBCFL = 1;
  sim::LAK_ADVANCE(1, 1, 0);
  sim::LAK_BUDGET(1, 1, 0, 0, 0);
  sim::LAK_ADVANCE(1, 2, 0);
  sim::LAK_BUDGET(1, 2, 0, 0, 0);
  EXPECT_FALSE(listed("HYDROLOGIC BUDGET SUMMARIES"));
  EXPECT_FLOAT_EQ(lak_state.LAK_CUM_PRECIP(1), 2.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_CUM_VOLUME_CHANGE(1), 2.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_CUM_PERCENT_DISCREPANCY(1), 0.0f);
}

TEST_F(lake_summary_test, StageLimitsAreCheckedInSteadyPeriodsOnly) {
  for (const bool is_steady : {true, false}) {
    SCOPED_TRACE(is_steady);
    lake_without_seepage(is_steady);
    lak_state.LAK_STAGE_MIN(1) = 16.0f;
    lak_state.LAK_STAGE_MAX(1) = 20.0f;
    lak_state.LAK_PRINT_FLAG = 1;
    sim::LAK_ADVANCE(1, 1, 0);
    const std::size_t first = listing().size();
    sim::LAK_BUDGET(1, 1, 0, 0, 0);
    const std::vector<std::string> lines = lines_from(first);
    EXPECT_EQ(std::count(lines.begin(), lines.end()," WARNING-- COMPUTED STAGE OF      15.00 IS LESS THAN SPECIFIED MINIMUM      16.00 FOR LAKE     1"),
              is_steady ? 1 : 0);
    sim::reset_lak_state();
  }
}

TEST_F(lake_summary_test, TwelveDrySectionsOnNodesPrintFiveFiveAndTwo) {
  // Two layers of 12 nodes numbered as on an unstructured grid; lake 1 over
  // all of layer 1, every stage at the lakebed.
  grid(2, 1, 12, {20.0, 10.0, 0.0});
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  header("1 0\n1.0\n");
  prism(1, 12.0, 10.0);
  for (int n = 1; n <= 12; ++n) face(1, 12 + n, 2, n, 6, 1.0f);
  lak_state.LAK_STAGE_NEW(1) = 10.0;
  sim::output_control.ICBCFL = 1;
  sim::lak_dry_sections(1);
  const std::vector<std::string> lines = lines_from(listing().size() - 6);
  const std::vector<std::string> expected = {
      "     SECTIONS OF THE LAKE BOTTOM HAVE BECOME DRY.  THE DRYSECTIONS",
      "     LIE ABOVE THE FOLLOWING    12 AQUIFER CELLS(NODE):",
      "     (       13)  (       14)  (       15)  (       16)  (       17)",
      "     (       18)  (       19)  (       20)  (       21)  (       22)",
      "     (       23)  (       24)",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

class lake_release_test : public lake_solution_test {};

TEST_F(lake_release_test, ReleaseInEveryStateTwiceThenReadAgain) {
  grid(2, 1, 3, {20.0, 10.0, 0.0});
  const auto nothing_left = [] {
    const auto& s = lak_state;
    return !s.LAK_STAGE_NEW.allocated() && !s.LAK_VOLUME.allocated() && !s.LAK_STAGE_INITIAL.allocated() &&
           !s.LAK_CONCENTRATION.allocated() && !s.LKARR.allocated() && !s.LAK_AVAILABLE.allocated() &&
           !s.LAK_SETS.allocated() && s.NLAKES == 0 && s.LAK_INTERFACE_COUNT == 0;
  };
  // Absent: the lake input for streams alone.
  int none = 0;
  sim::GWF2LAK7U1AR(none, 0, 0, 0, 1);
  ASSERT_TRUE(lak_state.LAK_STAGE_NEW.allocated());
  sim::LAK_DEALLOCATE(none);
  EXPECT_TRUE(nothing_left());
  // Off: a file of no lakes.
  header("0 0\n1.0\n");
  EXPECT_EQ(lake_unit, 0);
  ASSERT_TRUE(lak_state.LAK_STAGE_INITIAL.allocated());
  sim::LAK_DEALLOCATE(lake_unit);
  EXPECT_TRUE(nothing_left());
  // Active, released twice.
  header("2 0\n1.0\n");
  ASSERT_TRUE(lak_state.LKARR.allocated());
  sim::LAK_DEALLOCATE(lake_unit);
  sim::LAK_DEALLOCATE(lake_unit);
  EXPECT_TRUE(nothing_left());
  // And read again from nothing.
  header("1 0\n1.0\n");
  EXPECT_EQ(lak_state.NLAKES, 1);
  EXPECT_TRUE(lak_state.LAK_AVAILABLE.allocated());
}

}  // namespace
