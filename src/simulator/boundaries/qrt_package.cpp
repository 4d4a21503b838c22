#include "simulator/boundaries/qrt_package.h"

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/wells.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"

namespace sim {

void QRT_ALLOCATE_READ(int input_unit) { return_flow_allocate_read(QRT_MEMBER, qrt_state, input_unit); }

void QRT_READ_PERIOD(int input_unit) {
  if (!qrt_state.list.allocated()) return;
  return_flow_read_period(QRT_MEMBER, qrt_state, input_unit);
}

void QRT_DEALLOCATE() { qrt_state = return_flow_state{}; }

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

qrt_reduction qrt_reduction_at(int n, double h) {
  const int nodes = global_dimensions.NODES;
  double b = 0.0, t = 0.0;
  if (n > nodes) {
    b = cln_access::bottom(n - nodes, "QRT");
    t = cln_access::height(n - nodes, "QRT");
  } else {
    b = global_cell_arrays.BOT(n);
    t = global_cell_arrays.TOP(n) - b;
  }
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

void QRT_FORMULATE() {
  const return_flow_state& s = qrt_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  int k = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const int c = s.return_columns > 0 ? static_cast<int>(s.list(i, 5)) : 0;
    if (cells.IBOUND(n) > 0) {
      const double q = -widen(s.list(i, 4));
      if (s.autoflowreduce == 0) {
        cells.RIGHT_HAND_SIDE(n) -= q;
      } else {
        const double h = cells.HNEW(n);
        const qrt_reduction r = qrt_reduction_at(n, h);
        const double slope = r.step > 0.0 ? (q * r.f2 - q * r.f1) / r.step : 0.0;
        cells.MATRIX_COEFFICIENTS(ia(n)) += slope;
        cells.RIGHT_HAND_SIDE(n) = cells.RIGHT_HAND_SIDE(n) - q * r.f1 + h * slope;
      }
      // The returns are the period's fixed rates: not reduced, no head term.
      for (int j = k; j < k + c; ++j) {
        const int r = s.recipient_nodes[static_cast<std::size_t>(j)];
        if (cells.IBOUND(r) > 0) cells.RIGHT_HAND_SIDE(r) -= widen(s.recipient_flows[static_cast<std::size_t>(j)]);
      }
    }
    if (c > 0) k += c;
  }
}

void QRT_BUDGET(int kstp, int kper) {
  return_flow_state& s = qrt_state;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  const std::string_view label = budget_term_labels::QRT_SINKS;
  const budget_output mode = budget_output_mode(s.budget_unit);
  const bool returns = s.return_columns > 0;
  const int naux = output_control.AUX_SAVE_FLAG != 0 ? s.auxiliary_count : 0;
  const int first_aux = 5 + s.return_columns;
  if (mode == budget_output::compact_save) {
    const int entries = s.count + qrt_recipient_entries(s, s.count);
    if (d.UNSTRUCTURED_FLAG != 0) {
      UBDSV4U(kstp, kper, label, naux, s.aux_names, s.budget_unit, d.NEQS, entries, iout, t.DELT, t.PERTIM, t.TOTIM);
    } else {
      UBDSV4(kstp, kper, label, naux, s.aux_names, s.budget_unit, d.NCOL, d.NROW, d.NLAY, entries, iout, t.DELT,
             t.PERTIM, t.TOTIM);
    }
  }
  if (cells.WORK_BUFFER.size() < static_cast<std::size_t>(d.NEQS)) {
    cells.WORK_BUFFER.allocate(static_cast<std::size_t>(d.NEQS), 0.0f);
  }
  std::fill(cells.WORK_BUFFER.begin(), cells.WORK_BUFFER.begin() + d.NEQS, 0.0f);
  double ratin = 0.0, ratout = 0.0;
  bool heading = false;
  auto entry = [&](int node, float value, std::span<const float> row) {
    if (d.UNSTRUCTURED_FLAG != 0) {
      WRITE_BUDGET_LIST_ENTRY_NODE_AUX(s.budget_unit, d.NEQS, node, value, row, s.row_width, naux, first_aux);
    } else {
      const grid_cell g = cell_of_node(node);
      WRITE_BUDGET_LIST_ENTRY_CELL_AUX(s.budget_unit, d.NCOL, d.NROW, g.column, g.row, g.layer, value, row,
                                       s.row_width, naux, first_aux);
    }
  };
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
      if (!heading) {
        write_formatted(iout, "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)", {label, kper, kstp});
        heading = true;
      }
      const grid_cell g = cell_of_node(n);
      write_formatted(iout, "(1X,'SINK ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   RATE ',1PG15.6)",
                      {i, g.layer, g.row, g.column, to_single(q)});
      for (int j = k; j < k + c; ++j) {
        write_formatted(iout, "(1X,'SINK ',I6,' RETURN:  NODE ',I10,'   RATE ',1PG15.6)",
                        {i, s.recipient_nodes[static_cast<std::size_t>(j)], recipient_flow(j)});
      }
    }
    if (mode == budget_output::compact_save) {
      const std::span<const float> row = s.list.row(i);
      entry(n, to_single(q), row);
      for (int j = k; j < k + c; ++j) entry(s.recipient_nodes[static_cast<std::size_t>(j)], recipient_flow(j), row);
    }
    if (c > 0) k += c;
  }
  if (mode == budget_output::array_save && s.count > 0) {
    if (d.UNSTRUCTURED_FLAG != 0) {
      UBUDSVU(kstp, kper, label, s.budget_unit, cells.WORK_BUFFER.span(), d.NEQS, iout);
    } else {
      UBUDSV(kstp, kper, label, s.budget_unit, cells.WORK_BUFFER.span(), d.NCOL, d.NROW, d.NLAY, iout);
    }
  }
  const double in_rate = rounded_to_single(ratin);
  const double out_rate = rounded_to_single(ratout);
  add_budget_row(label, in_rate, out_rate, in_rate, out_rate);
}

}  // namespace sim
