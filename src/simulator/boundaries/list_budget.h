#pragma once

// The budget step shared by the list packages: output mode, compact list
// header, per-row rates into the budget buffer, the print listing, compact
// entries and the flow column, array records, and the budget-table row.

#include <string_view>

#include "simulator/boundaries/list_package.h"

namespace sim {

// How a package's rate totals reach the budget table.
enum class budget_totals {
  unrounded,           // rates and volumes from the double sums
  rounded,             // both rounded to single precision
  rounded_rates_only,  // rates rounded, volumes from the double sums
};

struct budget_member {
  std::string_view label;           // 16 characters
  std::string_view heading_format;  // blank line, then label, period and step
  std::string_view row_word;        // "BOUNDARY ", "DRAIN ", ...
  std::string_view rate_text;       // "   RATE " or "   RATE"
  std::string_view network_word;    // structured-grid listing of a network row
  int first_aux_column;
  budget_totals totals;
  bool outflow_only;       // DRN: the rate in stays 0
  bool adds_node_balance;  // the row's flow also goes into NODE_FLOW_BALANCE
  bool split_network;      // network rows on the network's budget unit (not SGB)
};

extern const budget_member GHB_BUDGET_MEMBER, DRN_BUDGET_MEMBER, RIV_BUDGET_MEMBER,
    WEL_BUDGET_MEMBER, SGB_BUDGET_MEMBER;

// The rate (double, positive into the aquifer) of active row `row` on node n.
using row_rate_function = double (*)(const list_package_state& state, int row, int node);
// Called for every row after its rate is known (active or not): the reduced-
// pumping report of the wells.
using row_report_function = void (*)(const list_package_state& state, int row, int node, double rate,
                                     bool active, int kstp, int kper, int& reported);

void list_budget(const budget_member& member, list_package_state& state, int kstp, int kper,
                 row_rate_function rate, row_report_function report = nullptr);

}  // namespace sim
