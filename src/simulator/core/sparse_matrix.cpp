#include "simulator/core/sparse_matrix.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace sim {

namespace {

// The exchange sort of a row tail or a list: every later value smaller than
// the one at p is swapped into p.
void exchange_sort(int* values, std::size_t count) {
  for (std::size_t p = 0; p + 1 < count; ++p)
    for (std::size_t q = p + 1; q < count; ++q)
      if (values[q] < values[p]) std::swap(values[p], values[q]);
}

// Stores `column` at the end of the row, growing it by one slot when full.
// A row of capacity 0 grows before its first entry as well, so no slot past
// the row's storage is ever touched.
bool append_column(ROWTYPE& row, int column, bool search) {
  if (row.COLUMNS.empty() || row.COLUMNS[0] == 0) {
    if (row.COLUMNS.empty()) row.COLUMNS.push_back(0);
    row.COLUMNS[0] = column;
    row.ENTRY_COUNT = 1;
    return true;
  }
  const std::size_t n = static_cast<std::size_t>(row.ENTRY_COUNT);
  if (n == row.COLUMNS.size()) row.COLUMNS.push_back(0);
  if (search && std::find(row.COLUMNS.begin(), row.COLUMNS.begin() + static_cast<std::ptrdiff_t>(n),
                          column) != row.COLUMNS.begin() + static_cast<std::ptrdiff_t>(n))
    return false;
  row.COLUMNS[n] = column;
  row.ENTRY_COUNT = static_cast<int>(n) + 1;
  return true;
}

}  // namespace

void SPARSEMATRIX_INIT(SPARSEMATRIX& matrix, int rows, int columns, std::span<const int> capacities) {
  matrix.ROW_COUNT = rows;
  matrix.COLUMN_COUNT = columns;
  matrix.ENTRY_COUNT = 0;
  matrix.ROWS.assign(static_cast<std::size_t>(std::max(rows, 0)), ROWTYPE{});
  for (std::size_t i = 0; i < matrix.ROWS.size(); ++i) {
    const int capacity = i < capacities.size() ? capacities[i] : 0;
    matrix.ROWS[i].COLUMNS.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0);
  }
}

void SPARSEMATRIX_ADD_CONNECTION(SPARSEMATRIX& matrix, int i, int j, int /*no_duplicates*/) {
  assert(i >= 1 && i <= matrix.ROW_COUNT);
  if (append_column(matrix.ROWS[static_cast<std::size_t>(i - 1)], j, true)) ++matrix.ENTRY_COUNT;
}

void SPARSEMATRIX_FILL_IA_JA(const SPARSEMATRIX& matrix, std::span<int> ia, std::span<int> ja,
                             int& error) {
  error = 0;
  if (ia.size() != static_cast<std::size_t>(matrix.ROW_COUNT) + 1) error += 1;
  if (ja.size() != static_cast<std::size_t>(matrix.ENTRY_COUNT)) error += 2;
  if (error != 0) return;
  ia[0] = 1;
  std::size_t k = 0;
  for (std::size_t i = 0; i < matrix.ROWS.size(); ++i) {
    const ROWTYPE& row = matrix.ROWS[i];
    for (int e = 0; e < row.ENTRY_COUNT; ++e) ja[k++] = row.COLUMNS[static_cast<std::size_t>(e)];
    ia[i + 1] = ia[i] + row.ENTRY_COUNT;
  }
}

void SPARSEMATRIX_SORT(SPARSEMATRIX& matrix) {
  for (ROWTYPE& row : matrix.ROWS)
    if (row.ENTRY_COUNT > 2) exchange_sort(row.COLUMNS.data() + 1, static_cast<std::size_t>(row.ENTRY_COUNT - 1));
}

void SPARSEMATRIX_DESTROY(SPARSEMATRIX& matrix) {
  matrix.ROWS.clear();
  matrix.ROWS.shrink_to_fit();
  matrix.ROW_COUNT = 0;
  matrix.ENTRY_COUNT = 0;
}

void ROWTYPE_ADD_COLUMN(ROWTYPE& row, int column, int no_duplicates, int& stored) {
  stored = append_column(row, column, no_duplicates == 1) ? 1 : 0;
}

void SORT_INTEGER_LIST(int count, std::span<int> list) {
  const std::size_t n = std::min(list.size(), static_cast<std::size_t>(std::max(count, 0)));
  exchange_sort(list.data(), n);
}

}  // namespace sim
