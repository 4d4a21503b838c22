/*
 * Reads the input arrays of the model: layers, one-dimensional arrays and values per connection. A
 * reader decodes the control record, fills the array from a constant, a binary unit or text lines,
 * records where the values came from, closes the source, applies the multiplier, checks the result
 * and echoes it; binary one-dimensional arrays skip multiplier and echo. Connection readers check
 * the row pointer against the global connectivity, read through the one-dimensional readers and
 * then spread the values over the pairs. The reads share one line log and the position of the last
 * control record, so one array must be finished before the next begins.
 */
#include "simulator/utilities/array_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

template <class T>
constexpr bool is_integer_array = std::is_same_v<T, std::int32_t>;

template <class T>
constexpr array_value_kind value_kind = is_integer_array<T> ? array_value_kind::integer
                                                            : array_value_kind::real;

// The constant or multiplier of a record as the array's type: the double
// readers widen the single-precision value.
template <class T>
T record_value(const array_control_record& record) {
  if constexpr (is_integer_array<T>) {
    return record.integer_multiplier;
  } else {
    return static_cast<T>(record.multiplier);
  }
}

template <class T>
void apply_multiplier(std::span<T> values, const array_control_record& record,
                      std::string_view name, int list_unit) {
  const T factor = record_value<T>(record);
  if (factor == T{}) return;  // a multiplier of 0 leaves the values as read
  if constexpr (is_integer_array<T>) {
    // An integer product beyond 32 bits is an input error, not a wrap-around.
    for (T& v : values) {
      // The 64-bit product of two 32-bit numbers cannot overflow, so the test sees the true value:
      // 100000 times 30000 is 3000000000, above 2147483647, and stops the run.
      const long long product = static_cast<long long>(v) * factor;
      if (product < INT32_MIN || product > INT32_MAX) {
        array_input_failure(list_unit, "ARRAY \"" + array_name_24(name) + "\": " +
                                           std::to_string(v) + " TIMES THE MULTIPLIER " +
                                           std::to_string(factor) +
                                           " DOES NOT FIT A 32-BIT INTEGER");
      }
      v = static_cast<T>(product);
    }
  } else {
    // A single-precision product can become infinite here without a stop; require_finite_values,
    // which has to run afterwards, catches it.
    for (T& v : values) v *= factor;
  }
}

// Values of real arrays are finite: a binary record may hold anything, and a
// multiplier may carry a product past the single-precision range.
template <class T>
void require_finite_values(std::span<const T> values, const array_control_record& record, std::string_view name,
                           int list_unit) {
  if constexpr (!is_integer_array<T>) {
    if (all_figures_finite(values)) return;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isfinite(values[i])) continue;
      // The multiplier is mentioned for text sources only, and not when it is 0 (not applied) or 1
      // (no change).
      const std::string product =
          record.source_unit > 0 && record_value<T>(record) != T{} && record_value<T>(record) != T{1}
              ? " (THE VALUE READ TIMES THE MULTIPLIER " + value_text(static_cast<double>(record.multiplier)) + ")"
              : std::string();
      // The stop names the line that holds the value.
      read_position held_at;
      // The search goes by the address of the value, so it finds a line only after remember_values
      // has registered this very storage. The scope object below must still be alive when the
      // failure call stops the run.
      const bool known = array_value_position_of(&values[i], held_at);
      const stop_origin_scope origin(known ? &held_at : nullptr);
      array_input_failure(list_unit, "ARRAY \"" + array_name_24(name) + "\": VALUE " + std::to_string(i + 1) +
                                         " IS " + value_text(static_cast<double>(values[i])) + product +
                                         "; AN INPUT VALUE MUST BE A FINITE NUMBER");
    }
  } else {
    static_cast<void>(values);
    static_cast<void>(record);
    static_cast<void>(name);
    static_cast<void>(list_unit);
  }
}

// The first `count` elements of the caller's array, or a stop when it is
// shorter.
template <class T>
std::span<T> target(std::span<T> array, long long count, std::string_view name, int list_unit) {
  // Both readers run this before the control record is read, so a refused array consumes no input.
  // A longer array is accepted: the elements past count keep their values.
  if (count < 0 || static_cast<unsigned long long>(count) > array.size()) {
    array_input_failure(list_unit, "ARRAY \"" + array_name_24(name) + "\": " +
                                       std::to_string(count) + " VALUES ARE TO BE READ INTO " +
                                       std::to_string(array.size()) + " ELEMENTS");
  }
  return array.first(static_cast<std::size_t>(count));
}

template <class T>
void read_binary_values(int unit, std::span<T> values) {
  if constexpr (is_integer_array<T>) {
    read_int32(unit, values);
  } else if constexpr (std::is_same_v<T, double>) {
    read_float64(unit, values);
  } else {
    read_float32(unit, values);
  }
}

// Reads the head-save header in front of binary values and checks that it
// describes the values the caller wants: `rows` x `columns` in the layer
// form (any shape of as many values for a one-dimensional array), or a node
// range of as many values in the node form.
void read_checked_header(int unit, bool double_times, int rows, int columns, bool any_shape,
                         std::string_view name, int list_unit) {
  const head_record_header h = read_head_record_header(unit, double_times);
  const long long wanted = static_cast<long long>(rows) * columns;
  // A one-dimensional array of 200 values takes a header of 10 by 20 as well as one of 200 by 1; a
  // layer needs its exact columns and rows.
  const bool layer_form =
      (h.ncol == columns && h.nrow == rows) ||
      (any_shape && h.ncol >= 0 && h.nrow >= 0 && static_cast<long long>(h.ncol) * h.nrow == wanted);
  // In the node form NCOL holds the first node and NROW the last: 101 and 300 stand for 200
  // values. It is accepted only where rows or columns is 1, and the 64-bit arithmetic keeps odd
  // header numbers from overflowing.
  const bool node_form = h.ncol >= 1 && static_cast<long long>(h.nrow) - h.ncol + 1 == wanted &&
                         (rows == 1 || columns == 1);
  if (!layer_form && !node_form) {
    array_input_failure(list_unit,
                        "ARRAY \"" + array_name_24(name) + "\": THE BINARY HEADER ON " +
                            describe_unit(unit) + " GIVES NCOL = " + std::to_string(h.ncol) +
                            " AND NROW = " + std::to_string(h.nrow) + ", BUT " +
                            std::to_string(columns) + " COLUMNS AND " + std::to_string(rows) +
                            " ROWS ARE TO BE READ");
  }
}

// One read of text values: free-form or with the record's format; the
// lines where the values begin go to `log`.
template <class T>
void read_text_values(int unit, std::span<T> values, const array_control_record& record, value_line_log& log) {
  // Clears the target first, so that an element the read leaves alone is 0 and not what the
  // caller's array held before.
  std::fill(values.begin(), values.end(), T{});
  if (record.free_format()) {
    read_list_values(unit, values, &log);
  } else {
    std::string_view text(record.format_text);
    // Drops the padding blanks of the format text. For an all-blank text find_last_not_of gives
    // npos, and npos + 1 wraps to 0, which leaves an empty format.
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    read_formatted_values(unit, cached_format(text), values, {}, &log);
  }
}

// The lines of the array being read: one log, cleared for each array, so
// that its runs keep their room from one array to the next.
value_line_log& array_log() {
  // The static lives in a plain function, so float, double and integer reads share it; a second
  // read started inside another would clear the lines of the first.
  static value_line_log log;
  return log;
}

// The array just read: where its values came from (empty for a constant or
// binary array, whose values no line holds). Only text values are looked up
// by where they are held: right after the read of a constant the line read
// last is its control record already, and of a binary array its file.
template <class T>
void remember_values(std::span<const T> values, const read_position& values_from, const value_line_log& log) {
  // An empty file name is the mark for a constant or binary array. The last control position is
  // taken as this array's own, so this must run before any other control record is read.
  const bool text = !values_from.file.empty();
  remember_array_lines(last_array_control_position(), values_from, log, text ? values.data() : nullptr, sizeof(T),
                       values.size());
}

// "1X, /, 1X, name, ' =', value[, ' FOR LAYER', I4]": the echo of a constant.
template <class T>
void echo_constant(int list_unit, const std::string& name24, const array_control_record& record,
                   int layer, const char* integer_edit) {
  const std::string value = is_integer_array<T> ? std::string(integer_edit) : "1P,G14.6";
  const std::string tail = layer > 0 ? ",' FOR LAYER',I4)" : ")";
  // For a real array in layer 3 the text becomes (1X,/,1X,A,' =',1P,G14.6,' FOR LAYER',I4). The
  // item lists below have to match it: the layer is passed only when the tail asks for it.
  const edit_format& format = cached_format("(1X,/,1X,A,' ='," + value + tail);
  const format_item constant = is_integer_array<T> ? format_item(record.integer_multiplier)
                                                   : format_item(record.multiplier);
  if (layer > 0) {
    const format_item items[] = {name24, constant, layer};
    write_formatted(list_unit, format, items);
  } else {
    const format_item items[] = {name24, constant};
    write_formatted(list_unit, format, items);
  }
}

// The lines in front of values read from a unit: the name with the layer,
// the cross section or nothing, then the unit (and the format of a text read).
void echo_source(int list_unit, const std::string& name24, int layer, int unit,
                 const array_control_record* text_format, int name_indent) {
  // The items must follow the order of the edit descriptors: name, layer number if above 0, unit,
  // and the format text of a text read. A cross section adds words but no item.
  std::string format = "(1X,/,/,/," + std::to_string(name_indent) + "X,A";
  if (layer > 0) format += ",' FOR LAYER',I4";
  if (layer < 0) format += ",' FOR CROSS SECTION'";
  format += text_format ? ",/,1X,'READING ON UNIT ',I4,' WITH FORMAT: ',A)"
                        : ",/,1X,'READING BINARY ON UNIT ',I4)";
  std::vector<format_item> items{name24};
  if (layer > 0) items.emplace_back(layer);
  items.emplace_back(unit);
  if (text_format) items.emplace_back(text_format->format_text);
  write_formatted(list_unit, cached_format(format), items);
}

// The integer layer echo: column numbers, then each row's values n a line.
void echo_integer_layer(std::span<const std::int32_t> values, int rows, int columns,
                        int print_code, int list_unit) {
  struct layout {
    int per_line, width;
  };
  static constexpr layout layouts[] = {{10, 11}, {60, 1}, {40, 2}, {30, 3}, {25, 4},
                                       {20, 5},  {10, 11}, {25, 2}, {15, 4}, {10, 6}};
  // Codes 1 to 9 pick their own entry, code 5 for example 20 values of I5; any other code, 0
  // included, gives ten values of I11.
  const layout l = layouts[(print_code >= 1 && print_code <= 9) ? print_code : 6];
  // With 4 leading blanks and width + 1 characters a column, each number ends right above the last
  // digit of its values: the row format puts 5 characters in front and 1X before every value.
  PRINT_COLUMN_NUMBERS(1, columns, 4, l.per_line, l.width + 1, list_unit);
  const std::string group =
      std::to_string(l.per_line) + "(1X,I" + std::to_string(l.width) + ")";
  // The last group repeats for the rest of a long row; its 5 blanks equal the width of 1X, I3 and
  // 1X, so wrapped values stay in their columns.
  const edit_format& format = cached_format("(1X,I3,1X," + group + ":/(5X," + group + "))");
  for (int row = 1; row <= rows; ++row) {
    write_formatted_values(list_unit, format,
                           values.subspan(static_cast<std::size_t>(row - 1) * columns,
                                          static_cast<std::size_t>(columns)),
                           {row});
  }
}

// The one-dimensional echo without heading: `per_line` values a line.
template <class T>
void echo_values(std::span<const T> values, int print_code, int list_unit) {
  // Code 0 puts more values on a line than the other codes; the caller leaves out negative codes.
  // Each line is a separate write, so 23 integers under code 0 come out as lines of 20 and 3.
  std::size_t per_line;
  std::string line_format;
  if constexpr (is_integer_array<T>) {
    per_line = print_code == 0 ? 20 : 8;
    line_format = "(" + std::to_string(per_line) + "(1X,I9))";
  } else {
    per_line = print_code == 0 ? 10 : 5;
    line_format = "(1X,1P,G12.5," + std::to_string(per_line - 1) + "(1X,G12.5))";
  }
  const edit_format& format = cached_format(line_format);
  for (std::size_t first = 0; first < values.size(); first += per_line) {
    write_formatted_values(list_unit, format,
                           values.subspan(first, std::min(per_line, values.size() - first)));
  }
}

template <class T>
void read_layer(std::span<T> array, std::string_view name, int rows, int columns, int layer,
                int input_unit, int list_unit) {
  // Tested one by one because the product alone would hide it: -2 rows by -3 columns give 6 values
  // and could pass the size check.
  if (rows < 0 || columns < 0) {
    array_input_failure(list_unit, "ARRAY \"" + array_name_24(name) + "\": " +
                                       std::to_string(rows) + " ROWS AND " +
                                       std::to_string(columns) + " COLUMNS CANNOT BE READ");
  }
  std::span<T> values = target(array, static_cast<long long>(rows) * columns, name, list_unit);
  const std::string name24 = array_name_24(name);
  array_control_record record = read_array_control_record(
      name, layer, input_unit, list_unit, array_reader_kind::layer, value_kind<T>);
  array_source_guard guard(record);

  value_line_log& log = array_log();
  log.clear();
  read_position values_from;
  // For unit 0 the multiplier field is itself the constant. It is echoed whatever the print code
  // says, and values_from stays empty because no text line holds the values.
  if (record.source_unit == 0) {
    std::fill(values.begin(), values.end(), record_value<T>(record));
    remember_values(std::span<const T>(values), values_from, log);
    echo_constant<T>(list_unit, name24, record, layer, "I15");
    return;
  }
  if (record.source_unit < 0) {
    const int unit = -record.source_unit;
    // An integer array's name is indented by 11 for any layer number; a real or double one by 11
    // for a layer and by 1 otherwise.
    const int indent = (is_integer_array<T> && layer <= 0) || layer > 0 ? 11 : 1;
    echo_source(list_unit, name24, layer, unit, nullptr, indent);
    if constexpr (!is_integer_array<T>) {
      read_checked_header(unit, std::is_same_v<T, double>, rows, columns, false, name, list_unit);
    }
    read_binary_values(unit, values);
  } else {
    const int unit = record.source_unit;
    echo_source(list_unit, name24, layer, unit, &record, 11);
    // This has to be the position in front of the first value line; after the loop the unit has
    // moved on.
    values_from = unit_read_position(unit);
    for (int row = 0; row < rows; ++row) {
      read_text_values(unit,
                       values.subspan(static_cast<std::size_t>(row) * columns,
                                      static_cast<std::size_t>(columns)),
                       record, log);
    }
  }
  // The order matters: the lines are registered before the finite check, which looks them up, and
  // the multiplier is applied before that check, so that an overflowed product is caught.
  remember_values(std::span<const T>(values), values_from, log);
  close_read_array_source(record);
  apply_multiplier(values, record, name, list_unit);
  require_finite_values(std::span<const T>(values), record, name, list_unit);
  if (record.print_code < 0) return;
  if constexpr (is_integer_array<T>) {
    echo_integer_layer(values, rows, columns, record.print_code, list_unit);
  } else if constexpr (std::is_same_v<T, double>) {
    // Layer 0 keeps page break and heading out of the echo; the name then serves only for the
    // message on a value that is not finite.
    PRINT_ARRAY_DOUBLE_WRAP(values, name24, 0, 0, columns, rows, 0, record.print_code, list_unit);
  } else {
    PRINT_ARRAY_REAL_WRAP(values, name24, 0, 0, columns, rows, 0, record.print_code, list_unit);
  }
}

template <class T>
void read_1d(std::span<T> array, std::string_view name, int count, int layer, int input_unit,
             int list_unit) {
  std::span<T> values = target(array, count, name, list_unit);
  const std::string name24 = array_name_24(name);
  array_control_record record = read_array_control_record(
      name, 0, input_unit, list_unit, array_reader_kind::one_dimensional, value_kind<T>);
  array_source_guard guard(record);

  value_line_log& log = array_log();
  log.clear();
  read_position values_from;
  // The integer reader has no binary form: a negative unit is a constant.
  if (record.source_unit == 0 || (is_integer_array<T> && record.source_unit < 0)) {
    // For an integer array with a negative unit the multiplier field serves as the constant: unit
    // -5 with 7 fills the array with 7.
    std::fill(values.begin(), values.end(), record_value<T>(record));
    remember_values(std::span<const T>(values), values_from, log);
    echo_constant<T>(list_unit, name24, record, layer, "I10");
    return;
  }
  if (record.source_unit < 0) {
    const int unit = -record.source_unit;
    echo_source(list_unit, name24, layer, unit, nullptr, layer > 0 ? 11 : 1);
    read_checked_header(unit, false, 1, count, true, name, list_unit);
    read_binary_values(unit, values);
    remember_values(std::span<const T>(values), values_from, log);
    close_read_array_source(record);
    require_finite_values(std::span<const T>(values), record, name, list_unit);
    return;  // binary values are stored as read
  }
  echo_source(list_unit, name24, layer, record.source_unit, &record, 11);
  values_from = unit_read_position(record.source_unit);
  // Unlike a layer, the whole array is one read, so there is no fresh start at the end of a row.
  read_text_values(record.source_unit, values, record, log);
  remember_values(std::span<const T>(values), values_from, log);
  close_read_array_source(record);
  apply_multiplier(values, record, name, list_unit);
  require_finite_values(std::span<const T>(values), record, name, list_unit);
  if (record.print_code >= 0) echo_values<T>(values, record.print_code, list_unit);
}

// ---- connection arrays ------------------------------------------------------

// Checks the model's connectivity and the input's row pointer against each
// other before any of them is used as an index: the input rows must be the
// leading part of the model rows, within `input_count` positions.
void check_input_layout(std::span<const std::int32_t> row_pointer, int input_count,
                        std::string_view name, int list_unit) {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  auto fail = [&](const std::string& why) {
    array_input_failure(list_unit, "CONNECTION ARRAY \"" + array_name_24(name) + "\": " + why);
  };
  // These sizes come first, since the loop below indexes IA up to NODES + 1, and the later walk
  // indexes JA and SYMMETRIC_INDEX with positions taken from IA. The failure call does not return,
  // so each test may rely on those before it.
  if (d.NODES < 0 || d.NODES > d.NEQS || !c.IA.allocated() ||
      c.IA.size() < static_cast<std::size_t>(d.NEQS) + 1 || c.JA.size() < static_cast<std::size_t>(d.NJA) ||
      c.SYMMETRIC_INDEX.size() < static_cast<std::size_t>(d.NJA)) {
    fail("THE MODEL'S CONNECTIVITY (IA, JA, SYMMETRIC_INDEX) IS NOT BUILT");
  }
  if (input_count < 0) fail("THE INPUT CONNECTION COUNT " + std::to_string(input_count) + " IS NEGATIVE");
  if (row_pointer.size() < static_cast<std::size_t>(d.NODES) + 1) {
    fail("THE INPUT ROW POINTER HOLDS " + std::to_string(row_pointer.size()) +
         " ENTRIES, NODES + 1 = " + std::to_string(d.NODES + 1) + " ARE NEEDED");
  }
  for (int n = 1; n <= d.NODES; ++n) {
    // The row pointer is a span indexed from 0 that holds positions counted from 1: entries 1 and
    // 4 mean that node 1 owns positions 1 to 3. An input row may be shorter than the model's row,
    // but not longer.
    const long long first = row_pointer[n - 1], next = row_pointer[n];
    const long long model_length = static_cast<long long>(c.IA(n + 1)) - c.IA(n);
    if (first < 1 || next < first || next > static_cast<long long>(input_count) + 1 ||
        next - first > model_length || c.IA(n) < 1 || c.IA(n + 1) > d.NJA + 1) {
      fail("THE INPUT ROW OF NODE " + std::to_string(n) + " (POSITIONS " + std::to_string(first) +
           " TO " + std::to_string(next - 1) + " OF " + std::to_string(input_count) +
           ") DOES NOT FIT THE MODEL'S ROW OF " + std::to_string(model_length) + " ENTRIES");
    }
  }
}

// Calls `store(pair, input_position)` for every off-diagonal entry of the
// input rows (input positions from 0), after checking the pair number and
// the partner node.
template <class Store>
void for_each_input_connection(std::span<const std::int32_t> row_pointer, std::string_view name,
                               int list_unit, Store store) {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  // Entry j of an input row is entry j of the model row: the input gives only the row lengths, and
  // the partner node comes from JA. A connection can show up in the rows of both its nodes, so
  // callers tell the two entries apart by m > n.
  for (int n = 1; n <= d.NODES; ++n) {
    const int length = row_pointer[n] - row_pointer[n - 1];
    for (int j = 0; j < length; ++j) {
      const int position = c.IA(n) + j;
      const int m = c.JA(position);
      if (m == n) continue;
      const int pair = c.SYMMETRIC_INDEX(position);
      if (m < 1 || m > d.NEQS || pair < 1 || pair > d.NJAS) {
        array_input_failure(list_unit, "CONNECTION ARRAY \"" + array_name_24(name) +
                                           "\": POSITION " + std::to_string(position) +
                                           " OF NODE " + std::to_string(n) + " HAS NODE " +
                                           std::to_string(m) + " AND PAIR NUMBER " +
                                           std::to_string(pair) + ", OUTSIDE THE MODEL");
      }
      // Pair numbers count from 1 and the input index from 0: in a row that begins at position 4,
      // entry j = 2 is index 4 - 1 + 2 = 5.
      store(n, m, pair, static_cast<std::size_t>(row_pointer[n - 1] - 1 + j));
    }
  }
}

template <class T>
void check_pair_array(std::span<T> per_pair, std::string_view name, int list_unit) {
  // Pair numbers can reach NJAS even when the input lists fewer pairs, so the full length is
  // needed.
  if (per_pair.size() < static_cast<std::size_t>(global_dimensions.NJAS)) {
    array_input_failure(list_unit, "CONNECTION ARRAY \"" + array_name_24(name) + "\" HOLDS " +
                                       std::to_string(per_pair.size()) + " VALUES, NJAS = " +
                                       std::to_string(global_dimensions.NJAS) + " ARE NEEDED");
  }
}

template <class T>
void read_1d_of(std::span<T> values, std::string_view name, int count, int layer, int input_unit,
                int list_unit) {
  if constexpr (is_integer_array<T>) {
    READ_ARRAY_INTEGER_1D(values, name, count, layer, input_unit, list_unit);
  } else {
    READ_ARRAY_REAL_1D(values, name, count, layer, input_unit, list_unit);
  }
}

// Flag 1 with an input count of NJA reads one value per pair straight into the result. Any other
// flag reads one value per input position, and flag 1 with a different count reads one value per
// pair of the input rows. In the last two cases, pairs that the input rows do not list keep what
// the caller put there.
template <class T>
void read_connection_array(std::span<T> per_pair, std::span<const std::int32_t> row_pointer,
                           std::string_view name, int input_count, int input_unit, int list_unit,
                           int symmetric_flag) {
  const global_dimensions_record& d = global_dimensions;
  check_input_layout(row_pointer, input_count, name, list_unit);
  check_pair_array(per_pair, name, list_unit);

  if (symmetric_flag == 1 && input_count == d.NJA) {
    read_1d_of(per_pair, name, d.NJAS, 0, input_unit, list_unit);
    remember_connection_layout(last_array_control_position(), connection_layout::per_pair, row_pointer);
    return;
  }
  if (symmetric_flag != 1) {
    // The buffer is gone after the return, so a later check on per_pair finds its line through the
    // control position and the layout stored below, which must be set before another array is
    // read.
    std::vector<T> input(static_cast<std::size_t>(input_count));
    read_1d_of(std::span<T>(input), name, input_count, 0, input_unit, list_unit);
    remember_connection_layout(last_array_control_position(), connection_layout::per_position, row_pointer);
    for_each_input_connection(row_pointer, name, list_unit,
                              [&](int n, int m, int pair, std::size_t position) {
                                // Each pair takes the value of its upper entry; values on the
                                // diagonal and on lower entries are read and dropped.
                                if (m > n) per_pair[static_cast<std::size_t>(pair - 1)] = input[position];
                              });
    return;
  }
  // One value per pair of the input's own layout, in the order its rows list
  // them: the pairs of the rows' upper entries.
  int input_pairs = 0;
  for_each_input_connection(row_pointer, name, list_unit,
                            [&](int n, int m, int, std::size_t) { input_pairs += m > n; });
  // Takes away one diagonal per node and halves the rest. Three nodes in a chain have 2 + 3 + 2 =
  // 7 positions, so (7 - 3) / 2 = 2 values, which must equal the 2 upper entries counted above.
  const int count = (input_count - d.NODES) / 2;
  if (count != input_pairs) {
    array_input_failure(list_unit, "CONNECTION ARRAY \"" + array_name_24(name) + "\": " +
                                       std::to_string(count) +
                                       " VALUES ARE GIVEN ONCE PER PAIR, BUT THE INPUT ROWS LIST " +
                                       std::to_string(input_pairs) + " PAIRS");
  }
  std::vector<T> input(static_cast<std::size_t>(count));
  read_1d_of(std::span<T>(input), name, count, 0, input_unit, list_unit);
  remember_connection_layout(last_array_control_position(), connection_layout::per_input_pair, row_pointer);
  // This walk visits the entries in the same order as the counting one, so value k goes to the
  // k-th upper entry and next ends exactly at the size of input.
  std::size_t next = 0;
  for_each_input_connection(row_pointer, name, list_unit,
                            [&](int n, int m, int pair, std::size_t) {
                              if (m > n) per_pair[static_cast<std::size_t>(pair - 1)] = input[next++];
                            });
}

}  // namespace

void READ_ARRAY_REAL_LAYER(std::span<float> array, std::string_view name, int rows, int columns,
                           int layer, int input_unit, int list_unit) {
  read_layer(array, name, rows, columns, layer, input_unit, list_unit);
}
void READ_ARRAY_INTEGER_LAYER(std::span<std::int32_t> array, std::string_view name, int rows,
                              int columns, int layer, int input_unit, int list_unit) {
  read_layer(array, name, rows, columns, layer, input_unit, list_unit);
}
void READ_ARRAY_DOUBLE_LAYER(std::span<double> array, std::string_view name, int rows,
                             int columns, int layer, int input_unit, int list_unit) {
  read_layer(array, name, rows, columns, layer, input_unit, list_unit);
}

void READ_ARRAY_REAL_1D(std::span<float> array, std::string_view name, int count, int layer,
                        int input_unit, int list_unit) {
  read_1d(array, name, count, layer, input_unit, list_unit);
}
void READ_ARRAY_INTEGER_1D(std::span<std::int32_t> array, std::string_view name, int count,
                           int layer, int input_unit, int list_unit) {
  read_1d(array, name, count, layer, input_unit, list_unit);
}
void READ_ARRAY_DOUBLE_1D(std::span<double> array, std::string_view name, int count, int layer,
                          int input_unit, int list_unit) {
  read_1d(array, name, count, layer, input_unit, list_unit);
}

void READ_CONNECTION_ARRAY_REAL(std::span<float> per_pair,
                                std::span<const std::int32_t> input_row_pointer,
                                std::string_view name, int input_count, int input_unit,
                                int list_unit, int symmetric_flag) {
  read_connection_array(per_pair, input_row_pointer, name, input_count, input_unit, list_unit,
                        symmetric_flag);
}

void READ_CONNECTION_ARRAY_INTEGER(std::span<std::int32_t> per_pair,
                                   std::span<const std::int32_t> input_row_pointer,
                                   std::string_view name, int input_count, int input_unit,
                                   int list_unit, int symmetric_flag) {
  read_connection_array(per_pair, input_row_pointer, name, input_count, input_unit, list_unit,
                        symmetric_flag);
}

void READ_CONNECTION_ARRAY_REAL_SYMMETRIC(std::span<float> upper, std::span<float> lower,
                                          std::string_view name,
                                          std::span<const std::int32_t> input_row_pointer,
                                          int input_count, int input_unit, int list_unit) {
  if (input_count > global_dimensions.NJA) {
    array_input_failure(list_unit, "CONNECTION ARRAY \"" + array_name_24(name) + "\": " +
                                       std::to_string(input_count) +
                                       " INPUT CONNECTIONS EXCEED NJA = " +
                                       std::to_string(global_dimensions.NJA));
  }
  check_input_layout(input_row_pointer, input_count, name, list_unit);
  check_pair_array(upper, name, list_unit);
  check_pair_array(lower, name, list_unit);
  std::vector<float> input(static_cast<std::size_t>(input_count));
  // The layer number 1 does not reach the control record's decoding; it only adds FOR LAYER 1 to
  // the echo.
  READ_ARRAY_REAL_1D(input, name, input_count, 1, input_unit, list_unit);
  remember_connection_layout(last_array_control_position(), connection_layout::per_position, input_row_pointer);
  for_each_input_connection(input_row_pointer, name, list_unit,
                            [&](int n, int m, int pair, std::size_t position) {
                              // For a connection of nodes 2 and 5 with pair number k, the value in
                              // row 2 goes to upper[k - 1] and the one in row 5 to lower[k - 1];
                              // only diagonal values are dropped.
                              std::span<float>& side = m > n ? upper : lower;
                              side[static_cast<std::size_t>(pair - 1)] = input[position];
                            });
}

}  // namespace sim
