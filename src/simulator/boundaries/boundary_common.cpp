#include "simulator/boundaries/boundary_common.h"

#include <algorithm>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/records.h"

namespace sim {

budget_output budget_output_mode(int budget_unit) {
  const int flag = output_control.ICBCFL;
  if (budget_unit < 0) return flag != 0 ? budget_output::print : budget_output::none;
  if (budget_unit == 0) return budget_output::none;
  if (flag == 1) return budget_output::array_save;
  if (flag == 2) return budget_output::compact_save;
  return budget_output::none;
}

void clear_budget_buffer(int values) {
  auto& buffer = global_cell_arrays.WORK_BUFFER;
  const int neqs = global_dimensions.NEQS;
  if (buffer.size() < static_cast<std::size_t>(neqs)) buffer.allocate(static_cast<std::size_t>(neqs), 0.0f);
  std::fill(buffer.begin(), buffer.begin() + values, 0.0f);
}

int cln_access::budget_unit() { return 0; }
int cln_access::node_count() { return 0; }

void cln_access::not_supported(std::string_view who) {
  stop_boundary_input(std::string(who) + ": CLN nodes are not supported by this version");
}
double cln_access::bottom(int, std::string_view who) { not_supported(who); }
double cln_access::height(int, std::string_view who) { not_supported(who); }
double cln_access::saturated_fraction(int, double, std::string_view who) { not_supported(who); }
double cln_access::flow_factor(int, double, double, std::string_view who) { not_supported(who); }

void stop_boundary_input(const std::string& message) {
  const int list = global_dimensions.LIST_UNIT;
  if (list > 0 && unit_is_open(list)) write_record(list, " " + message);
  STOP_WITH_MESSAGE(message);
}

std::string input_file_text(int unit) {
  const std::string name = unit_file_name(unit);
  return name.empty() ? "UNIT " + std::to_string(unit) : "FILE " + name;
}

}  // namespace sim
