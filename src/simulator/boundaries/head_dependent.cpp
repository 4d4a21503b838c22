/*
 * Puts three kinds of head-dependent boundary flow into the matrix diagonal and right-hand side,
 * and works out the same flows again as rates for the budget. The formulate functions walk a list
 * state, pass over cells whose IBOUND is not positive, check the row's figures and hand the result
 * to add_terms. The budget functions give list_budget a row-rate function that evaluates the flow
 * at the current HNEW. Both halves state the same law, so a change to one needs the matching
 * change in the other, or the budget no longer agrees with the equations.
 */
#include "simulator/boundaries/head_dependent.h"

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/boundary_ranges.h"
#include "simulator/boundaries/list_budget.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_state.h"

namespace sim {

namespace {

// Adds -coefficient to the diagonal and -term to the right-hand side of n.
inline void add_terms(int node, double coefficient, double term) {
  // An inflow C x (outside head - h) splits into -C on the diagonal and C x outside head, which
  // changes sign when moved to the right-hand side; hence both are subtracted.
  auto& c = global_cell_arrays;
  c.MATRIX_COEFFICIENTS(global_connectivity.IA(node)) -= coefficient;
  c.RIGHT_HAND_SIDE(node) -= term;
}

// Positive means into the cell: conductance 2, boundary head 10 and cell head 7 give 6.
double ghb_row_rate(const list_package_state& s, int row, int node) {
  const double head = static_cast<double>(s.list(row, 4));
  const double c = static_cast<double>(s.list(row, 5));
  return c * (head - global_cell_arrays.HNEW(node));
}

double drn_row_rate(const list_package_state& s, int row, int node) {
  const double elevation = static_cast<double>(s.list(row, 4));
  const double c = static_cast<double>(s.list(row, 5));
  const double h = global_cell_arrays.HNEW(node);
  // Never positive: conductance 2, elevation 5 and head 8 give -6. A head exactly at the elevation
  // gives zero, as in DRN_FORMULATE.
  return h > elevation ? c * (elevation - h) : 0.0;
}

double riv_row_rate(const list_package_state& s, int row, int node) {
  const float stage = s.list(row, 4);
  const float c = s.list(row, 5);
  const float bottom = s.list(row, 6);
  const double h = global_cell_arrays.HNEW(node);
  // Both branches meet at the bottom: with c 2, stage 10 and bottom 6, a head of 8 gives 4, and
  // heads of 6 or 3 give 8.
  if (h > static_cast<double>(bottom)) return static_cast<double>(c * stage) - static_cast<double>(c) * h;
  return static_cast<double>(c * (stage - bottom));
}

}  // namespace

void GHB_FORMULATE() {
  const auto& s = ghb_state;
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (ibound(n) <= 0) continue;
    check_list_row_value("GHB", GHB_COND, s.list(i, 5), i, n, s.origins);
    check_list_row_product("GHB", "COND", s.list(i, 5), "BOUNDARY HEAD", s.list(i, 4), i, n, s.origins);
    const double c = static_cast<double>(s.list(i, 5));
    add_terms(n, c, c * static_cast<double>(s.list(i, 4)));
  }
}

void DRN_FORMULATE() {
  const auto& s = drn_state;
  const auto& cells = global_cell_arrays;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    check_list_row_value("DRN", DRN_COND, s.list(i, 5), i, n, s.origins);
    check_list_row_product("DRN", "COND", s.list(i, 5), "ELEVATION", s.list(i, 4), i, n, s.origins);
    const double elevation = static_cast<double>(s.list(i, 4));
    // Tested after the row checks, so a drain's figures are checked even while it does not flow.
    if (cells.HNEW(n) <= elevation) continue;
    const double c = static_cast<double>(s.list(i, 5));
    add_terms(n, c, c * elevation);
  }
}

void RIV_FORMULATE() {
  const auto& s = riv_state;
  const auto& cells = global_cell_arrays;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    const float stage = s.list(i, 4);
    const float c = s.list(i, 5);
    check_list_row_value("RIV", RIV_COND, c, i, n, s.origins);
    const float bottom = s.list(i, 6);
    check_list_row_product("RIV", "COND", c, "STAGE", stage, i, n, s.origins);
    if (cells.HNEW(n) > static_cast<double>(bottom)) {
      add_terms(n, static_cast<double>(c), static_cast<double>(c * stage));
    } else {
      // Formed only below the bottom: a bottom far below every head is no
      // limit, whatever its size.
      check_list_row_product("RIV", "COND", c, "STAGE MINUS BOTTOM ELEVATION", stage - bottom, i, n, s.origins);
      // The flow no longer depends on the cell's head here, so the diagonal gets nothing and the
      // whole flow goes to the right-hand side.
      add_terms(n, 0.0, static_cast<double>(c * (stage - bottom)));
    }
  }
}

void GHB_BUDGET(int kstp, int kper) { list_budget(GHB_BUDGET_MEMBER, ghb_state, kstp, kper, ghb_row_rate); }
void DRN_BUDGET(int kstp, int kper) { list_budget(DRN_BUDGET_MEMBER, drn_state, kstp, kper, drn_row_rate); }
void RIV_BUDGET(int kstp, int kper) { list_budget(RIV_BUDGET_MEMBER, riv_state, kstp, kper, riv_row_rate); }

}  // namespace sim
