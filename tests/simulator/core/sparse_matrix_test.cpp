/*
 * Checks a sparse matrix that is built by adding connections row by row and then flattened into
 * the arrays ia and ja. Each row keeps its columns in order of arrival and refuses duplicates,
 * growing past its initial capacity when needed. Sorting is a separate, optional step, so the
 * flattened order is the stored order unless it has been called. Row and column numbers start at
 * 1, while the C++ containers that hold them start at 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "simulator/core/sparse_matrix.h"

namespace {

using namespace sim;

// COLUMNS can be longer than the row's content, so only its first ENTRY_COUNT elements are
// compared.
std::vector<int> row_columns(const SPARSEMATRIX& m, int i) {
  const ROWTYPE& r = m.ROWS[static_cast<std::size_t>(i - 1)];
  return {r.COLUMNS.begin(), r.COLUMNS.begin() + r.ENTRY_COUNT};
}

TEST(SparseMatrix, DuplicateRefusedAfterTheRowHasGrown) {
  SPARSEMATRIX m;
  const std::vector<int> capacities = {1, 1, 2};
  SPARSEMATRIX_INIT(m, 3, 3, capacities);
  for (int j : {3, 7, 5, 7}) SPARSEMATRIX_ADD_CONNECTION(m, 3, j, 1);
  EXPECT_EQ(row_columns(m, 3), (std::vector<int>{3, 7, 5}));
  EXPECT_EQ(m.ROWS[2].ENTRY_COUNT, 3);
  EXPECT_EQ(m.ENTRY_COUNT, 3);
  EXPECT_EQ(m.ROWS[2].COLUMNS.size(), 4u);  // grown before the duplicate search
  // The switch does not let a duplicate in.
  SPARSEMATRIX_ADD_CONNECTION(m, 3, 5, 0);
  EXPECT_EQ(m.ENTRY_COUNT, 3);

  SPARSEMATRIX_SORT(m);
  EXPECT_EQ(row_columns(m, 3), (std::vector<int>{3, 5, 7}));
  // The first entry stays in place whatever its value: 3, 9, 1 becomes 3, 1, 9. It is the position
  // that counts, since 3 is not the diagonal of row 1.
  SPARSEMATRIX other;
  SPARSEMATRIX_INIT(other, 1, 9, std::vector<int>{3});
  for (int j : {3, 9, 1}) SPARSEMATRIX_ADD_CONNECTION(other, 1, j, 1);
  SPARSEMATRIX_SORT(other);
  EXPECT_EQ(row_columns(other, 1), (std::vector<int>{3, 1, 9}));
}

TEST(SparseMatrix, FillWritesRowsInStoredOrderAndChecksSizes) {
  SPARSEMATRIX m;
  SPARSEMATRIX_INIT(m, 3, 3, std::vector<int>{2, 3, 2});
  const int entries[][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 3}, {3, 3}, {3, 2}};
  for (const auto& e : entries) SPARSEMATRIX_ADD_CONNECTION(m, e[0], e[1], 1);
  std::vector<int> ia(4, -1), ja(7, -1);
  int error = -1;
  SPARSEMATRIX_FILL_IA_JA(m, ia, ja, error);
  EXPECT_EQ(error, 0);
  // Rows of 2, 3 and 2 entries start at 1, 1 + 2 = 3 and 3 + 3 = 6; the closing 8 is one past the
  // seven entries.
  EXPECT_EQ(ia, (std::vector<int>{1, 3, 6, 8}));
  EXPECT_EQ(ja, (std::vector<int>{1, 2, 2, 1, 3, 3, 2}));

  struct size_case {
    std::size_t ia_size, ja_size;
    int error;
  };
  // The matrix needs sizes 4 and 7. A short ia gives 1, a short ja gives 2 and both give 3; the -1
  // fill shows that nothing is written on an error.
  for (const size_case c : {size_case{3, 7, 1}, size_case{4, 6, 2}, size_case{3, 6, 3}}) {
    std::vector<int> short_ia(c.ia_size, -1), short_ja(c.ja_size, -1);
    SPARSEMATRIX_FILL_IA_JA(m, short_ia, short_ja, error);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(std::all_of(short_ia.begin(), short_ia.end(), [](int v) { return v == -1; }));
    EXPECT_TRUE(std::all_of(short_ja.begin(), short_ja.end(), [](int v) { return v == -1; }));
  }
  SPARSEMATRIX_DESTROY(m);
  EXPECT_TRUE(m.ROWS.empty());
}

TEST(SparseMatrix, RowOfCapacityZeroTakesItsEntriesWithinItsStorage) {
  SPARSEMATRIX m;
  // A capacity of zero or below is accepted, and the row still takes entries.
  SPARSEMATRIX_INIT(m, 2, 2, std::vector<int>{0, -4});
  SPARSEMATRIX_ADD_CONNECTION(m, 1, 1, 1);
  SPARSEMATRIX_ADD_CONNECTION(m, 1, 2, 1);
  SPARSEMATRIX_ADD_CONNECTION(m, 2, 2, 1);
  EXPECT_EQ(row_columns(m, 1), (std::vector<int>{1, 2}));
  EXPECT_EQ(row_columns(m, 2), (std::vector<int>{2}));
  EXPECT_EQ(m.ENTRY_COUNT, 3);
  EXPECT_LE(static_cast<std::size_t>(m.ROWS[0].ENTRY_COUNT), m.ROWS[0].COLUMNS.size());
}

TEST(SparseMatrix, RandomInsertionsMatchAReferenceThatKeepsFirstArrival) {
  std::mt19937 engine(17);
  const int rows = 40;
  std::uniform_int_distribution<int> pick_row(1, rows), pick_col(1, 60), pick_cap(0, 5);
  std::vector<int> capacities(rows);
  for (int& c : capacities) c = pick_cap(engine);
  SPARSEMATRIX m;
  SPARSEMATRIX_INIT(m, rows, 60, capacities);
  std::vector<std::vector<int>> reference(rows);
  for (int i = 1; i <= rows; ++i) {
    // The diagonal goes in first, so it leads its row in both the matrix and the reference.
    SPARSEMATRIX_ADD_CONNECTION(m, i, i, 1);
    reference[static_cast<std::size_t>(i - 1)].push_back(i);
  }
  // There are only 40 x 60 = 2400 positions, so 3000 draws must repeat some, and capacities of at
  // most 5 are far below the average of 75 draws a row.
  for (int k = 0; k < 3000; ++k) {
    const int i = pick_row(engine), j = pick_col(engine);
    auto& r = reference[static_cast<std::size_t>(i - 1)];
    if (std::find(r.begin(), r.end(), j) == r.end()) r.push_back(j);
    SPARSEMATRIX_ADD_CONNECTION(m, i, j, 1);
  }
  // Each start is one past the entries gathered so far, so an initial 1 and one value per row give
  // rows + 1 values.
  std::vector<int> expected_ia{1}, expected_ja;
  for (const auto& r : reference) {
    expected_ja.insert(expected_ja.end(), r.begin(), r.end());
    expected_ia.push_back(static_cast<int>(expected_ja.size()) + 1);
  }
  ASSERT_EQ(m.ENTRY_COUNT, static_cast<int>(expected_ja.size()));
  std::vector<int> ia(rows + 1), ja(expected_ja.size());
  int error = -1;
  SPARSEMATRIX_FILL_IA_JA(m, ia, ja, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ia, expected_ia);
  EXPECT_EQ(ja, expected_ja);
}

TEST(SparseMatrix, RowInsertionHonoursItsSwitchAndTheListSortHasNoFixedFirst) {
  ROWTYPE row;
  // This row does not go through SPARSEMATRIX_INIT, so its storage is set by hand, with room for
  // the two entries that get stored.
  row.COLUMNS.assign(2, 0);
  int stored = -1;
  ROWTYPE_ADD_COLUMN(row, 4, 1, stored);
  EXPECT_EQ(stored, 1);
  ROWTYPE_ADD_COLUMN(row, 4, 1, stored);
  EXPECT_EQ(stored, 0);
  ROWTYPE_ADD_COLUMN(row, 4, 0, stored);  // unchecked append
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(row.ENTRY_COUNT, 2);

  std::vector<int> list = {9, 3, 7, 1, 5};
  // Only the first 4 elements are sorted, so the last 5 stays put, and the leading 9 moves, unlike
  // the first entry in a matrix row.
  SORT_INTEGER_LIST(4, list);
  EXPECT_EQ(list, (std::vector<int>{1, 3, 7, 9, 5}));
}

}  // namespace
