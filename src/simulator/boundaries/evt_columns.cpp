/*
 * Shared steps that recharge and the evapotranspiration packages use for each stress period and
 * each budget. Values pass through in a fixed order: the entry count is set, column nodes and real
 * arrays are read, rates are turned into volume rates, and later the budget loop resolves the
 * receiving node of each entry again and sums its flow. Entries are numbered from 1 in calls and
 * messages but stored from 0, hence the recurring `k - 1`. Grid sizes, cell states, heads and the
 * budget buffer are global, so the grid must be set up before anything here runs. Input errors
 * stop the run with the entry and the place it was read.
 */
#include "simulator/boundaries/evt_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/words.h"

namespace sim {

// Node numbers start at 1 and run layer by layer, so the last node of layer 1 is also its count.
int nodes_of_layer_one() { return global_connectivity.LAST_NODE_IN_LAYER(1); }

void read_species_fractions(std::vector<float>& fractions, int input_unit, std::string_view package,
                            const value_rule& rule) {
  // With no species (MCOMP 0 or negative) the vector ends up empty and no line is consumed, so the
  // unit stays placed for the next input.
  fractions.assign(static_cast<std::size_t>(std::max(bct_transport.MCOMP, 0)), 0.0f);
  if (fractions.empty()) return;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    read_list_values(input_unit, fractions);
  } else {
    read_formatted_values(input_unit, "(20F10.0)", fractions);
  }
  for (std::size_t s = 0; s < fractions.size(); ++s)
    check_value(package, rule, fractions[s], "SPECIES " + std::to_string(s + 1));
}

// `target` must already be large enough, because the span taken from it is not a resize. On a
// layered grid `count` is ignored and all NROW x NCOL values are filled. The returned position is
// that of the latest array read, so it has to be taken before another array is read.
read_position read_column_array(std::vector<float>& target, int count, std::string_view label, int input_unit) {
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    READ_ARRAY_REAL_LAYER(std::span<float>(target).first(static_cast<std::size_t>(count)), label, 1, count, 0,
                          input_unit, d.LIST_UNIT);
  } else {
    READ_ARRAY_REAL_LAYER(std::span<float>(target).first(static_cast<std::size_t>(d.NROW) * d.NCOL), label, d.NROW,
                          d.NCOL, 0, input_unit, d.LIST_UNIT);
  }
  // The control record: a stop finds the line of an entry from it.
  return last_array_control_position();
}

void stop_column_value(std::string_view package, const value_rule& rule, double value, int entry, int node,
                       const read_position& origin, int intersection) {
  std::string place = "ENTRY " + std::to_string(entry) + " AT " + node_description(node);
  if (intersection > 0) place = "INTERSECTION " + std::to_string(intersection) + " OF " + place;
  const read_position held_at = array_value_position(origin, static_cast<std::size_t>(entry - 1));
  stop_value_out_of_range(package, rule, value, place, &held_at);
}

// Example with option 3: a column whose top cell is inactive and cannot wet, above an active cell,
// takes part; put a fixed head between them and it does not. Other options look at `cell` alone,
// since the loop step sets `n` to 0.
bool column_takes_part(int option, int cell) {
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int n = cell; n != 0; n = option == 3 ? NODE_BELOW(n) : 0) {
    if (ibound(n) > 0 || (ibound(n) == 0 && node_can_become_active(n))) return true;
    // A fixed head takes no stress, and ends option 3's walk.
    if (ibound(n) < 0) return false;
  }
  return false;
}

void scale_rate_by_area(std::string_view package, std::string_view variable, float& rate, int entry, int cell,
                        int option, const read_position& origin) {
  const double area = global_cell_arrays.AREA(cell);
  // The product is formed in double and then narrowed: a rate of 1e30 on an area of 1e10 gives
  // 1e40, above the single-precision limit of about 3.4e38, and becomes infinite. If the column
  // cannot take part, that infinity is stored on purpose, as the mark check_scaled_rate looks for
  // later.
  const float scaled = to_single(widen(rate) * area);
  if (!std::isfinite(scaled) && column_takes_part(option, cell))
    STOP_WITH_MESSAGE_AT(std::string(package) + " INPUT: " + std::string(variable) + " OF ENTRY " +
                             std::to_string(entry) + " AT " + node_description(cell) +
                             product_too_large_text(rate, "THE CELL'S AREA " + value_text(area), scaled),
                         array_value_position(origin, static_cast<std::size_t>(entry - 1)));
  rate = scaled;
}

void stop_rate_beyond_single_precision(std::string_view package, std::string_view variable, int entry, int node,
                                       int cell, const read_position& origin) {
  // With option 3 the receiving node can lie below the cell whose area scaled the rate; the
  // message then names both nodes, otherwise just the one.
  STOP_WITH_MESSAGE_AT(std::string(package) + " INPUT: " + std::string(variable) + " OF ENTRY " +
                           std::to_string(entry) + " AT " + node_description(node) +
                           (cell == node ? " TIMES THE CELL'S AREA " : " TIMES THE AREA OF " +
                                                                           node_description(cell) + ", ") +
                           value_text(global_cell_arrays.AREA(cell)) +
                           ", IS BEYOND SINGLE PRECISION, TOO LARGE TO BE HELD",
                       array_value_position(origin, static_cast<std::size_t>(entry - 1)));
}

// Undoes the scaling for messages. The result can differ from the input in its last digits because
// `scaled` was rounded, an infinite rate stays infinite, and a zero area returns the stored value
// instead of dividing by it.
double rate_as_read(float scaled, int cell) {
  const double area = global_cell_arrays.AREA(cell);
  return area > 0.0 ? widen(scaled) / area : widen(scaled);
}

void check_reuse(bool reuses, std::string_view package, std::string_view flag_name, int flag, std::string_view array,
                 int given, int needed, int input_unit, int kper) {
  // Example: an array given for 40 entries satisfies a period needing 40 or fewer, while one
  // needing 60 stops, as entries 41 to 60 were never read.
  if (!reuses || needed <= given) return;
  const std::string why = given <= 0 ? "NO STRESS PERIOD HAS GIVEN IT YET"
                                     : "IT WAS GIVEN FOR " + std::to_string(given) + " ENTRIES, FEWER THAN THE " +
                                           std::to_string(needed) + " OF THIS PERIOD";
  stop_boundary_input(std::string(package) + " INPUT (" + input_file_text(input_unit) + "), STRESS PERIOD " +
                      std::to_string(kper) + ": THE " + std::string(flag_name) + " FLAG " + std::to_string(flag) +
                      " ASKS TO REUSE " + std::string(array) + " FROM THE LAST STRESS PERIOD, BUT " + why);
}

int entries_read(int capacity, int count) { return global_dimensions.UNSTRUCTURED_FLAG == 0 ? capacity : count; }

int entries_to_reuse(int capacity, int count, bool count_given) {
  const int entries = entries_read(capacity, count);
  // The floor of 1 makes check_reuse fail when no count was ever given: 1 needed against 0 given
  // stops, whereas 0 against 0 would pass.
  return count_given ? entries : std::max(entries, 1);
}

// Example: 5 zones need 8 numbers, so at least 8 digits and 7 separators, 15 bytes. The sum is
// done in 64 bits so that a huge zone count cannot overflow it.
void check_series_zones_fit(std::string_view package, int zones, int series_unit, int input_unit) {
  const std::int64_t bytes = unit_file_size(series_unit);
  if (bytes < 0) return;  // not a plain file: nothing to measure against
  // 3 + zones numbers of a digit at least, each but the last followed by a
  // separator.
  const std::int64_t needed = 2 * (std::int64_t{3} + zones) - 1;
  if (needed <= bytes) return;
  stop_boundary_input(std::string(package) + " INPUT (" + input_file_text(input_unit) + "): " +
                      std::to_string(zones) + " ZONES NEED A FIRST TIME-SERIES RECORD OF " +
                      std::to_string(std::int64_t{3} + zones) + " NUMBERS, BUT " + input_file_text(series_unit) +
                      " HOLDS ONLY " + std::to_string(bytes) + " BYTES");
}

// A negative flag keeps the previous count, and 0 is a valid count of no entries. `c` may be a
// copy, as ets_state_record::columns() returns: `count` then has to be stored back by the caller,
// whereas node numbers are written through the pointer into the record itself.
void set_column_count(et_columns& c, int flag, std::string_view package, int input_unit, int kper) {
  if (flag < 0) return;
  if (flag > c.capacity) {
    stop_boundary_input(std::string(package) + " INPUT (" + input_file_text(input_unit) + "), STRESS PERIOD " +
                        std::to_string(kper) + ": " + std::to_string(flag) + " ENTRIES EXCEED THE " +
                        std::to_string(c.capacity) + " DECLARED");
  }
  c.count = flag;
}

void read_column_nodes(et_columns& c, std::string_view label, std::string_view name, int input_unit, int kper) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  std::vector<int>& nodes = *c.nodes;
  if (d.UNSTRUCTURED_FLAG != 0) {
    READ_ARRAY_INTEGER_LAYER(std::span<std::int32_t>(nodes).first(static_cast<std::size_t>(c.count)), label, 1,
                             c.count, 0, input_unit, iout);
    // Nodes are checked here because later code uses them directly as indexes into the cell
    // arrays.
    for (int k = 1; k <= c.count; ++k) {
      const int node = nodes[static_cast<std::size_t>(k - 1)];
      if (node > d.NODES) {
        STOP_WITH_REPORT(iout, "(1X,'INDEX NODE NO.',I10,', LARGER THAN TOTAL GWF NODES (',I10,'), STOPPING')", {node, d.NODES});
      }
      if (node < 1) {
        stop_boundary_input(std::string(name) + " INPUT (" + input_file_text(input_unit) + "), STRESS PERIOD " +
                            std::to_string(kper) + ": ENTRY " + std::to_string(k) + " NAMES NODE " +
                            std::to_string(node) + ", BELOW 1");
      }
    }
    return;
  }
  std::vector<std::int32_t> layers(static_cast<std::size_t>(d.NROW) * d.NCOL);
  READ_ARRAY_INTEGER_LAYER(layers, label, d.NROW, d.NCOL, 0, input_unit, iout);
  for (int i = 1; i <= d.NROW; ++i) {
    for (int j = 1; j <= d.NCOL; ++j) {
      // Values are stored row by row, the same order as the nodes within a layer, which lets the
      // conversion below use `k` as the position in the layer.
      const int layer = layers[static_cast<std::size_t>((i - 1) * d.NCOL + j - 1)];
      if (layer < 1 || layer > d.NLAY) {
        STOP_WITH_REPORT(iout, "(/1X,'INVALID LAYER NUMBER IN " + std::string(name) + " FOR COLUMN',I4,'  ROW',I4,'  :',I4)",
                         {j, i, layer});
      }
    }
  }
  for (int k = 1; k <= d.NROW * d.NCOL; ++k) {
    // Example: on 10 rows by 20 columns, layer 3 at position 5 gives (3 - 1) x 200 + 5 = node 405.
    nodes[static_cast<std::size_t>(k - 1)] = (layers[static_cast<std::size_t>(k - 1)] - 1) * d.NROW * d.NCOL + k;
  }
  c.count = d.NROW * d.NCOL;
}

int et_receiving_node(const et_columns& c, int k) {
  int n = (*c.nodes)[static_cast<std::size_t>(k - 1)];
  // The walk changes `n` in place and can end on a node that is not active, so callers must test
  // IBOUND before using it.
  if (c.option == 3) NEXT_ACTIVE_NODE_BELOW(n);
  return n;
}

void column_budget(const et_columns& c, int budget_unit, std::string_view label, int kstp, int kper,
                   const std::function<double(int, int, double, bool&)>& flow, bool outflow_only,
                   std::vector<int>& work_nodes, std::vector<int>& work_layers,
                   std::vector<float>* transport_flow) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  clear_budget_buffer(d.NODES);
  // Mode 0 writes no record, 1 writes the full cell array and 2 the compact list; the balance and
  // the budget row are updated in every mode.
  const int mode = budget_unit < 1 ? 0 : output_control.ICBCFL;
  double rate_in = 0.0, rate_out = 0.0;
  const int per_layer = d.NROW * d.NCOL;
  // Columns skipped below never write their flow, so without this reset they would keep the one
  // from an earlier budget.
  if (transport_flow != nullptr)
    std::fill_n(transport_flow->begin(), std::min<std::size_t>(transport_flow->size(), static_cast<std::size_t>(std::max(c.count, 0))), 0.0f);
  for (int k = 1; k <= c.count; ++k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    const int n = et_receiving_node(c, k);
    // Node and layer are recorded before the activity tests, so the compact record has valid
    // entries for columns without flow too.
    work_nodes[i] = n;
    // Example: with 200 cells a layer, node 405 gives 404 / 200 + 1 = layer 3. The test avoids
    // dividing by zero when no rows and columns are set.
    work_layers[i] = per_layer > 0 ? (n - 1) / per_layer + 1 : 1;
    if (cells.IBOUND(n) <= 0) continue;
    bool acts = true;
    const double q = flow(k, n, cells.HNEW(n), acts);
    if (!acts) continue;
    const float single = to_single(q);
    cells.WORK_BUFFER(n) = single;
    if (transport_flow != nullptr && i < transport_flow->size()) (*transport_flow)[i] = single;
    cells.NODE_FLOW_BALANCE(n) += q;
    // The sign is taken after rounding: a flow of -1e-50 rounds to zero and so falls on the inflow
    // side. Outflows are subtracted, so a flow of -2.5 raises `rate_out` by 2.5.
    if (!outflow_only && single >= 0.0f) {
      rate_in += q;
    } else {
      rate_out -= q;
    }
  }
  const std::span<const float> buffer = cells.WORK_BUFFER.span();
  if (d.UNSTRUCTURED_FLAG == 0) {
    if (mode == 1) UBUDSV(kstp, kper, label, budget_unit, buffer, d.NCOL, d.NROW, d.NLAY, iout);
    if (mode == 2) {
      UBDSV3(kstp, kper, label, budget_unit, buffer,
             std::span<const int>(work_layers).first(static_cast<std::size_t>(per_layer)), c.option, d.NCOL, d.NROW,
             d.NLAY, iout, t.DELT, t.PERTIM, t.TOTIM);
    }
  } else {
    if (mode == 1) UBUDSVU(kstp, kper, label, budget_unit, buffer.first(static_cast<std::size_t>(d.NODES)), d.NODES, iout);
    if (mode == 2) {
      UBDSV3U(kstp, kper, label, budget_unit, buffer, work_nodes, c.count, c.option, d.NODES, iout, t.DELT, t.PERTIM,
              t.TOTIM);
    }
  }
  // Both sums are kept in double and rounded once here, so rounding errors do not build up over
  // many columns.
  add_budget_row(label, rounded_to_single(rate_in), rounded_to_single(rate_out), rounded_to_single(rate_in),
                 rounded_to_single(rate_out));
}

void et_budget(const et_columns& c, int budget_unit, std::string_view label, int kstp, int kper,
               const std::function<double(int, int, double, bool&)>& rate, std::vector<int>& work_nodes,
               std::vector<int>& work_layers, std::vector<float>* transport_flow) {
  // Turns a removal into a flow to the aquifer: a rate of 3 becomes -3, adds 3 to the outflow
  // total, and reaches `transport_flow` as -3. `rate` is captured by reference, which holds
  // because the lambda is used only during the call below.
  const auto outflow = [&rate](int k, int n, double h, bool& acts) { return -rate(k, n, h, acts); };
  column_budget(c, budget_unit, label, kstp, kper, outflow, true, work_nodes, work_layers, transport_flow);
}

}  // namespace sim
