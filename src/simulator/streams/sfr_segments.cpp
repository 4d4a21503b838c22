// Segment records: the reader (active and parameter rows), the listing of
// the segment tables and the activation of parameter instances.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "simulator/streams/sfr_detail.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_value_lines.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameter_input.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/units.h"

namespace sim {

using sfr_detail::input_stop;
using sfr_detail::input_stop_at;
using sfr_detail::layout_stop;
using sfr_detail::list_file_unit;

namespace {

// The upstream-end columns of segment_data one end record holds, by ISFROPT,
// ICALC and whether the period is the first; the downstream record holds
// the matching columns of the other end (6..10 -> 11..15, 18..21 -> 22..25).
struct end_columns {
  // Number of entries of columns in use; zero means the period has no end records to read for the
  // segment.
  int count = 0;
  // Column numbers of segment_data, counted from 1, in the order the values stand in the record.
  std::array<int, 9> columns{};
};

// Decides which values an end record holds, and with that how the input is read: a wrong list
// would shift every value after it. Columns 6 to 8 are the bed's conductivity, thickness and top,
// 9 the width and 10 the depth.
end_columns upstream_columns(int isfropt, int icalc, bool first_period) {
  const auto run = [](std::initializer_list<int> c) {
    end_columns e;
    for (int v : c) e.columns[static_cast<std::size_t>(e.count++)] = v;
    return e;
  };
  switch (isfropt) {
    case 0:
      // Only ICALC 0 takes a depth from the input, and only ICALC 0 and 1 a width; the other
      // methods work both out from the flow.
      return icalc <= 0 ? run({6, 7, 8, 9, 10}) : icalc == 1 ? run({6, 7, 8, 9}) : run({6, 7, 8});
    case 1:
      // For ISFROPT 1 to 3 the segment records carry no bed values, so a method that needs no
      // width or depth has no end records at all.
      return icalc <= 0 ? run({9, 10}) : icalc == 1 ? run({9}) : run({});
    case 2:
    case 3:
      if (icalc <= 0) return run({9, 10});
      // Unlike ISFROPT 1, the width for ICALC 1 is read in the first period only and kept after
      // that.
      return icalc == 1 && first_period ? run({9}) : run({});
    case 4:
    case 5: {
      if (icalc <= 0) return run({6, 7, 8, 9, 10});
      if (icalc >= 3) return run({6, 7, 8});
      // After the first period ICALC 1 and 2 renew just the conductivity; the other columns keep
      // their values.
      if (!first_period) return run({6});
      end_columns e = icalc == 1 ? run({6, 7, 8, 9}) : run({6, 7, 8});
      // The first period adds the unsaturated-zone columns, 18 to 20 for ISFROPT 4 and 18 to 21
      // for ISFROPT 5.
      for (int c = 18; c <= (isfropt == 5 ? 21 : 20); ++c) e.columns[static_cast<std::size_t>(e.count++)] = c;
      return e;
    }
    default:
      return run({});
  }
}

// Reads the record of one end into the row, together with the line each value came from. The
// upstream and downstream records share one column list, shifted for the downstream end: 9 becomes
// 14 and 18 becomes 22.
void read_end_record(int in, int row, const end_columns& up, bool downstream) {
  sfr_state_record& s = sfr_state;
  // Returns before touching the input, so an end without values uses up no record.
  if (up.count == 0) return;
  std::array<float, 9> values{};
  input_target targets[] = {values[0], values[1], values[2], values[3], values[4],
                            values[5], values[6], values[7], values[8]};
  const auto column = [&](int k) {
    const int c = up.columns[static_cast<std::size_t>(k)];
    return downstream ? c + (c <= 10 ? 5 : 4) : c;
  };
  // Unread (null) values keep what the row held.
  for (int k = 0; k < up.count; ++k) values[static_cast<std::size_t>(k)] = s.segment_data(column(k), row);
  const sfr_lined_read read(in, std::span<const input_target>(targets, static_cast<std::size_t>(up.count)));
  sfr_row_lines& lines = sfr_value_lines.row(row);
  for (int k = 0; k < up.count; ++k) {
    s.segment_data(column(k), row) = values[static_cast<std::size_t>(k)];
    // A value that was not read has no line, and the line of the value it keeps stays in place.
    if (const long line = read.line(static_cast<std::size_t>(k)); line > 0)
      lines.data[static_cast<std::size_t>(column(k) - 1)] = line;
  }
}

// `count` reals into `first` onwards, their lines into `lines`.
void read_reals(int in, float* first, int count, long* lines) {
  std::vector<input_target> targets;
  targets.reserve(static_cast<std::size_t>(count));
  // The targets refer straight to the stored values, so the count reals from first on must lie
  // next to each other.
  for (int k = 0; k < count; ++k) targets.emplace_back(first[k]);
  const sfr_lined_read read(in, targets);
  for (int k = 0; k < count; ++k)
    if (const long line = read.line(static_cast<std::size_t>(k)); line > 0) lines[k] = line;
}

}  // namespace

// Reads count segment entries. With mode nonzero an entry goes into the row of its segment number;
// with mode zero it is a parameter row, stored at p with its segment number in segment_flags(3, r)
// for SGWF2SFR7PARMOV to copy later. For each entry the main record comes first, then the upstream
// and downstream ends, the cross-section or rating table, and the concentrations.
void SFR_READ_SEGMENTS(int count, int first, int input_unit, int transport_unit,
                       sfr_table<int>& definition_counts, int mode, int period, int solute_count) {
  sfr_state_record& s = sfr_state;
  const int in = input_unit;
  for (int p = first; p < first + count; ++p) {
    std::int32_t n = 0, icalc = 0, outflow = 0, upstream = 0;
    long n_line = 0, icalc_line = 0, outflow_line = 0;
    {
      // The first four values decide which others follow, so they are read alone and the record is
      // read again in full below.
      const input_target first_four[] = {n, icalc, outflow, upstream};
      const sfr_lined_read read(in, first_four);
      n_line = read.line(0), icalc_line = read.line(1), outflow_line = read.line(2);
    }
    const int entry = p - first + 1;
    // A negative number is accepted and stands for the segment of the same size; zero and anything
    // beyond NSS stop the run.
    if (n == 0 || n > s.NSS || n < -s.NSS) {
      const read_position at = sfr_value_lines.at(n_line);
      // While this scope is open, a stop names the line the number was read from.
      const stop_origin_scope named(&at);
      layout_stop(mode != 0 ? "(1X,/,1X,'SEGMENT NUMBER (NSEG) OUT OF RANGE: ',I6,/,1X,'READING ENTRY ',I6,' OF ITEM 6A')"
                            : "(1X,/,1X,'SEGMENT NUMBER (NSEG) OUT OF RANGE: ',I6,/,1X,'READING ENTRY ',I6,' OF ITEM 4A')",
                  {n, entry});
    }
    const int segment = n < 0 ? -n : n;
    // Only active entries get an origin here; parameter rows get theirs when an instance is
    // activated.
    if (mode != 0) s.segment_origins.emplace_back(segment, sfr_value_lines.at(n_line));
    const std::string item = std::string(mode != 0 ? "ITEM 6A" : "ITEM 4A") + " ENTRY " + std::to_string(entry);
    // An outflow segment beyond the network would take the segment's water
    // out of the model unseen.
    if (outflow > s.NSS) {
      const read_position at = sfr_value_lines.at(outflow_line);
      input_stop_at(in, item + ": OUTFLOW SEGMENT " + std::to_string(outflow) + " OF SEGMENT " +
                            std::to_string(segment) + " IS ABOVE THE NUMBER OF SEGMENTS (NSS = " +
                            std::to_string(s.NSS) + ")",
                    &at);
    }
    if (icalc < 0 || icalc > 4) {
      const read_position at = sfr_value_lines.at(icalc_line);
      input_stop_at(in, item + ": ICALC " + std::to_string(icalc) + " OF SEGMENT " + std::to_string(segment) +
                            " IS NOT ONE OF 0 TO 4",
                    &at);
    }
    int r = segment;
    if (mode != 0) {
      // Counts how often the segment is defined, so that missing or repeated definitions can be
      // told from a count of one.
      definition_counts(segment) += 1;
    } else {
      r = p;
      s.segment_flags(3, r) = segment;
      // Column 1 is not part of the record, so the parameter row takes it from the segment itself.
      s.segment_data(1, r) = s.segment_data(1, segment);
    }
    // Steps back to the record just read, now that its layout is known.
    backspace_unit(in);
    sfr_row_lines& lines = sfr_value_lines.row(r);
    {
      std::int32_t skip = 0, iprior = s.segment_divert(2, r), points = s.segment_flags(2, r);
      float* d = s.segment_data.row(r);  // d[c - 1] is column c
      // Past the first four the entries are placeholders: add() replaces those this record needs,
      // and n_targets cuts off the rest.
      std::array<input_target, 14> all = {skip, icalc, outflow, upstream, iprior, points, d[1], d[2], d[3], d[4],
                                          d[15], d[16], d[9], d[9]};
      // The segment_data column of each value after the first four (0 for
      // IPRIOR, -1 for the number of table points).
      std::array<int, 14> columns{};
      std::size_t n_targets = 4;
      // The order of the add() calls is the order of the values on the line. The most a record can
      // need is 13, for a diversion with ICALC 3: 4 + 1 + 4 + 4.
      const auto add = [&](input_target t, int c) {
        columns[n_targets] = c;
        all[n_targets++] = t;
      };
      if (upstream > 0) add(iprior, 0);
      if (icalc == 4) add(points, -1);
      for (int c : {2, 3, 4, 5}) add(input_target(d[c - 1]), c);
      if (icalc == 1) add(input_target(d[15]), 16);
      if (icalc == 2) {
        add(input_target(d[15]), 16);
        add(input_target(d[16]), 17);
      }
      // These columns hold the coefficients and exponents of the power laws here, but widths and
      // depths for ICALC 0 and 1. That is why the end records of ICALC 3 leave 9, 10, 14 and 15
      // out.
      if (icalc == 3)
        for (int c : {9, 10, 14, 15}) add(input_target(d[c - 1]), c);
      const sfr_lined_read read(in, std::span<const input_target>(all.data(), n_targets));
      s.segment_flags(1, r) = icalc;
      s.segment_outflow(r) = outflow;
      s.segment_divert(1, r) = upstream;
      // The priority means something only for a segment with a source segment, so other rows keep
      // what they held.
      if (upstream > 0) s.segment_divert(2, r) = iprior;
      if (icalc == 4) s.segment_flags(2, r) = points;
      lines.segment = read.line(0);
      lines.icalc = read.line(1);
      lines.outflow = read.line(2);
      lines.upstream = read.line(3);
      // Files each value's line under the place its column code names, so that a later check can
      // point at the input line.
      for (std::size_t k = 4; k < n_targets; ++k) {
        const long line = read.line(k);
        if (line <= 0) continue;
        if (columns[k] == 0)
          lines.iprior = line;
        else if (columns[k] == -1)
          lines.points = line;
        else
          lines.data[static_cast<std::size_t>(columns[k] - 1)] = line;
      }
    }
    const end_columns up = upstream_columns(s.ISFROPT, icalc, period == 1);
    // The upstream record comes before the downstream one in the input, so these two calls cannot
    // change places.
    read_end_record(in, r, up, false);
    read_end_record(in, r, up, true);
    // The ends' values, checked right after their records; each stop names
    // the value's own line. In a parameter row the conductivity is a factor
    // of the parameter's value: the row is checked when an instance is
    // activated.
    if (mode != 0) sfr_detail::check_segment_values(segment);
    // Above ISFROPT 1 the section is read in the first period only, and later periods keep it. The
    // eight X values come first, then the eight Z values.
    if (icalc == 2 && (period == 1 || s.ISFROPT <= 1)) {
      read_reals(in, &s.segment_cross_section(1, r), 8, &lines.section[0]);
      read_reals(in, &s.segment_cross_section(9, r), 8, &lines.section[8]);
    }
    if (icalc == 4) {
      // The count is checked before the table is read, because it sets how many values are read
      // and where they are stored.
      const int m = s.segment_flags(2, r);
      const read_position at = sfr_value_lines.at(lines.points);
      const stop_origin_scope named(&at);
      if (m < 2)
        layout_stop("(/,1X,'NUMBER OF POINTS USED TO RELATE ','STREAMFLOW WITH STREAM DEPTH AND WIDTH FOR ','SEGMENT "
                    "',I6,' IS LESS THAN TWO',/,/,1X,'PROGRAM STOPPING')",
                    {n});
      // The table takes three values per point, so the count may not exceed a third of the row's
      // capacity.
      if (m > s.table_capacity / 3)
        layout_stop("(/,1X,'FOR SEGMENT ',I6,' NUMBER OF POINTS','USED TO RELATE STREAMFLOW WITH DEPTH AND ','WIDTH "
                    "IS ',I5,/,/,1X,'WHICH IS MORE THAN ','MAXIMUM NUMBER OF 50 POINTS',/,/,1X,'PROGRAM "
                    "STOPPING',/,/)",
                    {n, m});
    }
    if (icalc == 4) {
      const int m = s.segment_flags(2, r);
      // Flows, depths and widths are stored as three blocks of m values: with 5 points, flows in 1
      // to 5, depths in 6 to 10 and widths in 11 to 15. The lines follow the same order.
      lines.table.assign(static_cast<std::size_t>(3 * m), 0);
      read_reals(in, &s.segment_rating_table(1, r), m, &lines.table[0]);
      read_reals(in, &s.segment_rating_table(m + 1, r), m, &lines.table[static_cast<std::size_t>(m)]);
      read_reals(in, &s.segment_rating_table(2 * m + 1, r), m, &lines.table[static_cast<std::size_t>(2 * m)]);
    }
    if (transport_unit > 0) {
      for (int k = 1; k <= solute_count; ++k) {
        // A segment fed by another segment or a lake has no inflow concentration in its record,
        // only those of runoff and precipitation.
        if (s.segment_divert(1, r) != 0)
          read_list(in, {s.segment_concentration_runoff(r, k), s.segment_concentration_precip(r, k)});
        else
          read_list(in, {s.segment_concentration_in(r, k), s.segment_concentration_runoff(r, k),
                         s.segment_concentration_precip(r, k)});
      }
    }
  }
}

namespace {

// Streambed rows of the listing.
struct streambed_layout {
  // The format of one row: the segment number first, then count reals, so it must match columns
  // and count. The skips in it keep values under their headings when some columns are left out.
  std::string_view layout;
  std::array<int, 18> columns;
  int count;
};

// Picks the listing row by depth method, ISFROPT and period, or null when the segment has no
// streambed values to list. The choice has to agree with upstream_columns, or the listing would
// show columns that were not read.
const streambed_layout* streambed_row(int icalc, int isfropt, bool first_period) {
  // The cases below pick these rows by position, so a new row belongs at the end.
  static const streambed_layout rows[] = {
      {"(I6,1X,1P,4E10.3)", {9, 14, 10, 15}, 4},
      {"(I6,1X,1P,10E10.3)", {6, 11, 7, 12, 8, 13, 9, 14, 10, 15}, 10},
      {"(I6,1X,1P,8E10.3,20X,1P,E10.3)", {6, 11, 7, 12, 8, 13, 9, 14, 16}, 9},
      {"(I6,3X,1P,2E10.3,21X,1P,E10.3)", {9, 14, 16}, 3},
      {"(I6,1X,1P,8E10.3,20X,1P,E10.3,10X,1P,6E10.3)", {6, 11, 7, 12, 8, 13, 9, 14, 16, 18, 22, 19, 23, 20, 24}, 15},
      {"(I6,1X,1P,2E10.3)", {6, 11}, 2},
      {"(I6,1X,1P,8E10.3,20X,1P,E10.3,10X,1P,8E10.3)",
       {6, 11, 7, 12, 8, 13, 9, 14, 16, 18, 22, 19, 23, 20, 24, 21, 25},
       17},
      {"(I6,1X,1P,2E10.3,80X,1P,E10.3)", {6, 11, 16}, 3},
      {"(I6,1X,1P,6E10.3,40X,1P,2E10.3)", {6, 11, 7, 12, 8, 13, 16, 17}, 8},
      {"(I6,40X,1P,2E10.3)", {16, 17}, 2},
      {"(I6,1X,1P,6E10.3,40X,1P,8E10.3)", {6, 11, 7, 12, 8, 13, 16, 17, 18, 22, 19, 23, 20, 24}, 14},
      {"(I6,1X,1P,6E10.3,40X,1P,10E10.3)", {6, 11, 7, 12, 8, 13, 16, 17, 18, 22, 19, 23, 20, 24, 21, 25}, 16},
      {"(I6,1X,1P,2E10.3,80X,1P,2E10.3)", {6, 11, 16, 17}, 4},
      {"(I6,1X,1P,6E10.3)", {6, 11, 7, 12, 8, 13}, 6},
  };
  const bool bed_by_reach = isfropt >= 1 && isfropt <= 3;
  switch (icalc) {
    case 0:
      return bed_by_reach || isfropt < 0 ? &rows[0] : &rows[1];
    case 1:
      if (isfropt == 0) return &rows[2];
      if (bed_by_reach) return &rows[3];
      // After the first period only the conductivities are listed, as only they are read again.
      if (isfropt == 4) return first_period ? &rows[4] : &rows[5];
      if (isfropt == 5) return first_period ? &rows[6] : &rows[7];
      return nullptr;
    case 2:
      if (isfropt == 0) return &rows[8];
      if (bed_by_reach) return &rows[9];
      // Later periods list the conductivities and the two roughness values, in the same row for
      // both options.
      if (isfropt == 4 || isfropt == 5) return first_period ? &rows[isfropt == 4 ? 10 : 11] : &rows[12];
      return nullptr;
    default:
      return icalc >= 3 && isfropt == 0 ? &rows[13] : nullptr;
  }
}

}  // namespace

// Lists the segment rows from first on: general data, streambed properties, then sections, power
// laws and tables for the segments that use them, and last the concentrations on their own unit.
void SFR_PRINT_SEGMENTS(int count, int first, int transport_unit, int period, int solute_count, int solute_unit) {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  // Rows listed from 1 on are the segments themselves; a parameter row has to give the segment
  // number stored with it.
  const auto number = [&](int row) { return first == 1 ? row : s.segment_flags(3, row); };
  write_formatted(out, "(1X,/,/,20X,'INPUT DATA FOR EACH STREAM SEGMENT',/,1X,93('-'),/)", {});
  write_formatted(out,
                  "(1X,'SEGMENT    SEG.     INFLOW   OVERLAND   ','STREAM    STREAM   ICALC  OUTFLOW  DIVERSION "
                  "PRIORITY',/,4X,'NO.    LENGTH     RATE     RUNOFF      ','ET       PPT.    METH.  TO SEG.  FROM "
                  "SEG.    NO.',/)",
                  {});
  const int last = first + count - 1;
  for (int r = first; r <= last; ++r)
    write_formatted(out, "(1X,I6,1X,1P,5E10.3,2X,I3,3X,I6,3X,I6,4X,I5)",
                    {number(r), s.segment_data(1, r), s.segment_data(2, r), s.segment_data(3, r),
                     s.segment_data(4, r), s.segment_data(5, r), s.segment_flags(1, r), s.segment_outflow(r),
                     s.segment_divert(1, r), s.segment_divert(2, r)});
  constexpr std::string_view hp =
      "(1X,/,/,9X,'STREAMBED PROPERTIES AND STREAM ','DIMENSIONS',/,/,1X,'SEGMENT  BED HYD. COND. FACTOR',2X,'BED "
      "THICKNESS     ELEV.-TOP OF BED     WIDTH OF ','STREAM     DEPTH OF STREAM    STREAM ROUGHNESS',/,1X,'   No.    "
      " UPPER     LOWER     UPPER     ','LOWER     UPPER     LOWER     UPPER     LOWER     ','UPPER     LOWER   "
      "CHANNEL      BANK',/)";
  constexpr std::string_view h0 =
      "(1X,/,/,9X,'STREAMBED PROPERTIES AND STREAM DIMENSIONS',/,/,' SEGMENT     BED HYD. COND.',6X,'BED THICKNESS   "
      "  ELEV.-TOP OF BED     WIDTH OF ','STREAM     DEPTH OF STREAM    STREAM ROUGHNESS',/,'    No.     UPPER     "
      "LOWER     UPPER     ','LOWER     UPPER     LOWER     UPPER     LOWER     ','UPPER     LOWER   CHANNEL      "
      "BANK',/)";
  constexpr std::string_view h1 =
      "(1X,/,/,9X,'STREAMBED PROPERTIES AND STREAM DIMENSIONS',/,/,' SEGMENT     WIDTH OF STREAM',5X,'DEPTH OF "
      "STREAM    STREAM ROUGHNESS',/,'    No.     UPPER     LOWER     UPPER     ','LOWER     CHANNEL      BANK',/)";
  constexpr std::string_view h4 =
      "(1X,/,/,9X,'STREAMBED PROPERTIES AND STREAM DIMENSIONS',/,/,' SEGMENT     BED HYD. COND.',6X,'BED THICKNESS   "
      "  ELEV.-TOP OF BED     WIDTH OF ','STREAM     DEPTH OF STREAM    STREAM ROUGHNESS  ','  SAT. WATER CONT.    "
      "INT. WATER CONT.    BROOKS/','COREY EPS.',/,'    No.     UPPER     LOWER     UPPER     ','LOWER     UPPER     "
      "LOWER     UPPER     LOWER     ','UPPER     LOWER   CHANNEL      BANK     UPPER     ','LOWER     UPPER     LOWER "
      "    UPPER     LOWER',/)";
  constexpr std::string_view h5 =
      "(1X,/,/,9X,'STREAMBED PROPERTIES AND STREAM DIMENSIONS',/,/,' SEGMENT     BED HYD. COND.',6X,'BED THICKNESS   "
      "  ELEV.-TOP OF BED     WIDTH OF ','STREAM     DEPTH OF STREAM    STREAM ROUGHNESS  ','  SAT. WATER CONT.    "
      "INT. WATER CONT.    BROOKS/','COREY EPS.     UNSAT. HYD. COND.',/,'    No.     UPPER     LOWER     UPPER     "
      "','LOWER     UPPER     LOWER     UPPER     LOWER     ','UPPER     LOWER   CHANNEL      BANK     UPPER     "
      "','LOWER     UPPER     LOWER     UPPER     LOWER     ','UPPER',/)";
  const bool first_period = period == 1;
  // Parameter rows get their own heading, since their conductivity is still a factor to be
  // multiplied by the parameter's value.
  if (first != 1)
    write_formatted(out, hp, {});
  else if (s.ISFROPT == 0)
    write_formatted(out, h0, {});
  else if (s.ISFROPT >= 1 && s.ISFROPT <= 3)
    write_formatted(out, h1, {});
  else if (s.ISFROPT == 4)
    write_formatted(out, first_period ? h4 : h0, {});
  else if (s.ISFROPT == 5)
    write_formatted(out, first_period ? h5 : h0, {});
  for (int r = first; r <= last; ++r) {
    const streambed_layout* row = streambed_row(s.segment_flags(1, r), s.ISFROPT, first_period);
    if (row == nullptr) continue;
    // One place for the segment number and 18 for columns; only the first count + 1 are passed on
    // to the format.
    std::array<format_item, 19> items = {number(r), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < row->count; ++k)
      items[static_cast<std::size_t>(k + 1)] = s.segment_data(row->columns[static_cast<std::size_t>(k)], r);
    write_formatted(out, cached_format(row->layout),
                    std::span<const format_item>(items.data(), static_cast<std::size_t>(row->count + 1)));
  }
  // Runs body for each row with the given depth method and tells it whether the heading has been
  // written, so a method that no segment uses leaves no heading.
  const auto rows_with = [&](int icalc, auto&& body) {
    bool headed = false;
    for (int r = first; r <= last; ++r)
      if (s.segment_flags(1, r) == icalc) body(r, headed), headed = true;
  };
  // Two rounds over the segments, so that all X values are listed before the first Z values.
  for (int half = 0; half < 2; ++half)
    rows_with(2, [&](int r, bool headed) {
      if (!headed)
        write_formatted(out,
                        half == 0 ? "(1X,/,1X,' EIGHT POINT CROSS-SECTION DATA ','FOR SEGMENTS WITH ICALC = 2',/,3X,' "
                                    "X VALUES',' X VALUES START FROM LEFT SIDE LOOKING ','DOWNSTREAM',/,/,5X,'SEGMENT "
                                    "NO.','        X1        X2        X3        X4','        X5        X6        X7 "
                                    "       X8')"
                                  : "(1X,/,3X,' Z VALUES ARE RELATIVE TO STREAM','BED ELEVATION',/,/,5X,'SEGMENT NO.  "
                                    "        ','Z1        Z2        Z3        Z4        Z5','        Z6        Z7    "
                                    "    Z8')",
                        {});
      // The Z values start at entry 9 of the section, hence the offset of 8 in the second round.
      const float* v = &s.segment_cross_section(1 + 8 * half, r);
      write_formatted(out, "(7X,I6,5X,8(1P,E10.3))",
                      {number(r), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    });
  rows_with(3, [&](int r, bool headed) {
    if (!headed)
      write_formatted(out,
                      "(/,1X,'STREAMFLOW RELATION WITH DEPTH IS ','BASED ON EQUATION Q = CDPTH*(DEPTH)**FDPTH',/,1X,"
                      "'STREAMFLOW RELATION WITH WIDTH IS ','BASED ON EQUATION Q = AWDTH*(WIDTH)**BWDTH',/,/,1X,"
                      "'SEGMENT NO.      CDPTH     FDPTH    ','AWDTH     BWDTH',/)",
                      {});
    write_formatted(out, "(5X,I6,1P,4E10.3)",
                    {number(r), s.segment_data(9, r), s.segment_data(10, r), s.segment_data(14, r),
                     s.segment_data(15, r)});
  });
  rows_with(4, [&](int r, bool headed) {
    if (!headed)
      write_formatted(out,
                      "(1X,/,1X,'STREAMFLOW RELATION WITH DEPTH ','AND WIDTH IS BASED ON TABULATED VALUES',/,/,2X,"
                      "'SEGMENT NO.   STREAMFLOW       DEPTH       ','WIDTH',/)",
                      {});
    const int n = s.segment_flags(2, r);
    // The second condition does not depend on k: a point count whose three blocks exceed the row's
    // capacity lists nothing, so no read goes past the row.
    for (int k = 1; k <= n && 3 * n <= s.table_capacity; ++k)
      write_formatted(out, "(5X,I6,2X,3(3X,1P,E11.4))",
                      {number(r), s.segment_rating_table(k, r), s.segment_rating_table(n + k, r),
                       s.segment_rating_table(2 * n + k, r)});
  });
  if (transport_unit >= 1) {
    for (int k = 1; k <= solute_count; ++k) {
      write_formatted(solute_unit,
                      "(1X,/,/,10X,' DATA FOR EACH STREAM SEGMENT:',' SOLUTE No. ',I2,/,/,5X,'SEGMENT          ',"
                      "'SOLUTE CONCENTRATION IN:    ',/,5X,'NUMBER       SEGMENT INFLOW   OVERLAND FLOW',3X,"
                      "'PRECIPITATION')",
                      {k});
      for (int r = first; r <= last; ++r) {
        // A row beyond the concentration table is listed from row 1, which keeps the index within
        // the table.
        const int cr = s.segment_concentration_in.extent1() >= r ? r : 1;
        if (s.segment_divert(1, r) != 0)
          write_formatted(solute_unit, "(1X,/,4X,I6,9X,'   N/A    ',6X,E10.3,6X,E10.3)",
                          {number(r), s.segment_concentration_runoff(cr, k), s.segment_concentration_precip(cr, k)});
        else
          write_formatted(solute_unit, "(1X,/,4X,I6,9X,1P,E10.3,6X,E10.3,6X,E10.3)",
                          {number(r), s.segment_concentration_in(cr, k), s.segment_concentration_runoff(cr, k),
                           s.segment_concentration_precip(cr, k)});
      }
    }
    write_formatted(solute_unit, "(/,/)", {});
  }
}

// Activates a segment parameter for the period: reads its name and, if it has instances, the
// instance name, then copies the instance's rows over the segments they describe and multiplies
// the conductivity factors by the parameter's value. The rows must have been stored by
// SFR_READ_SEGMENTS in mode 0.
void SGWF2SFR7PARMOV(int input_unit, int transport_unit, int solute_count) {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  std::string line;
  sfr_detail::read_line_200(input_unit, line);
  word_reader words{line, input_unit, out};
  const std::string name = parameter_name_10(words.next(0));
  write_formatted(out, "(/,' Parameter:  ',A)", {name});
  int index = 0;
  FIND_PARAMETER_BY_NAME(name, "SFR", "SFR", index, out);
  parameter_slot& p = named_parameter_table.slot(index);
  int instance = 1;
  if (p.instance_count > 0) {
    std::string typed = parameter_name_10(words.next(0));
    if (typed.find_first_not_of(' ') == std::string::npos)
      layout_stop("(/,1X,'Blank instance name in the ',A,' file for parameter ',A)", {"SFR ", p.name});
    write_formatted(out, "(3X,'Instance:  ',A)", {typed});
    const std::string key = parameter_key(typed);
    // Zero means not found and ends the run below. Both names are compared through parameter_key,
    // so they are put into the same form first.
    instance = 0;
    for (int k = 1; k <= p.instance_count && instance == 0; ++k)
      if (parameter_key(named_parameter_table.instance_name(p.first_instance_slot + k - 1)) == key) instance = k;
    if (instance == 0) {
      std::string upper = typed;
      UPPER_CASE_TEXT(upper, static_cast<int>(upper.size()));
      layout_stop("(/,1X,'The ',A,' file specifies undefined instance \"',A,'\" for parameter ',A)",
                  {"SFR ", upper, p.name});
    }
  }
  // active_instance also serves as the mark that the parameter is in use, so it must be back at
  // zero before the next period activates it again.
  if (p.active_instance > 0)
    layout_stop("(/,1X,'*** ERROR: PARAMETER \"',A,'\" HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD',/,' -- STOP "
                "EXECUTION (SGWF2SFR7PARMOV)')",
                {p.name});
  p.active_instance = instance;
  const int span_rows = p.last_location - p.first_location + 1;
  // The instances share the parameter's rows evenly and in order. Rows 21 to 32 with 3 instances
  // make 4 rows each, so instance 2 starts at row 25.
  const int per_instance = p.instance_count > 0 ? span_rows / p.instance_count : span_rows;
  const int begin = p.first_location + (instance - 1) * per_instance;
  const float value = p.value;
  const read_position activation = last_read_position();
  // Where the parameter's value was read: the parameter value file, or the
  // parameter's definition line.
  read_position value_origin = activation;
  if (const read_position* pval = entry_origin(named_parameter_table.pval_origins, index); pval != nullptr)
    value_origin = *pval;
  else if (static_cast<std::size_t>(index) < sfr_value_lines.parameter_lines.size() &&
           sfr_value_lines.parameter_lines[static_cast<std::size_t>(index)] > 0)
    value_origin.line = sfr_value_lines.parameter_lines[static_cast<std::size_t>(index)];
  for (int v = begin; v < begin + per_instance; ++v) {
    const int n = s.segment_flags(3, v);
    // The stored number is used as an index into the segment tables, so a row without a valid one
    // is skipped.
    if (n < 1 || n > s.NSS) continue;
    // The origin is the activating line, not the line where the row was defined.
    s.segment_origins.emplace_back(n, activation);
    s.segment_definition_count(n) += 1;
    // Each value copied brings the line it was read from.
    const sfr_row_lines from = sfr_value_lines.row(v);
    sfr_row_lines& to = sfr_value_lines.row(n);
    // Copies one value and its line together, so that a stop in the check below still names the
    // line the value came from.
    const auto copy = [&](int c) {
      s.segment_data(c, n) = s.segment_data(c, v);
      to.data[static_cast<std::size_t>(c - 1)] = from.data[static_cast<std::size_t>(c - 1)];
    };
    const int icalc = s.segment_flags(1, v);
    s.segment_flags(1, n) = icalc;
    s.segment_outflow(n) = s.segment_outflow(v);
    s.segment_divert(1, n) = s.segment_divert(1, v);
    to.segment = from.segment, to.icalc = from.icalc, to.outflow = from.outflow, to.upstream = from.upstream;
    // As when reading, the priority goes along only with a source segment.
    if (s.segment_divert(1, n) > 0) s.segment_divert(2, n) = s.segment_divert(2, v), to.iprior = from.iprior;
    for (int c = 2; c <= 5; ++c) copy(c);
    if (icalc == 1) copy(16);
    if (icalc == 2) copy(16), copy(17);
    // The power-law values sit in the width and depth columns, which the ranges for the two ends
    // below leave out for this method.
    if (icalc == 3)
      for (int c : {9, 10, 14, 15}) copy(c);
    if (icalc == 4) s.segment_flags(2, n) = s.segment_flags(2, v), to.points = from.points;
    // Last upstream column in use: 10 with a given depth, 9 with a given width, else 8. The
    // downstream columns lie 5 higher, so for ICALC 1 columns 6 to 9 and 11 to 14 are copied.
    const int last_up = icalc <= 0 ? 10 : icalc == 1 ? 9 : 8;
    for (int c = 6; c <= last_up; ++c) copy(c);
    for (int c = 11; c <= last_up + 5; ++c) copy(c);
    // A conductivity whose factor is in range but not the product owes it
    // to the parameter's value.
    bool value_at_fault = false;
    for (int c : {6, 11}) {
      float& k = s.segment_data(c, n);
      const bool factor_in_range = value_in_range(sfr_detail::SFR_HCOND[0].range, k);
      // The factor was copied afresh from the parameter row just above, so activating the
      // parameter again does not multiply the value in twice. A factor of 0.5 with a value of 4
      // gives 2.
      k *= value;
      if (factor_in_range && !value_in_range(sfr_detail::SFR_HCOND[0].range, k)) value_at_fault = true;
    }
    if (icalc == 2) {
      for (int k = 1; k <= 16; ++k) s.segment_cross_section(k, n) = s.segment_cross_section(k, v);
      to.section = from.section;
    }
    if (icalc == 4) {
      // The table is copied block after block, three values per point, but not past the row's
      // capacity.
      for (int k = 1; k <= std::min(3 * s.segment_flags(2, v), s.table_capacity); ++k)
        s.segment_rating_table(k, n) = s.segment_rating_table(k, v);
      to.table = from.table;
    }
    // The instance's values, its conductivities now the parameter's value
    // times their factors.
    sfr_detail::check_segment_values(n, value_at_fault ? &value_origin : nullptr);
    // Concentrations are copied only if their table reaches down to the parameter row.
    if (transport_unit > 0 && solute_count > 0 && s.segment_concentration_in.extent1() >= v) {
      for (int k = 1; k <= solute_count; ++k) {
        // A segment with a source has no inflow concentration of its own, so that entry is left
        // alone.
        if (s.segment_divert(1, n) == 0) s.segment_concentration_in(n, k) = s.segment_concentration_in(v, k);
        s.segment_concentration_runoff(n, k) = s.segment_concentration_runoff(v, k);
        s.segment_concentration_precip(n, k) = s.segment_concentration_precip(v, k);
      }
    }
  }
}

}  // namespace sim
