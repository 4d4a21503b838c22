#pragma once

// The array control record: the one line in front of every input array that
// says where its values come from.
//
// Keyword forms (the keyword in any case):
//   CONSTANT value
//   INTERNAL multiplier format print-code         values follow on the input unit
//   EXTERNAL unit multiplier format print-code    values on another open unit;
//                                                 a negative unit reads binary,
//                                                 unit 0 is a constant array
//   OPEN/CLOSE file multiplier format print-code  values in the file, opened on
//                                                 unit 99 for this array only
// The format is "(FREE)" (free-form), "(BINARY)" (layer readers: a binary
// head-save record) or a run-time format applied to each row. Any other first
// word selects the fixed form: unit I10, multiplier F10.0 (I10 for integer
// arrays), format A20, print code I10, blank fields 0; a negative unit reads
// binary. A multiplier of 0 leaves the values as read. A negative print code
// writes no echo.
//
// The layer readers (array_readers.h) and the one-dimensional readers decode
// the record slightly differently (see array_reader_kind).
//
// Sources are checked before anything is read: a unit that is not open, the
// list file's unit, and a unit the simulator writes (registered with
// register_output_unit) cannot be an array's source, and OPEN/CLOSE cannot
// name a file that is open as the list file or an output file.

#include <string>
#include <string_view>

#include "simulator/utilities/stop.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {
class value_line_log;
}

namespace sim {

// The layer readers read the format word and the print code after every
// non-zero unit, know "(BINARY)" and open an OPEN/CLOSE file after the format
// word (as a binary unit for "(BINARY)"). The one-dimensional readers open an
// OPEN/CLOSE file as text at once and read the format word and the print
// code only for a positive unit.
enum class array_reader_kind { layer, one_dimensional };
// The kind of the constant and multiplier: single-precision real (also for
// double-precision arrays) or 32-bit integer.
enum class array_value_kind { real, integer };

inline constexpr int ARRAY_CONTROL_LINE_LENGTH = 200;
inline constexpr int ARRAY_FORMAT_TEXT_LENGTH = 20;

struct array_control_record {
  int source_unit = 0;          // 0 constant, > 0 text unit, < 0 binary unit
  float multiplier = 0.0f;      // real kinds: the constant or the multiplier
  int integer_multiplier = 0;   // integer kind: the constant or the multiplier
  std::string format_text = std::string(ARRAY_FORMAT_TEXT_LENGTH, ' ');
  int print_code = 0;
  bool opened_file = false;     // this record opened OPEN_CLOSE_UNIT; the reader closes it

  // The format text is "(FREE)" followed by blanks.
  bool free_format() const;
  // The format text is "(BINARY)" followed by blanks.
  bool binary_format() const;
};

// Reads the next line of the input unit (no comment skipping) and decodes it.
// `name` is the array's 24-character name; `layer` (> 0 a layer) only words
// the message of a fixed-form record that cannot be converted. Opens an
// OPEN/CLOSE file on OPEN_CLOSE_UNIT after writing the "OPENING FILE ON UNIT"
// lines to the list unit. Every failure writes its message and stops.
// Where the control record of the array read last was read (file and line):
// a check made on the array's values after it was read names this line, the
// line that says where the values come from.
read_position last_array_control_position();

// ---- where an array's values were read ----------------------------------------
// The readers remember, for each array whose values come from text lines,
// the line where each value begins, so that a check made on the values
// after they were read names the line that holds the one out of range (an
// INTERNAL array's own line in the package file, an OPEN/CLOSE or EXTERNAL
// file's line). A CONSTANT or binary array has no such line: its control
// record stays the place named. The runs of lines are held for the model
// read (a few entries an array; the oldest are let go past a bound, and
// their values are then named at their control record).

// `control`: the array's control record; `values_from`: the position of the
// unit the values came from before their first line was read (empty for a
// constant or binary array, whose values no line holds); `log`: where the
// values begin (filled by the reads); `storage`, `value_size`,
// `value_count`: where the reader put the values, so that a check right
// after the read can find them (null: not looked up so; a constant's or a
// binary array's stop names the line read last, as it would).
void remember_array_lines(const read_position& control, const read_position& values_from,
                          const value_line_log& log, const void* storage, std::size_t value_size,
                          std::size_t value_count);
// The line that holds value `index` (from 0, in reading order) of the array
// whose control record was read at `control`; `control` itself when the
// array's lines are not known or the index lies beyond its values.
read_position array_value_position(const read_position& control, std::size_t index);
// The same for a value held where the array read last put it: true, with
// the position of its line, when `value` lies among that array's text values and, with
// `control` given (and not empty), that array's control record was read there.
bool array_value_position_of(const void* value, read_position& position, const read_position* control = nullptr);
// Connection arrays (array_readers.h) list their values by the rows of the
// input's row pointer. How the array read at `control` laid them out:
enum class connection_layout {
  per_pair,        // one value per connection pair, pair k at value k
  per_input_pair,  // one value per pair, in the order the input rows list their upper entries
  per_position,    // one value per input position, diagonals included
};
void remember_connection_layout(const read_position& control, connection_layout layout,
                                std::span<const std::int32_t> row_pointer);
// The line that holds the value listed in the row of node `row_node` for
// its connection to `other_node`, in the connection array read at
// `control` (the model's connectivity finds the position); `control` itself
// when it is not known.
read_position connection_value_position(const read_position& control, int row_node, int other_node);
// Forgets every array's lines (the release of the model state).
void forget_array_lines();

array_control_record read_array_control_record(std::string_view name, int layer, int input_unit,
                                               int list_unit, array_reader_kind reader,
                                               array_value_kind values);

// Closes OPEN_CLOSE_UNIT when the record opened it.
void close_array_source(array_control_record& record);
// The same once the array has been read from it: what the file holds beyond
// the array is warned of first (units.h, close_read_input).
void close_read_array_source(array_control_record& record);

// Closes the record's OPEN/CLOSE file when the reader leaves, also when the
// run stops inside it, so that unit 99 is free for the next array.
class array_source_guard {
 public:
  explicit array_source_guard(array_control_record& record) : record_(record) {}
  ~array_source_guard();
  array_source_guard(const array_source_guard&) = delete;
  array_source_guard& operator=(const array_source_guard&) = delete;

 private:
  array_control_record& record_;
};

// The 24-character array name as every listing line shows it: a shorter name
// right-justified, a longer one cut to 24.
std::string array_name_24(std::string_view name);

// Marks a unit as written by the simulator (a save or budget unit), so that
// no control record can name it, or the file open on it, as an input source.
// The mark holds while the same file stays open on the unit.
void register_output_unit(int unit);
// Forgets every mark (a new model read).
void clear_output_units();

// Writes " " + message to the list unit (when > 0 and open) and stops the run
// with the message.
[[noreturn]] void array_input_failure(int list_unit, const std::string& message);

}  // namespace sim
