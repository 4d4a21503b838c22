#pragma once

#include <cstdint>
#include <vector>

class cls_cell;
class gsf_grid;

// Builds the cell outlines and centres of a FRAMEWORK model from the grid
// that its binary grid file holds, through the FRAMEWORK reader's copy
// operations (the reader's arrays must still exist): a DIS grid from its
// column and row widths (row 1 at the top, the origin at the lower-left
// corner), a DISV or DISU grid from its vertices, the cells' vertex lists and
// the cell centres. The counts are those FRAMEWORK_READ_FILES returned and
// the column and row counts those of FRAMEWORK_COPY_ARRAYS; cells holds the
// model's cells, node m at index m - 1, NLAY x NCPL of them layer by layer.
//
// Fills `grid` (its vertices, shared by the cells of every layer; its log
// gets "NVERT" for DISV and DISU) and the two extents, and returns it. An
// input that does not describe the cells (a missing cell, a vertex list of
// fewer than three vertices) is recorded as the grid's error.
gsf_grid& read_grb_grid(gsf_grid& grid, double& x_extent, double& y_extent, std::int32_t nvert,
                        std::int32_t njavert, std::int32_t ncpl, std::int32_t nlay, std::int32_t nrow,
                        std::int32_t ncol, const std::vector<cls_cell*>& cells);
