#pragma once

// The PCGU linear solver of the sparse matrix solution: a preconditioned
// conjugate-gradient or BiCGSTAB solve of the model's compressed-row system,
// with optional scaling (symmetric or L2 norm), optional renumbering of the
// equations (reverse Cuthill-McKee or minimum degree) and Jacobi, ILU0 or
// MILU0 preconditioning.
//
// Life of the state:
//   PCGU7AR          reads the settings line (or takes a preset), checks and
//                    echoes it, creates every array at its final size, builds
//                    the preconditioner structure and the ordering, and saves
//                    the state as grid 1;
//   PCGU_SOLVE       one solve; allocates nothing;
//   PCGU_DEALLOCATE  restores grid 1 and releases the state.
//
// Numbering: every index value held in the arrays (IA, JA, the preconditioner
// structure, the orderings) is 1-based, as in the model; the arrays themselves
// are plain 0-based vectors, so element k of the model's numbering is at [k-1].
//
// Renumbering direction: the orderings return PERMUTATION(p) = the equation
// placed at position p. The solve moves equation j to position ORDER_LIST(j),
// so ORDER_LIST holds the ordering's inverse list and ORDER_INVERSE the
// ordering's own list (ORDER_INVERSE(ORDER_LIST(j)) = j).
//
// The simulator runs on one thread; nothing here is locked.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "simulator/core/value_ranges.h"

namespace sim {

// The range of the settings line's one real besides the relaxation factor
// (whose range the input checks in its own words): the residual closure, 0
// or more, since the closure test compares it with a residual's magnitude.
inline constexpr value_rule PCGU_RESIDUAL_CLOSURE{"RESIDUAL CLOSURE", value_range::zero_or_more};

// Settings of the solver, fixed by PCGU7AR for the whole run (the transport
// solve alone switches LINEAR_ACCELERATION from 1 to 2 and back around its own
// solves).
struct pcgu_options {
  int LINEAR_ACCELERATION = 0;   // 1 conjugate gradient ("CG"), 2 BiCGSTAB ("BCGS")
  int MAX_INNER_ITERATIONS = 0;  // ITER1
  int IPC = 0;                   // 0 none, 1 Jacobi, 2 ILU0, 3 MILU0
  int ISCL = 0;                  // 0 none, 1 symmetric, 2 L2 norm
  int IORD = 0;                  // 0 none, 1 reverse Cuthill-McKee, 2 minimum degree
  int INNER_ITERATION_COUNT = 0; // inner iterations of the last solve (0 until one ran)
  int ENTRY_COUNT = 0;           // NJA
  int EQUATION_COUNT = 0;        // NEQS
  // EQUATION_COUNT when a BiCGSTAB solve can occur (LINEAR_ACCELERATION 2, or
  // the transport process active, whose solves always use BiCGSTAB), else 1.
  int BCGS_VECTOR_SIZE = 0;
  int PRECONDITIONER_ROW_COUNT = 0;   // EQUATION_COUNT for IPC 2, 3; else 1
  int PRECONDITIONER_INDEX_SIZE = 0;  // ENTRY_COUNT for IPC 2, 3; else 1
  int PRECONDITIONER_VALUE_SIZE = 0;  // ENTRY_COUNT for IPC 1, 2, 3; else 1
  float HEAD_CLOSURE = 0.0f;          // HICLOSE in single precision
  float RESIDUAL_CLOSURE = 0.0f;
  float RELAXPCGU = 0.0f;             // MILU0 relaxation; 0 whenever IPC is not 3

  // The same cells under the names the settings input uses.
  int& MATRIX_ENTRY_COUNT() { return ENTRY_COUNT; }
  int& BCGS_VECTOR_LENGTH() { return BCGS_VECTOR_SIZE; }
  int& PC_ROW_COUNT() { return PRECONDITIONER_ROW_COUNT; }
  int& PC_INDEX_LENGTH() { return PRECONDITIONER_INDEX_SIZE; }
  int& PC_VALUE_LENGTH() { return PRECONDITIONER_VALUE_SIZE; }
};

// Work arrays of the solver, created once by PCGU7AR (length 1 where the
// settings do not need them; n = EQUATION_COUNT, e = ENTRY_COUNT).
struct pcgu_work {
  std::vector<double> SOLUTION;                 // n
  std::vector<double> RESIDUAL;                 // n
  std::vector<double> SEARCH_DIRECTION;         // n
  std::vector<double> PRECONDITIONED_RESIDUAL;  // n
  std::vector<double> ACCELERATOR_WORK;         // n
  std::vector<double> BCGS_SHADOW_RESIDUAL;              // BCGS_VECTOR_SIZE
  std::vector<double> BCGS_PRECONDITIONED_DIRECTION;     // BCGS_VECTOR_SIZE
  std::vector<double> BCGS_DIRECTION_PRODUCT;            // BCGS_VECTOR_SIZE
  std::vector<double> BCGS_PRECONDITIONED_INTERMEDIATE;  // BCGS_VECTOR_SIZE
  std::vector<double> BCGS_INTERMEDIATE_PRODUCT;         // BCGS_VECTOR_SIZE
  std::vector<double> ROW_SCALE;     // n when ISCL > 0, else 1
  std::vector<double> COLUMN_SCALE;  // n when ISCL > 0, else 1
  std::vector<double> PRECONDITIONER_VALUES;     // PRECONDITIONER_VALUE_SIZE
  std::vector<int> PRECONDITIONER_ROW_START;     // PRECONDITIONER_ROW_COUNT + 1
  std::vector<int> PRECONDITIONER_COLUMNS;       // PRECONDITIONER_INDEX_SIZE
  std::vector<double> PRECONDITIONER_WORK;       // PRECONDITIONER_ROW_COUNT
  std::vector<int> PRECONDITIONER_FLAGS;         // PRECONDITIONER_ROW_COUNT
  std::vector<int> ORDER_LIST;     // n when IORD > 0, else 1: equation j goes to ORDER_LIST(j)
  std::vector<int> ORDER_INVERSE;  // n when IORD > 0, else 1: the equation at position p
  std::vector<int> REORDERED_ROW_START;   // n + 1 when IORD > 0, else 2
  std::vector<int> REORDERED_COLUMNS;     // e when IORD > 0, else 1
  std::vector<double> REORDERED_MATRIX;   // e when IORD > 0, else 1

  // The matrix the preconditioner and the accelerators work on: the caller's
  // arrays, or the reordered copy. Views only; re-pointed by every solve.
  std::span<const double> SOLVE_MATRIX;
  std::span<const int> SOLVE_ROW_START;
  std::span<const int> SOLVE_COLUMNS;

  // The same arrays under the names the settings input uses.
  std::vector<int>& PERMUTATION() { return ORDER_INVERSE; }
  std::vector<int>& INVERSE_PERMUTATION() { return ORDER_LIST; }
  std::vector<int>& PC_ROW_START() { return PRECONDITIONER_ROW_START; }
  std::vector<int>& PC_INDEX() { return PRECONDITIONER_COLUMNS; }
  std::vector<double>& PC_VALUES() { return PRECONDITIONER_VALUES; }
  std::vector<int>& PC_WORK_INDEX() { return PRECONDITIONER_FLAGS; }
  std::vector<double>& PC_WORK_VALUES() { return PRECONDITIONER_WORK; }
  std::vector<double>& REORDERED_VALUES() { return REORDERED_MATRIX; }
  // CG_WORK(1..5): SOLUTION, RESIDUAL, SEARCH_DIRECTION,
  // PRECONDITIONED_RESIDUAL, ACCELERATOR_WORK.
  std::vector<double>& CG_WORK(int k);
  // BCGS_WORK(1..5): the five BCGS_* vectors in the order declared above.
  std::vector<double>& BCGS_WORK(int k);
};

// The whole PCGU state of one model: one object.
struct pcgu_state {
  pcgu_options options;
  pcgu_work work;
};

// Number of grid slots of the save and restore operations.
inline constexpr int PCGU_GRID_SLOT_COUNT = 10;

// The state the solve works on (the last one created or restored); null
// before PCGU7AR and after PCGU_DEALLOCATE.
pcgu_state* pcgu_current_state();
// The reference held in grid slot g (1 to 10; another g is an internal error
// that stops the run); null when nothing is saved there. Slot 1 is the
// model's record, saved by PCGU7AR.
pcgu_state* pcgu_grid_slot(int grid);
// The model's record: grid slot 1.
inline pcgu_state* pcgu_model_record() { return pcgu_grid_slot(1); }

// Settings and set-up, called once by the sparse matrix solution's input when
// the linear method is PCGU. Reads NEQS, NJA, IA, JA, the list unit and the
// transport flag from the shared model state. preset: 0 read the settings, 1
// SIMPLE, 2 MODERATE, 3 COMPLEX (the settings line is read in every case).
// On return `accelerator` holds LINEAR_ACCELERATION (set before the checks).
// Any state of an earlier model is released first.
void PCGU7AR(int input_unit, int NJA, int NEQS, int MXITER, double HICLOSE, int ITER1,
             int IPRSMS, int preset, int& accelerator);

// Builds the preconditioner structure (modified sparse rows) of an n-equation
// structure with m entries: off-diagonal columns of row r, ascending, in
// pc_index(pc_row_start(r) .. pc_row_start(r+1)-1) from position n+1 on, and
// pc_index(r) = the position of the row's first column above r (or
// pc_row_start(r+1)). All values 1-based. Sorts in place; allocates nothing.
void PCGU_PRECONDITIONER_STRUCTURE(int n, int m, std::span<const int> row_start,
                                   std::span<const int> columns, std::span<int> pc_row_start,
                                   std::span<int> pc_index, std::span<int> work);

// One linear solve A x = b with the current state. values (ENTRY_COUNT) and
// b (EQUATION_COUNT) are scaled and renumbered in place during the solve and
// restored before return; x holds the start values on entry and the solution
// on return (also without convergence). convergence_flag: 1 converged, else
// 0. inner_iteration_count: the accelerator iterations of this solve.
// list_unit receives the records of a failed factorisation. Allocates nothing.
void PCGU_SOLVE(std::span<double> values, std::span<double> b, std::span<double> x,
                std::span<const int> ia, std::span<const int> ja, int& convergence_flag,
                int& inner_iteration_count, int list_unit);

// Restores grid 1 and releases every setting and array; slot 1 and the
// current state are cleared. Does nothing when no state exists.
void PCGU_DEALLOCATE();

// Copy / restore the reference to the current state under grid g (1 to 10).
// References only: nothing is copied, created or freed.
void PCGU_SAVE_POINTERS(int grid);
void PCGU_RESTORE_POINTERS(int grid);

}  // namespace sim
