#pragma once

// What the lake formulate and budget steps share besides the seepage and
// the runoff (LAK_SPECIFIED_RUNOFF): the active cell that takes a vertical
// interface's water, the lakebed of an interface and the steady-state test
// of a period.

#include <cmath>
#include <string_view>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_state.h"

namespace sim::lak_step {

inline double uzf_runoff(const lak_state_record& s, int lake, int uzf_unit) {
  return uzf_unit > 0 ? static_cast<double>(s.LAK_UZF_RUNOFF(lake)) : 0.0;
}

// Nodes in each layer (every layer of a grid with lakes has as many).
inline int nodes_per_layer() { return global_connectivity.LAST_NODE_IN_LAYER(1); }

// The cell a vertical interface at node n drains into: the first of n, n + P,
// ... with IBOUND above 0, else the bottom-layer node of the column.
inline int active_node_below(int n) {
  const int p = nodes_per_layer();
  const int nodes = global_dimensions.NODES;
  const auto& ibound = global_cell_arrays.IBOUND;
  int m = n;
  while (ibound(m) <= 0 && m + p <= nodes) m += p;
  return m;
}

// Lakebed bottom of a vertical interface at node n of layer k: the top of
// the cell beneath the lake (its bottom in layer 1).
inline double lakebed_bottom(int n, int k) {
  const auto& c = global_cell_arrays;
  return k == 1 ? c.BOT(n) : c.TOP(n);
}

inline bool steady_period(int period) {
  const auto& f = time_discretization.STEADY_STATE_FLAGS;
  return f.in_range(period) && f(period) == 1;
}

// Time weight of the lake stage in a period: 1 when steady, THETA below 0.5
// (by more than the closure) becomes 0.
inline double time_weight(const lak_state_record& s, bool steady) {
  double theta = steady ? 1.0 : static_cast<double>(s.THETA);
  if (theta - 0.5 < -1.0e-9) theta = 0.0;
  return theta;
}

// Every figure of a lake table, listing or gage line passes here before it
// is written: one that is not a finite number stops the run naming the
// figure, its lake (or interface, `what` saying which), the period and the
// step. One comparison when it is finite; the name is made only for a stop.
void stop_lake_figure(double value, std::string_view figure, std::string_view what, int number,
                                   int period, int step);
inline void lake_figure(double value, std::string_view figure, int lake, int period, int step) {
  if (!std::isfinite(value)) stop_lake_figure(value, figure, "LAKE", lake, period, step);
}

inline constexpr double PERTURBATION = 1.0e-5;
inline constexpr double CLOSURE = 1.0e-9;
inline constexpr double STEADY_AVAILABLE = 1.0e10;

}  // namespace sim::lak_step
