/*
 * Reads a list of entries, one line each, into consecutive rows of a float array. Both public
 * readers pack their arguments into a list_request and share read_list, which checks the request,
 * has begin_list_input settle the source of the lines and the scale factor, and then loops over
 * the entries. begin_list_input returns with the first entry's line already read, so the loop
 * fetches a line only from the second entry on. An entry is converted, scaled, completed with its
 * auxiliary values, echoed if printing is on, and then checked against the grid.
 */
#include "simulator/utilities/list_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "simulator/utilities/array_control.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

// The form of a list: cells by layer, row and column, or by node.
enum class list_form { layer_row_column, node };

// Rows and columns count from 1. A row holds the location in columns 1-3, input values in 4 to r1,
// auxiliary values in r1+1 to r2, then the work columns, with r2 = row_width -
// trailing_work_columns and r1 = r2 - auxiliary_count. For a width of 8 with 1 work column and 2
// auxiliary values, r2 is 7 and r1 is 5: values go to 4-5, auxiliary values to 6-7, and column 8
// is not filled from the input. The spans and the label are views, so the caller's data must
// outlive the read.
struct list_request {
  list_form form;
  int entry_count;
  std::span<float> list_array;
  int first_row;
  int row_width;
  int row_capacity;
  int trailing_work_columns;
  int input_unit;
  int list_unit;
  std::string_view label;
  std::span<const std::string> auxiliary_names;
  int auxiliary_count;
  bool free_format;
  int ncol, nrow, nlay;  // node form: nodes in ncol
  // Inclusive range of row columns that the scale factor multiplies; a last column below the first
  // means that none is scaled.
  int first_scaled, last_scaled;
  bool print;
};

// Runs before any input is taken, because read_list indexes the array and the names without
// further bounds checks.
void check_request(const list_request& r) {
  const int r2 = r.row_width - r.trailing_work_columns;
  const int r1 = r2 - r.auxiliary_count;
  const std::string what = "LIST \"" + trimmed(r.label) + "\"";
  if (r.trailing_work_columns < 0 || r.auxiliary_count < 0 || r1 < 3 || r2 > r.row_width) {
    array_input_failure(r.list_unit, what + ": A ROW OF " + std::to_string(r.row_width) +
                                         " COLUMNS CANNOT HOLD THE LOCATION, " +
                                         std::to_string(r.auxiliary_count) +
                                         " AUXILIARY VALUES AND " +
                                         std::to_string(r.trailing_work_columns) +
                                         " WORK COLUMNS");
  }
  if (static_cast<std::size_t>(r.auxiliary_count) > r.auxiliary_names.size()) {
    array_input_failure(r.list_unit, what + ": " + std::to_string(r.auxiliary_count) +
                                         " AUXILIARY VALUES BUT ONLY " +
                                         std::to_string(r.auxiliary_names.size()) +
                                         " AUXILIARY NAMES");
  }
  // Only the values before the auxiliary ones count here, since auxiliary values are read
  // free-form in either layout. The limit bounds the field numbers that fixed_field is asked for.
  if (!r.free_format && r1 - 3 > LIST_FIXED_VALUE_FIELDS) {
    array_input_failure(r.list_unit, what + ": THE FIXED LAYOUT HOLDS AT MOST " +
                                         std::to_string(LIST_FIXED_VALUE_FIELDS) +
                                         " VALUES, BUT " + std::to_string(r1 - 3) +
                                         " ARE TO BE READ; USE FREE FORMAT");
  }
  // A negative entry count is passed as 0, which checks the array's size but no row range.
  check_list_rows(r.list_array, r.row_width, r.row_capacity, r.first_row,
                  std::max(r.entry_count, 0), r.list_unit, what);
  check_list_columns(r.first_scaled, r.last_scaled, r.row_width, r.list_unit,
                     what + ": THE SCALED COLUMNS");
}

// A fixed field of the line (columns from 1), converted; a field that is not
// a number stops with the line quoted.
template <class T>
T fixed_field(const std::string& line, int field, int unit, const list_request& r) {
  // Fields count from 0 and are ten columns wide: field 2 is columns 21-30. The message below adds
  // 1 to the field number to match.
  const std::string_view text = std::string_view(line).substr(static_cast<std::size_t>(field) * 10, 10);
  T value{};
  bool ok;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    // An all-blank field converts to 0 and is no error here; a blank location is caught later by
    // the grid check, as 0 is below every lower bound.
    ok = parse_integer_field(text, value);
  } else {
    ok = parse_real_field(text, value);
  }
  if (!ok) {
    // The offending line is echoed only when the list file can take it, so that reporting the
    // error does not itself fail on a closed unit.
    if (r.list_unit > 0 && unit_is_open(r.list_unit)) write_record(r.list_unit, " " + line);
    array_input_failure(r.list_unit, "ERROR READING FIXED-FORMAT FIELD " + std::to_string(field + 1) +
                                         " (COLUMNS " + std::to_string(field * 10 + 1) + "-" +
                                         std::to_string(field * 10 + 10) + ") OF A LINE OF THE LIST \"" +
                                         trimmed(r.label) + "\" ON " + describe_unit(unit));
  }
  return value;
}

}  // namespace

// Reads the next record of `unit` into a fresh 200-column line; the end of
// the file is an input error naming the unit and the list.
void read_list_line(int unit, std::string& line, int list_unit, std::string_view label) {
  line.assign(LIST_LINE_LENGTH, ' ');
  if (!read_fixed_record(unit, line, list_unit)) {
    array_input_failure(list_unit, "END OF FILE ON " + describe_unit(unit) +
                                       " WHILE READING THE LIST \"" + trimmed(label) + "\"");
  }
}

namespace {

// The unit named by "EXTERNAL" must be an open text unit other than the list
// file.
void check_external_unit(int unit, int list_unit, std::string_view label) {
  // The order of the tests matters: the file form is asked for only once the unit is known to be
  // open. An empty reason means the unit is accepted.
  std::string why;
  if (unit <= 0) {
    why = "IS NOT A VALID UNIT NUMBER";
  } else if (unit == list_unit) {
    why = "IS THE LIST FILE, WHICH THE SIMULATOR WRITES";
  } else if (!unit_is_open(unit)) {
    why = "IS NOT OPEN";
  } else if (unit_file_form(unit) != unit_form::formatted) {
    why = "IS A BINARY FILE";
  }
  if (!why.empty()) {
    array_input_failure(list_unit, "LIST \"" + trimmed(label) + "\": EXTERNAL UNIT " +
                                         std::to_string(unit) + " " + why);
  }
}

}  // namespace

// Consumes the optional control lines ahead of a list: at most one that redirects the input, then
// at most one with a scale factor. A line that starts with neither keyword is itself the first
// entry and is returned in the result. When opened_file is true in the result, the caller has to
// close OPEN_CLOSE_UNIT.
list_opening begin_list_input(int input_unit, int out, std::string_view label, bool print,
                              int first_scaled, int last_scaled) {
  int unit = input_unit;
  bool opened_file = false;
  std::string line;
  read_list_line(unit, line, out, label);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f, factor = 1.0f;
  // Modes 0 and 1 are used for words, taken from start to end; mode 2 leaves its number in integer
  // and mode 3 in real. The lambda captures unit by reference, so words parsed after a redirection
  // are reported against the new unit.
  auto next_word = [&](int mode) { PARSE_NEXT_WORD(line, column, start, end, mode, integer, real, out, unit); };

  next_word(1);
  // Copied out now because the next call of next_word moves start and end.
  const std::string keyword = word_text(line, start, end);
  if (keyword == LIST_OPTION_EXTERNAL) {
    next_word(2);
    check_external_unit(integer, out, label);
    unit = integer;
    if (print) write_formatted(out, "(1X,'Reading list on unit ',I4)", {unit});
    // Replaces the keyword line with the first line of the named unit; from here on input_unit is
    // not read again for this list.
    read_list_line(unit, line, out, label);
  } else if (keyword == LIST_OPTION_OPEN_CLOSE) {
    next_word(0);
    const std::string file_name = word_text(line, start, end);
    if (print) {
      std::string padded = file_name;
      padded.resize(LIST_LINE_LENGTH, ' ');
      write_formatted(out, "(1X,/1X,'OPENING FILE ON UNIT ',I4,':',/1X,A)", {OPEN_CLOSE_UNIT, padded});
    }
    // try_open_unit returns the reason for a failure, or an empty text on success; opened_file is
    // set only after success, so that it stands for a file that needs closing.
    const std::string why = try_open_unit(OPEN_CLOSE_UNIT, file_name, unit_form::formatted,
                                          unit_status::old_file, unit_action::read);
    if (!why.empty()) {
      array_input_failure(out, "LIST \"" + trimmed(label) + "\": CANNOT OPEN FILE \"" +
                                   file_name + "\": " + why);
    }
    opened_file = true;
    unit = OPEN_CLOSE_UNIT;
    read_list_line(unit, line, out, label);
  }

  // The scan restarts at column 1, since the line may be a new one from another unit or the
  // original one whose first word was not a redirection.
  column = 1;
  next_word(1);
  if (word_text(line, start, end) == LIST_OPTION_SFAC) {
    next_word(3);
    factor = real;
    if (print) {
      write_formatted(out, "(1X,'LIST SCALING FACTOR=',1P,G12.5)", {factor});
      if (first_scaled == last_scaled) {
        write_formatted(out, "(1X,'(THE SCALE FACTOR WAS APPLIED TO FIELD',I2,')')", {first_scaled});
      } else {
        write_formatted(out, "(1X,'(THE SCALE FACTOR WAS APPLIED TO FIELDS',I2,'-',I2,')')",
                        {first_scaled, last_scaled});
      }
    }
    // The scale factor has a line of its own, so the first entry is on the next one.
    read_list_line(unit, line, out, label);
  }

  return {unit, opened_file, factor, std::move(line)};
}

// Builds the echo layout: the entry number, the location and then the values. Three values in cell
// form give "(1X,I6,I7,I7,I7,3G16.4)"; with no values the repeated group is left out. The returned
// reference stays valid after the local text is gone because cached_format keeps its formats for
// the whole run.
const edit_format& list_entry_echo_format(bool node_form, int values) {
  std::string text = node_form ? "(1X,I8,5X,I8" : "(1X,I6,I7,I7,I7";
  if (values > 0) {
    text += ',';
    text += std::to_string(values);
    text += "G16.4";
  }
  text += ')';
  return cached_format(text);
}

namespace {

void read_list(const list_request& r) {
  // Leaves before begin_list_input, so an empty list takes no line from the input unit and prints
  // no heading.
  if (r.entry_count == 0) return;
  check_request(r);
  const int r2 = r.row_width - r.trailing_work_columns;
  const int r1 = r2 - r.auxiliary_count;
  const int out = r.list_unit;

  list_opening opening = begin_list_input(r.input_unit, out, r.label, r.print, r.first_scaled, r.last_scaled);
  const int unit = opening.unit;
  const bool opened_file = opening.opened_file;
  const float factor = opening.factor;
  std::string line = std::move(opening.line);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  auto next_word = [&](int mode) { PARSE_NEXT_WORD(line, column, start, end, mode, integer, real, out, unit); };

  if (r.print) {
    write_record(out, " ");
    PRINT_LIST_HEADING(out, r.label, r.auxiliary_names, r.auxiliary_count, r.auxiliary_count);
  }

  const bool node_form = r.form == list_form::node;
  // The echo covers columns 4 to r2, that is the input values and the auxiliary values together.
  const edit_format& echo = list_entry_echo_format(node_form, r2 - 3);
  for (int n = 1; n <= r.entry_count; ++n) {
    if (n > 1) read_list_line(unit, line, out, r.label);
    // Both first_row and n count from 1, hence the 2 subtracted: first_row 3 and n 2 give offset
    // 3, the fourth row. The cast makes the product with the row width a size_t one, so it is not
    // limited to the range of int.
    float* row = r.list_array.data() + static_cast<std::size_t>(r.first_row + n - 2) * r.row_width;
    // Node form fills only the first number, so its rows carry 1 in columns 2 and 3.
    int location[3] = {0, 1, 1};
    column = 1;
    if (r.free_format) {
      for (int k = 0; k < (node_form ? 1 : 3); ++k) {
        next_word(2);
        location[k] = integer;
      }
      for (int c = 4; c <= r1; ++c) {
        next_word(3);
        row[c - 1] = real;
      }
    } else {
      const int fields = node_form ? 1 : 3;
      for (int k = 0; k < fields; ++k) location[k] = fixed_field<std::int32_t>(line, k, unit, r);
      for (int c = 4; c <= r1; ++c) row[c - 1] = fixed_field<float>(line, fields + c - 4, unit, r);
      // Auxiliary values start right after the last fixed field. With r1 = 5, cell form has 3 + 2
      // fields and goes on at column 51; node form has 1 + 2 fields and goes on at column 31.
      column = node_form ? 10 * (r1 - 2) + 1 : 10 * r1 + 1;
    }
    // The row stores the location as floats, while the echo and the grid check below work on the
    // integers.
    for (int k = 0; k < 3; ++k) row[k] = static_cast<float>(location[k]);
    // Scaling comes before the auxiliary values are read, so the factor does not change them. The
    // loop also runs with the default factor of 1, so a value in a scaled column that is not
    // finite is refused even without a scale factor line.
    for (int c = r.first_scaled; c <= r.last_scaled; ++c) {
      row[c - 1] *= factor;
      // A scale factor may carry a value past the single-precision range.
      if (!std::isfinite(row[c - 1]))
        array_input_failure(out, "LIST \"" + trimmed(r.label) + "\": COLUMN " + std::to_string(c) + " OF ENTRY " +
                                     std::to_string(n) + " IS " + value_text(row[c - 1]) +
                                     " AFTER THE SCALE FACTOR " + value_text(factor) +
                                     "; AN INPUT VALUE MUST BE A FINITE NUMBER");
    }
    // Continues from where column stands: after the last free-format value, or at the position
    // computed for the fixed layout.
    for (int c = r1 + 1; c <= r2; ++c) {
      next_word(3);
      row[c - 1] = real;
    }
    // Echoed ahead of the grid check so that an entry with a bad location is visible in the list
    // file above the error. The values appear as stored, after scaling.
    if (r.print) {
      const std::span<const float> values(row + 3, static_cast<std::size_t>(r2 - 3));
      if (node_form) {
        write_formatted_values(out, echo, values, {n, location[0]});
      } else {
        write_formatted_values(out, echo, values, {n, location[0], location[1], location[2]});
      }
    }
    // Only the first location number out of range is reported, in the order layer, row, column. In
    // node form ncol holds the number of nodes.
    const char* problem = nullptr;
    if (node_form) {
      if (location[0] < 1 || location[0] > r.ncol) problem = " Node number in list is outside of the grid";
    } else if (location[0] < 1 || location[0] > r.nlay) {
      problem = " Layer number in list is outside of the grid";
    } else if (location[1] < 1 || location[1] > r.nrow) {
      problem = " Row number in list is outside of the grid";
    } else if (location[2] < 1 || location[2] > r.ncol) {
      problem = " Column number in list is outside of the grid";
    }
    if (problem) {
      // The file has to be closed here, because the close after the loop is not reached on this
      // path.
      if (opened_file) close_unit(OPEN_CLOSE_UNIT);
      report_records()
          .add_list({problem})
          .stop(out);
    }
  }
  // Closes only a file that this read opened; a unit named by the external option, like the input
  // unit, stays open.
  if (opened_file) close_read_input(OPEN_CLOSE_UNIT);
}

}  // namespace

// Cuts or pads the name to exactly AUXILIARY_NAME_LENGTH characters, so that headings line up.
std::string auxiliary_name_16(std::string_view name) {
  std::string out(name.substr(0, AUXILIARY_NAME_LENGTH));
  out.resize(AUXILIARY_NAME_LENGTH, ' ');
  return out;
}

void check_list_rows(std::span<const float> list_array, int row_width, int row_capacity,
                     int first_row, int count, int list_unit, std::string_view what) {
  // Computed in long long, as 100000 rows of 30000 values would already exceed a 32-bit int. A
  // negative capacity counts as 0 here and is refused by the test below.
  const long long needed = static_cast<long long>(row_width) * std::max(row_capacity, 0);
  std::string problem;
  if (row_width < 1 || row_capacity < 0 || needed > static_cast<long long>(list_array.size())) {
    problem = "THE LIST ARRAY OF " + std::to_string(list_array.size()) + " VALUES CANNOT HOLD " +
              std::to_string(row_capacity) + " ROWS OF " + std::to_string(row_width) + " VALUES";
  } else if (count > 0 && (first_row < 1 || static_cast<long long>(first_row) + count - 1 > row_capacity)) {
    // The last row is first_row + count - 1: 4 rows from row 3 end at row 6, which a capacity of 5
    // refuses. A count of 0 skips this test, whatever first_row is.
    problem = "ROWS " + std::to_string(first_row) + " TO " +
              std::to_string(static_cast<long long>(first_row) + count - 1) +
              " DO NOT FIT A LIST OF " + std::to_string(row_capacity) + " ROWS";
  }
  if (!problem.empty()) array_input_failure(list_unit, std::string(what) + ": " + problem);
}

void check_list_columns(int first_column, int last_column, int row_width, int list_unit,
                        std::string_view what) {
  // An empty range is valid and means no columns, so its bounds are not looked at.
  if (last_column < first_column) return;
  if (first_column < 1 || last_column > row_width) {
    array_input_failure(list_unit, std::string(what) + " " + std::to_string(first_column) + " TO " +
                                       std::to_string(last_column) + " LIE OUTSIDE A ROW OF " +
                                       std::to_string(row_width) + " COLUMNS");
  }
}

std::string list_heading_text(std::string_view label, std::span<const std::string> auxiliary_names,
                              int auxiliary_count) {
  std::string text(label.substr(0, LIST_HEADING_LENGTH));
  // Leaves nine blanks after the label, or fewer where the heading's length limit is reached: a
  // label of 20 characters fills 29 columns if the limit allows it.
  text.resize(std::min<std::size_t>(label.size() + 9, LIST_HEADING_LENGTH), ' ');
  // Bounds the count by the names present and treats a negative one as 0, since this function may
  // be called without check_request.
  const int count = std::min<int>(std::max(auxiliary_count, 0), static_cast<int>(auxiliary_names.size()));
  for (int k = 0; k < count; ++k) {
    // Names are added whole or not at all; as all have the same width, none after the first that
    // fails to fit could fit either.
    if (text.size() + AUXILIARY_NAME_LENGTH > LIST_HEADING_LENGTH) break;
    text += auxiliary_name_16(auxiliary_names[static_cast<std::size_t>(k)]);
  }
  return text;
}

void PRINT_LIST_HEADING(int list_unit, std::string_view label,
                        std::span<const std::string> auxiliary_names, int /*auxiliary_capacity*/,
                        int auxiliary_count) {
  const std::string text = list_heading_text(label, auxiliary_names, auxiliary_count);
  write_formatted(list_unit, "(1X,A)", {text});
  // The rule is as long as the heading text with its padding blanks, so it can extend past the
  // last visible character.
  write_formatted(list_unit, "(1X,A)", {std::string(text.size(), '-')});
}

// The two flags are read differently: any nonzero free_format_flag selects free format, but only a
// print_flag of exactly 1 turns printing on. The unnamed capacity argument is ignored;
// auxiliary_count alone sets how many auxiliary values are read.
void READ_LIST_LAYER_ROW_COLUMN(int entry_count, std::span<float> list_array, int first_row,
                                int row_width, int row_capacity, int trailing_work_columns,
                                int input_unit, int list_unit, std::string_view label,
                                std::span<const std::string> auxiliary_names,
                                int /*auxiliary_capacity*/, int auxiliary_count,
                                int free_format_flag, int ncol, int nrow, int nlay,
                                int first_scaled_column, int last_scaled_column, int print_flag) {
  read_list({list_form::layer_row_column, entry_count, list_array, first_row, row_width,
             row_capacity, trailing_work_columns, input_unit, list_unit, label, auxiliary_names,
             auxiliary_count, free_format_flag != 0, ncol, nrow, nlay, first_scaled_column,
             last_scaled_column, print_flag == 1});
}

void READ_LIST_NODE(int entry_count, std::span<float> list_array, int first_row, int row_width,
                    int row_capacity, int trailing_work_columns, int input_unit, int list_unit,
                    std::string_view label, std::span<const std::string> auxiliary_names,
                    int /*auxiliary_capacity*/, int auxiliary_count, int free_format_flag, int nodes,
                    int first_scaled_column, int last_scaled_column, int print_flag) {
  // The number of nodes travels in the ncol position; the two ones fill nrow and nlay, which node
  // form does not check. The braces initialize list_request by position, so this order must follow
  // its fields.
  read_list({list_form::node, entry_count, list_array, first_row, row_width, row_capacity,
             trailing_work_columns, input_unit, list_unit, label, auxiliary_names, auxiliary_count,
             free_format_flag != 0, nodes, 1, 1, first_scaled_column, last_scaled_column,
             print_flag == 1});
}

}  // namespace sim
