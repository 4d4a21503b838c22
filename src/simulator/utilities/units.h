#pragma once

// Numbered units: the one way the simulator reaches files.
//
// Every simulator package reads its text input and writes its list file,
// head, budget and gage files through a unit number opened here. A process-
// wide table maps unit numbers to open files.
//
//   Text units ("formatted") hold records separated by line feeds; a carriage
//   return before the line feed, and a byte-order mark before the first
//   record of the file, are dropped on reading. Records are written and
//   read whole (see format.h for edit-descriptor and list-directed I/O).
//   Binary units are byte streams without record markers: each read or write
//   moves exactly the bytes of its items, little-endian (int32 two's
//   complement, IEEE float32 and float64), nothing between them.
//   Unit 0 is the console: records written on it go to standard output,
//   records read from it come from standard input (both redirectable for
//   tests); it is always "open" and cannot be opened on a file.
//
// Failures of this layer (a missing file opened for reading, a unit already in
// use, an end of file where a record or value was required, a write failure)
// raise `simulator_io_error`, a `simulator_stop` whose message names the unit
// and its file. The entry points catch `simulator_stop` (see stop.h) and end
// with a non-zero status; the simulator itself never ends the process.
//
// The simulator runs on one thread. The table is guarded by a mutex so that a
// stray call from another thread is not undefined behaviour, but the records
// of one unit must not be written from two threads at once.
//
// Example: reading a control record and writing a formatted line
// (#include "simulator/utilities/records.h" brings in all four headers)
//
//   open_unit(11, "model.wel", unit_form::formatted, unit_status::old_file,
//             unit_action::read);
//   open_unit(6, "model.lst", unit_form::formatted, unit_status::replace,
//             unit_action::write);
//   std::string line(200, ' ');
//   READ_LINE_SKIP_COMMENTS(11, 6, line);              // words.h
//   int col = 1, start, end, mxwell; float r;
//   PARSE_NEXT_WORD(line, col, start, end, 2, mxwell, r, 6, 11);
//   write_formatted(6, "(1X,'MAXIMUM OF ',I6,' WELLS')", {mxwell});  // format.h
//   write_list(6, {"timing", 2.5f});                   // " timing 2.5"
//   close_unit(11);

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "simulator/utilities/stop.h"

namespace sim {

// The console's unit number: writes on it go to the console stream.
inline constexpr int CONSOLE_UNIT = 0;
// The unit on which every reader opens a file named on an "OPEN/CLOSE" line.
inline constexpr int OPEN_CLOSE_UNIT = 99;

enum class unit_form { formatted, binary };
enum class unit_status {
  old_file,  // must exist
  new_file,  // must not exist; created
  replace,   // created or emptied
  unknown,   // read: must exist; write: created or emptied; read-write: kept or created
  scratch    // a nameless temporary file, removed when closed
};
enum class unit_action { read, write, readwrite };

// A failure of the record layer; the message names the unit and its file.
class simulator_io_error : public simulator_stop {
 public:
  explicit simulator_io_error(const std::string& message) : simulator_stop(message, 1) {}
};

// Opens `file_name` on `unit` (> 0). Errors: the unit already in use (naming
// the file open on it), a missing file for reading or with old_file, an
// existing file with new_file, any failure of the system to open the file.
void open_unit(int unit, const std::string& file_name, unit_form form,
               unit_status status = unit_status::unknown,
               unit_action action = unit_action::readwrite);
// The same without stopping: "" when the file was opened, else the message
// naming file, unit and reason (for readers that write their own report
// before they stop). `reason`, when given, receives the reason alone: the
// system's words where the system refused the file ("No such file or
// directory", "Permission denied"), else this layer's rule that refused it.
std::string try_open_unit(int unit, const std::string& file_name, unit_form form,
                          unit_status status = unit_status::unknown,
                          unit_action action = unit_action::readwrite,
                          std::string* reason = nullptr);
// Flushes and closes the unit; closing a unit that is not open does nothing.
void close_unit(int unit);
// The run's input: every file opened for reading is remembered until this
// is called (at the start of each model read) or every unit is closed (the
// end of a run), and an open that would empty such a file (status replace,
// new or unknown for writing) is refused, naming both uses, even after the
// file was closed. Files open for reading when it is called stay remembered.
void forget_files_read();
// Flushes and closes every open unit (used when the simulator stops, and at
// the end of a run). A flush that fails is a write failure: with
// `report_failed_writes` the simulator stops on it (naming the file) after
// every unit is closed; without (after a stop, which has said why already)
// it is passed over.
void close_all_units(bool report_failed_writes = true);
// Flushes every open unit without closing it; a failure is passed over (a
// stop's report uses it).
void flush_all_units();
// Flushes every unit open for writing and stops on the first that fails, as
// a write failure naming its file: a time step's results are known to be
// written before the run goes on.
void check_unit_writes();
// The same for the end of a run, before it says how it ended: records held
// back in a unit's buffer reach their file only here, and a write that fails
// there (a full disk or device) must not let the run end as if they had.
void flush_output_units();

bool unit_is_open(int unit);
// A unit that the name file gave a file which does not exist and which was
// not created (a model read for tracking creates no file): reading the unit
// then fails naming that file instead of only the unit.
void remember_missing_file(int unit, const std::string& file_name);
// That file's name, or "" when the unit has none.
std::string missing_file_name(int unit);
void forget_missing_files();
// The file name open on the unit (inquire by unit), or "" when not open.
std::string unit_file_name(int unit);
unit_form unit_file_form(int unit);
// How the file on the unit was opened (read, write or both); an inquiry on
// a unit that is not open is an error naming the unit.
unit_action unit_file_action(int unit);
// "UNIT 12 (FILE model.wel)" or "UNIT 12 (NOT OPEN)": for messages.
std::string describe_unit(int unit);
// Units that a package or output control names for its results: a file
// need be open on one only when something is written on it, and the run
// may end without writing it at all. An operation on such a unit while no
// file is open stops with `refusal` (who saves what there, and why it
// cannot), naming `origin` (where the unit was read) in place of the line
// read last. The first unit named keeps its refusal; the names are
// forgotten by forget_expected_output_units() and close_all_units().
void expect_output_unit(int unit, const std::string& refusal, const read_position& origin);
void forget_expected_output_units();

// True for a file that exists and is no folder.
bool file_exists(const std::string& file_name);
// "" for such a file, else the system's reason why it cannot be read
// ("No such file or directory", "Is a directory", ...).
std::string missing_file_reason(const std::string& file_name);

// Where the simulator read last, for the report of a stop: a text unit's
// line (" LAST READ: LINE 7 OF FILE \"m.dis\" (UNIT 11)"), or its end
// (" LAST READ: THE END OF FILE ... , AFTER LINE 7"), a binary unit's file
// alone. Records are counted from the open or the last rewind, comment lines
// included, so the number is the line an editor shows. When the unit read
// last has been closed, the unit read before it counts; "" when no open unit
// was read (the console's input is not counted).
std::string last_read_location();

// The record of the unit read last, as last_read_location() names it
// (read_position is in stop.h).
read_position last_read_position();
// The file of a text unit and the records it has passed (the line read
// last); an empty position when the unit is not an open text unit.
read_position unit_read_position(int unit);
// "LINE 7 OF FILE \"m.dis\" (UNIT 11)" ("" for an empty position).
std::string read_position_text(const read_position& position);

// The size in bytes of the plain file open on the unit; -1 when the unit is
// not open or its file is no plain file. Every record of a file takes at
// least one byte, so a count of records a file must hold cannot exceed it:
// readers refuse such a count before they size a table by it.
std::int64_t unit_file_size(int unit);

// The text record written last on the unit ("" when none, or not open).
std::string last_record_written(int unit);

// ---- input left unread -------------------------------------------------------
// Rows after a declared count are not read, as the input's layouts say, but
// a user whose data is dropped so should hear of it: once per file, one
// warning on the console and in the list file names the file and its first
// line that no reader used ("#" comment lines and blank lines aside).
//
// The stand-alone run switches the warnings on (a model read for tracking
// reads only the start of each file and leaves them off); close_all_units()
// switches them off again.
void set_unread_input_warnings(bool on);
bool unread_input_warnings();
// The first line after the record the text unit read last that is neither
// blank nor a comment: its line number and at most `shown` characters of
// it, trailing blanks dropped; false when there is none or the unit cannot
// be looked ahead in. The unit's position and last record do not change.
bool first_line_left_unread(int unit, long& line, std::string& text, std::size_t shown);
// Looks at what the text unit, read at least once and never written (a file
// open for reading, or a data file that an array reader took as input), holds
// after the record read last, and warns of it (see above). The unit's
// position does not change. Nothing when the warnings are off.
void warn_of_unread_input(int unit);
// The same for every such unit (the normal end of a run), in unit order.
void warn_of_unread_input_on_all_units();
// Closes a unit whose reader has read all it needs (an OPEN/CLOSE file, a
// file a package reads whole): what is left in it is warned of first.
void close_read_input(int unit);

// Back to the first record or byte.
void rewind_unit(int unit);
// Text units: back to the start of the record last read or written (one
// record back). At the start of the file it does nothing. Binary units have
// no records: an error.
void backspace_unit(int unit);

// ---- text records ----------------------------------------------------------
// Writes one record (a line feed is added). As in a sequential file, a
// write after a read, rewind or backspace ends the file after the record. On CONSOLE_UNIT the record goes to
// the console stream.
void write_record(int unit, std::string_view text);
// Reads the next record without its line end; false at end of file. A record
// longer than the record limit (64 MiB; no reader needs a tenth of it) is
// refused as soon as it passes it, naming the unit, its file and the line,
// so that a line that never ends (a device, a binary file) cannot take the
// memory; the console's records have the same limit.
bool read_record(int unit, std::string& record);
// Sets the record limit (for tests); returns the one before.
std::size_t set_record_length_limit(std::size_t limit);
// Reads the next record; end of file is an error naming unit and file.
std::string read_required_record(int unit);

// The console's streams (standard output and input unless redirected, e.g.
// by tests; nullptr restores them).
void set_console_stream(std::ostream* stream);
std::ostream& console_stream();
void set_console_input(std::istream* stream);

// ---- binary streams --------------------------------------------------------
void write_int32(int unit, std::int32_t value);
void write_float32(int unit, float value);
void write_float64(int unit, double value);
void write_int32(int unit, std::span<const std::int32_t> values);
void write_float32(int unit, std::span<const float> values);
void write_float64(int unit, std::span<const double> values);
// Text of fixed length: the first `length` bytes, blank-padded.
void write_text(int unit, std::string_view text, std::size_t length);
void write_bytes(int unit, std::span<const std::byte> bytes);

// The reads fail with an error naming unit and file when the file ends first.
std::int32_t read_int32(int unit);
float read_float32(int unit);
double read_float64(int unit);
void read_int32(int unit, std::span<std::int32_t> values);
void read_float32(int unit, std::span<float> values);
void read_float64(int unit, std::span<double> values);
std::string read_text(int unit, std::size_t length);

}  // namespace sim
