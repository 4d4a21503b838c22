// The XMD incomplete LU factorisations.
//
// xmdprecl builds the level-of-fill structure once (at input); xmdnfctr
// computes the values on whatever structure exists, before every solve;
// xmdprecd builds a drop-tolerance structure and its values in one pass at
// the first solve, after which xmdnfctr reuses that structure.
//
// Every routine here takes (a, ia, ja) as the dispatch hands them: ja is the
// preprocessing's regrouped copy of the model's JA (each row: diagonal, black
// columns up to BLACK_END, red columns after) and a holds the matrix values
// gathered into that order, so the model's own arrays are never touched.
//
// Rows are numbered by position (1..BLACK_COUNT). With the reduced system a
// black row u gathers, besides its black neighbours, every black node reached
// through a red neighbour r, and the exact elimination of r is folded into
// the row: a(u,x) -= a(r,x) a(u,r) / a(r,r) and b(u) -= b(r) a(u,r) / a(r,r).
// Every gathered column starts at level 0: the eliminated red node makes
// these entries part of the reduced matrix itself, not fill, so they count
// exactly like direct neighbours when the fill rule judges later entries.
//
// No pivot is tested or shifted: a zero pivot gives non-finite values, which
// the simulator's finite-head check reports with the node it hits.

#include "simulator/solvers/xmd_factor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/solvers/xmd_stop.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// Level of a position that is not in the current row.
constexpr int NOT_IN_ROW = 999999;

// 1-based access to a 0-based view of a 1-based model array (element k at
// k - 1, with no pointer formed before the first element).
template <class T>
struct one_based {
  T* p;
  explicit one_based(std::span<T> s) : p(s.data()) {}
  explicit one_based(T* data) : p(data) {}
  T& operator()(int k) const { return p[k - 1]; }
};
template <class T>
using from_one = one_based<const T>;

// Work arrays of xmdnfctr, kept between numeric factorisations so that a
// repeated factorisation allocates nothing; zero between rows.
std::vector<double> numeric_row;
std::vector<char> numeric_mark;

template <class T>
void grow(model_array<T>& array, int k) {
  const std::size_t length = array.size();
  if (static_cast<std::size_t>(k) < length) return;
  std::size_t wanted = length == 0 ? 1 : 2 * length;
  while (wanted <= static_cast<std::size_t>(k)) wanted *= 2;
  try {
    model_array<T> bigger;
    bigger.allocate(wanted);
    std::copy(array.begin(), array.end(), bigger.begin());
    array = bigger;
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE("allocate error");
  }
}

// The entry after n of the factor being built. Entries are counted in 32
// bits, as the factor's row starts hold them: a fill level that would need
// more ends the run here rather than wrapping the count.
int next_entry(int n) {
  // The next row's start, one past the last entry, must be counted too.
  if (n >= std::numeric_limits<int>::max() - 1)
    xmd_stop("the XMD factor needs more than " + std::to_string(n) +
             " entries; choose a smaller level of fill (LEVEL) or a drop tolerance (IDROPTOL, EPSRN)");
  return n + 1;
}

// Cuts a grown array to exactly n entries.
template <class T>
void cut_to(model_array<T>& array, int n) {
  model_array<T> exact;
  exact.allocate(static_cast<std::size_t>(n));
  std::copy(array.begin(), array.begin() + n, exact.begin());
  array = exact;
}

// A routine's line, then a label with a number in 8 columns, on the list
// file (when it is open).
void report(int list, const char* routine_line, const char* label, int number) {
  if (list <= 0 || !unit_is_open(list)) return;
  write_record(list, routine_line);
  write_formatted(list, "(A,I8)", {label, number});
}

void report_flag(int list, const char* routine_line, int flag) {
  report(list, routine_line, "    error flag", flag);
}

void report_missing_diagonal(int list, const char* step_line, int row) {
  report(list, step_line, "    no diagonal in L\\U:  row number", row);
}

// Ends the run after a factorisation error has been reported: the factor is
// incomplete and no later step may read it.
[[noreturn]] void stop_after_report(const char* routine, int flag) {
  xmd_stop("XMD factorisation failed in " + std::string(routine) + ", error flag " + std::to_string(flag) +
           "; the factor structure is incomplete");
}

// Substeps 1-4 shared by both structure builds: gathers row i's columns (its
// own position, its black neighbours, the black nodes reached through its
// red neighbours) behind entry n of FACTOR_COLUMN, sorts them, gives each
// level 0 and links them, once each, into the row list ending at `end`.
// Returns the list's head.
int gather_and_link_row(int i, int n, from_one<int> ia, from_one<int> ja, int end, model_array<int>& row_list,
                        model_array<int>& level_at) {
  xmd_factor_storage_record& s = xmd_factor_storage;
  model_array<int>& column = s.FACTOR_COLUMN;
  const int u = s.NODE_AT_POSITION(i);
  int m = n;
  auto append = [&](int c) {
    m = next_entry(m);
    grow(column, m);
    column(m) = c;
  };
  append(i);
  const int black_end = s.BLACK_END(u);
  for (int k = ia(u) + 1; k <= black_end; ++k) append(s.NEW_POSITION(ja(k)));
  for (int k = black_end + 1; k <= ia(u + 1) - 1; ++k) {
    const int r = ja(k);
    for (int e = ia(r) + 1; e <= ia(r + 1) - 1; ++e) append(s.NEW_POSITION(ja(e)));
  }
  int* first = column.data() + n;
  std::sort(first, column.data() + m);
  int last = 0;
  for (int e = n + 1; e <= m; ++e) {
    const int c = column(e);
    if (c == last) continue;
    if (last != 0) row_list(last) = c;
    level_at(c) = 0;
    last = c;
  }
  row_list(last) = end;
  return column(n + 1);
}

// Looks j up in the row list, starting after `prev` (a column below j):
// moves `prev` to the last column below j and returns the column after it,
// which is j when j is in the row.
int locate(const model_array<int>& row_list, int& prev, int j) {
  int current = row_list(prev);
  while (current < j) {
    prev = current;
    current = row_list(current);
  }
  return current;
}

// Links fill column j in between `prev` and `next`.
void insert_after(model_array<int>& row_list, int prev, int j, int next) {
  row_list(prev) = j;
  row_list(j) = next;
}

// Substeps 6-7 shared by both structure builds: stores the row's columns and
// levels from entry n + 1 on, resets their levels and sets the diagonal
// position and the next row's start. Returns the new n.
int store_row(int i, int head, int n, int end, const model_array<int>& row_list, model_array<int>& level_at,
              model_array<int>& entry_level) {
  xmd_factor_storage_record& s = xmd_factor_storage;
  for (int c = head; c != end; c = row_list(c)) {
    n = next_entry(n);
    grow(s.FACTOR_COLUMN, n);
    grow(entry_level, n);
    s.FACTOR_COLUMN(n) = c;
    entry_level(n) = level_at(c);
    level_at(c) = NOT_IN_ROW;
    if (c == i) s.FACTOR_DIAGONAL_POSITION(i) = n;
  }
  s.FACTOR_ROW_START(i + 1) = n + 1;
  return n;
}

// Resets the row starts and diagonal positions for a new structure (sized
// here too, so that a build never writes past arrays made for another
// BLACK_COUNT).
void start_structure() {
  xmd_factor_storage_record& s = xmd_factor_storage;
  const auto rows = static_cast<std::size_t>(s.BLACK_COUNT);
  if (s.FACTOR_ROW_START.size() != rows + 1) s.FACTOR_ROW_START.allocate(rows + 1);
  if (s.FACTOR_DIAGONAL_POSITION.size() != rows) s.FACTOR_DIAGONAL_POSITION.allocate(rows);
  s.FACTOR_ROW_START.fill(0);
  s.FACTOR_DIAGONAL_POSITION.fill(0);
  s.FACTOR_ROW_START(1) = 1;
  s.FACTOR_COLUMN.release();
  s.FACTOR_COLUMN.allocate(1);
}

// The drop-tolerance factorisation proper: structure and values in one pass.
void xmdsfacd(std::span<const double> a_view, std::span<double> b_view, double epsrn, from_one<int> ia,
              from_one<int> ja, int neqs, int level, int& error_flag) {
  xmd_factor_storage_record& s = xmd_factor_storage;
  const from_one<double> a(a_view);
  const one_based<double> b(b_view);
  const int N = s.BLACK_COUNT;
  const int end = neqs + 1;

  model_array<int> entry_level, row_list, level_at;
  model_array<double> w;
  try {
    entry_level.allocate(1);
    start_structure();
    s.FACTOR_VALUES.release();
    s.FACTOR_VALUES.allocate(1);
    row_list.allocate(static_cast<std::size_t>(N), 0);
    level_at.allocate(static_cast<std::size_t>(N), NOT_IN_ROW);
    w.allocate(static_cast<std::size_t>(N), 0.0);
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE("== not enough memory (xmdsfacd) ==");
  }
  model_array<int>& column = s.FACTOR_COLUMN;
  model_array<double>& values = s.FACTOR_VALUES;

  int n = 0;
  for (int i = 1; i <= N; ++i) {
    const int u = s.NODE_AT_POSITION(i);
    const int head = gather_and_link_row(i, n, ia, ja, end, row_list, level_at);

    // Assemble by position, folding in the red neighbours (same arithmetic
    // and order as xmdnfctr).
    w(i) = a(ia(u));
    const int black_end = s.BLACK_END(u);
    for (int k = ia(u) + 1; k <= black_end; ++k) w(s.NEW_POSITION(ja(k))) += a(k);
    for (int k = black_end + 1; k <= ia(u + 1) - 1; ++k) {
      const int r = ja(k);
      const double d = a(ia(r));
      for (int e = ia(r) + 1; e <= ia(r + 1) - 1; ++e) w(s.NEW_POSITION(ja(e))) -= (a(e) * a(k)) / d;
      b(u) -= (b(r) * a(k)) / d;
    }

    // Eliminate and merge; the drop test uses the model's own diagonals.
    const double diagonal_i = std::fabs(a(ia(u)));
    for (int g = head; g < i; g = row_list(g)) {
      const double multiplier = w(g) / values(s.FACTOR_DIAGONAL_POSITION(g));
      w(g) = multiplier;
      const int level_g = level_at(g);
      int prev = g;
      for (int q = s.FACTOR_DIAGONAL_POSITION(g) + 1; q <= s.FACTOR_ROW_START(g + 1) - 1; ++q) {
        const int j = column(q);
        const double v = values(q) * multiplier;
        const int candidate = std::min(level_g + entry_level(q) + 1, level_at(j));
        if (candidate > level) continue;
        const int next = locate(row_list, prev, j);
        if (next != j) {
          // Fill: admitted only above the drop threshold; a dropped update
          // is discarded entirely.
          const double diagonal_j = std::fabs(a(ia(s.NODE_AT_POSITION(j))));
          if (!(std::fabs(v) > epsrn * std::sqrt(diagonal_i * diagonal_j))) continue;
          insert_after(row_list, prev, j, next);
        }
        prev = j;
        level_at(j) = candidate;
        w(j) -= v;
      }
    }

    n = store_row(i, head, n, end, row_list, level_at, entry_level);
    if (s.FACTOR_DIAGONAL_POSITION(i) == 0) {
      error_flag = 3;
      report_missing_diagonal(s.XMD_LIST_UNIT, "  error in xmdsfacd", i);
      return;
    }
    for (int p = s.FACTOR_ROW_START(i); p <= n; ++p) {
      grow(values, p);
      const int c = column(p);
      values(p) = w(c);
      w(c) = 0.0;
      row_list(c) = 0;
    }
  }
  s.FACTOR_ENTRY_COUNT = n;
  cut_to(column, n);
  cut_to(values, n);
}

}  // namespace

void XMD_GROW_INT_ARRAY(model_array<int>& array, int k) { grow(array, k); }
void XMD_GROW_REAL_ARRAY(model_array<double>& array, int k) { grow(array, k); }

void xmd_release_factor_work() {
  std::vector<double>().swap(numeric_row);
  std::vector<char>().swap(numeric_mark);
}

void xmdprecl(std::span<const int> ia_view, std::span<const int> ja_view, int level, int /*nja*/, int neqs,
              int& error_flag) {
  xmd_factor_storage_record& s = xmd_factor_storage;
  const from_one<int> ia(ia_view), ja(ja_view);
  const int N = s.BLACK_COUNT;
  const int end = neqs + 1;
  error_flag = 0;

  model_array<int> entry_level, row_list, level_at;
  try {
    start_structure();
    entry_level.allocate(1);
    level_at.allocate(static_cast<std::size_t>(neqs), NOT_IN_ROW);
    row_list.allocate(static_cast<std::size_t>(N), 0);
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE("== not enough memory (xmdsfacl) ==");
  }
  model_array<int>& column = s.FACTOR_COLUMN;

  int n = 0;
  for (int i = 1; i <= N; ++i) {
    const int head = gather_and_link_row(i, n, ia, ja, end, row_list, level_at);
    // Fill by levels: lev(i, j) through pivot row g is lev(i, g) + lev(g, j)
    // + 1, the smallest over all paths, and only up to `level`.
    for (int g = head; g < i; g = row_list(g)) {
      const int level_g = level_at(g);
      int prev = g;
      for (int q = s.FACTOR_DIAGONAL_POSITION(g) + 1; q <= s.FACTOR_ROW_START(g + 1) - 1; ++q) {
        const int j = column(q);
        const int candidate = std::min(level_g + entry_level(q) + 1, level_at(j));
        if (candidate > level) continue;
        const int next = locate(row_list, prev, j);
        if (next != j) insert_after(row_list, prev, j, next);
        prev = j;
        level_at(j) = candidate;
      }
    }
    n = store_row(i, head, n, end, row_list, level_at, entry_level);
    if (s.FACTOR_DIAGONAL_POSITION(i) == 0) {
      error_flag = 3;
      report_missing_diagonal(s.XMD_LIST_UNIT, "  error in xmdsfacl", i);
      break;
    }
  }
  if (error_flag == 0) {
    s.FACTOR_ENTRY_COUNT = n;
    cut_to(column, n);
  }
  if (error_flag != 0) {
    report_flag(s.XMD_LIST_UNIT, "  error in xmdprecl (xmdsfacl)", error_flag);
    stop_after_report("xmdprecl (xmdsfacl)", error_flag);
  }
}

void xmdnfctr(std::span<const double> a_view, std::span<double> b_view, std::span<const int> ia_view,
              std::span<const int> ja_view, int /*nja*/, int /*neqs*/, int& error_flag) {
  xmd_factor_storage_record& s = xmd_factor_storage;
  const from_one<int> ia(ia_view), ja(ja_view);
  const from_one<double> a(a_view);
  const one_based<double> b(b_view);
  const int N = s.BLACK_COUNT;

  // Storage of the same size is kept: the values are all rewritten below.
  const auto entries = static_cast<std::size_t>(s.FACTOR_ENTRY_COUNT);
  try {
    if (!s.FACTOR_VALUES.allocated() || s.FACTOR_VALUES.size() != entries) s.FACTOR_VALUES.allocate(entries);
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE("== not enough memory (xmdnfctr) ==");
  }
  try {
    if (numeric_row.size() != static_cast<std::size_t>(N)) {
      numeric_row.assign(static_cast<std::size_t>(N), 0.0);
      numeric_mark.assign(static_cast<std::size_t>(N), 0);
    }
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE("== not enough memory (xmdnfac) ==");
  }
  const one_based<double> w(numeric_row.data());
  const one_based<char> mark(numeric_mark.data());
  const from_one<int> column(s.FACTOR_COLUMN.data());
  const one_based<double> values(s.FACTOR_VALUES.data());
  const from_one<int> row_start(s.FACTOR_ROW_START.data());
  const from_one<int> diagonal(s.FACTOR_DIAGONAL_POSITION.data());
  const from_one<int> new_position(s.NEW_POSITION.data());
  const from_one<int> node_at(s.NODE_AT_POSITION.data());
  const from_one<int> black_end_of(s.BLACK_END.data());

  for (int i = 1; i <= N; ++i) {
    const int u = node_at(i);
    w(i) = a(ia(u));
    const int black_end = black_end_of(u);
    for (int k = ia(u) + 1; k <= black_end; ++k) w(new_position(ja(k))) += a(k);
    for (int k = black_end + 1; k <= ia(u + 1) - 1; ++k) {
      const int r = ja(k);
      const double d = a(ia(r));
      for (int e = ia(r) + 1; e <= ia(r + 1) - 1; ++e) w(new_position(ja(e))) -= (a(e) * a(k)) / d;
      b(u) -= (b(r) * a(k)) / d;
    }
    const int row_end = row_start(i + 1) - 1;
    for (int p = row_start(i); p <= row_end; ++p) mark(column(p)) = 1;
    for (int p = row_start(i); p < diagonal(i); ++p) {
      const int g = column(p);
      const double multiplier = w(g) / values(diagonal(g));
      w(g) = multiplier;
      for (int q = diagonal(g) + 1; q <= row_start(g + 1) - 1; ++q) {
        const int j = column(q);
        if (mark(j)) w(j) -= values(q) * multiplier;
      }
    }
    for (int p = row_start(i); p <= row_end; ++p) {
      const int c = column(p);
      values(p) = w(c);
      w(c) = 0.0;
      mark(c) = 0;
    }
  }
  if (error_flag != 0) report_flag(s.XMD_LIST_UNIT, "  error in xmdnfctr (xmbnfac)", error_flag);
}

void xmdprecd(std::span<const double> a, std::span<double> b, double epsrn, std::span<const int> ia,
              std::span<const int> ja, int /*nja*/, int neqs, int level, int& error_flag) {
  error_flag = 0;
  xmdsfacd(a, b, epsrn, from_one<int>(ia), from_one<int>(ja), neqs, level, error_flag);
  if (error_flag != 0) {
    report_flag(xmd_factor_storage.XMD_LIST_UNIT, "  error in xmdprecd (xmdsfacd)", error_flag);
    stop_after_report("xmdprecd (xmdsfacd)", error_flag);
  }
}

}  // namespace sim
