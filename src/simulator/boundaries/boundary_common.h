#pragma once

// What every boundary package of the simulator shares: the single-precision
// rounding points of its formulas, the budget labels, the row it adds to the
// budget table, the output mode of its budget step, the grid position of a
// node, and the one door to connected-linear-network data.

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "simulator/boundaries/list_package.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// Single-precision literals of the formulas, widened exactly.
inline constexpr double SINGLE_0_01 = widen(0.01f);    // 0.009999999776482582
inline constexpr double SINGLE_1E_6 = widen(1.0e-6f);  // 9.999999974752427e-7
inline constexpr double SINGLE_1E_5 = widen(1.0e-5f);  // 9.999999747378752e-6
inline constexpr double SINGLE_0_001 = widen(0.001f);  // 0.0010000000474974513

// A double rounded to single precision and widened again.
inline double rounded_to_single(double value) { return widen(to_single(value)); }

// The 16-character labels of the boundary budget terms (rows of the budget
// table, texts of the cell-by-cell records, keys of the tracker's flow models).
struct budget_term_labels {
  static constexpr std::string_view WELLS = "           WELLS";
  static constexpr std::string_view DRAINS = "          DRAINS";
  static constexpr std::string_view RIVER_LEAKAGE = "   RIVER LEAKAGE";
  static constexpr std::string_view HEAD_DEP_BOUNDS = " HEAD DEP BOUNDS";
  static constexpr std::string_view SGB_CELLS = "       SGB CELLS";
  static constexpr std::string_view CLN_SGB_CELLS = "   CLN SGB CELLS";
  static constexpr std::string_view RECHARGE = "        RECHARGE";
  static constexpr std::string_view ET = "              ET";
  static constexpr std::string_view ET_SEGMENTS = "     ET SEGMENTS";
  static constexpr std::string_view QRT_SINKS = "    SINKS (QRT) ";
  static constexpr std::string_view DRT_DRAINS = "    DRAINS (DRT)";
  static constexpr std::string_view SPECIFIED_FLOWS = " SPECIFIED FLOWS";
  static constexpr std::string_view STREAM_LEAKAGE = "  STREAM LEAKAGE";
  static constexpr std::string_view STR_FLOW_OUT = "STREAM FLOW OUT ";
  static constexpr std::string_view SFR_FLOW_OUT = "STREAMFLOW OUT  ";
  static constexpr std::string_view LAKE_SEEPAGE = "   LAKE  SEEPAGE";
  static constexpr std::array<std::string_view, 16> all = {
      WELLS,          DRAINS,        RIVER_LEAKAGE,   HEAD_DEP_BOUNDS, SGB_CELLS,   CLN_SGB_CELLS,
      RECHARGE,       ET,            ET_SEGMENTS,     QRT_SINKS,       DRT_DRAINS,  SPECIFIED_FLOWS,
      STREAM_LEAKAGE, STR_FLOW_OUT,  SFR_FLOW_OUT,    LAKE_SEEPAGE};
};

// add_budget_row: the one routine that adds a budget row (core).

// Output mode of a budget step from the package's budget unit and the step's
// ICBCFL.
enum class budget_output { none, array_save, compact_save, print };
budget_output budget_output_mode(int budget_unit);

// The budget buffer of a budget step: WORK_BUFFER, allocated to NEQS entries
// when it is shorter, with its first `values` entries set to 0.
void clear_budget_buffer(int values);

// Layer, row and column of a node: cell_of_node (core/model_state.h).

// Connected-linear-network data as the boundary packages need it: the
// network's budget unit and node count (0 and 0 without the network, CLN_UNIT
// 0), and the section values of network node m (1 to NCLNNDS), which a list
// row names as global node NODES + m.
struct cln_access {
  static int budget_unit();  // ICLNCB, 0 without the network
  static int node_count();   // NCLNNDS, 0 without the network
  // Bottom elevation (BOT_ELEVATION) and vertical extent (CLN_CELL_HEIGHT).
  static double bottom(int m);
  static double height(int m);
  // Saturated fraction of node m at head h, measured from its bottom.
  static double saturated_fraction(int m, double head);
  // The flow factor of node m at head h: its law's hydraulic-radius factor
  // combined with the saturated fraction.
  static double flow_factor(int m, double head, double saturation);
};

// Writes each text as a record on the list unit, then the first to the
// console, and stops: an input error found by a boundary package's own
// checks (the message names the file).
[[noreturn]] void stop_boundary_input(const std::string& message);

// A list row's value checked where it is used (a formulate step, on a node
// with IBOUND > 0): stops outside the rule's range, naming the package, the
// variable, the row and its node, and the line the row was read from.
[[noreturn]] void stop_list_row_value(std::string_view package, const value_rule& rule, double value, int row,
                                      int node, const list_row_origins& origins);
inline void check_list_row_value(std::string_view package, const value_rule& rule, float value, int row, int node,
                                 const list_row_origins& origins) {
  if (!value_in_range(rule.range, value)) stop_list_row_value(package, rule, value, row, node, origins);
}

// A list row's conductance times a level its equation multiplies it by (a
// head, a stage, an elevation, a river bottom), checked where the check of
// its range is: a product beyond single precision cannot be held as the
// figure the equation and the budget form, and stops naming the larger of
// the two values, the row and its node, and the line the row was read from.
// A conductance of 0 gives every level a meaning.
[[noreturn]] void stop_list_row_product(std::string_view package, std::string_view coefficient_name,
                                        float coefficient, std::string_view level_name, float level, int row,
                                        int node, const list_row_origins& origins);
inline void check_list_row_product(std::string_view package, std::string_view coefficient_name, float coefficient,
                                   std::string_view level_name, float level, int row, int node,
                                   const list_row_origins& origins) {
  if (std::isfinite(to_single(widen(coefficient) * widen(level)))) return;
  stop_list_row_product(package, coefficient_name, coefficient, level_name, level, row, node, origins);
}

// A figure of a listing this package writes (a row's rate): stops unless it
// is finite, naming the package, "<what> <row>", the period and the step
// (figures.h). The name is made only when the run stops.
void require_finite_row_figure(std::string_view package, std::string_view what, int row, double value, int kper,
                               int kstp);

// "FILE name" of a unit for messages, or "UNIT n" when nothing is open on it.
std::string input_file_text(int unit);

}  // namespace sim
