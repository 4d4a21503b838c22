#pragma once

// The sparse matrix solution (SMS): nonlinear outer iterations of the flow
// equations with Picard or Newton linearisation, under-relaxation and
// backtracking, and the hand-over of each linear system to the linear solver.
//
// Driver contract, per time step:
//   for KITER = 1 .. MXITER:
//     formulate every package (into MATRIX_COEFFICIENTS, RIGHT_HAND_SIDE)
//     SMS_OUTER_ITERATION(list, KITER, ICNVG, KSTP, KPER)
//     while BACKTRACK_FLAG is 1: formulate again, call again with the same KITER
//     leave the loop when ICNVG is 1
//
// The system is stored in compressed rows over NEQS nodes (the shared IA, JA
// with the diagonal first): row n reads
//   sum over its positions p of MATRIX_COEFFICIENTS(p) x HNEW(JA(p)) = RIGHT_HAND_SIDE(n).
//
// Settings and history live in sms_controls (sms_controls.h).

#include <span>
#include <string_view>

#include "simulator/core/value_ranges.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// The ranges of the settings read from the SMS file, each checked where the
// solution uses it.
// The per-node under-relaxation adds KAPPA to a weight
// that must grow, averages the change with its history by GAMMA (both
// schemes) and adds AMOMENTUM times that history; backtracking shortens the
// step by BREDUC. THETA (below 1.0E-15 it becomes 0.001) and RES_LIM (0 or
// below never applies) carry their own meanings.
// Three settings take any value and are not checked:
//   - HCLOSE, the outer iterations' head-change closure, is only compared
//     with the largest change; 0 is a strict test (a change of exactly 0
//     passes) and below 0 none passes, so every time step runs all MXITER
//     outer iterations and the run ends in a failure to converge (with the
//     basic package's CONVERGE option the last iteration counts as
//     converged, as it does for any step). Nothing divides by it: the
//     global under-relaxation leaves a step whose smoothed change is 0
//     undamped;
//   - HICLOSE, the linear solvers' change closure, is only compared with the
//     inner iterations' changes (XMD passes below it, PCGU at or below it
//     with its residual closure met too); a closure below 0 is never met, so
//     the inner iterations end on ITER1 or on the solver's other ends (XMD's
//     residual reduction RRCTOL, PCGU's residual of 0 or stalled iterations),
//     as with a strict closure of 0 all but always;
//   - BTOL: backtracking accepts a residual (a squared norm, never below 0)
//     up to BTOL times the last accepted one; below 0 none is accepted and
//     every outer iteration damps, as with BTOL 0 (bar a residual of exactly
//     0), until NUMTRACK, RES_LIM or HCLOSE ends the damping.
inline constexpr value_rule SMS_KAPPA{"KAPPA", value_range::zero_or_more};
inline constexpr value_rule SMS_GAMMA{"GAMMA", value_range::zero_to_one};
inline constexpr value_rule SMS_AMOMENTUM{"AMOMENTUM", value_range::zero_or_more};
inline constexpr value_rule SMS_BREDUC{"BREDUC", value_range::zero_to_one};

// The solver's constants are single-precision values widened to double.

// Zero-diagonal threshold of the row fix-up (1.0E-15 in single precision).
inline constexpr double SMS_ZERO_DIAGONAL = widen(1.0e-15f);   // 1.0000000036274937E-15
// THETA below this is replaced by SMS_THETA_FLOOR.
inline constexpr double SMS_THETA_MINIMUM = widen(1.0e-15f);
inline constexpr double SMS_THETA_FLOOR = widen(0.001f);
// Bottom guard of the under-relaxation: the new head lies 90 percent of the
// way from the previous head to the bottom.
inline constexpr double SMS_BOTTOM_WEIGHT = widen(0.9f);              // 0.8999999761581421
inline constexpr double SMS_PREVIOUS_HEAD_WEIGHT = 1.0 - SMS_BOTTOM_WEIGHT;    // 0.10000002384185791
// Newton terms: head step of the relative-permeability derivatives, step of
// the flow-law derivatives and the bottom difference below which two nodes
// count as level.
inline constexpr double SMS_KR_STEP = widen(1.0e-6f);         // 9.999999974752427E-7
inline constexpr double SMS_FLOW_LAW_STEP = widen(1.0e-5f);   // 9.999999747378752E-6
inline constexpr double SMS_LEVEL_BOTTOMS = widen(0.01f);     // 0.009999999776482582
// Outer iteration from which the per-node scheme adds its momentum term.
inline constexpr int SMS_MOMENTUM_FROM_ITERATION = 5;

// Name of the override file read in every outer iteration: a first value of 1
// makes the iteration count as converged.
inline constexpr std::string_view SMS_OVERRIDE_FILE = "YO.YO";

// ---- input and release -----------------------------------------------------
// Reads and echoes the SMS settings from input_unit, reads the linear
// solver's settings from the same file, creates the arrays. Writes on the
// list unit of the shared model state.
void SMS_ALLOCATE_READ(int input_unit);
// Releases every array and setting and the linear solver's state; safe when
// nothing was read, and when called twice.
void SMS_DEALLOCATE();

// Makes the four iteration-history arrays hold at least `iterations`
// entries, keeping their content (MXITER may grow after the input, and a
// large MXITER is not allocated in advance).
void sms_grow_iteration_history(int iterations);

// ---- outer iteration ---------------------------------------------------------
// One outer iteration (see the driver contract above). ICNVG: 1 converged.
void SMS_OUTER_ITERATION(int list_unit, int KITER, int& ICNVG, int KSTP, int KPER);

// Copies MATRIX_COEFFICIENTS into SAVED_MATRIX_COEFFICIENTS.
void save_matrix_coefficients();
// Releases the arrays the formulate step creates for one outer iteration
// (relative permeabilities, CONNECTION_FACTORS, VFC_HEAD, the network's).
void release_iteration_arrays();

// Under-relaxation of the heads just solved (the scheme of |NONLINMETH|).
void SMS_UNDER_RELAX(int KITER);

// Backtracking check at the start of an outer iteration; sets BACKTRACK_FLAG.
void SMS_BACKTRACK(int KITER);
// The squared residual of the formulated system at HNEW over active nodes.
double sms_residual_norm();

// Newton terms of the outer iteration (KPER is handed to the dual-domain
// terms); copies MATRIX_COEFFICIENTS into SAVED_MATRIX_COEFFICIENTS first.
void SMS_NEWTON_TERMS(int KPER);

// ---- linear solve and change summaries ---------------------------------------
// One linear solve A x = b by LINMETH. IBOUND is not used. inner_iterations
// receives the solver's count (0 when no solver ran).
void SMS_LINEAR_SOLVE(int list_unit, int KITER, int& convergence_flag, int KSTP, int KPER,
                      std::span<double> A, std::span<double> x, std::span<double> b,
                      std::span<const int> IBOUND, double HICLOSE, int NEQS, int NJA,
                      int new_factorisation, int& inner_iterations);

// The change table of iterations 1..n: changes(k) with locations (3 per
// iteration, layer/row/column, or the node first).
void SMS_PRINT_CHANGE_SUMMARY(std::span<const double> changes, std::span<const int> locations,
                              int n, int list_unit, int unstructured_flag);
void SMS_PRINT_CLN_CHANGE_SUMMARY(int n, int list_unit, std::span<const double> changes,
                                  std::span<const int> nodes, int network_present);

}  // namespace sim
