#pragma once

// Where each value of the segment tables was read.
//
// A segment's input spans several lines (its first record, the upstream and
// downstream ends, a cross section or a rating table), and most of its
// values are checked only once the stress period is read whole, or after
// the segment's later lines: a stop then names the line that holds the value
// at fault, not the segment's first line nor the line read last. Each row of
// the segment tables (active rows and parameter rows) keeps the line of
// every value it holds; a value a later record does not give keeps the line
// it was read from, as the row keeps the value.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/records.h"

namespace sim {

// The lines of one row's values; 0 where none was read.
struct sfr_row_lines {
  long segment = 0, icalc = 0, outflow = 0, upstream = 0, iprior = 0, points = 0;
  std::array<long, 26> data{};     // segment_data column c at data[c - 1]
  std::array<long, 16> section{};  // x1 to x8, z1 to z8
  std::vector<long> table;         // rating-table positions from 1
  long table_line(int position) const {
    const std::size_t at = static_cast<std::size_t>(position - 1);
    return position >= 1 && at < table.size() ? table[at] : 0;
  }
};

struct sfr_value_lines_record {
  std::string file;  // the stream input file
  int unit = 0;
  std::vector<sfr_row_lines> rows;  // by row of the segment tables; element 0 unused
  // The definition line of each SFR parameter, by its index in the named
  // parameter table (its value was read there unless the parameter value
  // file gives it).
  std::vector<long> parameter_lines;

  sfr_row_lines& row(int r) {
    if (static_cast<std::size_t>(r) >= rows.size()) rows.resize(static_cast<std::size_t>(r) + 1);
    return rows[static_cast<std::size_t>(r)];
  }
  // The position of `line` of the stream input file; empty (the stop then
  // names what it would without it) when no line is known.
  read_position at(long line) const {
    if (line <= 0 || file.empty()) return {};
    return {file, unit, line};
  }
};

inline sfr_value_lines_record sfr_value_lines;

// Where a value of `segment` read at `line` was read; the segment's first
// line when the value's own is not known.
inline read_position sfr_segment_value_position(int segment, long line) {
  if (line > 0 && !sfr_value_lines.file.empty()) return sfr_value_lines.at(line);
  const read_position* origin = sfr_segment_origin(segment);
  return origin != nullptr ? *origin : read_position{};
}

// Where the unsaturated value of the reach at position r that its segment
// gives in upstream column c (18 to 21, downstream c + 4) was read: the
// reach's own record when the reach records give the unsaturated values
// (ISFROPT 2, 3), else the line of the segment end that `upstream` picks
// (4, 5: the reach's value lies between the ends').
inline read_position sfr_unsat_value_position(int r, int c, bool upstream) {
  const sfr_state_record& s = sfr_state;
  if (r >= 1 && static_cast<std::size_t>(r) <= s.reach_origins.size())
    return s.reach_origins[static_cast<std::size_t>(r - 1)];
  if (!s.reach_location.allocated() || r < 1 || r > s.reach_location.extent2()) return {};
  const int seg = s.reach_location(4, r);
  if (s.ISFROPT != 4 && s.ISFROPT != 5) return sfr_segment_value_position(seg, 0);
  return sfr_segment_value_position(seg, sfr_value_lines.row(seg).data[static_cast<std::size_t>(upstream ? c - 1 : c + 3)]);
}

// Where the value behind a depth or width that overflowed was read: of the
// values the depth iteration of the reach at position r (segment `seg`)
// takes, the one of the most extreme magnitude (farthest from 1 in orders of
// magnitude, so a huge width or a vanishing roughness), since it is the
// value whose products leave the range of a number. The channel's values
// are the segment's (flows, widths and depths, roughness, cross section, rating table,
// and with ISFROPT 4 and 5 the streambed); the reach's own record gives its
// length, slope, streambed top, conductivity and thickness under ISFROPT 1
// to 3. The
// segment's first line when none is known.
inline read_position sfr_extreme_value_position(int r, int seg) {
  const sfr_state_record& s = sfr_state;
  read_position best = sfr_segment_value_position(seg, 0);
  double worst = -1.0;
  auto consider = [&](double value, const read_position& at) {
    if (value == 0.0 || at.line <= 0) return;
    const double score = std::isfinite(value) ? std::fabs(std::log10(std::fabs(value))) : HUGE_VAL;
    if (score > worst) {
      worst = score;
      best = at;
    }
  };
  if (seg >= 1 && s.segment_data.allocated() && seg <= s.segment_data.extent2()) {
    const sfr_row_lines& lines = sfr_value_lines.row(seg);
    auto column = [&](int c) {
      consider(s.segment_data(c, seg), sfr_segment_value_position(seg, lines.data[static_cast<std::size_t>(c - 1)]));
    };
    for (int c = 2; c <= 5; ++c) column(c);
    if (s.ISFROPT == 0 || s.ISFROPT >= 4)
      for (int c : {6, 7, 11, 12}) column(c);
    switch (s.segment_flags(1, seg)) {
      case 0:
        for (int c : {9, 10, 14, 15}) column(c);
        break;
      case 1:
        for (int c : {9, 14, 16}) column(c);
        break;
      case 2:
        column(16);
        column(17);
        for (int k = 1; k <= 16; ++k)
          consider(s.segment_cross_section(k, seg),
                   sfr_segment_value_position(seg, lines.section[static_cast<std::size_t>(k - 1)]));
        break;
      case 3:
        for (int c : {9, 10, 14, 15}) column(c);
        break;
      case 4:
        for (int k = 1; k <= 3 * s.segment_flags(2, seg); ++k)
          consider(s.segment_rating_table(k, seg), sfr_segment_value_position(seg, lines.table_line(k)));
        break;
      default:
        break;
    }
  }
  if (r >= 1 && static_cast<std::size_t>(r) <= s.reach_origins.size())
    for (int c : {1, 2, 3, 6, 8}) consider(s.reach_data(c, r), s.reach_origins[static_cast<std::size_t>(r - 1)]);
  return best;
}

// A list-directed read that keeps the line of each value: the values of
// one record may run on over several lines. A record is one line, so the
// read's records are the lines before the one read last, counted back.
class sfr_lined_read {
 public:
  sfr_lined_read(int unit, std::span<const input_target> targets) : records_(targets.size(), 0) {
    counted_unit_records source(unit);
    read_list(source, targets, records_);
    const read_position last = last_read_position();
    sfr_value_lines.file = last.file;
    sfr_value_lines.unit = last.unit;
    records_read_ = source.count();
    line_before_ = last.line - records_read_;
  }
  // The line of value k (from 0); 0 when the read did not reach it.
  long line(std::size_t k) const {
    const int record = k < records_.size() ? records_[k] : 0;
    return record >= 1 && record <= records_read_ ? line_before_ + record : 0;
  }

 private:
  std::vector<int> records_;
  int records_read_ = 0;
  long line_before_ = 0;
};

}  // namespace sim
