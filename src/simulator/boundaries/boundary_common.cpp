/*
 * Holds the out-of-line helpers that the boundary packages share. Some choose the output mode of a
 * budget step and clear its buffer, some read network section values, and the rest build the
 * messages of input errors and stop the run. The inline checks in the header do the testing and
 * call the stop functions here on failure, so the texts are put together only when the run ends.
 */
#include "simulator/boundaries/boundary_common.h"

#include <algorithm>
#include <cmath>

#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/words.h"

namespace sim {

// The sign of the unit is looked at before the step's flag. Unit -1 with flag 2 prints, unit 40
// with flag 2 saves compactly, and unit 40 with flag 3 does nothing, since a positive unit answers
// to flags 1 and 2 alone.
budget_output budget_output_mode(int budget_unit) {
  const int flag = output_control.ICBCFL;
  if (budget_unit < 0) return flag != 0 ? budget_output::print : budget_output::none;
  if (budget_unit == 0) return budget_output::none;
  if (flag == 1) return budget_output::array_save;
  if (flag == 2) return budget_output::compact_save;
  return budget_output::none;
}

// The buffer grows but does not shrink, and entries past `values` keep what an earlier step left.
// The fill has no bounds test, so `values` must not exceed the buffer's size.
void clear_budget_buffer(int values) {
  auto& buffer = global_cell_arrays.WORK_BUFFER;
  const int neqs = global_dimensions.NEQS;
  if (buffer.size() < static_cast<std::size_t>(neqs)) buffer.allocate(static_cast<std::size_t>(neqs), 0.0f);
  std::fill(buffer.begin(), buffer.begin() + values, 0.0f);
}

int cln_access::budget_unit() { return global_options.CLN_UNIT > 0 ? cln_network.ICLNCB : 0; }
int cln_access::node_count() { return global_options.CLN_UNIT > 0 ? cln_network.NCLNNDS : 0; }

double cln_access::bottom(int m) { return cln_network.BOT_ELEVATION(m); }

// An orientation outside 0 to 2 leaves the section functions' results
// unwritten: such a node then has no height and no saturation.
double cln_access::height(int m) {
  double h = 0.0;
  CLN_CELL_HEIGHT(m, h);
  return h;
}

double cln_access::saturated_fraction(int m, double head) {
  double bottom = cln_network.BOT_ELEVATION(m);
  double fraction = 0.0;
  CLN_SATURATED_FRACTION(m, head, bottom, fraction);
  return fraction;
}

double cln_access::flow_factor(int m, double head, double saturation) {
  // Goes in holding the saturation and comes out as the factor; if the section function leaves it
  // unwritten, the saturation itself is returned.
  double value = saturation;
  CLN_HYDRAULIC_RADIUS_FACTOR(m, head, value);
  return value;
}

void stop_boundary_input(const std::string& message) {
  const int list = global_dimensions.LIST_UNIT;
  // An input error can come up before the list unit is set or open, and the message then goes out
  // through the stop alone.
  if (list > 0 && unit_is_open(list)) write_record(list, " " + message);
  STOP_WITH_MESSAGE(message);
}

void stop_list_row_value(std::string_view package, const value_rule& rule, double value, int row, int node,
                         const list_row_origins& origins) {
  std::string place = "LIST ROW " + std::to_string(row) + " AT " + node_description(node);
  if (row > origins.rows) place += ", A ROW OF AN ACTIVATED PARAMETER";
  const read_position origin = origins.of_row(row);
  stop_value_out_of_range(package, rule, value, place, &origin);
}

void stop_list_row_product(std::string_view package, std::string_view coefficient_name, float coefficient,
                           std::string_view level_name, float level, int row, int node,
                           const list_row_origins& origins) {
  std::string place = "LIST ROW " + std::to_string(row) + " AT " + node_description(node);
  if (row > origins.rows) place += ", A ROW OF AN ACTIVATED PARAMETER";
  // The larger of the two is the value at fault, the other its partner.
  const bool level_larger = std::fabs(level) > std::fabs(coefficient);
  // With equal magnitudes the coefficient is the one named. A coefficient of 1e30 and a level of
  // 1e10 give 1e40, beyond the single-precision limit of about 3.4e38, and the message names the
  // coefficient with the level as its partner. The product is formed as in check_list_row_product,
  // so the text shows the figure that failed there.
  const std::string_view name = level_larger ? level_name : coefficient_name;
  const std::string_view partner = level_larger ? coefficient_name : level_name;
  const float value = level_larger ? level : coefficient, other = level_larger ? coefficient : level;
  const read_position origin = origins.of_row(row);
  STOP_WITH_MESSAGE_AT(std::string(package) + " INPUT: " + std::string(name) + " OF " + place +
                           product_too_large_text(value, "ITS " + std::string(partner) + " " + value_text(other),
                                                  to_single(widen(value) * widen(other))),
                       origin);
}

void require_finite_row_figure(std::string_view package, std::string_view what, int row, double value, int kper,
                               int kstp) {
  if (std::isfinite(value)) return;
  require_finite_figure(package, std::string(what) + " " + std::to_string(row), value, kper, kstp);
}

std::string input_file_text(int unit) {
  const std::string name = unit_file_name(unit);
  return name.empty() ? "UNIT " + std::to_string(unit) : "FILE " + name;
}

}  // namespace sim
