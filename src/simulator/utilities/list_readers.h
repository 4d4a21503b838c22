#pragma once

// List readers: the per-cell lists of the boundary packages (wells, drains,
// rivers, general heads, specified heads and gradients, prescribed
// concentrations).
//
// A list array is the package's single-precision array of entries, stored
// entry after entry: entry r (1-based) occupies the row_width values from
// index (r - 1) x row_width, its column c (1-based) at (r - 1) x row_width +
// c - 1. Columns of an entry:
//   1-3        the location: layer, row, column (node form: node, 1.0, 1.0)
//   4..R1      the package's values
//   R1+1..R2   the auxiliary values, one per auxiliary name (never scaled)
//   R2+1..     work columns the package fills itself
// with R2 = row_width - trailing work columns and R1 = R2 - auxiliary count.
//
// The first line of a list may redirect it ("EXTERNAL unit" or "OPEN/CLOSE
// file", the file opened on OPEN_CLOSE_UNIT for this list only) and the next
// may give a scale factor ("SFAC factor") for the columns first scaled to last
// scaled. Free format reads every line word by word; fixed format reads the
// layout 3I10,9F10.0 (node form I10,9F10.0) and then the auxiliary values word
// by word from the first column after the fixed fields.
//
// Echo and option messages go to the list unit only when the print flag is 1.
// Every input error writes its message to the list unit and stops the
// simulator (STOP_WITH_MESSAGE). The array's size, the rows to fill and the
// column ranges are checked before anything is read.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace sim {

class edit_format;

// The words that may open a list (matched after upper-casing): a redirection
// to another unit or file, and a scale factor.
inline constexpr std::string_view LIST_OPTION_EXTERNAL = "EXTERNAL";
inline constexpr std::string_view LIST_OPTION_OPEN_CLOSE = "OPEN/CLOSE";
inline constexpr std::string_view LIST_OPTION_SFAC = "SFAC";
inline constexpr std::array<std::string_view, 3> list_read_options = {
    LIST_OPTION_EXTERNAL, LIST_OPTION_OPEN_CLOSE, LIST_OPTION_SFAC};

// Length of a list line; longer records are refused by the line reader.
inline constexpr int LIST_LINE_LENGTH = 200;
// Width of an auxiliary name in headings and budget records.
inline constexpr int AUXILIARY_NAME_LENGTH = 16;
// Width of the heading text (label, nine blanks, auxiliary names).
inline constexpr int LIST_HEADING_LENGTH = 400;
// Most values the fixed layout holds after the location fields.
inline constexpr int LIST_FIXED_VALUE_FIELDS = 9;

void READ_LIST_LAYER_ROW_COLUMN(int entry_count, std::span<float> list_array, int first_row,
                                int row_width, int row_capacity, int trailing_work_columns,
                                int input_unit, int list_unit, std::string_view label,
                                std::span<const std::string> auxiliary_names,
                                int auxiliary_capacity, int auxiliary_count,
                                int free_format_flag, int ncol, int nrow, int nlay,
                                int first_scaled_column, int last_scaled_column, int print_flag);

// `nodes` is the largest valid node number (the grid's node count, or the
// count of connected-linear-network nodes for a list of such nodes).
void READ_LIST_NODE(int entry_count, std::span<float> list_array, int first_row, int row_width,
                    int row_capacity, int trailing_work_columns, int input_unit, int list_unit,
                    std::string_view label, std::span<const std::string> auxiliary_names,
                    int auxiliary_capacity, int auxiliary_count, int free_format_flag, int nodes,
                    int first_scaled_column, int last_scaled_column, int print_flag);

// The opening lines of a list, for readers of lists with a layout of their
// own: an optional "EXTERNAL unit" or "OPEN/CLOSE file" line, then an
// optional "SFAC factor" line (echoed, naming the scaled fields, when
// `print`). `line` is the first row's line, `unit` where the rows come from;
// when `opened_file` the reader closes OPEN_CLOSE_UNIT after its rows.
struct list_opening {
  int unit = 0;
  bool opened_file = false;
  float factor = 1.0f;
  std::string line;
};
list_opening begin_list_input(int input_unit, int list_unit, std::string_view label, bool print,
                              int first_scaled, int last_scaled);
// Reads the next record into a fresh 200-column line; the end of the file is
// an input error naming the unit and the list.
void read_list_line(int unit, std::string& line, int list_unit, std::string_view label);

// The two heading records of a list echo: " " + the label, nine blanks and
// the auxiliary names in 16-column slots; " " + as many dashes.
void PRINT_LIST_HEADING(int list_unit, std::string_view label,
                        std::span<const std::string> auxiliary_names, int auxiliary_capacity,
                        int auxiliary_count);

// The heading text itself (without the leading blank), at most 400 columns.
std::string list_heading_text(std::string_view label, std::span<const std::string> auxiliary_names,
                              int auxiliary_count);

// Checks that the entries first_row .. first_row + count - 1 of `row_width`
// values fit both the stated capacity and the array itself; stops with a
// message naming `what` otherwise.
void check_list_rows(std::span<const float> list_array, int row_width, int row_capacity,
                     int first_row, int count, int list_unit, std::string_view what);
// Checks a column range first..last (nothing when last < first) against the
// row width; stops with a message naming `what` otherwise.
void check_list_columns(int first_column, int last_column, int row_width, int list_unit,
                        std::string_view what);

// The format of an entry's echo line: layer-row-column form 1X,I6,3I7 (the
// entry's position and location), node form 1X,I8,5X,I8; then `values` G16.4.
const edit_format& list_entry_echo_format(bool node_form, int values);

// The 16-character form of an auxiliary name (cut or blank-padded).
std::string auxiliary_name_16(std::string_view name);

}  // namespace sim
