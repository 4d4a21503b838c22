// The network's formulate step on tiny hand-built systems, against values
// worked out by hand from the flow laws and the storage of a partly full
// conduit.

#include <gtest/gtest.h>

#include <cmath>

#include "cln_system_fixture.h"
#include "simulator/utilities/single_precision.h"

namespace {

using namespace sim;
using namespace cln_test;

class ClnFormulate : public ::testing::Test {
 protected:
  void TearDown() override { release(); }
};

// Two full laminar conduits of radius 0.1 and lengths 10 and 20 with
// GRAVITY 9.81 and VISCOSITY 1e-6: Poiseuille flow, C = pi r^4 g / (8 nu L)
// over the mean length L = 15; off-diagonals C, diagonals -C, nothing on the
// right-hand side.
TEST_F(ClnFormulate, LaminarFullPairConductance) {
  system_layout s;
  s.circles = {{0.1, 0.0}};
  s.nodes = {{.length = 10.0, .bottom = 0.0, .iflin = 1, .head = 5.0},
             {.length = 20.0, .bottom = -3.0, .iflin = 1, .head = 2.0}};
  s.cln_pairs = {{1, 2}};
  s.gravity = 9.81f;
  s.viscosity = 1.0e-6f;
  install(s);
  CLN_CONNECTION_GEOMETRY();
  const double pi = 3.14159265358979;
  const double expected = pi * std::pow(0.1, 4) * 9.81 / (8.0 * 1.0e-6 * 15.0);
  formulate();
  const auto& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  EXPECT_NEAR(A(position(2, 3)), expected, 1.0e-6 * expected);
  EXPECT_EQ(A(position(3, 2)), A(position(2, 3)));
  EXPECT_EQ(A(position(2, 2)), -A(position(2, 3)));
  EXPECT_EQ(A(position(3, 3)), -A(position(2, 3)));
  EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(2), 0.0);
  EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(3), 0.0);
  // A laminar node keeps its flow factors at 1.0 and its saturation.
  EXPECT_EQ(global_cell_arrays.NODE_RELATIVE_PERMEABILITY(2), 1.0);
  EXPECT_EQ(global_cell_arrays.CONNECTION_FACTORS(connection(2, 3)), 1.0);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(2), 1.0);
  end_iteration();
}

// A vertical conduit of length 10 that may run partly full (IFLIN -1), head
// 4 above its bottom 0, saturation 0.3 at the end of the last step, area A,
// time step 2: storage rate rho (S - S_old) with rho = A L / DELT and S =
// 0.4 (the smoothed line has slope 1/(1 - 1e-6) and meets 0.5 at 0.5).
TEST_F(ClnFormulate, StorageOfAPartlyFullNode) {
  system_layout s;
  s.circles = {{0.5, 1.0}};
  s.nodes = {{.length = 10.0, .bottom = 0.0, .iflin = -1, .head = 4.0}};
  s.steady = false;
  s.delt = 2.0;
  install(s);
  CLN_CONNECTION_GEOMETRY();
  auto& cells = global_cell_arrays;
  const double area = cells.AREA(2);
  EXPECT_NEAR(area, 3.14159265 * 0.25, 1.0e-7);
  cells.CELL_SATURATION_OLD(2) = 0.3;
  formulate();
  const double slope = 1.0 / (1.0 - widen(1.0e-6f));
  const double S = slope * 0.4 + (1.0 - slope) * 0.5;
  EXPECT_NEAR(cells.CELL_SATURATION(2), S, 1.0e-12);
  const double rho = area * 10.0 / 2.0;
  // The diagonal holds -rho dS/dh with dS/dh = slope / L.
  EXPECT_NEAR(cells.MATRIX_COEFFICIENTS(position(2, 2)), -rho * slope / 10.0, 1.0e-9);
  // Row: -rho dS h = rhs, rhs = rho (S - S_old - dS h): the row's residual is
  // -rho (S - S_old).
  const double residual = cells.MATRIX_COEFFICIENTS(position(2, 2)) * 4.0 - cells.RIGHT_HAND_SIDE(2);
  EXPECT_NEAR(residual, -rho * (0.4 - 0.3), 1.0e-6);
  end_iteration();

  // A steady-state period adds no storage.
  time_discretization.STEADY_STATE_FLAGS(1) = 1;
  formulate();
  EXPECT_EQ(cells.MATRIX_COEFFICIENTS(position(2, 2)), 0.0);
  EXPECT_EQ(cells.RIGHT_HAND_SIDE(2), 0.0);
  end_iteration();
}

// With the correction on somewhere in the network (here on node 1) but off
// on a connection (ICGWADI 0), that connection's correction is exactly zero
// and its effective head is the plain downstream head.
TEST_F(ClnFormulate, NoCorrectionOnAConnectionWithoutTheFlag) {
  system_layout s;
  s.bottom = 3.0;
  s.circles = {{0.25, 1.0}};
  s.nodes = {{.length = 5.0, .bottom = 3.0, .iflin = 1, .iccwadi = 1, .head = 4.0}};
  s.links = {{.w = 1, .g = 1, .type = 2, .skin = 2.5f, .icgwadi = 0}};
  install(s);
  ASSERT_EQ(CLN_WADI_FLAG, 1);
  CLN_CONNECTION_GEOMETRY();
  auto& cells = global_cell_arrays;
  set_heads({-2.0, 4.0});  // the cell downstream, below its bottom
  formulate();
  EXPECT_EQ(cells.RIGHT_HAND_SIDE(1), 0.0);
  EXPECT_EQ(cells.RIGHT_HAND_SIDE(2), 0.0);
  ASSERT_TRUE(cln_network.CLN_GWF_WADI_HEAD.allocated());
  EXPECT_EQ(cln_network.CLN_GWF_WADI_HEAD(1), -2.0);
  EXPECT_EQ(cells.MATRIX_COEFFICIENTS(position(1, 2)), 2.5);
  end_iteration();
  EXPECT_FALSE(cln_network.CLN_GWF_WADI_HEAD.allocated());
  EXPECT_FALSE(cln_network.CLN_WADI_HEAD.allocated());

  // With the flag the cell's head is its bottom: the flow is C (4 - 3).
  cln_network.ICGWADI(1) = 1;
  formulate();
  EXPECT_NEAR(cln_network.CLN_GWF_WADI_HEAD(1), 3.0, 1.0e-12);
  const double flow_into_cell =
      cells.MATRIX_COEFFICIENTS(position(1, 1)) * -2.0 + cells.MATRIX_COEFFICIENTS(position(1, 2)) * 4.0 -
      cells.RIGHT_HAND_SIDE(1);
  EXPECT_NEAR(flow_into_cell, 2.5 * (4.0 - 3.0), 1.0e-12);
  end_iteration();
}

// Without any flag no effective-head array is made.
TEST_F(ClnFormulate, NoEffectiveHeadsWithoutFlags) {
  system_layout s;
  s.circles = {{0.25, 1.0}};
  s.nodes = {{.iflin = 1, .head = 4.0}};
  s.links = {{.w = 1, .g = 1, .type = 2, .skin = 1.0f}};
  install(s);
  CLN_CONNECTION_GEOMETRY();
  formulate();
  EXPECT_FALSE(cln_network.CLN_WADI_HEAD.allocated());
  EXPECT_FALSE(cln_network.CLN_GWF_WADI_HEAD.allocated());
  end_iteration();
}

// An inactive network node keeps its zero matrix entries.
TEST_F(ClnFormulate, InactiveNodeIsSkipped) {
  system_layout s;
  s.circles = {{0.1, 1.0}};
  s.nodes = {{.iflin = 1, .head = 5.0}, {.iflin = 1, .ibound = 0, .head = 2.0}};
  s.cln_pairs = {{1, 2}};
  s.links = {{.w = 2, .g = 1, .type = 2, .skin = 1.0f}};
  install(s);
  CLN_CONNECTION_GEOMETRY();
  formulate();
  for (const double a : global_cell_arrays.MATRIX_COEFFICIENTS) EXPECT_EQ(a, 0.0);
  end_iteration();
}

}  // namespace
