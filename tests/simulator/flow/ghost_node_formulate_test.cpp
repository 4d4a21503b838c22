#include <gtest/gtest.h>

#include <vector>

#include "flow_grid_fixture.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/ghost_node_formulate.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/single_precision.h"

namespace {

using namespace sim;

// A row of three unit cells from 0 to 10, layer type `laycon`, harmonic
// means, K 1; one ghost-node entry 2 -> 3 with contributor 1.
class GhostNodeFormulate : public ::testing::Test {
 protected:
  void install(int laycon, float factor) {
    flow_grid::layout g;
    g.ncol = 3;
    g.delr = g.delc = 1.0f;
    g.tops = {10.0};
    g.bottoms = {0.0};
    flow_grid::install(g);
    bcf_flow_properties_record& f = bcf_flow_properties;
    f.LAYCON.allocate(1, laycon);
    f.LAYAVG.allocate(1, 0);
    f.HK.allocate(3, 1.0f);
    global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
    global_cell_arrays.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    gnc_corrections_record& r = gnc_corrections;
    r = gnc_corrections_record{};
    r.GNC_CONTRIBUTOR_COUNT = 1;
    r.GNC_ACTIVE_ENTRIES = r.GNC_LIST_CAPACITY = 1;
    r.ISYMGNCn = 1;
    r.GNC_LIST = {2.0f, 3.0f, 1.0f, factor, 0.0f};
  }
  void TearDown() override {
    gnc_corrections = gnc_corrections_record{};
    bcf_flow_properties = bcf_flow_properties_record{};
    reset_model_state();
  }
  static int position(int n, int m) { return gnc_connection_position(n, m); }
  static void expect_rows_balanced() {
    const auto& c = global_connectivity;
    for (int n = 1; n <= 3; ++n) {
      double sum = 0.0;
      for (int k = c.IA(n); k < c.IA(n + 1); ++k) sum += global_cell_arrays.MATRIX_COEFFICIENTS(k);
      EXPECT_NEAR(sum, 0.0, 1e-12) << "row " << n;
    }
  }
};

TEST_F(GhostNodeFormulate, FactorsFollowTheRelativeSaturations) {
  install(1, 1.0f / 3.0f);
  gnc_corrections_record& r = gnc_corrections;
  r.IFLALPHAn = 1;
  r.GNC_SATURATED_CONDUCTANCES = {1.0f, 2.0f};  // contributor, then the connection
  global_cell_arrays.HNEW(1) = 10.0;
  global_cell_arrays.HNEW(2) = 6.0;
  global_cell_arrays.CELL_SATURATION(1) = 0.8;
  GNC_FORMULATE();
  // Ghost head (2/3) 6 + (1/3) 10 = 7.333: cell 1 lies above it and keeps
  // its own saturation; cell 2 (below) takes its fraction at the ghost head.
  const double hg = (1.0 - widen(1.0f / 3.0f)) * 6.0 + widen(1.0f / 3.0f) * 10.0;
  const float sg = static_cast<float>(smoothed_linear_saturation(hg, 10.0, 0.0));
  const double d = widen(1.0f * 0.8f) + widen(2.0f * sg);
  EXPECT_EQ(r.factor(1, 1), static_cast<float>(widen(0.8f) / d));
  EXPECT_NEAR(r.factor(1, 1), 0.8 / (0.8 + 2.0 * 0.7333333), 1e-5);

  // No saturated conductance at all: factors 0, not NaN.
  r.GNC_SATURATED_CONDUCTANCES = {0.0f, 0.0f};
  GNC_FORMULATE();
  EXPECT_EQ(r.factor(1, 1), 0.0f);
}

TEST_F(GhostNodeFormulate, ConnectionConductanceAtTheGhostHead) {
  // h1 30, h2 6: ghost head 18 above TOP 10. Type 1 takes T2 = 18, type 3
  // caps it at TOP (T2 = 10); cell 3's T of 4 is what the flow step left.
  // Harmonic mean with equal half distances: 2 T2 T3 / (T2 + T3).
  struct case_ {
    int laycon;
    double t2;
  };
  for (const case_ c : {case_{1, 18.0}, case_{3, 10.0}}) {
    SCOPED_TRACE(c.laycon);
    install(c.laycon, 0.5f);
    gnc_corrections.I2Kn = 1;
    gnc_corrections.GNC_LAYER = {1};
    global_cell_arrays.HNEW(1) = 30.0;
    global_cell_arrays.HNEW(2) = 6.0;
    global_cell_arrays.WORK_BUFFER(3) = 4.0f;
    const int p = position(2, 3);
    global_cell_arrays.MATRIX_COEFFICIENTS(p) = 1.5;
    global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.TRANSPOSE_POSITION(p)) = 1.5;
    global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.IA(2)) = -1.5;
    global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.IA(3)) = -1.5;
    GNC_FORMULATE();
    const double expected = 2.0 * c.t2 * 4.0 / (c.t2 + 4.0);  // geometric factor 1
    EXPECT_NEAR(global_cell_arrays.MATRIX_COEFFICIENTS(p), expected, 1e-12);
    EXPECT_NEAR(global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.TRANSPOSE_POSITION(p)), expected, 1e-12);
    expect_rows_balanced();
    // An inactive contributor leaves the entry alone.
    install(c.laycon, 0.5f);
    gnc_corrections.I2Kn = 1;
    gnc_corrections.GNC_LAYER = {1};
    global_cell_arrays.IBOUND(1) = 0;
    global_cell_arrays.MATRIX_COEFFICIENTS(p) = 1.5;
    GNC_FORMULATE();
    EXPECT_EQ(global_cell_arrays.MATRIX_COEFFICIENTS(p), 1.5);
  }
}

}  // namespace
