#pragma once

// The drain-return package DRT: drains (conductance times the head above the
// drain elevation) of which a proportion of each drained rate enters one
// recipient cell in the same iteration. Its record and input frame are in
// return_flow_lists.h.

#include "simulator/boundaries/return_flow_lists.h"

namespace sim {

inline int& DRT_BUDGET_UNIT() { return drt_state.budget_unit; }
inline int& DRT_COUNT() { return drt_state.count; }
inline int& MXADRT() { return drt_state.max_active; }
inline int& DRT_RETURN_COLUMNS() { return drt_state.return_columns; }
inline int& DRT_RETURN_COUNT() { return drt_state.return_count; }

void DRT_ALLOCATE_READ(int input_unit);
void DRT_READ_PERIOD(int input_unit);
void DRT_FORMULATE();
void DRT_BUDGET(int kstp, int kper);
// Releases everything; after allocate-and-read alone, and twice, too.
void DRT_DEALLOCATE();

}  // namespace sim
