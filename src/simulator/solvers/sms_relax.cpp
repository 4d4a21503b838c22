// Under-relaxation of the heads of an outer iteration that did not converge:
// a per-node delta-bar-delta weight (|NONLINMETH| 1) or one global factor
// from the ratio of successive largest changes (|NONLINMETH| 2). Both keep
// the heads of Richards-type grid nodes and free-surface network nodes from
// falling below their bottoms.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"

namespace sim {

namespace {

// The head that replaces one below the bottom z: 90 percent of the way from
// the previous head to the bottom.
double guarded_head(double previous, double z) {
  return SMS_PREVIOUS_HEAD_WEIGHT * previous + SMS_BOTTOM_WEIGHT * z;
}

// Grid nodes of layers of type 4 below their bottoms, unless CONSTANTCV or
// the RICHARDS option is on; then the network nodes (the network package
// decides which of them the guard applies to).
void guard_bottoms() {
  auto& h = global_cell_arrays.HNEW;
  const auto& hold = sms_controls.HEAD_PREVIOUS_ITERATE;
  if (global_options.CONSTANTCV == 0 && global_options.RICHARDS_FLAG == 0) {
    const auto& laycon = bcf_flow_properties.LAYCON;
    const auto& last = global_connectivity.LAST_NODE_IN_LAYER;
    const auto& bot = global_cell_arrays.BOT;
    for (int k = 1; k <= global_dimensions.NLAY; ++k) {
      if (!laycon.in_range(k) || laycon(k) != 4) continue;
      for (int n = last(k - 1) + 1; n <= last(k); ++n)
        if (h(n) < bot(n)) h(n) = guarded_head(hold(n), bot(n));
    }
  }
  const auto network_guard = sms_package_hooks.cln_bottom_guard;
  if (global_options.CLN_UNIT != 0 && network_guard != nullptr) {
    const int nodes = global_dimensions.NODES;
    for (int n = nodes + 1; n <= global_dimensions.NEQS; ++n) network_guard(n - nodes, hold(n), h(n));
  }
}

void per_node_scheme(int KITER) {
  sms_controls_record& s = sms_controls;
  auto& h = global_cell_arrays.HNEW;
  const auto& hold = s.HEAD_PREVIOUS_ITERATE;
  const bool first = KITER == 1;
  const double momentum = KITER >= SMS_MOMENTUM_FROM_ITERATION ? s.AMOMENTUM : 0.0;

  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    const double change = h(n) - hold(n);
    const double w0 = first ? 1.0 : s.DBD_WEIGHT(n);
    const double c0 = first ? 0.0 : s.DBD_LAST_CHANGE(n);
    double w = c0 * change < 0.0 ? w0 * s.THETA : w0 + s.KAPPA;
    w = std::min(w, 1.0);
    s.DBD_WEIGHT(n) = w;
    double history = change;
    double m = 0.0;
    if (!first) {
      history = (1.0 - s.GAMMA) * change + s.GAMMA * s.DBD_CHANGE_HISTORY(n);
      m = momentum;
    }
    s.DBD_CHANGE_HISTORY(n) = history;
    s.DBD_LAST_CHANGE(n) = change;
    h(n) = hold(n) + w * change + m * history;
  }
  guard_bottoms();
}

void global_scheme(int KITER) {
  sms_controls_record& s = sms_controls;
  auto& h = global_cell_arrays.HNEW;
  const auto& hold = s.HEAD_PREVIOUS_ITERATE;

  double f = 1.0;
  double base = s.MAX_HEAD_CHANGE;
  if (KITER != 1) {
    base = s.PREVIOUS_MAX_HEAD_CHANGE;
    const double denominator = s.PREVIOUS_RELAXATION_FACTOR * base;
    // Nothing to compare with (a previous largest change of 0): undamped.
    if (denominator != 0.0) {
      const double ratio = s.MAX_HEAD_CHANGE / denominator;
      f = ratio >= -1.0 ? (ratio + 3.0) / (std::abs(ratio) + 3.0) : 0.5 / std::abs(ratio);
    }
  }
  s.PREVIOUS_RELAXATION_FACTOR = f;
  s.PREVIOUS_MAX_HEAD_CHANGE = (1.0 - s.GAMMA) * s.MAX_HEAD_CHANGE + s.GAMMA * base;

  if (f < 1.0)
    for (int n = 1; n <= global_dimensions.NEQS; ++n) h(n) = hold(n) + f * (h(n) - hold(n));
  guard_bottoms();
}

}  // namespace

void SMS_UNDER_RELAX(int KITER) {
  switch (std::abs(sms_controls.NONLINMETH)) {
    case 1:
      per_node_scheme(KITER);
      break;
    case 2:
      global_scheme(KITER);
      break;
    default:
      break;
  }
}

}  // namespace sim
