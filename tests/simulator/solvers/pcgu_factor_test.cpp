// Preconditioner values, scaling, renumbering helpers and kernels, each
// against hand-derived values.
#include <cmath>
#include <limits>

#include "pcgu_fixture.h"
#include "simulator/solvers/pcgu_kernels.h"

using namespace sim;
using namespace pcgu_test;

namespace {

struct factor_arrays {
  std::vector<int> pc_row_start, pc_columns, flags;
  std::vector<double> pc_values, work;
  explicit factor_arrays(const sparse_system& s)
      : pc_row_start(s.n() + 1), pc_columns(s.nja()), flags(s.n()), pc_values(s.nja()),
        work(s.n()) {
    PCGU_PRECONDITIONER_STRUCTURE(s.n(), s.nja(), s.ia, s.ja, pc_row_start, pc_columns, flags);
  }
  // The factor entry of row i, column q (both 1-based).
  double at(int i, int q) const {
    for (int j = pc_row_start[i - 1]; j < pc_row_start[i]; ++j)
      if (pc_columns[j - 1] == q) return pc_values[j - 1];
    return std::numeric_limits<double>::quiet_NaN();
  }
  void factor(const sparse_system& s, int ipc, float relax, int list = 0) {
    SPCGU_PCU(list, s.n(), ipc, relax, s.values, s.ia, s.ja, pc_values, pc_row_start, pc_columns,
              flags, work);
  }
};

// 2x2 grid: 1-2, 1-3, 2-4, 3-4.
sparse_system grid_2x2() {
  return from_rows({{{1, 4}, {2, -1}, {3, -1}},
                    {{2, 4}, {1, -1}, {4, -1}},
                    {{3, 4}, {4, -1}, {1, -1}},
                    {{4, 4}, {3, -1}, {2, -1}}});
}

TEST(PcguFactor, Ilu0OfTridiagonalEqualsItsLu) {
  sparse_system s = chain(5, 4.0, -1.0, -1.0);
  factor_arrays f(s);
  f.factor(s, 2, 0.0f);
  double u = 4.0;
  for (int i = 1; i <= 5; ++i) {
    if (i > 1) {
      double l = -1.0 / u;  // L(i, i-1) = a(i, i-1) / u(i-1)
      EXPECT_DOUBLE_EQ(f.at(i, i - 1), l) << i;
      u = 4.0 - l * -1.0;
    }
    EXPECT_DOUBLE_EQ(f.pc_values[i - 1], 1.0 / u) << i;
    if (i < 5) {
      EXPECT_DOUBLE_EQ(f.at(i, i + 1), -1.0) << i;
    }
  }
}

TEST(PcguFactor, Grid2x2PivotsOfIlu0AndMilu0) {
  sparse_system s = grid_2x2();
  struct { int ipc; float relax; double pivots[4]; } cases[] = {
      {2, 0.0f, {4, 3.75, 3.75, 4 - 2 / 3.75}},
      {3, 0.0f, {4, 3.75, 3.75, 4 - 2 / 3.75}},  // MILU0 without relaxation is ILU0
      {3, 1.0f, {4, 3.5, 3.5, 4 - 2 / 3.5}},
  };
  for (const auto& c : cases) {
    factor_arrays f(s);
    f.factor(s, c.ipc, c.relax);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(1.0 / f.pc_values[i], c.pivots[i], 1e-14) << c.ipc;
    // Flags and accumulator are clear after a completed factorisation.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f.flags[i], 0);
      EXPECT_EQ(f.work[i], 0.0);
    }
  }
  // Full relaxation keeps row sums: (LU)^-1 (A 1) = 1.
  factor_arrays f(s);
  f.factor(s, 3, 1.0f);
  std::vector<double> ones(4, 1.0), a1(4), z(4);
  PCGU_MATRIX_VECTOR(4, s.values, ones, a1, s.ia, s.ja);
  PCGU_ILU_APPLY(4, f.pc_values, f.pc_row_start, f.pc_columns, a1, z);
  for (double v : z) EXPECT_NEAR(v, 1.0, 1e-14);
}

TEST(PcguFactor, SingularPivotIsShiftedInEveryRow) {
  // [[1,1],[1,1]]: the second pivot is exactly 0 at delta 0; the second
  // attempt, delta = 0.001 (single precision), shifts both pivots.
  sparse_system s = from_rows({{{1, 1}, {2, 1}}, {{2, 1}, {1, 1}}});
  factor_arrays f(s);
  f.factor(s, 2, 0.0f);
  const double delta = static_cast<double>(0.001f);
  EXPECT_EQ(delta, 0.0010000000474974513);
  double u1 = (1.0 + delta) * 1.0;
  double l = 1.0 * (1.0 / u1);
  double u2 = (1.0 + delta) * (1.0 - 1.0 * l);
  EXPECT_EQ(f.pc_values[0], 1.0 / u1);
  EXPECT_EQ(f.pc_values[1], 1.0 / u2);
}

// Star 1-2, 1-3 with diagonal a at node 1 and 1 at nodes 2 and 3, MILU0 with
// full relaxation: row 2's pivot (1+d)(1 - 1/u1) - 1/u1 (u1 = (1+d) a) is
// sound only when (1+d)((1+d) a - 1) >= 1.
sparse_system relaxed_star(double a) {
  return from_rows({{{1, a}, {2, -1}, {3, -1}}, {{2, 1}, {1, -1}}, {{3, 1}, {1, -1}}});
}

double shift_after(int increases) {
  double d = 0.0;
  for (int k = 0; k < increases; ++k) d = 1.5 * d + static_cast<double>(0.001f);
  return d;
}

class PcguShiftStop : public pcgu_units {};

TEST_F(PcguShiftStop, FourteenthAttemptIsTheLast) {
  const double d12 = shift_after(12), d13 = shift_after(13), d14 = shift_after(14);
  ASSERT_LE(d13, 0.5);
  ASSERT_GT(d14, 0.5);
  auto sound = [](double a, double d) { return (1 + d) * ((1 + d) * a - 1) >= 1; };
  // Sound first at the 14th attempt (delta after 13 increases).
  const double a_last = 1.3172;
  ASSERT_FALSE(sound(a_last, d12));
  ASSERT_TRUE(sound(a_last, d13));
  sparse_system s = relaxed_star(a_last);
  factor_arrays f(s);
  f.factor(s, 3, 1.0f);
  EXPECT_EQ(f.pc_values[0], 1.0 / ((1.0 + d13) * a_last));

  // Sound only from the 15th attempt on: the run stops after the 14th.
  const double a_stop = 1.2;
  ASSERT_FALSE(sound(a_stop, d13));
  ASSERT_TRUE(sound(a_stop, d14));
  open_unit(list_file_unit, path("solve.lst"), unit_form::formatted, unit_status::replace,
            unit_action::write);
  sparse_system t = relaxed_star(a_stop);
  factor_arrays g(t);
  try {
    g.factor(t, 3, 1.0f, list_file_unit);
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()), "MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT");
  }
  flush_all_units();
  const std::vector<std::string> records = {
      "", " MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT.  CHECK INPUT FILES.",
      " -- STOP EXECUTION (SPCGU_PCU)"};
  EXPECT_EQ(read_lines("solve.lst"), records);
}

TEST_F(PcguShiftStop, ZeroFirstPivotFailsEveryAttempt) {
  open_unit(list_file_unit, path("solve.lst"), unit_form::formatted, unit_status::replace,
            unit_action::write);
  sparse_system s = from_rows({{{1, 0}, {2, 1}}, {{2, 1}, {1, 1}}});
  factor_arrays f(s);
  EXPECT_THROW(f.factor(s, 2, 0.0f, list_file_unit), simulator_stop);
  flush_all_units();
  EXPECT_EQ(read_lines("solve.lst").size(), 3u);
}

TEST(PcguFactor, PivotSignRule) {
  // 1x1 systems make w the diagonal; MILU0 cannot drop fill there, so the
  // relaxation has no effect and u = (1 + delta) w.
  sparse_system negative = from_rows({{{1, -2}}});
  factor_arrays f(negative);
  f.factor(negative, 2, 0.0f);
  EXPECT_EQ(f.pc_values[0], -0.5);  // a negative pivot that keeps its sign is fine

  // Row 2 of [[1,1],[1,1]] accumulates w = 0, which is accepted, but its
  // pivot u = 0 fails.
  std::vector<double> v(4), work(2);
  std::vector<int> flags(2);
  sparse_system s = from_rows({{{1, 1}, {2, 1}}, {{2, 1}, {1, 1}}});
  std::vector<int> prs(3), pcols(4);
  PCGU_PRECONDITIONER_STRUCTURE(2, 4, s.ia, s.ja, prs, pcols, flags);
  int failed = -1;
  PCGU_ILU0_FACTOR(2, s.values, s.ia, s.ja, v, prs, pcols, flags, work, 0.0, failed, 0.0);
  EXPECT_EQ(failed, 1);

  // w = 0 with a non-zero pivot is accepted: in the star 1-2, 1-3 with
  // a11 = 2 and a22 = 0.5, row 2 accumulates w = 0.5 - 0.5 = 0 and drops the
  // fill 0.5 towards column 3, so MILU0 (omega 1) gives u = -0.5 at once.
  sparse_system star = from_rows({{{1, 2}, {2, -1}, {3, -1}}, {{2, 0.5}, {1, -1}}, {{3, 2}, {1, -1}}});
  factor_arrays g(star);
  g.factor(star, 3, 1.0f);
  EXPECT_EQ(g.pc_values[0], 0.5);  // no shift was needed
  EXPECT_EQ(g.pc_values[1], -2.0);
}

TEST(PcguFactor, JacobiTakesTheDiagonalWhereverItStands) {
  // Row 1 holds its diagonal second; row 2 has none (its first entry is
  // used); row 3's diagonal is zero and stays zero.
  sparse_system s = from_rows({{{2, 5}, {1, 4}}, {{1, 8}}, {{3, 0}}});
  std::vector<double> v(3, -1);
  std::vector<int> unused(3);
  std::vector<double> unused_work(3);
  SPCGU_PCU(0, 3, 1, 0.0f, s.values, s.ia, s.ja, v, unused, unused, unused, unused_work);
  EXPECT_EQ(v, (std::vector<double>{0.25, 0.125, 0.0}));
  std::vector<double> untouched(3, 7.0);
  SPCGU_PCU(0, 3, 0, 0.0f, s.values, s.ia, s.ja, untouched, unused, unused, unused, unused_work);
  EXPECT_EQ(untouched, std::vector<double>(3, 7.0));
}

TEST(PcguScale, SymmetricAndL2ScalingAndBack) {
  // Symmetric: diagonals -4 and 9 -> factors 1/2 and 1/3; scaled diagonals
  // are the signs; x divided by the column factors, b multiplied by the rows.
  sparse_system s = from_rows({{{1, -4}, {2, 3}}, {{2, 9}, {1, 3}}});
  std::vector<double> original = s.values, x = {1, 2}, b = {4, 9}, d1(2), d2(2);
  PCGU_SCALE(0, 1, 2, s.ia, s.ja, s.values, x, b, d1, d2);
  EXPECT_EQ(d1, (std::vector<double>{0.5, 1.0 / 3.0}));
  EXPECT_EQ(s.values[0], -1.0);
  EXPECT_EQ(s.values[2], 1.0);
  EXPECT_DOUBLE_EQ(s.values[1], 3.0 * 0.5 / 3.0);
  EXPECT_DOUBLE_EQ(s.values[1], s.values[3]);  // stays symmetric
  EXPECT_EQ(x, (std::vector<double>{2.0, 6.0}));
  EXPECT_EQ(b, (std::vector<double>{2.0, 3.0}));
  PCGU_SCALE(1, 1, 2, s.ia, s.ja, s.values, x, b, d1, d2);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(s.values[k], original[k]);
  EXPECT_DOUBLE_EQ(x[1], 2.0);
  EXPECT_DOUBLE_EQ(b[1], 9.0);

  // L2: row 1 (3, 4) -> 1/5; row 2 all zeros -> factor 1; columns of the
  // row-scaled matrix: column 1 holds 0.6, column 2 holds 0.8 and a zero.
  sparse_system l2 = from_rows({{{1, 3}, {2, 4}}, {{2, 0}, {1, 0}}});
  std::vector<double> x2 = {1, 1}, b2 = {1, 1};
  PCGU_SCALE(0, 2, 2, l2.ia, l2.ja, l2.values, x2, b2, d1, d2);
  EXPECT_DOUBLE_EQ(d1[0], 0.2);
  EXPECT_EQ(d1[1], 1.0);
  EXPECT_DOUBLE_EQ(d2[0], 1.0 / 0.6);
  EXPECT_DOUBLE_EQ(d2[1], 1.0 / 0.8);
  EXPECT_DOUBLE_EQ(l2.values[0], 1.0);
  EXPECT_DOUBLE_EQ(l2.values[1], 1.0);
  EXPECT_EQ(l2.values[2], 0.0);

  // A column that is all zeros after row scaling gets the factor 1.
  sparse_system zero_column = from_rows({{{1, 0}, {2, 2}}, {{2, 2}, {1, 0}}});
  PCGU_SCALE(0, 2, 2, zero_column.ia, zero_column.ja, zero_column.values, x2, b2, d1, d2);
  EXPECT_EQ(d2[0], 1.0);
}

TEST(PcguScale, ZeroFirstEntryKeepsTheRowUnscaled) {
  sparse_system s = from_rows({{{1, 0}, {2, 2}}, {{2, 4}, {1, 2}}});
  std::vector<double> x = {1, 1}, b = {1, 1}, d1(2), d2(2);
  PCGU_SCALE(0, 1, 2, s.ia, s.ja, s.values, x, b, d1, d2);
  EXPECT_EQ(d1[0], 1.0);
  EXPECT_EQ(d1[1], 0.5);
  for (double v : s.values) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(s.values[1], 1.0);  // 2 * 1 * 0.5
}

TEST(PcguKernels, ClosureTestNeverClearsAndRejectsNaN) {
  struct { int flag_in; double dmax, rmax, hclose, rclose; int flag_out; } cases[] = {
      {0, 0.001, 0.1, 0.001, 0.1, 1},      // exactly at both closures
      {0, -0.001, -0.1, 0.001, 0.1, 1},    // magnitudes
      {0, 0.0011, 0.1, 0.001, 0.1, 0},
      {0, 0.001, 0.11, 0.001, 0.1, 0},
      {1, 5.0, 5.0, 0.001, 0.1, 1},        // never cleared
      {0, std::nan(""), 0.0, 1e30, 1e30, 0},
      {0, 0.0, std::nan(""), 1e30, 1e30, 0},
  };
  for (const auto& c : cases) {
    int flag = c.flag_in;
    PCGU_TEST_CONVERGENCE(flag, c.dmax, c.rmax, c.hclose, c.rclose);
    EXPECT_EQ(flag, c.flag_out) << c.dmax << " " << c.rmax;
  }
}

TEST(PcguKernels, ProductApplicationsAndHelpers) {
  // A row without entries gives 0; the product does not rely on the
  // diagonal's place.
  sparse_system s = from_rows({{{2, 1}, {1, 2}}, {}, {{3, 3}}});
  std::vector<double> x = {1, 2, 3}, y(3, -1);
  PCGU_MATRIX_VECTOR(3, s.values, x, y, s.ia, s.ja);
  EXPECT_EQ(y, (std::vector<double>{4, 0, 9}));
  EXPECT_EQ(PCGU_DOT_PRODUCT(3, x, x), 14.0);
  EXPECT_EQ(PCGU_DOT_PRODUCT(0, x, x), 0.0);
  EXPECT_EQ(PCGU_VECTOR_NORM(2, std::vector<double>{3, 4}), 5.0);
  EXPECT_EQ(PCGU_ROW_RESIDUAL(1, s.ia, s.ja, s.values, x, 10.0), 6.0);
  std::vector<double> z(3);
  PCGU_JACOBI_APPLY(3, std::vector<double>{0.5, 2, 0}, x, z);
  EXPECT_EQ(z, (std::vector<double>{0.5, 4, 0}));
  std::vector<int> list = {5, 3, 9, 1, 3};
  PCGU_SORT_INTEGERS(5, list);
  EXPECT_EQ(list, (std::vector<int>{1, 3, 3, 5, 9}));
}

TEST(PcguRenumbering, VectorRowsColumnsAndMatrix) {
  // p moves equation j to p(j): x_new(p(j)) = x_old(j).
  std::vector<int> p = {2, 3, 1};
  std::vector<double> x = {10, 20, 30};
  PCGU_PERMUTE_VECTOR(3, x, p);
  EXPECT_EQ(x, (std::vector<double>{30, 10, 20}));
  EXPECT_EQ(p, (std::vector<int>{2, 3, 1}));
  std::vector<int> identity = {1, 2, 3};
  PCGU_PERMUTE_VECTOR(3, x, identity);
  EXPECT_EQ(x, (std::vector<double>{30, 10, 20}));
  EXPECT_EQ(identity, (std::vector<int>{1, 2, 3}));

  // Rows keep their entry order (diagonal first); then columns renumbered.
  sparse_system s = from_rows({{{1, 1}, {2, 2}}, {{2, 3}, {1, 4}, {3, 5}}, {{3, 6}, {2, 7}}});
  std::vector<double> values(7);
  std::vector<int> columns(7), row_start(4);
  PCGU_PERMUTE_ROWS(3, s.values, s.ja, s.ia, values, columns, row_start, p, 1);
  EXPECT_EQ(row_start, (std::vector<int>{1, 3, 5, 8}));
  EXPECT_EQ(values, (std::vector<double>{6, 7, 1, 2, 3, 4, 5}));
  PCGU_PERMUTE_COLUMNS(3, values, columns, row_start, values, columns, row_start, p, 0);
  EXPECT_EQ(columns, (std::vector<int>{1, 3, 2, 3, 3, 2, 1}));

  // One call does both; identity with an odd job reproduces the matrix, an
  // even job leaves the values alone.
  std::vector<double> v2(7, -1);
  std::vector<int> c2(7), r2(4);
  PCGU_PERMUTE_MATRIX(3, s.values, s.ja, s.ia, v2, c2, r2, p, p, 1);
  EXPECT_EQ(c2, columns);
  EXPECT_EQ(v2, values);
  std::vector<double> v3(7, -1);
  PCGU_PERMUTE_MATRIX(3, s.values, s.ja, s.ia, v3, c2, r2, identity, identity, 2);
  EXPECT_EQ(c2, s.ja);
  EXPECT_EQ(v3, std::vector<double>(7, -1));
}

}  // namespace
