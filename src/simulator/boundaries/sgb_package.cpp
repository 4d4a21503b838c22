#include "simulator/boundaries/sgb_package.h"

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/list_budget.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"

namespace sim {

namespace {

int layer_of(int n) {
  const auto& last = global_connectivity.LAST_NODE_IN_LAYER;
  int k = 1;
  while (k < global_dimensions.NLAY && n > last(k)) ++k;
  return k;
}

// The relative permeability the flow package left for node n in this outer
// iteration; 1.0 where it keeps none (no Richards layer, no network).
double node_relative_permeability(int n) {
  const auto& kr = global_cell_arrays.NODE_RELATIVE_PERMEABILITY;
  return kr.in_range(n) ? kr(n) : 1.0;
}

double sgb_row_rate(const list_package_state& s, int row, int node) {
  return sgb_flow(node, widen(s.list(row, 4)), global_cell_arrays.HNEW(node));
}

}  // namespace

double sgb_flow(int n, double gradient, double head) {
  const int nodes = global_dimensions.NODES;
  if (n > nodes) {
    const int m = n - nodes;
    const double s = cln_access::saturated_fraction(m, head);
    return cln_access::flow_factor(m, head, s) * gradient;
  }
  const auto& cells = global_cell_arrays;
  const int layer = layer_of(n);
  double saturation = 0.0;
  BCF_SATURATED_FRACTION(n, head, cells.TOP(n) - cells.BOT(n), cells.BOT(n), saturation, layer);
  // Layer types other than the Richards types have no relative permeability
  // of their own: the flow package holds 1.0 for them.
  double kr = 1.0;
  BCF_RELATIVE_PERMEABILITY(n, saturation, kr, layer);
  return kr * gradient * widen(bcf_flow_properties.HK(n));
}

void SGB_FORMULATE() {
  const auto& s = sgb_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  const int nodes = global_dimensions.NODES;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (cells.IBOUND(n) <= 0) continue;
    const double g = widen(s.list(i, 4));
    const double hd = cells.HNEW(n) + SINGLE_1E_6;
    const double f0 = n > nodes ? node_relative_permeability(n) * g
                                : widen(bcf_flow_properties.HK(n)) * g * node_relative_permeability(n);
    const double f1 = sgb_flow(n, g, hd);
    const double d = (f1 - f0) / SINGLE_1E_6;
    cells.MATRIX_COEFFICIENTS(ia(n)) += d;
    cells.RIGHT_HAND_SIDE(n) = cells.RIGHT_HAND_SIDE(n) - f0 + hd * d;
  }
}

void SGB_BUDGET(int kstp, int kper) { list_budget(SGB_BUDGET_MEMBER, sgb_state, kstp, kper, sgb_row_rate); }

}  // namespace sim
