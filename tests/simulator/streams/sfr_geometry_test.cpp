// Channel geometry: eight-point cross sections, rating tables, the
// lake-outflow table and the wetted-perimeter shares of unsaturated columns.

#include <gtest/gtest.h>

#include <cmath>

#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sim::sfr_state;

// One segment of one reach, Manning constant 1.
void one_segment(int columns = 1) {
  sim::SFR_DEALLOCATE();
  auto& s = sfr_state;
  s.NSS = s.NSTRM = 1;
  s.manning_constant = 1.0f;
  s.unsat_column_count = columns;
  s.segment_cross_section.allocate(16, 1);
  s.segment_rating_table.allocate(150, 1);
  s.segment_data.allocate(26, 1);
  s.segment_flags.allocate(4, 1);
  s.segment_divert.allocate(2, 1);
  s.reach_data.allocate(30, 1);
  s.reach_location.allocate(7, 1);
  s.lake_outflow_stage.allocate(200, 1);
  s.lake_outflow_flow.allocate(200, 1);
  s.lake_outflow_derivative.allocate(200, 1);
  s.unsat_column_perimeter.allocate(columns, 1);
}

void section(const float (&x)[8], const float (&z)[8]) {
  for (int k = 1; k <= 8; ++k) {
    sfr_state.segment_cross_section(k, 1) = x[k - 1];
    sfr_state.segment_cross_section(k + 8, 1) = z[k - 1];
  }
}

// Channel 20 - 32 with a flat bed 21 - 31 and banks rising to 4.
TEST(SfrGeometry, CrossSectionFlow) {
  one_segment();
  section({0, 10, 20, 21, 31, 32, 42, 52}, {4, 3, 2, 0, 0, 2, 3, 4});
  struct depth_case {
    double depth, perimeter, flow, width;
  };
  // Depth 1: the flat bed 10 and two slopes of sqrt(0.5^2 + 1); area 10.5,
  // flow sqrt(0.001) x 10.5 / 0.03 x (10.5 / P)^(2/3).
  const depth_case cases[] = {{1.0, 10.0 + 2.0 * std::sqrt(1.25), 9.99462, 11.0},
                              {2.5, 24.52201, 46.4523, 22.0},
                              {0.0, 0.0, 0.0, 0.0}};
  for (const depth_case& c : cases) {
    double p = -1, q = -1, w = -1;
    sim::SFR_CROSS_SECTION_FLOW(c.depth, 1, 0.03f, 0.05f, 0.001, p, q, w);
    EXPECT_NEAR(p, c.perimeter, 1e-5) << c.depth;
    EXPECT_NEAR(q, c.flow, 1e-4) << c.depth;
    EXPECT_NEAR(w, c.width, 1e-9) << c.depth;
  }
  // Above every point: all seven pieces, no walls.
  double p = 0, q = 0, w = 0;
  sim::SFR_CROSS_SECTION_FLOW(6.0, 1, 0.03f, 0.05f, 0.001, p, q, w);
  EXPECT_NEAR(w, 52.0, 1e-9);
}

TEST(SfrGeometry, CrossSectionFlowIsSmoothAtFineDepthSteps) {
  // Depths 1e-9 apart on the flat bed (depth 1) and above the banks'
  // breaks (depth 2.5): the flow changes by its derivative times the step,
  // as the closed form gives it. A rating whose lengths, areas or power
  // were rounded to single precision moves in steps of about 1e-7 of the
  // flow, some thousand times the change sought here, and the depth
  // iteration and the depth search that invert it then settle anywhere
  // within a step.
  one_segment();
  section({0, 10, 20, 21, 31, 32, 42, 52}, {4, 3, 2, 0, 0, 2, 3, 4});
  // Depth 1: area 10 d + d^2 / 2 and perimeter 10 + 2 d sqrt(1.25) on the
  // channel alone, so dQ/dd = Q (A'/A + (2/3)(A'/A - P'/P)).
  const double d = 1.0, step = 1.0e-9;
  const double A = 10.0 * d + d * d / 2.0, P = 10.0 + 2.0 * d * std::sqrt(1.25);
  const double dA = 10.0 + d, dP = 2.0 * std::sqrt(1.25);
  double p = 0, q0 = 0, q1 = 0, w = 0;
  sim::SFR_CROSS_SECTION_FLOW(d, 1, 0.03f, 0.05f, 0.001, p, q0, w);
  sim::SFR_CROSS_SECTION_FLOW(d + step, 1, 0.03f, 0.05f, 0.001, p, q1, w);
  const double slope = q0 * (dA / A + 2.0 / 3.0 * (dA / A - dP / P));
  EXPECT_NEAR((q1 - q0) / step, slope, 1e-3 * slope);
  // Above the banks' breaks, every step of a fine walk raises the flow.
  double last = 0.0;
  for (int k = 0; k <= 100; ++k) {
    double f = 0.0;
    sim::SFR_CROSS_SECTION_FLOW(2.5 + k * step, 1, 0.03f, 0.05f, 0.001, p, f, w);
    if (k > 0) {
      EXPECT_GT(f, last) << k;
    }
    last = f;
  }
}

TEST(SfrGeometry, RatingTableBothWays) {
  one_segment();
  const float table[9] = {1, 10, 100, 0.1f, 1, 10, 2, 4, 8};
  for (int k = 1; k <= 9; ++k) sfr_state.segment_rating_table(k, 1) = table[k - 1];
  struct table_case {
    double depth, flow, width;
  };
  // Between (0.1, 1, 2) and (1, 10, 4) the flow is 10 x depth and the width
  // 2 x (10 depth)^log10(2); below the first point both are linear.
  const table_case cases[] = {{0.5, 5.0, 2.0 * std::pow(5.0, std::log10(2.0))},
                              {0.05, 0.5, 1.0},
                              {0.1, 1.0, 2.0},
                              {0.0, 0.0, 0.0},
                              {100.0, 1000.0, 16.0}};  // extrapolated on the two highest points
  for (const table_case& c : cases) {
    double q = -1, w = -1;
    sim::SFR_TABLE_FLOW_FROM_DEPTH(c.depth, 3, 1, q, w);
    EXPECT_NEAR(q, c.flow, 1e-5 * std::max(1.0, c.flow)) << c.depth;
    EXPECT_NEAR(w, c.width, 1e-5 * std::max(1.0, c.width)) << c.depth;
    if (c.flow > 0.0) {
      double d = -1, w2 = -1;
      sim::SFR_TABLE_DEPTH_FROM_FLOW(c.flow, 3, 1, d, w2);
      EXPECT_NEAR(d, c.depth, 1e-5 * std::max(1.0, c.depth)) << c.flow;
      EXPECT_NEAR(w2, c.width, 1e-5 * std::max(1.0, c.width)) << c.flow;
    }
  }
  EXPECT_NEAR(3.24669, 2.0 * std::pow(5.0, std::log10(2.0)), 1e-5);
}

// A lake-fed ICALC 1 segment: outlet 10, width 5, n 0.05, slope 0.0004;
// flow = 0.02 x 100 x d^(5/3), derivative taken 0.01 above the stage.
TEST(SfrGeometry, LakeOutflowTable) {
  one_segment();
  auto& s = sfr_state;
  s.segment_divert(1, 1) = -1;
  s.segment_flags(1, 1) = 1;
  s.segment_data(8, 1) = 10.0f;
  s.segment_data(9, 1) = 5.0f;
  s.segment_data(16, 1) = 0.05f;
  s.reach_data(2, 1) = 0.0004f;
  s.reach_location(4, 1) = 1;
  s.reach_location(5, 1) = 1;
  sim::SFR_LAKE_OUTFLOW_TABLE();
  const double slope = std::sqrt(static_cast<double>(0.0004f));
  EXPECT_DOUBLE_EQ(s.lake_outflow_stage(1, 1), 10.0);
  EXPECT_DOUBLE_EQ(s.lake_outflow_flow(1, 1), 0.0);
  EXPECT_NEAR(s.lake_outflow_stage(21, 1), 11.0, 1e-12);
  EXPECT_NEAR(s.lake_outflow_flow(21, 1), 2.0, 1e-5);
  EXPECT_NEAR(s.lake_outflow_derivative(21, 1), 3.35552, 1e-5);
  EXPECT_NEAR(s.lake_outflow_derivative(21, 1), 5.0 / 3.0 * slope * 100.0 * std::pow(1.01, 2.0 / 3.0), 1e-5);
  EXPECT_NEAR(s.lake_outflow_stage(200, 1), 19.95, 1e-9);

  // ICALC 0: the stages are laid out, flows and derivatives untouched.
  s.segment_flags(1, 1) = 0;
  s.lake_outflow_flow.fill(-7.0);
  sim::SFR_LAKE_OUTFLOW_TABLE();
  EXPECT_DOUBLE_EQ(s.lake_outflow_flow(21, 1), -7.0);
  EXPECT_NEAR(s.lake_outflow_stage(200, 1), 19.95, 1e-9);
}

// A V with a flat bed of 1 between x 3 and 4, three columns of 1 each: the
// bed counts wholly at the first level, so the shares add up to the
// section's wetted perimeter at the top level.
TEST(SfrGeometry, WettedPerimeterShares) {
  one_segment(3);
  section({0, 1, 2, 3, 4, 5, 6, 7}, {3, 2, 1, 0, 0, 1, 2, 3});
  sim::SFR_WETTED_PERIMETER_TABLE(1, 1);
  const double r2 = std::sqrt(2.0);
  EXPECT_NEAR(sfr_state.unsat_column_perimeter(1, 1), 2 * r2 + 1, 1e-5);
  EXPECT_NEAR(sfr_state.unsat_column_perimeter(2, 1), 2 * r2, 1e-5);
  EXPECT_NEAR(sfr_state.unsat_column_perimeter(3, 1), 2 * r2, 1e-5);
  double p = 0, q = 0, w = 0;
  sim::SFR_CROSS_SECTION_FLOW(3.0, 1, 0.03f, 0.03f, 0.001, p, q, w);
  const double sum = sfr_state.unsat_column_perimeter(1, 1) + sfr_state.unsat_column_perimeter(2, 1) +
                     sfr_state.unsat_column_perimeter(3, 1);
  EXPECT_NEAR(sum, 9.485281, 1e-5);
  EXPECT_NEAR(sum, p, 1e-5);

  // All points at one height: no level above any side, every share 0.
  section({0, 1, 2, 3, 4, 5, 6, 7}, {2, 2, 2, 2, 2, 2, 2, 2});
  sim::SFR_WETTED_PERIMETER_TABLE(1, 1);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(sfr_state.unsat_column_perimeter(j, 1), 0.0);
}

}  // namespace
