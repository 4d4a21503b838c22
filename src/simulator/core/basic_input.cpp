// The basic package: the simulator input's entry.

#include "simulator/core/basic_input.h"

#include <string>

#include "simulator/core/discretization.h"
#include "simulator/core/grid_ranges.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/output_control.h"
#include "simulator/core/time_steps.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Reads the simulator's basic input from a clean state. BAS_ALLOCATE_READ drops what an earlier
// model left, opens the units, reads headings and options, and then runs the readers for the grid,
// boundary and heads, output control, budget rows, multiplier and zone arrays and parameter
// values. The steps pass data through shared records such as global_dimensions and global_options
// rather than through results, so their order matters: each relies on what earlier ones stored.
constexpr int bas_line_length = 200;
// Headings keep the first 80 of a line's 200 characters; the rest is dropped.
constexpr std::size_t heading_length = 80;

// Cuts or pads to exactly the given width, so list-file columns stay in place: a 5-character name
// in a width of 14 gets 9 blanks, and a longer one loses its tail.
std::string fixed_width(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The next line of the basic-package file; its end here is an error naming
// the file.
void read_bas_line(int bas_unit, int list_unit, std::string& line) {
  // Blank-filled before each read, so no text of the previous line is left behind the new one.
  line.assign(bas_line_length, ' ');
  if (!read_fixed_record(bas_unit, line, list_unit)) {
    array_input_failure(list_unit, "END OF FILE ON " + describe_unit(bas_unit) +
                                       " WHERE THE OPTION LINE WAS EXPECTED");
  }
}

// Headings ("#" lines) and the option line.
void read_headings_and_options(int bas_unit, int list_unit, basic_headings& headings) {
  global_options_record& o = global_options;
  global_dimensions_record& d = global_dimensions;
  headings[0].assign(heading_length, ' ');
  headings[1].assign(heading_length, ' ');
  write_list(list_unit, {});
  std::string line;
  read_bas_line(bas_unit, list_unit, line);
  // Without a leading "#" the first line already is the option line, and both headings stay blank.
  if (line[0] == '#') {
    headings[0] = line.substr(0, heading_length);
    write_record(list_unit, " " + headings[0]);
    read_bas_line(bas_unit, list_unit, line);
    // The second line is either the second heading or, after a single heading, the option line
    // itself.
    if (line[0] == '#') {
      headings[1] = line.substr(0, heading_length);
      write_record(list_unit, " " + headings[1]);
      // Both headings are taken, so the option line comes from the comment-skipping reader;
      // further "#" lines do not become headings.
      line.assign(bas_line_length, ' ');
      READ_LINE_SKIP_COMMENTS(bas_unit, list_unit, line);
    }
  }

  // Cleared before the scan because the words below can only switch options on.
  o.XSECTION_FLAG = o.CHTOCH_FLAG = o.FREE_FORMAT_FLAG = o.PRINTTIME_FLAG = 0;
  o.PRINTFV_FLAG = o.CONVERGE_FLAG = 0;
  d.UNSTRUCTURED_FLAG = 0;
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  // PARSE_NEXT_WORD moves column forward, and the scan ends once it reaches the line length. Words
  // may come in any order; one that matches no option is passed over without a message.
  while (column < bas_line_length) {
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, list_unit, bas_unit);
    const std::string word = word_text(line, start, end);
    if (word == "XSECTION") {
      o.XSECTION_FLAG = 1;
    } else if (word == "CHTOCH") {
      o.CHTOCH_FLAG = 1;
    } else if (word == "FREE") {
      o.FREE_FORMAT_FLAG = 1;
      write_record(list_unit, " THE FREE FORMAT OPTION HAS BEEN SELECTED");
    } else if (word == "PRINTTIME") {
      o.PRINTTIME_FLAG = 1;
      write_record(list_unit, " THE PRINTTIME OPTION HAS BEEN SELECTED");
    } else if (word == "UNSTRUCTURED") {
      d.UNSTRUCTURED_FLAG = 1;
    } else if (word == "PRINTFV") {
      o.PRINTFV_FLAG = 1;
    } else if (word == "CONVERGE") {
      o.CONVERGE_FLAG = 1;
    } else if (word == "RICHARDS") {
      o.RICHARDS_FLAG = 1;
    }
  }
}

// Needs NEQS and NLAY, so the discretization must have been read first.
void create_node_arrays(int list_unit) {
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& c = global_cell_arrays;
  const std::size_t neqs = static_cast<std::size_t>(d.NEQS);
  c.HNEW.allocate(neqs, 0.0);
  c.HEAD_OLD.allocate(neqs, 0.0);
  global_options.FMBE_FLAG = 0;
  c.NODE_FLOW_BALANCE.allocate(neqs, 0.0);
  // Cells start fully saturated, at both the new and the old time level.
  c.CELL_SATURATION.allocate(neqs, 1.0);
  c.CELL_SATURATION_OLD.allocate(neqs, 1.0);
  c.RIGHT_HAND_SIDE.allocate(neqs, 0.0);
  c.WORK_BUFFER.allocate(neqs, 0.0f);
  c.STRT.allocate(neqs, 0.0f);
  // Shares the storage of STRT instead of copying it, so starting heads read later are the
  // drawdown reference too. STRT has to be allocated before this line.
  c.DRAWDOWN_REFERENCE.refer_to(c.STRT);
  c.LAYER_TRANSMISSIVITY_VARIES.allocate(static_cast<std::size_t>(d.NLAY), -1);
  c.LAYER_STORAGE_VARIES.allocate(static_cast<std::size_t>(d.NLAY), -1);
  for (int i = 0; i < 3; ++i) write_record(list_unit, "");
  time_discretization.TOTIM = 0.0;
}

}  // namespace

void BAS_ALLOCATE_READ(int name_unit, const package_name_table& names, std::string_view version,
                       int dis_row, int zone_row, int mult_row, int& highest_unit, int oc_row,
                       basic_headings& headings, int pval_row, std::string_view program_name,
                       int cln_row, int sgb_row, int dpt_row, int gnc_row) {
  // A clean start: nothing of an earlier model read may leak into this one.
  reset_model_state();
  create_named_parameter_table();
  release_mult_zone_arrays();
  release_output_control();
  discard_budget_lists();
  clear_output_units();
  // Forgets the previous model's list unit, so a stop before the new one is known does not write
  // to it.
  set_list_unit(0);

  global_dimensions_record& d = global_dimensions;
  global_options_record& o = global_options;
  SGWF2BAS7OPEN(name_unit, d.LIST_UNIT, PACKAGE_UNITS, names, PACKAGE_ROW_COUNT, version, d.BAS_UNIT,
                highest_unit, program_name);
  // Taken after the open call, which is what receives LIST_UNIT and BAS_UNIT to set them.
  const int list_unit = d.LIST_UNIT;

  write_record(list_unit, " ");
  write_record(list_unit, " BAS -- BASIC PACKAGE" + fixed_width(program_name, 14) +
                              fixed_width(version, 40) + " INPUT READ FROM UNIT " +
                              edit_integer(d.BAS_UNIT, 4));
  o.SGB_FLAG = PACKAGE_UNITS(SGB_ROW) > 0 ? 1 : 0;
  o.TRANSPORT_FLAG = PACKAGE_UNITS(BCT_ROW) >= 1 ? 1 : 0;

  read_headings_and_options(d.BAS_UNIT, list_unit, headings);

  int grid_row = dis_row;
  // A unit in the row after dis_row means an unstructured grid file, which sets the flag even
  // without the UNSTRUCTURED word and moves the grid reading to that row. This must follow the
  // option line, whose reading clears the flag.
  if (PACKAGE_UNITS(dis_row + 1) >= 1) {
    d.UNSTRUCTURED_FLAG = 1;
    grid_row = dis_row + 1;
  }
  if (o.XSECTION_FLAG != 0) write_record(list_unit, " CROSS SECTION OPTION IS SPECIFIED");
  if (o.CHTOCH_FLAG != 0) write_record(list_unit, " CALCULATE FLOW BETWEEN ADJACENT CONSTANT-HEAD CELLS");
  if (d.UNSTRUCTURED_FLAG != 0) {
    write_record(list_unit, " THE UNSTRUCTURED GRID OPTION HAS BEEN SELECTED");
  }

  // Comes before create_node_arrays, which sizes its arrays by the grid read here.
  SGWF2BAS7U1ARDIS(grid_row, list_unit, cln_row, sgb_row, dpt_row, gnc_row);

  create_node_arrays(list_unit);

  basic_input_boundary_and_heads();
  // Widths, areas and connection lengths read with the discretization count
  // where the boundary array makes their cells active.
  check_grid_values();
  // Has to precede the step-length check, which depends on whether adaptive stepping is on.
  basic_input_output_control(oc_row, cln_row);
  // With output control read, adaptive stepping is known: without it every
  // period's steps follow from its NSTP and TSMULT.
  check_period_step_lengths();
  basic_input_budget_rows();
  basic_input_mult_zone(zone_row, mult_row);

  const int pval_unit = PACKAGE_UNITS(pval_row);
  if (pval_unit <= 0) {
    // With no parameter value file, the count of values is set to zero explicitly and nothing is
    // read.
    named_parameter_table.NPVAL = 0;
  } else {
    PVAL_READ(pval_unit, list_unit);
  }
}

void BAS_ALLOCATE_READ_STANDARD(int name_unit, const package_name_table& names,
                                basic_headings& headings) {
  // BAS_ALLOCATE_READ takes this by reference and may change it; the local copy keeps the constant
  // as the start value, and the final value is dropped.
  int highest_unit = HIGHEST_NAME_FILE_UNIT;
  BAS_ALLOCATE_READ(name_unit, names, VERSION_TEXT, DIS_ROW, ZONE_ROW, MULT_ROW, highest_unit, OC_ROW,
                    headings, PVAL_ROW, PROGRAM_NAME_TEXT, CLN_ROW, SGB_ROW, DPT_ROW, GNC_ROW);
}

}  // namespace sim
