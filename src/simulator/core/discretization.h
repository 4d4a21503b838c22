#pragma once

// Discretization input and connectivity assembly.
//
// SGWF2BAS7U1ARDIS reads the discretization file (header, confining-bed
// flags, grid arrays, stress periods) and builds one compressed-row
// connectivity over all NEQS nodes of the shared model state: IA, JA,
// TRANSPOSE_POSITION, NJAS, SYMMETRIC_INDEX, VERT_CONNECT_INDEX, with GRID_IA,
// GRID_JA and GRID_NJA describing the grid alone. Layered grids are read here
// (DIS_READ_STRUCTURED and its steps), unstructured grids in
// unstructured_grid.h; the connected linear network is read and joined
// through the core's network hooks (cln_hooks.h).

#include <functional>
#include <span>
#include <string_view>

#include "simulator/core/sparse_matrix.h"

namespace sim {

// Header records: NLAY, NROW, NCOL, NPER, TIME_UNIT, LENGTH_UNIT (a missing
// word is 0), the confining-bed flags (last forced to 0, beds numbered), and
// the per-layer, per-node and per-period arrays.
void DIS_READ_HEADER(int dis_row, int list_unit);

// The whole discretization input (row 24 or 25 chosen by the basic input).
void SGWF2BAS7U1ARDIS(int dis_row, int list_unit, int cln_row, int sgb_row, int dpt_row,
                      int gnc_row);

// Layered grid arrays: DELR, DELC, the surfaces into TOP and BOT, AREA,
// LAST_NODE_IN_LAYER, MAX_NODES_PER_LAYER, IA (grid rows) and JA, NJA.
void DIS_READ_STRUCTURED(int list_unit, int input_unit);
// Row starts of a layered grid into IA and NJA (with the optional echo).
void DIS_COUNT_CONNECTIONS(int list_unit);
// JA of a layered grid from IA: each row n, up, back, left, right, front,
// down, leaving out neighbours that do not exist.
void DIS_FILL_JA();
// Writes m into the first free (0) entry of row n of JA; nothing when m == n
// or the row has no free entry.
void JA_INSERT_FIRST_FREE(int n, int m);

// Adds the entries of the rows after the grid (and any further grid
// entries) to the matrix of the general build.
using extra_connection_adder = std::function<void(SPARSEMATRIX&)>;

// The general build: merges the grid's rows (IA, JA over NODES) with the
// entries `add_extra` gives, over NEQS rows; `extra_row_capacities` holds
// NEQS - NODES capacities for rows NODES+1..NEQS. Keeps copies of the grid's
// IA (grid_ia_copy) and JA (GRID_JA), rebuilds IA, JA and NJA in insertion
// order (never sorted), and echoes them when PRINTFV_FLAG is set.
void DIS_GENERAL_BUILD(int list_unit, std::span<const int> extra_row_capacities,
                       const extra_connection_adder& add_extra);

// Symmetry check and connection numbering: TRANSPOSE_POSITION, NJAS,
// SYMMETRIC_INDEX from IA and JA. Writes one line per missing reverse entry
// and the summary to the list file and stops when any is missing; a malformed
// structure stops naming the discretization file.
void DIS_CHECK_SYMMETRY(int list_unit, std::string_view file_description);

// Stress-period table: NPER records of PERLEN, NSTP, TSMULT and "SS"/"TR".
void DIS_READ_PERIODS(int input_unit, int list_unit);

}  // namespace sim
