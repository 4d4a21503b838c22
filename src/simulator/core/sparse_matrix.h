#pragma once

// A compressed-row connectivity built from entries that arrive one by one in
// no order: each row is a growable list of column numbers, a column is stored
// once per row, the first column of a row stays first (the callers add the
// diagonal first), and entries keep the order in which they were added.
// Written out once as IA and JA (1-based, as the model state holds them).

#include <span>
#include <vector>

namespace sim {

struct ROWTYPE {
  int ENTRY_COUNT = 0;
  // Its length is the row's capacity; slots beyond ENTRY_COUNT are 0.
  std::vector<int> COLUMNS;
};

struct SPARSEMATRIX {
  int ROW_COUNT = 0;
  int COLUMN_COUNT = 0;  // kept, not used
  int ENTRY_COUNT = 0;
  std::vector<ROWTYPE> ROWS;
};

// `capacities` holds one capacity per row (negative taken as 0).
void SPARSEMATRIX_INIT(SPARSEMATRIX& matrix, int rows, int columns, std::span<const int> capacities);
// Adds column j to row i (both 1-based); a column already in the row is
// refused whatever `no_duplicates` says.
void SPARSEMATRIX_ADD_CONNECTION(SPARSEMATRIX& matrix, int i, int j, int no_duplicates);
// Writes IA (ROW_COUNT + 1 entries) and JA (ENTRY_COUNT entries), rows in
// stored order. error: 1 when IA has the wrong size, 2 when JA has, 3 both;
// nothing is written then.
void SPARSEMATRIX_FILL_IA_JA(const SPARSEMATRIX& matrix, std::span<int> ia, std::span<int> ja,
                             int& error);
// Sorts entries 2..n of every row ascending; the first stays.
void SPARSEMATRIX_SORT(SPARSEMATRIX& matrix);
void SPARSEMATRIX_DESTROY(SPARSEMATRIX& matrix);

// Row-level insertion; the duplicate search only when `no_duplicates` is 1.
// stored: 1 when the column was stored, else 0.
void ROWTYPE_ADD_COLUMN(ROWTYPE& row, int column, int no_duplicates, int& stored);
// Sorts the first `count` entries ascending.
void SORT_INTEGER_LIST(int count, std::span<int> list);

}  // namespace sim
