// The name file: every listed file connected to its unit, the unit table
// filled, the list file created with its banner. A file of a type that
// nothing reads, and a data file of a model read for tracking, is connected
// only when it exists: naming a file must not create or empty it.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "simulator/core/basic_input.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

constexpr int name_file_line_length = 300;
constexpr std::size_t type_word_length = 20;

data_file_mode current_data_file_mode = data_file_mode::simulation;

std::string trim_right(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The open settings of one name-file entry, as the list file shows them.
struct open_settings {
  std::string form = "FORMATTED";
  std::string access = "SEQUENTIAL";
  std::string status = "UNKNOWN";
  std::string action;
  // Connected only when the file exists: a file that no one writes here
  // must not be created (or emptied) by naming it.
  bool existing_only = false;
};

// A file that is opened but that nothing reads: one line on the list file
// and on the console, naming the type, the unit and the file.
void warn_file_not_read(int list_unit, const std::string& what, const std::string& type, int unit,
                        const std::string& file_name) {
  const std::string warning = " WARNING: " + what + type + " (UNIT " + std::to_string(unit) + ", FILE " +
                              file_name + "); THE FILE IS NOT READ";
  write_record(list_unit, warning);
  write_record(CONSOLE_UNIT, warning);
}

// The two "CANNOT OPEN" lines, on the list file once it is open, else on the
// console; then the stop.
[[noreturn]] void refuse_unit(int list_unit, const std::string& file_name, int unit,
                              const std::string& reason) {
  // Before the list file is open the console alone has it.
  STOP_WITH_REPORT(list_unit, {" ", " CANNOT OPEN " + file_name + " ON UNIT" + edit_integer(unit, 4) + reason});
}

void write_banner(int list_unit, int unit, std::string_view version, std::string_view program_name,
                  int indent) {
  const std::string version_text = trim_right(std::string(version));
  write_record(list_unit, std::string(34, ' ') + "ZEB-TRANSPORT " + std::string(program_name));
  write_record(list_unit, std::string(6, ' ') + " FURTHER  DEVELOPMENTS BASED ON QUARLEN-ZEB");
  write_record(list_unit, std::string(static_cast<std::size_t>(indent), ' ') + "VERSION " + version_text);
  write_record(list_unit, "");
  write_record(list_unit, " LIST FILE: " + std::string(LIST_FILE_NAME));
  write_record(list_unit, std::string(25, ' ') + "UNIT " + edit_integer(unit, 4));
}

void open_list_file(int unit) {
  const std::string failure = try_open_unit(unit, std::string(LIST_FILE_NAME), unit_form::formatted,
                                            unit_status::replace, unit_action::write);
  if (!failure.empty()) STOP_WITH_MESSAGE(failure);
  // From here on a stop's standard-error line names the list file.
  set_list_unit(unit);
}

// `reason`: why the file could not be opened, in the system's words where the
// system refused it ("No such file or directory", "Permission denied").
[[noreturn]] void open_failure(int list_unit, const std::string& file_name, int unit,
                               const open_settings& s, const std::string& reason) {
  const std::string block[] = {
      "",
      " *** ERROR OPENING FILE \"" + file_name + "\" ON UNIT " + edit_integer(unit, 5),
      "       REASON: " + reason,
      "       SPECIFIED FILE STATUS: " + s.status,
      "       SPECIFIED FILE FORMAT: " + s.form,
      "       SPECIFIED FILE ACCESS: " + s.access,
      "       SPECIFIED FILE ACTION: " + s.action,
      "  -- STOP EXECUTION (SGWF2BAS7OPEN)"};
  STOP_WITH_REPORT(list_unit, block);
}

// The list file is created, emptied if it exists, before the name file's
// other entries are read: when one of them names that very file, creating it
// would destroy that entry's file before anything could refuse it. So the
// entries are looked through first (a name file is short), and such an entry
// stops the run with the list file untouched.
void refuse_list_file_as_entry(int name_unit) {
  struct stat list_info {};
  const std::string list_name(LIST_FILE_NAME);
  if (::stat(list_name.c_str(), &list_info) != 0 || unit_file_size(name_unit) < 0) return;
  std::string record;
  bool first_entry = true;
  long line = 0;
  while (read_record(name_unit, record)) {
    ++line;
    std::string text(record);
    if (text.size() < static_cast<std::size_t>(name_file_line_length)) text.resize(name_file_line_length, ' ');
    if (is_blank_line(text) || text[0] == '#') continue;
    int column = 1, start = 0, end = 0, unit = 0;
    float real = 0.0f;
    PARSE_NEXT_WORD(text, column, start, end, 1, unit, real, -1, name_unit);
    const std::string type = word_text(text, start, end);
    PARSE_NEXT_WORD(text, column, start, end, 2, unit, real, -1, name_unit);
    PARSE_NEXT_WORD(text, column, start, end, 0, unit, real, -1, name_unit);
    const std::string file_name = word_text(text, start, end);
    if (first_entry) {  // the list file's own entry: its name is not used
      first_entry = false;
      continue;
    }
    struct stat info {};
    if (file_name.empty() || ::stat(file_name.c_str(), &info) != 0) continue;
    if (info.st_dev != list_info.st_dev || info.st_ino != list_info.st_ino) continue;
    STOP_WITH_MESSAGE("THE NAME FILE GIVES THE LIST FILE " + list_name + " AS THE FILE OF " + type + " (UNIT " +
                      std::to_string(unit) + ", FILE " + file_name + ", LINE " + std::to_string(line) +
                      "); THE RUN WOULD REPLACE IT WITH ITS LISTING -- NO RUN CHANGES AN INPUT FILE");
  }
  rewind_unit(name_unit);
}

}  // namespace

data_file_mode set_data_file_mode(data_file_mode mode) {
  const data_file_mode previous = current_data_file_mode;
  current_data_file_mode = mode;
  return previous;
}

namespace {
std::string the_name_file;
// The entry of the name file read last that gave each package row its unit.
std::array<name_file_entry, PACKAGE_ROW_COUNT> the_entries;
}

const std::string& name_file_read_last() { return the_name_file; }

const name_file_entry& name_file_entry_of(int row) {
  static const name_file_entry none;
  return row >= 1 && row <= PACKAGE_ROW_COUNT ? the_entries[static_cast<std::size_t>(row - 1)] : none;
}

std::string name_file_entries_trailer(std::initializer_list<int> rows) {
  std::vector<std::string> named;
  for (const int row : rows)
    if (const name_file_entry& e = name_file_entry_of(row); e.line > 0)
      named.push_back(e.type + " (LINE " + std::to_string(e.line) + ")");
  const std::string file = the_name_file.empty() ? "THE NAME FILE" : "THE NAME FILE \"" + the_name_file + "\"";
  // Without the entries' lines (a state set up without a name file) the
  // file alone is named.
  if (named.empty()) return " THE STOP IS CAUSED BY ENTRIES OF " + file;
  std::string text = named.size() == 1 ? " THE STOP IS CAUSED BY THE ENTRY " : " THE STOP IS CAUSED BY THE ENTRIES ";
  for (std::size_t k = 0; k < named.size(); ++k)
    text += (k == 0 ? "" : k + 1 == named.size() ? " AND " : ", ") + named[k];
  return text + " OF " + file;
}

void SGWF2BAS7OPEN(int name_unit, int& list_unit, package_unit_table& units,
                   const package_name_table& names, int row_count, std::string_view version,
                   int& bas_unit, int& highest_unit, std::string_view program_name) {
  list_unit = 0;
  bas_unit = 0;
  units = package_unit_table{};
  the_name_file = unit_file_name(name_unit);
  the_entries = {};
  forget_missing_files();
  // This model read's input starts with the name file, open on its unit.
  forget_files_read();
  refuse_list_file_as_entry(name_unit);
  const int version_length = static_cast<int>(trim_right(std::string(version)).size());
  int indent = 40 - (version_length + 8) / 2;
  if (indent < 0) indent = 0;
  const int rows = row_count < PACKAGE_ROW_COUNT ? row_count : PACKAGE_ROW_COUNT;

  std::string line(name_file_line_length, ' ');
  // An over-long line stops in the record layer rather than losing its end.
  while (read_fixed_record(name_unit, line, list_unit)) {
    if (is_blank_line(line)) continue;
    if (line[0] == '#') {
      if (list_unit != 0) write_record(list_unit, line);
      continue;
    }
    int column = 1, start = 0, end = 0, unit = 0;
    float real = 0.0f;
    const int error_unit = list_unit != 0 ? list_unit : CONSOLE_UNIT;
    PARSE_NEXT_WORD(line, column, start, end, 1, unit, real, error_unit, name_unit);
    const std::string type = word_text(line, start, end).substr(0, type_word_length);
    PARSE_NEXT_WORD(line, column, start, end, 2, unit, real, error_unit, name_unit);
    PARSE_NEXT_WORD(line, column, start, end, 0, unit, real, error_unit, name_unit);
    const std::string file_name = word_text(line, start, end);

    if (unit_is_open(unit) || !missing_file_name(unit).empty())
      refuse_unit(list_unit, file_name, unit, " BECAUSE UNIT IS ALREADY BEING USED");
    if (unit > HIGHEST_NAME_FILE_UNIT)
      refuse_unit(list_unit, file_name, unit, " BECAUSE UNIT NUMBER IS GREATER THAN 199");
    // Every OPEN/CLOSE array or list opens its file on this unit for a moment;
    // a package file left on it would be closed under its reader.
    if (unit == OPEN_CLOSE_UNIT)
      refuse_unit(list_unit, file_name, unit, " BECAUSE UNIT 99 IS RESERVED FOR OPEN/CLOSE FILES");
    if (unit > highest_unit) highest_unit = unit;

    if (list_unit == 0) {
      if (type != "LIST") report_records().add_list({" FIRST ENTRY IN NAME FILE MUST BE \"LIST\"."}).stop(0);
      // The name on the line is not used: the list file has one fixed name.
      open_list_file(unit);
      list_unit = unit;
      write_banner(list_unit, unit, version, program_name, indent);
      continue;
    }

    open_settings s;
    unit_form form = unit_form::formatted;
    if (type == "BAS6") {
      s.status = "OLD";
      s.action = "READ";
      bas_unit = unit;
    } else if (type == "DATA(BINARY)" || type == "DATAGLO(BINARY)" || type == "DATA" || type == "DATAGLO") {
      if (type.ends_with("(BINARY)")) {
        s.form = "BINARY";
        form = unit_form::binary;
      }
      if (current_data_file_mode == data_file_mode::read_only) {
        s.status = "OLD";
        s.action = "READ";
        s.existing_only = true;
      } else {
        s.action = "READWRITE";
      }
    } else if (const int row = package_row(names, type); row >= 1 && row <= rows) {
      check_package_supported(type, unit, file_name, list_unit);
      s.status = "OLD";
      s.action = "READ";
      if (row == GNC_ROW) {
        units(row) = 0;
        write_record(list_unit, "");
        write_record(list_unit, " KVTXI IGNORING GNC PACKAGE.");
      } else {
        units(row) = unit;
        the_entries[static_cast<std::size_t>(row - 1)] = {type, unit_read_position(name_unit).line};
      }
      if (package_type_unread(type))
        warn_file_not_read(list_unit, "NO PACKAGE OF THIS VERSION READS FILE TYPE ", type, unit, file_name);
    } else {
      // Most often a typing error ("WELL" for "WEL"): the package would drop
      // out of the model with nothing said but this line, so the console
      // hears of it too.
      write_record(list_unit, " IGNORING UNKNOWN FILE TYPE IN NAME FILE: " + type);
      warn_file_not_read(list_unit, "UNKNOWN FILE TYPE IN NAME FILE: ", type, unit, file_name);
      s.status = "OLD";
      s.action = "READ";
      s.existing_only = true;
    }
    if (s.action.empty()) s.action = "READWRITE";

    write_record(list_unit, " ");
    write_record(list_unit, " OPENING " + file_name);
    write_record(list_unit, " FILE TYPE:" + type + "   UNIT " + edit_integer(unit, 4) +
                                "   STATUS:" + padded(s.status, 7));
    write_record(list_unit, " FORMAT:" + padded(s.form, 20) + "   ACCESS:" + padded(s.access, 20));
    if (s.existing_only && !file_exists(file_name)) {
      write_record(list_unit, " FILE " + file_name + " DOES NOT EXIST: NOT OPENED, NOT CREATED");
      remember_missing_file(unit, file_name);
      continue;
    }
    const unit_status status = s.status == "OLD" ? unit_status::old_file : unit_status::unknown;
    const unit_action action = s.action == "READ" ? unit_action::read : unit_action::readwrite;
    std::string reason;
    if (!try_open_unit(unit, file_name, form, status, action, &reason).empty())
      open_failure(list_unit, file_name, unit, s, reason);
  }

  if (list_unit == 0) report_records().add_list({" NAME FILE IS EMPTY."}).stop(0);
  if (bas_unit == 0) report_records().add_list({" BAS PACKAGE FILE HAS NOT BEEN OPENED."}).stop(list_unit);
  close_unit(name_unit);
}

}  // namespace sim
