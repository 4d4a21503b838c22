/*
 * Reads the header of a multi-node well input file, opens the output files it asks for and sizes
 * the well tables. MNW1_ALLOCATE_READ drives the work: it takes lines from MNW1_READ_LINE, which
 * hides comments and redirected files, and picks numbers out of them with MNW1_PARSE_NUMBERS.
 * Results go into the global mnw1, which is then copied into mnw1_saved_grids under the grid
 * number. MNW1_REDIRECT_UNIT is shared state as well: it trades values with the caller's unit when
 * a redirection starts and again when it ends, so the unit has to travel by reference. Optional
 * lines are read first and stepped back over when they prove to be something else.
 */
#include "simulator/boundaries/mnw1_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Keywords are searched in this copy while names are cut from the original line at the same
// positions, so file names keep their case.
std::string upper_copy(const std::string& text) {
  std::string u = text;
  UPPER_CASE_TEXT(u, static_cast<int>(u.size()));
  return u;
}

// Strips blanks only; a tab at the end stays.
std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Text from `start` up to the first blank (or the end of the line).
std::string word_from(const std::string& line, std::size_t start) {
  // A start beyond the end would make substr throw, so it gives an empty text. A blank right at
  // the start also gives an empty text, because leading blanks are not skipped.
  if (start >= line.size()) return {};
  const std::size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Back to the main unit after a redirection: closes the redirected file,
// warning of lines left after the point where its input ended.
void end_redirection(int& unit) {
  // Close before the exchange: afterwards unit already names the main file. The exchange also puts
  // the auxiliary unit back into MNW1_REDIRECT_UNIT, ready for the next REDIRECT line.
  close_read_input(unit);
  const int main_unit = MNW1_REDIRECT_UNIT;
  MNW1_REDIRECT_UNIT = unit;
  unit = main_unit;
}

// Compares with the fixed auxiliary number, not with MNW1_REDIRECT_UNIT, which holds the main unit
// during a redirection. The main file must therefore be on another unit.
bool redirected(int unit) { return unit == MNW1_AUXILIARY_INPUT_UNIT; }

// The first number of the text, when there is one.
bool first_number(const std::string& text, double& value) {
  // Asks for one number, so status 0 means it was found. Otherwise value is left as it was and the
  // caller keeps its default.
  std::vector<double> v;
  int status = 0;
  MNW1_PARSE_NUMBERS(v, 1, text, status);
  if (status != 0) return false;
  value = v[0];
  return true;
}

// Steps the input back over the line just read, so that it is read again
// (nothing to step back over at the end of the file).
void step_back(int unit, int status) {
  if (status != -1) backspace_unit(unit);
}

}  // namespace

// Loops until it has a line for the caller. Comments, REDIRECT lines and the end of a redirected
// file are dealt with here and lead to another read, so the caller sees one continuous input. Pass
// the same unit variable to each call, because it is switched between the main and the redirected
// file.
void MNW1_READ_LINE(int& unit, std::string& line, int& status) {
  for (;;) {
    line.assign(MNW1_LINE_LENGTH, ' ');
    bool ended = !read_fixed_record(unit, line, global_dimensions.LIST_UNIT);
    std::string upper;
    if (!ended) {
      // Only a # in the first column makes a comment line; elsewhere it is ordinary text.
      if (line[0] == '#') continue;
      // The remark is blanked before the keyword searches, so a REDIRECT or <END> written after !
      // has no effect.
      const std::size_t bang = line.find('!');
      if (bang != std::string::npos) std::fill(line.begin() + static_cast<std::ptrdiff_t>(bang), line.end(), ' ');
      upper = upper_copy(line);
      if (upper.find("REDIRECT") != std::string::npos && line.find(':') != std::string::npos) {
        std::string name = line.substr(line.find(':') + 1);
        const std::size_t first = name.find_first_not_of(' ');
        name = first == std::string::npos ? std::string() : name.substr(first);
        // The name ends at the first pair of blanks, so single blanks may be part of it:
        // "REDIRECT: my wells.txt  old" gives "my wells.txt".
        const std::size_t pair = name.find("  ");
        if (pair != std::string::npos) name.resize(pair);
        if (name.size() > 128) name.resize(128);
        name = rtrim(name);
        // There is one slot for remembering the main unit, so a second level of redirection would
        // lose the way back.
        if (redirected(unit)) {
          stop_boundary_input("ERROR: A REDIRECTED MNW1 INPUT FILE MAY NOT REDIRECT AGAIN: " + name);
        }
        // The order matters: the open is tried only when the unit is free and the file exists. An
        // empty result from try_open_unit means success.
        if (unit_is_open(MNW1_REDIRECT_UNIT) || !file_exists(name) ||
            !try_open_unit(MNW1_REDIRECT_UNIT, name, unit_form::formatted, unit_status::old_file,
                           unit_action::read)
                 .empty()) {
          std::string shown = name;
          shown.resize(40, ' ');
          STOP_WITH_REPORT(global_dimensions.LIST_UNIT, "(/,A,//,A,A,A)",
                           {"  ERROR opening auxillary input file", "   The file:  ", shown, " does not exist"});
        }
        // From here unit is the auxiliary unit and MNW1_REDIRECT_UNIT remembers the main one,
        // which end_redirection needs to switch back.
        std::swap(unit, MNW1_REDIRECT_UNIT);
        continue;
      }
      // A line with both RETURN and CONTROL acts as an end of file: it ends a redirection, or in
      // the main file the whole input.
      if (upper.find("RETURN") != std::string::npos && upper.find("CONTROL") != std::string::npos) {
        ended = true;
      }
    }
    if (ended) {
      // At the end of the main file the text "EOF" stands in for a line. It holds no number and no
      // FILE:, so header parsing falls back to defaults and the FILE: loop ends.
      if (!redirected(unit)) {
        line = "EOF";
        line.resize(MNW1_LINE_LENGTH, ' ');
        status = -1;
        return;
      }
      end_redirection(unit);
      continue;
    }
    status = 0;
    const std::size_t end_mark = upper.find("<END>");
    if (end_mark != std::string::npos) {
      // The mark itself stays and what follows it goes: "10 <END> 5" becomes "10 <END>", so the 5
      // is not taken for data.
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(end_mark + 5), line.end(), ' ');
      status = 1;
    } else if (upper.find("<STOP>") != std::string::npos) {
      status = 2;
    }
    return;
  }
}

// Walks the words from left to right and stops as soon as count numbers are found. The vector has
// two more elements than count: the number of skipped words, then the position just after the last
// word read. With count 2, "5, abc 7" gives 5, 7, 1, 8 and status 0. Numbers not found stay 0, so
// use status to tell a missing number from a typed zero.
void MNW1_PARSE_NUMBERS(std::vector<double>& values, int count, const std::string& line,
                        int& status) {
  // A negative count is treated as 0 for the size, so the two extra elements exist in any case.
  values.assign(static_cast<std::size_t>(std::max(count, 0)) + 2, 0.0);
  std::string copy = line;
  for (char& c : copy) {
    if (c == '\t' || c == ',' || c == ':' || c == '=') c = ' ';
  }
  int found = 0;
  int skipped = 0;
  std::size_t pos = 0;
  while (found < count) {
    const std::size_t start = copy.find_first_not_of(' ', pos);
    if (start == std::string::npos) {
      pos = copy.size();
      break;
    }
    std::size_t end = copy.find(' ', start);
    if (end == std::string::npos) end = copy.size();
    double v = 0.0;
    if (parse_real_field(std::string_view(copy).substr(start, end - start), v)) {
      values[static_cast<std::size_t>(found++)] = v;
    } else {
      ++skipped;
    }
    pos = end;
  }
  values[static_cast<std::size_t>(std::max(count, 0))] = skipped;
  values[static_cast<std::size_t>(std::max(count, 0)) + 1] = static_cast<double>(pos);
  status = count - found;
}

int MNW1_NEAREST_INTEGER(double value) {
  const double r = std::round(value);  // halves away from zero
  // The test is written as a negation so that NaN, which fails both comparisons, is refused too.
  // The check has to come before the cast, which is undefined for a value outside the range of
  // int.
  if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) {
    stop_boundary_input("MNW1 INPUT: THE NUMBER " + std::to_string(value) +
              " IS OUT OF THE RANGE OF AN INTEGER");
  }
  return static_cast<int>(r);
}

// Reads the header in its fixed order: sizes, head-loss law, optional prefix, then FILE: lines up
// to the first line without one. That line is stepped back over and left for the next reader. On
// return input_unit is the main unit again.
void MNW1_ALLOCATE_READ(int& input_unit, int, int, int, int, const std::string& base_file_name,
                        int grid) {
  const int list = global_dimensions.LIST_UNIT;
  const global_dimensions_record& d = global_dimensions;
  if (grid < 1) stop_boundary_input("MNW1 INPUT: GRID NUMBER " + std::to_string(grid) + " IS NOT VALID");
  // A fresh state and redirect unit drop whatever an earlier read left, including a redirection
  // that was never ended.
  mnw1 = mnw1_state{};
  mnw1.allocated = true;
  MNW1_REDIRECT_UNIT = MNW1_AUXILIARY_INPUT_UNIT;
  // The product is formed in 64 bits, since three int dimensions can exceed an int; a negative
  // dimension counts as 0.
  const std::int64_t cells = static_cast<std::int64_t>(std::max(d.NCOL, 0)) *
                             std::max(d.NROW, 0) * std::max(d.NLAY, 0);
  mnw1.MNW1_REFERENCE_HEADS.assign(static_cast<std::size_t>(cells), 0.0);
  write_record(list, "");
  write_record(list, " MNW1 -- MULTI-NODE WELL 1 PACKAGE, VERSION 7, 11/07/2005.");
  write_formatted(list, "(4X,'INPUT READ FROM UNIT',I4)", {input_unit});

  // Kept for the error message below: input_unit may by then be the auxiliary unit.
  const int main_unit = input_unit;
  std::string line;
  int status = 0;
  std::vector<double> v;

  // First line: sizes, budget unit, print flag, iteration limit, REF period.
  MNW1_READ_LINE(input_unit, line, status);
  UPPER_CASE_TEXT(line, static_cast<int>(line.size()));
  const std::size_t ref = line.find("REF");
  if (ref != std::string::npos) {
    double period = 0.0;
    // Without a number after REF the default period stays.
    if (first_number(line.substr(ref), period)) {
      mnw1.MNW1_REFERENCE_PERIOD = MNW1_NEAREST_INTEGER(period);
    }
    // The REF part is blanked so that its number is not counted among the four sizes. "50 -1 0 REF
    // 3" gives period 3 and the numbers 50, -1 and 0; the iteration limit is then missing and
    // becomes 9999.
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(ref), line.end(), ' ');
  }
  MNW1_PARSE_NUMBERS(v, 4, line, status);
  // Missing numbers take their defaults (an empty first line: no wells).
  const int found = 4 - status;
  mnw1.MNW1_MAX_WELLS = MNW1_NEAREST_INTEGER(v[0]);
  mnw1.MNW1_BUDGET_UNIT = found >= 2 ? MNW1_NEAREST_INTEGER(v[1]) : 0;
  mnw1.MNW1_PRINT_FLAG = found >= 3 ? MNW1_NEAREST_INTEGER(v[2]) : 0;
  mnw1.MNW1_ITERATION_LIMIT = found >= 4 ? MNW1_NEAREST_INTEGER(v[3]) : 9999;
  // The tables hold 18 doubles per well slot: refuse a count that cannot be
  // a well count before anything is allocated.
  if (mnw1.MNW1_MAX_WELLS < 0 || mnw1.MNW1_MAX_WELLS > 10000000) {
    stop_boundary_input("MNW1 INPUT: MAXIMUM NUMBER OF WELLS " + std::to_string(mnw1.MNW1_MAX_WELLS) +
              " IN " + input_file_text(main_unit) + " IS NOT VALID");
  }

  write_formatted(list, "(' MAXIMUM OF',I7,' WELLS')", {mnw1.MNW1_MAX_WELLS});
  if (mnw1.MNW1_BUDGET_UNIT > 0) {
    write_formatted(list, "(' CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT',I3)",
                    {mnw1.MNW1_BUDGET_UNIT});
  } else if (mnw1.MNW1_BUDGET_UNIT < 0) {
    write_record(list, " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0");
  }
  write_formatted(list,
                  "('  The heads at the beginning of SP:',I4,' will be the default reference elevations.',/)",
                  {mnw1.MNW1_REFERENCE_PERIOD});
  write_formatted(list, "(' Flow rates will not be estimated after the',I4,'th iteration')",
                  {mnw1.MNW1_ITERATION_LIMIT});

  // Second line: the power term of the head-loss law.
  MNW1_READ_LINE(input_unit, line, status);
  UPPER_CASE_TEXT(line, static_cast<int>(line.size()));
  mnw1.MNW1_POWER_TERM = 0.0;
  // The search also matches inside NONLINEAR. Without the word the term stays 0, with it the term
  // is 1 unless a number is given: "NONLINEAR: 2.5" gives 2.5. When there is a colon, only the
  // text after it is searched.
  if (line.find("LINEAR") != std::string::npos) {
    mnw1.MNW1_POWER_TERM = 1.0;
    const std::size_t colon = line.find(':');
    double term = 0.0;
    if (first_number(colon == std::string::npos ? line : line.substr(colon + 1), term)) {
      mnw1.MNW1_POWER_TERM = term;
    }
    if (mnw1.MNW1_POWER_TERM > MNW1_MAX_POWER_TERM) {
      report_records().add_list({"Power term of", mnw1.MNW1_POWER_TERM, " exceeds maximum of", 3.6f}).stop(list);
    }
  }

  // Third line: the prefix of output file names, when given.
  MNW1_READ_LINE(input_unit, line, status);
  std::string upper = upper_copy(line);
  const std::size_t prefix = upper.find("PREFIX:");
  if (prefix != std::string::npos) {
    // The word has to touch the colon, as word_from does not skip blanks.
    std::string text = word_from(line, prefix + 7);
    if (upper_copy(text).find("FILEPREFIX") != std::string::npos) {
      text = rtrim(base_file_name);
      // The base name is cut at its first dot, so "model.nam" gives "model".
      const std::size_t dot = text.find('.');
      if (dot != std::string::npos) text.resize(dot);
    }
    mnw1.MNW1_FILE_PREFIX = text;
  } else {
    mnw1.MNW1_FILE_PREFIX = "OUTput_MNW";
    // The line was not a prefix, so it may be the first FILE: line or later data; the loop below
    // reads it again.
    step_back(input_unit, status);
  }

  // Output files, one "FILE:" line each.
  static constexpr const char* kinds[3] = {"WEL1", "BYNODE", "QSUM"};
  for (;;) {
    MNW1_READ_LINE(input_unit, line, status);
    upper = upper_copy(line);
    const std::size_t file = upper.find("FILE:");
    if (file == std::string::npos) {
      step_back(input_unit, status);
      break;
    }
    int kind = -1;
    std::size_t at = 0;
    for (int k = 0; k < 3 && kind < 0; ++k) {
      // The names are tried in the order of kinds and the first one found anywhere in the line
      // wins. Its index is also the place in MNW1_OUTPUT_UNITS, so the two orders must agree.
      at = upper.find(kinds[k]);
      if (at != std::string::npos) kind = k;
    }
    if (kind < 0) continue;
    double number = 0.0;
    // The unit is the first number after the kind name: "FILE:a.txt BYNODE:45" gives 45. A FILE:
    // line without a known kind or a number is passed over and the loop goes on.
    if (!first_number(upper.substr(at + std::string(kinds[kind]).size()), number)) continue;
    const int unit = MNW1_NEAREST_INTEGER(number);
    const int abs_unit = unit < 0 ? -unit : unit;
    const std::string name = word_from(line, file + 5);
    // A unit already open belongs to another file of the model: refuse it
    // rather than close that file.
    if (abs_unit == 0 || unit_is_open(abs_unit)) {
      stop_boundary_input("MNW1 INPUT: OUTPUT FILE " + name + " CANNOT BE OPENED ON UNIT " +
                std::to_string(abs_unit) +
                (abs_unit == 0 ? std::string(" (NOT A FILE UNIT)")
                               : " (ALREADY IN USE BY " + unit_file_name(abs_unit) + ")"));
    }
    if (!mnw1_input_only)
      open_unit(abs_unit, name, unit_form::formatted, unit_status::replace, unit_action::write);
    // The sign in the state carries ALLTIME only; a sign typed with the unit number is dropped.
    // Code that writes to the file must take the absolute value.
    mnw1.MNW1_OUTPUT_UNITS[kind] = upper.find("ALLTIME") != std::string::npos ? -abs_unit : abs_unit;
    std::string kind6 = kinds[kind];
    kind6.resize(6, ' ');
    std::string text = " A " + kind6 + " data input file will be written" + " to " + name +
                       " on unit " + edit_integer(abs_unit, 4);
    if (text.size() > 79) text.resize(79);
    write_record(list, "");
    write_record(list, " " + text);
    // The WEL1 file starts with the three sizes, which are known from the first line by now.
    if (kind == 0 && !mnw1_input_only) {
      write_formatted(abs_unit, "(3I10)",
                      {mnw1.MNW1_MAX_WELLS, mnw1.MNW1_BUDGET_UNIT, mnw1.MNW1_PRINT_FLAG});
    }
  }

  // Column headings of the BYNODE and QSUM files.
  if (mnw1.MNW1_OUTPUT_UNITS[1] != 0 && !mnw1_input_only) {
    write_record(std::abs(mnw1.MNW1_OUTPUT_UNITS[1]),
                 "SiteID" + std::string(27, ' ') + "Entry  NODE" + std::string(5, ' ') +
                     "Total_Time" + std::string(8, ' ') + "Q" + std::string(5, ' ') + "H-Well" +
                     std::string(5, ' ') + "H-Cell" + std::string(5, ' ') + "QW-Avg");
  }
  if (mnw1.MNW1_OUTPUT_UNITS[2] != 0 && !mnw1_input_only) {
    write_record(std::abs(mnw1.MNW1_OUTPUT_UNITS[2]),
                 "SiteID" + std::string(31, ' ') + "Entry" + std::string(5, ' ') + "Total_Time" +
                     std::string(10, ' ') + "Qin" + std::string(10, ' ') + "Qout" +
                     std::string(10, ' ') + "Qsum" + std::string(5, ' ') + "H-Well" +
                     std::string(5, ' ') + "QW-Avg");
  }

  // A header that ends inside a redirected file leaves no redirection behind.
  if (redirected(input_unit)) end_redirection(input_unit);

  // The well count was checked above and is not negative, so the casts cannot wrap. One column
  // more than the number of wells is allocated, so even 0 wells give 18 values.
  mnw1.MNW1_WELL_TABLE.assign(static_cast<std::size_t>(MNW1_WELL_VALUES) *
                                  static_cast<std::size_t>(mnw1.MNW1_MAX_WELLS + 1),
                              0.0);
  mnw1.MNW1_SITE_NAMES.assign(static_cast<std::size_t>(mnw1.MNW1_MAX_WELLS), std::string(32, ' '));
  // Saving comes last so that the copy includes the tables. Later changes to mnw1 reach the copy
  // only through another save.
  MNW1_SAVE_POINTERS(grid);
}

void MNW1_SAVE_POINTERS(int grid) { save_grid_copy(mnw1_saved_grids, grid, mnw1); }

void MNW1_RESTORE_POINTERS(int grid) { restore_grid_copy(mnw1_saved_grids, grid, mnw1); }

// Empties the grid's copy in place, so the other grids keep their index, and then the active
// state. To go on with another grid, restore its copy afterwards.
void MNW1_DEALLOCATE(int grid) {
  clear_grid_copy(mnw1_saved_grids, grid);
  mnw1 = mnw1_state{};
}

void mnw1_release_all() {
  mnw1 = mnw1_state{};
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<mnw1_state>().swap(mnw1_saved_grids);
  MNW1_REDIRECT_UNIT = MNW1_AUXILIARY_INPUT_UNIT;
}

}  // namespace sim
