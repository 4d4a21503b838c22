#include "simulator/boundaries/boundary_common.h"

#include <algorithm>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/records.h"

namespace sim {

void add_budget_row(std::string_view label, double rate_in, double rate_out,
                    double volume_rate_in, double volume_rate_out) {
  auto& table = budget_accumulators;
  const int row = table.BUDGET_TERM_COUNT;
  if (row < 1 || row > BUDGET_ROW_COUNT) {
    stop_boundary_input("BUDGET TABLE IS FULL: NO ROW " + std::to_string(row) + " FOR \"" +
                        std::string(label) + "\" (AT MOST " + std::to_string(BUDGET_ROW_COUNT) +
                        " ROWS)");
  }
  double* r = table.BUDGET_TERMS[row - 1];
  r[0] += volume_rate_in * time_discretization.DELT;
  r[1] += volume_rate_out * time_discretization.DELT;
  r[2] = rate_in;
  r[3] = rate_out;
  std::string& text = table.BUDGET_LABELS[row - 1];
  text.assign(label.data(), label.size());  // keeps the row's storage: no allocation
  text.resize(16, ' ');
  table.BUDGET_TERM_COUNT = row + 1;
}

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

grid_cell cell_of_node(int node) {
  const auto& d = global_dimensions;
  const int per_layer = d.NROW * d.NCOL;
  grid_cell c;
  if (per_layer <= 0) return c;
  c.layer = (node - 1) / per_layer + 1;
  c.row = ((node - 1) % per_layer) / d.NCOL + 1;
  c.column = (node - 1) % d.NCOL + 1;
  return c;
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
