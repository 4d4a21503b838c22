#pragma once

// One reach's flow balance as the formulate step evaluates it: inflow,
// depth, width, leakage and outflow against a given head. Shared by the
// formulate step and its tests.

#include "simulator/streams/sfr_state.h"

namespace sim::sfr_detail {

// What the evaluation reads of one reach besides sfr_state.
struct reach_input {
  int reach = 0, segment = 0, reach_in_segment = 0, icalc = 0, node = 0;
  double inflow = 0.0;  // Q_in
  double head = 0.0;    // h at the node (the second Newton pass: h + increment)
  double head_old = 0.0;
  bool steady = true, lake_active = false, routed = false, first_step_of_run = false;
  bool has_unsat = false;
  double dt = 0.0;            // sub-step length
  double old_outflow = 0.0;   // routing start values of the sub-step
  double old_inflow = 0.0;
  int outer_iteration = 1;
  int period = 1, step = 1;  // named by a stop
};

// What one evaluation leaves (pass 1 stores it in the state).
struct reach_result {
  double outflow = 0.0, inflow = 0.0, leakage = 0.0, stage = 0.0, depth = 0.0, width = 0.0,
         perimeter = 0.0, conductance = 0.0, available = 0.0, mid_flow = 0.0;
  bool routed = false, below_bottom = false;
  // A reach whose losses outrun its water and whose bed takes water from
  // the aquifer: its term is head-dependent.
  bool gains = false;
  double unsat_recharge = 0.0;  // the fixed-recharge part of the exchange
};

// Evaluates reach `in` once (steps of the formulate step up to the outflow).
void evaluate_reach(const reach_input& in, int pass, reach_result& out);

// The flow-equation terms of a reach from its averaged leakage q_m, its
// fixed recharge r_b, the mean stage and the conductance: the additions to
// the right-hand side and the diagonal.
void reach_terms(const reach_input& in, const reach_result& res, double averaged_leakage, double fixed_recharge,
                 double mean_stage, double conductance, double& rhs, double& diagonal);

}  // namespace sim::sfr_detail
