#pragma once

// Helpers shared by the stream input files.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "simulator/core/model_state.h"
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
  if (origin == nullptr || origin->file.empty()) input_stop(unit, what);
  const stop_origin_scope scope(*origin);
  input_stop(unit, what);
}

// A negative streambed hydraulic conductivity would turn a reach's leakage
// round (a losing stream gaining water, and the reverse): refused where the
// value is read or formed, `where` naming the record.
inline void check_streambed_conductivity(int unit, const std::string& where, float value) {
  if (value < 0.0f)
    input_stop(unit, where + ": STREAMBED HYDRAULIC CONDUCTIVITY " +
                         list_record(std::array<format_item, 1>{value}).substr(1) + " IS NEGATIVE");
}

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
