// The XMD accelerators: preconditioned conjugate gradient, ORTHOMIN with
// restart, BiCGSTAB with periodic residual replacement, the reduced-system
// product and the triangular solves with the incomplete factor.

#include "simulator/solvers/xmd_accelerators.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

using std::size_t;

// Work storage kept between solves: a solve of a system no larger than the
// last one touches no allocator.
struct accelerator_work {
  // These may be longer than the current system, because they only ever grow, so loops run to the
  // current black count and not to size(). Contents left by an earlier solve stay in place.
  std::vector<double> xb, y, r, z, p, q, w, r0h, v, pp, s, ss, t;
  std::vector<double> directions, products, product_norms;  // ORTHOMIN tables

  // Assigning a fresh object gives the heap storage back; clear() on the vectors would keep their
  // capacity.
  void release() { *this = accelerator_work{}; }
};

// One instance serves all three accelerators, so two solves must not overlap: each would overwrite
// the other's residual and directions.
accelerator_work work;

void fit(std::vector<double>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Grows the named vectors; a failed request stops the run with the routine's
// message.
template <class... V>
void fit_all(const char* message, size_t n, V&... vectors) {
  // The fold expression grows the vectors one after another. Since resize can move a vector's
  // storage, the accelerators take their data() pointers only after this call.
  try {
    (fit(vectors, n), ...);
  } catch (const std::bad_alloc&) {
    STOP_WITH_MESSAGE(message);
  }
}

double dot(const double* u, const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

double euclidean_norm(const double* u, int n) { return std::sqrt(dot(u, u, n)); }

// BiCGSTAB's guarded denominator: never exactly zero.
double guarded(double d) { return d >= 0.0 ? d + 1.0e-300 : d - 1.0e-300; }

void write_iteration_line(int k, double omega, double dmax, double rnorm) {
  if (xmd_options.XMD_PRINT_FLAG <= 0) return;
  // The static reference looks the format up once, on the first line printed, and not in each
  // iteration.
  static const edit_format& line =
      cached_format("(10X,'iter = ',I5,2X,'omega = ',1PD12.5,2X,'absolute = ',1PD12.5,2X,'rms  = ',1PD12.5)");
  const format_item items[] = {k, omega, dmax, rnorm};
  write_formatted(xmd_factor_storage.XMD_LIST_UNIT, line, items);
}

// What every accelerator needs besides its own vectors.
struct system_view {
  // The view owns nothing: the arrays and the factor view must outlive it. Vectors such as r and p
  // are indexed by position, whereas x and b are indexed by model node; node_at_position converts
  // between them.
  std::span<const double> a, b;
  std::span<double> x;
  std::span<const int> ia, ja;
  const xmd_factor_view& f;

  int n() const { return f.black_count; }

  // y = S v for v in x (black entries set by the caller).
  void product(double* y) const {
    // The first red position follows directly after the black ones. With red_count 0 the red loop
    // does not run and the result is the plain matrix product.
    XMD_REDUCED_PRODUCT(a, x, std::span<double>(y, static_cast<size_t>(n())), ia, ja, f.node_at_position,
                        f.black_count + 1, f.black_count, f.red_count);
  }
  // x(NODE_AT_POSITION(i)) = v(i).
  void scatter(const double* v) const {
    const int* node = f.node_at_position.data();
    double* xs = x.data();
    for (int i = 0; i < n(); ++i) xs[node[i] - 1] = v[i];
  }
  // y = S v by way of x.
  void multiply(const double* v, double* y) const {
    // This overwrites the black entries of x, and the product then overwrites the red ones. The
    // running solution therefore lives in xb, and x holds nothing but the last vector multiplied.
    scatter(v);
    product(y);
  }
  void precondition(double* z, const double* r) const {
    const auto count = static_cast<size_t>(n());
    XMD_PRECONDITION(std::span<double>(z, count), std::span<const double>(r, count), f.values, f.row_start,
                     f.column, f.diagonal_position, f.entry_count, f.black_count);
  }
  // The frame's start: r = b - S x for the entry values, r0norm, xb = x.
  double start(double* r, double* y, double* xb) const {
    // This must run while x still holds the entry values. It changes only red entries of x, so the
    // copy into xb below still finds the black starting values.
    product(y);
    const int* node = f.node_at_position.data();
    // Black entries of b are taken as they stand. The right-hand sides of red nodes are not folded
    // in here, so with red nodes b must already be in reduced form.
    for (int i = 0; i < n(); ++i) r[i] = b[static_cast<size_t>(node[i] - 1)] - y[i];
    const double r0norm = euclidean_norm(r, n());
    for (int i = 0; i < n(); ++i) xb[i] = x[static_cast<size_t>(node[i] - 1)];
    return r0norm;
  }
};

// The frame's convergence test (both comparisons strict).
bool converged(double dmax, double rnorm, double closure, double rrctol, double r0norm) {
  // Either test is enough. With closure 0.001 a dmax of exactly 0.001 does not pass, and with
  // r0norm 0 the second test cannot pass at all.
  return dmax < closure || rnorm < rrctol * r0norm;
}

// xb += alpha d; r -= alpha e; rnorm = |r| (summed in index order, as a
// separate pass would). Returns the largest of |d(i)| and |alpha d(i)|.
double step(double alpha, const double* d, const double* e, double* xb, double* r, int n, double& rnorm) {
  double dmax = 0.0, rr = 0.0;
  for (int i = 0; i < n; ++i) {
    // Taking the unscaled direction as well keeps a small alpha from passing for convergence: d =
    // 2 with alpha = 0.1 counts as 2, not 0.2, while alpha = 3 counts as 6.
    dmax = std::max(dmax, std::max(std::abs(d[i]), std::abs(alpha * d[i])));
    xb[i] += alpha * d[i];
    r[i] -= alpha * e[i];
    rr += r[i] * r[i];
  }
  rnorm = std::sqrt(rr);
  return dmax;
}

}  // namespace

// Applies S = A_bb - A_br D^-1 A_rb without forming it: the red values that make the red rows zero
// are computed first, then the black rows are multiplied out with them. Example: black row (4,
// -1), red row with diagonal 2 and off-diagonal -1, black x = 2. The red value is 2 / 2 = 1 and y
// = 4 * 2 - 1 = 7, which is S = 3.5 times 2.
void XMD_REDUCED_PRODUCT(std::span<const double> a, std::span<double> x, std::span<double> y,
                         std::span<const int> ia, std::span<const int> ja,
                         std::span<const int> node_at_position, int first_red, int black_count,
                         int red_count) {
  const double* av = a.data();
  const int* iav = ia.data();
  const int* jav = ja.data();
  const int* node = node_at_position.data();
  double* xs = x.data();
  // Red values from their own rows (every partner of a red node is black).
  for (int j = first_red; j < first_red + red_count; ++j) {
    const int row = node[j - 1];
    // The diagonal is the first entry of its row, so the off-diagonals run from the next entry up
    // to the start of the following row.
    const int diagonal = iav[row - 1];
    double sum = 0.0;
    for (int m = diagonal + 1; m < iav[row]; ++m) sum += av[m - 1] * xs[jav[m - 1] - 1];
    // Overwrites the red entry of x, and the black rows below read it, so this loop has to finish
    // first.
    xs[row - 1] = -sum / av[diagonal - 1];
  }
  for (int i = 0; i < black_count; ++i) {
    const int row = node[i];
    const int diagonal = iav[row - 1];
    double sum = av[diagonal - 1] * xs[row - 1];
    for (int m = diagonal + 1; m < iav[row]; ++m) sum += av[m - 1] * xs[jav[m - 1] - 1];
    y[static_cast<size_t>(i)] = sum;
  }
}

// Solves L U z = r in two sweeps over positions. Example: L has 0.5 below its diagonal, U has rows
// (2, 1) and (0, 4), and r = (4, 6). The forward sweep gives (4, 6 - 0.5 * 4) = (4, 4); the
// backward sweep gives z2 = 4 / 4 = 1 and z1 = (4 - 1) / 2 = 1.5.
void XMD_PRECONDITION(std::span<double> z, std::span<const double> r, std::span<const double> factor_values,
                      std::span<const int> row_start, std::span<const int> column,
                      std::span<const int> diagonal_position, int entry_count, int black_count) {
  (void)entry_count;
  const double* fv = factor_values.data();
  const int* start = row_start.data();
  const int* col = column.data();
  const int* diag = diagonal_position.data();
  double* zs = z.data();
  // L has a unit diagonal.
  for (int i = 0; i < black_count; ++i) {
    double zi = r[static_cast<size_t>(i)];
    // Entries ahead of the diagonal belong to L. Their columns are earlier positions, already
    // solved because the sweep ascends.
    for (int p = start[i]; p < diag[i]; ++p) zi -= fv[p - 1] * zs[col[p - 1] - 1];
    zs[i] = zi;
  }
  // Descending order is required: entries after the diagonal refer to later positions, which must
  // be final by then.
  for (int i = black_count - 1; i >= 0; --i) {
    double zi = zs[i];
    for (int p = diag[i] + 1; p < start[i + 1]; ++p) zi -= fv[p - 1] * zs[col[p - 1] - 1];
    // The factor stores the pivot itself, not its reciprocal, hence the division.
    zs[i] = zi / fv[diag[i] - 1];
  }
}

// Conjugate gradient on the black system, with one preconditioning and one product per iteration.
// The method relies on a symmetric matrix and preconditioner. Leaving the loop by break means no
// convergence: iterations keeps the limit and error_flag becomes -1.
void xmdcnjgd(std::span<const double> a, std::span<const double> b, std::span<double> x,
              const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
              std::span<const int> ia, std::span<const int> ja, int& iterations, int& error_flag) {
  const system_view sys{a, b, x, ia, ja, factor};
  const int n = sys.n();
  fit_all("== not enough memory (xmdcnjgd) ==", static_cast<size_t>(n), work.r, work.z, work.p, work.q,
          work.w);
  double* r = work.r.data();
  double* z = work.z.data();
  double* p = work.p.data();
  double* q = work.q.data();
  double* w = work.w.data();
  double* x_black = xb.data();

  const double r0norm = sys.start(r, w, x_black);
  double rnorm = r0norm;
  double rho_previous = 0.0;
  const int limit = iterations;
  // The condition does not change inside the loop; it only keeps a negative limit from running at
  // all. The exit at the bottom lets k run from 0 to limit, so a limit of 2 allows three passes
  // and convergence on the last one reports 3.
  for (int k = 0; limit >= 0; ++k) {
    // A residual of exactly zero is a solution: nothing is left to reduce
    // and the step below would divide 0 by 0.
    if (rnorm == 0.0) {
      write_iteration_line(k, 0.0, 0.0, 0.0);
      // The count includes this pass although it takes no step, so a start with zero residual
      // reports 1.
      iterations = k + 1;
      return;
    }
    sys.precondition(z, r);
    sys.multiply(z, w);
    const double rho = dot(r, z, n);
    // Guards the division for beta on the next line.
    if (k > 0 && rho_previous == 0.0) break;
    const double beta = k == 0 ? 0.0 : rho / rho_previous;
    double pq = 0.0;
    for (int i = 0; i < n; ++i) {
      p[i] = z[i] + beta * p[i];
      // Applying the same recurrence to w = S z keeps q equal to S p without a second product.
      q[i] = w[i] + beta * q[i];
      pq += p[i] * q[i];
    }
    if (pq == 0.0) break;  // breakdown: the last iterate stands, unconverged
    const double alpha = rho / pq;
    const double dmax = step(alpha, p, q, x_black, r, n, rnorm);
    write_iteration_line(k, alpha, dmax, rnorm);
    if (converged(dmax, rnorm, change_closure, rrctol, r0norm)) {
      iterations = k + 1;
      return;
    }
    rho_previous = rho;
    if (k + 1 > limit) break;
  }
  error_flag = -1;
}

// ORTHOMIN: each new direction is made orthogonal, through its product, to those kept in the
// current cycle, and the step then minimises the residual along it. north is the cycle length and
// must be at least 1, as it divides k.
void xmdorthmn(std::span<const double> a, std::span<const double> b, std::span<double> x,
               const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
               std::span<const int> ia, std::span<const int> ja, int north, int& iterations,
               int& error_flag) {
  const system_view sys{a, b, x, ia, ja, factor};
  const int n = sys.n();
  // Widened before multiplying, since the product can exceed an int: 500,000 nodes times 5,000
  // directions is 2.5e9.
  const auto table = static_cast<size_t>(n) * static_cast<size_t>(north);
  fit_all("== not enough memory (xmdorthmn) ==", static_cast<size_t>(n), work.r, work.w);
  fit_all("== not enough memory (xmdorthmn) ==", table, work.directions, work.products);
  fit_all("== not enough memory (xmdorthmn) ==", static_cast<size_t>(north), work.product_norms);
  double* r = work.r.data();
  double* w = work.w.data();
  double* x_black = xb.data();
  double* norms = work.product_norms.data();
  const auto column = [n](std::vector<double>& t, int slot) {
    // Columns are spaced by the current n, whatever size the table was grown to.
    return t.data() + static_cast<size_t>(slot) * static_cast<size_t>(n);
  };

  const double r0norm = sys.start(r, w, x_black);
  double rnorm = r0norm;
  const int limit = iterations;
  for (int k = 0; limit >= 0; ++k) {
    if (rnorm == 0.0) {  // solved exactly (see xmdcnjgd)
      write_iteration_line(k, 0.0, 0.0, 0.0);
      iterations = k + 1;
      return;
    }
    // With north = 3 the slots run 0, 1, 2, 0, 1, 2. Slot 0 starts a new cycle: the loop over
    // earlier directions is empty and old columns are overwritten as the cycle proceeds.
    const int h = k % north;  // 0-based slot
    double* ph = column(work.directions, h);
    double* aph = column(work.products, h);
    sys.precondition(ph, r);
    sys.multiply(ph, w);
    // aph is changed by the orthogonalisation, while w must stay as the original product for the
    // coefficients.
    std::copy(w, w + n, aph);
    // Orthogonalise against the earlier directions of this cycle, each
    // coefficient taken with the product w itself.
    for (int j = 0; j < h; ++j) {
      const double* pj = column(work.directions, j);
      const double* apj = column(work.products, j);
      const double t = -dot(w, apj, n) / norms[j];
      for (int i = 0; i < n; ++i) {
        ph[i] += t * pj[i];
        // The same combination is applied to both tables, so aph remains the product of ph and the
        // residual update stays consistent with the solution update.
        aph[i] += t * apj[i];
      }
    }
    // This is the squared length, the form in which both the coefficients and alpha divide by it.
    norms[h] = dot(aph, aph, n);
    if (norms[h] == 0.0) break;  // breakdown: the last iterate stands, unconverged
    const double alpha = dot(r, aph, n) / norms[h];
    const double dmax = step(alpha, ph, aph, x_black, r, n, rnorm);
    write_iteration_line(k, alpha, dmax, rnorm);
    if (converged(dmax, rnorm, change_closure, rrctol, r0norm)) {
      iterations = k + 1;
      return;
    }
    if (k + 1 > limit) break;
  }
  error_flag = -1;
}

// BiCGSTAB, which does not need a symmetric matrix: each iteration makes a step along pp and a
// stabilising step along ss, at a cost of two preconditionings and two products. Here north is the
// interval between residual replacements and must not be 0.
void xmdcgstb(std::span<const double> a, std::span<const double> b, std::span<double> x,
              const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
              std::span<const int> ia, std::span<const int> ja, int north, int& iterations, int& error_flag) {
  const system_view sys{a, b, x, ia, ja, factor};
  const int n = sys.n();
  fit_all("== not enough memory (xmdcgstb) ==", static_cast<size_t>(n), work.r, work.r0h, work.p, work.v,
          work.pp, work.s, work.ss, work.t, work.y);
  double* r = work.r.data();
  double* r0h = work.r0h.data();
  double* p = work.p.data();
  double* v = work.v.data();
  double* pp = work.pp.data();
  double* s = work.s.data();
  double* ss = work.ss.data();
  double* t = work.t.data();
  double* y = work.y.data();
  double* x_black = xb.data();
  const int* node = factor.node_at_position.data();

  const double r0norm = sys.start(r, y, x_black);
  std::copy(r, r + n, r0h);
  // p and v enter the first update below, so values from an earlier solve must be cleared. With
  // both zero the first p is simply r, whatever beta is.
  std::fill(p, p + n, 0.0);
  std::fill(v, v + n, 0.0);
  double rho_previous = 1.0, alpha = 1.0, omega = 1.0;
  const int limit = iterations;
  for (int k = 0; limit >= 0; ++k) {
    const double rho = dot(r0h, r, n);
    // Dividing twice avoids multiplying the two guarded denominators, whose product could
    // underflow to zero: 1e-300 times 1e-300 does.
    const double beta = (alpha * rho / guarded(rho_previous)) / guarded(omega);
    for (int i = 0; i < n; ++i) p[i] = (p[i] - omega * v[i]) * beta + r[i];
    sys.precondition(pp, p);
    sys.multiply(pp, v);
    // A zero starting residual needs no separate exit: rho and both products are 0, the guard
    // makes alpha and omega 0, and dmax comes out as 0.
    alpha = rho / guarded(dot(r0h, v, n));
    for (int i = 0; i < n; ++i) s[i] = r[i] - alpha * v[i];
    sys.precondition(ss, s);
    sys.multiply(ss, t);
    double ts = 0.0, tt = 0.0;
    for (int i = 0; i < n; ++i) {
      ts += t[i] * s[i];
      tt += t[i] * t[i];
    }
    // This omega minimises the length of s - omega t, the residual formed below.
    omega = ts / guarded(tt);
    double dmax = 0.0, rr = 0.0;
    for (int i = 0; i < n; ++i) {
      const double dp = alpha * pp[i], ds = omega * ss[i];
      // Both half steps count, scaled and unscaled, besides their sum. With dp = 1 and ds = -1 the
      // sum is 0, yet the iteration is not taken as converged on that account.
      const double largest = std::max(std::max(std::abs(dp), std::abs(pp[i])),
                                      std::max(std::max(std::abs(ds), std::abs(ss[i])), std::abs(dp + ds)));
      dmax = std::max(dmax, largest);
      x_black[i] += dp + ds;
      r[i] = s[i] - omega * t[i];
      rr += r[i] * r[i];
    }
    const double rnorm = std::sqrt(rr);
    // The test uses the recurrence residual, ahead of any replacement, and returns before the
    // iteration line is written.
    if (converged(dmax, rnorm, change_closure, rrctol, r0norm)) {
      iterations = k + 1;
      return;
    }
    // The recurrence drifts from the true residual; replace it from b every
    // `north` iterations (the shadow residual stays).
    if ((k + 1) % north == 0) {
      // Goes through x as scratch; x_black itself is not changed. With north = 5 this happens
      // after k = 4, 9, 14.
      sys.multiply(x_black, y);
      for (int i = 0; i < n; ++i) r[i] = b[static_cast<size_t>(node[i] - 1)] - y[i];
    }
    write_iteration_line(k, omega, dmax, rnorm);
    rho_previous = rho;
    if (k + 1 > limit) break;
  }
  error_flag = -1;
}

// Runs the chosen accelerator on the black positions, then rebuilds the whole of x in node order,
// converged or not. It needs the factor and the positions in xmd_factor_storage to be in place.
void xmdsolv(std::span<const double> a, std::span<const double> b, std::span<double> x, double change_closure,
             double rrctol, std::span<const int> ia, std::span<const int> ja, int nja, int neqs, int north,
             int& iterations, int iacl, int& error_flag) {
  (void)nja;
  const xmd_factor_storage_record& st = xmd_factor_storage;
  const int black = st.BLACK_COUNT;
  fit_all("== not enough memory (xmdsolv) ==", static_cast<size_t>(black), work.xb);
  const xmd_factor_view factor{st.FACTOR_VALUES.span(),
                               st.FACTOR_ROW_START.span(),
                               st.FACTOR_COLUMN.span(),
                               st.FACTOR_DIAGONAL_POSITION.span(),
                               st.NODE_AT_POSITION.span(),
                               black,
                               neqs - black,
                               st.FACTOR_ENTRY_COUNT};
  // Cut to the black count, because work.xb may be longer after a larger system.
  std::span<double> xb(work.xb.data(), static_cast<size_t>(black));
  switch (iacl) {
    case 0:
      xmdcnjgd(a, b, x, factor, xb, change_closure, rrctol, ia, ja, iterations, error_flag);
      break;
    case 1:
      xmdorthmn(a, b, x, factor, xb, change_closure, rrctol, ia, ja, north, iterations, error_flag);
      break;
    case 2:
      xmdcgstb(a, b, x, factor, xb, change_closure, rrctol, ia, ja, north, iterations, error_flag);
      break;
    default:
      // Returning here also skips the copy below, which would put unset xb values into x.
      return;  // input accepts no other method; x keeps its values
  }
  // Running out of iterations or breaking down is not passed on as an error; the last iterate is
  // still written to x. Other values of error_flag are left alone.
  if (error_flag == -1) error_flag = 0;
  const int* node = factor.node_at_position.data();
  // x holds scratch at this point, so the black values must be restored before the red rows read
  // them.
  for (int i = 0; i < black; ++i) x[static_cast<size_t>(node[i] - 1)] = xb[static_cast<size_t>(i)];
  // Each red node from its own equation; its partners are all black.
  for (int j = black; j < neqs; ++j) {
    const int row = node[j];
    const int diagonal = ia[static_cast<size_t>(row - 1)];
    double sum = 0.0;
    for (int m = diagonal + 1; m < ia[static_cast<size_t>(row)]; ++m)
      sum += a[static_cast<size_t>(m - 1)] * x[static_cast<size_t>(ja[static_cast<size_t>(m - 1)] - 1)];
    // Unlike the reduced product, this includes b: with diagonal 2, off-diagonal -1, black value 3
    // and b = 4, the red value is (4 + 3) / 2 = 3.5.
    x[static_cast<size_t>(row - 1)] =
        (b[static_cast<size_t>(row - 1)] - sum) / a[static_cast<size_t>(diagonal - 1)];
  }
}

// A later solve simply allocates again through fit_all.
void xmd_release_accelerator_work() { work.release(); }

}  // namespace sim
