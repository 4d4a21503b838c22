/*
 * Turns a package's list of boundary rows into its budget for one time step. A constant
 * budget_member describes how each package labels, rounds and saves its figures, and list_budget
 * does the shared work with a rate function supplied by the caller. Control runs from the record
 * header, through one pass over the rows that prints, sums and saves, to the array output and the
 * budget-table row. The work buffer is shared by node, so it must be cleared before the pass and
 * is complete only after it.
 */
#include "simulator/boundaries/list_budget.h"

#include <algorithm>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"

namespace sim {

// The number is the first auxiliary column: 6 here, because columns 4 and 5 hold the boundary head
// and conductance.
const budget_member GHB_BUDGET_MEMBER = {budget_term_labels::HEAD_DEP_BOUNDS,
                                         "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)",
                                         "BOUNDARY ", "   RATE ", "BOUNDARY",
                                         6, budget_totals::rounded, false, true, true};
// The only entry whose totals reach the budget table without rounding to single precision.
const budget_member DRN_BUDGET_MEMBER = {budget_term_labels::DRAINS,
                                         "(1X,/1X,A,'   PERIOD ',I8,'   STEP ',I8)",
                                         "DRAIN ", "   RATE ", "DRAIN",
                                         6, budget_totals::unrounded, true, true, true};
// Auxiliary values start one column later than for the other head-dependent lists, since column 6
// holds the river bottom.
const budget_member RIV_BUDGET_MEMBER = {budget_term_labels::RIVER_LEAKAGE,
                                         "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)",
                                         "REACH ", "   RATE", "REACH",
                                         7, budget_totals::rounded, false, true, true};
const budget_member WEL_BUDGET_MEMBER = {budget_term_labels::WELLS,
                                         "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)",
                                         "WELL ", "   RATE ", "CLN NODE",
                                         5, budget_totals::rounded_rates_only, false, true, true};
const budget_member SGB_BUDGET_MEMBER = {budget_term_labels::SGB_CELLS,
                                         "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)",
                                         "SGB CELL ", "   RATE ", "SGB CELL",
                                         5, budget_totals::rounded, false, true, false};

namespace {

void print_row(const budget_member& m, int row, int node, float rate, int kstp, int kper) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  std::string_view name = m.label;  // the budget label without its leading blanks
  // For an all-blank label the search returns npos; taking the smaller of that and the size keeps
  // remove_prefix within the view.
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  require_finite_row_figure(name, "RATE OF LIST ROW", row, rate, kper, kstp);
  if (d.UNSTRUCTURED_FLAG != 0) {
    write_formatted(iout, "(1X,A,I6,'    NODE ',I8,A,1PE15.6)", {m.row_word, row, node, m.rate_text, rate});
  } else if (node > d.NODES) {
    // Node numbers above NODES belong to the network and are printed counted from its own start:
    // with NODES 100, node 103 appears as 3. The row number is not printed in this case.
    write_formatted(iout, "(1X,A,I6,'   RATE',1PE15.6)", {m.network_word, node - d.NODES, rate});
  } else {
    const grid_cell c = cell_of_node(node);
    write_formatted(iout, "(1X,A,I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,A,1PE15.6)",
                    {m.row_word, row, c.layer, c.row, c.column, m.rate_text, rate});
  }
}

}  // namespace

// The rate function is called for active rows only, while the optional report function is called
// for every row, with the active flag telling them apart.
void list_budget(const budget_member& m, list_package_state& s, int kstp, int kper, row_rate_function rate,
                 row_report_function report) {
  const auto& d = global_dimensions;
  auto& cells = global_cell_arrays;
  const auto& t = time_discretization;
  const int iout = d.LIST_UNIT;
  const int unit = s.budget_unit;

  // B1.
  const budget_output mode = budget_output_mode(unit);
  // B2.
  const int naux_saved = output_control.AUX_SAVE_FLAG != 0 ? s.auxiliary_count : 0;
  const int cln_unit = cln_access::budget_unit();
  const int cln_nodes = cln_access::node_count();
  const std::span<const std::string> aux_names(s.aux_names);
  // The header is given s.count, inactive rows included, so the loop below must write one entry
  // for each row. It is also written when the list is empty.
  if (mode == budget_output::compact_save) {
    if (m.split_network) {
      SAVE_LIST_BUDGET_SPLIT_CLN(d.UNSTRUCTURED_FLAG, kstp, kper, iout, unit, cln_unit, d.NODES, cln_nodes,
                                 d.NCOL, d.NROW, d.NLAY, s.count, s.row_width, naux_saved, cells.IBOUND.span(),
                                 m.label, aux_names, t.DELT, t.PERTIM, t.TOTIM, s.list.values);
    } else if (d.UNSTRUCTURED_FLAG != 0) {
      UBDSV4U(kstp, kper, m.label, naux_saved, aux_names, unit, d.NEQS, s.count, iout, t.DELT, t.PERTIM,
              t.TOTIM);
    } else {
      UBDSV4(kstp, kper, m.label, naux_saved, aux_names, unit, d.NCOL, d.NROW, d.NLAY, s.count, iout, t.DELT,
             t.PERTIM, t.TOTIM);
    }
  }

  // B3.
  clear_budget_buffer(d.NEQS);
  double rate_in = 0.0, rate_out = 0.0;

  // B4, B5.
  bool heading_printed = false;
  int reported = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const bool active = cells.IBOUND(n) > 0;
    // These zeros are what an inactive row saves to its record and its flow column.
    double q = 0.0;
    float r = 0.0f;
    if (active) {
      q = rate(s, i, n);
      r = static_cast<float>(q);
      if (mode == budget_output::print) {
        // The heading waits for the first active row, so a step without one prints no heading.
        if (!heading_printed) {
          write_formatted(iout, m.heading_format, {m.label, kper, kstp});
          heading_printed = true;
        }
        print_row(m, i, n, r, kstp, kper);
      }
      // Rows sharing a node accumulate: rates of 3 and -1 leave 2 in the buffer, while the totals
      // keep 3 in and 1 out.
      cells.WORK_BUFFER(n) = static_cast<float>(cells.WORK_BUFFER(n) + q);
      if (m.adds_node_balance) cells.NODE_FLOW_BALANCE(n) += q;
      // The direction is taken from the single-precision rate, but the double is summed. Outflow
      // is kept as a positive amount: a rate of -6 adds 6 to rate_out.
      if (r < 0.0f) {
        rate_out -= q;
      } else if (!m.outflow_only) {
        rate_in += q;
      }
    }
    if (mode == budget_output::compact_save) {
      const std::span<const float> row = s.list.row(i);
      if (m.split_network) {
        WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(d.UNSTRUCTURED_FLAG, n, d.NODES, cln_nodes, unit, cln_unit,
                                          s.row_width, m.first_aux_column, naux_saved, r, row,
                                          cells.IBOUND.span(), d.NCOL, d.NROW);
      } else if (d.UNSTRUCTURED_FLAG != 0) {
        WRITE_BUDGET_LIST_ENTRY_NODE_AUX(unit, d.NEQS, n, r, row, s.row_width, naux_saved, m.first_aux_column);
      } else {
        const grid_cell c = cell_of_node(n);
        WRITE_BUDGET_LIST_ENTRY_CELL_AUX(unit, d.NCOL, d.NROW, c.column, c.row, c.layer, r, row, s.row_width,
                                         naux_saved, m.first_aux_column);
      }
    }
    // The last column of the row holds its rate. It is overwritten for inactive rows too, so no
    // rate from an earlier step stays behind.
    s.list(i, s.row_width) = r;
    if (report != nullptr) report(s, i, n, q, active, kstp, kper, reported);
  }

  // B6, B7.
  if (mode == budget_output::array_save && s.count > 0) {
    const std::span<const float> buffer = cells.WORK_BUFFER.span();
    if (d.UNSTRUCTURED_FLAG != 0) {
      // With a split network only the grid nodes go out here and the network nodes follow below;
      // otherwise the array covers all NEQS equations.
      const int values = m.split_network ? d.NODES : d.NEQS;
      UBUDSVU(kstp, kper, m.label, unit, buffer.first(static_cast<std::size_t>(values)), values, iout);
    } else {
      UBUDSV(kstp, kper, m.label, unit, buffer, d.NCOL, d.NROW, d.NLAY, iout);
    }
    // Left out for an unstructured grid without the split, because the array just written already
    // includes the network nodes.
    if (cln_unit > 0 && !(d.UNSTRUCTURED_FLAG != 0 && !m.split_network)) {
      const std::string_view label = m.split_network ? m.label : budget_term_labels::CLN_SGB_CELLS;
      UBUDSVU(kstp, kper, label, cln_unit,
              buffer.subspan(static_cast<std::size_t>(d.NODES), static_cast<std::size_t>(cln_nodes)), cln_nodes,
              iout);
    }
  }

  // B8.
  switch (m.totals) {
    // A table row is added in every case, with zero totals when the list is empty or has no active
    // rows.
    case budget_totals::unrounded:
      add_budget_row(m.label, rate_in, rate_out, rate_in, rate_out);
      break;
    case budget_totals::rounded:
      add_budget_row(m.label, rounded_to_single(rate_in), rounded_to_single(rate_out), rounded_to_single(rate_in), rounded_to_single(rate_out));
      break;
    // Only the first pair of figures is rounded; the second pair keeps the double sums.
    case budget_totals::rounded_rates_only:
      add_budget_row(m.label, rounded_to_single(rate_in), rounded_to_single(rate_out), rate_in, rate_out);
      break;
  }
}

}  // namespace sim
