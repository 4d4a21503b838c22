// Allocate-and-read phase of the streamflow-routing package: the file head,
// the dimension line, the tables, the reach records and their checks, the
// first period's segments or the parameter definitions, and the unsaturated
// properties of the reaches.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulator/flow/flow_properties.h"
#include "simulator/streams/sfr_detail.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_value_lines.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/units.h"

namespace sim {

using sfr_detail::input_stop;
using sfr_detail::layout_stop;
using sfr_detail::list_file_unit;
using sfr_detail::SFR_RCHLEN;
using sfr_detail::SFR_STRHC1;
using sfr_detail::SFR_THTS;
using sfr_detail::SFR_EPS;
using sfr_detail::SFR_UHC;

namespace {

// The key may stand anywhere inside the word; the word does not have to equal it.
bool contains(const std::string& word, std::string_view key) { return word.find(key) != std::string::npos; }

// Refuses a table extent (or element count) beyond what an int counts.
void check_extent(int unit, std::int64_t value, const char* what) {
  // Callers form the sum or product in 64 bits, so an oversized extent arrives here intact and is
  // refused before it is narrowed to int. INT_MAX itself is accepted.
  if (value > INT_MAX)
    input_stop(unit, std::string("DIMENSION LINE: ") + what + " (" + std::to_string(value) +
                         ") IS BEYOND THE LARGEST TABLE THIS PROGRAM HOLDS");
}

// The reach count against the file that must hold it: every reach is a
// record of this file, read here. Segments need no record of their own (a
// segment without reaches or data only draws the period input's warning, and
// parameter rows are filled only as far as the definitions go), so their
// count is bounded by the tables' extents alone. A package that turns
// itself off for want of reaches or segments is let through.
void check_counts(int unit, const sfr_state_record& s) {
  // This test comes first so that a count below 1 reaches the branch that turns the package off,
  // instead of a stop.
  if (s.NSTRM < 1 || s.NSS < 1) return;
  const std::int64_t bytes = unit_file_size(unit);
  // Uses one byte as the least a record can take, so a file of 500 bytes is refused for 501
  // reaches. A negative size means it could not be determined, and the check is then passed over.
  if (bytes >= 0 && s.NSTRM > bytes)
    input_stop(unit, "DIMENSION LINE: NSTRM (" + std::to_string(s.NSTRM) + ") IS MORE REACH RECORDS THAN THE FILE (" +
                         std::to_string(bytes) + " BYTES) CAN HOLD");
}

// An output unit given on the dimension line must be open in the form the
// listing or the budget records need. A tracking load, which writes
// nothing, leaves a result file that does not exist unconnected and names
// it in its own report: such a unit is not this input's fault.
void check_output_unit(int sfr_unit, int unit) {
  // The sign carries the form: 52 asks for a text file on unit 52, and -52 for a binary file on
  // the same unit. Zero asks for no output and passes through the three tests untouched.
  if (unit != 0 && !missing_file_name(std::abs(unit)).empty()) return;
  if (unit > 0 && (!unit_is_open(unit) || unit_file_form(unit) != unit_form::formatted))
    input_stop(sfr_unit, "DIMENSION LINE: STREAM OUTPUT UNIT " + std::to_string(unit) +
                             " IS NOT AN OPEN TEXT FILE");
  if (unit < 0 && (!unit_is_open(-unit) || unit_file_form(-unit) != unit_form::binary))
    input_stop(sfr_unit, "DIMENSION LINE: STREAM OUTPUT UNIT " + std::to_string(unit) +
                             " IS NOT AN OPEN BINARY FILE");
}

// Creates the tables whose sizes follow from the dimension line alone. Tables with extent G have
// rows for the NSS segments followed by the NPARSEG parameter rows; those with extent S cover the
// segments only. Both counts and the reach count are raised to at least 1. This runs before the
// package may turn itself off, so these tables exist in that case as well.
void create_group_a(sfr_state_record& s, int transport_unit, int species) {
  const int R = std::max(s.NSTRM, 1), S = std::max(s.NSS, 1), G = s.segment_dimension;
  // May be 0 when no transient routing was asked for; the four routing tables then have no
  // columns.
  const int T = std::max(s.routing_substeps, 0);
  s.segment_outflow_to_lake.allocate(S);
  s.segment_lake_outflow.allocate(S);
  s.segment_lake_outflow_given.allocate(S);
  s.reach_data.allocate(30, R);
  s.reach_location.allocate(7, R);
  s.routing_stage.allocate(R, T);
  s.routing_mean_flow.allocate(R, T);
  s.routing_width.allocate(R, T);
  s.routing_wetted_perimeter.allocate(R, T);
  s.segment_data.allocate(26, G);
  s.segment_flags.allocate(4, G);
  s.segment_divert.allocate(2, G);
  s.lake_outflow_stage.allocate(sfr_constants::lake_table_points, S);
  s.lake_outflow_flow.allocate(sfr_constants::lake_table_points, S);
  s.lake_outflow_derivative.allocate(sfr_constants::lake_table_points, S);
  if (s.tabular_inflow_count >= 1) {
    s.tabular_inflow_times.allocate(s.tabular_inflow_max_rows, std::max(s.NSS, 1));
    s.tabular_inflow_values.allocate(s.tabular_inflow_max_rows, std::max(s.NSS, 1));
  } else {
    // A 1 by 1 table stands in when there are no inflow files, so both tables are allocated either
    // way.
    s.tabular_inflow_times.allocate(1, 1);
    s.tabular_inflow_values.allocate(1, 1);
  }
  s.tabular_inflow_files.allocate(3, S);
  s.segment_outflow.allocate(G);
  s.reach_flows.allocate(5, R);
  // Without transport one row is enough. The species extent is kept in both cases and is at least
  // 1, as the caller raises the solute count to 1.
  const int concentration_rows = transport_unit > 0 ? G : 1;
  s.segment_concentration_in.allocate(concentration_rows, species);
  s.segment_concentration_runoff.allocate(concentration_rows, species);
  s.segment_concentration_precip.allocate(concentration_rows, species);
  s.segment_land_depth.allocate(S);
}

void create_group_b(sfr_state_record& s) {
  // Reach records of ISFROPT 2 and 3 and the vertical conductivities of
  // ISFROPT 2 and 4 address one entry per reach also when unsaturated flow
  // was switched off for want of trailing waves.
  const int U = s.ISFROPT >= 2 ? std::max(s.NSTRM, 1) : s.unsat_reach_count;
  // Cross sections and rating tables are sized by G because parameter definitions bring their own,
  // in the rows after NSS. Definition counts and flow rates belong to real segments and stop at S.
  const int G = s.segment_dimension, S = std::max(s.NSS, 1);
  s.unsat_saturated_content.allocate(U);
  s.unsat_residual_content.allocate(U);
  s.unsat_initial_content.allocate(U);
  s.unsat_brooks_corey_epsilon.allocate(U);
  s.unsat_vertical_conductivity.allocate(U);
  s.segment_cross_section.allocate(16, G);
  s.segment_rating_table.allocate(s.table_capacity, G);
  s.segment_definition_count.allocate(S);
  s.segment_outflow_rate.allocate(S);
  s.segment_diverted_flow.allocate(S);
  s.unsat_budget_terms.allocate(10);
  s.group_b_created = true;
}

// Creates the tables of the unsaturated zone. The caller must have set unsat_loop_count,
// unsat_column_count, wave_capacity and unsat_profile_points. With unsaturated flow off these are
// 1, which leaves small placeholder tables. With it on, one reach gets columns times wave sets
// times trailing waves as its slots: 2 x 5 x 10 gives W = 100.
void create_group_c(sfr_state_record& s) {
  const int U = s.unsat_loop_count, C = s.unsat_column_count, W = s.wave_capacity;
  const int P = s.unsat_profile_points, R = std::max(s.NSTRM, 1);
  s.unsat_leakage_previous.allocate(U);
  for (sfr_table<double>* t : {&s.unsat_column_recharge, &s.unsat_column_storage, &s.unsat_column_width,
                               &s.unsat_column_infiltration, &s.unsat_column_storage_change,
                               &s.unsat_column_top_flux, &s.unsat_column_perimeter})
    t->allocate(C, U);
  s.wave_count_old.allocate(C, U, 1);
  for (sfr_table<double>* t : {&s.wave_depth, &s.wave_theta, &s.wave_flux, &s.wave_speed, &s.wave_depth_old,
                               &s.wave_theta_old, &s.wave_flux_old, &s.wave_speed_old})
    t->allocate(W, U);
  for (sfr_table<int>* t : {&s.wave_fan_count, &s.wave_trailing, &s.wave_fan_count_old, &s.wave_trailing_old})
    t->allocate(W, U);
  s.wave_budget_work.allocate(W);
  s.unsat_profile_a.allocate(P, U);
  s.unsat_profile_b.allocate(P, U);
  s.unsat_profile_c.allocate(P, U);
  // These three are sized by the reach count and not by U, so they have an entry per reach even
  // when unsaturated flow is off.
  s.reach_leakage_average.allocate(R);
  s.reach_unsat_recharge.allocate(R);
  s.reach_head_old.allocate(R);
  s.group_c_created = true;
}

// ---- reach records -----------------------------------------------------------

constexpr std::string_view heading_h0 =
    "(1X,/,/,3X,'STREAM NETWORK DESCRIPTION: ',/,/,3X,'LAYER    ROW    COL   SEGMENT   REACH     LENGTH',/,26X,"
    "'NUMBER   NUMBER    IN CELL',/,3X,50('-'))";
constexpr std::string_view heading_h1 =
    "(1X,/,/,3X,'STREAM NETWORK DESCRIPTION: ',/,/,3X,'LAYER    ROW    COL   SEGMENT   REACH     LENGTH',"
    "'     STREAMBED     STREAMBED   STREAMBED     STREAMBED',/,26X,'NUMBER   NUMBER    IN CELL    TOP ELEV.    ',"
    "'   SLOPE     THICKNESS','   HYDR. CONDUCT.',/,3X,105('-'))";
constexpr std::string_view heading_h2 =
    "(1X,/,/,3X,'STREAM NETWORK DESCRIPTION: ',/,/,3X,'LAYER  ROW   COL SEGMENT  REACH    LENGTH',"
    "'    STREAMBED   STREAMBED   STREAMBED   ','STREAMBED   SATURATED   INITIAL','    RESIDUAL    BROOKS/COREY',/,"
    "20X,'NUMBER  NUMBER   IN CELL','    TOP ELEV.     SLOPE     THICKNESS   ','HYD. COND.  WAT.CONT.  WAT.CONT.   ',"
    "'WAT.CONT.     EPSILON',/,3X,150('-'))";
constexpr std::string_view heading_h3 =
    "(1X,/,/,3X,'STREAM NETWORK DESCRIPTION: ',/,/,3X,'LAYER  ROW   COL SEGMENT  REACH   LENGTH     ',"
    "'STREAMBED   STREAMBED   STREAMBED  STREAMBED','    SATURATED    INITIAL','    RESIDUAL  BROOKS/COREY  SAT. VERT.',"
    "/,20X,'NUMBER  NUMBER  IN CELL     ','TOP ELEV.     SLOPE     THICKNESS  ','HYD. COND.   WAT.CONT.   WAT.CONT.   ',"
    "'WAT.CONT.    EPSILON    HYD. COND.',/,3X,151('-'))";

// Listing lines by ISFROPT 0/4/5, 1, 2, 3 (layered, then unstructured).
constexpr std::string_view layered_lines[] = {
    "(2X,I5,2I7,I8,I9,3X,1P,E11.4)",
    "(2X,I6,2I7,I8,I9,3X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4)",
    "(3(1X,I5),1X,I5,3X,I5,1X,5(1X,1P,E11.4),3(1X,0P,E11.4),1(1X,1P,E11.4))",
    "(3(1X,I5),1X,I5,3X,I5,1X,5(1X,1P,E11.4),3(1X,0P,E11.4),2(1X,1P,E11.4))"};
// These lines match the layered ones item for item, except that one node number takes the place of
// layer, row and column. A change to the listed values has to be made in both arrays and in the
// count of items in read_reaches.
constexpr std::string_view unstructured_lines[] = {
    "(2X,I7,I8,I9,3X,1P,E11.4)",
    "(2X,I7,I8,I9,3X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4,2X,1P,E11.4)",
    "(1X,I7,1X,I7,3X,I7,1X,5(1X,1P,E11.4),3(1X,0P,E11.4),1(1X,1P,E11.4))",
    "(1X,I7,1X,I7,3X,I7,1X,5(1X,1P,E11.4),3(1X,0P,E11.4),2(1X,1P,E11.4))"};

// ISFROPT 4 and 5 fall back to kind 0 because their reach records hold just segment, reach and
// length; the streambed and soil values come with the segments.
int listing_kind(int isfropt) { return isfropt >= 1 && isfropt <= 3 ? isfropt : 0; }

// Takes the NSTRM reach records in order: reads one, resolves its cell, checks and stores its
// values, lists it, and then checks the numbering. It also builds what later steps rely on: the
// length and reach count of each segment, the index of first reaches, and the read positions used
// to name a record in a late stop.
void read_reaches(int in, bool bcf, bool lpf) {
  sfr_state_record& s = sfr_state;
  const global_dimensions_record& g = global_dimensions;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  const int out = list_file_unit();
  const bool unstructured = g.UNSTRUCTURED_FLAG != 0;
  const int kind = listing_kind(s.ISFROPT);
  const std::string_view headings[] = {heading_h0, heading_h1, heading_h2, heading_h3};
  write_formatted(out, headings[kind], {});
  // The format depends on the grid type and ISFROPT, which stay the same for all records, so it is
  // looked up once ahead of the loop.
  const edit_format& line_format = cached_format(unstructured ? unstructured_lines[kind] : layered_lines[kind]);

  int running_segment = 0, reach_counter = 0, altitude_error = 0;
  // The leading 0 lets the list be indexed by segment number. Two segments with 3 and 2 reaches
  // end as {0, 1, 4, 6}, so segment k covers reaches [k] to [k+1] - 1. The last value comes from
  // the entry added after the loop.
  s.segment_first_reach.assign(1, 0);
  s.reach_origins.clear();
  for (int i = 1; i <= s.NSTRM; ++i) {
    int layer = 0, row = 0, column = 0, node = 0, segment = 0, reach = 0;
    float length = 0.0f, top = 0.0f, slope = 0.0f, thickness = 0.0f, conductivity = 0.0f, kv = 0.0f;
    double theta_s = 0.0, theta_i = 0.0, epsilon = 0.0;
    {
      std::int32_t cell[3] = {0, 0, 0};
      input_target targets[] = {cell[0], cell[1], cell[2], segment, reach, length, top, slope, thickness,
                                conductivity, theta_s, theta_i, epsilon, kv};
      const int cells_read = unstructured ? 1 : 3;
      // Counts the values after the cell: segment, reach and length make 3; top, slope, thickness
      // and conductivity bring it to 7; the two water contents and epsilon to 10; the vertical
      // conductivity of ISFROPT 3 to 11.
      const int values = s.ISFROPT == 0 || s.ISFROPT >= 4 ? 3 : s.ISFROPT == 1 ? 7 : s.ISFROPT == 2 ? 10 : 11;
      // The cell words come first, then the values after the three cell slots.
      input_target ordered[14] = {targets[0], targets[1], targets[2], targets[3], targets[4], targets[5],
                                  targets[6], targets[7], targets[8], targets[9], targets[10], targets[11],
                                  targets[12], targets[13]};
      // An unstructured record has one cell word, so the targets from segment onward move two
      // slots forward: ordered[1] becomes segment and ordered[11] becomes kv. Twelve slots
      // suffice, being 1 cell word plus at most 11 values.
      if (unstructured)
        for (int k = 1; k < 12; ++k) ordered[k] = targets[k + 2];
      unit_records source(in);
      read_list(source, std::span<const input_target>(ordered, static_cast<std::size_t>(cells_read + values)));
      if (unstructured) {
        node = cell[0];
      } else {
        layer = cell[0];
        row = cell[1];
        column = cell[2];
      }
    }
    const std::string record = "REACH RECORD " + std::to_string(i);
    if (unstructured) {
      // The node is used below as an index into the cell arrays, so it has to be within the grid
      // before anything else looks at it.
      if (node < 1 || node > g.NODES)
        input_stop(in, record + ": NODE " + std::to_string(node) + " IS OUTSIDE THE GRID");
      layer = 1;
      // Takes the first layer whose last node is not below this one. With last nodes 100 and 250,
      // node 100 is in layer 1 and node 101 in layer 2.
      for (int k = 1; k <= g.NLAY; ++k)
        if (node <= cn.LAST_NODE_IN_LAYER(k)) {
          layer = k;
          break;
        }
    } else {
      if (layer < 1 || layer > g.NLAY || row < 1 || row > g.NROW || column < 1 || column > g.NCOL)
        input_stop(in, record + ": CELL (LAYER " + std::to_string(layer) + ", ROW " + std::to_string(row) +
                           ", COLUMN " + std::to_string(column) + ") IS OUTSIDE THE GRID");
      // Nodes run along columns, then rows, then layers. With 10 rows and 20 columns, layer 2, row
      // 3, column 4 is 4 + 20 x (2 + 10 x 1) = 244.
      node = column + g.NCOL * (row - 1 + g.NROW * (layer - 1));
    }
    // Lengths divide the segment's end values among its reaches; the
    // streambed conductivity counts where the reach meets an active cell.
    const bool bed_used = s.ISFROPT >= 1 && s.ISFROPT <= 3 && sfr_reach_cell_takes_part(node, layer);
    // The plain range tests come first, so the text naming the place is built only for a record
    // that fails one of them.
    if (!value_in_range(SFR_RCHLEN.range, length) || (bed_used && !value_in_range(SFR_STRHC1.range, conductivity))) {
      const std::string place = "SEGMENT " + std::to_string(segment) + " REACH " + std::to_string(reach) + " (" +
                                record + ")";
      sfr_detail::check_sfr_value(SFR_RCHLEN, length, place);
      if (bed_used) sfr_detail::check_sfr_value(SFR_STRHC1, conductivity, place);
    }
    // The unsaturated values are checked once the segments are known (only
    // reaches of ICALC 1 and 2 have a zone), and a reach's streambed may
    // overflow a figure during the run: the line of a record that holds
    // them is kept.
    if (s.ISFROPT >= 1 && s.ISFROPT <= 3) s.reach_origins.push_back(last_read_position());

    s.reach_data(1, i) = length;
    if (s.ISFROPT >= 1 && s.ISFROPT <= 3) {
      s.reach_data(2, i) = slope;
      s.reach_data(3, i) = top;
      s.reach_data(6, i) = conductivity;
      s.reach_data(8, i) = thickness;
      // Row 4 is the streambed bottom, derived here and not read. SFR_CHECK_REACH_ALTITUDES
      // compares it with the cell bottom, so rows 3 and 8 cannot be changed without updating it.
      s.reach_data(4, i) = top - thickness;
      if (slope <= 0.0f)
        layout_stop("(/,/,' ***ERROR***  SLOPE IS SPECIFIED LESS THAN OR ','EQUAL TO ZERO FOR SEGMENT',I8,"
                    "' REACH',I8,/,' PROGRAM IS STOPPING')",
                    {segment, reach});
    }
    if (s.ISFROPT == 2 || s.ISFROPT == 3) {
      s.unsat_saturated_content(i) = theta_s;
      s.unsat_initial_content(i) = theta_i;
      s.unsat_brooks_corey_epsilon(i) = epsilon;
      if (s.ISFROPT == 3) s.unsat_vertical_conductivity(i) = kv;
    }
    // This is a warning, and reading goes on. On a structured grid it looks at IBOUND; on an
    // unstructured one it tests whether the cell bottom is at or above the starting head.
    if (s.unsat_flag == 1) {
      const bool warn = unstructured ? cells.BOT(node) >= widen(cells.STRT(node)) : cells.IBOUND(node) < 1;
      if (warn)
        write_formatted(out,
                        "(5X,'**WARNING** CELL BENEATH STREAM REACH IS INACTIVE',/,5X,'CELL BELOW MUST HAVE THE "
                        "SAME SPECIFIC YIELD',/,5X,'AND THE TOP ELEVATION OF ACTIVE CELL MUST ','EQUAL BOTTOM OF "
                        "INACTIVE CELL',/,5X,'INACTIVE CELL IS BELOW STREAM REACH AND SEGMENT:',2I5)",
                        {reach, segment});
    }
    double theta_r = 0.0;
    if (s.ISFROPT == 2 || s.ISFROPT == 3) {
      if (g.SIMULATION_KIND != 1) {
        theta_r = 0.0;
      } else if (unstructured) {
        // The stored storage value is a specific yield multiplied by the cell area, so it is
        // divided by the area before it is taken from the saturated content. A saturated content
        // of 0.30 with 2000 stored on an area of 10000 leaves 0.30 - 0.20 = 0.10.
        theta_r = theta_s - widen(sfr_detail::stored_specific_yield(node, layer, bcf)) / cells.AREA(node);
      } else if (bcf && !lpf) {
        theta_r = theta_s - widen(sfr_detail::stored_specific_yield(node, layer, bcf)) /
                                widen(cells.DELR(column) * cells.DELC(row));
      } else {
        theta_r = s.unsat_residual_content(i);
      }
      s.unsat_residual_content(i) = theta_r;
    }
    // Listing line: the record's values, theta_r after theta_i.
    {
      // The first five slots are for the cell, segment and reach; the values start at slot 5.
      // Theta_r is placed between theta_i and epsilon to suit the headings, although it is
      // computed and not part of the record.
      format_item items[] = {0, 0, 0, 0, 0, length, top, slope, thickness, conductivity, theta_s, theta_i,
                             theta_r, epsilon, kv};
      int n = 0;
      format_item* p = items;
      if (unstructured) {
        items[0] = node;
        items[1] = segment;
        items[2] = reach;
        n = 3;
      } else {
        items[0] = layer;
        items[1] = row;
        items[2] = column;
        items[3] = segment;
        items[4] = reach;
        n = 5;
      }
      // The counts are length alone (1), plus four streambed values (5), plus three water contents
      // and epsilon (9), plus kv (10). They must match the edits in the listing lines.
      const int values = kind == 0 ? 1 : kind == 1 ? 5 : kind == 2 ? 9 : 10;
      // Closes the gap behind the cell items. An unstructured line has 3 of them, so values move
      // from slot 5 to slot 3; copying upward from the lowest slot reads a value before it is
      // overwritten. With 5 cell items the copy leaves the values where they are.
      for (int k = 0; k < values; ++k) items[n + k] = items[5 + k];
      write_formatted(out, line_format, std::span<const format_item>(p, static_cast<std::size_t>(n + values)));
    }
    // The numbering checks follow the listing, so the record at fault is the last one in the list
    // file. They still come before segment is used as an index into the segment tables.
    if (segment < 1 || segment > s.NSS)
      layout_stop("(' SEGMENT MUST BE GREATER THAN 0 AND LESS THAN NSS')", {});
    if (segment != running_segment) {
      // A new segment number has to be exactly one more than the previous one. After segment 2,
      // both 4 and 1 fail against the expected 3. This keeps the reaches of a segment together,
      // which the index of first reaches and the running count in unsaturated_properties depend
      // on.
      ++running_segment;
      if (segment != running_segment) layout_stop("(' SEGMENTS MUST BE IN ORDER FROM 1 THROUGH NSS')", {});
      reach_counter = 0;
    }
    if (reach != reach_counter + 1)
      layout_stop("(' EACH SEGMENT MUST START WITH REACH 1, AND',/,' REACHES MUST BE NUMBERED CONSECUTIVELY')", {});
    s.reach_location(1, i) = layer;
    // An unstructured grid has no rows or columns, so both are stored as 0; row 6 holds the node
    // number for either grid type.
    s.reach_location(2, i) = unstructured ? 0 : row;
    s.reach_location(3, i) = unstructured ? 0 : column;
    s.reach_location(4, i) = segment;
    s.reach_location(5, i) = reach;
    s.reach_location(6, i) = node;
    // Adds up the segment length that later serves as the divisor when end values are spread over
    // the reaches.
    s.segment_data(1, segment) += length;
    // Overwritten by each reach of the segment. As reaches are numbered consecutively from 1, the
    // number left at the end is also the reach count.
    s.segment_flags(4, segment) = reach;
    if (reach == 1) s.segment_first_reach.push_back(i);
    // Streambed altitudes are known at this point only when the reach record supplies them. A
    // layer outside the transmissivity array counts as flag 0, which turns the altitude comparison
    // off for that reach.
    if (s.ISFROPT >= 1 && s.ISFROPT <= 3) {
      const int flag = cells.LAYER_TRANSMISSIVITY_VARIES.in_range(layer) ? cells.LAYER_TRANSMISSIVITY_VARIES(layer) : 0;
      // The error mark is passed back in for later reaches and is not cleared again. It tells the
      // check that the table heading has been written, and at the last reach that the run has to
      // stop.
      if (SFR_CHECK_REACH_ALTITUDES(flag, i, altitude_error, out) == 1) altitude_error = 1;
    }
    ++reach_counter;
  }
  s.segment_first_reach.push_back(s.NSTRM + 1);
}

// Unsaturated properties per segment (ISFROPT 4, 5), the water-content checks
// and the messages about reaches in inactive or constant-head cells.
void unsaturated_properties(bool bcf, bool lpf) {
  // Runs after the segments of the first period are read, since it needs their ICALC and end
  // values. For ISFROPT 4 and 5 it first interpolates the reach values; for 2 and 3 it works on
  // those from the reach records. Both then go through the same water-content checks.
  sfr_state_record& s = sfr_state;
  const global_dimensions_record& g = global_dimensions;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int out = list_file_unit();
  const bool unstructured = g.UNSTRUCTURED_FLAG != 0;
  if (s.unsat_flag == 1) {
    // Runs through the reach list alongside the segments. A segment that is passed over for its
    // ICALC still has to move r on by its reach count, or the following segments would write to
    // the wrong reaches.
    int r = 1;
    for (int seg = 1; seg <= s.NSS; ++seg) {
      const int n_s = s.segment_flags(4, seg);
      if (n_s < 1) continue;
      const int icalc = s.segment_flags(1, seg);
      if (icalc != 1 && icalc != 2) {
        r += n_s;
        continue;
      }
      const float ls = s.segment_data(1, seg);
      // Change per unit length from the upstream value to the downstream one. The rows of the two
      // ends lie 4 apart, 18 with 22 up to 21 with 25, and the lambdas up and down below use the
      // same spacing.
      const auto gradient = [&](int up, int down) { return (s.segment_data(up, seg) - s.segment_data(down, seg)) / ls; };
      const float g_ts = gradient(18, 22), g_ti = gradient(19, 23), g_eps = gradient(20, 24), g_kv = gradient(21, 25);
      float before = 0.0f;
      for (int k = 1; k <= n_s; ++k, ++r) {
        const float length = s.reach_data(1, r);
        // A reach takes the value at its midpoint. With reaches of 100 and 300, and a saturated
        // content going from 0.30 to 0.20, the gradient is 0.00025; the midpoints 50 and 250 give
        // 0.2875 and 0.2375.
        const float x = before + length * 0.5f;
        before += length;
        const int node = s.reach_location(6, r);
        const int layer = s.reach_location(1, r);
        if (s.ISFROPT == 4 || s.ISFROPT == 5) {
          s.unsat_brooks_corey_epsilon(r) = widen(s.segment_data(20, seg) - x * g_eps);
          s.unsat_saturated_content(r) = widen(s.segment_data(18, seg) - x * g_ts);
          s.unsat_initial_content(r) = widen(s.segment_data(19, seg) - x * g_ti);
          if (s.ISFROPT == 5) s.unsat_vertical_conductivity(r) = s.segment_data(21, seg) - x * g_kv;
          if (g.SIMULATION_KIND != 1) {
            s.unsat_residual_content(r) = 0.0;
          } else if (bcf || lpf) {
            // As for the reach records, the stored yield includes the cell area, which is divided
            // out again two steps below.
            const double y = widen(sfr_detail::stored_specific_yield(node, layer, bcf));
            const double area = unstructured ? cells.AREA(node)
                                             : widen(cells.DELR(s.reach_location(3, r)) *
                                                     cells.DELC(s.reach_location(2, r)));
            s.unsat_residual_content(r) = s.unsat_saturated_content(r) - y / area;
          }
        }
        const double ts = s.unsat_saturated_content(r), tr = s.unsat_residual_content(r);
        // The checks below run after the segments are read: they name the
        // reach's own record (ISFROPT 2, 3), or the line of the segment end
        // whose value is at fault (4, 5; the reach's value lies between the
        // ends'), rather than the line read last.
        const auto origin_of = [&](int c, bool upstream) { return sfr_unsat_value_position(r, c, upstream); };
        const auto up = [&](int c) { return s.segment_data(c, seg); };
        const auto down = [&](int c) { return s.segment_data(c + 4, seg); };
        // This comparison comes first because a stored specific yield of 0 makes the two contents
        // equal; the run then ends here with a message that points to the specific yield.
        if (tr >= ts) {
          // A saturated content too small for the specific yield is the
          // smaller end's; one so large that the specific yield vanishes
          // beside it (no water content is above 1) is the larger end's.
          const bool vast = std::max(up(18), down(18)) > 1.0f;
          // Picks the segment end to name. With 0.10 upstream and 0.30 downstream neither is above
          // 1, so the smaller, upstream one is named. With 0.30 and 250 the larger, downstream one
          // is.
          const read_position at = origin_of(18, vast ? up(18) >= down(18) : up(18) <= down(18));
          const stop_origin_scope named(&at);
          layout_stop("(' RESIDUAL WATER CONTENT IS EQUAL OR GREATER THAN ','SATURATED WATER CONTENT. CHECK INPUT "
                      "DATA FOR SPECIFIC',' YIELD AND SATURATED WATER CONTENT')",
                      {});
        }
        if (s.unsat_initial_content(r) > ts) {
          // Names the end where the initial content exceeds the saturated one by more, or the
          // upstream end on a tie.
          const read_position at = origin_of(19, up(19) - up(18) >= down(19) - down(18));
          const stop_origin_scope named(&at);
          layout_stop("(' INITIAL WATER CONTENT IS GREATER THAN SATURATED ','WATER CONTENT. CHECK INPUT DATA')", {});
        }
        if (tr > s.unsat_initial_content(r)) {
          write_formatted(out,
                          "(' INITIAL WATER CONTENT IS LESS THAN RESIDUAL ','WATER CONTENT FOR STREAM SEGMENT: ',I5,"
                          "' REACH: ',I5,' INITIAL WATER CONTENT RESET TO RESIDUAL OF ',E12.5)",
                          {seg, k, tr});
          // Raised instead of refused: an initial content of 0.08 over a residual of 0.10 becomes
          // 0.10. Past this point the initial content lies between the residual and the saturated
          // one.
          s.unsat_initial_content(r) = tr;
        }
        const bool in_range = value_in_range(SFR_THTS.range, ts) &&
                              value_in_range(SFR_EPS.range, s.unsat_brooks_corey_epsilon(r)) &&
                              ((s.ISFROPT != 3 && s.ISFROPT != 5) ||
                               value_in_range(SFR_UHC.range, s.unsat_vertical_conductivity(r)));
        // Values out of range are tolerated where the reach meets no active cell. The combined
        // test above spares the place text and the position lookups for reaches in range.
        if (!in_range && sfr_detail::reach_meets_active_cell(r)) {
          const std::string place = "SEGMENT " + std::to_string(seg) + " REACH " + std::to_string(k);
          // The end at fault: the upstream one when its value is out of
          // range, else the downstream one.
          const auto check = [&](const value_rule& rule, double value, int c) {
            if (value_in_range(rule.range, value)) return;
            const read_position at = origin_of(c, !value_in_range(rule.range, up(c)));
            sfr_detail::check_sfr_value(rule, value, place, &at);
          };
          check(SFR_THTS, ts, 18);
          check(SFR_EPS, s.unsat_brooks_corey_epsilon(r), 20);
          if (s.ISFROPT == 3 || s.ISFROPT == 5) check(SFR_UHC, s.unsat_vertical_conductivity(r), 21);
        }
      }
    }
  }
  // Each reach in a constant-head cell gets its own warning. Of the reaches in inactive cells just
  // the first is described, and the total follows after the loop.
  int inactive = 0;
  for (int i = 1; i <= s.NSTRM; ++i) {
    const int n = s.reach_location(6, i), seg = s.reach_location(4, i), reach = s.reach_location(5, i);
    const int ib = cells.IBOUND(n);
    if (ib < 0) {
      if (unstructured)
        write_formatted(out,
                        "(/,' *** WARNING *** STREAM SEGMENT',I5,' REACH NO.',I5,' IS CONNECTED TO A CONSTANT HEAD "
                        "CELL.',/,' IBOUND ARRAY VALUE IS',I5,' AT ','NODE',I5,'.',/,' NO STREAM LEAKAGE WILL BE "
                        "ALLOWED-- SUGGEST ','REMOVING STREAM REACH FROM CELL OR CHANGE CELL ','TO VARIABLE HEAD.',/)",
                        {seg, reach, ib, n});
      else
        write_formatted(out,
                        "(/,' *** WARNING *** STREAM SEGMENT',I5,' REACH NO.',I5,' IS CONNECTED TO A CONSTANT HEAD "
                        "CELL.',/,' IBOUND ARRAY VALUE IS',I5,' AT ','LAYER',I5,'; ROW',I5,'; COLUMN',I5,'.',/,' NO "
                        "STREAM LEAKAGE WILL BE ALLOWED-- SUGGEST ','REMOVING STREAM REACH FROM CELL OR CHANGE CELL "
                        "','TO VARIABLE HEAD.',/)",
                        {seg, reach, ib, s.reach_location(1, i), s.reach_location(2, i), s.reach_location(3, i)});
    } else if (ib == 0) {
      if (++inactive == 1) {
        if (unstructured)
          write_formatted(out,
                          "(/,' *** WARNING *** FIRST OCCURRENCE WHERE A ','STREAM REACH IS ASSIGNED TO AN INACTIVE "
                          "CELL IS SEGMENT',I5,' REACH NO.',I5,/,'  IBOUND ARRAY VALUE IS',I5,' AT NODE',I8,'.')",
                          {seg, reach, 0, n});
        else
          write_formatted(out,
                          "(/,' *** WARNING *** FIRST OCCURRENCE WHERE A ','STREAM REACH IS ASSIGNED TO AN INACTIVE "
                          "CELL IS SEGMENT',I5,' REACH NO.',I5,/,'  IBOUND ARRAY VALUE IS',I5,' AT LAYER',I5,'; "
                          "ROW',I5,'; COLUMN',I5,'.')",
                          {seg, reach, 0, s.reach_location(1, i), s.reach_location(2, i), s.reach_location(3, i)});
      }
    }
  }
  if (inactive == 1)
    write_formatted(out,
                    "(/,' *** WARNING *** ONLY 1 STREAM REACH WAS ','ASSIGNED TO A CELL WHERE THE IBOUND ARRAY WAS "
                    "ZERO.',/,' PROGRAM SEARCHES FOR UPPERMOST ACTIVE CELL IN VERTICAL',' COLUMN,IF ALL CELLS ARE "
                    "INACTIVE, STREAM LEAKAGE WILL',' NOT BE ALLOWED. ',/)",
                    {});
  else if (inactive >= 2)
    write_formatted(out,
                    "(/,' *** WARNING *** A TOTAL OF',I6,'STREAM REACHES ','WERE ASSIGNED TO CELLS WHERE THE IBOUND "
                    "ARRAY WAS ZERO.',/,' PROGRAM SEARCHES FOR UPPERMOST ACTIVE CELL IN',' VERTICAL COLUMN FOR ALL "
                    "OCCURRENCES.',/,' IF ALL CELLS IN A VERTICAL COLUMN ARE INACTIVE,',' STREAM LEAKAGE WILL NOT BE "
                    "ALLOWED FOR ASSOCIATED',' STREAM REACH. ',/)",
                    {inactive});
}

// Vertical conductivity of the unsaturated zone from LPF, and its LAYTYP rule.
void vertical_conductivity_from_flow(bool lpf) {
  // Fills the vertical conductivity of the unsaturated zone from the flow package for the ISFROPT
  // values that do not supply it themselves. It has to run after the segments are read, because
  // the range check at the end depends on their ICALC.
  sfr_state_record& s = sfr_state;
  if (!((lpf && s.ISFROPT == 2) || s.ISFROPT == 4)) return;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const global_connectivity_record& cn = global_connectivity;
  for (int i = 1; i <= s.NSTRM; ++i) {
    const int n = s.reach_location(6, i);
    // Stops at the last layer at the latest, so k remains a valid layer number even for a node
    // beyond the last one listed.
    int k = 1;
    while (k < global_dimensions.NLAY && n > cn.LAST_NODE_IN_LAYER(k)) ++k;
    // Reaches in inactive or constant-head cells keep the conductivity they had, and the LAYTYP
    // rule below is not applied to them.
    if (global_cell_arrays.IBOUND(n) <= 0) continue;
    if (!f.VKA.in_range(n) || !f.LAYVKA.in_range(k) || !f.LAYTYP.in_range(k)) continue;
    const bool vertical_k = f.LAYVKA(k) == 0;
    // LAYVKA 0 means that VKA is the vertical conductivity itself. Otherwise it is a ratio of
    // horizontal to vertical, so HK 10 with VKA 5 gives 2.
    s.unsat_vertical_conductivity(i) = vertical_k ? f.VKA(n) : f.HK(n) / f.VKA(n);
    // The run stops on the ISFROPT of the dimension line, which asks for
    // the flow package's vertical conductivity of a convertible layer.
    if (f.LAYTYP(k) < 1) {
      const stop_origin_scope named(&s.dimension_origin);
      STOP_WITH_REPORT(list_file_unit(), "(1X,A,A)",
                       {"PROGRAM TERMINATED-LAYTYP MUST BE GREATER", " THAN ZERO WHEN ISFROPT IS 2 OR 4."});
    }
    // The flow input lets a vertical conductivity or anisotropy not above 0
    // close the cell's vertical connection; beneath a stream whose segment
    // routes water through the unsaturated zone it is that zone's
    // conductivity, which must be above 0.
    const int segment = s.reach_location(4, i);
    const int icalc = s.segment_flags(1, segment);
    if (s.unsat_flag != 1 || (icalc != 1 && icalc != 2) ||
        value_in_range(SFR_UHC.range, s.unsat_vertical_conductivity(i)))
      continue;
    // Decides which input array to name. A ratio above 0 cannot be what makes the quotient bad, so
    // HK is named then; in the remaining cases it is VKA.
    const bool from_vka = vertical_k || !(f.VKA(n) > 0.0f);
    const read_position* origin = entry_origin(from_vka ? f.VKA_READ_AT : f.HK_READ_AT, k);
    stop_value_out_of_range("SFR", SFR_UHC, s.unsat_vertical_conductivity(i), [&] {
      return "SEGMENT " + std::to_string(segment) + " REACH " + std::to_string(s.reach_location(5, i)) +
             ", TAKEN FROM THE LPF " + (vertical_k ? "VK" : from_vka ? "VANI" : "HK / VANI") + " OF " +
             node_description(n);
    }(), origin);
  }
}

void read_parameters(int in, int transport_unit, int species, int solute_unit) {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  // Parameter rows lie behind those of the real segments. With NSS 10, a parameter of two
  // instances with three segments each takes rows 11 to 13 and 14 to 16. UPARLSTRP moves next_row
  // past the rows it reserves.
  int next_row = s.NSS + 1;
  // A throwaway table passed where the first-period call hands over segment_definition_count, so
  // the definition counts of real segments are left alone while parameters are read.
  sfr_table<int> untouched;
  untouched.allocate(1);
  for (int p = 1; p <= s.NSFRPAR; ++p) {
    const int first_row = next_row;
    int index = 0, instances = 0;
    UPARLSTRP(next_row, s.segment_dimension, in, out, index, "SFR", "SFR", 1, instances);
    std::vector<long>& definitions = sfr_value_lines.parameter_lines;
    if (index >= 1) {
      // Grows the list so that it can be indexed by parameter number. Entries in between are
      // filled with 0 until their own parameter is read.
      if (definitions.size() <= static_cast<std::size_t>(index)) definitions.resize(static_cast<std::size_t>(index) + 1, 0);
      definitions[static_cast<std::size_t>(index)] = last_read_position().line;
    }
    const int advance = next_row - first_row;
    // UPARLSTRP reserves the rows of all instances together, so the rows of one follow by
    // division: 12 rows for 3 instances are 4 each. With one instance or none, the whole block is
    // a single set.
    const int rows = instances >= 2 ? advance / instances : advance;
    int row = first_row;
    // A parameter without instances still needs one pass for its segments. The instance name is
    // read only when instances are declared.
    for (int k = 1; k <= std::max(instances, 1); ++k) {
      if (instances > 0) UINSRP(k, in, out, index, 1);
      SFR_READ_SEGMENTS(rows, row, in, transport_unit, untouched, 0, 1, species);
      SFR_PRINT_SEGMENTS(rows, row, transport_unit, 1, species, solute_unit);
      row += rows;
    }
  }
}

}  // namespace

float sfr_detail::stored_specific_yield(int node, int layer, bool bcf) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int laycon = f.LAYCON.in_range(layer) ? f.LAYCON(layer) : 0;
  // The layer type decides which storage array holds the specific yield. Type 0 uses the primary
  // one, and so does type 1 under BCF; other types use the secondary one. A layer outside the
  // LAYCON array counts as type 0.
  const bool primary = laycon == 0 || (bcf && laycon == 1);
  const model_array<float>& chosen = primary ? f.PRIMARY_STORAGE : f.SECONDARY_STORAGE;
  // Returns 0 for a node without an entry, which makes the residual content equal to the saturated
  // one in the callers that subtract it.
  return chosen.in_range(node) ? chosen(node) : 0.0f;
}

namespace {

// Where the streambed of the reach at position r was read: its own record
// (ISFROPT 1 to 3), or the line of its segment's end whose streambed bottom
// lies lower (the reach's bottom lies between the ends').
read_position altitude_origin(int r) {
  const sfr_state_record& s = sfr_state;
  // The list is filled only for ISFROPT 1 to 3 and has one entry per reach in reading order, so
  // reach r is at r - 1. For the other options it is empty and the segment ends below are used.
  if (r >= 1 && static_cast<std::size_t>(r) <= s.reach_origins.size())
    return s.reach_origins[static_cast<std::size_t>(r - 1)];
  if (!s.reach_location.allocated() || r < 1 || r > s.reach_location.extent2()) return {};
  const int seg = s.reach_location(4, r);
  // Compares the streambed bottoms of the two ends, elevation less thickness. With 100 - 2
  // upstream and 95 - 1 downstream, 94 lies below 98 and the downstream value is named. On a tie
  // it is the upstream one.
  const float up = s.segment_data(8, seg) - s.segment_data(7, seg);
  const float down = s.segment_data(13, seg) - s.segment_data(12, seg);
  return sfr_segment_value_position(seg, sfr_value_lines.row(seg).data[down < up ? 12 : 7]);
}

}  // namespace

// Expects to be called for the reaches in ascending order, with the accumulated error mark passed
// back in. Findings are listed as they come, and the stop waits for reach NSTRM, so that one run
// shows all reaches at fault. The return value covers this reach alone.
int SFR_CHECK_REACH_ALTITUDES(int head_dependent_flag, int reach, int error_flag, int output_unit) {
  const sfr_state_record& s = sfr_state;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int n = s.reach_location(6, reach);
  int result = 0;
  // The comparison is made for active cells of a layer with a positive flag. Constant-head and
  // inactive cells pass without a look at the altitudes.
  if (head_dependent_flag >= 1 && cells.IBOUND(n) >= 1) {
    const double b = widen(s.reach_data(4, reach));
    // A streambed bottom level with the cell bottom passes; the small margin keeps a rounding
    // difference of that size from counting as an error.
    if (b - cells.BOT(n) < -1.0e-12) {
      if (error_flag == 0) {
        write_list(output_unit, {""});
        write_list(output_unit, {" REACHES WITH ALTITUDE ERRORS:"});
        write_list(output_unit, {"   NRCH    SEG  REACH      STR.ELEV.      CELL-BOT."});
      }
      write_formatted(output_unit, "(3I7,2F15.7)",
                      {n, s.reach_location(4, reach), s.reach_location(5, reach), b, cells.BOT(n)});
      result = 1;
      if (error_flag == 0) sfr_state.first_altitude_error_reach = reach;
    }
  }
  // Both conditions are needed: error_flag covers the earlier reaches, and result covers an error
  // found on the last reach itself, which the caller has not yet recorded.
  if (reach == s.NSTRM && (error_flag == 1 || result == 1)) {
    // The stop comes after the last reach; it names where the first reach
    // listed was read, not the line read last.
    const read_position at = altitude_origin(s.first_altitude_error_reach);
    const stop_origin_scope named(&at);
    STOP_WITH_REPORT(output_unit, "(1X,A)", {" MODEL STOPPING DUE TO REACH ALTITUDE ERROR"});
  }
  return result;
}

// Reads the package's input from the head of the file to the first period's segments or the
// parameter definitions. Sizes are settled and checked before the tables that depend on them are
// created, and tables are created before the reading step that fills them. On return, sfr_unit is
// 0 if the package turned itself off.
void SFR_ALLOCATE_READ(int& sfr_unit, int bcf_unit, int lpf_unit, int /*unused_unit*/, int transport_unit,
                       int solute_count, int solute_list_unit) {
  // Both records start afresh, so nothing of an earlier read survives into this one, neither
  // tables nor remembered line positions.
  sfr_state = sfr_state_record{};
  sfr_value_lines = sfr_value_lines_record{};
  sfr_state_record& s = sfr_state;
  const int in = sfr_unit, out = list_file_unit();
  const int species = std::max(solute_count, 1);
  s.solute_species = species;
  s.input_unit = in;
  write_formatted(out,
                  "(1X,/,' SFR7 -- STREAMFLOW ROUTING PACKAGE, ','VERSION 7.1.03, 2010-12-28',/,9X,'INPUT READ FROM "
                  "UNIT',I4)",
                  {in});
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(in, out, line);
  int parameter_count = 0, list_rows = 0;
  READ_LIST_PARAMETER_COUNT(in, out, line, parameter_count, list_rows);
  bool alternate = false, routing_option = false;
  {
    word_reader words{line, in, out};
    const std::string first = words.next(1);
    if (contains(first, "REACHINPUT")) {
      write_formatted(out, "(1X,' Some stream information will be read by reach. ','This option replaces NSTRM<0')",
                      {});
      alternate = true;
    } else {
      write_formatted(out, "(A)", {" Segment information will not be ", " read by reach"});
    }
    const std::string second = words.next(1);
    // Decides whether the line at hand has been used up. A line with either keyword is replaced by
    // the next one, once even if both keywords are present. A line with neither stays in the
    // buffer and is parsed again below, since it may be the TABFILES line or the dimension line.
    if (contains(second, "TRANSROUTE")) {
      sfr_detail::read_line_200(in, line);
      routing_option = true;
    } else if (alternate) {
      sfr_detail::read_line_200(in, line);
    }
  }
  READ_LIST_PARAMETER_COUNT(in, out, line, parameter_count, list_rows);
  {
    word_reader words{line, in, out};
    if (contains(words.next(1), "TABFILES")) {
      s.tabular_inflow_count = std::max(words.next_integer(), 0);
      s.tabular_inflow_max_rows = std::max(words.next_integer(), 0);
      if (s.tabular_inflow_count < 1) s.tabular_inflow_count = 0;
      if (s.tabular_inflow_max_rows < 1) {
        // Zero rows are accepted as long as no files are announced; files without rows would leave
        // their tables without room for a single entry.
        if (s.tabular_inflow_count >= 1)
          input_stop(in, "TABFILES LINE: " + std::to_string(s.tabular_inflow_count) +
                             " INFLOW FILES NEED A ROW COUNT OF AT LEAST 1");
        s.tabular_inflow_max_rows = 0;
      }
      write_formatted(out,
                      "(1X,I10,' Specifed inflow files will be read ','with a maximum of ',I10,' row entries per "
                      "file')",
                      {s.tabular_inflow_count, s.tabular_inflow_max_rows});
      sfr_detail::read_line_200(in, line);
    } else {
      write_formatted(out, "(A)", {" No specifed inflow files"});
    }
  }
  // A new reader starts at the first word again, whether the line has just been read or was looked
  // at above for a keyword.
  word_reader words{line, in, out};
  // Kept because vertical_conductivity_from_flow can stop on ISFROPT long after this line was
  // read, and then has to name it.
  s.dimension_origin = last_read_position();
  s.NSTRM = words.next_integer();
  s.NSS = words.next_integer();
  s.NSFRPAR = words.next_integer();
  s.NPARSEG = words.next_integer();
  s.manning_constant = words.next_real();
  const float dleak_read = words.next_real();
  s.DLEAK = dleak_read;
  s.SFR_BUDGET_UNIT = words.next_integer();
  s.SFR_OUTPUT_UNIT = words.next_integer();
  // A negative reach count is the older way to ask for REACHINPUT: -25 means 25 reaches with the
  // alternate options. INT_MIN is refused because its positive counterpart does not fit an int.
  if (s.NSTRM < 0) {
    if (s.NSTRM == INT_MIN) input_stop(in, "DIMENSION LINE: NSTRM IS OUT OF RANGE");
    s.NSTRM = -s.NSTRM;
    alternate = true;
  }
  if (alternate) {
    // Together with the options below this makes parameters and unsaturated flow exclude each
    // other, since ISFROPT is read only in this branch.
    if (s.NSFRPAR > 0)
      layout_stop("(/,/,'KEYWORD \"REACHINPUT\" IS SPECIFIED AND NSFRPAR IS ','GREATER THAN  ZERO ',/,1X,' "
                  "ALTERNATE SFR7 OPTIONS DO NOT ','SUPPORT PARAMETERS--PROGRAM STOPPING ',/)",
                  {});
    s.ISFROPT = words.next_integer();
    // The following words are taken by position, so the three unsaturated counts are read only
    // when ISFROPT calls for them. With ISFROPT 1 and routing, the word right after ISFROPT is
    // already the routing flag.
    if (s.ISFROPT > 1) {
      s.unsat_flag = 1;
      s.trailing_wave_count = words.next_integer();
      s.unsat_column_count = words.next_integer();
      s.NSFRSETS = words.next_integer();
    }
    if (routing_option) {
      s.transient_routing_flag = words.next_integer();
      // These values hold when the routing flag is not above 0, in which case the line has no
      // further routing words. Values that are read replace them and are then brought into range:
      // fewer than 1 sub-step becomes 1, and a weight outside 0 to 1 becomes 1.
      s.routing_weight = 1.0f;
      s.routing_substeps = 1;
      s.routing_flow_tolerance = sfr_constants::routing_tolerance_floor;
      if (s.transient_routing_flag > 0) {
        s.routing_substeps = words.next_integer();
        s.routing_weight = words.next_real();
        s.routing_flow_tolerance = words.next_real();
      }
      if (s.routing_substeps < 1) s.routing_substeps = 1;
      if (s.routing_weight < 0.0f || s.routing_weight > 1.0f) s.routing_weight = 1.0f;
      if (s.routing_flow_tolerance < sfr_constants::routing_tolerance_floor)
        s.routing_flow_tolerance = sfr_constants::routing_tolerance_floor;
    }
  }
  if (s.ISFROPT < 0 || s.ISFROPT > 5)
    input_stop(in, "DIMENSION LINE: ISFROPT " + std::to_string(s.ISFROPT) + " IS NOT ONE OF 0 TO 5");
  if (s.NSS < 0) s.NSS = 0;
  // Without parameters the parameter rows are dropped as well, so NPARSEG does not enlarge the
  // segment tables.
  if (s.NSFRPAR < 1) s.NSFRPAR = s.NPARSEG = 0;
  if (s.NPARSEG < 0) s.NPARSEG = 0;
  // The flow-property input leaves LPF's unit in the BCF row as well: BCF is
  // in use only when its row names a unit of its own.
  const bool lpf = lpf_unit > 0, bcf = bcf_unit > 0 && !(lpf && bcf_unit == lpf_unit);
  if (bcf && (s.ISFROPT == 2 || s.ISFROPT == 4))
    layout_stop("(/,/,'If the BCF Package is used and unsaturated ','flow is active then ISFROPT must equal 3 or 5. "
                "','--PROGRAM STOPPING ',/)",
                {});
  // This check has to come before the later ones and before segment_dimension, because those add
  // NSS and NPARSEG as plain ints.
  check_extent(in, static_cast<std::int64_t>(s.NSS) + s.NPARSEG, "NSS + NPARSEG");
  check_extent(in, 30LL * std::max(s.NSTRM, 1), "30 VALUES PER REACH");
  check_extent(in, static_cast<std::int64_t>(std::max(s.NSTRM, 1)) * s.routing_substeps,
               "REACHES TIMES ROUTING SUB-STEPS");
  check_extent(in, static_cast<std::int64_t>(s.tabular_inflow_max_rows) * std::max(s.NSS, 1),
               "TABULAR ROWS TIMES SEGMENTS");
  check_extent(in, 150LL * std::max(s.NSS + s.NPARSEG, 1), "RATING-TABLE VALUES");
  // Placed ahead of the first allocation, so a mistyped reach count ends in a message and not in a
  // request for huge tables.
  check_counts(in, s);
  s.segment_dimension = std::max(s.NSS + s.NPARSEG, 1);
  s.table_capacity = sfr_constants::rating_table_capacity;
  create_group_a(s, transport_unit, species);
  write_formatted(out,
                  "(/,/,' NUMBER OF STREAM REACHES IS',I5,/,/,' NUMBER OF STREAM SEGMENTS IS',I5,/,/,' NUMBER OF "
                  "STREAM PARAMETERS IS',I5,/,/,' NUMBER OF STREAM SEGMENTS DEFINED USING PARAMETERS IS',I5,/,/,' "
                  "MAXIMUM ERROR FOR STREAM LEAKAGE RATES IS',1P,E10.2,/,/,' CONSTANT FOR MANNINGS EQUATION "
                  "IS',E12.4,/,/,/)",
                  {s.NSTRM, s.NSS, s.NSFRPAR, s.NPARSEG, dleak_read, s.manning_constant});
  if (s.ISFROPT == 1)
    write_formatted(out, "(/,/,' USING DATA INPUT MODIFIED FROM ORIGINAL SFR ','PROGRAM FOR IRRIGATION PACKAGE',/)",
                    {});
  else if (s.ISFROPT > 1)
    write_formatted(out, "(/,/,' OPTION FOR UNSATURATED FLOW BENEATH STREAMBEDS IS ','ACTIVE ',/,/)", {});
  if (s.SFR_BUDGET_UNIT > 0)
    write_formatted(out, "(' FLOW TO AND FROM GROUND WATER FOR EACH STREAM REACH ','WILL BE SAVED ON UNIT',I3)",
                    {s.SFR_BUDGET_UNIT});
  if (s.SFR_OUTPUT_UNIT > 0)
    write_formatted(out, "(' STREAM OUTPUT WILL BE WRITTEN TO FILE ON UNIT',I4)", {s.SFR_OUTPUT_UNIT});
  if (s.transient_routing_flag > 0) write_formatted(out, "(' TRANSIENT STREAMFLOW ROUTING IS ACTIVE ')", {});
  if (s.NSTRM < 1 || s.NSS < 1 || (s.NSFRPAR > 0 && s.NPARSEG < 1)) {
    if (s.NSTRM < 1 || s.NSS < 1)
      write_formatted(out,
                      "(/,/,' NO STREAM REACHES (NSTRM) AND/OR SEGMENTS (NSS)--',/,/,' SFR PACKAGE BEING TURNED "
                      "OFF',/,/,/)",
                      {});
    else
      write_formatted(out,
                      "(/,/,' NO STREAM SEGMENTS DEFINED BY PARAMETERS--','NSFRPAR GT ZERO AND NPARSEG LE ZERO',/,/,"
                      "' SFR PACKAGE BEING TURNED OFF',/,/,/)",
                      {});
    // The caller's unit is set to 0 as the sign that the package is off. The counts are cleared
    // too, so loops over reaches or segments have nothing to do; the tables of groups B and C are
    // not created.
    sfr_unit = 0;
    s.NSS = 0;
    s.NSTRM = 0;
    return;
  }
  check_output_unit(in, s.SFR_OUTPUT_UNIT);
  // Each tabular inflow file feeds a segment of its own: its records are
  // kept one per file in a table of NSS rows.
  if (s.tabular_inflow_count > s.NSS)
    input_stop(in, "TABFILES LINE: " + std::to_string(s.tabular_inflow_count) +
                       " INFLOW FILES ARE MORE THAN THE NUMBER OF SEGMENTS (NSS = " + std::to_string(s.NSS) + ")");
  if (s.unsat_flag == 1) {
    if (s.trailing_wave_count < 0) {
      write_formatted(out,
                      "(/,/,' NUMBER OF TRAILING WAVES IS LESS THAN ZERO','--SETTING VALUE TO A POSITIVE "
                      "VALUE',/,/,/)",
                      {});
      // A negative count is taken by its size, -10 as 10. INT_MIN has no positive counterpart and
      // becomes INT_MAX, which the wave-slot checks below then judge.
      s.trailing_wave_count = s.trailing_wave_count == INT_MIN ? INT_MAX : -s.trailing_wave_count;
    } else if (s.trailing_wave_count == 0) {
      write_formatted(out,
                      "(/,/,' VERTICAL FLOW THROUGH UNSATURATED ZONE IS ','ACTIVE AND NUMBER OF TRAILING WAVES IS "
                      "ZERO-- ',' RESETTING UNSATURATED FLOW TO BE INACTIVE ',/,/,/)",
                      {});
      // ISFROPT keeps its value, so the reach records are still read with their soil columns. This
      // is why create_group_b looks at ISFROPT and not at this flag.
      s.unsat_flag = 0;
    }
  }
  if (s.DLEAK <= 0.0f) {
    write_formatted(out,
                    "(/,/,' *** WARNING ***   DLEAK IS LESS THAN OR EQUAL',' TO ZERO --- DLEAK ASSIGNED A VALUE OF "
                    "0.0001',/,/,/)",
                    {});
    s.DLEAK = sfr_constants::default_leakage_tolerance;
  }
  // The flag is tested a second time because a trailing-wave count of 0 may have cleared it just
  // above.
  if (s.unsat_flag == 1) {
    if (s.unsat_column_count < 1 || s.NSFRSETS < 1)
      input_stop(in, "DIMENSION LINE: WITH UNSATURATED FLOW THE NUMBER OF COLUMNS (" +
                         std::to_string(s.unsat_column_count) + ") AND OF WAVE SETS (" + std::to_string(s.NSFRSETS) +
                         ") MUST BE AT LEAST 1");
    const std::int64_t w = static_cast<std::int64_t>(s.unsat_column_count) * s.NSFRSETS * s.trailing_wave_count;
    // The slots of one reach are checked before they are multiplied by the reach count, so the
    // second product starts from a value that fits an int. With 100 slots and 50 reaches the two
    // checks see 100 and 5000.
    check_extent(in, w, "WAVE SLOTS PER REACH");
    check_extent(in, w * s.NSTRM, "WAVE SLOTS OF ALL REACHES");
    check_extent(in, static_cast<std::int64_t>(s.unsat_column_count) * s.NSTRM, "UNSATURATED COLUMNS OF ALL REACHES");
    s.unsat_reach_count = s.NSTRM;
    s.wave_capacity = static_cast<int>(w);
    s.unsat_profile_points = 21;
  } else {
    // Ones instead of zeros keep the tables of groups B and C allocated with a single entry per
    // extent.
    s.unsat_reach_count = s.wave_capacity = s.unsat_profile_points = 1;
    s.unsat_column_count = s.trailing_wave_count = s.NSFRSETS = 1;
  }
  // Has to precede read_reaches, which stores water contents, epsilon and vertical conductivity
  // straight into these tables.
  create_group_b(s);
  read_reaches(in, bcf, lpf);
  // With parameters the first period's segments are not read here; read_parameters takes the
  // definitions instead. Without them, the period line and the segment records follow directly
  // after the reach records.
  if (s.NSFRPAR == 0) {
    read_list(in, {s.period_segment_count, s.period_input_print_flag, s.period_output_print_flag});
    s.period_parameter_count = 0;
    // The first stress period defines every segment: the records of all NSS
    // segments follow, whatever count the period line announces. A count
    // out of range stops before any record; a smaller one is said, since a
    // file that holds only that many records runs into what follows them.
    if (s.period_segment_count > s.NSS)
      layout_stop("(/,' CANNOT SPECIFY MORE THAN NSS STREAM SEGMENTS')", {});
    if (s.period_segment_count < 0)
      layout_stop("(/,/,'  ***  STREAM SEGMENTS MUST BE DEFINED FOR ','FIRST STRESS PERIOD; CODE STOPPING ***')", {});
    if (s.period_segment_count < s.NSS)
      write_formatted(out,
                      "(/,5X,'*** WARNING *** THE FIRST STRESS PERIOD NAMES',I7,' SEGMENTS, FEWER THAN NSS =',I7,"
                      "/,10X,'THE RECORDS OF ALL NSS SEGMENTS ARE READ IN THE FIRST STRESS PERIOD')",
                      {s.period_segment_count, s.NSS});
    SFR_READ_SEGMENTS(s.NSS, 1, in, transport_unit, s.segment_definition_count, 1, 1, species);
  }
  unsaturated_properties(bcf, lpf);
  if (s.NSFRPAR > 0) read_parameters(in, transport_unit, species, solute_list_unit);
  write_formatted(out, "(/,/)", {});
  // Set before create_group_c, which takes its reach extent from it. One pass remains when
  // unsaturated flow is off, to match the placeholder tables.
  s.unsat_loop_count = s.unsat_flag == 1 ? std::max(s.NSTRM, 1) : 1;
  create_group_c(s);
  // Comes last because it overwrites the conductivities of ISFROPT 2 and 4, which
  // unsaturated_properties leaves unchecked; their range is checked in this call.
  vertical_conductivity_from_flow(lpf);
}

void SFR_DEALLOCATE() {
  // Puts both records back to their initial state, the same one that SFR_ALLOCATE_READ starts
  // from, so calling this twice or before a read changes nothing further.
  sfr_state = sfr_state_record{};
  sfr_value_lines = sfr_value_lines_record{};
}

}  // namespace sim
