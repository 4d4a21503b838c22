// Input of the simple stream package: the package head, dimensions and
// parameter definitions (allocate-and-read), the reach records, each stress
// period's reach list, channel data, tributaries and diversions, and the
// checks of the order the reach pass relies on.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/streams/sfr_detail.h"
#include "simulator/streams/str_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

constexpr std::string_view BANNER =
    "(1X,/1X,'STR -- STREAM PACKAGE, VERSION 7, 5/2/2005 ','INPUT READ FROM UNIT ',I4)";
constexpr std::string_view OVER_CAPACITY =
    "(1X,/1X,'THE NUMBER OF ACTIVE STREAM CELLS (',I6,') IS GREATER THAN MXACTS(',I6,')')";
constexpr int REACH_LINE_LENGTH = 300;

int list_file() { return global_dimensions.LIST_UNIT; }

// A stop of the package's own checks: the message names the file (and the
// period and row where there is one), on the list file and the console.
[[noreturn]] void input_stop(const std::string& what) {
  stop_boundary_input("STR INPUT (" + input_file_text(str_state.input_unit) + "): " + what);
}

// A stop of the period's checks on a record read earlier: `line` of the
// package file (from `lines`, by the 1-based `index`) is named in place of
// the line read last.
[[noreturn]] void input_stop_at_line(const std::vector<long>& lines, int index, const std::string& what) {
  read_position origin;
  const std::size_t at = static_cast<std::size_t>(index - 1);
  if (index >= 1 && at < lines.size() && lines[at] > 0)
    origin = {unit_file_name(str_state.input_unit), str_state.input_unit, lines[at]};
  const stop_origin_scope named(&origin);
  input_stop(what);
}

// Keeps the line just read for entry `index` (1-based) of `lines`.
void keep_line(std::vector<long>& lines, int index) {
  const std::size_t at = static_cast<std::size_t>(index - 1);
  if (lines.size() <= at) lines.resize(at + 1, 0);
  lines[at] = last_read_position().line;
}

std::string period_row(int row) {
  return "STRESS PERIOD " + std::to_string(str_state.periods_read) + ", ROW " + std::to_string(row);
}

// Fixed-column fields of a record (columns first .. first + width - 1).
std::string field(const std::string& line, int first, int width) {
  std::string text = line.size() >= static_cast<std::size_t>(first - 1)
                         ? line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width))
                         : std::string();
  return text;
}
int fixed_integer(const std::string& line, int first, int width, const std::string& where) {
  const std::string text = field(line, first, width);
  std::int32_t value = 0;
  if (!parse_integer_field(text, value))
    input_stop(where + ": COLUMNS " + std::to_string(first) + "-" + std::to_string(first + width - 1) + " \"" +
               text + "\" ARE NOT AN INTEGER");
  return value;
}
float fixed_real(const std::string& line, int first, int width, const std::string& where) {
  const std::string text = field(line, first, width);
  float value = 0.0f;
  if (!parse_real_field(text, value))
    input_stop(where + ": COLUMNS " + std::to_string(first) + "-" + std::to_string(first + width - 1) + " \"" +
               text + "\" ARE NOT A NUMBER");
  return value;
}

// A table extent formed from two counts of the file, refused past int range.
int checked_extent(std::int64_t value, const std::string& what) {
  if (value > std::numeric_limits<int>::max())
    input_stop("DIMENSION LINE: " + what + " (" + std::to_string(value) + ") IS BEYOND THE LARGEST TABLE THIS "
               "PROGRAM HOLDS");
  return static_cast<int>(value);
}

void create_tables(str_state_record& s) {
  const int segments = s.segment_count;
  const int tributaries = s.tributary_count > 0 ? s.tributary_count : 0;
  s.reach_values.allocate(s.row_width, s.row_capacity);
  s.reach_location.allocate(5, s.row_capacity);
  s.tributary_segments.allocate(segments, tributaries);
  s.segment_flow_out.allocate(segments);
  s.diversion_source.allocate(segments);
  s.diversion_shortfall.allocate(segments);
  s.segment_first_row.allocate(segments);
  s.diversion_served.allocate(segments);
  // The diversion index is built per period, and only when diversions are
  // read: a declared segment count costs nothing until records name it.
  s.diversion_start.clear();
  s.diversion_list.clear();
  s.period_segments.clear();
}

// The echo heading of reach records.
void reach_heading(const str_state_record& s) {
  const int iout = list_file();
  const std::span<const std::string> names(s.STR_AUX_NAMES);
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    write_formatted(iout, "(/,4X,'NODE    SEGMENT   REACH   STREAMFLOW',6X,"
                          "'STREAM    STREAMBED     STREAMBED BOT  STREAMBED TOP')", {});
    PRINT_LIST_HEADING(iout, "            NUMBER   NUMBER                   STAGE   CONDUCTANCE      ELEVATION"
                             "      ELEVATION", names, STR_MAX_AUX, s.auxiliary_count);
  } else {
    write_formatted(iout, "(/,4X,'LAYER   ROW    COL    SEGMENT   REACH   STREAMFLOW',6X,"
                          "'STREAM    STREAMBED     STREAMBED BOT  STREAMBED TOP')", {});
    PRINT_LIST_HEADING(iout, "                          NUMBER   NUMBER                   STAGE   CONDUCTANCE"
                             "      ELEVATION      ELEVATION", names, STR_MAX_AUX, s.auxiliary_count);
  }
}

[[noreturn]] void location_stop(const char* text) { STOP_WITH_REPORT(list_file(), "(1X,A)", {text}); }

// ---- the package's physical inputs and their ranges ---------------------------
//
// A negative conductance would turn a reach's leakage round (a losing stream
// gaining water, and the reverse), and a streambed bottom above its top would
// make a dry reach over a low water table gain water from nowhere: both are
// checked for the reaches of active cells, the only ones that exchange water.
// Width, slope and roughness divide the flow term of the Manning depth, as
// the constant does: when stages are computed (for every reach, whatever
// its cell) none of them may be 0 or less. The specified flow's sign carries
// a meaning (negative: the sum of the tributaries' outflows), and stages and
// elevations may take any value.
constexpr value_rule STR_COND{"COND", value_range::zero_or_more};
constexpr value_rule STR_BED_THICKNESS{"SBTOP - SBOT", value_range::zero_or_more};
constexpr value_rule STR_WIDTH{"WIDTH", value_range::above_zero};
constexpr value_rule STR_SLOPE{"SLOPE", value_range::above_zero};
constexpr value_rule STR_ROUGH{"ROUGH", value_range::above_zero};
constexpr value_rule STR_CONST{"CONST", value_range::above_zero};

// "SEGMENT 2 REACH 1 (STRESS PERIOD 1, ROW 7) AT NODE 12 (LAYER 1, ROW 3,
// COLUMN 2)": an active row as the range checks name it.
std::string reach_place(const str_state_record& s, int row) {
  return "SEGMENT " + std::to_string(s.reach_location(4, row)) + " REACH " + std::to_string(s.reach_location(5, row)) +
         " (" + period_row(row) + ") AT " + node_description(s.reach_location(1, row));
}

// The conductance and streambed of an active row, when its cell is active
// or able to wet: the reach pass takes them for a cell active in the pass.
void check_reach_bed(const str_state_record& s, int row) {
  const int cell = s.reach_location(1, row);
  if (cell < 1 || cell > global_dimensions.NODES) return;
  if (global_cell_arrays.IBOUND(cell) <= 0 && !node_can_become_active(cell)) return;
  const auto place = [&] { return reach_place(s, row); };
  check_value("STR", STR_COND, s.reach_values(3, row), place);
  check_value("STR", STR_BED_THICKNESS, widen(s.reach_values(5, row)) - widen(s.reach_values(4, row)), place);
  // The cell's equation takes the conductance times the stage (and the
  // leakage the conductance times the stage less the bed) in single
  // precision: a conductance that overflows them would leave the equation
  // no number at all, found only at the solve, far from this line.
  const float cond = s.reach_values(3, row);
  const struct {
    const char* name;
    float level;
  } levels[] = {{"STAGE", s.reach_values(2, row)}, {"SBOT", s.reach_values(4, row)}, {"SBTOP", s.reach_values(5, row)}};
  for (const auto& [name, level] : levels)
    if (!std::isfinite(cond * level))
      input_stop("COND OF " + reach_place(s, row) + " IS " + value_text(cond) + ": ITS PRODUCT WITH " + name + " (" +
                 value_text(level) + ") IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER");
}

// Checks the order of the active rows that the reach pass relies on and
// builds its indexes: the row of each segment's reach 1 and each source's
// diversion segments.
void check_reach_order(str_state_record& s) {
  const int n = s.reach_count;
  for (int l = 1; l <= n; ++l) {
    const int segment = s.reach_location(4, l);
    const int reach = s.reach_location(5, l);
    if (segment < 1 || segment > s.segment_count)
      input_stop_at_line(s.row_lines, l,
                         period_row(l) + ": SEGMENT " + std::to_string(segment) + " IS OUTSIDE 1 TO " +
                             std::to_string(s.segment_count));
    const int previous = l > 1 ? s.reach_location(4, l - 1) : 0;
    if (segment < previous)
      input_stop_at_line(s.row_lines, l,
                         period_row(l) + ": SEGMENT " + std::to_string(segment) + " FOLLOWS SEGMENT " +
                             std::to_string(previous) + "; SEGMENTS MUST BE LISTED IN INCREASING ORDER");
    const int expected = segment == previous ? s.reach_location(5, l - 1) + 1 : 1;
    if (reach != expected)
      input_stop_at_line(s.row_lines, l,
                         period_row(l) + ": REACH " + std::to_string(reach) + " OF SEGMENT " +
                             std::to_string(segment) + " SHOULD BE REACH " + std::to_string(expected) +
                             "; REACHES ARE NUMBERED 1, 2, 3, ... IN ORDER");
  }
}

void check_tributaries(const str_state_record& s) {
  std::vector<int> named_by(static_cast<std::size_t>(s.segment_count) + 1, 0);
  const std::string where = "STRESS PERIOD " + std::to_string(s.periods_read) + ", ";
  for (int segment = 1; segment <= s.segment_count; ++segment) {
    for (int k = 1; k <= s.tributary_count; ++k) {
      const int t = s.tributary_segments(segment, k);
      if (t == 0) continue;
      const std::string row = where + "TRIBUTARY ROW OF SEGMENT " + std::to_string(segment) + ": ";
      if (t < 0 || t > s.segment_count)
        input_stop_at_line(s.tributary_lines, segment,
                           row + "TRIBUTARY " + std::to_string(t) + " IS OUTSIDE 0 TO " +
                               std::to_string(s.segment_count));
      if (t >= segment)
        input_stop_at_line(s.tributary_lines, segment,
                           row + "TRIBUTARY " + std::to_string(t) + " IS NOT BELOW SEGMENT " +
                               std::to_string(segment));
      int& first = named_by[static_cast<std::size_t>(t)];
      if (first != 0)
        input_stop_at_line(s.tributary_lines, segment,
                           row + "SEGMENT " + std::to_string(t) + " IS ALREADY A TRIBUTARY OF SEGMENT " +
                               std::to_string(first));
      first = segment;
    }
  }
}

void check_diversions(const str_state_record& s) {
  for (int segment = 1; segment <= s.segment_count; ++segment) {
    const int source = s.diversion_source(segment);
    if (source == 0) continue;
    const std::string row =
        "STRESS PERIOD " + std::to_string(s.periods_read) + ", DIVERSION ROW OF SEGMENT " + std::to_string(segment) + ": ";
    if (source < 0 || source > s.segment_count)
      input_stop_at_line(s.diversion_lines, segment,
                         row + "SOURCE SEGMENT " + std::to_string(source) + " IS OUTSIDE 0 TO " +
                             std::to_string(s.segment_count));
    if (source >= segment)
      input_stop_at_line(s.diversion_lines, segment,
                         row + "SOURCE SEGMENT " + std::to_string(source) + " IS NOT BELOW SEGMENT " +
                             std::to_string(segment));
  }
}

// A stress period that lists reaches gives a tributary row (ten values a
// line in fixed format) and a diversion row for every declared segment, when
// the package has them: those records must be in the file. A segment count
// the file cannot hold is refused before the rows are cleared or read; a
// count without such rows costs nothing and is not bounded here.
void check_segment_rows_fit(const str_state_record& s, int in) {
  std::int64_t records = 0;
  if (s.tributary_count > 0)
    records += static_cast<std::int64_t>(s.segment_count) * ((static_cast<std::int64_t>(s.tributary_count) + 9) / 10);
  if (s.diversion_flag > 0) records += s.segment_count;
  const std::int64_t bytes = unit_file_size(in);
  if (bytes >= 0 && records > bytes)
    input_stop("STRESS PERIOD " + std::to_string(s.periods_read) + ": THE NUMBER OF SEGMENTS (" +
               std::to_string(s.segment_count) + ") NEEDS " + std::to_string(records) +
               " TRIBUTARY AND DIVERSION RECORDS, MORE THAN THE FILE (" + std::to_string(bytes) +
               " BYTES) CAN HOLD");
}

void read_parameter_rows(str_state_record& s, int in) {
  const int iout = list_file();
  write_formatted(iout, "(1X,/,/,1X,I5,' Stream parameters')", {s.stream_parameter_count});
  int next_row = s.first_parameter_row;
  for (int p = 1; p <= s.stream_parameter_count; ++p) {
    const int start = next_row;
    int index = 0, instances = 0;
    UPARLSTRP(next_row, s.row_capacity, in, iout, index, "STR", "STR", 1, instances);
    const int rows = next_row - start;
    if (instances > 0) {
      const int per_instance = rows / instances;
      int first = start;
      for (int k = 1; k <= instances; ++k) {
        UINSRP(k, in, iout, index, 1);
        STR_READ_REACHES(per_instance, first, in, 0);
        first += per_instance;
      }
    } else {
      STR_READ_REACHES(rows, start, in, 0);
    }
  }
}

}  // namespace

void STR_ALLOCATE_READ(int& input_unit) {
  const int in = input_unit;
  const int iout = list_file();
  str_state = str_state_record{};
  str_state_record& s = str_state;
  s.created = true;
  s.input_unit = in;
  write_formatted(iout, BANNER, {in});

  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int parameter_rows = 0;
  READ_LIST_PARAMETER_COUNT(in, iout, line, s.stream_parameter_count, parameter_rows);

  int mxacts = 0;
  word_reader words{line, in, iout};
  if (global_options.FREE_FORMAT_FLAG != 0) {
    mxacts = words.next_integer();
    s.segment_count = words.next_integer();
    s.tributary_count = words.next_integer();
    s.diversion_flag = words.next_integer();
    s.stage_calculation_flag = words.next_integer();
    s.manning_constant = words.next_real();
    s.STR_BUDGET_UNITS[0] = words.next_integer();
    s.STR_BUDGET_UNITS[1] = words.next_integer();
  } else {
    const std::string where = "DIMENSION LINE";
    mxacts = fixed_integer(line, 1, 10, where);
    s.segment_count = fixed_integer(line, 11, 10, where);
    s.tributary_count = fixed_integer(line, 21, 10, where);
    s.diversion_flag = fixed_integer(line, 31, 10, where);
    s.stage_calculation_flag = fixed_integer(line, 41, 10, where);
    s.manning_constant = fixed_real(line, 51, 10, where);
    s.STR_BUDGET_UNITS[0] = fixed_integer(line, 61, 10, where);
    s.STR_BUDGET_UNITS[1] = fixed_integer(line, 71, 10, where);
    words.column = 81;
  }
  if (s.segment_count < 0) s.segment_count = 0;
  if (mxacts < 1) mxacts = 0;

  write_formatted(iout,
                  "(1X,'MAXIMUM OF ',I6,' ACTIVE STREAM NODES AT ONE TIME'/1X,'NUMBER OF STREAM SEGMENTS IS ',I6/"
                  "1X,'NUMBER OF STREAM TRIBUTARIES IS ',I6)",
                  {mxacts, s.segment_count, s.tributary_count});
  if (s.diversion_flag > 0) write_formatted(iout, "(' ','DIVERSIONS FROM STREAMS HAVE BEEN SPECIFIED')", {});
  if (s.stage_calculation_flag > 0) {
    write_formatted(iout, "(1X,'STREAM STAGES WILL BE CALCULATED USING A CONSTANT OF ',G12.4)",
                    {s.manning_constant});
    // The constant divides the flow term of the depth: at 0 or below every
    // computed stage would be infinite or not a number.
    check_value("STR", STR_CONST, s.manning_constant, "THE DIMENSION LINE (STAGES ARE CALCULATED)");
  }
  if (s.STR_BUDGET_UNITS[0] > 0)
    write_formatted(iout, "(1X,'CELL BUDGETS WILL BE SAVED ON UNITS ',I4,' AND ',I4)",
                    {s.STR_BUDGET_UNITS[0], s.STR_BUDGET_UNITS[1]});

  s.first_parameter_row = mxacts + 1;
  s.row_capacity = checked_extent(static_cast<std::int64_t>(mxacts) + parameter_rows,
                                  "MXACTS PLUS THE PARAMETER ROWS");
  if (s.tributary_count > 0)
    checked_extent(static_cast<std::int64_t>(s.segment_count) * s.tributary_count,
                   "SEGMENTS TIMES TRIBUTARIES");

  // Options: AUX or AUXILIARY and a name, as often as given; past the
  // twentieth a name is dropped.
  s.STR_AUX_NAMES.assign(STR_MAX_AUX, std::string(AUXILIARY_NAME_LENGTH, ' '));
  for (;;) {
    const std::string word = words.next(1);
    if (word != "AUXILIARY" && word != "AUX") break;
    const std::string name = words.next(1);
    if (s.auxiliary_count < STR_MAX_AUX) {
      std::string& stored = s.STR_AUX_NAMES[static_cast<std::size_t>(s.auxiliary_count++)];
      stored = auxiliary_name_16(name);
      write_formatted(iout, "(1X,'AUXILIARY STREAM VARIABLE: ',A)", {stored});
    }
  }
  s.row_width = s.auxiliary_count + STR_FIXED_COLUMNS;
  checked_extent(static_cast<std::int64_t>(s.row_width) * s.row_capacity, "THE REACH TABLE'S VALUES");

  create_tables(s);
  read_parameter_rows(s, in);
}

void STR_READ_REACHES(int count, int first_row, int input_unit, int print_flag) {
  str_state_record& s = str_state;
  const auto& d = global_dimensions;
  const int iout = list_file();
  const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
  if (print_flag == 0) reach_heading(s);
  std::string line;
  for (int r = first_row; r < first_row + count; ++r) {
    line.assign(REACH_LINE_LENGTH, ' ');
    if (!read_fixed_record(input_unit, line, iout)) read_required_record(input_unit);
    keep_line(s.row_lines, r);
    const std::string where = "REACH RECORD OF ROW " + std::to_string(r);
    int cell = 0, layer = 0, row = 0, column = 0, segment = 0, reach = 0;
    float v[5] = {};
    word_reader words{line, input_unit, iout};
    if (global_options.FREE_FORMAT_FLAG != 0) {
      if (unstructured) {
        cell = words.next_integer();
      } else {
        layer = words.next_integer();
        row = words.next_integer();
        column = words.next_integer();
      }
      segment = words.next_integer();
      reach = words.next_integer();
      for (float& value : v) value = words.next_real();
    } else if (unstructured) {
      cell = fixed_integer(line, 1, 10, where);
      segment = fixed_integer(line, 11, 10, where);
      reach = fixed_integer(line, 21, 10, where);
      for (int k = 0; k < 5; ++k) v[k] = fixed_real(line, 31 + 10 * k, 10, where);
      words.column = 81;
    } else {
      layer = fixed_integer(line, 1, 5, where);
      row = fixed_integer(line, 6, 5, where);
      column = fixed_integer(line, 11, 5, where);
      segment = fixed_integer(line, 16, 5, where);
      reach = fixed_integer(line, 21, 5, where);
      v[0] = fixed_real(line, 26, 15, where);
      for (int k = 1; k < 5; ++k) v[k] = fixed_real(line, 41 + 10 * (k - 1), 10, where);
      words.column = 81;
    }
    s.reach_location(4, r) = segment;
    s.reach_location(5, r) = reach;
    for (int k = 0; k < 5; ++k) s.reach_values(k + 1, r) = v[k];
    for (int k = 1; k <= s.auxiliary_count; ++k) s.reach_values(STR_FIXED_COLUMNS + k, r) = words.next_real();

    if (print_flag == 0) {
      // Without auxiliary columns the row holds no column to start from.
      const std::span<const float> aux =
          s.auxiliary_count > 0 ? std::span<const float>(&s.reach_values(STR_FIXED_COLUMNS + 1, r),
                                                         static_cast<std::size_t>(s.auxiliary_count))
                                : std::span<const float>();
      if (unstructured) {
        write_formatted_values(iout, "(1X,1X,I9,2I9,7X,G11.4,G12.4,G11.4,4X,2G13.4,20G16.4)", aux,
                               {cell, segment, reach, v[0], v[1], v[2], v[3], v[4]});
      } else {
        write_formatted_values(iout, "(1X,1X,I6,2I7,2I9,7X,G11.4,G12.4,G11.4,4X,2G13.4,20G16.4)", aux,
                               {layer, row, column, segment, reach, v[0], v[1], v[2], v[3], v[4]});
      }
    }

    if (unstructured) {
      s.reach_location(1, r) = cell;
      s.reach_location(2, r) = 1;
      s.reach_location(3, r) = 1;
      if (cell < 1 || cell > d.NODES) location_stop("Node number in list is outside of the grid");
    } else {
      s.reach_location(2, r) = row;
      s.reach_location(3, r) = column;
      // Formed wide: the check below refuses the values that would not fit.
      const std::int64_t number = (static_cast<std::int64_t>(layer) - 1) * d.NROW * d.NCOL +
                                  (static_cast<std::int64_t>(row) - 1) * d.NCOL + column;
      s.reach_location(1, r) = static_cast<int>(number);
      if (layer < 1 || layer > d.NLAY) location_stop("Layer number in list is outside of the grid");
      if (row < 1 || row > d.NROW) location_stop("Row number in list is outside of the grid");
      if (column < 1 || column > d.NCOL) location_stop("Column number in list is outside of the grid");
    }
    // A row of the active area, read for a stress period; a parameter's rows
    // hold factors of its value, checked when an instance is activated.
    if (r < s.first_parameter_row && s.periods_read > 0) check_reach_bed(s, r);
  }
}

namespace {

void read_period_line(int in, std::int32_t& itmp, std::int32_t& print_input, std::int32_t& print_output) {
  if (global_options.FREE_FORMAT_FLAG != 0) {
    read_list(in, {itmp, print_input, print_output});
  } else {
    read_formatted(in, "(3I10)", {itmp, print_input, print_output});
  }
}

// A package declared without room for reaches (MXACTS 0, no parameters)
// reads nothing per period. A stress period line that still gives reaches
// would lose them without a word: it stops as any count above MXACTS does.
// A file that ends, or a blank line, gives nothing and is no fault.
void refuse_reaches_without_room(int in) {
  std::string line;
  if (!read_record(in, line) || line.find_first_not_of(" \t\r") == std::string::npos) return;
  backspace_unit(in);
  std::int32_t itmp = 0, print_input = 0, print_output = 0;
  read_period_line(in, itmp, print_input, print_output);
  if (itmp > 0) STOP_WITH_REPORT(list_file(), OVER_CAPACITY, {itmp, 0});
}

}  // namespace

void STR_READ_PERIOD(int& input_unit) {
  str_state_record& s = str_state;
  const auto& d = global_dimensions;
  const int in = input_unit;
  const int iout = list_file();
  if (s.row_capacity < 1) {
    refuse_reaches_without_room(in);
    return;
  }
  ++s.periods_read;
  s.input_unit = in;
  write_formatted(iout, BANNER, {in});

  std::int32_t itmp = 0, print_input = 0, print_output = 0;
  read_period_line(in, itmp, print_input, print_output);
  s.period_output_print_flag = print_output;
  const int mxacts = s.mxacts();

  if (s.stream_parameter_count < 1) {
    if (itmp < 0) {
      // Everything of the period before stays; before the first period that
      // is the state the allocation left: no active reach.
      write_formatted(iout, "(/,'REUSING STREAM NODES FROM LAST STRESS PERIOD')", {});
      return;
    }
    s.reach_count = itmp;
    if (s.reach_count > mxacts) STOP_WITH_REPORT(iout, OVER_CAPACITY, {s.reach_count, mxacts});
    STR_READ_REACHES(s.reach_count, 1, in, print_input);
  } else {
    s.reach_count = 0;
    RESET_PARAMETER_ACTIVE_FLAGS("STR");
    const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
    for (int a = 1; a <= itmp; ++a) {
      int first = 0, last = 0;
      float value = 0.0f;
      UPARLSTLOC(in, "STR", iout, "STR", first, last, value);
      const int rows = last - first + 1;
      // A running total of the parameters' rows: formed wide, so that it is
      // refused rather than wrapped round.
      const std::int64_t total = static_cast<std::int64_t>(s.reach_count) + rows;
      if (total > mxacts) STOP_WITH_REPORT(iout, OVER_CAPACITY, {total, mxacts});
      s.reach_count = static_cast<int>(total);
      for (int k = 1; k <= rows; ++k) {
        const int from = first + k - 1;
        const int to = s.reach_count - rows + k;
        for (int c = 1; c <= 5; ++c) s.reach_location(c, to) = s.reach_location(c, from);
        if (static_cast<std::size_t>(from) <= s.row_lines.size()) {
          if (s.row_lines.size() < static_cast<std::size_t>(to)) s.row_lines.resize(static_cast<std::size_t>(to), 0);
          s.row_lines[static_cast<std::size_t>(to - 1)] = s.row_lines[static_cast<std::size_t>(from - 1)];
        }
        for (int c = 1; c <= 5; ++c) s.reach_values(c, to) = s.reach_values(c, from);
        // A parameter's reaches bring their auxiliary values along, so that
        // the saved records carry the values of the reaches they describe.
        for (int c = STR_FIXED_COLUMNS + 1; c <= s.row_width; ++c) s.reach_values(c, to) = s.reach_values(c, from);
        s.reach_values(3, to) *= value;
        check_reach_bed(s, to);
        if (print_input != 0) continue;
        if (a == 1 && k == 1) {
          if (unstructured) {
            write_formatted(iout, "(/,9X,'NODE    SEGMENT   REACH   STREAMFLOW',6X,"
                                  "'STREAM    STREAMBED     STREAMBED BOT  STREAMBED TOP',/,"
                                  "18X,'NUMBER   NUMBER                   STAGE   CONDUCTANCE',6X,"
                                  "'ELEVATION      ELEVATION',/,3X,110('-'))", {});
          } else {
            write_formatted(iout, "(/,4X,'LAYER   ROW    COL    SEGMENT   REACH   STREAMFLOW',6X,"
                                  "'STREAM    STREAMBED     STREAMBED BOT  STREAMBED TOP',/,"
                                  "27X,'NUMBER   NUMBER                   STAGE   CONDUCTANCE',6X,"
                                  "'ELEVATION      ELEVATION',/,3X,110('-'))", {});
          }
        }
        const float* v = &s.reach_values(1, to);
        if (unstructured) {
          write_formatted(iout, "(1X,1X,I9,2I7,7X,G11.4,G12.4,G11.4,4X,2G13.4)",
                          {s.reach_location(1, to), s.reach_location(4, to), s.reach_location(5, to), v[0], v[1],
                           v[2], v[3], v[4]});
        } else {
          const grid_cell c = cell_of_node(s.reach_location(1, to));
          write_formatted(iout, "(1X,1X,I9,2I7,7X,2I9,1X,G11.4,G12.4,G11.4,4X,2G13.4)",
                          {c.layer, c.row, c.column, s.reach_location(4, to), s.reach_location(5, to), v[0], v[1],
                           v[2], v[3], v[4]});
        }
      }
    }
  }

  write_formatted(iout, "(1X,/1X,I6,' STREAM REACHES')", {s.reach_count});
  if (s.reach_count == 0) return;
  check_reach_order(s);

  const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
  if (s.stage_calculation_flag > 0) {
    if (print_input == 0) {
      if (unstructured) {
        write_formatted(iout, "(/,7X,'NODE  ',' SEGMENT',3X,'REACH',8X,'STREAM',13X,'STREAM',10X,'ROUGH',/,"
                              "14X,'NUMBER',3X,'NUMBER',8X,'WIDTH',14X,'SLOPE',12X,'COEF.',/,3X,110('-'))", {});
      } else {
        write_formatted(iout, "(/,4X,'LAYER',3X,'ROW',4X,'COL   ',' SEGMENT',3X,'REACH',8X,'STREAM',13X,'STREAM',"
                              "10X,'ROUGH',/,27X,'NUMBER',3X,'NUMBER',8X,'WIDTH',14X,'SLOPE',10X,'COEF.',/,"
                              "3X,110('-'))", {});
      }
    }
    for (int l = 1; l <= s.reach_count; ++l) {
      float width = 0.0f, slope = 0.0f, roughness = 0.0f;
      if (global_options.FREE_FORMAT_FLAG != 0) {
        read_list(in, {width, slope, roughness});
      } else {
        read_formatted(in, "(3F10.0)", {width, slope, roughness});
      }
      s.reach_values(6, l) = width;
      s.reach_values(7, l) = slope;
      s.reach_values(8, l) = roughness;
      if (print_input == 0) {
        if (unstructured) {
          write_formatted(iout, "(2X,I9,1X,I7,2X,I7,7X,G12.4,4X,G13.4,4X,G12.4)",
                          {s.reach_location(1, l), s.reach_location(4, l), s.reach_location(5, l), width, slope,
                           roughness});
        } else {
          const grid_cell c = cell_of_node(s.reach_location(1, l));
          write_formatted(iout, "(2X,I6,2I7,2I9,7X,G12.4,4X,G13.4,4X,G12.4)",
                          {c.layer, c.row, c.column, s.reach_location(4, l), s.reach_location(5, l), width, slope,
                           roughness});
        }
      }
      const auto place = [&] { return reach_place(s, l); };
      check_value("STR", STR_WIDTH, width, place);
      check_value("STR", STR_SLOPE, slope, place);
      check_value("STR", STR_ROUGH, roughness, place);
    }
  }

  if (s.segment_count >= 1) {
    check_segment_rows_fit(s, in);
    s.tributary_segments.fill(0);
    // Without diversion rows nothing sets a source: the table stays as
    // created, all 0.
    if (s.diversion_flag > 0) s.diversion_source.fill(0);
  }
  if (s.tributary_count > 0) {
    if (print_input == 0)
      write_formatted(iout, "(/,30X,'MAXIMUM NUMBER OF TRIBUTARY STREAMS IS ',I6,/,/,1X,20X,'STREAM SEGMENT',15X,"
                            "'TRIBUTARY STREAM SEGMENT NUMBERS')", {s.tributary_count});
    std::vector<std::int32_t> values(static_cast<std::size_t>(s.tributary_count), 0);
    for (int segment = 1; segment <= s.segment_count; ++segment) {
      if (global_options.FREE_FORMAT_FLAG != 0) {
        read_list_values(in, values);
      } else {
        read_formatted_values(in, "(10I5)", values);
      }
      keep_line(s.tributary_lines, segment);
      for (int k = 1; k <= s.tributary_count; ++k) s.tributary_segments(segment, k) = values[static_cast<std::size_t>(k - 1)];
      if (print_input == 0) write_formatted_values(iout, "(19X,I6,20X,10I5)", values, {segment});
    }
    check_tributaries(s);
  }
  if (s.diversion_flag > 0) {
    if (print_input == 0)
      write_formatted(iout, "(/,10X,'DIVERSION SEGMENT NUMBER',10X,'UPSTREAM SEGMENT NUMBER')", {});
    for (int segment = 1; segment <= s.segment_count; ++segment) {
      std::int32_t source = 0;
      if (global_options.FREE_FORMAT_FLAG != 0) {
        read_list(in, {source});
      } else {
        read_formatted(in, "(I10)", {source});
      }
      keep_line(s.diversion_lines, segment);
      s.diversion_source(segment) = source;
      if (print_input == 0) write_formatted(iout, "(19X,I6,27X,I6)", {segment, source});
    }
    check_diversions(s);
  }
  str_index_period();

  for (int l = 1; l <= s.reach_count; ++l)
    for (int c = 9; c <= 11; ++c) s.reach_values(c, l) = 0.0f;
}

void str_index_period() {
  str_state_record& s = str_state;
  // Only the segments of the last period's rows hold entries: cleared, the
  // tables are all 0 again outside this period's segments.
  for (const int segment : s.period_segments) {
    s.segment_first_row(segment) = 0;
    s.segment_flow_out(segment) = 0.0f;
    s.diversion_shortfall(segment) = 0;
    s.diversion_served(segment) = 0;
  }
  s.period_segments.clear();
  for (int l = 1; l <= s.reach_count; ++l) {
    const int segment = s.reach_location(4, l);
    if (l == 1 || segment != s.reach_location(4, l - 1)) s.period_segments.push_back(segment);
    if (s.reach_location(5, l) == 1) s.segment_first_row(segment) = l;
  }
  s.diversion_start.clear();
  s.diversion_list.clear();
  if (s.diversion_flag <= 0) return;
  const int segments = s.segment_count;
  s.diversion_start.assign(static_cast<std::size_t>(segments) + 1, 0);
  for (int j = 1; j <= segments; ++j) {
    const int p = s.diversion_source(j);
    if (p > 0) ++s.diversion_start[static_cast<std::size_t>(p)];
  }
  for (int p = 1; p <= segments; ++p)
    s.diversion_start[static_cast<std::size_t>(p)] += s.diversion_start[static_cast<std::size_t>(p - 1)];
  s.diversion_list.assign(static_cast<std::size_t>(s.diversion_start.back()), 0);
  std::vector<int> next(s.diversion_start.begin(), s.diversion_start.end() - 1);
  for (int j = 1; j <= segments; ++j) {
    const int p = s.diversion_source(j);
    if (p > 0) s.diversion_list[static_cast<std::size_t>(next[static_cast<std::size_t>(p - 1)]++)] = j;
  }
}

void STR_DEALLOCATE() { str_state = str_state_record{}; }

}  // namespace sim
