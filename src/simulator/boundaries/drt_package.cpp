#include "simulator/boundaries/drt_package.h"

#include <algorithm>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"

namespace sim {

void DRT_ALLOCATE_READ(int input_unit) { return_flow_allocate_read(DRT_MEMBER, drt_state, input_unit); }

void DRT_READ_PERIOD(int input_unit) {
  if (!drt_state.list.allocated()) return;
  return_flow_read_period(DRT_MEMBER, drt_state, input_unit);
}

void DRT_DEALLOCATE() { drt_state = return_flow_state{}; }

void DRT_FORMULATE() {
  const return_flow_state& s = drt_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    const double h = cells.HNEW(n);
    const double e = widen(s.list(i, 4));
    const double c = widen(s.list(i, 5));
    if (h <= e) continue;
    cells.MATRIX_COEFFICIENTS(ia(n)) -= c;
    cells.RIGHT_HAND_SIDE(n) -= c * e;
    if (s.return_columns > 0) {
      // The return is a known source from the last iterate's head.
      const int r = static_cast<int>(s.list(i, 6));
      if (r != 0 && cells.IBOUND(r) > 0) cells.RIGHT_HAND_SIDE(r) -= widen(s.list(i, 9)) * (h - e) * c;
    }
  }
}

void DRT_BUDGET(int kstp, int kper) {
  return_flow_state& s = drt_state;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  const std::string_view label = budget_term_labels::DRT_DRAINS;
  const budget_output mode = budget_output_mode(s.budget_unit);
  const bool returns = s.return_columns > 0;
  const int naux = output_control.AUX_SAVE_FLAG != 0 ? s.auxiliary_count : 0;
  const int first_aux = 6 + s.return_columns;
  if (mode == budget_output::compact_save) {
    const int entries = s.count + s.return_count;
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
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const int r = returns ? static_cast<int>(s.list(i, 6)) : 0;
    const int a = r > 0 && cells.IBOUND(r) > 0 ? r : 0;
    float ret = 0.0f;
    float q = 0.0f;
    const bool active = cells.IBOUND(n) > 0;
    const float e = s.list(i, 4);
    const float c = s.list(i, 5);
    if (active && cells.HNEW(n) > widen(e)) {
      const double drained = cells.HNEW(n) * widen(c) - widen(e * c);
      q = to_single(-drained);
      ratout += drained;
      if (a != 0) {
        const double p = widen(s.list(i, 9));
        ret = to_single(p * drained);
        ratin += p * drained;
      }
    }
    if (mode == budget_output::print && active) {
      if (!heading) {
        write_formatted(iout, "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)", {label, kper, kstp});
        heading = true;
      }
      const grid_cell g = cell_of_node(n);
      write_formatted(iout, "(1X,'DRAIN ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   RATE ',1PG15.6)",
                      {i, g.layer, g.row, g.column, q});
      if (a != 0) write_formatted(iout, "(1X,'DRAIN ',I6,' RETURN:  NODE ',I10,'   RATE ',1PG15.6)", {i, a, ret});
    }
    if (active) {
      cells.WORK_BUFFER(n) += q;
      cells.NODE_FLOW_BALANCE(n) += widen(q);
      if (a > 0) {
        cells.WORK_BUFFER(a) += ret;
        cells.NODE_FLOW_BALANCE(a) += widen(ret);
      }
    }
    if (mode == budget_output::compact_save) {
      const std::span<const float> row = s.list.row(i);
      entry(n, q, row);
      if (r > 0) entry(r, ret, row);
    }
    s.list(i, s.row_width) = q;
    s.list(i, s.row_width - 1) = ret;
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
