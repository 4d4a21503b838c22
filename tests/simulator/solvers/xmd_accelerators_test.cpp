// The XMD accelerators on factors built by hand: golden iteration lines,
// their endings (limit, closures, exact starts, breakdowns), BiCGSTAB's
// residual replacement, dense solutions with and without red nodes, and no
// allocation in repeated solves.
#include "simulator/solvers/xmd_accelerators.h"

#include <cmath>
#include <string>
#include <vector>

#include "pcgu_fixture.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "support/instrumented_allocator_state.h"

using namespace sim;
using namespace pcgu_test;

namespace {

using dense = std::vector<std::vector<double>>;

dense to_dense(const sparse_system& s) {
  const int n = s.n();
  dense a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k) a[i][s.ja[k] - 1] += s.values[k];
  return a;
}

enum class factor_kind { exact, ilu0, jacobi, identity };

// A model system with its positions (black nodes first, then the red ones)
// and the factor the accelerators read, installed in xmd_factor_storage.
struct hand_solver {
  sparse_system model;
  std::vector<int> node_at_position;  // 1-based nodes
  int black = 0;
  dense reduced;  // S by position

  hand_solver(sparse_system s, std::vector<int> order, int black_count, factor_kind kind)
      : model(std::move(s)), node_at_position(std::move(order)), black(black_count) {
    const dense a = to_dense(model);
    const int n = model.n();
    reduced.assign(black, std::vector<double>(black, 0.0));
    for (int i = 0; i < black; ++i)
      for (int j = 0; j < black; ++j) {
        const int u = node_at_position[i] - 1, v = node_at_position[j] - 1;
        double s_uv = a[u][v];
        for (int k = black; k < n; ++k) {
          const int r = node_at_position[k] - 1;
          s_uv -= a[u][r] * a[r][v] / a[r][r];
        }
        reduced[i][j] = s_uv;
      }
    install_factor(kind);
    xmd_options = {};
    xmd_options.created = true;
  }

  // Incomplete LU of S on a pattern (IKJ elimination restricted to it).
  void install_factor(factor_kind kind) {
    auto kept = [&](int i, int j) {
      switch (kind) {
        case factor_kind::exact:
          return true;
        case factor_kind::ilu0:
          return i == j || reduced[i][j] != 0.0;
        default:
          return i == j;
      }
    };
    dense f = reduced;
    if (kind == factor_kind::identity)
      for (int i = 0; i < black; ++i) f[i][i] = 1.0;
    for (int i = 0; i < black; ++i)
      for (int k = 0; k < i; ++k) {
        if (!kept(i, k)) continue;
        f[i][k] /= f[k][k];
        for (int j = k + 1; j < black; ++j)
          if (kept(i, j) && kept(k, j)) f[i][j] -= f[i][k] * f[k][j];
      }
    auto& st = xmd_factor_storage;
    st = {};
    st.BLACK_COUNT = black;
    st.NODE_AT_POSITION.allocate(node_at_position.size());
    for (std::size_t i = 0; i < node_at_position.size(); ++i) st.NODE_AT_POSITION[i] = node_at_position[i];
    std::vector<int> start{1}, diagonal, column;
    std::vector<double> values;
    for (int i = 0; i < black; ++i) {
      for (int j = 0; j < black; ++j) {
        if (!kept(i, j)) continue;
        if (j == i) diagonal.push_back(static_cast<int>(column.size()) + 1);
        column.push_back(j + 1);
        values.push_back(f[i][j]);
      }
      start.push_back(static_cast<int>(column.size()) + 1);
    }
    auto fill = [](auto& array, const auto& v) {
      array.allocate(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) array[i] = v[i];
    };
    fill(st.FACTOR_ROW_START, start);
    fill(st.FACTOR_DIAGONAL_POSITION, diagonal);
    fill(st.FACTOR_COLUMN, column);
    fill(st.FACTOR_VALUES, values);
    st.FACTOR_ENTRY_COUNT = static_cast<int>(column.size());
  }

  // The right-hand side the factorisation would leave: the black rows reduced
  // by the red equations, the red rows as given.
  std::vector<double> reduced_rhs(const std::vector<double>& b) const {
    const dense a = to_dense(model);
    std::vector<double> out = b;
    for (int i = 0; i < black; ++i) {
      const int u = node_at_position[i] - 1;
      for (std::size_t k = black; k < node_at_position.size(); ++k) {
        const int r = node_at_position[k] - 1;
        out[u] -= a[u][r] * b[r] / a[r][r];
      }
    }
    return out;
  }

  // Runs xmdsolv; returns the iteration count (in: the limit).
  int solve(int iacl, const std::vector<double>& b, std::vector<double>& x, int limit, double closure,
            double rrctol, int north = 7) {
    int count = limit, flag = 0;
    xmdsolv(model.values, b, x, closure, rrctol, model.ia, model.ja, model.nja(), model.n(), north, count,
            iacl, flag);
    EXPECT_EQ(flag, 0);
    return count;
  }
};

std::vector<int> natural(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i + 1;
  return v;
}

// Black nodes (in the given order), then an independent set of red nodes:
// every node none of whose neighbours is already red becomes red, scanning
// in model order.
std::vector<int> red_black(const sparse_system& s, int& black_count, bool reverse_black) {
  const int n = s.n();
  std::vector<bool> red(n, false);
  for (int v = 0; v < n; ++v) {
    bool free = true;
    for (int k = s.ia[v]; k < s.ia[v + 1] - 1; ++k) free = free && !red[s.ja[k] - 1];
    red[v] = free;
  }
  std::vector<int> blacks, reds;
  for (int v = 0; v < n; ++v) (red[v] ? reds : blacks).push_back(v + 1);
  if (reverse_black) std::reverse(blacks.begin(), blacks.end());
  black_count = static_cast<int>(blacks.size());
  blacks.insert(blacks.end(), reds.begin(), reds.end());
  return blacks;
}

class XmdAccelerators : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    open_unit(list_file_unit, path("xmd.lst"), unit_form::formatted, unit_status::replace,
              unit_action::write);
  }
  void TearDown() override {
    xmd_release_accelerator_work();
    xmd_options = {};
    xmd_factor_storage = {};
    unit_test_base::TearDown();
  }
  // Switches the iteration lines on (to the list file) or off.
  void print(bool on) {
    xmd_options.XMD_PRINT_FLAG = on ? 1 : 0;
    xmd_factor_storage.XMD_LIST_UNIT = list_file_unit;
  }
  std::vector<std::string> lines() {
    flush_all_units();
    return read_lines("xmd.lst");
  }
};

std::string line(int k, const char* omega, const char* absolute, const char* rms) {
  std::string k_text = std::to_string(k);
  return "          iter = " + std::string(5 - k_text.size(), ' ') + k_text + "  omega = " + omega +
         "  absolute = " + absolute + "  rms  = " + rms;
}

// ---- golden lines and endings -----------------------------------------------

TEST_F(XmdAccelerators, GoldenIterationLines) {
  // tridiag(-1, 2, -1), n 3, b (1, 0, 1): solution (1, 1, 1).
  // CG with the true diagonal as preconditioner, by hand:
  //   k 0: z = (.5, 0, .5), w = (1, -1, 1), rho 1, p.q 1, alpha 1,
  //        x = (.5, 0, .5), r = (0, 1, 0)
  //   k 1: z = (0, .5, 0), beta .5, p = (.25, .5, .25), q = (0, .5, 0),
  //        alpha 2, |alpha p| max 1, x = (1, 1, 1), r = 0
  //   k 2: r is exactly 0: converged, x unchanged (count 3).
  {
    hand_solver h(chain(3, 2, -1, -1), natural(3), 3, factor_kind::jacobi);
    print(true);
    std::vector<double> x(3, 0.0);
    EXPECT_EQ(h.solve(0, {1, 0, 1}, x, 50, 0.5, 0.0), 3);
    EXPECT_EQ(x, (std::vector<double>{1, 1, 1}));
  }
  // The same system with the identity as preconditioner: alpha .5 but the
  // line's change is |p| = 1 (the unscaled direction counts): a closure of
  // .75 is not met at k 0.
  //   CG: z = r = (1, 0, 1), w = (2, -2, 2), rho 2, p.q 4, alpha .5,
  //       x = (.5, 0, .5), r = (0, 1, 0), |r| 1
  //   ORTHOMIN: P = (1, 0, 1), AP = (2, -2, 2), (AP, AP) 12, alpha 4/12
  //       r = (1/3, 2/3, 1/3), |r| = sqrt(6)/3
  for (int iacl : {0, 1}) {
    hand_solver h(chain(3, 2, -1, -1), natural(3), 3, factor_kind::identity);
    print(true);
    std::vector<double> x(3, 0.0);
    EXPECT_EQ(h.solve(iacl, {1, 0, 1}, x, 0, 0.75, 0.0), 0);  // limit 0: one iteration, unconverged
  }
  // BiCGSTAB, A = [2], M = [1], b 2, closure 1, by hand: k 0: rho 4, beta 4,
  // p 2, p' 2, v 4, alpha .5, s 0, omega 0, dmax |p'| 2, x 1, r 0: a line
  // with omega 0 (the field shows omega). k 1: everything 0, dmax 0 < 1:
  // converged (count 2) without a line.
  {
    hand_solver h(from_rows({{{1, 2.0}}}), natural(1), 1, factor_kind::identity);
    print(true);
    std::vector<double> x{0.0};
    EXPECT_EQ(h.solve(2, {2}, x, 50, 1.0, 0.0), 2);
    EXPECT_EQ(x[0], 1.0);
  }
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         line(0, " 1.00000D+00", " 5.00000D-01", " 1.00000D+00"),
                         line(1, " 2.00000D+00", " 1.00000D+00", " 0.00000D+00"),
                         line(2, " 0.00000D+00", " 0.00000D+00", " 0.00000D+00"),
                         line(0, " 5.00000D-01", " 1.00000D+00", " 1.00000D+00"),
                         line(0, " 3.33333D-01", " 1.00000D+00", " 8.16497D-01"),
                         line(0, " 0.00000D+00", " 2.00000D+00", " 0.00000D+00"),
                     }));
}

TEST_F(XmdAccelerators, EndingsTable) {
  // tridiag(-1, 2, -1), n 3, b (1, 0, 1), true diagonal as preconditioner:
  // CG and (here) ORTHOMIN reach the exact (1, 1, 1) at k 1; BiCGSTAB too.
  const std::vector<double> b{1, 0, 1}, solution{1, 1, 1};
  struct ending {
    const char* what;
    int iacl;
    std::vector<double> start;
    int limit;
    double closure, rrctol;
    int count;          // returned count
    bool exact_result;  // x ends at the solution
  };
  const ending cases[] = {
      {"CG limit 1, residual test met at k 1: count 2", 0, {0, 0, 0}, 1, 0.0, 1e-6, 2, true},
      {"CG limit 1, RRCTOL 0 and closure 0: two iterations, count unchanged",
       0,
       {0, 0, 0},
       1,
       0.0,
       0.0,
       1,
       true},
      {"CG limit 0: one iteration, count unchanged", 0, {0, 0, 0}, 0, 0.0, 0.0, 0, false},
      {"CG limit -1: no iteration", 0, {0, 0, 0}, -1, 0.0, 0.0, -1, false},
      {"CG RRCTOL 0: the zero residual at k 2 ends it", 0, {0, 0, 0}, 50, 0.0, 0.0, 3, true},
      // RRCTOL below 0 means what 0 means: the residual test never passes.
      {"CG limit 1, RRCTOL -1 and closure 0: two iterations, count unchanged", 0, {0, 0, 0}, 1, 0.0, -1.0, 1,
       true},
      {"CG RRCTOL -1: the zero residual at k 2 ends it", 0, {0, 0, 0}, 50, 0.0, -1.0, 3, true},
      {"CG exact start, closure 0", 0, solution, 50, 0.0, 0.0, 1, true},
      {"ORTHOMIN exact start, closure 0", 1, solution, 50, 0.0, 0.0, 1, true},
      {"BiCGSTAB exact start, positive closure", 2, solution, 50, 1e-9, 0.0, 1, true},
      {"ORTHOMIN limit 1, residual test met", 1, {0, 0, 0}, 1, 0.0, 1e-6, 2, true},
      {"BiCGSTAB limit 1, residual test met", 2, {0, 0, 0}, 1, 0.0, 1e-6, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hand_solver h(chain(3, 2, -1, -1), natural(3), 3, factor_kind::jacobi);
    std::vector<double> x = c.start;
    EXPECT_EQ(h.solve(c.iacl, b, x, c.limit, c.closure, c.rrctol), c.count);
    if (c.exact_result) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], solution[i], 1e-15);
    } else if (c.limit == -1) {
      EXPECT_EQ(x, c.start);
    } else {
      EXPECT_EQ(x, (std::vector<double>{0.5, 0, 0.5}));  // the first iterate
    }
  }
}

TEST_F(XmdAccelerators, BreakdownsEndUnconvergedWithTheLastIterate) {
  // CG: diag(1, -1), M = I, b (1, 1): p.q = 1 - 1 = 0 while r != 0.
  {
    hand_solver h(from_rows({{{1, 1.0}}, {{2, -1.0}}}), natural(2), 2, factor_kind::identity);
    std::vector<double> x{0, 0};
    EXPECT_EQ(h.solve(0, {1, 1}, x, 50, 0.0, 0.0), 50);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
  }
  // ORTHOMIN: [[1, 1], [1, 1]], M = I, b (1, -1): A P = 0, (AP, AP) = 0.
  {
    hand_solver h(from_rows({{{1, 1.0}, {2, 1.0}}, {{2, 1.0}, {1, 1.0}}}), natural(2), 2,
                  factor_kind::identity);
    std::vector<double> x{0, 0};
    EXPECT_EQ(h.solve(1, {1, -1}, x, 50, 0.0, 0.0), 50);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
  }
}

TEST_F(XmdAccelerators, BiCgStabReplacesTheResidualEveryNorthIterations) {
  // The replacement after iteration k changes r, so the iterate after k + 1
  // iterations is the same with or without it and the next one differs (by
  // rounding at least). NORTH 5 replaces after k 4 (and 9), NORTH 10 after
  // k 9 only; NORTH 1000 never within these limits.
  const sparse_system s = grid(5, 5, 1.5);
  std::vector<double> b(25);
  for (int i = 0; i < 25; ++i) b[i] = std::sin(0.7 * i) + 0.3;
  auto run = [&](int north, int limit) {
    hand_solver h(s, natural(25), 25, factor_kind::jacobi);
    std::vector<double> x(25, 0.0);
    h.solve(2, b, x, limit, 0.0, 0.0, north);
    return x;
  };
  EXPECT_EQ(run(5, 4), run(1000, 4));
  EXPECT_NE(run(5, 5), run(1000, 5));
  EXPECT_EQ(run(10, 9), run(1000, 9));
  EXPECT_NE(run(10, 10), run(1000, 10));
  // Between k 5 and 9 NORTH 5 and NORTH 10 differ already; after the second
  // replacement of NORTH 5 its iterate still solves the system as well.
  EXPECT_NE(run(5, 9), run(10, 9));
}

// ---- dense solutions ---------------------------------------------------------

TEST_F(XmdAccelerators, DenseSolutionsWithAndWithoutRedNodes) {
  const std::vector<reference_system> systems = reference_systems();
  for (const auto& sys : systems) {
    const int n = sys.system.n();
    std::vector<double> x_star(n);
    for (int i = 0; i < n; ++i) x_star[i] = 1.0 + 0.5 * std::sin(1.0 + i);
    const std::vector<double> b = product(sys.system, x_star);
    const std::vector<double> reference = dense_solve(sys.system, b);
    for (int reduced = 0; reduced <= 1; ++reduced)
      for (factor_kind kind : {factor_kind::ilu0, factor_kind::jacobi, factor_kind::exact})
        for (int iacl = 0; iacl <= 2; ++iacl) {
          if (iacl == 0 && !sys.symmetric) continue;
          SCOPED_TRACE(std::string(sys.name) + " reduced " + std::to_string(reduced) + " kind " +
                       std::to_string(static_cast<int>(kind)) + " IACL " + std::to_string(iacl));
          int black = n;
          const std::vector<int> order = reduced ? red_black(sys.system, black, true) : natural(n);
          hand_solver h(sys.system, order, black, kind);
          const std::vector<double> rhs = h.reduced_rhs(b);
          for (int start = 0; start < 2; ++start) {
            std::vector<double> x = start == 0 ? std::vector<double>(n, 0.0) : reference;
            h.solve(iacl, rhs, x, 500, 1e-13, 0.0);  // a warm-up, so that the work storage exists
            x = start == 0 ? std::vector<double>(n, 0.0) : reference;
            const long before = allocation_count;
            const int count = h.solve(iacl, rhs, x, 500, 1e-13, 0.0);
            EXPECT_EQ(allocation_count - before, 0);
            EXPECT_LT(count, 500);
            if (start == 1) {
              EXPECT_EQ(count, 1);
            }
            for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], reference[i], 1e-8) << "start " << start;
            // Every red node satisfies its own equation with the final values.
            const std::vector<double> ax = product(sys.system, x);
            for (int k = black; k < n; ++k) {
              const int r = order[k] - 1;
              EXPECT_NEAR(ax[r], b[r], 1e-12 * (1 + std::abs(b[r])));
            }
          }
        }
  }
}

TEST_F(XmdAccelerators, ReducedProductAndPreconditionerByHand) {
  // Chain 1-2-3, red node 2 (position 3), black 3 and 1 at positions 1, 2:
  // A = [[4, -1, 0], [-2, 5, -1], [0, -1, 3]].
  // S = A_bb - A_br A_rb / 5: S(3,3) = 3 - 1/5, S(3,1) = -2/5,
  // S(1,1) = 4 - 2/5, S(1,3) = -1/5; in position order (3, 1):
  // [[2.8, -0.4], [-0.2, 3.6]].
  const sparse_system s =
      from_rows({{{1, 4.0}, {2, -1.0}}, {{2, 5.0}, {1, -2.0}, {3, -1.0}}, {{3, 3.0}, {2, -1.0}}});
  const std::vector<int> node{3, 1, 2};
  std::vector<double> x{1.0, 99.0, 2.0}, y(2);  // black values: node 1 -> 1, node 3 -> 2
  XMD_REDUCED_PRODUCT(s.values, x, y, s.ia, s.ja, node, 3, 2, 1);
  EXPECT_NEAR(y[0], 2.8 * 2 - 0.4 * 1, 1e-15);
  EXPECT_NEAR(y[1], -0.2 * 2 + 3.6 * 1, 1e-15);
  EXPECT_NEAR(x[1], -(-2.0 * 1 - 1.0 * 2) / 5.0, 1e-15);  // the red scratch value

  // M = L U with L = [[1, 0], [0.5, 1]], U = [[2, 1], [0, 4]]: M = [[2, 1], [1, 4.5]].
  // M z = (3, 5.5) has z = (1, 1).
  const std::vector<double> values{2.0, 1.0, 0.5, 4.0};
  const std::vector<int> start{1, 3, 5}, column{1, 2, 1, 2}, diagonal{1, 4};
  std::vector<double> z(2);
  XMD_PRECONDITION(z, std::vector<double>{3.0, 5.5}, values, start, column, diagonal, 4, 2);
  EXPECT_EQ(z, (std::vector<double>{1.0, 1.0}));
}

}  // namespace
