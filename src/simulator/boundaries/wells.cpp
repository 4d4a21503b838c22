/*
 * Adds the listed well rates to the flow equations and gives the budget the matching rates. The
 * formulate step subtracts each rate from the right-hand side, and a withdrawal under reduction
 * also puts its head derivative on the matrix diagonal. The budget step hands the list frame two
 * callbacks, one recomputing the rate at the current head and one writing the reduced wells. Both
 * steps share one cubic reduction curve, so they agree at the same head.
 */
#include "simulator/boundaries/wells.h"

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/list_budget.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"

namespace sim {

void SMOOTH_STEP_CUBIC(const double& x, double& y) {
  if (x <= 0.0) {
    y = 0.0;
  } else if (x < 1.0) {
    // Value and slope both meet the flat pieces at 0 and 1, so the curve has no kink there; x =
    // 0.5 gives 0.75 - 0.125 - 0.125 = 0.5.
    y = 3.0 * x * x - x * x * x - x * x * x;
  } else {
    y = 1.0;
  }
}

namespace {

struct node_column {
  double bottom = 0.0;
  double thickness = 0.0;
};

node_column column_of(int n) {
  const int nodes = global_dimensions.NODES;
  // Nodes past NODES belong to the linear network, whose own tables count from 1.
  if (n > nodes) {
    return {cln_access::bottom(n - nodes), cln_access::height(n - nodes)};
  }
  const auto& c = global_cell_arrays;
  return {c.BOT(n), c.TOP(n) - c.BOT(n)};
}

// The step shifts the head for a difference quotient. Callers must handle zero thickness first,
// since d is a divisor.
double reduction(double head, const node_column& col, double step) {
  const double d = SINGLE_0_01 * col.thickness;
  double y = 0.0;
  const double x = (head - col.bottom + step) / d;
  SMOOTH_STEP_CUBIC(x, y);
  return y;
}

bool reduced(const list_package_state& s, double q) { return s.autoflowreduce == 1 && q < 0.0; }

double well_rate(const list_package_state& s, int row, int node) {
  const double q = widen(s.list(row, 4));
  if (!reduced(s, q)) return q;
  return q * well_reduction_factor(node, global_cell_arrays.HNEW(node));
}

void report_reduced(const list_package_state& s, int row, int node, double rate, bool active, int kstp,
                    int kper, int& reported) {
  const int unit = s.reduction_unit;
  if (s.autoflowreduce <= 0 || unit <= 0) return;
  const float q = s.list(row, 4);
  const float r = active ? static_cast<float>(rate) : 0.0f;
  // Withdrawals are negative, so r > q means less was pumped than asked: -50 > -100 is reported,
  // and so is an inactive well, whose r is 0.
  if (!(r > q)) return;
  const auto& d = global_dimensions;
  const bool network = d.UNSTRUCTURED_FLAG == 0 && node > d.NODES;
  if (reported == 0) {
    write_formatted(unit, "(/,' WELLS WITH REDUCED PUMPING FOR STRESS PERIOD ',I5,' TIME STEP ',I5)", {kper, kstp});
    const char* tail = "        GW_HEAD       CELL_BOT";
    if (d.UNSTRUCTURED_FLAG != 0) {
      write_formatted(unit, "(A,A)", {"WELL.NO  NODE         APPL.Q          ACT.Q", tail});
    } else if (network) {
      write_formatted(unit, "(A,A)", {"WELL.NO  CLN NODE     APPL.Q          ACT.Q", tail});
    } else {
      write_formatted(unit, "(A,A)", {"WELL.NO   LAY   ROW   COL         APPL.Q          ACT.Q", tail});
    }
  }
  ++reported;
  const double head = global_cell_arrays.HNEW(node);
  const double bottom = column_of(node).bottom;
  require_finite_row_figure("WEL", "ACTUAL RATE OF REDUCED WELL", row, r, kper, kstp);
  require_finite_row_figure("WEL", "HEAD OF REDUCED WELL", row, head, kper, kstp);
  if (d.UNSTRUCTURED_FLAG != 0 || network) {
    const int number = network ? node - d.NODES : node;
    write_formatted(unit, "(I7,1X,I9,1P,4E15.6)", {row, number, q, r, head, bottom});
  } else {
    const grid_cell c = cell_of_node(node);
    write_formatted(unit, "(I7,3I6,1P,4E15.6)", {row, c.layer, c.row, c.column, q, r, head, bottom});
  }
}

}  // namespace

double well_reduction_factor(int node, double head) {
  const node_column col = column_of(node);
  if (col.thickness == 0.0) return head > col.bottom ? 1.0 : 0.0;
  return reduction(head, col, 0.0);
}

void WEL_FORMULATE() {
  const auto& s = wel_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    const double q = widen(s.list(i, 4));
    if (!reduced(s, q)) {
      cells.RIGHT_HAND_SIDE(n) -= q;
      continue;
    }
    const double h = cells.HNEW(n);
    const node_column col = column_of(n);
    if (col.thickness == 0.0) {
      // No interval to reduce over: the full rate above the bottom, none at
      // or below it, and no derivative.
      cells.RIGHT_HAND_SIDE(n) -= (h > col.bottom ? 1.0 : 0.0) * q;
      continue;
    }
    const double step = SINGLE_0_01 * (SINGLE_0_01 * col.thickness);
    const double y0 = reduction(h, col, 0.0);
    const double y1 = reduction(h, col, step);
    // With thickness 10, head 0.05 above the bottom and q = -100, y0 is about 0.5 and y1 0.515 at
    // a step of 0.001, so e is about -1500.
    const double e = (q * y1 - y0 * q) / step;
    // Near h the rate is y0 * q + e * (head - h): the factor of the unknown head goes to the
    // diagonal, the rest, sign reversed, to the right-hand side.
    cells.MATRIX_COEFFICIENTS(ia(n)) += e;
    cells.RIGHT_HAND_SIDE(n) = cells.RIGHT_HAND_SIDE(n) - y0 * q + h * e;
  }
}

void WEL_BUDGET(int kstp, int kper) {
  list_budget(WEL_BUDGET_MEMBER, wel_state, kstp, kper, well_rate, report_reduced);
}

}  // namespace sim
