// Interpolation in time, the per-step changes, the rebuild and the restore
// after a cut step.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulator/flow/flow_barriers.h"
#include "simulator/processes/dpf_package.h"
#include "tvm_fixture.h"

using namespace sim;

TEST_F(tvm_test, InterpolationInTime) {
  model();
  time_discretization.PERLEN(1) = 10.0f;
  time_discretization.PERTIM = 5.0;
  const float ln2 = 1.0f / std::log(2.0f);
  // Half-way: the arithmetic mean linearly, the geometric mean in any base.
  EXPECT_EQ(TVM_INTERPOLATE(1.0f, 3.0f, 1, 0.0f, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(TVM_INTERPOLATE(1.0f, 3.0f, 1, 10.0f, 0.0f), std::sqrt(3.0f));
  EXPECT_NEAR(TVM_INTERPOLATE(1.0f, 3.0f, 1, 2.0f, ln2), std::sqrt(3.0f), 1e-6);
  // End of the period: the end value.
  time_discretization.PERTIM = 10.0;
  EXPECT_EQ(TVM_INTERPOLATE(1.0f, 3.0f, 1, 0.0f, 1.0f), 3.0f);
  EXPECT_FLOAT_EQ(TVM_INTERPOLATE(1.0f, 3.0f, 1, 10.0f, 0.0f), 3.0f);
  // A period without length: the end value at once.
  time_discretization.PERLEN(2) = 0.0f;
  time_discretization.PERTIM = 0.0;
  EXPECT_EQ(TVM_INTERPOLATE(1.0f, 3.0f, 2, 0.0f, 1.0f), 3.0f);
}

TEST_F(tvm_test, StepsInterpolateAndRebuildWithBarriers) {
  model();
  // A barrier of characteristic 0.1 between the two cells.
  hfb_barriers.allocated = true;
  hfb_barriers.ACTIVE_BARRIER_COUNT = 1;
  hfb_barriers.BARRIER_TABLE.assign(1, hfb_barrier_row{1, 2, 1, 0.1f});
  // Block 0 empty; block 1 HK of node 1 from 1 to 3 linearly, VKA in step mode.
  read_tvm("2 0 -1 0 0 0\n0 0 0 0 0\n1 1 0 0 0\n1 3.0\n2 9.0\n0 0 0 0 0\n");
  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 1);
  time_discretization.PERTIM = 5.0;
  time_discretization.TOTIM = 5.0;
  TVM_ADVANCE(tvm_unit, 0, 0, 0, 1);
  EXPECT_EQ(bcf_flow_properties.HK(1), 2.0f);
  EXPECT_EQ(bcf_flow_properties.VKA(2), 1.0f) << "step mode holds through the period";
  // Transmissivities 20 and 10, half lengths 5: 13.33; the barrier (face 10
  // wide, 10 thick, 0.1) adds a conductance of 10 in series.
  const double cell = 20.0 * 10.0 * 10.0 / (5.0 * 20.0 + 5.0 * 10.0);
  EXPECT_NEAR(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)),
              cell * 10.0 / (cell + 10.0), 1e-12);
  const std::string list = list_text();
  EXPECT_NE(list.find(" TVM CHANGING        1 HK VALUES AT TIME     5.00000    \n"
                      "  HK FOR CELL        1 CHANGED TO     2.00000     AT TIME     5.00000    \n"),
            std::string::npos)
      << list;
  EXPECT_EQ(list.find("VKA VALUES AT TIME"), std::string::npos);
  // The next period applies block 1 in full, step-mode values included.
  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 2);
  EXPECT_EQ(bcf_flow_properties.HK(1), 3.0f);
  EXPECT_EQ(bcf_flow_properties.VKA(2), 9.0f);
  EXPECT_NE(list_text().find(" TVM CHANGING        1 VKA VALUES AT END OF STRESS PERIOD        1\n"),
            std::string::npos);
}

TEST_F(tvm_test, EmptyBlockSavesCapacitiesAndSaysSo) {
  model();
  read_tvm("1 0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n");
  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 1);
  bcf_flow_properties.PRIMARY_STORAGE(2) = 0.5f;
  TVM_ADVANCE(tvm_unit, 0, 0, 0, 1);
  EXPECT_EQ(tvm_state.PRIMARY_STORAGE_OLD(2), 0.5f);
  EXPECT_NE(list_text().find("TVM LEAVING ALL MATERIAL VALUES UNCHANGED AT TIME"), std::string::npos);
}

TEST_F(tvm_test, CutStepReturnsToTheSavedCapacities) {
  model(2, 3);
  // Block 1: SS of node 1 from 0.01 (capacity) to 1e-4 x 1000 = 0.1, SY of
  // node 2 from 10 to 0.3 x 100 = 30, both linear.
  read_tvm("0 0 0 0 0 0\n0 0 0 0 0\n0 0 1 1 0\n1 1e-4\n2 0.3\n");
  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 1);
  time_discretization.PERTIM = 5.0;
  TVM_ADVANCE(tvm_unit, 0, 0, 0, 1);
  const bcf_flow_properties_record& f = bcf_flow_properties;
  EXPECT_FLOAT_EQ(f.PRIMARY_STORAGE(1), 0.055f);
  EXPECT_FLOAT_EQ(f.SECONDARY_STORAGE(2), 20.0f);
  // The step is cut: back to the capacities of its start, which the repeat
  // saves again.
  TVM_RESTORE_STEP();
  EXPECT_EQ(f.PRIMARY_STORAGE(1), 0.01f);
  EXPECT_EQ(f.SECONDARY_STORAGE(2), 10.0f);
  time_discretization.PERTIM = 2.0;
  TVM_ADVANCE(tvm_unit, 0, 0, 0, 1);
  EXPECT_EQ(tvm_state.PRIMARY_STORAGE_OLD(1), 0.01f);
  EXPECT_EQ(tvm_state.SECONDARY_STORAGE_OLD(2), 10.0f);
  EXPECT_FLOAT_EQ(f.PRIMARY_STORAGE(1), 0.01f + 0.2f * (0.1f - 0.01f));
}

TEST_F(tvm_test, VerticalConductivityInTwoLayers) {
  model(2, 0, 2);
  read_tvm("0 0 0 0 0 0\n0 1 0 0 0\n1 4.0\n0 0 0 0 0\n");
  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 1);
  // Node 1 over node 3: half-cell resistances 5/(100 x 4) and 5/(100 x 1).
  EXPECT_NEAR(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3)),
              1.0 / (5.0 / 400.0 + 5.0 / 100.0), 1e-12);
  EXPECT_NEAR(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 4)),
              1.0 / (5.0 / 100.0 + 5.0 / 100.0), 1e-12);
}

// With dual porosity the transfer-rate records reach TRANSFER_RATE as
// conductances (rate x volume), and new storage coefficients take the
// fracture share f that the input gave the mobile domain.
TEST_F(tvm_test, DualPorosityTransferRatesAndStorageShares) {
  model(2, 3);
  global_options.DPF_FLAG = 1;
  dpf_immobile_state.TRANSFER_RATE.allocate(2, 4.0f);
  dpf_immobile_state.FRACTURE_POROSITY.allocate(2, 0.25f);
  // Block 0: SS of node 1 to 1e-3, SY of node 2 to 0.2, DDFTR of node 2 to
  // 0.01; block 1: DDFTR of node 1 from 4 to 0.05 x 1000 linearly.
  read_tvm("2 0 0 0 0 0\n0 0 1 1 1\n1 1.0E-3\n2 0.2\n2 0.01\n0 0 0 0 1\n1 0.05\n", 11, 61);
  const std::string echo = list_text();
  EXPECT_NE(echo.find("TVM INTERPOLATES DDFTR VALUES LINEARLY (TVMDDFTR = 0)"), std::string::npos) << echo;
  EXPECT_NE(echo.find(" DDFTR FOR CELL        2 WILL BE CHANGED TO     10.0000    "), std::string::npos) << echo;
  TVM_READ_PERIOD(tvm_unit, 0, 0, 61, 1);
  // Cells 10 x 10 x 10: 1e-3 x 1000 x 0.25, 0.2 x 100 x 0.25, 0.01 x 1000.
  EXPECT_FLOAT_EQ(bcf_flow_properties.PRIMARY_STORAGE(1), 0.25f);
  EXPECT_FLOAT_EQ(bcf_flow_properties.SECONDARY_STORAGE(2), 5.0f);
  EXPECT_FLOAT_EQ(dpf_immobile_state.TRANSFER_RATE(2), 10.0f);
  time_discretization.PERTIM = 5.0;
  TVM_ADVANCE(tvm_unit, 0, 0, 61, 1);
  EXPECT_FLOAT_EQ(dpf_immobile_state.TRANSFER_RATE(1), 27.0f);  // half-way from 4 to 50
  dpf_immobile_state = dpf_immobile_state_record{};
}
