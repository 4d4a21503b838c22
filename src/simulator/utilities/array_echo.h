#pragma once

// The echo of an input array to the list file, as the readers write it: the
// column-number header and the rows in the wrap layout of a print code, with
// no heading (the readers' echo has no title).

#include <span>

namespace sim {

// Column-number header: a blank line, the number lines and the line of
// periods (first and last column, leading blanks, numbers a line, characters
// a number).
void echo_column_numbers(int first_column, int last_column, int leading_blanks, int per_line,
                         int width, int unit);
// The rows of a real array in the wrap layout of `print_code` (1 to 21, any
// other code as 12), under the column-number header.
void echo_array_wrap(std::span<const float> values, int columns, int rows, int print_code,
                     int unit);
void echo_array_wrap(std::span<const double> values, int columns, int rows, int print_code,
                     int unit);

}  // namespace sim
