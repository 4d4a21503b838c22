/*
 * Applies drains that pass part of their water to another cell. The list and its reading are
 * shared return-flow code, and this code adds the equations and the budget. DRT_FORMULATE works
 * from the head of the current iterate, while DRT_BUDGET computes the rates again from the heads
 * it finds and leaves them in the last two columns of each list row.
 */
#include "simulator/boundaries/drt_package.h"

#include <cmath>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/boundary_ranges.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

void DRT_ALLOCATE_READ(int input_unit) { return_flow_allocate_read(DRT_MEMBER, drt_state, input_unit); }

void DRT_READ_PERIOD(int input_unit) {
  return_flow_read_period(DRT_MEMBER, drt_state, input_unit);
}

void DRT_DEALLOCATE() { drt_state = return_flow_state{}; }

// The outflow c * (h - e) is split into a part that goes with the unknown head, on the diagonal,
// and a known part on the right-hand side. With c = 2, e = 10 and h = 15 the diagonal gets -2 and
// the right-hand side -20, an outflow of 10; a proportion of 0.5 lowers the recipient's right-hand
// side by 5.
void DRT_FORMULATE() {
  const return_flow_state& s = drt_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    // Both checks come before the head is compared with the elevation, so a bad value stops the
    // run even while the drain is dry.
    check_list_row_value("DRT", DRT_COND, s.list(i, 5), i, n, s.origins);
    check_list_row_product("DRT", "COND", s.list(i, 5), "ELEVATION", s.list(i, 4), i, n, s.origins);
    const double h = cells.HNEW(n);
    const double e = widen(s.list(i, 4));
    const double c = widen(s.list(i, 5));
    if (h <= e) continue;
    cells.MATRIX_COEFFICIENTS(ia(n)) -= c;
    cells.RIGHT_HAND_SIDE(n) -= c * e;
    if (s.return_columns > 0) {
      // The return is a known source from the last iterate's head.
      const int r = static_cast<int>(s.list(i, 6));
      // Zero means no recipient and must be ruled out before IBOUND is indexed. An inactive
      // recipient gets nothing, while the drain still loses its full rate.
      if (r != 0 && cells.IBOUND(r) > 0) cells.RIGHT_HAND_SIDE(r) -= widen(s.list(i, 9)) * (h - e) * c;
    }
  }
}

void DRT_BUDGET(int kstp, int kper) {
  return_flow_state& s = drt_state;
  auto& cells = global_cell_arrays;
  const int iout = global_dimensions.LIST_UNIT;
  return_flow_budget budget(s, budget_term_labels::DRT_DRAINS, kstp, kper, 6 + s.return_columns, s.count + s.return_count);
  const budget_output mode = budget.mode;
  const bool returns = s.return_columns > 0;
  double ratin = 0.0, ratout = 0.0;
  // A running drain's elevation times its conductance is rounded to single
  // precision here, while its equation holds that product in double: the
  // rounding moves the drained rate and, by the proportion, its return. The
  // product of two single-precision values is exact in double, so the
  // rounding is known as it is.
  double single_roundings = 0.0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    const int r = returns ? static_cast<int>(s.list(i, 6)) : 0;
    // r is the recipient as listed, a the same node only while it is active; rates are returned to
    // a, and r serves the saved entries.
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
      double share = 1.0;
      if (a != 0) {
        const double p = widen(s.list(i, 9));
        ret = to_single(p * drained);
        ratin += p * drained;
        // The rounding counts once for the drained rate and again by the proportion for the
        // return, so a proportion of 0.5 weighs it 1.5 times.
        share += std::fabs(p);
      }
      single_roundings += share * std::fabs(widen(e * c) - widen(e) * widen(c));
    }
    if (mode == budget_output::print && active) {
      budget.print_heading();
      require_finite_row_figure("DRT", "RATE OF DRAIN", i, q, kper, kstp);
      require_finite_row_figure("DRT", "RETURN RATE OF DRAIN", i, ret, kper, kstp);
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
    // Entries are made for inactive drains and inactive recipients too, with a rate of 0, so their
    // number depends on the list and not on heads or IBOUND.
    if (mode == budget_output::compact_save) {
      const std::span<const float> row = s.list.row(i);
      budget.entry(n, q, row);
      if (r > 0) budget.entry(r, ret, row);
    }
    // The last column keeps the drained rate, negative as an outflow, and the one before it the
    // returned rate.
    s.list(i, s.row_width) = q;
    s.list(i, s.row_width - 1) = ret;
  }
  add_flow_round_off(single_roundings);
  budget.finish(ratin, ratout);
}

}  // namespace sim
