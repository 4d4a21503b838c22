/*
 * Reads the input of list-based boundary packages through one shared frame: a constant table
 * record supplies what differs between packages, and a state record holds the result.
 * Allocate-and-read comes first. It fixes the row width and the list size and stores parameter
 * definitions behind the active rows. Read-per-period then refills the active rows from the front:
 * the package's own rows, then WEL's network wells, then rows of activated parameters. It depends
 * on what the last period left in the state, because a negative count keeps those rows in force.
 * Release restores the initial state, after which a period read returns at once.
 */
#include "simulator/boundaries/list_package.h"

#include <algorithm>
#include <limits>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

// The initialisers are positional, so their order must follow the fields of list_member. One value
// and one flow column give 3 + 1 + 1 = 5 fixed columns; with two auxiliary names a row is 7 wide.
// Only column 4, the rate, is scaled. Options in fixed format start at column 21, behind two
// fields of 10.
const list_member WEL_MEMBER = {
    "WEL", "Q",
    "(1X,/1X,'WEL -- WELL PACKAGE, VERSION 7, 5/2/2005',' INPUT READ FROM UNIT ',I4)",
    2, 21,
    "(1X,'MAXIMUM OF ',I6,' ACTIVE WELLS AT ONE TIME')",
    "(1X,'MAXIMUM NUMBER OF ACTIVE WELLS (MXACTW) =',I7/1X,'C-B-C FLUX FLAG OR UNIT NUMBER (IWELCB) =',I4)",
    20, "AUXILIARY WELL VARIABLE: ", "LISTS OF WELL CELLS WILL NOT BE PRINTED",
    1, 1, 4, 4, " Well parameters",
    "WELL NO.  LAYER   ROW   COL   STRESS FACTOR",
    "WELL NO.      NODE       STRESS FACTOR",
    "WELL NO.      NODE       STRESS FACTOR",
    "WELL NO.  LAYER   ROW   COL   STRESS RATE",
    "WELL NO.      NODE       STRESS FACTOR",
    "WELL NO.  LAYER   ROW   COL   STRESS RATE",
    false, true,
    "REUSING NON-PARAMETER WELLS FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE WELLS (',I6,') IS GREATER THAN MXACTW(',I6,')')",
    "(/1X,I6,' WELLS')", "(/1X,I6,' WELL ')",
    budget_term_labels::WELLS};

// Scaling covers column 5 alone, so a factor changes the conductance and leaves the stage in
// column 4 as read. The empty maximum-lines format makes allocate-and-read skip that echo.
const list_member GHB_MEMBER = {
    "GHB", "GHB",
    "(1X,/1X,'GHB -- GENERAL-HEAD BOUNDARY PACKAGE, VERSION 7',', 5/2/2005',/,9X,'INPUT READ FROM UNIT ',I4)",
    2, 21,
    "(1X,'MAXIMUM OF ',I8,' ACTIVE GHB CELLS AT ONE TIME')",
    "",
    5, "AUXILIARY GHB VARIABLE: ", "LISTS OF GENERAL-HEAD BOUNDARY CELLS WILL NOT BE PRINTED",
    2, 1, 5, 5, " GHB parameters",
    "BOUND. NO. LAYER   ROW   COL     STAGE    STRESS FACTOR",
    "BOUND NO.     NODE         STAGE         CONDUCTANCE",
    "BOUND NO.     NODE         STAGE         CONDUCTANCE",
    "BOUND. NO. LAYER   ROW   COL     STAGE      CONDUCTANCE",
    "BOUND NO.     NODE         STAGE         CONDUCTANCE",
    "BOUND. NO. LAYER   ROW   COL     STAGE      CONDUCTANCE",
    false, false,
    "REUSING NON-PARAMETER GHB CELLS FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE GHB CELLS (',I6,') IS GREATER THAN MXACTB(',I6,')')",
    "(/1X,I8,' GHB CELLS')", "(/1X,I8,' GHB CELLS')",
    budget_term_labels::HEAD_DEP_BOUNDS};

const list_member DRN_MEMBER = {
    "DRN", "DRN",
    "(1X,/1X,'DRN -- DRAIN PACKAGE, VERSION 7, 5/2/2005',' INPUT READ FROM UNIT ',I4)",
    2, 21,
    "(1X,'MAXIMUM OF ',I6,' ACTIVE DRAINS AT ONE TIME')",
    "",
    20, "AUXILIARY DRAIN VARIABLE: ", "LISTS OF DRAIN CELLS WILL NOT BE PRINTED",
    2, 1, 5, 5, " Drain parameters",
    "DRAIN NO.  LAYER   ROW   COL     DRAIN EL.  STRESS FACTOR",
    "DRAIN NO.      NODE         DRAIN EL.  CONDUCTANCE",
    "DRAIN NO.      NODE         DRAIN EL.  CONDUCTANCE",
    "DRAIN NO.  LAYER   ROW   COL     DRAIN EL.  CONDUCTANCE",
    "DRAIN NO.      NODE         DRAIN EL.  CONDUCTANCE",
    "DRAIN NO.  LAYER   ROW   COL     DRAIN EL.  CONDUCTANCE",
    false, false,
    "REUSING NON-PARAMETER DRAINS FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE DRAINS (',I6,') IS GREATER THAN MXACTD(',I6,')')",
    "(/1X,I6,' DRAINS')", "(/1X,I6,' DRAINS')",
    budget_term_labels::DRAINS};

// Three values make 3 + 3 + 1 = 7 fixed columns. Only the conductance in column 5 is scaled; the
// stage (4) and the bottom (6) on either side of it are not.
const list_member RIV_MEMBER = {
    "RIV", "RIV",
    "(1X,/1X,'RIV -- RIVER PACKAGE, VERSION 7, 5/2/2005',' INPUT READ FROM UNIT ',I4)",
    2, 21,
    "(1X,'MAXIMUM OF ',I6,' ACTIVE RIVER REACHES AT ONE TIME')",
    "",
    20, "AUXILIARY RIVER VARIABLE: ", "LISTS OF RIVER CELLS WILL NOT BE PRINTED",
    3, 1, 5, 5, " River parameters",
    "REACH NO.  LAYER   ROW   COL     STAGE    STRESS FACTOR     BOTTOM EL.",
    "REACH NO.       NODE        STAGE    STRESS FACTOR     BOTTOM EL.",
    "REACH NO.     NODE       STAGE         CONDUCTANCE     BOTTOM EL.",
    "REACH NO.  LAYER   ROW   COL     STAGE      CONDUCTANCE     BOTTOM EL.",
    "REACH NO.     NODE       STAGE         CONDUCTANCE     BOTTOM EL.",
    "REACH NO.  LAYER   ROW   COL     STAGE      CONDUCTANCE     BOTTOM EL.",
    false, false,
    "REUSING NON-PARAMETER RIVER REACHES FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE REACHES (',I6,') IS GREATER THAN MXACTR(',I6,')')",
    "(/1X,I6,' RIVER REACHES')", "(/1X,I6,' RIVER REACHES')",
    budget_term_labels::RIVER_LEAKAGE};

// The first record holds just the maximum, so the budget unit stays 0 and fixed-format options
// start at column 11. With no flow column a row has 3 + 2 + 0 = 5 fixed columns, and scaling
// covers both heads, columns 4 to 5.
const list_member CHD_MEMBER = {
    "CHD", "CHD",
    "(1X,/1X,'CHD -- TIME-VARIANT SPECIFIED-HEAD OPTION,',' VERSION 7, 5/2/2005',/1X,'INPUT READ FROM UNIT ',I4)",
    1, 11,
    "(1X,'MAXIMUM OF ',I6,' TIME-VARIANT SPECIFIED-HEAD CELLS AT ONE TIME')",
    "",
    20, "AUXILIARY CHD VARIABLE: ", "LISTS OF TIME-VARIANT SPECIFIED-HEAD CELLS WILL NOT BE PRINTED",
    2, 0, 4, 5, " TIME-VARIANT SPECIFIED-HEAD PARAMETERS",
    "CHD NO.   LAYER   ROW   COL   START FACTOR      END FACTOR",
    "CHD NO.        NODE           START FACTOR      END FACTOR",
    "CHD NO.        NODE           START FACTOR      END FACTOR",
    "CHD NO.   LAYER   ROW   COL    START HEAD        END HEAD",
    "CHD NO.        NODE           START HEAD        END HEAD",
    "CHD NO.   LAYER   ROW   COL    START HEAD        END HEAD",
    false, false,
    "REUSING NON-PARAMETER SPECIFIED-HEAD DATA FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE CHD CELLS (',I6,') IS GREATER THAN MXACTC(',I6,')')",
    "(//1X,I6,' TIME-VARIANT SPECIFIED-HEAD CELLS')", "(//1X,I6,' TIME-VARIANT SPECIFIED-HEAD CELLS')",
    ""};

// Rows are read by node number even on a structured grid, so the layer-row-column conversion at
// the end of the period read is skipped too. Options in fixed format are looked for from column
// 31.
const list_member SGB_MEMBER = {
    "SGB", "SGB",
    "(1X,/1X,'SGB -- SPECIFIED GRADIENT PACKAGE, VERSION 1,',' 1/22/2013, INPUT READ FROM UNIT ',I4)",
    2, 31,
    "(1X,'MAXIMUM OF ',I6,' ACTIVE SGB CELLS AT ONE TIME')",
    "(1X,'MAXIMUM NUMBER OF SGB CELLS    (MXACTS) =',I7/1X,'C-B-C FLUX FLAG OR UNIT NUMBER (ISGBCB) =',I3)",
    20, "AUXILIARY SGB VARIABLE: ", "LISTS OF SGB CELLS WILL NOT BE PRINTED",
    1, 1, 4, 4, " SGB parameters",
    "SGB NO.       NODE       GRADIENT     ",
    "SGB NO.       NODE       GRADIENT     ",
    "SGB NO.       NODE       GRADIENT     ",
    "SGB NO.       NODE       GRADIENT     ",
    "SGB NO.       NODE       GRADIENT     ",
    "SGB NO.         NODE          GRADIENT   ",
    true, true,
    "REUSING NON-PARAMETER SGB CELLS FROM LAST STRESS PERIOD",
    "(/1X,'THE NUMBER OF ACTIVE SGB CELLS (',I6,') IS GREATER THAN MXACTS(',I6,')')",
    "(/1X,I6,'   SGB')", "(/1X,I6,'  SGB ')",
    budget_term_labels::SGB_CELLS};

void list_row_origins::note_rows(const read_position& before, const read_position& after, int count) {
  rows_end = after;
  rows = count;
  // Rows read from the package's own file or an EXTERNAL unit are its last
  // `count` lines; rows of an OPEN/CLOSE file left only the opening line
  // behind on the package's file.
  located = after.unit != before.unit || after.line - before.line >= count;
}

read_position list_row_origins::of_row(int row) const {
  if (row > rows) return period_end;
  read_position at = rows_end;
  if (located) at.line -= rows - row;
  return at;
}

namespace {

// Identity is tested by address, so the frame must be handed the table object itself; a copy of
// WEL_MEMBER would lose the WEL-only options and the network wells.
bool is_wel(const list_member& m) { return &m == &WEL_MEMBER; }
bool is_sgb(const list_member& m) { return &m == &SGB_MEMBER; }

// Reads a block of `count` rows from `first_row` with the reader of the grid
// (or the node reader for SGB, and for WEL's network wells).
void read_rows(const list_member& member, list_package_state& s, int count, int first_row,
               std::string_view label, int input_unit, int print_flag, bool node_reader = false) {
  const auto& d = global_dimensions;
  if (count <= 0) return;
  const bool node_form = node_reader || member.node_form_always || d.UNSTRUCTURED_FLAG != 0;
  if (node_form) {
    READ_LIST_NODE(count, s.list.values, first_row, s.row_width, s.list_rows, member.flow_columns,
                   input_unit, d.LIST_UNIT, label, s.aux_names, MAX_AUXILIARY_NAMES,
                   s.auxiliary_count, global_options.FREE_FORMAT_FLAG, d.NEQS, member.first_scaled,
                   member.last_scaled, print_flag);
  } else {
    READ_LIST_LAYER_ROW_COLUMN(count, s.list.values, first_row, s.row_width, s.list_rows,
                               member.flow_columns, input_unit, d.LIST_UNIT, label, s.aux_names,
                               MAX_AUXILIARY_NAMES, s.auxiliary_count,
                               global_options.FREE_FORMAT_FLAG, d.NCOL, d.NROW, d.NLAY,
                               member.first_scaled, member.last_scaled, print_flag);
  }
}

// A fixed 10-column integer field of the first record.
int fixed_integer(const std::string& line, int field, int input_unit, std::string_view package) {
  // `field` counts from 0: field 1 takes the ten characters from index 10, which are columns 11 to
  // 20. The error text adds 1 to name it as the second field.
  const std::string text = line.substr(static_cast<std::size_t>(field) * 10, 10);
  std::int32_t value = 0;
  if (!parse_integer_field(text, value)) {
    stop_boundary_input("ERROR READING THE FIRST RECORD OF THE " + std::string(package) + " INPUT (" +
                        input_file_text(input_unit) + "): FIELD " + std::to_string(field + 1) +
                        " \"" + text + "\" IS NOT AN INTEGER");
  }
  return value;
}

}  // namespace

// Builds the package's state from its header: maximum, budget unit, options, then the list itself
// and the parameter definitions. The order is fixed, since the auxiliary names found among the
// options decide the row width, and the list must have its size before definitions are read into
// it. `input_unit` is a reference because SGB without rows sets it to 0.
void list_allocate_read(const list_member& member, list_package_state& s, int& input_unit) {
  const int in = input_unit;
  const int iout = global_dimensions.LIST_UNIT;
  // A1, A2: a fresh record, so that a second model read starts where the first did.
  s = list_package_state{};
  write_formatted(iout, member.banner_format, {in});
  if (is_sgb(member)) global_options.SGB_FLAG = 1;

  // A3, A4.
  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int np = 0, mxl = 0;
  // The same `line` is parsed below as the first record, so it must hold that record once this
  // call returns. Without parameters np and mxl keep their 0, and the list consists of the active
  // part alone.
  READ_LIST_PARAMETER_COUNT(in, iout, line, np, mxl);
  s.parameter_count = np;

  // A5: the first record; the budget unit is in place before anything can stop.
  int column = 1, start = 0, end = 0, mx = 0, unit = 0;
  float real = 0.0f;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    // `column` carries the position from one call to the next, so the option scan below continues
    // right behind the last number. Code 2 delivers an integer, code 1 the bounds of a word;
    // `real` is only there to fill the argument.
    PARSE_NEXT_WORD(line, column, start, end, 2, mx, real, iout, in);
    if (member.first_record_fields > 1) {
      PARSE_NEXT_WORD(line, column, start, end, 2, unit, real, iout, in);
      s.budget_unit = unit;
    }
  } else {
    mx = fixed_integer(line, 0, in, member.package);
    if (member.first_record_fields > 1) {
      unit = fixed_integer(line, 1, in, member.package);
      s.budget_unit = unit;
    }
    // The fixed fields were cut out by position and did not move `column`, so the option scan
    // needs its start set here.
    column = member.option_column;
  }
  s.max_active = mx;

  // A6.
  write_formatted(iout, member.capacity_format, {mx});
  if (member.first_record_fields > 1) {
    if (unit < 0) write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0')", {});
    if (unit > 0) write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)", {unit});
  }
  if (!member.maximum_lines_format.empty()) write_formatted(iout, member.maximum_lines_format, {mx, unit});

  // A7, A8: options.
  s.aux_names.assign(MAX_AUXILIARY_NAMES, std::string(AUXILIARY_NAME_LENGTH, ' '));
  s.print_flag = 1;
  int naux = 0;
  // Options may come in any order. The first word that is not an option of this package ends the
  // scan, and whatever follows it on the line is not looked at.
  for (;;) {
    int value = 0;
    PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
    const std::string word = word_text(line, start, end);
    if (word == "AUXILIARY" || word == "AUX") {
      PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
      // A name beyond the package's limit is still consumed, but neither stored nor echoed, and
      // the row does not grow. A sixth GHB name is dropped this way. The limit must not exceed
      // MAX_AUXILIARY_NAMES, the size given to aux_names above.
      if (naux < member.auxiliary_limit) {
        const std::string name = word_text(line, start, end);
        s.aux_names[static_cast<std::size_t>(naux)] = auxiliary_name_16(name);
        ++naux;
        write_formatted(iout, "(1X,A,A)", {member.auxiliary_echo, name});
      }
    } else if (word == "NOPRINT") {
      write_formatted(iout, "(1X,A)", {member.noprint_echo});
      s.print_flag = 0;
    } else if (is_wel(member) && word == "AUTOFLOWREDUCE") {
      write_formatted(iout, "(1X,'WELL FLUX WILL BE REDUCED WHEN SATURATED ',"
                            "'THICKNESS IS LESS THAN 1 PERCENT OF CELL THICKNESS')", {});
      s.autoflowreduce = 1;
    } else if (is_wel(member) && word == "IUNITAFR") {
      PARSE_NEXT_WORD(line, column, start, end, 2, value, real, iout, in);
      s.reduction_unit = value;
      write_formatted(iout, "(1X,'WELL REDUCTION INFO WILL BE WRITTEN TO UNIT: ',I5)", {value});
    } else {
      break;
    }
  }
  s.auxiliary_count = naux;
  // The report of reduced wells is written only to a text file already open
  // (never into a budget file or over an input file).
  if (s.autoflowreduce != 0 && s.reduction_unit > 0 &&
      (!unit_is_open(s.reduction_unit) || unit_file_form(s.reduction_unit) != unit_form::formatted)) {
    stop_boundary_input("WEL INPUT (" + input_file_text(in) + "): IUNITAFR " +
                        std::to_string(s.reduction_unit) + " IS NOT A UNIT OPEN AS A TEXT FILE");
  }

  // A9.
  s.row_width = naux + member.fixed_columns();
  // Both counts come from the file: their sum is formed wide so that two large
  // ones are refused instead of wrapping round.
  const long long list_rows = static_cast<long long>(mx) + static_cast<long long>(mxl);
  // After this test the narrowing below cannot lose high digits of a large sum: 2,000,000,000 +
  // 1,000,000,000 stops here instead of turning into a negative row count.
  if (list_rows > std::numeric_limits<int>::max()) {
    stop_boundary_input(std::string(member.package) + " INPUT (" + input_file_text(in) +
                        "): THE MAXIMUM NUMBER OF ROWS " + std::to_string(list_rows) + " IS TOO LARGE");
  }
  s.list_rows = static_cast<int>(list_rows);
  // This stands before the test for a negative maximum, so SGB with a maximum of 0 or less and no
  // parameter rows is switched off rather than stopped. The zero unit tells the caller that there
  // are no cells for the run.
  if (is_sgb(member) && s.list_rows <= 0) {
    s.list.row_width = s.row_width;
    s.list.rows = 0;
    write_formatted(iout, "(1X,'Deactivating the SGB Package because MXSGB=0')", {});
    input_unit = 0;
    return;
  }
  // Definitions start at row mx + 1, so a negative maximum would put them in front of the list: -3
  // gives row -2.
  if (mx < 0) {
    stop_boundary_input(std::string(member.package) + " INPUT (" + input_file_text(in) +
                        "): THE MAXIMUM NUMBER OF ACTIVE ROWS IS NEGATIVE: " + std::to_string(mx));
  }
  s.list.row_width = s.row_width;
  s.list.rows = s.list_rows;
  // Both factors are widened before the product, since width times rows can exceed an int even
  // when each fits: 7 x 400,000,000 is 2.8 thousand million. A list of 0 rows leaves an empty
  // vector.
  s.list.values.assign(static_cast<std::size_t>(s.row_width) * static_cast<std::size_t>(s.list_rows), 0.0f);

  // A10: parameter definitions.
  write_formatted(iout, "(/,/,I5,A)", {np, member.parameter_count_echo});
  // Definitions sit behind the active part, where period rows do not reach them. With mx = 50 and
  // mxl = 20 the list has 70 rows, and definitions fill rows 51 to 70.
  int next_row = mx + 1;
  for (int p = 1; p <= np; ++p) {
    const int first_row = next_row;
    int ip = 0, instances = 0;
    UPARLSTRP(next_row, s.list_rows, in, iout, ip, member.package, member.parameter_type, 1, instances);
    // UPARLSTRP moves next_row past the rows it reserves, so the difference is this parameter's
    // share, for all its instances together. From row 51 to 63 with 3 instances: 12 rows reserved,
    // blocks of 4, starting at rows 51, 55 and 59.
    const int reserved = next_row - first_row;
    const int block = instances > 0 ? reserved / instances : reserved;
    const bool node_form = member.node_form_always || global_dimensions.UNSTRUCTURED_FLAG != 0;
    std::string_view label = member.definition_label_layered;
    if (node_form) label = instances > 0 ? member.definition_label_node_instances : member.definition_label_node;
    if (instances <= 0) {
      read_rows(member, s, block, first_row, label, in, s.print_flag);
    } else {
      for (int k = 1; k <= instances; ++k) {
        // The instance heading and its rows come from the same unit, so this call has to stand
        // directly before the rows of instance k.
        UINSRP(k, in, iout, ip, s.print_flag);
        read_rows(member, s, block, first_row + (k - 1) * block, label, in, s.print_flag);
      }
    }
  }
}

// Rebuilds the active rows for one stress period. Counts are read first and checked against the
// maximum before any row is stored. Then come the package's own rows, the network wells and the
// activated parameters, each group starting where the one before it ends. A negative count keeps
// that group from the last period, whereas parameters have to be named again each period.
void list_read_period(const list_member& member, list_package_state& s, int input_unit) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  // Only a package that allocate-and-read never set up has nothing to read. A
  // declared maximum of 0 still reads each period's counts, so that rows a
  // period gives are refused by the over-capacity check (R5), not dropped.
  if (s.row_width == 0) return;
  // R1.
  write_formatted(iout, member.banner_format, {in});

  // R2: the counts, from the next line whatever it holds. With the network
  // present the well line holds a third count, the network wells of the
  // period (negative: those of the last period again).
  std::int32_t itmp = 0, np = 0, ncln = 0;
  const bool with_np = member.parameter_count_always || s.parameter_count > 0;
  const bool with_cln = is_wel(member) && global_options.CLN_UNIT > 0;
  // The layout of the line depends on the package: a count that is not expected is not asked for
  // and stays 0. The well line with a network thus needs all three numbers.
  if (global_options.FREE_FORMAT_FLAG != 0) {
    if (with_cln) {
      read_list(in, {itmp, np, ncln});
    } else if (with_np) {
      read_list(in, {itmp, np});
    } else {
      read_list(in, {itmp});
    }
  } else {
    if (with_cln) {
      read_formatted(in, "(3I10)", {itmp, np, ncln});
    } else if (with_np) {
      read_formatted(in, "(2I10)", {itmp, np});
    } else {
      read_formatted(in, "(I10)", {itmp});
    }
  }

  // R3.
  const int echo_unit = s.print_flag == 1 ? iout : -iout;

  // R4.
  const int last_nonparameter_count = s.nonparameter_count;
  // On reuse both the count and the rows stay as they are; the rows already hold node numbers from
  // the period that read them.
  if (itmp < 0) {
    write_formatted(iout, "(/1X,A)", {member.reuse_message});
  } else {
    s.nonparameter_count = itmp;
  }
  // Network wells kept from the last period stand right behind the
  // non-parameter wells: when those change in number the kept rows move
  // along, so that they neither get overwritten nor leave stale rows active.
  std::vector<float> kept_cln_rows;
  if (with_cln) {
    if (ncln < 0) {
      write_formatted(iout, "(/1X,A)", {"REUSING NON-PARAMETER CLN WELLS FROM LAST STRESS PERIOD"});
      // Suppose 10 wells were followed by 3 network wells in rows 11 to 13, and 12 wells come now.
      // Reading them overwrites rows 11 and 12, so the three rows are copied out first and put
      // back at rows 13 to 15. With an unchanged count they already stand in the right place.
      if (s.cln_count > 0 && s.nonparameter_count != last_nonparameter_count) {
        const auto first = s.list.values.begin() + static_cast<std::ptrdiff_t>(last_nonparameter_count) * s.row_width;
        kept_cln_rows.assign(first, first + static_cast<std::ptrdiff_t>(s.cln_count) * s.row_width);
      }
    } else {
      s.cln_count = ncln;
    }
  }

  // R5: the network wells count with the period's wells, before anything is
  // read, so that no row lands in the parameter area.
  // Both counts come from the file: their sum is formed wide.
  const long long period_rows = static_cast<long long>(s.nonparameter_count) + s.cln_count;
  // Kept network wells are tested too when they have to move, since more ordinary wells can push
  // them past the maximum. With a maximum of 12, 10 wells and 3 network wells stop here. Rows of
  // parameters are not in this sum; UPARLSTSUB is given the maximum for them.
  if ((itmp > 0 || ncln > 0 || !kept_cln_rows.empty()) && period_rows > s.max_active) {
    STOP_WITH_REPORT(iout, member.over_capacity_format, {period_rows, s.max_active});
  }

  // R6.
  if (itmp > 0) {
    const bool node_form = member.node_form_always || d.UNSTRUCTURED_FLAG != 0;
    const read_position before = last_read_position();
    read_rows(member, s, itmp, 1, node_form ? member.period_label_node : member.period_label_layered, in,
              s.print_flag);
    s.origins.note_rows(before, last_read_position(), itmp);
  } else if (itmp == 0) {
    // With no rows of its own the period clears the record, so that no row is named by an old
    // line. A negative count touches nothing here, and reused rows go on being named by the line
    // they were read from.
    s.origins.note_rows({}, {}, 0);
  }

  // R7: the network wells, numbered from 1 in the network, after the
  // non-parameter wells; kept ones move there.
  if (with_cln && ncln > 0) {
    const int first = s.nonparameter_count + 1;
    // The last argument forces the node reader, since a network well is given by one node number
    // even when the grid is structured.
    read_rows(member, s, ncln, first, "WELL NO.  CLN-NODE       STRESS FACTOR", in, s.print_flag, true);
    const int cln_nodes = cln_access::node_count();
    for (int r = first; r < first + ncln; ++r) {
      const int m = s.list.node(r);
      if (m < 1 || m > cln_nodes) {
        stop_boundary_input("WEL INPUT (" + input_file_text(in) + "): CLN WELL " + std::to_string(r - first + 1) +
                            " NAMES CLN NODE " + std::to_string(m) + ", OUTSIDE 1 TO " + std::to_string(cln_nodes));
      }
      // Network nodes are numbered behind the NODES grid nodes: with NODES = 1000, network node 5
      // becomes 1005. The range test must come first, as a number below 1 would otherwise land on
      // a grid node.
      s.list(r, 1) = static_cast<float>(d.NODES + m);
    }
  } else if (!kept_cln_rows.empty()) {
    std::copy(kept_cln_rows.begin(), kept_cln_rows.end(),
              s.list.values.begin() + static_cast<std::ptrdiff_t>(s.nonparameter_count) * s.row_width);
  }

  // R8: activated parameters after the period's own rows.
  s.count = s.nonparameter_count + s.cln_count;
  // Clearing the flags first makes activation last for one period only.
  RESET_PARAMETER_ACTIVE_FLAGS(member.parameter_type);
  // The flow column is the last one and belongs to the budget step, so it is left out of the copy.
  // A WEL row with two auxiliary names is 7 wide and 6 columns are copied; CHD has no flow column
  // and copies the whole row.
  const int copied = member.flow_columns > 0 ? s.row_width - 1 : s.row_width;
  // s.count goes in as the last row in use, and each activated parameter is placed behind it, so
  // the count echoed below includes the parameter rows.
  for (int p = 1; p <= np; ++p) {
    UPARLSTSUB(in, member.package, echo_unit, member.parameter_type, s.list.values, s.row_width,
               s.list_rows, copied, s.max_active, s.count, member.first_scaled, member.last_scaled,
               member.activation_label, s.aux_names, MAX_AUXILIARY_NAMES, s.auxiliary_count);
  }

  s.origins.period_end = last_read_position();

  // R9.
  write_formatted(iout, s.count == 1 ? member.count_format_one : member.count_format, {s.count});

  // R10: layer, row and column become the node number (the network wells
  // got theirs in R7).
  if (itmp > 0 && d.UNSTRUCTURED_FLAG == 0 && !member.node_form_always) {
    // Only freshly read rows may be converted, because column 1 is overwritten: a second pass
    // would take the node for a layer. With NROW = 10 and NCOL = 20, layer 2, row 3, column 4
    // becomes 1 x 200 + 2 x 20 + 4 = 244. The loop ends before the network and parameter rows.
    for (int r = 1; r <= s.nonparameter_count; ++r) {
      const int layer = static_cast<int>(s.list(r, 1));
      const int row = static_cast<int>(s.list(r, 2));
      const int col = static_cast<int>(s.list(r, 3));
      s.list(r, 1) = static_cast<float>((layer - 1) * d.NROW * d.NCOL + (row - 1) * d.NCOL + col);
    }
  }
}

// Assigning a fresh record frees the list and zeroes the counts and the budget unit, so a repeated
// release changes nothing. The zero row width is what makes a later period read return early.
void list_deallocate(list_package_state& s) { s = list_package_state{}; }

// Each wrapper ties a table record to its own state. The pair must be the same in allocate, read
// and release, because the row width stored in the state was worked out from that record's
// columns.
void WEL_ALLOCATE_READ(int& input_unit) { list_allocate_read(WEL_MEMBER, wel_state, input_unit); }
void GHB_ALLOCATE_READ(int& input_unit) { list_allocate_read(GHB_MEMBER, ghb_state, input_unit); }
void DRN_ALLOCATE_READ(int& input_unit) { list_allocate_read(DRN_MEMBER, drn_state, input_unit); }
void RIV_ALLOCATE_READ(int& input_unit) { list_allocate_read(RIV_MEMBER, riv_state, input_unit); }
void CHD_ALLOCATE_READ(int& input_unit) { list_allocate_read(CHD_MEMBER, chd_state, input_unit); }
void SGB_ALLOCATE_READ(int& input_unit) { list_allocate_read(SGB_MEMBER, sgb_state, input_unit); }
void WEL_READ_PERIOD(int input_unit) { list_read_period(WEL_MEMBER, wel_state, input_unit); }
void GHB_READ_PERIOD(int input_unit) { list_read_period(GHB_MEMBER, ghb_state, input_unit); }
void DRN_READ_PERIOD(int input_unit) { list_read_period(DRN_MEMBER, drn_state, input_unit); }
void RIV_READ_PERIOD(int input_unit) { list_read_period(RIV_MEMBER, riv_state, input_unit); }
void SGB_READ_PERIOD(int input_unit) { list_read_period(SGB_MEMBER, sgb_state, input_unit); }
void WEL_DEALLOCATE() { list_deallocate(wel_state); }
void GHB_DEALLOCATE() { list_deallocate(ghb_state); }
void DRN_DEALLOCATE() { list_deallocate(drn_state); }
void RIV_DEALLOCATE() { list_deallocate(riv_state); }
void CHD_DEALLOCATE() { list_deallocate(chd_state); }
void SGB_DEALLOCATE() { list_deallocate(sgb_state); }

}  // namespace sim
