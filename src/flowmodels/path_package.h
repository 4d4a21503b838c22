#pragma once

// The PATH package: the tracker's own per-cell properties, which the flow
// simulator does not use: a velocity-method code, the porosity, the
// retardation factor and three dispersivities. The package file is a text
// file in the simulator's input style, read layer by layer with the
// simulator's array readers.
//
// Written in the simulator's procedural style and used by two callers: the
// QUARLEN model loader (after the simulator's discretization input) and the
// FRAMEWORK reader (after it has set the simulator's grid sizes from the
// binary grid file). Both must have set, in the shared model state
// (simulator/core/model_state.h): NLAY, NROW and NCOL (layered grids), NODES,
// NJA, UNSTRUCTURED_FLAG, LIST_UNIT and LAST_NODE_IN_LAYER (unstructured
// grids), and must have opened the PATH file on the input unit.
//
// File layout: any number of "#" comment lines (echoed to the list unit), one
// line that is read and ignored, then IVELOCITY, POROSITY, RETARDATION, DL,
// DTH and DTV, each as one array control record with its data per layer,
// layer 1 to NLAY. A layered grid gives NROW x NCOL values per layer, an
// unstructured grid the node count of the layer.

#include <cstddef>
#include <cstdint>

#include "simulator/core/model_array.h"

namespace sim {

// The package's arrays, from PATH_ALLOCATE_READ to PATH_DEALLOCATE; node n at
// index n (1-based), ICXNS by connection position 1 to NJA.
struct path_package_record {
  model_array<std::int32_t> IVELOCITY;  // velocity-method code per node
  model_array<float> POROSITY;
  model_array<float> RETARDATION;       // preset 1
  model_array<float> DL;                // longitudinal dispersivity, preset 0
  model_array<float> DTH;               // transverse horizontal, preset 0
  model_array<float> DTV;               // transverse vertical, preset 0
  // One connection code per position of the connection list: -1 the
  // connected node lies below, 0 beside, 1 above. No file supplies them; they
  // are all 0 (beside) so that a reader of the array never meets undefined
  // values.
  model_array<std::int32_t> ICXNS;
  // The warning that the file goes on after its arrays with a line that is
  // neither blank nor a comment, naming the file and that line; "" when
  // nothing follows (or the read did not reach the end of the arrays).
  // Written by PATH_ALLOCATE_READ, kept by PATH_DEALLOCATE for the caller.
  std::string unread_warning;
};

inline path_package_record path_package;

// The labels under which the arrays are read and echoed (24 characters).
inline constexpr const char* PATH_ARRAY_LABELS[6] = {
    "               IVELOCITY", "                POROSITY", "             RETARDATION",
    "      LONGITUDINAL DISP.", " TRANSVERSE HORIZ. DISP.", "  TRANSVERSE VERT. DISP."};

// Whatever follows the last array is not read as data; a line there that is
// neither blank nor a comment ("#" first) is warned of once in the list file
// and in path_package.unread_warning.
//
// Writes the package heading to the list unit, allocates the arrays (with
// their presets) and reads the file on input_unit. status: 0 when every
// array of every layer was reached, non-zero when the file ended first (an
// empty file, a file of comments only, or one that ends before an array's
// control record); reading stops there and the arrays not yet read keep their
// presets. A bad control record or bad data stops the simulator
// (simulator_stop) with the array readers' message, as in every package.
// The arrays are preset on up to `threads` threads; what is read and
// written does not depend on it.
void PATH_ALLOCATE_READ(int input_unit, int& status, std::size_t threads = 1);

// The readers of the two grid kinds; PATH_ALLOCATE_READ picks one.
void PATH_READ_LAYERED(int input_unit, int& status);
void PATH_READ_ALTERNATE(int input_unit, int& status);

// Frees the seven arrays.
void PATH_DEALLOCATE();

}  // namespace sim
