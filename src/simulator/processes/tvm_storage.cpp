// Time-variant materials: the storage terms of cells whose capacities change
// in the step. The flow-property terms apply the end-of-step capacities to
// the whole change of head; these corrections make each such cell's storage
// term the change of its stored volume, from the start-of-step capacities
// and state to the current ones, in the equations and in the budget alike.

#include <algorithm>

#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// One storage-change position as both corrections see it.
struct storage_position {
  int node = 0;
  int layer = 0;
  int type = 0;      // LAYCON of the layer
  bool ss = false;   // the position has an SS record
  bool sy = false;   // the position has an SY record
  double c1 = 0.0, c2 = 0.0, c1_old = 0.0, c2_old = 0.0;
  double top = 0.0, bot = 0.0, h = 0.0, h_old = 0.0;
};

// False when the node is not active.
bool load_position(int p, storage_position& s) {
  const tvm_state_record& t = tvm_state;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int i = t.STORAGE_CHANGE_SS_INDEX(p);
  const int j = t.STORAGE_CHANGE_SY_INDEX(p);
  s.node = i != 0 ? t.SS_CHANGE_CELLS(i) : t.SY_CHANGE_CELLS(j);
  if (global_cell_arrays.IBOUND(s.node) <= 0) return false;
  s.ss = i > 0;
  s.sy = j > 0;
  s.c1 = widen(f.PRIMARY_STORAGE(s.node));
  s.c2 = t.HAS_SECONDARY_STORAGE == 1 ? widen(f.SECONDARY_STORAGE(s.node)) : 0.0;
  s.c1_old = s.ss ? widen(t.PRIMARY_STORAGE_OLD(s.node)) : s.c1;
  s.c2_old = s.sy ? widen(t.SECONDARY_STORAGE_OLD(s.node)) : s.c2;
  const global_cell_arrays_record& c = global_cell_arrays;
  s.top = c.TOP(s.node);
  s.bot = c.BOT(s.node);
  s.h = c.HNEW(s.node);
  s.h_old = c.HEAD_OLD(s.node);
  s.layer = layer_of_node(s.node);
  s.type = f.LAYCON(s.layer);
  return true;
}

bool convertible_storage(int type) { return type == 2 || type == 3; }
bool richards(int type) { return type == 4 || type == 5; }

// Stored volume over DELT at the start of the step of a convertible cell.
double start_volume_rate(const storage_position& s, double delta, double top, double bot,
                         double head_old) {
  if (head_old <= top) return s.c2_old * delta * (head_old - bot);
  return s.c2_old * delta * (top - bot) + s.c1_old * delta * (head_old - top);
}

bool steady_period() {
  const time_discretization_record& time = time_discretization;
  const int k = tvm_state.CURRENT_PERIOD;
  return time.STEADY_STATE_FLAGS.allocated() && time.STEADY_STATE_FLAGS.in_range(k) &&
         time.STEADY_STATE_FLAGS(k) != 0;
}

// The common walk: body(position, 1/DELT) for every active position.
template <class F>
void walk_positions(F&& body) {
  const tvm_state_record& t = tvm_state;
  const double delta = 1.0 / time_discretization.DELT;
  for (int p = 1; p <= t.STORAGE_CHANGE_COUNT; ++p) {
    storage_position s;
    if (load_position(p, s)) body(s, delta);
  }
}

}  // namespace

void TVM_FORMULATE() {
  const tvm_state_record& t = tvm_state;
  // A steady period has no storage terms to correct.
  if (t.STORAGE_CHANGE_COUNT <= 0 || steady_period()) return;
  global_cell_arrays_record& c = global_cell_arrays;
  const model_array<int>& ia = global_connectivity.IA;
  walk_positions([&](const storage_position& s, double delta) {
    const int n = s.node;
    const double top = s.top, bot = s.bot, h = s.h, h_old = s.h_old;
    double& d = c.MATRIX_COEFFICIENTS(ia(n));
    double& r = c.RIGHT_HAND_SIDE(n);
    if (convertible_storage(s.type)) {
      const double rho2 = (h <= top ? s.c2 : s.c1) * delta;
      const double rho1 = (h_old <= top ? s.c2 : s.c1) * delta;
      r += rho1 * (h_old - top) + rho2 * top;
      r -= start_volume_rate(s, delta, top, bot, h_old);
      if (h <= top)
        r -= s.c2 * delta * bot;
      else
        r += s.c2 * delta * (top - bot) - s.c1 * delta * top;
    } else if (richards(s.type)) {
      const double thickness = top - bot;
      double s_plus = 0.0;
      BCF_SATURATED_FRACTION(n, h + RAMP_DELTA, thickness, bot, s_plus, s.layer);
      const double slope = std::max((s_plus - c.CELL_SATURATION(n)) / RAMP_DELTA, widen(1.0e-20f));
      if (s.ss) {
        d -= s.c1 * slope * h_old * delta;
        r += (s.c1 * (c.CELL_SATURATION(n) - slope * h) - s.c1_old * c.CELL_SATURATION_OLD(n)) *
             h_old * delta;
      }
      if (s.sy) r += (s.c2 - s.c2_old) * thickness * c.CELL_SATURATION_OLD(n) * delta;
    } else if (s.ss) {
      r += (s.c1 - s.c1_old) * h_old * delta;
    }
  });
}

void TVM_STORAGE_BUDGET_CORRECTION(int /*time_step*/, int /*period*/, double& rate_in,
                                   double& rate_out) {
  global_cell_arrays_record& c = global_cell_arrays;
  const model_array<int>& ia = global_connectivity.IA;
  walk_positions([&](const storage_position& s, double delta) {
    const int n = s.node;
    const double top = s.top, bot = s.bot, h = s.h, h_old = s.h_old;
    double rate = 0.0;       // what the flow-property budget booked
    double corrected = 0.0;  // the change of stored volume over the step
    if (richards(s.type)) {
      const double thickness = top - bot;
      double sat = 0.0;
      BCF_SATURATED_FRACTION(n, h, thickness, bot, sat, s.layer);
      const double sat_old = c.CELL_SATURATION_OLD(n);
      const double primary = s.c1 * delta * (h_old - h) * sat;
      rate = s.c2 * delta * thickness * (sat_old - sat) + primary;
      // Without an SS record the primary part is the flow-property term
      // itself, as in the equations.
      corrected = delta * thickness * (s.c2_old * sat_old - s.c2 * sat) +
                  (s.ss ? delta * (s.c1_old * sat_old * h_old - s.c1 * sat * h) : primary);
    } else if (convertible_storage(s.type)) {
      const double rho2 = (h <= top ? s.c2 : s.c1) * delta;
      const double rho1 = (h_old <= top ? s.c2 : s.c1) * delta;
      rate = (top - h) * rho2 + rho1 * (h_old - top);
      const double end = h <= top ? (h - bot) * s.c2 * delta
                                  : (top - bot) * s.c2 * delta + (h - top) * s.c1 * delta;
      corrected = start_volume_rate(s, delta, top, bot, h_old) - end;
    } else {
      rate = (h_old - h) * delta * s.c1;
      corrected = (s.c1_old * h_old - s.c1 * h) * delta;
    }
    c.WORK_BUFFER(n) = to_single(corrected);
    c.CONNECTION_FLOW(ia(n)) = -corrected;
    if (rate < 0.0)
      rate_out += rate;
    else
      rate_in -= rate;
    if (corrected < 0.0)
      rate_out -= corrected;
    else
      rate_in += corrected;
  });
}

}  // namespace sim
