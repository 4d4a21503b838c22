// The accelerators' edge cases, the mends, and every accepted combination of
// accelerator, preconditioner, scaling and ordering against a dense solution.
#include <cmath>
#include <cstring>

#include "support/instrumented_allocator_state.h"
#include "pcgu_fixture.h"
#include "simulator/core/five_node_grid.h"
#include "simulator/solvers/pcgu_kernels.h"

using namespace sim;
using namespace pcgu_test;

namespace {

// ---- accelerators on a hand-made state -------------------------------------

struct accelerator_setup {
  sparse_system system;
  pcgu_state state;
  accelerator_setup(sparse_system s, int ipc, float hclose, float rclose,
                    const std::vector<double>& b, const std::vector<double>& x0)
      : system(std::move(s)) {
    int n = system.n();
    pcgu_options& o = state.options;
    o.EQUATION_COUNT = n;
    o.ENTRY_COUNT = system.nja();
    o.IPC = ipc;
    o.HEAD_CLOSURE = hclose;
    o.RESIDUAL_CLOSURE = rclose;
    pcgu_work& w = state.work;
    for (int k = 1; k <= 5; ++k) {
      w.CG_WORK(k).assign(n, 0.0);
      w.BCGS_WORK(k).assign(n, 0.0);
    }
    w.ROW_SCALE.assign(n, 1.0);
    w.PRECONDITIONER_VALUES.assign(system.nja(), 0.0);
    w.PRECONDITIONER_ROW_START.assign(n + 1, 0);
    w.PRECONDITIONER_COLUMNS.assign(system.nja(), 0);
    w.PRECONDITIONER_FLAGS.assign(n, 0);
    w.PRECONDITIONER_WORK.assign(n, 0.0);
    w.SOLVE_MATRIX = system.values;
    w.SOLVE_ROW_START = system.ia;
    w.SOLVE_COLUMNS = system.ja;
    PCGU_PRECONDITIONER_STRUCTURE(n, system.nja(), system.ia, system.ja,
                                  w.PRECONDITIONER_ROW_START, w.PRECONDITIONER_COLUMNS,
                                  w.PRECONDITIONER_FLAGS);
    SPCGU_PCU(0, n, ipc, 0.0f, system.values, system.ia, system.ja, w.PRECONDITIONER_VALUES,
              w.PRECONDITIONER_ROW_START, w.PRECONDITIONER_COLUMNS, w.PRECONDITIONER_FLAGS,
              w.PRECONDITIONER_WORK);
    w.SOLUTION = x0;
    PCGU_MATRIX_VECTOR(n, system.values, x0, w.RESIDUAL, system.ia, system.ja);
    for (int i = 0; i < n; ++i) w.RESIDUAL[i] = b[i] - w.RESIDUAL[i];
  }
  std::vector<double>& x() { return state.work.SOLUTION; }
  std::vector<double>& r() { return state.work.RESIDUAL; }
};

sparse_system diagonal(const std::vector<double>& d) {
  std::vector<std::vector<std::pair<int, double>>> rows;
  for (std::size_t i = 0; i < d.size(); ++i) rows.push_back({{static_cast<int>(i) + 1, d[i]}});
  return from_rows(rows);
}

using accelerator_fn = void (*)(pcgu_state&, int&, int, int&);

TEST(PcguAccelerators, LimitZeroDoesNothing) {
  for (accelerator_fn run : {&PCGU_CG, &PCGU_BCGS}) {
    accelerator_setup a(chain(4, 4, -1, -1), 2, 0.0f, 0.0f, {1, 2, 3, 4}, {0, 0, 0, 0});
    std::vector<double> r0 = a.r();
    int flag = 0, count = -1;
    run(a.state, flag, 0, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(a.x(), std::vector<double>(4, 0.0));
    EXPECT_EQ(a.r(), r0);
  }
}

TEST(PcguAccelerators, ConjugateGradientEndings) {
  // Powers-of-two diagonal with Jacobi: alpha is exactly 1 and the residual
  // exactly 0 after one iteration, whatever the closures.
  {
    accelerator_setup a(diagonal({2, 4, 8}), 1, 0.0f, 0.0f, {1, 1, 1}, {0, 0, 0});
    int flag = 0, count = 0;
    PCGU_CG(a.state, flag, 50, count);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(a.x(), (std::vector<double>{0.5, 0.25, 0.125}));
  }
  // Closures beyond any change: converged after the first iteration.
  {
    accelerator_setup a(chain(6, 4, -1, -1), 2, 1e30f, 1e30f, {1, 0, 2, 0, 3, 1}, {0, 0, 0, 0, 0, 0});
    int flag = 0, count = 0;
    PCGU_CG(a.state, flag, 50, count);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(count, 1);
  }
  // rho below eps in the first iteration compares with 0 and ends the solve
  // unconverged.
  {
    accelerator_setup a(chain(3, 4, -1, -1), 0, 0.0f, 0.0f, {1e-9, 2e-9, 1e-9}, {0, 0, 0});
    int flag = 0, count = 0;
    PCGU_CG(a.state, flag, 50, count);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(count, 1);
    EXPECT_NE(a.x()[0], 0.0);  // the iteration's update was made
  }
}

TEST(PcguAccelerators, BreakdownKeepsTheLastFinishedUnknowns) {
  // CG: p . q = 0 on the indefinite diag(1, -1) with r = (1, 1).
  {
    accelerator_setup a(diagonal({1, -1}), 0, 0.0f, 0.0f, {1, 1}, {0, 0});
    int flag = 0, count = 0;
    PCGU_CG(a.state, flag, 50, count);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(a.x(), (std::vector<double>{0, 0}));
  }
  // BiCGSTAB: r^ . v = 0 for the rotation [[0,1],[-1,0]] and r = (1, 0).
  {
    sparse_system rotation = from_rows({{{1, 0}, {2, 1}}, {{2, 0}, {1, -1}}});
    accelerator_setup a(rotation, 0, 0.0f, 0.0f, {1, 0}, {0, 0});
    int flag = 0, count = 0;
    PCGU_BCGS(a.state, flag, 50, count);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(a.x(), (std::vector<double>{0, 0}));
  }
}

TEST(PcguAccelerators, BiCgStabHalfStepAndZeroResidual) {
  // A = [2], b = 2, x0 = 0: r^ = r = 2, p = 2, v = 4, alpha = 0.5, s = 0.
  // Change alpha p^ = 1 above the head closure: no half step; t = 0, omega 0,
  // x advances by 1 and the new residual is exactly 0. Change within the
  // closure: the half step ends the solve and the residual still holds the
  // one from the start of the iteration.
  struct { float hclose; double residual; } cases[] = {{0.001f, 0.0}, {10.0f, 2.0}};
  for (const auto& c : cases) {
    accelerator_setup a(diagonal({2}), 0, c.hclose, 0.001f, {2}, {0});
    int flag = 0, count = 0;
    PCGU_BCGS(a.state, flag, 50, count);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(a.x()[0], 1.0);
    EXPECT_EQ(a.r()[0], c.residual);
  }
  // rho below eps in the first iteration: stagnation against 0, flag 0.
  {
    accelerator_setup a(chain(3, 4, -2, -1), 0, 0.0f, 0.0f, {1e-9, 2e-9, 1e-9}, {0, 0, 0});
    int flag = 0, count = 0;
    PCGU_BCGS(a.state, flag, 50, count);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(count, 1);
  }
}

TEST(PcguAccelerators, UnitRowScaleMeasuresAsUnscaled) {
  std::vector<double> results[2];
  int counts[2];
  for (int iscl = 0; iscl < 2; ++iscl) {
    accelerator_setup a(chain(8, 3, -2, -0.5), 2, 1e-6f, 1e-6f, {1, 2, 3, 4, 5, 6, 7, 8},
                        std::vector<double>(8, 0.0));
    a.state.options.ISCL = iscl;
    int flag = 0;
    PCGU_BCGS(a.state, flag, 100, counts[iscl]);
    EXPECT_EQ(flag, 1);
    results[iscl] = a.x();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(counts[0], counts[1]);
}

// ---- whole solves -----------------------------------------------------------

struct named_system {
  const char* name;
  sparse_system system;
  bool symmetric;
};

class PcguSolve : public pcgu_units {};

TEST_F(PcguSolve, EveryAcceptedCombinationReproducesTheDenseSolution) {
  const named_system systems[] = {
      {"5x5 Laplacian", grid(5, 5, 0.0), true},
      {"five-node grid", five_node_system(), true},
      {"upwinded chain", chain(10, 3.0, -2.0, -0.5), false},
      {"convection-diffusion grid", grid(4, 4, 1.5), false},
  };
  int combinations = 0;
  for (const auto& sys : systems) {
    const sparse_system& base = sys.system;
    const int n = base.n();
    std::vector<double> x_star(n);
    for (int i = 0; i < n; ++i) x_star[i] = 1.0 + 0.5 * std::sin(1.0 + i);
    std::vector<double> b(n, 0.0);
    PCGU_MATRIX_VECTOR(n, base.values, x_star, b, base.ia, base.ja);
    const std::vector<double> reference = dense_solve(base, b);
    install(base.ia, base.ja);
    for (int accel = 1; accel <= 2; ++accel) {
      if (accel == 1 && !sys.symmetric) continue;
      for (int ipc = 0; ipc <= 3; ++ipc)
        for (int iscl = 0; iscl <= 2; ++iscl)
          for (int iord = 0; iord <= 2; ++iord) {
            if ((ipc == 2 || ipc == 3) && iord > 0 && iscl == 0) continue;  // refused
            std::string line = std::string(accel == 1 ? "CG " : "BCGS ") + std::to_string(ipc) +
                               " " + std::to_string(iscl) + " " + std::to_string(iord) +
                               " 1e-13" + (ipc == 3 ? " 0.97" : "");
            SCOPED_TRACE(std::string(sys.name) + ": " + line);
            set_up({line}, 0, 0, 1e-13, 1, 500);
            ++combinations;
            for (int start = 0; start < 2; ++start) {
              sparse_system s = base;
              std::vector<double> rhs = b;
              std::vector<double> x = start == 0 ? std::vector<double>(n, 0.0) : reference;
              int flag = -1, count = -1;
              long before = allocation_count;
              PCGU_SOLVE(s.values, rhs, x, s.ia, s.ja, flag, count, list_file_unit);
              long allocations = allocation_count - before;
              EXPECT_EQ(allocations, 0);
              double error = 0.0;
              for (int i = 0; i < n; ++i) error = std::max(error, std::abs(x[i] - reference[i]));
              EXPECT_LE(error, 1e-8) << "start " << start << " count " << count;
              EXPECT_EQ(state().options.INNER_ITERATION_COUNT, count);
              if (iscl == 0) {
                EXPECT_EQ(s.values, base.values);
                EXPECT_EQ(rhs, b);
              } else {
                for (int k = 0; k < base.nja(); ++k)
                  EXPECT_NEAR(s.values[k], base.values[k], 1e-14 * std::abs(base.values[k]));
                for (int i = 0; i < n; ++i) EXPECT_NEAR(rhs[i], b[i], 1e-14 * (1 + std::abs(b[i])));
              }
            }
            PCGU_DEALLOCATE();
          }
    }
  }
  // 32 accepted settings per accelerator: 9 each for IPC 0 and 1, 7 each for
  // IPC 2 and 3 (no reordering without scaling).
  EXPECT_EQ(combinations, (2 * 2 + 2) * 32);
}

TEST_F(PcguSolve, ExactStartGivesLimitZeroAndRenumberingDirection) {
  // The star under reverse Cuthill-McKee puts equation 4 at position 1: row 1
  // of the renumbered matrix is equation 4's row (4: a44, a41) with columns
  // renumbered to 1 and 3.
  sparse_system star = from_rows({{{1, 4}, {2, -1}, {3, -1}, {4, -1}},
                                  {{2, 2}, {1, -1}},
                                  {{3, 3}, {1, -1}},
                                  {{4, 5}, {1, -1}}});
  install(star.ia, star.ja);
  set_up({"CG 1 1 1 1e-12"}, 0, 0, 1e-12);
  std::vector<double> x_star = {1, 2, 3, 4}, b(4);
  PCGU_MATRIX_VECTOR(4, star.values, x_star, b, star.ia, star.ja);
  std::vector<double> x(4, 0.0);
  int flag = 0, count = 0;
  PCGU_SOLVE(star.values, b, x, star.ia, star.ja, flag, count, list_file_unit);
  const pcgu_work& w = state().work;
  EXPECT_EQ(w.REORDERED_ROW_START[1] - w.REORDERED_ROW_START[0], 2);
  EXPECT_EQ(w.REORDERED_COLUMNS[0], 1);
  EXPECT_EQ(w.REORDERED_COLUMNS[1], 3);
  EXPECT_DOUBLE_EQ(w.REORDERED_MATRIX[0], 1.0);             // scaled a44 = 5 / 5
  EXPECT_DOUBLE_EQ(w.REORDERED_MATRIX[1], -1.0 / std::sqrt(20.0));  // a41 / sqrt(5 * 4)
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], x_star[i], 1e-9);
  EXPECT_EQ(w.SOLVE_MATRIX.data(), w.REORDERED_MATRIX.data());

  // Starting at the solution of an exactly representable system: residual 0,
  // limit 0, no iteration, flag 0, x returned as given.
  PCGU_DEALLOCATE();
  sparse_system d = diagonal({2, 4});
  install(d.ia, d.ja);
  set_up({"BCGS 0 0 0 0.1"});
  std::vector<double> rhs = {2, 8}, exact = {1, 2};
  PCGU_SOLVE(d.values, rhs, exact, d.ia, d.ja, flag, count, list_file_unit);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(exact, (std::vector<double>{1, 2}));
  EXPECT_EQ(state().work.SOLVE_MATRIX.data(), d.values.data());  // a view, not a copy
}

TEST_F(PcguSolve, UnknownsComeBackWithoutConvergence) {
  sparse_system s = grid(5, 5, 0.0);
  install(s.ia, s.ja);
  set_up({"CG 0 0 0 1e-12"}, 0, 0, 1e-12, 1, 2);  // two inner iterations only
  std::vector<double> b(25, 1.0), x(25, 0.0);
  int flag = -1, count = -1;
  PCGU_SOLVE(s.values, b, x, s.ia, s.ja, flag, count, list_file_unit);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(count, 2);
  EXPECT_NE(x, std::vector<double>(25, 0.0));
}

TEST_F(PcguSolve, BiCgStabOnShortVectorsIsRefused) {
  sparse_system s = chain(4, 4, -1, -1);
  install(s.ia, s.ja);
  set_up({"CG 2 0 0 0.01"});
  ASSERT_EQ(state().options.BCGS_VECTOR_SIZE, 1);
  state().options.LINEAR_ACCELERATION = 2;  // as the transport solve switches it
  std::vector<double> b(4, 1.0), x(4, 0.0);
  int flag = 0, count = 0;
  EXPECT_THROW(PCGU_SOLVE(s.values, b, x, s.ia, s.ja, flag, count, list_file_unit),
               simulator_stop);
  PCGU_DEALLOCATE();
  global_options.TRANSPORT_FLAG = 1;
  set_up({"CG 2 0 0 0.01"});
  state().options.LINEAR_ACCELERATION = 2;
  PCGU_SOLVE(s.values, b, x, s.ia, s.ja, flag, count, list_file_unit);
  EXPECT_EQ(flag, 1);
}

TEST_F(PcguSolve, BiCgStabMeasuresEachEquationWithItsOwnRowFactor) {
  // A chain whose first half has diagonals 1 and second half 1e6: symmetric
  // scaling gives row factors 1 and 1e-3, so residuals of the second half are
  // measured a thousand times larger in the caller's scale. Reverse
  // Cuthill-McKee reverses the chain, which puts every equation where the
  // other half's factor stands. With Jacobi the renumbered solve is the same
  // iteration, so it must stop after the same count.
  const int n = 20;
  std::vector<std::vector<std::pair<int, double>>> rows(n);
  auto d = [](int i) { return i <= 10 ? 1.0 : 1e6; };
  for (int i = 1; i <= n; ++i) {
    rows[i - 1].push_back({i, d(i)});
    if (i > 1) rows[i - 1].push_back({i - 1, -0.4 * std::sqrt(d(i) * d(i - 1))});
    if (i < n) rows[i - 1].push_back({i + 1, -0.2 * std::sqrt(d(i) * d(i + 1))});
  }
  sparse_system s = from_rows(rows);
  install(s.ia, s.ja);
  std::vector<double> results[2];
  int counts[2];
  for (int iord = 0; iord <= 1; ++iord) {
    set_up({"BCGS 1 1 " + std::to_string(iord) + " 1e-6"}, 0, 0, 1.0);
    if (iord == 1) {
      ASSERT_EQ(state().work.ORDER_LIST[0], n);
    }
    std::vector<double> b(n, 0.0), x(n, 0.0);
    for (int i = 0; i < 10; ++i) b[i] = 1.0;  // the load sits in the first half
    int flag = 0;
    PCGU_SOLVE(s.values, b, x, s.ia, s.ja, flag, counts[iord], list_file_unit);
    EXPECT_EQ(flag, 1);
    results[iord] = x;
    PCGU_DEALLOCATE();
  }
  EXPECT_EQ(counts[0], counts[1]);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(results[0][i], results[1][i], 1e-12);
}

}  // namespace
