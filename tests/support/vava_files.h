#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "shell/log_section.h"

// Fixture writers of VAVA models for tests: GSF files of rectangular grids,
// head and property grid files, and the model's JSON section.
namespace vava_files {

// A grid of ncols x nrows square cells of side `size`, south-west corner at
// (0, 0). Grid row 0 is the southern row; cell r x ncols + c + 1 spans
// x from c x size and y from r x size.
struct rect_grid {
  int ncols = 5;
  int nrows = 5;
  double size = 10.0;
  double centre_x(int c) const { return (c + 0.5) * size; }
  double centre_y(int r) const { return (r + 0.5) * size; }
};

// Writes the GSF v.1.1.0 file of the grid, with each cell's edge
// neighbours (0 for none).
void write_gsf(const std::string& path, const rect_grid& grid);

// Writes `header_lines` header lines and then the values, `per_line` to a
// line (0: all on one line).
void write_values(const std::string& path, int header_lines, const std::vector<double>& values, int per_line);

// The values of f(x, y) at the cell centres in file order: rows in the order
// given (first_row_first: grid row 0 first), each from west to east.
std::vector<double> grid_values(const rect_grid& grid, bool first_row_first,
                                const std::function<double(double, double)>& f);

// "E" followed by the number: the name of event k in the sections made here.
std::string event_name(std::size_t k);

// A VAVA section for the grid: GSF file, GRID, constant HHK and POROSITY,
// the search radius and one event per grid file (named E1, E2 ..., each of
// the given duration).
Json::Value section(const std::string& gsf_path, const rect_grid& grid, double hk, double porosity,
                    double search_radius, const std::vector<std::string>& event_files, double duration = 10.0);

// The files of a small model in the folder `model_folder`: "grid.gsf" (the
// default rect_grid), "heads.asc" (heads of 100 - 0.01 x, with six header
// lines) and the starting locations "starts": two particles released at day
// 10, at (15, 25) in cell 12 and at (25, 35) in cell 18.
void write_sloping_model(const std::string& model_folder);

// A DRIFTS element of terminating wells read from the CSV file
// `file_name`, whose columns are X, Y, Q, EVENT, TERM and NAME.
Json::Value well_drift(const std::string& file_name);

}  // namespace vava_files
