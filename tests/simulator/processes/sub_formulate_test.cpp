// Interbed storage terms of the subsidence package, against hand values.

#include <cmath>
#include <string>

#include "sub_fixture.h"

namespace {

// One no-delay cell of area 1: hc 9.5, Se 0.1, Sv 1.0, old head 10.
const std::string no_delay = "0 0 1 0\n1\nCONSTANT 9.5\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 0.0\n";

TEST_F(sub_test, no_delay_cell_below_its_preconsolidation_head_takes_virgin_storage) {
  grid(1, 1, 1, 1.0, 10.0);
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_FORMULATE(1);
  // diag -r2 = -1.0; rhs -r1 hold - hc (r2 - r1) = -1.0 - 9.5 x 0.9 = -9.55.
  EXPECT_NEAR(diagonal(1), -1.0, 1e-7);
  EXPECT_NEAR(rhs(1), -9.55, 1e-6);
}

TEST_F(sub_test, no_delay_cell_above_its_preconsolidation_head_stays_elastic) {
  grid(1, 1, 1, 1.0, 10.0);
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 9.8;
  sim::SUB_FORMULATE(1);
  EXPECT_NEAR(diagonal(1), -0.1, 1e-7);
  EXPECT_NEAR(rhs(1), -1.0, 1e-6);  // -r1 x HEAD_OLD
}

TEST_F(sub_test, steady_period_adds_nothing) {
  grid(1, 1, 1, 1.0, 10.0, {1, 0});
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_FORMULATE(1);
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(1), 0.0);
}

// One delay string NN 2 in a cell of area 100: K 1, Se 1, Sv 1, spacing 1
// (thickness 3 x 0.5/1.5), one bed, heads 10; the cell at 9.
const std::string string_nn2 =
    "0 0 0 1 1 2\n1\nCONSTANT 1.0\n1.0 1.0 1.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
    "CONSTANT 3.0\nCONSTANT 1\n";

TEST_F(sub_test, delay_string_of_two_nodes_matches_the_hand_solution) {
  grid(1, 1, 1, 100.0, 10.0);
  read(string_nn2);
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_FORMULATE(1);
  // [-4 1; 1 -1.5] x = [2; 0]  ->  x = (-0.6, -0.4).
  const auto& s = sim::sub_state;
  EXPECT_NEAR(s.STRING_RHS(1), -0.6, 1e-6);
  EXPECT_NEAR(s.STRING_RHS(2), -0.4, 1e-6);
  EXPECT_NEAR(s.DELAY_HEAD(1), 9.4, 1e-5);
  EXPECT_NEAR(s.DELAY_HEAD(2), 9.6, 1e-5);
  // V = 2 x (0.6 + 0.5 x 0.4) = 1.6; rhs -= 100 x 1.6.
  EXPECT_NEAR(rhs(1), -160.0, 1e-4);
  EXPECT_EQ(diagonal(1), 0.0);
  // A second call with the same cell head solves to x = 0 and releases the same.
  clear_equations();
  sim::SUB_FORMULATE(1);
  EXPECT_NEAR(s.STRING_RHS(1), 0.0, 1e-5);
  EXPECT_NEAR(s.STRING_RHS(2), 0.0, 1e-5);
  EXPECT_NEAR(rhs(1), -160.0, 1e-3);
}

TEST_F(sub_test, inactive_cell_keeps_its_string_and_its_place) {
  grid(1, 1, 2, 1.0, 10.0);
  read("0 0 0 1 1 2\n1\nCONSTANT 1.0\n1.0 1.0 1.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
       "CONSTANT 3.0\nCONSTANT 1\n");
  sim::global_cell_arrays.IBOUND(1) = 0;
  sim::global_cell_arrays.HNEW(1) = 5.0;
  sim::global_cell_arrays.HNEW(2) = 9.0;
  sim::SUB_FORMULATE(1);
  const auto& s = sim::sub_state;
  EXPECT_EQ(s.DELAY_HEAD(1), 10.0f);
  EXPECT_EQ(s.DELAY_HEAD(2), 10.0f);
  EXPECT_NEAR(s.DELAY_HEAD(3), 9.4, 1e-5);  // cell 2 works on the second string
  EXPECT_EQ(rhs(1), 0.0);
  EXPECT_NEAR(rhs(2), -1.6, 1e-5);
}

TEST_F(sub_test, longer_string_solution_satisfies_its_equations) {
  // NN 5, unequal storages: check the tridiagonal solve by substitution.
  const float d[5] = {10, 10, 10, 10, 10}, c[5] = {10, 10, 10, 10, 10}, p[5] = {11, 11, 9, 9, 9};
  grid(1, 1, 1);
  read("0 0 0 1 1 5\n1\nCONSTANT 1.0\n1 1 1\nCONSTANT 10\nCONSTANT 10\nCONSTANT 0\nCONSTANT 1\nCONSTANT 1\n");
  sim::SUB_BUILD_DELAY_STRING(8.0f, 0.5f, 2.0f, 0.2f, 3.0f, 1.0f, d, c, p, 5);
  const auto& s = sim::sub_state;
  float a[5], r[5];
  for (int i = 0; i < 5; ++i) {
    a[i] = s.STRING_DIAGONAL[static_cast<std::size_t>(i)];
    r[i] = s.STRING_RHS[static_cast<std::size_t>(i)];
  }
  sim::SUB_SOLVE_DELAY_STRING(5);
  for (int i = 0; i < 5; ++i) {
    double row = a[i] * s.STRING_RHS[static_cast<std::size_t>(i)];
    if (i > 0) row += 2.0 * s.STRING_RHS[static_cast<std::size_t>(i - 1)];
    if (i < 4) row += 2.0 * s.STRING_RHS[static_cast<std::size_t>(i + 1)];
    EXPECT_NEAR(row, r[i], 1e-4) << i;
  }
  // Node 1's diagonal: -3w - Sv f with f = 0.5 (head 10 below precon 11).
  EXPECT_FLOAT_EQ(a[0], -6.0f - 1.5f);
  EXPECT_FLOAT_EQ(a[4], -2.0f - 0.05f);  // middle node: half of Se f
}

TEST_F(sub_test, reset_after_a_steady_first_period_only_at_period_two) {
  grid(1, 1, 1, 1.0, 10.0, {1, 0, 0});
  read("0 0 1 1 1 2\n1\n1\nCONSTANT 1.0\n" + std::string("CONSTANT 9.5\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 0.0\n") +
       "1 1 1\nCONSTANT 10.0\nCONSTANT 12.0\nCONSTANT 0.0\nCONSTANT 1.5\nCONSTANT 1\n");
  sim::global_cell_arrays.HNEW(1) = 8.0;
  const auto& s = sim::sub_state;
  sim::SUB_SET_PRECONSOLIDATION_HEAD(3);
  EXPECT_EQ(s.PRECONSOLIDATION_HEAD(1), 9.5f);
  EXPECT_EQ(s.DELAY_HEAD(1), 10.0f);
  sim::SUB_SET_PRECONSOLIDATION_HEAD(2);
  EXPECT_EQ(s.PRECONSOLIDATION_HEAD(1), 8.0f);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.DELAY_HEAD(i), 8.0f);
    EXPECT_EQ(s.DELAY_HEAD_START(i), 8.0f);
    EXPECT_EQ(s.DELAY_PRECONSOLIDATION_HEAD(i), 8.0f);
  }
}

TEST_F(sub_test, no_reset_after_a_transient_first_period) {
  grid(1, 1, 1, 1.0, 10.0, {0, 0});
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 8.0;
  sim::SUB_SET_PRECONSOLIDATION_HEAD(2);
  EXPECT_EQ(sim::sub_state.PRECONSOLIDATION_HEAD(1), 9.5f);
}

}  // namespace
