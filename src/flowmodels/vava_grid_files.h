#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// The value grids of a VAVA model: text files of NCOLS x NROWS numbers that
// fill the grid one row at a time, each row from the first column to the
// last. Property grids (conductivity, porosity) have no header; head grids
// of the events have a few header lines that are skipped unread.

// Which grid row the first NCOLS values of a file belong to.
enum class grid_row_order {
  last_row_first,   // the first values go to grid row NROWS - 1
  first_row_first,  // the first values go to grid row 0
};

// The index in the model's cells (row r, column c: r x ncols + c) of the
// k-th value of a file (0-based, in file order).
inline std::size_t grid_value_cell(std::size_t k, std::size_t ncols, std::size_t nrows, grid_row_order order) {
  const std::size_t file_row = k / ncols;
  const std::size_t column = k % ncols;
  const std::size_t row = order == grid_row_order::first_row_first ? file_row : nrows - 1 - file_row;
  return row * ncols + column;
}

// Reads `count` numbers separated by any white space from the stream into
// `values` (cleared first), in file order. Returns an empty text, or what is
// wrong, naming the value: the stream ends before the last value, or a word
// is not a finite number in decimal or exponent notation.
std::string read_grid_numbers(std::istream& in, std::size_t count, std::vector<double>& values);

// Reads a property grid file (no header) of ncols x nrows values into
// `cell_values`, one per cell in cell order. Returns an empty text, or the
// problem with the file named, for the model's error message.
std::string read_property_grid(const std::string& file_name, std::size_t ncols, std::size_t nrows,
                               grid_row_order order, std::vector<double>& cell_values);

// The layout of an event's head grid file, told by its name: a ".grd" file
// (the extension in any case) has 5 header lines and its first values are
// grid row 0; any other has 6 header lines and its first values are the
// last grid row.
struct head_grid_form {
  int header_lines;
  grid_row_order order;
};
head_grid_form head_grid_form_of(const std::string& file_name);

// Skips `lines` lines, each up to and including its line end. Returns an
// empty text, or why they cannot be skipped: the stream ends first, or a
// line runs on far beyond any header line's length.
std::string header_lines_problem(std::istream& in, int lines);

// Empty when a head grid holds at least one word after its header lines
// (the values themselves are checked when the event is loaded), else what
// is wrong with it, to follow the file's name in a message ("holds no head
// values: ..." or "cannot be read: ..."). The stream is left clear at its
// first byte.
std::string head_grid_problem(std::istream& in, const head_grid_form& form);
