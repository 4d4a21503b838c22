#pragma once

// Helpers shared by the stream input files.

#include <initializer_list>
#include <string>
#include <string_view>

#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/boundaries/boundary_common.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop_report.h"

namespace sim::sfr_detail {

inline int list_file_unit() { return global_dimensions.LIST_UNIT; }

// A stop of this package's own checks: the file and the record in the text,
// on the list file and the console.
[[noreturn]] inline void input_stop(int unit, const std::string& what) {
  stop_boundary_input("SFR INPUT (" + describe_unit(unit) + "): " + what);
}
// The same, naming where the value was read (when known) in place of the
// line read last.
[[noreturn]] inline void input_stop_at(int unit, const std::string& what, const read_position* origin) {
  const stop_origin_scope scope(origin);
  input_stop(unit, what);
}

// ---- the package's physical inputs and their ranges ---------------------------
//
// Every value is checked where it is used, and the stop names the variable,
// the reach or segment and the line the value was read from:
//
// - the streambed conductivity (STRHC1 of a reach, HCOND1 and HCOND2 at a
//   segment's ends) of reaches that exchange water with an active cell (the
//   reach's own, or the first active one beneath it): a negative one would
//   turn the leakage round, a losing stream gaining water;
// - the reach length of every reach (it divides the segment's end values
//   among its reaches);
// - the width of ICALC 0 and 1 segments and the depth of ICALC 0 segments,
//   at both ends, of segments with reaches (the flow of every reach uses
//   them): ICALC 1 divides by the width in Manning's relation, so there it
//   must be above 0;
// - CDPTH, FDPTH and AWDTH of ICALC 3 segments, which the power laws divide
//   by, and the widths of a rating table, interpolated in logarithms;
// - the Manning constant wherever an ICALC 1 or 2 segment has reaches;
// - the unsaturated zone's saturated water content, its Brooks-Corey
//   exponent and its vertical conductivity under each reach of an ICALC 1 or
//   2 segment that meets an active cell (the only ones with a zone): given
//   per reach with ISFROPT 2 and 3, and at the segment ends with ISFROPT 4
//   and 5, where the reach's value lies between the ends' (a reach's value
//   out of range names the reach and the segment's record). They are checked
//   after the reader's own checks of the water contents, which stop on a
//   saturated content not above the residual one (so on 0 or less), stop on
//   an initial content above the saturated one and raise one below the
//   residual content to it: the initial content needs no rule of its own.
//
// Left to the readers' own checks and meanings: the slope of ISFROPT 1 to 3
// (stops), the roughnesses, cross sections and rating tables (stops and
// warnings), a streambed thickness of 0 or less (reset to 1), DLEAK of 0 or
// less, an IPRIOR fraction outside 0 to 1, negative tabular inflows, the
// routing settings; the specified inflow, runoff (negative: a withdrawal),
// precipitation and evapotranspiration are specified flows.
inline constexpr value_rule SFR_STRHC1{"STRHC1", value_range::zero_or_more};
inline constexpr value_rule SFR_HCOND[2] = {{"HCOND1", value_range::zero_or_more},
                                            {"HCOND2", value_range::zero_or_more}};
inline constexpr value_rule SFR_RCHLEN{"RCHLEN", value_range::above_zero};
inline constexpr value_rule SFR_WIDTH_ICALC0[2] = {{"WIDTH1", value_range::zero_or_more},
                                                   {"WIDTH2", value_range::zero_or_more}};
inline constexpr value_rule SFR_WIDTH_ICALC1[2] = {{"WIDTH1", value_range::above_zero},
                                                   {"WIDTH2", value_range::above_zero}};
inline constexpr value_rule SFR_DEPTH[2] = {{"DEPTH1", value_range::zero_or_more},
                                            {"DEPTH2", value_range::zero_or_more}};
inline constexpr value_rule SFR_CDPTH{"CDPTH", value_range::above_zero};
inline constexpr value_rule SFR_FDPTH{"FDPTH", value_range::above_zero};
inline constexpr value_rule SFR_AWDTH{"AWDTH", value_range::above_zero};
inline constexpr value_rule SFR_TABLE_WIDTH{"WDTHTAB", value_range::above_zero};
inline constexpr value_rule SFR_CONST{"CONST", value_range::above_zero};
inline constexpr value_rule SFR_THTS{"THTS", value_range::above_zero_to_one};
inline constexpr value_rule SFR_EPS{"EPS", value_range::above_zero};
inline constexpr value_rule SFR_UHC{"UHC", value_range::above_zero};

inline void check_sfr_value(const value_rule& rule, double value, const std::string& place,
                            const read_position* origin = nullptr) {
  check_value("SFR", rule, value, place, origin);
}

// True when reach r exchanges water with an active cell, its own or the
// first active one beneath it, or may once a cell of that walk wets.
bool reach_meets_active_cell(int r);
// True when some reach of `segment` does.
bool segment_meets_active_cell(int segment);
// The segment's values that the rule table above checks, as the segment
// row holds them now (its records just read, or a parameter instance just
// activated): every one is used by some reach, or the segment is passed.
// Each stop names the value's line; a conductivity's, `conductivity_origin`
// when given (the parameter value that made it).
void check_segment_values(int segment, const read_position* conductivity_origin = nullptr);

// A stop whose message is one of the package's list-file layouts, written
// to the list file and shown on the console.
[[noreturn]] inline void layout_stop(std::string_view layout, std::initializer_list<format_item> items) {
  STOP_WITH_REPORT(list_file_unit(), layout, items);
}

// The next record of `unit` as a 200-column line; the end of the file stops
// naming the unit.
inline void read_line_200(int unit, std::string& line) {
  line.assign(200, ' ');
  if (!read_fixed_record(unit, line, list_file_unit())) read_required_record(unit);
}

// Specific yield of node n in layer k where the flow package stores it: the
// primary storage for confined layers and BCF type-1 layers, the secondary
// storage for every other (convertible) layer.
float stored_specific_yield(int node, int layer, bool bcf);

}  // namespace sim::sfr_detail
