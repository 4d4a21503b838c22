/*
 * Carries out the arithmetic of one linear solve on a compressed-row matrix: scaling, renumbering,
 * preconditioning and the two iterative accelerators. Scaling and renumbering rewrite the system,
 * SPCGU_PCU turns its matrix into preconditioner values, and PCGU_CG or PCGU_BCGS then improves
 * SOLUTION step by step, reaching those values through precondition. The accelerators share their
 * vectors through pcgu_state, so on entry RESIDUAL must already match SOLUTION, the SOLVE_* views
 * must point at the matrix that was factored, and the convergence flag must be 0. An accelerator
 * that breaks down or stalls returns with the flag still 0 and the last completed SOLUTION in
 * place.
 */
#include "simulator/solvers/pcgu_kernels.h"

#include <cmath>
#include <cstdlib>

#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

// ---- scaling ---------------------------------------------------------------

void PCGU_SCALE(int mode, int iscl, int n, std::span<const int> ia, std::span<const int> ja,
                std::span<double> values, std::span<double> x, std::span<double> b,
                std::span<double> row_scale, std::span<double> column_scale) {
  // Mode 0 computes the factors and applies them; another mode divides them out again using the
  // stored factors, without looking at iscl. The factor arrays must therefore stay unchanged
  // between the two calls and be in the same numbering as the matrix passed in.
  const int* rs = ia.data();
  const int* col = ja.data();
  double* a = values.data();
  double* d1 = row_scale.data();
  double* d2 = column_scale.data();
  if (mode == 0) {
    if (iscl == 1) {
      for (int i = 0; i < n; ++i) {
        // The first stored entry of the row supplies the factor, so a row has to begin with its
        // diagonal for the scaled diagonal to become 1 or -1. With a first entry of 4, f is 0.5
        // and the entry becomes 4 * 0.5 * 0.5 = 1.
        double d = std::abs(a[rs[i] - 1]);
        // A zero first entry would give an infinite factor; the row is left
        // unscaled instead, as the L2 scaling does for a zero norm.
        double f = d == 0.0 ? 1.0 : 1.0 / std::sqrt(d);
        d1[i] = f;
        d2[i] = f;
      }
      // This needs a second pass, because an entry in row i also takes the factor of its column,
      // which may belong to a later row.
      for (int i = 0; i < n; ++i)
        for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) a[k] = a[k] * d1[i] * d2[col[k] - 1];
    } else {
      for (int i = 0; i < n; ++i) {
        int first = rs[i] - 1, end = rs[i + 1] - 1;
        // An empty row has no norm; a factor of 1 keeps its right-hand side unchanged and the
        // later division by d1 defined.
        if (end <= first) {
          d1[i] = 1.0;
          continue;
        }
        double sum = 0.0;
        for (int k = first; k < end; ++k) sum += a[k] * a[k];
        double s = std::sqrt(sum);
        // Each nonzero row is brought to length 1: entries 3 and 4 have norm 5 and become 0.6 and
        // 0.8.
        d1[i] = s == 0.0 ? 1.0 : 1.0 / s;
        for (int k = first; k < end; ++k) a[k] *= d1[i];
      }
      // Column norms are taken from the row-scaled values. The entries of a column are scattered
      // over the rows, so d2 serves as the accumulator and must start at zero. A column without
      // nonzero entries ends with factor 1.
      for (int i = 0; i < n; ++i) d2[i] = 0.0;
      for (int i = 0; i < n; ++i)
        for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) d2[col[k] - 1] += a[k] * a[k];
      for (int i = 0; i < n; ++i) d2[i] = d2[i] == 0.0 ? 1.0 : 1.0 / std::sqrt(d2[i]);
      for (int i = 0; i < n; ++i)
        for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) a[k] = d2[col[k] - 1] * a[k];
    }
    // The scaled matrix is D1 A D2, so the matching unknowns are x / d2 and the matching
    // right-hand side is b * d1. The start values must be converted too, or the solve would begin
    // from a different point.
    for (int i = 0; i < n; ++i) {
      x[i] = x[i] / d2[i];
      b[i] = b[i] * d1[i];
    }
    return;
  }
  // The matrix and b are divided by the factors that multiplied them, and x is multiplied by d2
  // because it was divided. The values come back to within rounding, not necessarily bit for bit.
  for (int i = 0; i < n; ++i) {
    double inverse = 1.0 / d1[i];
    for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) a[k] = (a[k] * inverse) / d2[col[k] - 1];
    b[i] = b[i] / d1[i];
  }
  for (int i = 0; i < n; ++i) x[i] = x[i] * d2[i];
}

// ---- preconditioners -------------------------------------------------------

void PCGU_ILU0_FACTOR(int n, std::span<const double> values, std::span<const int> ia,
                      std::span<const int> ja, std::span<double> pc_values,
                      std::span<const int> pc_row_start, std::span<const int> pc_columns,
                      std::span<int> pc_flags, std::span<double> pc_work, double omega,
                      int& failed, double delta) {
  const double* a = values.data();
  const int* rs = ia.data();
  const int* col = ja.data();
  double* v = pc_values.data();
  const int* prs = pc_row_start.data();
  const int* pcol = pc_columns.data();
  int* flags = pc_flags.data();
  double* work = pc_work.data();
  // A failed factorisation returns in the middle of a row with marks and sums still set, so each
  // call clears both arrays before it starts.
  for (int i = 0; i < n; ++i) {
    flags[i] = 0;
    work[i] = 0.0;
  }
  for (int i = 0; i < n; ++i) {
    // Row i is spread over a full-length work vector, with flags marking the columns that exist in
    // it. Repeated columns are added together. Each of these columns must also occur in row i of
    // the preconditioner structure, since the clearing at the end of the row follows that
    // structure and a leftover would leak into later rows.
    for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) {
      int q = col[k] - 1;
      flags[q] = 1;
      work[q] += a[k];
    }
    double rs_dropped = 0.0;
    // Eliminates the entries left of the diagonal, which end just before position pcol[i]. Columns
    // must be ascending, because eliminating column q can still change work at later columns, and
    // work[q] must be final when its multiplier is formed. v[q] already holds the inverse pivot of
    // the earlier row q.
    for (int j = prs[i] - 1; j < pcol[i] - 1; ++j) {
      int q = pcol[j] - 1;
      double t = work[q] * v[q];
      work[q] = t;
      for (int m = pcol[q] - 1; m < prs[q + 1] - 1; ++m) {
        int e = pcol[m] - 1;
        double product = v[m] * t;
        // An update that falls on a column outside the row's pattern is not stored. Its sum is
        // kept so that the pivot can absorb a share omega of it.
        if (flags[e] != 0) work[e] -= product;
        else rs_dropped += product;
      }
    }
    double w = work[i];
    // With w = 2, delta = 0, omega = 1 and a dropped sum of 0.5, the pivot is 1.5. A dropped sum
    // of 3 would give -1, which the next test rejects. A positive delta enlarges the diagonal
    // part.
    double u = (1.0 + delta) * w - omega * rs_dropped;
    // A pivot of zero, or one whose sign the shift or the relaxation turned
    // against the accumulated diagonal, cannot be used.
    if (u == 0.0 || (u < 0.0 && w > 0.0) || (u >= 0.0 && w < 0.0)) {
      failed = 1;
      return;
    }
    // The pivot is stored inverted, so later rows and the backward sweep multiply instead of
    // dividing.
    v[i] = 1.0 / u;
    flags[i] = 0;
    work[i] = 0.0;
    // Left of the diagonal v receives the multipliers of a unit lower factor, right of it the
    // unscaled entries of the upper factor. The two sweeps in ilu_apply_and_dot rely on this
    // layout.
    for (int j = prs[i] - 1; j < prs[i + 1] - 1; ++j) {
      int q = pcol[j] - 1;
      v[j] = work[q];
      flags[q] = 0;
      work[q] = 0.0;
    }
  }
  failed = 0;
}

// Fills the preconditioner values for the current matrix. Jacobi stores inverse diagonals; ILU0
// and MILU0 share one factorisation and differ through relax, which is the omega of the dropped
// terms. Other ipc values leave the arrays untouched.
void SPCGU_PCU(int list_unit, int n, int ipc, float relax, std::span<const double> values,
               std::span<const int> ia, std::span<const int> ja, std::span<double> pc_values,
               std::span<const int> pc_row_start, std::span<const int> pc_columns,
               std::span<int> pc_flags, std::span<double> pc_work) {
  if (ipc == 1) {
    for (int i = 1; i <= n; ++i) {
      int first = ia[i - 1], end = ia[i];
      // The first entry stands in when the row has no diagonal entry. An empty row or a zero
      // diagonal stores 0 rather than an infinite inverse, so the preconditioned value of that
      // equation is 0.
      double d = first < end ? values[first - 1] : 0.0;
      for (int k = first; k < end; ++k)
        if (ja[k - 1] == i) {
          d = values[k - 1];
          break;
        }
      pc_values[i - 1] = std::abs(d) > 0.0 ? 1.0 / d : d;
    }
    return;
  }
  if (ipc != 2 && ipc != 3) return;
  double omega = static_cast<double>(relax);
  double delta = 0.0;
  // Each retry factors the unchanged matrix from the beginning with a larger diagonal shift. In
  // units of PCGU_SHIFT_INCREMENT, delta runs 0, 1, 2.5, 4.75 and so on, until a factorisation
  // succeeds or delta passes PCGU_SHIFT_LIMIT and the run is stopped.
  for (;;) {
    int failed = 0;
    PCGU_ILU0_FACTOR(n, values, ia, ja, pc_values, pc_row_start, pc_columns, pc_flags, pc_work,
                     omega, failed, delta);
    if (failed == 0) return;
    delta = 1.5 * delta + PCGU_SHIFT_INCREMENT;
    if (delta > PCGU_SHIFT_LIMIT) break;
  }
  if (unit_is_open(list_unit)) {
    write_record(list_unit, "");
    write_record(list_unit, " MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT.  CHECK INPUT FILES.");
    write_record(list_unit, " -- STOP EXECUTION (SPCGU_PCU)");
  }
  STOP_WITH_MESSAGE("MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT");
}

// ---- kernels ---------------------------------------------------------------

namespace {

// y = A x; returns x . y (the fused p . q of the conjugate gradient).
double product_and_dot(int n, const double* a, const int* rs, const int* col, const double* x,
                       double* y) {
  // x and y must be different vectors, since y is written while later rows still read x.
  double dot = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int k = rs[i] - 1; k < rs[i + 1] - 1; ++k) s += a[k] * x[col[k] - 1];
    y[i] = s;
    dot += s * x[i];
  }
  return dot;
}

double dot(int n, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// z = (LU)^-1 r; returns r . z, summed in the backward sweep.
double ilu_apply_and_dot(int n, const double* v, const int* prs, const int* pcol,
                         const double* r, double* z) {
  // The forward sweep solves with the unit lower factor, so no division is needed, and z[i] uses
  // entries of z that are already final.
  for (int i = 0; i < n; ++i) {
    double t = r[i];
    for (int j = prs[i] - 1; j < pcol[i] - 1; ++j) t -= v[j] * z[pcol[j] - 1];
    z[i] = t;
  }
  double rz = 0.0;
  // The backward sweep solves with the upper factor from the last row up. It reads r again for the
  // dot product, so z must not overlap r.
  for (int i = n - 1; i >= 0; --i) {
    double t = z[i];
    for (int j = pcol[i] - 1; j < prs[i + 1] - 1; ++j) t -= v[j] * z[pcol[j] - 1];
    t *= v[i];
    z[i] = t;
    rz += t * r[i];
  }
  return rz;
}

double jacobi_apply_and_dot(int n, const double* v, const double* r, double* z) {
  double rz = 0.0;
  for (int i = 0; i < n; ++i) {
    z[i] = v[i] * r[i];
    rz += z[i] * r[i];
  }
  return rz;
}

// z = M^-1 y for the preconditioner of ipc; returns y . z.
double precondition(const pcgu_state& s, const double* y, double* z) {
  const pcgu_work& w = s.work;
  int n = s.options.EQUATION_COUNT;
  switch (s.options.IPC) {
    case 1:
      return jacobi_apply_and_dot(n, w.PRECONDITIONER_VALUES.data(), y, z);
    case 2:
    case 3:
      return ilu_apply_and_dot(n, w.PRECONDITIONER_VALUES.data(), w.PRECONDITIONER_ROW_START.data(),
                               w.PRECONDITIONER_COLUMNS.data(), y, z);
    default: {
      // Without a preconditioner z is a plain copy, which lets the accelerators use the same steps
      // for each setting.
      double yz = 0.0;
      for (int i = 0; i < n; ++i) {
        z[i] = y[i];
        yz += y[i] * y[i];
      }
      return yz;
    }
  }
}

// Tests a value about to be used as a divisor; zero, infinity and NaN all count as breakdown.
bool finite_nonzero(double d) { return d != 0.0 && std::isfinite(d); }

}  // namespace

void PCGU_MATRIX_VECTOR(int n, std::span<const double> values, std::span<const double> x,
                        std::span<double> y, std::span<const int> ia, std::span<const int> ja) {
  if (n < 1) return;
  product_and_dot(n, values.data(), ia.data(), ja.data(), x.data(), y.data());
}

double PCGU_DOT_PRODUCT(int n, std::span<const double> a, std::span<const double> b) {
  return n < 1 ? 0.0 : dot(n, a.data(), b.data());
}

// Sets the flag when both magnitudes are within their closures, equality included, but never
// clears it. A caller has to start with the flag at 0.
void PCGU_TEST_CONVERGENCE(int& flag, double dmax, double rmax, double hclose, double rclose) {
  // A NaN fails both comparisons, so it never signals convergence.
  if (hclose >= std::abs(dmax) && rclose >= std::abs(rmax)) flag = 1;
}

void PCGU_JACOBI_APPLY(int n, std::span<const double> pc_values, std::span<const double> r,
                       std::span<double> z) {
  for (int i = 0; i < n; ++i) z[i] = pc_values[i] * r[i];
}

void PCGU_ILU_APPLY(int n, std::span<const double> pc_values, std::span<const int> pc_row_start,
                    std::span<const int> pc_columns, std::span<const double> r,
                    std::span<double> z) {
  if (n < 1) return;
  ilu_apply_and_dot(n, pc_values.data(), pc_row_start.data(), pc_columns.data(), r.data(),
                    z.data());
}

// Row number i is 1-based, unlike the loop indices of the other kernels, and b_i is the right-hand
// side of that row alone.
double PCGU_ROW_RESIDUAL(int i, std::span<const int> ia, std::span<const int> ja,
                         std::span<const double> values, std::span<const double> x, double b_i) {
  double s = 0.0;
  for (int k = ia[i - 1]; k < ia[i]; ++k) s += values[k - 1] * x[ja[k - 1] - 1];
  return b_i - s;
}

double PCGU_VECTOR_NORM(int n, std::span<const double> v) {
  return n < 1 ? 0.0 : std::sqrt(dot(n, v.data(), v.data()));
}

// Sorts ascending in place by exchanges and keeps duplicates. The work grows with the square of n,
// which suits short lists such as the columns of one row.
void PCGU_SORT_INTEGERS(int n, std::span<int> list) {
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (list[j] < list[i]) {
        int t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
}

// ---- renumbering -----------------------------------------------------------

void PCGU_PERMUTE_ROWS(int n, std::span<const double> values, std::span<const int> columns,
                       std::span<const int> row_start, std::span<double> out_values,
                       std::span<int> out_columns, std::span<int> out_row_start,
                       std::span<const int> p, int mode) {
  if (n < 1) return;
  // p[j] is the 1-based new position of row j, so its length lands one slot past that row's start
  // and the running sum turns lengths into starts. Row lengths 2 and 3 with p = (2, 1) give 1, 3,
  // 2 and then the starts 1, 4, 6.
  for (int j = 0; j < n; ++j) out_row_start[p[j]] = row_start[j + 1] - row_start[j];
  out_row_start[0] = 1;
  for (int k = 1; k <= n; ++k) out_row_start[k] += out_row_start[k - 1];
  for (int j = 0; j < n; ++j) {
    int to = out_row_start[p[j] - 1] - 1;
    // Entries keep their order within the row, and their column numbers are still the old ones.
    // Input and output arrays must not overlap.
    for (int k = row_start[j] - 1; k < row_start[j + 1] - 1; ++k, ++to) {
      out_columns[to] = columns[k];
      if (mode == 1) out_values[to] = values[k];
    }
  }
}

void PCGU_PERMUTE_COLUMNS(int n, std::span<const double> values, std::span<int> columns,
                          std::span<const int> row_start, std::span<double> out_values,
                          std::span<int> out_columns, std::span<int> out_row_start,
                          std::span<int> p, int mode) {
  if (n < 1) return;
  int entries = row_start[n] - 1;
  // Mode 1 writes a renumbered copy and leaves the input alone. Another mode renumbers columns in
  // place and does not touch the output arrays. In both cases a row that was ascending may no
  // longer be.
  if (mode == 1) {
    for (int k = 0; k < entries; ++k) {
      out_columns[k] = p[columns[k] - 1];
      out_values[k] = values[k];
    }
    for (int k = 0; k <= n; ++k) out_row_start[k] = row_start[k];
    return;
  }
  for (int k = 0; k < entries; ++k) columns[k] = p[columns[k] - 1];
}

// Moves x[j] to position p[j] in place by following the cycles of the permutation. Negating an
// entry of p marks it as moved, so p must be writable and hold positive values on entry; the last
// loop restores the signs. With p = (2, 3, 1), the values (a, b, c) become (c, a, b) in one cycle.
// A valid permutation takes exactly n moves, and the count bounds the loop for other input.
void PCGU_PERMUTE_VECTOR(int n, std::span<double> x, std::span<int> p) {
  if (n < 1) return;
  int moves = 0;
  for (int start = 0; start < n && moves <= n; ++start) {
    if (p[start] < 0) continue;
    int j = start;
    double carried = x[j];
    for (;;) {
      int target = p[j];
      if (target < 0) break;
      p[j] = -target;
      double displaced = x[target - 1];
      x[target - 1] = carried;
      carried = displaced;
      j = target - 1;
      if (++moves > n) break;
    }
  }
  for (int k = 0; k < n; ++k) p[k] = -p[k];
}

void PCGU_PERMUTE_MATRIX(int n, std::span<const double> values, std::span<const int> columns,
                         std::span<const int> row_start, std::span<double> out_values,
                         std::span<int> out_columns, std::span<int> out_row_start,
                         std::span<const int> row_p, std::span<const int> column_p, int job) {
  if (n < 1) return;
  // An odd job carries the values along; an even one builds the structure alone. Jobs above 2
  // renumber columns with column_p, the others with row_p, which moves rows and columns alike and
  // keeps diagonal entries on the diagonal.
  PCGU_PERMUTE_ROWS(n, values, columns, row_start, out_values, out_columns, out_row_start, row_p,
                    job % 2 == 1 ? 1 : 0);
  std::span<const int> q = job > 2 ? column_p : row_p;
  int entries = out_row_start[n] - 1;
  for (int k = 0; k < entries; ++k) out_columns[k] = q[out_columns[k] - 1];
}

// ---- conjugate gradient ----------------------------------------------------

void PCGU_CG(pcgu_state& state, int& flag, int limit, int& count) {
  count = 0;
  pcgu_options& o = state.options;
  pcgu_work& w = state.work;
  const double hclose = static_cast<double>(o.HEAD_CLOSURE);
  const double rclose = static_cast<double>(o.RESIDUAL_CLOSURE);
  if (limit < 1) return;
  const int n = o.EQUATION_COUNT;
  const double* a = w.SOLVE_MATRIX.data();
  const int* rs = w.SOLVE_ROW_START.data();
  const int* col = w.SOLVE_COLUMNS.data();
  double* x = w.SOLUTION.data();
  double* r = w.RESIDUAL.data();
  double* z = w.PRECONDITIONED_RESIDUAL.data();
  double* p = w.SEARCH_DIRECTION.data();
  double* q = w.ACCELERATOR_WORK.data();
  double rho0 = 0.0;
  for (int k = 1; k <= limit; ++k) {
    ++count;
    // precondition returns r . z along with z, so rho costs no extra pass over the vectors.
    double rho = precondition(state, r, z);
    if (k == 1) {
      for (int i = 0; i < n; ++i) p[i] = z[i];
    } else {
      double beta = rho / rho0;
      // Breakdown: keep the unknowns of the last finished iteration.
      if (!finite_nonzero(rho0) || !std::isfinite(beta)) return;
      for (int i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
    }
    double pq = product_and_dot(n, a, rs, col, p, q);
    // p . q is the divisor of the step length. Returning here leaves x and r as the previous
    // iteration left them, although count already includes this one.
    if (!finite_nonzero(pq)) return;
    double alpha = rho / pq;
    if (!std::isfinite(alpha)) return;
    double dmax = 0.0, rmax = 0.0;
    // The solution, the residual and both maxima are updated in one pass. The residual follows
    // from the recurrence and is not recomputed from the matrix.
    for (int i = 0; i < n; ++i) {
      double t = alpha * p[i];
      x[i] += t;
      r[i] -= alpha * q[i];
      double at = std::abs(t), ar = std::abs(r[i]);
      if (at > dmax) dmax = at;
      if (ar > rmax) rmax = ar;
    }
    PCGU_TEST_CONVERGENCE(flag, dmax, rmax, hclose, rclose);
    // A residual of exactly zero means the system is solved, so convergence is set even if the
    // last change in x exceeded its closure.
    if (rmax == 0.0) {
      flag = 1;
      return;
    }
    if (flag == 1) return;
    // Stops without convergence when rho barely changes from one iteration to the next. The
    // difference is absolute, and since rho0 starts at 0 the first iteration compares the size of
    // rho itself.
    if (std::abs(rho - rho0) < PCGU_EPSILON) return;
    rho0 = rho;
  }
}

// ---- BiCGSTAB --------------------------------------------------------------

void PCGU_BCGS(pcgu_state& state, int& flag, int limit, int& count) {
  count = 0;
  pcgu_options& o = state.options;
  pcgu_work& w = state.work;
  const int n = o.EQUATION_COUNT;
  const double hclose = static_cast<double>(o.HEAD_CLOSURE);
  const double rclose = static_cast<double>(o.RESIDUAL_CLOSURE);
  double* r = w.RESIDUAL.data();
  double* rhat = w.BCGS_SHADOW_RESIDUAL.data();
  // The shadow residual is a copy of the starting residual and stays fixed for the whole solve;
  // each rho and rv is measured against it.
  for (int i = 0; i < n; ++i) rhat[i] = r[i];
  if (limit < 1) return;
  const double* a = w.SOLVE_MATRIX.data();
  const int* rs = w.SOLVE_ROW_START.data();
  const int* col = w.SOLVE_COLUMNS.data();
  double* x = w.SOLUTION.data();
  double* p = w.SEARCH_DIRECTION.data();
  double* phat = w.BCGS_PRECONDITIONED_DIRECTION.data();
  double* v = w.BCGS_DIRECTION_PRODUCT.data();
  double* s = w.ACCELERATOR_WORK.data();
  double* shat = w.BCGS_PRECONDITIONED_INTERMEDIATE.data();
  double* t = w.BCGS_INTERMEDIATE_PRODUCT.data();
  // Measured values in the caller's scale; PCGU_SOLVE keeps ROW_SCALE in the
  // numbering of the system being solved.
  const double* scale = o.ISCL != 0 ? w.ROW_SCALE.data() : nullptr;
  double rho0 = 0.0, alpha0 = 0.0, omega0 = 0.0;
  for (int k = 1; k <= limit; ++k) {
    ++count;
    double rho = dot(n, rhat, r);
    if (k == 1) {
      for (int i = 0; i < n; ++i) p[i] = r[i];
    } else {
      if (!finite_nonzero(rho0) || !finite_nonzero(omega0)) return;
      double beta = (alpha0 / omega0) * (rho / rho0);
      if (!std::isfinite(beta)) return;
      // v still holds the matrix product of the previous iteration here, as does p before its
      // update. This line must therefore come before the product that overwrites v.
      for (int i = 0; i < n; ++i) p[i] = r[i] + beta * (p[i] - omega0 * v[i]);
    }
    // The preconditioner is applied to the direction before the matrix product, and x later moves
    // along phat. This keeps r the residual of the system being solved, not a preconditioned one.
    precondition(state, p, phat);
    product_and_dot(n, a, rs, col, phat, v);
    double rv = dot(n, rhat, v);
    if (!finite_nonzero(rv)) return;
    double alpha = rho / rv;
    if (!std::isfinite(alpha)) return;
    double smax = 0.0;
    for (int i = 0; i < n; ++i) {
      s[i] = r[i] - alpha * v[i];
      // Row scaling multiplied the residual by the row factor, so dividing recovers the unscaled
      // size: with a factor of 0.5, a value of 0.1 counts as 0.2.
      double m = scale ? std::abs(s[i] / scale[i]) : std::abs(s[i]);
      if (m > smax) smax = m;
    }
    // When the first half step already removes the residual, x may need just the alpha part. If
    // the closure test fails, nothing has been added to x yet and the full update below applies
    // both parts.
    if (smax <= PCGU_EPSILON) {
      double dmax = 0.0;
      for (int i = 0; i < n; ++i) {
        double c = alpha * phat[i];
        double m = scale ? std::abs(c * scale[i]) : std::abs(c);
        if (m > dmax) dmax = m;
      }
      PCGU_TEST_CONVERGENCE(flag, dmax, smax, hclose, rclose);
      if (flag == 1) {
        for (int i = 0; i < n; ++i) x[i] += alpha * phat[i];
        return;
      }
    }
    precondition(state, s, shat);
    product_and_dot(n, a, rs, col, shat, t);
    double ts = dot(n, t, s);
    double tt = dot(n, t, t);
    // The guard keeps the division defined when t is zero. If s is all zero, ts and tt are 0 and
    // omega becomes 0, so the update reduces to the alpha part.
    double guard = tt < 0.0 ? -PCGU_EPSILON : PCGU_EPSILON;
    double omega = ts / (tt + guard);
    if (!std::isfinite(omega)) return;
    double dmax = 0.0, rmax = 0.0;
    for (int i = 0; i < n; ++i) {
      double c = alpha * phat[i] + omega * shat[i];
      x[i] += c;
      r[i] = s[i] - omega * t[i];
      double mc, mr;
      if (scale) {
        mc = std::abs(c * scale[i]);
        mr = std::abs(r[i] / scale[i]);
      } else {
        mc = std::abs(c);
        mr = std::abs(r[i]);
      }
      if (mc > dmax) dmax = mc;
      if (mr > rmax) rmax = mr;
    }
    PCGU_TEST_CONVERGENCE(flag, dmax, rmax, hclose, rclose);
    if (rmax == 0.0) {
      flag = 1;
      return;
    }
    if (flag == 1) return;
    // A stall in any one of the three scalars ends the solve without convergence, but with this
    // iteration's update kept in x. The previous values start at 0, so the first iteration tests
    // the scalars' own sizes.
    if (std::abs(rho - rho0) < PCGU_EPSILON || std::abs(alpha - alpha0) < PCGU_EPSILON ||
        std::abs(omega - omega0) < PCGU_EPSILON)
      return;
    rho0 = rho;
    alpha0 = alpha;
    omega0 = omega;
  }
}

}  // namespace sim
