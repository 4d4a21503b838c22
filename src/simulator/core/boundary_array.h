#pragma once

// The basic package's boundary array (IBOUND), the head of no-flow nodes and
// the starting heads of the grid nodes, read after the discretization from
// the basic-package file: layer arrays for a layered grid (one cross-section
// array with XSECTION), per-layer node ranges for an unstructured grid.
// STRT keeps every starting head as read; HNEW starts from it, except that
// no-flow nodes (IBOUND 0) start at NO_FLOW_HEAD.

namespace sim {

// Layered grid. XSECTION needs a grid of one row: its NLAY array rows are
// the layers; with more rows it stops.
void BAS_READ_ARRAYS_LAYERED();

// Unstructured grid.
void BAS_READ_ARRAYS_NODES();

}  // namespace sim
