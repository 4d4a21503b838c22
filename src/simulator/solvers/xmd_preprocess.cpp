// XMD preprocessing: row check, equation ordering, red-black split and the
// regrouping of the private JA copy; the structure check.
//
// The model's IA/JA are shared with the formulate step, the symmetric and
// transpose indices, the ghost-node and network positions: reordering JA in
// place would make those place conductances on the wrong entries. So the
// row check and the regrouping work on REGROUPED_JA, and REGROUPED_POSITION
// remembers where each copy entry sits in the model's JA. Every row is
// regrouped (a scratch as long as the longest row), so no row is left
// without its BLACK_END.

#include <algorithm>
#include <new>
#include <vector>

#include "simulator/solvers/orderings.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Runs an allocation step; memory exhaustion ends the run with its message.
template <class F>
void allocate_or_stop(const char* where, F step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE(std::string("== not enough memory (") + where + ") ==");
  }
}

void write_text(int unit, const char* text) { write_formatted(unit, "(A)", {text}); }

void write_flag(int unit, int flag) { write_formatted(unit, "(A,I8)", {"    error flag", flag}); }

void write_numbered(int unit, const char* label, int value) {
  write_formatted(unit, "(A,I5)", {label, value});
}

// True when the row of `row` (1-based) holds column `column`.
bool row_holds(std::span<const int> ia, std::span<const int> ja, int row, int column) {
  for (int k = ia[static_cast<std::size_t>(row - 1)]; k < ia[static_cast<std::size_t>(row)]; ++k)
    if (ja[static_cast<std::size_t>(k - 1)] == column) return true;
  return false;
}

}  // namespace

void xmdprpc(std::span<const int> ia, std::span<int> ja, int nja, int neqs, int norder, int& error_flag,
             bool reduced_system) {
  xmd_factor_storage_record& f = xmd_factor_storage;
  const int iout = f.XMD_LIST_UNIT;
  const std::size_t n = static_cast<std::size_t>(std::max(neqs, 0));
  const std::size_t entries = static_cast<std::size_t>(std::max(nja, 0));

  // 1. Position arrays and the private copy of JA.
  allocate_or_stop("xmdprpc", [&] {
    f.NEW_POSITION.allocate(n, 0);
    f.NODE_AT_POSITION.allocate(n, 0);
    f.BLACK_END.allocate(n, 0);
    f.EQUATION_ORDER.allocate(n, 0);
    f.REGROUPED_JA.allocate(entries, 0);
    f.REGROUPED_POSITION.allocate(entries, 0);
  });
  model_array<int>& JA = f.REGROUPED_JA;
  model_array<int>& POSITION = f.REGROUPED_POSITION;
  for (int k = 1; k <= nja; ++k) {
    JA(k) = ja[static_cast<std::size_t>(k - 1)];
    POSITION(k) = k;
  }
  const auto IA = [&](int i) { return ia[static_cast<std::size_t>(i - 1)]; };
  f.BLACK_COUNT = 0;
  error_flag = 0;

  // 2. Row check: each row begins with its diagonal.
  for (int i = 1; i <= neqs; ++i) {
    bool found = false;
    for (int k = IA(i); k < IA(i + 1); ++k) {
      if (JA(k) != i) continue;
      std::swap(JA(k), JA(IA(i)));
      std::swap(POSITION(k), POSITION(IA(i)));
      found = true;
    }
    if (!found) {
      write_list(iout, {"error in data structure!!"});
      write_list(iout, {"on the row of ", i});
      write_list(iout, {"the diagonal of this row is missing"});
      error_flag = 3;
      write_text(iout, "  error in xmdprpc (xmdrowrg)");
      write_flag(iout, error_flag);
      return;
    }
  }

  // 3. Ordering step (EQUATION_ORDER: position -> model node).
  {
    std::vector<int> mark;
    allocate_or_stop("xmdordng", [&] { mark.assign(n, 0); });
    error_flag = 0;
    if (norder == 1) {
      std::vector<int> levels;
      allocate_or_stop("xmdordng", [&] { levels.assign(n + 1, 0); });
      XMD_RCM_ORDER(neqs, nja, ia, JA.span(), f.EQUATION_ORDER.span(), mark, levels);
    } else if (norder == 2) {
      const int length = minimum_degree_workspace_length(neqs, nja);
      std::vector<int> workspace;
      allocate_or_stop("xmdordng", [&] { workspace.assign(static_cast<std::size_t>(length), 0); });
      int flag = 0;
      XMD_MINIMUM_DEGREE_ORDER(ia, JA.span(), f.EQUATION_ORDER.span(), mark, workspace, neqs, nja,
                               length, flag);
      if (flag != 0) {
        write_text(iout, "  error in min. degree ordering");
        write_flag(iout, flag);
        error_flag = 3;
      }
    } else {
      // Any other value is refused at input; here it means the model order.
      for (int p = 1; p <= neqs; ++p) f.EQUATION_ORDER(p) = p;
    }
    if (error_flag != 0) {
      write_text(iout, "  error in xmdprpc (xmdordng)");
      write_flag(iout, error_flag);
      return;
    }
  }

  // 4. Red-black split and regrouping of the copy.
  {
    std::vector<int> mark;
    allocate_or_stop("xmdRedBlack", [&] { mark.assign(n + 1, 0); });
    error_flag = 0;
    f.BLACK_COUNT = 0;
    int red_count = 0;
    bool consistent = true;
    if (reduced_system) {
      for (int p = 1; p <= neqs && consistent; ++p) {
        const int v = f.EQUATION_ORDER(p);
        if (mark[static_cast<std::size_t>(v)] == -1) {
          f.BLACK_COUNT += 1;
          f.NEW_POSITION(v) = f.BLACK_COUNT;
          f.NODE_AT_POSITION(f.BLACK_COUNT) = v;
          continue;
        }
        // A red neighbour of a node that is not yet black: the structure is
        // not symmetric, and the red block would not be diagonal.
        for (int k = IA(v) + 1; k < IA(v + 1); ++k)
          if (mark[static_cast<std::size_t>(JA(k))] == 1) consistent = false;
        if (!consistent) break;
        mark[static_cast<std::size_t>(v)] = 1;
        for (int k = IA(v) + 1; k < IA(v + 1); ++k) mark[static_cast<std::size_t>(JA(k))] = -1;
        red_count += 1;
        f.NEW_POSITION(v) = -red_count;
        f.NODE_AT_POSITION(neqs - red_count + 1) = v;
      }
    } else {
      for (int p = 1; p <= neqs; ++p) {
        f.NODE_AT_POSITION(p) = f.EQUATION_ORDER(p);
        f.NEW_POSITION(f.EQUATION_ORDER(p)) = p;
      }
      f.BLACK_COUNT = neqs;
    }
    if (!consistent || f.BLACK_COUNT + red_count != neqs) {
      write_text(iout, "  error in subroutine xmdRedBlack");
      write_text(iout, "   sum of n_black and n_red <> n");
      error_flag = 3;
    } else {
      int longest = 0;
      for (int i = 1; i <= neqs; ++i) longest = std::max(longest, IA(i + 1) - IA(i));
      std::vector<int> columns, positions;
      allocate_or_stop("xmdRedBlack", [&] {
        columns.resize(static_cast<std::size_t>(longest));
        positions.resize(static_cast<std::size_t>(longest));
      });
      for (int i = 1; i <= neqs; ++i) {
        std::size_t count = 0;
        for (int pass = 0; pass < 2; ++pass) {
          for (int k = IA(i) + 1; k < IA(i + 1); ++k) {
            const bool black = f.NEW_POSITION(JA(k)) > 0;
            if (black != (pass == 0)) continue;
            columns[count] = JA(k);
            positions[count] = POSITION(k);
            ++count;
          }
          if (pass == 0) f.BLACK_END(i) = IA(i) + static_cast<int>(count);
        }
        for (std::size_t c = 0; c < count; ++c) {
          JA(IA(i) + 1 + static_cast<int>(c)) = columns[c];
          POSITION(IA(i) + 1 + static_cast<int>(c)) = positions[c];
        }
      }
    }
  }

  // 5. Factor row starts and diagonal positions, filled by the factorisation.
  allocate_or_stop("xmdprpc - af", [&] {
    f.FACTOR_ROW_START.allocate(static_cast<std::size_t>(f.BLACK_COUNT) + 1, 0);
    f.FACTOR_DIAGONAL_POSITION.allocate(static_cast<std::size_t>(f.BLACK_COUNT), 0);
  });
}

void xmdcheck(std::span<const int> ia, std::span<const int> ja, int neqs, int /*nja*/, int& error_flag) {
  const xmd_factor_storage_record& f = xmd_factor_storage;
  const int iout = f.XMD_LIST_UNIT;
  const auto IA = [&](int i) { return ia[static_cast<std::size_t>(i - 1)]; };
  const auto JA = [&](int k) { return ja[static_cast<std::size_t>(k - 1)]; };
  error_flag = 0;

  for (int i = 1; i <= neqs; ++i) {
    if (JA(IA(i)) == i) continue;
    write_text(iout, "error in xmdcheck");
    write_text(iout, "  diagonal entry is not placed at the first column");
    write_numbered(iout, "  row number:", i);
    write_numbered(iout, "  column number in the first entry:", JA(IA(i)));
    error_flag = 50;
    return;
  }

  for (int i = 1; i <= neqs; ++i)
    for (int k = IA(i); k < IA(i + 1); ++k) {
      const int j = JA(k);
      if (j >= 1 && j <= neqs && row_holds(ia, ja, j, i)) continue;
      write_text(iout, "warning in xmdcheck");
      write_text(iout, "  ia,ja data structure shows non-symmetric structure");
      write_numbered(iout, "  row number:", i);
      write_numbered(iout, "  column number which does not have symmetric part:", j);
      error_flag = -2;
    }

  for (int p = 1; p <= f.BLACK_COUNT; ++p) {
    const int v = f.NODE_AT_POSITION(p);
    for (int k = IA(v) + 1; k < IA(v + 1); ++k) {
      const int j = JA(k);
      if (f.NEW_POSITION(j) >= 0) continue;
      for (int l = IA(j) + 1; l < IA(j + 1); ++l) {
        const int m = JA(l);
        if (f.NEW_POSITION(m) >= 0) continue;
        write_text(iout, "error in xmdcheck");
        write_text(iout, "  error in red-black ordering");
        write_text(iout, "  red node should have black node connections only");
        write_numbered(iout, "  row number:", j);
        write_numbered(iout, "  column number:", m);
        write_numbered(iout, "  column number attribute:", f.NEW_POSITION(m));
        error_flag = 3;
        return;
      }
    }
  }
}

}  // namespace sim
