// The XMD incomplete factorisations: level-of-fill structures, the numeric
// factor (plain and on the reduced system), the drop-tolerance pass and its
// kept pattern, storage growth, and the stop after a reported error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pcgu_fixture.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_factor.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/solvers/xmd_stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "support/instrumented_allocator_state.h"

using namespace sim;
using pcgu_test::chain;
using pcgu_test::from_rows;
using pcgu_test::sparse_system;

namespace {

using dense = std::vector<std::vector<double>>;

// An nx x ny grid of cells numbered row by row, rows "diagonal, then the
// neighbours in ascending order"; off-diagonal (i, j) gets off(i, j).
template <class Off>
sparse_system grid(int nx, int ny, double diagonal, Off off) {
  std::vector<std::vector<std::pair<int, double>>> rows;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int i = y * nx + x + 1;
      std::vector<std::pair<int, double>> row{{i, diagonal}};
      if (y > 0) row.push_back({i - nx, off(i, i - nx)});
      if (x > 0) row.push_back({i - 1, off(i, i - 1)});
      if (x < nx - 1) row.push_back({i + 1, off(i, i + 1)});
      if (y < ny - 1) row.push_back({i + nx, off(i, i + nx)});
      rows.push_back(row);
    }
  return from_rows(rows);
}

sparse_system grid(int nx, int ny) {
  return grid(nx, ny, 4.0, [](int, int) { return -1.0; });
}

// Positions as the preprocessing leaves them. Without red nodes: every node
// black, in model order, its row unchanged. With red nodes: black nodes
// numbered in model order, red ones -1, -2, ... from position NEQS down, and
// each row regrouped black columns first (the system's ja and values are
// regrouped in place, as the dispatch hands the copy to the factorisation).
void install_positions(sparse_system& s, const std::vector<int>& red = {}) {
  xmd_factor_storage = xmd_factor_storage_record{};
  const int n = s.n();
  auto is_red = [&](int v) { return std::find(red.begin(), red.end(), v) != red.end(); };
  xmd_factor_storage.NEW_POSITION.allocate(n);
  xmd_factor_storage.NODE_AT_POSITION.allocate(n);
  xmd_factor_storage.BLACK_END.allocate(n);
  int black = 0, reds = 0;
  for (int v = 1; v <= n; ++v) {
    if (is_red(v)) {
      ++reds;
      xmd_factor_storage.NEW_POSITION(v) = -reds;
      xmd_factor_storage.NODE_AT_POSITION(n - reds + 1) = v;
    } else {
      ++black;
      xmd_factor_storage.NEW_POSITION(v) = black;
      xmd_factor_storage.NODE_AT_POSITION(black) = v;
    }
  }
  xmd_factor_storage.BLACK_COUNT = black;
  for (int v = 1; v <= n; ++v) {
    const int first = s.ia[v - 1], last = s.ia[v] - 1;  // 1-based JA positions
    std::vector<std::pair<int, double>> blacks, redcols;
    for (int k = first + 1; k <= last; ++k)
      (is_red(s.ja[k - 1]) ? redcols : blacks).push_back({s.ja[k - 1], s.values[k - 1]});
    int k = first + 1;
    for (auto* group : {&blacks, &redcols})
      for (auto [c, value] : *group) {
        s.ja[k - 1] = c;
        s.values[k - 1] = value;
        ++k;
      }
    xmd_factor_storage.BLACK_END(v) = first + static_cast<int>(blacks.size());
  }
  xmd_factor_storage.FACTOR_ROW_START.allocate(black + 1);
  xmd_factor_storage.FACTOR_DIAGONAL_POSITION.allocate(black);
}

std::vector<int> row_starts() {
  auto& r = xmd_factor_storage.FACTOR_ROW_START;
  return {r.begin(), r.end()};
}
std::vector<int> diagonals() {
  auto& d = xmd_factor_storage.FACTOR_DIAGONAL_POSITION;
  return {d.begin(), d.end()};
}
std::vector<int> columns() {
  auto& c = xmd_factor_storage.FACTOR_COLUMN;
  return {c.begin(), c.end()};
}

dense to_dense(const sparse_system& s) {
  const int n = s.n();
  dense m(n, std::vector<double>(n, 0.0));
  for (int i = 1; i <= n; ++i)
    for (int k = s.ia[i - 1]; k < s.ia[i]; ++k) m[i - 1][s.ja[k - 1] - 1] += s.values[k - 1];
  return m;
}

// The product L U of the stored factor, by position (L unit lower).
dense factor_product() {
  const auto& f = xmd_factor_storage;
  const int n = f.BLACK_COUNT;
  dense L(n, std::vector<double>(n, 0.0)), U = L, M = L;
  for (int i = 1; i <= n; ++i) {
    L[i - 1][i - 1] = 1.0;
    for (int p = f.FACTOR_ROW_START(i); p < f.FACTOR_ROW_START(i + 1); ++p) {
      const int j = f.FACTOR_COLUMN(p);
      (j < i ? L : U)[i - 1][j - 1] = f.FACTOR_VALUES(p);
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) M[i][j] += L[i][k] * U[k][j];
  return M;
}

void build_level_structure(const sparse_system& s, int level) {
  int flag = -1;
  xmdprecl(s.ia, s.ja, level, s.nja(), s.n(), flag);
  EXPECT_EQ(flag, 0);
}

void numeric_factor(const sparse_system& s, std::vector<double>& b) {
  int flag = 0;
  xmdnfctr(s.values, b, s.ia, s.ja, s.nja(), s.n(), flag);
}

// The factor by the drop-tolerance pass or by the level-of-fill structure and
// xmdnfctr; returns the error flag.
int factor_either_way(bool drop_tolerance, const sparse_system& s, std::vector<double>& b, int level,
                      double epsrn) {
  int flag = -1;
  if (drop_tolerance) {
    xmdprecd(s.values, b, epsrn, s.ia, s.ja, s.nja(), s.n(), level, flag);
  } else {
    xmdprecl(s.ia, s.ja, level, s.nja(), s.n(), flag);
    numeric_factor(s, b);
  }
  return flag;
}

class XmdFactor : public ::testing::Test {
 protected:
  void TearDown() override {
    xmd_factor_storage = xmd_factor_storage_record{};
    xmd_release_factor_work();
  }
};

struct structure_case {
  const char* name;
  sparse_system system;
  int level;
  std::vector<int> starts, diagonal_positions, columns;  // columns empty: not compared
  std::vector<int> red = {};                              // red nodes (reduced system)
};

// 1-2, 2-3, 1-4 with node 2 red: black positions 1 (node 1), 2 (node 3),
// 3 (node 4). Row 2 reaches position 1 only through the red node; pivot row
// 1 holds (1,2) and (1,3), so (2,3) and then (3,2) are fill of level 1 when
// the column gathered through the red node starts at level 0.
sparse_system red_bridge() {
  return from_rows({{{1, 4.0}, {2, -1.0}, {4, -1.0}}, {{2, 4.0}, {1, -1.0}, {3, -1.0}}, {{3, 4.0}, {2, -1.0}},
                    {{4, 4.0}, {1, -1.0}}});
}

TEST_F(XmdFactor, LevelOfFillStructures) {
  const std::vector<int> chain_starts{1, 3, 6, 9, 11}, chain_diagonals{1, 4, 7, 10};
  const std::vector<structure_case> cases = {
      // A tridiagonal matrix produces no fill at any level.
      {"chain 1-4, level 0", chain(4, 2, -1, -1), 0, chain_starts, chain_diagonals,
       {1, 2, 1, 2, 3, 2, 3, 4, 3, 4}},
      {"chain 1-4, level 1", chain(4, 2, -1, -1), 1, chain_starts, chain_diagonals, {}},
      {"chain 1-4, level 5", chain(4, 2, -1, -1), 5, chain_starts, chain_diagonals, {}},
      // 2 x 2 grid 1-2, 1-3, 2-4, 3-4: level 1 adds (2,3) and (3,2) through row 1.
      {"2x2 grid, level 0", grid(2, 2), 0, {1, 4, 7, 10, 13}, {1, 5, 8, 12},
       {1, 2, 3, 1, 2, 4, 1, 3, 4, 2, 3, 4}},
      {"2x2 grid, level 1", grid(2, 2), 1, {1, 4, 8, 12, 15}, {1, 5, 10, 14},
       {1, 2, 3, 1, 2, 3, 4, 1, 2, 3, 4, 2, 3, 4}},
      {"2x2 grid, negative level", grid(2, 2), -1, {1, 4, 7, 10, 13}, {1, 5, 8, 12}, {}},
      {"reduced bridge, level 0", red_bridge(), 0, {1, 4, 6, 8}, {1, 5, 7}, {1, 2, 3, 1, 2, 1, 3}, {2}},
      {"reduced bridge, level 1", red_bridge(), 1, {1, 4, 7, 10}, {1, 5, 9}, {1, 2, 3, 1, 2, 3, 1, 2, 3}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sparse_system s = c.system;
    install_positions(s, c.red);
    build_level_structure(s, c.level);
    EXPECT_EQ(row_starts(), c.starts);
    EXPECT_EQ(diagonals(), c.diagonal_positions);
    EXPECT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, c.starts.back() - 1);
    // Cut to size once at the end.
    EXPECT_EQ(static_cast<int>(xmd_factor_storage.FACTOR_COLUMN.size()), c.starts.back() - 1);
    if (!c.columns.empty()) {
      EXPECT_EQ(columns(), c.columns);
    }
  }
}

TEST_F(XmdFactor, Ilu0OfTheSecondDifferenceMatrix) {
  sparse_system s = chain(4, 2, -1, -1);
  install_positions(s);
  build_level_structure(s, 0);
  std::vector<double> b{1, 2, 3, 4};
  numeric_factor(s, b);
  const auto& f = xmd_factor_storage;
  const double pivots[] = {2.0, 1.5, 4.0 / 3.0, 1.25};
  const double multipliers[] = {-1.0 / 2.0, -2.0 / 3.0, -3.0 / 4.0};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(f.FACTOR_VALUES(f.FACTOR_DIAGONAL_POSITION(i)), pivots[i - 1], 1e-15) << i;
    if (i > 1) {
      EXPECT_NEAR(f.FACTOR_VALUES(f.FACTOR_ROW_START(i)), multipliers[i - 2], 1e-15) << i;
    }
    if (i < 4) {
      EXPECT_EQ(f.FACTOR_VALUES(f.FACTOR_DIAGONAL_POSITION(i) + 1), -1.0) << i;
    }
  }
  // Without the reduced system the right-hand side is not touched.
  EXPECT_EQ(b, (std::vector<double>{1, 2, 3, 4}));
}

// A non-symmetric 3 x 3 grid: ILU(0) matches A on its pattern; with a level
// high enough for complete fill the factor is the exact LU (M = A everywhere).
TEST_F(XmdFactor, ProductOfTheFactorReproducesTheMatrix) {
  auto off = [](int i, int j) { return -1.0 - 0.1 * i + 0.05 * j; };
  for (int level : {0, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    sparse_system s = grid(3, 3, 5.0, off);
    install_positions(s);
    build_level_structure(s, level);
    std::vector<double> b(9, 1.0);
    numeric_factor(s, b);
    const dense A = to_dense(s), M = factor_product();
    const auto& f = xmd_factor_storage;
    for (int i = 1; i <= 9; ++i) {
      std::vector<bool> in_pattern(9, level > 0);
      for (int p = f.FACTOR_ROW_START(i); p < f.FACTOR_ROW_START(i + 1); ++p)
        in_pattern[f.FACTOR_COLUMN(p) - 1] = true;
      for (int j = 1; j <= 9; ++j)
        if (in_pattern[j - 1]) {
          EXPECT_NEAR(M[i - 1][j - 1], A[i - 1][j - 1], 1e-12) << i << "," << j;
        }
    }
  }
}

// Chain 1-2-3-4-5 with the red nodes 1, 3, 5: the black rows 2 and 4 form
// S = A_bb - A_br D_r^-1 A_rb, computed here densely, and b_b - A_br D_r^-1 b_r.
TEST_F(XmdFactor, ReducedSystemFactorIsTheSchurComplement) {
  const sparse_system original = from_rows({{{1, 4.0}, {2, -1.0}},
                                            {{2, 5.0}, {1, -2.0}, {3, -0.5}},
                                            {{3, 3.0}, {2, -1.5}, {4, -0.75}},
                                            {{4, 6.0}, {3, -1.25}, {5, -2.5}},
                                            {{5, 2.0}, {4, -1.0}}});
  const dense A = to_dense(original);
  const std::vector<double> b0{1, 2, 3, 4, 5};
  const int black[] = {2, 4}, red[] = {1, 3, 5};
  dense S(2, std::vector<double>(2));
  std::vector<double> reduced_b(2);
  for (int p = 0; p < 2; ++p) {
    const int u = black[p] - 1;
    reduced_b[p] = b0[u];
    for (int r : red) reduced_b[p] -= A[u][r - 1] * b0[r - 1] / A[r - 1][r - 1];
    for (int q = 0; q < 2; ++q) {
      const int v = black[q] - 1;
      S[p][q] = A[u][v];
      for (int r : red) S[p][q] -= A[u][r - 1] * A[r - 1][v] / A[r - 1][r - 1];
    }
  }
  // Row 2 by hand: a22 - a21 a12 / a11 - a23 a32 / a33 = 5 - 0.5 - 0.25.
  ASSERT_DOUBLE_EQ(S[0][0], 4.25);

  for (bool drop_tolerance : {false, true}) {
    SCOPED_TRACE(drop_tolerance ? "xmdprecd" : "xmdprecl + xmdnfctr");
    sparse_system s = original;
    install_positions(s, {1, 3, 5});
    ASSERT_EQ(xmd_factor_storage.BLACK_COUNT, 2);
    std::vector<double> b = b0;
    EXPECT_EQ(factor_either_way(drop_tolerance, s, b, 0, 0.001), 0);
    // Each black row holds its own position and the other black node reached
    // through the red node between them, once each.
    EXPECT_EQ(row_starts(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(columns(), (std::vector<int>{1, 2, 1, 2}));
    const dense M = factor_product();
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q) EXPECT_NEAR(M[p][q], S[p][q], 1e-14) << p << "," << q;
    EXPECT_NEAR(b[1], reduced_b[0], 1e-15);
    EXPECT_NEAR(b[3], reduced_b[1], 1e-15);
    // Red rows keep their right-hand side.
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[2], 3.0);
    EXPECT_EQ(b[4], 5.0);
  }
}

struct drop_case {
  const char* name;
  int level;
  double epsrn;
  int entries;
};

TEST_F(XmdFactor, DropToleranceStructures) {
  // 2 x 2 grid, diagonal 4, off-diagonals -1: the fill (2,3) and (3,2)
  // through pivot row 1 has the update 0.25 against the threshold 4 EPSRN.
  const drop_case cases[] = {
      {"level 1, EPSRN 0.001 admits the fill", 1, 0.001, 14},
      {"level 1, EPSRN 0.1 drops it", 1, 0.1, 12},
      {"level 1, EPSRN 0.0625 is exactly the update: dropped", 1, 0.0625, 12},
      {"level 0 admits no fill whatever EPSRN", 0, 0.0, 12},
      // Row 3's fill (3,2) is judged against sqrt(4 * 4), the model's
      // diagonals, not against row 2's pivot 3.75 (which would admit it).
      {"level 1, EPSRN 0.063: the threshold uses the model's diagonals", 1, 0.063, 12},
      // Below 0 every fill entry within LEVEL passes the drop test.
      {"level 1, EPSRN -1 admits the fill", 1, -1.0, 14},
      {"level 0, EPSRN -1: no fill all the same", 0, -1.0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sparse_system s = grid(2, 2);
    install_positions(s);
    std::vector<double> b(4, 1.0);
    int flag = -1;
    xmdprecd(s.values, b, c.epsrn, s.ia, s.ja, s.nja(), s.n(), c.level, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, c.entries);
    EXPECT_EQ(static_cast<int>(xmd_factor_storage.FACTOR_COLUMN.size()), c.entries);
    EXPECT_EQ(static_cast<int>(xmd_factor_storage.FACTOR_VALUES.size()), c.entries);
  }
}

// An update that is exactly 0 fails the drop test at EPSRN 0 (|0| is not
// above 0) and passes it below 0. The 2 x 2 grid with a(2,1) = 0: row 2's
// multiplier of pivot row 1 is 0, so its fill (2,3) has the update 0; row
// 3's fill (3,2) has 0.25 and is admitted either way. Rows of 3, 3, 4 and 3
// entries at EPSRN 0; row 2 gains (2,3) below 0.
TEST_F(XmdFactor, ZeroUpdateFillPassesOnlyANegativeDropTolerance) {
  for (const auto& [epsrn, entries] : {std::pair{0.0, 13}, std::pair{-1.0e-3, 14}}) {
    SCOPED_TRACE("EPSRN " + std::to_string(epsrn));
    sparse_system s = grid(2, 2, 4.0, [](int i, int j) { return i == 2 && j == 1 ? 0.0 : -1.0; });
    install_positions(s);
    std::vector<double> b(4, 1.0);
    int flag = -1;
    xmdprecd(s.values, b, epsrn, s.ia, s.ja, s.nja(), s.n(), 1, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, entries);
  }
}

// The drop-tolerance pass gives the same factor as the level-of-fill
// structure with xmdnfctr where no update is dropped: at level 0 (no fill
// is looked at) and with EPSRN 0 and complete fill.
TEST_F(XmdFactor, DropToleranceValuesMatchTheLevelFactorWhenNothingIsDropped) {
  auto off = [](int i, int j) { return -0.8 - 0.07 * i + 0.03 * j; };
  for (int level : {0, 1, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    sparse_system s = grid(3, 3, 4.5, off);
    install_positions(s);
    std::vector<double> b(9, 1.0);
    int flag = -1;
    xmdprecd(s.values, b, 0.0, s.ia, s.ja, s.nja(), s.n(), level, flag);
    const std::vector<int> drop_columns = columns();
    const std::vector<double> drop_values(xmd_factor_storage.FACTOR_VALUES.begin(),
                                          xmd_factor_storage.FACTOR_VALUES.end());
    build_level_structure(s, level);
    numeric_factor(s, b);
    EXPECT_EQ(columns(), drop_columns);
    const std::vector<double> level_values(xmd_factor_storage.FACTOR_VALUES.begin(),
                                           xmd_factor_storage.FACTOR_VALUES.end());
    EXPECT_EQ(level_values, drop_values);  // same arithmetic in the same order
  }
}

// The pattern is fixed by the first matrix: later factorisations (xmdnfctr)
// keep it even when their values would pass the drop test, and allocate
// nothing.
TEST_F(XmdFactor, DropPatternIsKeptByLaterFactorisations) {
  sparse_system s = grid(2, 2);
  install_positions(s);
  std::vector<double> b(4, 1.0);
  int flag = -1;
  xmdprecd(s.values, b, 0.1, s.ia, s.ja, s.nja(), s.n(), 1, flag);
  ASSERT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, 12);
  const std::vector<int> pattern = columns();

  // Off-diagonals -3: the fill update 9/4 is far above 0.1 * 4.
  sparse_system stronger = grid(2, 2, 4.0, [](int, int) { return -3.0; });
  numeric_factor(stronger, b);
  const double* first_storage = xmd_factor_storage.FACTOR_VALUES.data();
  long before = allocation_count;
  numeric_factor(stronger, b);
  long allocations = allocation_count - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(xmd_factor_storage.FACTOR_VALUES.data(), first_storage);
  EXPECT_EQ(columns(), pattern);
  EXPECT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, 12);
  // Row 2 (columns 1, 2, 4): pivot 4 - (-3)(-3)/4, the dropped fill not added.
  const auto& f = xmd_factor_storage;
  EXPECT_DOUBLE_EQ(f.FACTOR_VALUES(f.FACTOR_DIAGONAL_POSITION(2)), 4.0 - 9.0 / 4.0);
}

TEST_F(XmdFactor, RepeatedNumericFactorisationsAllocateNothing) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced system" : "full system");
    sparse_system s = grid(4, 3);
    std::vector<int> red;
    if (reduced)
      for (int v = 1; v <= 12; ++v)
        if (((v - 1) % 4 + (v - 1) / 4) % 2 == 0) red.push_back(v);
    install_positions(s, red);
    build_level_structure(s, 1);
    std::vector<double> b(12, 1.0);
    numeric_factor(s, b);
    long before = allocation_count;
    numeric_factor(s, b);
    long allocations = allocation_count - before;
    EXPECT_EQ(allocations, 0);
  }
}

TEST_F(XmdFactor, GrowthDoublesAndKeepsTheEntries) {
  model_array<int> column;
  column.allocate(1);
  std::vector<std::size_t> lengths;
  for (int k = 1; k <= 5; ++k) {
    XMD_GROW_INT_ARRAY(column, k);
    column(k) = 10 * k;
    lengths.push_back(column.size());
  }
  EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 4, 4, 8, 8}));
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(column(k), 10 * k);

  model_array<double> values;
  values.allocate(1);
  XMD_GROW_REAL_ARRAY(values, 0);
  EXPECT_EQ(values.size(), 1u);
  values(1) = 2.5;
  XMD_GROW_REAL_ARRAY(values, 1);
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(values(1), 2.5);
}

class XmdFactorMessages : public unit_test_base {
 protected:
  static constexpr int list_unit = 31, settings_unit = 32;
  void SetUp() override {
    unit_test_base::SetUp();
    open_unit(list_unit, path("xmd.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    write_file("model.sms", "settings\n");
    open_unit(settings_unit, path("model.sms"), unit_form::formatted, unit_status::old_file,
              unit_action::read);
    xmd_factor_storage = xmd_factor_storage_record{};
    xmd_factor_storage.XMD_LIST_UNIT = list_unit;
  }
  void TearDown() override {
    xmd_factor_storage = xmd_factor_storage_record{};
    xmd_release_factor_work();
    xmd_forget_settings_file();
    unit_test_base::TearDown();
  }
  std::vector<std::string> list_lines() {
    flush_all_units();
    return read_lines("xmd.lst");
  }
};

TEST_F(XmdFactorMessages, StopNamesTheSettingsFileAfterTheListLines) {
  xmd_remember_settings_file(settings_unit);
  write_record(list_unit, "  error in xmdprpc (xmdrowrg)");
  try {
    xmd_stop("XMD preprocessing failed (error flag 3)");
    FAIL() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    const std::string expected =
        "SMS file \"" + path("model.sms") + "\": XMD preprocessing failed (error flag 3)";
    EXPECT_NE(std::string(stop.what()).find(expected), std::string::npos) << stop.what();
    const auto lines = list_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  error in xmdprpc (xmdrowrg)");
    EXPECT_EQ(lines[1], " " + expected);
  }
}

// xmdnfctr only reports a flag left by an earlier step (the structure
// check's warning -2 goes on).
TEST_F(XmdFactorMessages, NumericFactorReportsAnEarlierFlagAndGoesOn) {
  sparse_system s = chain(3, 2, -1, -1);
  install_positions(s);
  xmd_factor_storage.XMD_LIST_UNIT = list_unit;
  build_level_structure(s, 0);
  std::vector<double> b(3, 0.0);
  int flag = -2;
  xmdnfctr(s.values, b, s.ia, s.ja, s.nja(), s.n(), flag);
  EXPECT_EQ(flag, -2);
  EXPECT_EQ(list_lines(), (std::vector<std::string>{"  error in xmdnfctr (xmbnfac)", "    error flag      -2"}));
}

}  // namespace

namespace {

// A red-black 4 x 3 grid, non-symmetric: with complete fill (level of fill
// or drop tolerance 0) L U is exactly S = A_bb - A_br D_r^-1 A_rb, and the
// black right-hand side is b_b - A_br D_r^-1 b_r, both computed densely by
// position here.
TEST_F(XmdFactor, CompleteFillOnTheReducedSystemGivesTheExactSchurComplement) {
  auto off = [](int i, int j) { return -1.0 - 0.1 * i + 0.04 * j; };
  const sparse_system original = grid(4, 3, 6.0, off);
  const dense A = to_dense(original);
  std::vector<int> red;
  for (int v = 1; v <= 12; ++v)
    if (((v - 1) % 4 + (v - 1) / 4) % 2 == 0) red.push_back(v);
  std::vector<double> b0(12);
  for (int v = 1; v <= 12; ++v) b0[v - 1] = 0.5 * v;

  for (bool drop_tolerance : {false, true}) {
    SCOPED_TRACE(drop_tolerance ? "xmdprecd" : "xmdprecl + xmdnfctr");
    sparse_system s = original;
    install_positions(s, red);
    const auto& f = xmd_factor_storage;
    const int nb = f.BLACK_COUNT;
    ASSERT_EQ(nb, 6);
    std::vector<double> b = b0;
    EXPECT_EQ(factor_either_way(drop_tolerance, s, b, 20, 0.0), 0);
    const dense M = factor_product();
    for (int p = 1; p <= nb; ++p) {
      const int u = f.NODE_AT_POSITION(p) - 1;
      double expected_b = b0[u];
      for (int r : red) expected_b -= A[u][r - 1] * b0[r - 1] / A[r - 1][r - 1];
      EXPECT_NEAR(b[u], expected_b, 1e-13) << p;
      for (int q = 1; q <= nb; ++q) {
        const int v = f.NODE_AT_POSITION(q) - 1;
        double expected = A[u][v];
        for (int r : red) expected -= A[u][r - 1] * A[r - 1][v] / A[r - 1][r - 1];
        EXPECT_NEAR(M[p - 1][q - 1], expected, 1e-13) << p << "," << q;
      }
    }
  }
}

}  // namespace
