#pragma once

// The sink-return package QRT: sinks that remove water at given rates (with
// an optional smooth reduction as the head nears the cell bottom) and hand a
// proportion of each rate to recipient cells, shared by their areas. Its
// record and input frame are in return_flow_lists.h.

#include "simulator/boundaries/return_flow_lists.h"

namespace sim {

inline int& QRT_BUDGET_UNIT() { return qrt_state.budget_unit; }
inline int& QRT_COUNT() { return qrt_state.count; }
inline int& MXAQRT() { return qrt_state.max_active; }
inline int& MXRTCELLS() { return qrt_state.max_recipients; }

void QRT_ALLOCATE_READ(int input_unit);
void QRT_READ_PERIOD(int input_unit);
void QRT_FORMULATE();
void QRT_BUDGET(int kstp, int kper);
// Releases everything; after allocate-and-read alone, and twice, too.
void QRT_DEALLOCATE();

// Shares each active row's returned rate p x SinkQ among its recipients that
// are active now, in proportion to their areas (once per stress period).
void qrt_distribute_return_flows(return_flow_state& s);

// The reduction factor of a sink at head h on node n and its forward
// difference slope factor: f1, and f2 at h + 1 percent of the interval.
struct qrt_reduction {
  double f1 = 1.0, f2 = 1.0, step = 0.0;  // step: the head difference of f2
};
qrt_reduction qrt_reduction_at(int node, double head);

}  // namespace sim
