// Range checks of the discretization's widths, areas, thicknesses and
// connection geometry, where the cells that use them take part.

#include "simulator/core/grid_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

std::string grid_package() { return global_dimensions.UNSTRUCTURED_FLAG != 0 ? "DISU" : "DIS"; }

// The widths themselves are checked as the connection geometry is formed
// (every one of them: the tracker places columns and rows by their sums).
// Widths in range whose product leaves the range of numbers give an area,
// a storage and a vertical conductance that are not finite.
void check_layered_areas() {
  const global_dimensions_record& d = global_dimensions;
  const global_cell_arrays_record& c = global_cell_arrays;
  const discretization_origins_record& origins = discretization_origins;
  for (int n = 1; n <= d.NODES; ++n) {
    if (std::isfinite(c.AREA(n)) || !node_takes_part(n)) continue;
    const grid_cell g = cell_of_node(n);
    STOP_WITH_MESSAGE_AT("DIS INPUT: THE AREA OF " + node_description(n) + ", DELR " +
                             value_text(c.DELR(g.column)) + " x DELC " + value_text(c.DELC(g.row)) + ", IS " +
                             value_text(c.AREA(n)) + "; THE WIDTHS OF AN ACTIVE CELL MUST GIVE A FINITE AREA",
                         array_value_position(origins.DELR, static_cast<std::size_t>(g.column - 1)));
  }
}

void check_unstructured_geometry() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& g = global_connectivity;
  const global_cell_arrays_record& c = global_cell_arrays;
  const discretization_origins_record& origins = discretization_origins;
  for (int k = 1; k <= d.NLAY; ++k) {
    const int first = g.LAST_NODE_IN_LAYER(k - 1) + 1;
    const std::size_t count = static_cast<std::size_t>(g.LAST_NODE_IN_LAYER(k) - first + 1);
    check_node_values("DISU", DISU_AREA, c.AREA.span().subspan(static_cast<std::size_t>(first - 1), count), first,
                      entry_origin(origins.AREA, k));
  }
  // A connection is used when both its cells take part; one with an end
  // that takes no part, once a transient boundary array turns that end on.
  const bool pairs = d.IDSYMRD == 1;
  const value_rule& first_length = pairs ? DISU_CL1 : DISU_CL12;
  const value_rule& second_length = pairs ? DISU_CL2 : DISU_CL12;
  // The negative perpendicular areas, looked up by connection number in a
  // sorted copy: each connection costs a search, not a pass over them all.
  std::vector<std::pair<int, float>> negative = origins.NEGATIVE_PERPENDICULAR_AREAS;
  std::stable_sort(negative.begin(), negative.end(),
                   [](const std::pair<int, float>& a, const std::pair<int, float>& b) { return a.first < b.first; });
  // The row that lists a value: a pair's, that of its lower node; of the
  // lengths given per position (CL12), the second length is listed in the
  // row of the higher node.
  const auto check = [&](const value_rule& rule, double value, int n, int m, kept_place place,
                         const read_position& origin, bool used) {
    if (value_in_range(rule.range, value)) return;
    const bool higher_row = !pairs && place == kept_place::connection_side_second;
    const read_position held_at = connection_value_position(origin, higher_row ? m : n, higher_row ? n : m);
    if (used) stop_value_out_of_range("DISU", rule, value, connection_place_text(place, n, m), &held_at);
    keep_connection_value_until_used("DISU", rule, value, n, m, place, &held_at);
  };
  // The lengths first, then the areas: the first stop names the array read
  // first.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && negative.empty()) break;
    for (int n = 1; n <= d.NODES; ++n) {
      for (int p = g.IA(n) + 1; p < g.IA(n + 1); ++p) {
        const int m = g.JA(p);
        if (m <= n || m > d.NODES) continue;
        const int s = g.SYMMETRIC_INDEX(p);
        const bool used = node_takes_part(n) && node_takes_part(m);
        if (pass == 0) {
          check(first_length, g.CL1(s), n, m, kept_place::connection_side_first, origins.CONNECTION_LENGTH_1, used);
          check(second_length, g.CL2(s), n, m, kept_place::connection_side_second, origins.CONNECTION_LENGTH_2,
                used);
          continue;
        }
        const auto found = std::lower_bound(negative.begin(), negative.end(), s,
                                            [](const std::pair<int, float>& entry, int c) { return entry.first < c; });
        if (found != negative.end() && found->first == s)
          check(DISU_FAHL, found->second, n, m, kept_place::connection, origins.PERPENDICULAR_AREA, used);
      }
    }
  }
}

}  // namespace

read_position layer_value_position(const std::vector<read_position>& origins, int node) {
  const global_connectivity_record& g = global_connectivity;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (node > g.LAST_NODE_IN_LAYER(k)) continue;
    const read_position* control = entry_origin(origins, k);
    if (control == nullptr) return {};
    return array_value_position(*control, static_cast<std::size_t>(node - g.LAST_NODE_IN_LAYER(k - 1) - 1));
  }
  return {};
}

std::string connection_description(int n, int m) {
  return "THE CONNECTION OF NODE " + std::to_string(n) + " AND NODE " + std::to_string(m);
}

void check_grid_values() {
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    check_unstructured_geometry();
  } else {
    check_layered_areas();
  }
}

void check_cell_thickness(std::span<const int> exempt_layers) {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& g = global_connectivity;
  const global_cell_arrays_record& c = global_cell_arrays;
  const discretization_origins_record& origins = discretization_origins;
  for (int k = 1; k <= d.NLAY; ++k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    const bool exempt = at < exempt_layers.size() && exempt_layers[at] != 0;
    for (int n = g.LAST_NODE_IN_LAYER(k - 1) + 1; n <= g.LAST_NODE_IN_LAYER(k); ++n) {
      if (c.TOP(n) > c.BOT(n)) continue;
      if (exempt && c.BOT(n) > c.TOP(n)) continue;
      // The bottom's own line: the thickness is that value's.
      const read_position bottom_at = layer_value_position(origins.BOT, n);
      const read_position* bottom = &bottom_at;
      if (!node_takes_part(n)) {
        keep_value_until_node_is_used(grid_package(), CELL_THICKNESS, c.TOP(n) - c.BOT(n), n, bottom);
        continue;
      }
      const read_position top = layer_value_position(origins.TOP, n);
      const std::string top_line = !top.file.empty() ? " (THE TOP WAS READ AT " + read_position_text(top) + ")" : "";
      const std::string message = grid_package() + " INPUT: " + std::string(CELL_THICKNESS.variable) + " OF " +
                                  node_description(n) + " IS " + value_text(c.TOP(n) - c.BOT(n)) + ": ITS TOP " +
                                  value_text(c.TOP(n)) + " IS NOT ABOVE ITS BOTTOM " + value_text(c.BOT(n)) +
                                  top_line + "; " +
                                  (node_can_become_active(n) ? "A CELL THAT CAN WET (IBOUND 0, WETDRY NOT 0)"
                                                             : "AN ACTIVE CELL") +
                                  " MUST BE THICKER THAN 0";
      write_record(d.LIST_UNIT, " " + message);
      STOP_WITH_MESSAGE_AT(message, bottom);
    }
  }
}

}  // namespace sim
