// The lake tables' lookups, the stream-table lookup, the outflow smoothing
// and the seepage of one interface, against hand-computed values.

#include <cmath>
#include <vector>

#include "lake_solution_fixture.h"

namespace {

using sim::lak_state;

struct volume_case {
  double volume;
  double stage;
};

TEST_F(lake_solution_test, StageFromVolumeOfAPrism) {
  // Area 10 from stage 10 in steps of 0.2: volume 2 per row, table top 40 at
  // volume 300.
  lakes_on_grid(1);
  prism(1, 10.0, 10.0);
  const std::vector<volume_case> cases = {
      {4.0, 10.4},                      // a row
      {4.0 + 5.0e-8, 10.4},             // within 1e-7 of a row
      {5.0, 10.5},                      // between rows
      {300.0, 40.0},                    // the last row
      {299.0, 39.9},                    // the last interval
      {310.0, 41.0},                    // above: the excess over the last area
      {-1.0, 0.0},                      // below the first row
  };
  for (const volume_case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_NEAR(sim::LAK_STAGE_FROM_VOLUME(c.volume, 1), c.stage, 1e-12);
  }
  // The hit test rounds the difference to single precision: 1.00000005e-7
  // away from a row is no hit in double precision, but is as a single.
  const double off = 1.0e-7 * (1.0 + 3.0e-8);
  EXPECT_DOUBLE_EQ(sim::LAK_STAGE_FROM_VOLUME(4.0 + off, 1), 10.4);
}

TEST_F(lake_solution_test, AreaLookups) {
  lakes_on_grid(1);
  // Area growing with the stage: 10 + row number.
  prism(1, 10.0, 10.0);
  for (int i = 1; i <= sim::LAK_TABLE_ROWS; ++i) lak_state.area_table(i, 1) = 10.0 + i;
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_STAGE(10.2, 1), 12.0);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_STAGE(10.3, 1), 12.5);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_STAGE(50.0, 1), 161.0);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_STAGE(9.0, 1), 0.0);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_VOLUME(3.0, 1), 12.5);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_VOLUME(400.0, 1), 161.0);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_VOLUME(300.0, 1), 0.0);
  EXPECT_DOUBLE_EQ(sim::LAK_AREA_FROM_VOLUME(-1.0, 1), 0.0);
}

TEST_F(lake_solution_test, StageAboveATableWithoutAreaStaysAtTheTop) {
  // A lake without cells has a table of zero areas; runoff still fills it.
  lakes_on_grid(1);
  prism(1, 0.0, 10.0);
  const double stage = sim::LAK_STAGE_FROM_VOLUME(25.0, 1);
  EXPECT_TRUE(std::isfinite(stage));
  EXPECT_DOUBLE_EQ(stage, 40.0);
}

TEST(LakeSmoothing, ScaledExcessAndSlope) {
  struct smooth_case {
    double value, reference, scale, result, slope;
  };
  // f(x) = x - x^2/4 below a depth of 2, then 1.
  const smooth_case cases[] = {
      {5.0, 6.0, 3.0, 0.0, 0.0},    {6.0, 6.0, 3.0, 0.0, 0.0},   {7.0, 6.0, 1.0, 0.75, 0.5},
      {7.0, 6.0, 4.0, 3.0, 2.0},    {8.0, 6.0, 2.0, 2.0, 0.0},   {9.5, 6.0, 2.0, 2.0, 0.0},
      {6.5, 6.0, 1.0, 0.4375, 0.75},
  };
  for (const smooth_case& c : cases) {
    double slope = -1.0;
    EXPECT_DOUBLE_EQ(sim::LAK_SMOOTH_OUTFLOW(c.value, c.reference, c.scale, slope), c.result) << c.value;
    EXPECT_DOUBLE_EQ(slope, c.slope) << c.value;
  }
}

// One segment whose 200-row tables have stages 5, 6, ..., slopes 0.5 per
// row and flows 2 per unit of stage above 5.
class table_streams : public fake_streams {
 public:
  double outflow_table(int, int column, int row) const override {
    const double stage = 4.0 + row;
    if (column == 1) return stage;
    if (column == 2) return 0.5 * row;
    return 2.0 * (stage - 5.0);
  }
};

TEST_F(lake_solution_test, StreamTableLookup) {
  table_streams streams;
  streams.segments = {fake_segment{}};
  sim::set_lak_stream_view(&streams);
  struct stream_case {
    double stage;
    int column;
    double value;
  };
  const stream_case cases[] = {
      {7.0, 3, 4.0},           {7.5, 3, 5.0},  {7.5, 2, 1.75}, {300.0, 3, 398.0}, {300.0, 2, 100.0},
      {4.0, 3, 0.0},           {4.0, 2, 0.0},
      // The slope column takes a row within 1e-7, the flow column within
      // 1e-9 only (between rows it interpolates).
      {7.0 + 5.0e-8, 2, 1.5},  {7.0 + 5.0e-8, 3, 4.0 + 1.0e-7}, {7.0 + 5.0e-10, 3, 4.0},
  };
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_NEAR(sim::STREAM_TABLE_LOOKUP(c.stage, 1, c.column), c.value, 1e-12);
  }
  sim::set_lak_stream_view(nullptr);
}

// The seepage of one interface, called as the formulate and budget steps do.
struct seepage_call {
  int limited = 0;
  double conductance = 0.0, seepage = 0.0, perturbed = 0.0, third = 0.0, head = 0.0;
  void run(int node, int form, double c, double h, double theta, int pass, double depth, double bed,
           double cell_bottom) {
    limited = 0;
    conductance = c;
    seepage = perturbed = third = 0.0;
    head = h;
    sim::LAK_INTERFACE_SEEPAGE(node, form, limited, conductance, seepage, perturbed, third, 1.0e-5, 1.0e-9, head,
                               theta, 1, pass, depth, bed, cell_bottom);
  }
};

TEST_F(lake_solution_test, VerticalSeepageWithAndWithoutTheSurfaceRamp) {
  lakes_on_grid(1);
  lak_state.LAK_STAGE_OLD(1) = 10.5;
  lak_state.LAK_STAGE_NEW(1) = 10.5;
  seepage_call s;
  // No ramp: the full conductance; head below the bed of 10 counts as 10.
  s.run(5, 0, 8.0, 9.0, 1.0, 0, 0.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.conductance, 8.0);
  EXPECT_DOUBLE_EQ(s.seepage, 4.0);
  EXPECT_NEAR(s.perturbed, 8.0 * (0.5 + 1.0e-5), 1e-12);
  EXPECT_EQ(s.limited, 1);
  EXPECT_DOUBLE_EQ(s.head, 9.0);  // the caller's head stays
  // A ramp of depth 2: the stage 0.5 above the bed gets a quarter.
  s.run(5, 0, 8.0, 9.0, 1.0, 0, 2.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.conductance, 2.0);
  EXPECT_DOUBLE_EQ(s.seepage, 1.0);
  // Head above the bed: the flow to the head; theta mixes the old stage.
  lak_state.LAK_STAGE_OLD(1) = 12.0;
  s.run(5, 0, 8.0, 10.25, 0.5, 0, 0.0, 10.0, 0.0);
  EXPECT_EQ(s.limited, 0);
  EXPECT_DOUBLE_EQ(s.seepage, 0.5 * 8.0 * 0.25 + 0.5 * 8.0 * 1.75);
}

TEST_F(lake_solution_test, HorizontalSeepage) {
  lakes_on_grid(1);
  lak_state.LAK_STAGE_OLD(1) = 15.0;
  lak_state.LAK_STAGE_NEW(1) = 15.0;
  seepage_call s;
  // Node 1, layer 1 from 20 to 10: conductance per unit thickness 2, head 12:
  // saturated thickness 2.
  s.run(1, 1, 2.0, 12.0, 1.0, 0, 0.0, 0.0, 10.0);
  EXPECT_DOUBLE_EQ(s.conductance, 4.0);
  EXPECT_DOUBLE_EQ(s.seepage, 12.0);
  EXPECT_FLOAT_EQ(lak_state.LAK_CONDUCTANCE_SUM(1), 4.0f);
  // Head below the cell bottom: no conductance, no seepage, the head handed
  // back raised to the bottom.
  s.run(1, 2, 2.0, 8.0, 1.0, 0, 0.0, 0.0, 10.0);
  EXPECT_DOUBLE_EQ(s.conductance, 0.0);
  EXPECT_DOUBLE_EQ(s.seepage, 0.0);
  EXPECT_DOUBLE_EQ(s.head, 10.0);
  // An inactive cell leaves the flows as passed in.
  sim::global_cell_arrays.IBOUND(1) = 0;
  s.run(1, 1, 2.0, 12.0, 1.0, 0, 0.0, 0.0, 10.0);
  EXPECT_DOUBLE_EQ(s.seepage, 0.0);
}

TEST_F(lake_solution_test, PassesCreditInflowsAndCutOutflows) {
  lakes_on_grid(1);
  lak_state.LAK_STAGE_OLD(1) = 10.5;
  lak_state.LAK_STAGE_NEW(1) = 10.5;
  lak_state.LAK_AVAILABLE(1) = lak_state.LAK_AVAILABLE_PERTURBED(1) = 1.0;
  seepage_call s;
  // Pass 1: an inflow (head above the stage) adds to the available water.
  s.run(5, 0, 2.0, 11.5, 1.0, 1, 0.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.seepage, -2.0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_AVAILABLE(1), 3.0);
  // Pass 2: an outflow of 4 over the 3 available is cut to 3.
  s.run(5, 0, 8.0, 10.0, 1.0, 2, 0.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.seepage, 3.0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_AVAILABLE(1), 0.0);
  EXPECT_EQ(s.limited, 1);
  // An outflow within the available water reduces it.
  lak_state.LAK_AVAILABLE(1) = lak_state.LAK_AVAILABLE_PERTURBED(1) = 10.0;
  s.run(5, 0, 8.0, 10.25, 1.0, 2, 0.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.seepage, 2.0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_AVAILABLE(1), 8.0);
  EXPECT_EQ(s.limited, 0);
  // 1e-9 is never cut and never reduces the water, even with none left
  // (the raised-stage flow has water enough).
  lak_state.LAK_AVAILABLE(1) = 0.0;
  lak_state.LAK_AVAILABLE_PERTURBED(1) = 1.0;
  lak_state.LAK_STAGE_NEW(1) = lak_state.LAK_STAGE_OLD(1) = 11.25;
  s.run(5, 0, 1.0e-9, 10.25, 1.0, 2, 0.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(s.seepage, 1.0e-9);
  EXPECT_EQ(s.limited, 0);
  EXPECT_DOUBLE_EQ(lak_state.LAK_AVAILABLE(1), 0.0);
}

}  // namespace
