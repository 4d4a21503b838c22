/*
 * Applies sinks that take water out of cells and return part of it to recipient cells. The work
 * runs on the shared qrt_state: qrt_distribute_return_flows fixes the return rates, QRT_FORMULATE
 * adds sinks and returns to the equations, and QRT_BUDGET adds up the same flows for output. The
 * recipients of successive sinks lie one after another in a single array, so each routine keeps a
 * running offset k beside the row number. The rates must be distributed before the other two use
 * them.
 */
#include "simulator/boundaries/qrt_package.h"

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/wells.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"

namespace sim {

void QRT_ALLOCATE_READ(int input_unit) { return_flow_allocate_read(QRT_MEMBER, qrt_state, input_unit); }

void QRT_READ_PERIOD(int input_unit) {
  return_flow_read_period(QRT_MEMBER, qrt_state, input_unit);
}

void QRT_DEALLOCATE() { qrt_state = return_flow_state{}; }

// Works in two passes: the first sums the active recipient area of each sink, the second shares
// the rate by it. Column 4 holds the rate, 5 the number of recipients, 6 the returned proportion.
// With rate 10, proportion 0.5 and active areas 100 and 300, the factor is 0.5 / 400 = 0.00125 and
// the returns are 1.25 and 3.75. If the second cell is inactive, the first gets the whole 5.
void qrt_distribute_return_flows(return_flow_state& s) {
  const auto& cells = global_cell_arrays;
  int k = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int c = static_cast<int>(s.list(i, 5));
    float area = 0.0f;
    if (c > 0) {
      for (int j = k; j < k + c; ++j) {
        const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
        if (cells.IBOUND(r) > 0) area = to_single(widen(area) + cells.AREA(r));
      }
      // The offset moves past inactive recipients as well, since they keep their places in the
      // array.
      k += c;
    }
    s.active_recipient_area[static_cast<std::size_t>(i - 1)] = area;
  }
  k = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int c = static_cast<int>(s.list(i, 5));
    if (c <= 0) continue;
    const float area = s.active_recipient_area[static_cast<std::size_t>(i - 1)];
    // With every recipient inactive nothing is returned (and nothing divided).
    const float factor = area > 0.0f ? s.list(i, 6) / area : 0.0f;
    const double sink = widen(s.list(i, 4));
    for (int j = k; j < k + c; ++j) {
      const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
      // An inactive recipient gets no flow, so that none acts if it rewets
      // later in the period.
      s.recipient_flows[static_cast<std::size_t>(j)] =
          cells.IBOUND(r) > 0 && area > 0.0f ? to_single(sink * widen(factor) * cells.AREA(r)) : 0.0f;
    }
    k += c;
  }
}

// Gives the reduction at the head and at a slightly higher one, from which the caller forms a
// slope. Nodes numbered above NODES are looked up through cln_access, after subtracting the number
// of grid nodes.
qrt_reduction qrt_reduction_at(int n, double h) {
  const int nodes = global_dimensions.NODES;
  double b = 0.0, t = 0.0;
  if (n > nodes) {
    b = cln_access::bottom(n - nodes);
    t = cln_access::height(n - nodes);
  } else {
    b = global_cell_arrays.BOT(n);
    t = global_cell_arrays.TOP(n) - b;
  }
  // The interval is about 1 percent of the cell height, but at most 1 length unit. A height of 50
  // gives 0.5 and a step of 0.005; a head 0.25 above the bottom is then evaluated at ratios 0.5
  // and 0.51.
  const double d = std::min(SINGLE_0_01 * t, 1.0);
  qrt_reduction r;
  if (d <= 0.0) {
    // No interval to reduce over: the full rate above the bottom, none at
    // or below it, and no derivative.
    r.f1 = r.f2 = h > b ? 1.0 : 0.0;
    return r;
  }
  r.step = SINGLE_0_01 * d;
  SMOOTH_STEP_CUBIC((h - b) / d, r.f1);
  SMOOTH_STEP_CUBIC((h - b + r.step) / d, r.f2);
  return r;
}

// Adds each active sink and its returns to the equations. A sink in an inactive cell returns
// nothing either.
void QRT_FORMULATE() {
  const return_flow_state& s = qrt_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  int k = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const int c = s.return_columns > 0 ? static_cast<int>(s.list(i, 5)) : 0;
    if (cells.IBOUND(n) > 0) {
      // From here on q is negative for water leaving the cell, so subtracting it raises the
      // right-hand side.
      const double q = -widen(s.list(i, 4));
      if (s.autoflowreduce == 0) {
        cells.RIGHT_HAND_SIDE(n) -= q;
      } else {
        const double h = cells.HNEW(n);
        const qrt_reduction r = qrt_reduction_at(n, h);
        // A step of 0 marks a cell without a reduction interval; the test avoids dividing by it.
        const double slope = r.step > 0.0 ? (q * r.f2 - q * r.f1) / r.step : 0.0;
        // The reduced flow is linearised about the current head. With q = -10, f1 = 0.5, f2 =
        // 0.515 and step 0.005 the slope is -30. It goes on the diagonal, and slope times head
        // goes on the right-hand side, so the two cancel once the head stops changing and the
        // reduced rate of 5 remains.
        cells.MATRIX_COEFFICIENTS(ia(n)) += slope;
        cells.RIGHT_HAND_SIDE(n) = cells.RIGHT_HAND_SIDE(n) - q * r.f1 + h * slope;
      }
      // The returns are the period's fixed rates: not reduced, no head term.
      for (int j = k; j < k + c; ++j) {
        const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
        if (cells.IBOUND(r) > 0) cells.RIGHT_HAND_SIDE(r) -= widen(s.recipient_flows[static_cast<std::size_t>(j)]);
      }
    }
    // Stands outside the test for an active sink: skipping an inactive sink's recipients here
    // would give them to the next sink.
    if (c > 0) k += c;
  }
}

// Recomputes the flows at the final heads and adds them to the node balances and the totals. The
// sinks count towards ratout and the returns towards ratin, so water that is handed back appears
// in both.
void QRT_BUDGET(int kstp, int kper) {
  return_flow_state& s = qrt_state;
  auto& cells = global_cell_arrays;
  const int iout = global_dimensions.LIST_UNIT;
  // The last argument counts one entry per sink plus the recipients' entries; the compact branch
  // below has to write just as many.
  return_flow_budget budget(s, budget_term_labels::QRT_SINKS, kstp, kper, 5 + s.return_columns,
                                  s.count + qrt_recipient_entries(s, s.count));
  const budget_output mode = budget.mode;
  const bool returns = s.return_columns > 0;
  double ratin = 0.0, ratout = 0.0;
  int k = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const int c = returns ? static_cast<int>(s.list(i, 5)) : 0;
    const bool active = cells.IBOUND(n) > 0;
    double q = 0.0;
    if (active) {
      q = -widen(s.list(i, 4));
      if (s.autoflowreduce == 1) q *= qrt_reduction_at(n, cells.HNEW(n)).f1;
      cells.WORK_BUFFER(n) = to_single(widen(cells.WORK_BUFFER(n)) + q);
      cells.NODE_FLOW_BALANCE(n) += q;
      // Stored with the sign of the input rate, so a positive value is water removed, after any
      // reduction.
      s.list(i, s.row_width) = to_single(-q);
      ratout -= q;
    }
    // The recipients' flows of this step.
    auto recipient_flow = [&](int j) -> float {
      const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
      return active && cells.IBOUND(r) > 0 ? s.recipient_flows[static_cast<std::size_t>(j)] : 0.0f;
    };
    for (int j = k; active && j < k + c; ++j) {
      const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
      const float f = recipient_flow(j);
      if (cells.IBOUND(r) <= 0) continue;
      cells.WORK_BUFFER(r) += f;
      cells.NODE_FLOW_BALANCE(r) += widen(f);
      ratin += widen(f);
    }
    if (mode == budget_output::print && active) {
      budget.print_heading();
      // Checked before the row is written, so a rate that is not finite is caught with its sink
      // number, period and step.
      require_finite_row_figure("QRT", "RATE OF SINK", i, q, kper, kstp);
      const grid_cell g = cell_of_node(n);
      write_formatted(iout, "(1X,'SINK ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   RATE ',1PG15.6)",
                      {i, g.layer, g.row, g.column, to_single(q)});
      for (int j = k; j < k + c; ++j) {
        require_finite_row_figure("QRT", "RETURN RATE OF SINK", i, recipient_flow(j), kper, kstp);
        write_formatted(iout, "(1X,'SINK ',I6,' RETURN:  NODE ',I10,'   RATE ',1PG15.6)",
                        {i, s.recipient_nodes[static_cast<std::size_t>(j)], recipient_flow(j)});
      }
    }
    // Inactive sinks and recipients are written too, with a flow of 0, so the number of entries
    // does not depend on which cells are active.
    if (mode == budget_output::compact_save) {
      const std::span<const float> row = s.list.row(i);
      budget.entry(n, to_single(q), row);
      for (int j = k; j < k + c; ++j) {
        budget.entry(s.recipient_nodes[static_cast<std::size_t>(j)], recipient_flow(j), row);
      }
    }
    if (c > 0) k += c;
  }
  // The totals are complete only after the last sink, so the budget is closed outside the loop.
  budget.finish(ratin, ratout);
}

}  // namespace sim
