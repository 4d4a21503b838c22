#pragma once

// The working parts of one PCGU solve: scaling, renumbering, preconditioner
// values, the vector kernels and the two accelerators. PCGU_SOLVE (pcgu.h)
// strings them together; they are declared here for it and for the tests.
//
// Spans hold the model's 1-based numbering in their values (row starts,
// columns, preconditioner structure, permutations); element k of that
// numbering is at [k-1]. None of these routines allocates.

#include <span>

#include "simulator/solvers/pcgu.h"

namespace sim {

// Double-precision machine epsilon: the half-step threshold, the omega guard
// and the stagnation threshold of the accelerators.
inline constexpr double PCGU_EPSILON = 2.220446049250313e-16;
// The pivot shift's increment, a single-precision constant widened.
inline constexpr double PCGU_SHIFT_INCREMENT = static_cast<double>(0.001f);
// A shift above this stops the run.
inline constexpr double PCGU_SHIFT_LIMIT = 0.5;

// Scaling: mode 0 scales (iscl 1 symmetric, 2 L2 norm), any other mode
// unscales with the factors of the mode-0 call.
void PCGU_SCALE(int mode, int iscl, int n, std::span<const int> ia, std::span<const int> ja,
                std::span<double> values, std::span<double> x, std::span<double> b,
                std::span<double> row_scale, std::span<double> column_scale);

// Preconditioner values for ipc 1 (Jacobi), 2 (ILU0) and 3 (MILU0); other ipc
// values do nothing. Stops the run when no shift up to 0.5 gives sound pivots.
void SPCGU_PCU(int list_unit, int n, int ipc, float relax, std::span<const double> values,
               std::span<const int> ia, std::span<const int> ja, std::span<double> pc_values,
               std::span<const int> pc_row_start, std::span<const int> pc_columns,
               std::span<int> pc_flags, std::span<double> pc_work);

// One incomplete-LU attempt with relaxation omega and shift delta; failed is
// 1 when a pivot failed, else 0.
void PCGU_ILU0_FACTOR(int n, std::span<const double> values, std::span<const int> ia,
                      std::span<const int> ja, std::span<double> pc_values,
                      std::span<const int> pc_row_start, std::span<const int> pc_columns,
                      std::span<int> pc_flags, std::span<double> pc_work, double omega,
                      int& failed, double delta);

// y = A x.
void PCGU_MATRIX_VECTOR(int n, std::span<const double> values, std::span<const double> x,
                        std::span<double> y, std::span<const int> ia, std::span<const int> ja);
double PCGU_DOT_PRODUCT(int n, std::span<const double> a, std::span<const double> b);
// Sets flag to 1 when hclose >= |dmax| and rclose >= |rmax|; never clears it.
void PCGU_TEST_CONVERGENCE(int& flag, double dmax, double rmax, double hclose, double rclose);
void PCGU_JACOBI_APPLY(int n, std::span<const double> pc_values, std::span<const double> r,
                       std::span<double> z);
void PCGU_ILU_APPLY(int n, std::span<const double> pc_values, std::span<const int> pc_row_start,
                    std::span<const int> pc_columns, std::span<const double> r,
                    std::span<double> z);
// b_i - (row i of A) x, for row i (1-based).
double PCGU_ROW_RESIDUAL(int i, std::span<const int> ia, std::span<const int> ja,
                         std::span<const double> values, std::span<const double> x, double b_i);
double PCGU_VECTOR_NORM(int n, std::span<const double> v);
// Ascending exchange sort of list(1..n) in place.
void PCGU_SORT_INTEGERS(int n, std::span<int> list);

// Renumbering (p(j) = the new number of equation j).
void PCGU_PERMUTE_ROWS(int n, std::span<const double> values, std::span<const int> columns,
                       std::span<const int> row_start, std::span<double> out_values,
                       std::span<int> out_columns, std::span<int> out_row_start,
                       std::span<const int> p, int mode);
// Mode 0 renumbers `columns` in place (out_* unused); mode 1 writes out_columns
// and copies the row starts and values.
void PCGU_PERMUTE_COLUMNS(int n, std::span<const double> values, std::span<int> columns,
                          std::span<const int> row_start, std::span<double> out_values,
                          std::span<int> out_columns, std::span<int> out_row_start,
                          std::span<int> p, int mode);
// In place: x_new(p(j)) = x_old(j). p is marked during the walk and returned
// unchanged.
void PCGU_PERMUTE_VECTOR(int n, std::span<double> x, std::span<int> p);
// Rows moved by row_p, columns renumbered by column_p (job > 2) or row_p;
// values copied for odd job numbers.
void PCGU_PERMUTE_MATRIX(int n, std::span<const double> values, std::span<const int> columns,
                         std::span<const int> row_start, std::span<double> out_values,
                         std::span<int> out_columns, std::span<int> out_row_start,
                         std::span<const int> row_p, std::span<const int> column_p, int job);

// The accelerators, working in `state` on SOLVE_*, SOLUTION, RESIDUAL and the
// preconditioner; flag in: 0; count out: iterations begun.
void PCGU_CG(pcgu_state& state, int& flag, int limit, int& count);
void PCGU_BCGS(pcgu_state& state, int& flag, int limit, int& count);

}  // namespace sim
