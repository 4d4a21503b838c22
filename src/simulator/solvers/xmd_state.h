#pragma once

// The XMD linear solver's shared state: its settings (xmd_options) and its
// ordering and factor data (xmd_factor_storage). Created by XMD_ALLOCATE_READ,
// filled by the preprocessing and the factorisations, read by the
// accelerators and the linear-solve dispatch, freed by XMD_DEALLOCATE and
// XMD_DEALLOCATE_WORK (which do nothing for a record never created).
//
// Positions: the system that is factored and iterated has BLACK_COUNT
// equations, numbered by position 1..BLACK_COUNT. Position p stands for model
// node NODE_AT_POSITION(p); model node v is at position NEW_POSITION(v) when
// that is positive. With the reduced system only the black nodes have
// positions; the red nodes (negative NEW_POSITION) are eliminated exactly.
//
// A factor row i holds entries FACTOR_ROW_START(i) .. FACTOR_ROW_START(i+1)-1
// with strictly ascending columns; column i is at FACTOR_DIAGONAL_POSITION(i);
// entries before it are L multipliers, the diagonal holds the pivot itself,
// entries after it are U values (M = L U, L unit lower triangular).

#include "simulator/core/model_array.h"

namespace sim {

struct xmd_options_record {
  bool created = false;  // XMD_ALLOCATE_READ ran
  int IACL = 0;          // 0 CG, 1 ORTHOMIN, 2 BiCGSTAB
  int NORDER = 0;        // 0 model order, 1 reverse Cuthill-McKee, 2 minimum degree
  int LEVEL = 0;         // level of fill
  int NORTH = 0;         // ORTHOMIN orthogonalisations (0 read becomes 7)
  int IDROPTOL = 0;      // 0 level of fill, else drop tolerance
  int XMD_ERROR_FLAG = 0;
  int IREDSYS = 0;       // 1: reduced (red-black) system
  double EPSRN = 0.0;    // drop tolerance (read single, held widened)
  double RRCTOL = 0.0;   // residual-reduction criterion (read single, held widened)
  bool REDUCED_SYSTEM = false;
  bool FACTOR_STRUCTURE_DONE = false;
  int XMD_PRINT_FLAG = 0;  // IPRSMS - 1
};

struct xmd_factor_storage_record {
  int BLACK_COUNT = 0;
  model_array<int> NEW_POSITION;      // NEQS
  model_array<int> NODE_AT_POSITION;  // NEQS
  model_array<int> BLACK_END;         // NEQS, JA index (of the regrouped copy) of the last black off-diagonal
  model_array<int> EQUATION_ORDER;    // NEQS, new to old
  // The model's JA regrouped for the reduced system (black partners first),
  // a private copy: the model's IA/JA never change. REGROUPED_POSITION(k) is
  // the model JA position of copy entry k, so matrix values are read through
  // it; without the reduced system the copy equals the model's JA.
  model_array<int> REGROUPED_JA;        // NJA
  model_array<int> REGROUPED_POSITION;  // NJA
  model_array<int> FACTOR_ROW_START;          // BLACK_COUNT + 1
  model_array<int> FACTOR_DIAGONAL_POSITION;  // BLACK_COUNT
  int FACTOR_ENTRY_COUNT = 0;
  model_array<int> FACTOR_COLUMN;      // FACTOR_ENTRY_COUNT
  model_array<double> FACTOR_VALUES;   // FACTOR_ENTRY_COUNT
  int XMD_LIST_UNIT = 0;
};

inline xmd_options_record xmd_options;
inline xmd_factor_storage_record xmd_factor_storage;

}  // namespace sim
