/*
 * Decodes the control record that stands before an input array into a source unit, a multiplier, a
 * format text and a print code, and stops the run when the source is the list file, a marked
 * output or a unit that is not open. A file named by the record is opened on one shared unit,
 * which the caller must close before another array needs it. The rest remembers, by the control
 * record's file and line, where each array's values were read, so that a later message can name a
 * value's input line. When that line is not known, the lookups by control record give back the
 * control record's own position.
 */
#include "simulator/utilities/array_control.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <filesystem>
#include <map>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

// Units the simulator writes, with the file that was open on each when it
// was marked.
std::map<int, std::string>& output_units() {
  static std::map<int, std::string> units;
  return units;
}

// Gives exactly `length` characters, cutting a longer text and filling a shorter one with blanks.
std::string padded(std::string_view text, std::size_t length) {
  std::string out(text.substr(0, length));
  out.resize(length, ' ');
  return out;
}

// The comparison is exact over the full field, so the format text must already be filled with
// blanks; a leading blank or another letter case does not match.
bool is_keyword_format(const std::string& format_text, std::string_view keyword) {
  return format_text == padded(keyword, ARRAY_FORMAT_TEXT_LENGTH);
}

// The list file's units: the reader's list unit and the run's.
bool is_list_unit(int unit, int list_unit) {
  // A unit of 0 or below is turned away first, since a list unit that was never set could
  // otherwise equal it.
  return unit > 0 && (unit == list_unit || unit == global_dimensions.LIST_UNIT || unit == sim::list_unit());
}

// Why `unit` cannot be the source of an array, or "" when it can.
std::string unit_refusal(int unit, int list_unit) {
  if (is_list_unit(unit, list_unit)) {
    return "UNIT " + std::to_string(unit) + " IS THE LIST FILE" +
           (unit_is_open(unit) ? " (" + unit_file_name(unit) + ")" : std::string()) +
           ", WHICH THE SIMULATOR WRITES";
  }
  if (!unit_is_open(unit)) return "UNIT " + std::to_string(unit) + " IS NOT OPEN";
  auto it = output_units().find(unit);
  // A mark counts only while the file it was made for is still on the unit. A unit since closed
  // and opened on another file can therefore serve as a source again.
  if (it != output_units().end() && it->second == unit_file_name(unit)) {
    return describe_unit(unit) + " IS AN OUTPUT FILE, WHICH THE SIMULATOR WRITES";
  }
  return {};
}

// Why the file `name` cannot be opened as an array's source, or "".
std::string file_refusal(const std::string& name, int list_unit) {
  if (const std::string why = missing_file_reason(name); !why.empty())
    return "CANNOT OPEN FILE \"" + name + "\": " + why;
  auto same_file = [&](int unit) {
    if (unit <= 0 || !unit_is_open(unit)) return false;
    std::error_code error;
    // Compares the files themselves, not their spelling, so "a.dat" and "./a.dat" are found to be
    // one file. A comparison that fails counts as different files.
    return std::filesystem::equivalent(name, unit_file_name(unit), error) && !error;
  };
  for (int unit : {list_unit, global_dimensions.LIST_UNIT, sim::list_unit()}) {
    if (same_file(unit)) {
      return "FILE \"" + name + "\" IS THE LIST FILE (UNIT " + std::to_string(unit) +
             "), WHICH THE SIMULATOR WRITES";
    }
  }
  for (const auto& [unit, file] : output_units()) {
    if (unit_file_name(unit) == file && same_file(unit)) {
      return "FILE \"" + name + "\" IS OPEN AS AN OUTPUT FILE ON UNIT " + std::to_string(unit) +
             ", WHICH THE SIMULATOR WRITES";
    }
  }
  return {};
}

[[noreturn]] void refuse_source(std::string_view name, int list_unit, const std::string& why) {
  array_input_failure(list_unit, "CANNOT READ ARRAY \"" + array_name_24(name) + "\": " + why);
}

// The fixed form: unit I10, multiplier F10.0 or I10, format A20, print code
// I10. Returns false when a field does not convert.
bool decode_fixed_form(const std::string& line, array_value_kind values,
                       array_control_record& record) {
  // Columns 1-10 hold the unit, 11-20 the multiplier, 21-40 the format and 41-50 the print code.
  // The line must have at least 40 characters, because substr throws when it starts past the end.
  // On failure the multiplier or format may already be stored, so the record must not be used.
  const std::string_view text(line);
  std::int32_t unit = 0, code = 0;
  if (!parse_integer_field(text.substr(0, 10), unit)) return false;
  if (values == array_value_kind::integer) {
    std::int32_t multiplier = 0;
    if (!parse_integer_field(text.substr(10, 10), multiplier)) return false;
    record.integer_multiplier = multiplier;
  } else {
    float multiplier = 0.0f;
    if (!parse_real_field(text.substr(10, 10), multiplier)) return false;
    record.multiplier = multiplier;
  }
  record.format_text = std::string(text.substr(20, ARRAY_FORMAT_TEXT_LENGTH));
  if (!parse_integer_field(text.substr(40, 10), code)) return false;
  record.source_unit = unit;
  record.print_code = code;
  return true;
}

void open_array_file(const std::string& file_name, bool binary, std::string_view name,
                     int list_unit, array_control_record& record) {
  const std::string why = file_refusal(file_name, list_unit);
  if (!why.empty()) refuse_source(name, list_unit, why);
  const std::string failure =
      try_open_unit(OPEN_CLOSE_UNIT, file_name, binary ? unit_form::binary : unit_form::formatted,
                    unit_status::old_file, unit_action::read);
  if (!failure.empty()) refuse_source(name, list_unit, failure);
  // Set only once the open has succeeded, because this flag alone tells the closing functions and
  // the guard that there is a file to close.
  record.opened_file = true;
}

}  // namespace

bool array_control_record::free_format() const { return is_keyword_format(format_text, "(FREE)"); }
bool array_control_record::binary_format() const {
  return is_keyword_format(format_text, "(BINARY)");
}

// Right-justifies a short name, so a 4-character name gets 20 blanks before it, and keeps the
// first 24 characters of a long one.
std::string array_name_24(std::string_view name) {
  if (name.size() >= 24) return std::string(name.substr(0, 24));
  return std::string(24 - name.size(), ' ') + std::string(name);
}

// Must be called after the unit is opened: a unit that is not open is passed over without a
// message. Marking a unit again replaces the file name held for it.
void register_output_unit(int unit) {
  if (unit > 0 && unit_is_open(unit)) output_units()[unit] = unit_file_name(unit);
}

void clear_output_units() { output_units().clear(); }

// Writes the message to the list file while that is still open, then stops the run. refuse_source
// is declared as not returning and relies on this.
void array_input_failure(int list_unit, const std::string& message) {
  if (list_unit > 0 && unit_is_open(list_unit)) write_record(list_unit, " " + message);
  STOP_WITH_MESSAGE(message);
}

// Leaves units that this record did not open, such as an EXTERNAL one, open for later arrays.
// Clearing the flag makes a second call do nothing.
void close_array_source(array_control_record& record) {
  if (record.opened_file) close_unit(OPEN_CLOSE_UNIT);
  record.opened_file = false;
}

// The flag is cleared only after the close returns, so if the close throws, the record still
// counts as holding an open file.
void close_read_array_source(array_control_record& record) {
  if (record.opened_file) close_read_input(OPEN_CLOSE_UNIT);
  record.opened_file = false;
}

array_source_guard::~array_source_guard() {
  // A destructor may run while a stop is already unwinding the stack, and an exception leaving it
  // would end the program at once, so the stop is caught here.
  try {
    close_array_source(record_);
  } catch (const simulator_stop&) {
    // a unit opened for reading has nothing to flush; the stop goes on
  }
}

namespace {

void decode_control_record(array_control_record& record, std::string_view name, int layer,
                           int input_unit, int list_unit, array_reader_kind reader,
                           array_value_kind values) {
  const std::string name24 = array_name_24(name);
  std::string line(ARRAY_CONTROL_LINE_LENGTH, ' ');
  if (!read_fixed_record(input_unit, line, list_unit)) {
    array_input_failure(list_unit, "END OF FILE ON " + describe_unit(input_unit) +
                                       " WHERE THE ARRAY CONTROL RECORD FOR " + name24 +
                                       " WAS EXPECTED");
  }

  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  // `column` moves on from word to word, so the calls must follow the order of the words in the
  // record. Modes 0 and 1 are used here for text, 2 for an integer and 3 for a real.
  auto next_word = [&](int mode) {
    PARSE_NEXT_WORD(line, column, start, end, mode, integer, real, list_unit, input_unit);
  };
  auto next_multiplier = [&]() {
    if (values == array_value_kind::integer) {
      next_word(2);
      record.integer_multiplier = integer;
    } else {
      next_word(3);
      record.multiplier = real;
    }
  };

  next_word(1);
  const std::string keyword = word_text(line, start, end);
  std::string file_name;
  if (keyword == "CONSTANT") {
    // Unit 0 means that nothing is read and the multiplier itself is the array's value. The format
    // text and print code keep what the record held before.
    record.source_unit = 0;
    next_multiplier();
    return;
  }
  if (keyword == "INTERNAL" || keyword == "EXTERNAL" || keyword == "OPEN/CLOSE") {
    if (keyword == "INTERNAL") {
      record.source_unit = input_unit;
    } else if (keyword == "EXTERNAL") {
      next_word(2);
      record.source_unit = integer;
    } else {
      next_word(0);
      file_name = word_text(line, start, end);
      record.source_unit = OPEN_CLOSE_UNIT;
      write_formatted(list_unit, "(1X,/,1X,'OPENING FILE ON UNIT ',I4,':',/,1X,A)",
                      {OPEN_CLOSE_UNIT, padded(file_name, ARRAY_CONTROL_LINE_LENGTH)});
      // The one-dimensional reader takes text only, so its file can be opened at once. The layer
      // reader has to wait for the format word, which decides between a binary and a formatted
      // open.
      if (reader == array_reader_kind::one_dimensional) {
        open_array_file(file_name, false, name, list_unit, record);
      }
    }
    next_multiplier();
    if (record.source_unit == 0) return;  // EXTERNAL 0: a constant array
    // For the one-dimensional reader a negative EXTERNAL unit ends the record after the
    // multiplier, leaving format and print code unread.
    const bool read_rest =
        reader == array_reader_kind::layer || record.source_unit > 0;
    if (read_rest) {
      next_word(1);
      record.format_text = padded(word_text(line, start, end), ARRAY_FORMAT_TEXT_LENGTH);
    }
    if (reader == array_reader_kind::layer) {
      if (keyword == "OPEN/CLOSE") open_array_file(file_name, record.binary_format(), name, list_unit, record);
      // The sign carries the binary form to the layer reader: unit 30 with "(BINARY)" becomes -30,
      // and a unit given as negative stays so.
      if (record.source_unit > 0 && record.binary_format()) record.source_unit = -record.source_unit;
    }
    if (read_rest) {
      next_word(2);
      record.print_code = integer;
    }
  } else if (!decode_fixed_form(line, values, record)) {
    // The line begins with no known keyword and does not convert by columns either, so it is
    // echoed in the report; the layer is named only when there is one.
    report_records report;
    if (reader == array_reader_kind::layer && layer > 0) {
      report.add("(1X,/,1X,'ERROR READING ARRAY CONTROL RECORD FOR ',A,' FOR LAYER',I4,':')", {name24, layer});
    } else {
      report.add("(1X,/,1X,'ERROR READING ARRAY CONTROL RECORD FOR ',A,':')", {name24});
    }
    report.add("(1X,A)", {line}).stop(list_unit);
  }

  // A source other than the package file itself must be an input the
  // simulator does not write.
  const int source = record.source_unit < 0 ? -record.source_unit : record.source_unit;
  // Left out are constants, a file just opened (file_refusal has checked it), the package file
  // itself, and negative units of one-dimensional integer arrays.
  const bool reads_unit = source != 0 && !record.opened_file && source != input_unit &&
                          !(reader == array_reader_kind::one_dimensional && values == array_value_kind::integer &&
                            record.source_unit < 0);
  if (reads_unit) {
    const std::string why = unit_refusal(source, list_unit);
    if (!why.empty()) refuse_source(name, list_unit, why);
  }
}

}  // namespace

namespace {
// Set by each successful read_array_control_record; callers can pass it on as the key under which
// the array's lines are remembered.
read_position last_control_position;

// The lines of the arrays read, by control record (file and line).
struct array_lines {
  read_position values_from;
  value_line_log log;
  // Connection arrays: how the values are laid out, and the input's row
  // pointer (held by the model state, which outlives the checks).
  bool connections = false;
  connection_layout layout = connection_layout::per_position;
  std::span<const std::int32_t> row_pointer;
  std::uint64_t number = 0;  // the order of the reads, so that a key read again is not let go for its older read
};
using array_key = std::pair<std::string, long>;

struct array_lines_record {
  std::map<array_key, array_lines> arrays;
  // An array read again gets a second entry here while its older one stays, so entries may be out
  // of date; the number tells which read an entry belongs to.
  std::deque<std::pair<array_key, std::uint64_t>> order;  // oldest first
  std::size_t runs = 0;
  std::uint64_t reads = 0;
  // Where the array read last put its values, and its control record.
  const unsigned char* storage = nullptr;
  std::size_t value_size = 0, value_count = 0;
  read_position control;
};

array_lines_record remembered;

// The runs held at most (32 bytes each): past it the oldest arrays are let
// go, so that a run of many periods of large arrays cannot grow without
// bound.
constexpr std::size_t REMEMBERED_RUNS_LIMIT = std::size_t{1} << 20;

array_key key_of(const read_position& control) { return {control.file, control.line}; }

// Lets the array read at `key` go; with `number`, only when that read is
// the one held.
void drop_array(const array_key& key, std::uint64_t number = 0) {
  // An entry of `order` whose array has since been read again finds another number and drops
  // nothing. The run total is lowered before the erase, while the log still exists.
  const auto found = remembered.arrays.find(key);
  if (found == remembered.arrays.end() || (number != 0 && found->second.number != number)) return;
  remembered.runs -= found->second.log.runs();
  remembered.arrays.erase(found);
}

}  // namespace

void remember_array_lines(const read_position& control, const read_position& values_from,
                          const value_line_log& log, const void* storage, std::size_t value_size,
                          std::size_t value_count) {
  array_lines_record& r = remembered;
  const array_key key = key_of(control);
  drop_array(key);
  r.storage = static_cast<const unsigned char*>(storage);
  r.value_size = value_size;
  r.value_count = value_count;
  r.control = control;
  // Without a file name no line could be given, so only the storage and control position set above
  // are kept; any older lines under this key are already gone.
  if (values_from.file.empty() || control.file.empty()) return;
  array_lines& lines = r.arrays[key];
  lines.values_from = values_from;
  lines.log = log;
  lines.number = ++r.reads;
  r.order.emplace_back(key, lines.number);
  r.runs += log.runs();
  // The array just read is last in the order and is never let go, even when its own runs exceed
  // the limit.
  while (r.runs > REMEMBERED_RUNS_LIMIT && r.order.size() > 1) {
    // The key is passed by reference into the front entry, so the entry may be popped only
    // afterwards.
    drop_array(r.order.front().first, r.order.front().second);
    r.order.pop_front();
  }
}

namespace {

read_position line_of_value(const array_lines& lines, std::uint64_t index) {
  const std::uint64_t record = lines.log.record_of(index);
  read_position at = lines.values_from;
  at.line += static_cast<long>(record);
  return at;
}

}  // namespace

read_position array_value_position(const read_position& control, std::size_t index) {
  // An index beyond the logged values, or one whose record is 0, has no known line and gets the
  // control record's position.
  const auto found = remembered.arrays.find(key_of(control));
  if (found == remembered.arrays.end() || index >= found->second.log.values() ||
      found->second.log.record_of(index) == 0)
    return control;
  return line_of_value(found->second, index);
}

// Knows only the storage of the array read last. With 8-byte values, an address 24 bytes past the
// start is index 3; one between two values, or outside the array, gives false.
bool array_value_position_of(const void* value, read_position& position, const read_position* control) {
  const array_lines_record& r = remembered;
  // Addresses compared as numbers: `value` may lie in any other array.
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(value);
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(r.storage);
  if (r.storage == nullptr || r.value_size == 0 || at < first || at - first >= r.value_count * r.value_size ||
      (at - first) % r.value_size != 0)
    return false;
  // A caller that knows its control record gets an answer only if that array was the last one
  // read, so an address in storage filled by another array is not given the wrong line.
  if (control != nullptr && !control->file.empty() &&
      (control->file != r.control.file || control->line != r.control.line))
    return false;
  const std::size_t index = static_cast<std::size_t>(at - first) / r.value_size;
  position = array_value_position(r.control, index);
  return !position.file.empty();
}

void remember_connection_layout(const read_position& control, connection_layout layout,
                                std::span<const std::int32_t> row_pointer) {
  // Must follow remember_array_lines for the same control record: it does nothing for an array not
  // held, and reading the array again clears the layout.
  const auto found = remembered.arrays.find(key_of(control));
  if (found == remembered.arrays.end()) return;
  found->second.connections = true;
  found->second.layout = layout;
  found->second.row_pointer = row_pointer;
}

read_position connection_value_position(const read_position& control, int row_node, int other_node) {
  const auto found = remembered.arrays.find(key_of(control));
  if (found == remembered.arrays.end() || !found->second.connections) return control;
  const array_lines& lines = found->second;
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const std::span<const std::int32_t> rows = lines.row_pointer;
  if (row_node < 1 || row_node > d.NODES || rows.size() < static_cast<std::size_t>(d.NODES) + 1) return control;
  // The pointers count from 1, so with rows starting at 1 and 5 the first node has 4 entries.
  const auto row_length = [&](int n) { return rows[static_cast<std::size_t>(n)] - rows[static_cast<std::size_t>(n - 1)]; };
  // The entry of the other node among the row's input positions.
  int entry = -1;
  // Only as many entries as the input's row had are searched, starting from the model's own row
  // start. If the node occurs twice, its last entry is taken.
  for (int j = 0; j < row_length(row_node); ++j)
    if (c.JA(c.IA(row_node) + j) == other_node) entry = j;
  if (entry < 0) return control;
  std::size_t index = 0;
  switch (lines.layout) {
    case connection_layout::per_pair:
      // The pair numbers count from 1, the logged values from 0.
      index = static_cast<std::size_t>(c.SYMMETRIC_INDEX(c.IA(row_node) + entry) - 1);
      break;
    case connection_layout::per_position:
      // With rows starting at 1 and 5, entry 2 of node 2 is index 5 - 1 + 2 = 6.
      index = static_cast<std::size_t>(rows[static_cast<std::size_t>(row_node - 1)] - 1 + entry);
      break;
    // Each comparison adds 1 for an entry with a higher node number. If node 1 joins 2 and 3, and
    // node 2 joins 1 and 3, pair 2-3 has index 2, after 1-2 and 1-3. The count is the pair's own
    // index only when other_node is the higher of the two.
    case connection_layout::per_input_pair:
      // The upper entries of the rows before, and of this row before it.
      for (int n = 1; n <= row_node; ++n)
        for (int j = 0; j < row_length(n) && (n < row_node || j < entry); ++j) index += c.JA(c.IA(n) + j) > n;
      break;
  }
  return array_value_position(control, index);
}

void forget_array_lines() { remembered = array_lines_record{}; }

read_position last_array_control_position() { return last_control_position; }

array_control_record read_array_control_record(std::string_view name, int layer, int input_unit,
                                               int list_unit, array_reader_kind reader,
                                               array_value_kind values) {
  array_control_record record;
  // If decoding stops the run after the file was opened, the guard closes it on the way out.
  array_source_guard guard(record);
  decode_control_record(record, name, layer, input_unit, list_unit, reader, values);
  // Nothing of the array's own source has been read yet: the unit read last
  // holds the control record.
  last_control_position = last_read_position();
  // The copy is taken while the flag is still set and so carries the duty to close. Clearing the
  // flag in the local record then keeps the guard from closing the file on return.
  array_control_record decoded = record;
  record.opened_file = false;  // the caller closes it from here on
  return decoded;
}

}  // namespace sim
