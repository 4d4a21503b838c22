/*
 * Follows a lake from its links with stream segments, through the start of a time step, to the
 * marking of its cells in IBOUND around other packages. The tests share global records: lak_state,
 * the stream view, IBOUND and the package units. Order matters throughout: a grid comes before the
 * lakes, the links before an advance that checks outlets, and the interfaces before any marking.
 * The last group runs the driver's tables and checks where the marking calls fall.
 */
#include <algorithm>

#include "lake_fixture.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/driver/driver.h"
#include "simulator/streams/sfr_input.h"

namespace {

using sim::lak_state;

// Puts an in-memory stream network behind the lake code, so a test states its segments as plain
// values and needs no stream file.
class lake_links_test : public lake_test {
 protected:
  void SetUp() override {
    lake_test::SetUp();
    sim::set_lak_stream_view(&streams);
  }
  // The view is given the address of this member, so a test can change the segments at any point
  // and the next call sees the change.
  fake_streams streams;
};

TEST_F(lake_links_test, SegmentsIntoAndOutOfALake) {
  grid(1, 3, 3);
  // Segments 1 and 3 end in lake 3, segment 2 draws from it with ICALC 0 and
  // no inflow, segment 4 is a plain stream.
  streams.segments = {{-3, 0, 1, 0.0f}, {0, -3, 0, 0.0f}, {-3, 0, 1, 0.0f}, {0, 0, 1, 0.0f}};
  lakes(3);
  sim::GWF2LAK7SFR7U1RPS();
  // The first index picks the direction, 1 for segments flowing in and 2 for segments flowing out;
  // the second is the lake.
  EXPECT_EQ(lak_state.stream_count(1, 3), 2);
  EXPECT_EQ(lak_state.inflow_stream(3, 1), 1);
  // The list is packed in segment order: segment 3 takes place 2 because segment 2 does not flow
  // into the lake.
  EXPECT_EQ(lak_state.inflow_stream(3, 2), 3);
  EXPECT_EQ(lak_state.stream_count(2, 3), 1);
  EXPECT_EQ(lak_state.outflow_segment(3, 1), 2);
  EXPECT_EQ(lak_state.LAK_MAX_INFLOW_STREAMS, 2);
  EXPECT_EQ(lak_state.LAK_MAX_OUTFLOW_SEGMENTS, 1);
  EXPECT_TRUE(listed("         3                  1    3"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF STREAMS INFLOWING TO A LAKE IS    2"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF STREAMS OUTFLOWING FROM A LAKE IS    1"));
  // The warning does not remove the link: segment 2 is still counted and listed as an outflow
  // above.
  EXPECT_TRUE(listed(" WARNING****  OUTFLOWING STREAM SEGMENT     2 FROM LAKE     3 HAS AN ICALC VALUE OF     0"));
  EXPECT_TRUE(listed(" NO OUTFLOW FROM THE LAKE INTO SEGMENT WILL BE SIMULATED"));
  // The next period segment 3 no longer ends in the lake.
  streams.segments[2].outflow = 0;
  // The links are built anew on each call. Place 2 must go back to 0, or segment 3 would remain
  // listed as an inflow after it left the lake.
  sim::GWF2LAK7SFR7U1RPS();
  EXPECT_EQ(lak_state.stream_count(1, 3), 1);
  EXPECT_EQ(lak_state.inflow_stream(3, 2), 0);
}

TEST_F(lake_links_test, NoLinksPrintBothHeadingsAndZeroMaxima) {
  grid(1, 3, 3);
  lakes(1);
  sim::GWF2LAK7SFR7U1RPS();
  EXPECT_TRUE(listed("      LAKE     INFLOWING STREAM SEGMENT"));
  EXPECT_TRUE(listed("      LAKE     OUTFLOWING STREAM SEGMENT"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF STREAMS INFLOWING TO A LAKE IS    0"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF STREAMS OUTFLOWING FROM A LAKE IS    0"));
}

// Five nodes are too few for three lakes, whereas the nine nodes of the other link tests are
// enough.
TEST_F(lake_links_test, TooFewNodesForTheLakesStops) {
  grid(1, 1, 5);
  lakes(3);
  // `stop_message` returns "no stop" when the call comes back normally, so any other text means
  // that it stopped.
  EXPECT_NE(stop_message([] { sim::GWF2LAK7SFR7U1RPS(); }), "no stop");
  EXPECT_TRUE(listed(" ***NLAKES too large for BUFF in Subroutine GWF2LAK7SFR7U1RPS***  STOP EXECUTION"));
}

TEST_F(lake_links_test, SegmentNamingAMissingLakeStops) {
  grid(1, 3, 3);
  // Segment 1 has no link, so the message has to carry the number of the segment at fault, 2, and
  // not just the first one.
  streams.segments = {{0, 0, 1, 0.0f}, {0, -4, 1, 0.0f}};
  lakes(3);
  const std::string text = stop_message([] { sim::GWF2LAK7SFR7U1RPS(); });
  EXPECT_NE(text.find("STREAM SEGMENT 2 DRAWS FROM LAKE 4, NOT ONE OF LAKES 1 TO 3"), std::string::npos) << text;
}

// Uses the view over the real stream record instead of the fake one. Every slot filled gets its
// own value, so a swapped index or column shows up as a wrong number.
TEST_F(lake_test, TheStreamViewReadsAndWritesTheStreamState) {
  sim::SFR_DEALLOCATE();
  // Without stream data the view reports 0 segments, so callers can loop over the count without a
  // separate check.
  EXPECT_EQ(sim::lak_streams().segment_count(), 0);
  sim::sfr_state_record& s = sim::sfr_state;
  s.NSS = 2;
  s.segment_outflow.allocate(2);
  s.segment_divert.allocate(2, 2);
  s.segment_flags.allocate(4, 2);
  s.segment_data.allocate(26, 2);
  s.segment_outflow_to_lake.allocate(2);
  s.segment_lake_outflow.allocate(2);
  s.segment_lake_outflow_given.allocate(2);
  s.lake_outflow_stage.allocate(200, 2);
  s.lake_outflow_flow.allocate(200, 2);
  s.lake_outflow_derivative.allocate(200, 2);
  s.segment_outflow(1) = -3;
  s.segment_divert(1, 2) = -1;
  s.segment_flags(1, 2) = 4;
  s.segment_data(8, 2) = 12.5f;
  s.segment_outflow_to_lake(1) = 7.0f;
  s.lake_outflow_stage(5, 2) = 1.0;
  s.lake_outflow_derivative(5, 2) = 2.0;
  s.lake_outflow_flow(5, 2) = 3.0;
  sim::lak_stream_view& v = sim::lak_streams();
  EXPECT_EQ(v.segment_count(), 2);
  EXPECT_EQ(v.outflow_segment(1), -3);
  EXPECT_EQ(v.upstream_segment(2), -1);
  EXPECT_EQ(v.icalc(2), 4);
  // The view takes the segment first, while the record stores the value number first: (2, 8) here
  // reads segment_data(8, 2).
  EXPECT_EQ(v.segment_value(2, 8), 12.5f);
  EXPECT_EQ(v.flow_to_lake(1), 7.0f);
  // The middle argument picks the table: 1 is the stage, 2 the derivative and 3 the flow. The row
  // comes last here but first in the record.
  EXPECT_EQ(v.outflow_table(2, 1, 5), 1.0);
  EXPECT_EQ(v.outflow_table(2, 2, 5), 2.0);
  EXPECT_EQ(v.outflow_table(2, 3, 5), 3.0);
  // The two amounts go to different arrays, the first to segment_lake_outflow_given and the second
  // to segment_lake_outflow; unequal values reveal an exchange.
  v.set_lake_outflow(2, 0.25f, 0.5f);
  EXPECT_EQ(s.segment_lake_outflow_given(2), 0.25f);
  EXPECT_EQ(s.segment_lake_outflow(2), 0.5f);
  sim::SFR_DEALLOCATE();
  EXPECT_EQ(sim::lak_streams().segment_count(), 0);
}

// ---- advance ------------------------------------------------------------------

class lake_advance_test : public lake_links_test {
 protected:
  // One lake with the table of stages 0..150, volumes 10 per unit, bottom 10.
  void one_lake(float initial_stage) {
    grid(2, 3, 3, {20.0, 10.0, 0.0});
    lakes(1);
    // Rows count from 1 and stages from 0, so row 16 holds stage 15 and volume 150.
    for (int i = 1; i <= sim::LAK_TABLE_ROWS; ++i) {
      lak_state.stage_table(i, 1) = i - 1;
      lak_state.volume_table(i, 1) = 10.0 * (i - 1);
      lak_state.area_table(i, 1) = 10.0;
    }
    lak_state.LAK_STAGE_INITIAL(1) = initial_stage;
    lak_state.LAK_BOTTOM(1) = 10.0f;
  }
};

TEST_F(lake_advance_test, FirstCallTakesTheInitialStage) {
  one_lake(15.5f);
  sim::LAK_ADVANCE(1, 1, 0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_OLD(1), 15.5);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 15.5);
  // 15.5 lies between the rows with volumes 150 and 160, which gives 155.
  EXPECT_DOUBLE_EQ(lak_state.LAK_VOLUME_OLD(1), 155.0);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME_START(1), 155.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME_INITIAL(1), 155.0f);
  // Later steps start from the stage the step before left.
  lak_state.LAK_STAGE_NEW(1) = 152.0;  // above the table: the last area
  sim::LAK_ADVANCE(1, 2, 0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_OLD(1), 152.0);
  // The table ends at stage 150 with volume 1500; the 2 units above it are multiplied by the last
  // area, 10, which adds 20.
  EXPECT_DOUBLE_EQ(lak_state.LAK_VOLUME_OLD(1), 1520.0);
  // The initial volume belongs to the first call and must survive later ones.
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME_INITIAL(1), 155.0f);
}

TEST_F(lake_advance_test, FirstCallAfterAFastForwardStillTakesTheInitialStage) {
  one_lake(15.5f);
  // Neither 2 nor 3 is the number of a first step, so the first call has to be recognised by
  // something other than its arguments.
  sim::LAK_ADVANCE(2, 3, 0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_OLD(1), 15.5);
  EXPECT_DOUBLE_EQ(lak_state.LAK_STAGE_NEW(1), 15.5);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME_START(1), 155.0f);
}

TEST_F(lake_advance_test, OutletBelowTheLakeBottomStops) {
  // An outlet exactly at the lake bottom of 10 is allowed; 0.01 below it stops the run.
  for (const auto& [outlet, stops] : {std::pair{10.0, false}, std::pair{9.99, true}}) {
    SCOPED_TRACE(outlet);
    streams.segments = {{0, -1, 1, 0.0f, outlet}};
    one_lake(15.0f);
    // Must come before the advance: it records which segment draws from the lake, and thus whose
    // outlet is compared with the bottom.
    sim::GWF2LAK7SFR7U1RPS();
    lak_state.LAK_BOTTOM(1) = 10.0f;
    EXPECT_EQ(stop_message([] { sim::LAK_ADVANCE(1, 1, 0); }) != "no stop", stops);
    // Clears the lake record so that the second outlet starts without the first one's arrays and
    // links.
    sim::reset_lak_state();
  }
  EXPECT_TRUE(listed(" BOTTOM ELEVATION OF LAKE     1 IS      10.00 AND IS ABOVE OUTLET ELEVATION OF       9.99 FOR "
                     "STREAM SEGMENT     1"));
  EXPECT_TRUE(listed(" *****PROGRAM STOPPING"));
}

// ---- marking ------------------------------------------------------------------

class lake_marking_test : public lake_test {
 protected:
  // A 2 x 3 x 3 grid, the lake in the centre of layer 1 over a bottom of 10.
  void centre_lake(int nlay) {
    // A grid needs one elevation more than it has layers: the top, then the bottom of each layer.
    grid(nlay, 3, 3, nlay == 1 ? std::vector<double>{20.0, 10.0} : std::vector<double>{20.0, 10.0, 0.0});
    sim::global_cell_arrays.DELR.allocate(3, 1.0f);
    sim::global_cell_arrays.DELC.allocate(3, 1.0f);
    lakes(1);
    lake_cells({{5, 1}});
    // Comes last because it works from the lake cells and cell widths set above; the marking
    // depends on the interfaces it finds.
    sim::lak_build_layered(lak_state, list, 1);
  }
};

TEST_F(lake_marking_test, MarksWetLakeCellsAndRestoresThem) {
  struct mark_case {
    double stage;
    // `initial` is the cell's IBOUND before marking and `marked` the value after it: -7 for a
    // stage above the bottom of 10, otherwise 0, even where the cell began with 1.
    int initial, marked;
  };
  // An active lake cell (only warned at input) gets its 1 back; a stage at
  // the cell's bottom leaves it unmarked.
  for (const mark_case& c : {mark_case{10.0, 1, 0}, mark_case{10.5, 1, -7}, mark_case{12.0, 0, -7}}) {
    SCOPED_TRACE(c.stage);
    centre_lake(2);
    auto& ibound = sim::global_cell_arrays.IBOUND;
    ibound(5) = c.initial;
    lak_state.LAK_STAGE_OLD(1) = c.stage;
    sim::LAK_MARK_LAKE_CELLS(0);
    EXPECT_EQ(ibound(5), c.marked);
    // The eight neighbours in the layer and node 14, which lies right under the lake cell (5 + 9),
    // must keep their value.
    for (int n : {1, 2, 3, 4, 6, 7, 8, 9, 14}) EXPECT_EQ(ibound(n), 1) << n;
    sim::LAK_MARK_LAKE_CELLS(1);
    // The value from before the marking has to come back, 1 or 0 by case, so no fixed number could
    // serve for the restore.
    EXPECT_EQ(ibound(5), c.initial);
    sim::reset_lak_state();
  }
}

// A stage of 15 is well above the bottom of 10 and would mark the cell in a two-layer grid with
// interfaces, so each half shows one condition that prevents it.
TEST_F(lake_marking_test, OneLayerOrNoInterfacesLeaveIboundAlone) {
  centre_lake(1);
  lak_state.LAK_STAGE_OLD(1) = 15.0;
  sim::LAK_MARK_LAKE_CELLS(0);
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(5), 1);
  sim::reset_lak_state();
  centre_lake(2);
  lak_state.LAK_INTERFACE_COUNT = 0;
  lak_state.LAK_STAGE_OLD(1) = 15.0;
  sim::LAK_MARK_LAKE_CELLS(0);
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(5), 1);
}

// ---- the driver's rows -------------------------------------------------------

void rows_run(const sim::call_table& table) {
  // A row without a condition runs unconditionally; testing for one first avoids calling an empty
  // function.
  for (const sim::call_row& r : table)
    if (!r.condition || r.condition()) r.call();
}

struct areal_package {
  const char* name;
  int row;
  // Points at the package's own global option, so one loop can set it for three different
  // packages.
  int* option;
  const char* formulate;
  const char* budget;
};

// Runs 18 combinations: three packages, the lake unit off or on, and three options. Marking is
// expected only with a lake unit and option 3, directly before and directly after the package's
// routine.
TEST(LakeDriverRows, MarkingSurroundsTheArealPackagesWithOptionThree) {
  const areal_package packages[] = {
      {"EVT", 5, &sim::evt_state.NEVTOP, "EVT_FORMULATE", "EVT_BUDGET"},
      {"RCH", 8, &sim::rch_state.NRCHOP, "RCH_FORMULATE", "RCH_BUDGET"},
      {"ETS", 39, &sim::ets_state.ETS_LAYER_OPTION, "ETS_FORMULATE", "ETS_BUDGET"},
  };
  for (const areal_package& p : packages) {
    for (int lake_unit : {0, 30}) {
      for (int option : {1, 2, 3}) {
        SCOPED_TRACE(std::string(p.name) + " option " + std::to_string(option) + " lake unit " +
                     std::to_string(lake_unit));
        sim::reset_model_state();
        sim::PACKAGE_UNITS(22) = lake_unit;
        sim::PACKAGE_UNITS(p.row) = 31;
        *p.option = option;
        sim::simulation_driver driver;
        std::vector<std::string> log;
        driver.record_all(log);
        rows_run(driver.formulate);
        rows_run(driver.budget);
        const bool marked = lake_unit > 0 && option == 3;
        for (const char* routine : {p.formulate, p.budget}) {
          const auto k = std::find(log.begin(), log.end(), routine) - log.begin();
          // `find` gives the end when the name is absent, so this check must pass before k is used
          // as an index; the one on 0 below protects k - 1 in the same way.
          ASSERT_LT(k, static_cast<long>(log.size()));
          if (!marked) continue;
          ASSERT_GT(k, 0);
          EXPECT_EQ(log[static_cast<std::size_t>(k - 1)], "LAK_MARK_LAKE_CELLS(0)");
          EXPECT_EQ(log[static_cast<std::size_t>(k + 1)], "LAK_MARK_LAKE_CELLS(1)");
        }
        // Two pairs, one around the formulate routine and one around the budget routine. A count
        // of 0 elsewhere also rules out marking calls away from those neighbours.
        EXPECT_EQ(std::count(log.begin(), log.end(), "LAK_MARK_LAKE_CELLS(0)"), marked ? 2 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "LAK_MARK_LAKE_CELLS(1)"), marked ? 2 : 0);
        *p.option = 0;
      }
    }
  }
  sim::reset_model_state();
}

TEST(LakeDriverRows, AllocateRowRunsTheLakeHeader) {
  // Streams alone: the row runs the lake header with a lake unit of 0,
  // which reads nothing and makes the per-lake arrays streams read.
  sim::reset_model_state();
  // A stream unit alone must satisfy the row's condition, as the lake unit is left at 0.
  sim::PACKAGE_UNITS(44) = 40;
  sim::simulation_driver driver;
  // Found by name, so the test does not depend on the row's position in the table.
  const auto row = std::find_if(driver.allocate_read.begin(), driver.allocate_read.end(),
                                [](const sim::call_row& r) { return r.name == "GWF2LAK7U1AR"; });
  ASSERT_NE(row, driver.allocate_read.end());
  ASSERT_TRUE(row->condition());
  EXPECT_NO_THROW(row->call());
  EXPECT_EQ(sim::lak_state.LAK_ARRAY_SIZE, 1);
  EXPECT_EQ(sim::lak_state.LAK_STAGE_OLD.size(), 1u);
  sim::reset_lak_state();
  sim::reset_model_state();
}

}  // namespace
