#pragma once

// Time-variant materials: per stress period a block of new values of HK, VKA,
// specific storage (held as PRIMARY_STORAGE) and specific yield (held as
// SECONDARY_STORAGE) for chosen nodes. Within a period a changed value moves
// from what it was when the block was read to the record's value, linearly or
// logarithmically in time, or holds and jumps at the period's end (step
// mode). HK and VKA changes rebuild the stored conductances; storage changes
// correct the storage terms so that the stored volume stays consistent.
//
// One process-wide record, like the flow-property record. All counts start
// at 0 and every array unallocated, so the releases do nothing for a package
// that never ran (the tracker's loader releases it without reading it).

#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/core/value_ranges.h"

namespace sim {

// The ranges of the records' values, checked where a record's value enters
// an equation: HK in a node that takes part in the flow (IBOUND not 0, or
// able to wet), SS and SY where the node's head is solved (IBOUND above 0,
// or able to wet), SY only in a layer whose storage holds it (types 2 to
// 5), DDFTR where an immobile domain exchanges water in a transient period.
// Conductivities, storage and transfer rates are 0 or more (a negative one
// would turn the flow or the storage against the heads), a specific yield
// from 0 to 1 (a share of the cell's volume). VKA has no range: a value not
// above 0 (as a conductivity) or not above 1.0E-20 (as the ratio of HK to
// the vertical conductivity) closes the vertical connection. The modes'
// values carry their own meanings (below 0 step, 0 linear, above 0 a
// logarithm's base) and have no range. A value out of range at a node that
// a transient boundary array may turn on later is kept until it does
// (value_ranges.h); a record that sets a node's HK, SS or SY anew forgets
// the value kept for it, which is then never used. An SS or SY record that
// times the cell's size is no number stops at its line wherever the node
// takes part, as the flow package's storage does.
inline constexpr value_rule TVM_HK{"HK", value_range::zero_or_more};
inline constexpr value_rule TVM_SS{"SS", value_range::zero_or_more};
inline constexpr value_rule TVM_SY{"SY", value_range::zero_to_one};
inline constexpr value_rule TVM_DDFTR{"DDFTR", value_range::zero_or_more};

struct tvm_state_record {
  int TVM_PRINT_LEVEL = 0;
  float TVMLOGBASEHK = 0.0f;   // < 0 step, 0 linear, > 0 logarithmic in this base
  float TVMLOGBASEVKA = 0.0f;
  float TVMLOGBASESS = 0.0f;   // step mode refused
  float TVMLOGBASESY = 0.0f;   // step mode refused
  float TVMDDFTR = 0.0f;
  float LOG_FACTOR_HK = 0.0f;  // 1/ln(base) logarithmic, 1 linear, 0 step
  float LOG_FACTOR_VKA = 0.0f;
  float LOG_FACTOR_SS = 0.0f;
  float LOG_FACTOR_SY = 0.0f;
  float LOG_FACTOR_DDFTR = 0.0f;
  int HK_CHANGE_COUNT = 0;
  int VKA_CHANGE_COUNT = 0;
  int SS_CHANGE_COUNT = 0;
  int SY_CHANGE_COUNT = 0;
  int DDFTR_CHANGE_COUNT = 0;
  int STORAGE_CHANGE_COUNT = 0;
  int HAS_SECONDARY_STORAGE = 0;

  // Change lists of the current block (1-based, present while the count > 0).
  model_array<int> HK_CHANGE_CELLS, VKA_CHANGE_CELLS, SS_CHANGE_CELLS, SY_CHANGE_CELLS,
      DDFTR_CHANGE_CELLS;
  model_array<float> HK_START_VALUES, VKA_START_VALUES, SS_START_VALUES, SY_START_VALUES,
      DDFTR_START_VALUES;
  model_array<float> HK_END_VALUES, VKA_END_VALUES, SS_END_VALUES, SY_END_VALUES,
      DDFTR_END_VALUES;

  // Storage-change positions: per node whose storage changes, its SS and SY
  // record (1-based, 0 for none); the first STORAGE_CHANGE_COUNT are used.
  model_array<int> STORAGE_CHANGE_SS_INDEX;
  model_array<int> STORAGE_CHANGE_SY_INDEX;

  // Kept for the whole run.
  model_array<double> INITIAL_CONDUCTANCE_FACTOR;  // NJAS
  model_array<float> PRIMARY_STORAGE_OLD;          // NODES
  model_array<float> SECONDARY_STORAGE_OLD;        // NODES

  // The unit and the current block's number (0 for the first), for messages.
  int INPUT_UNIT = 0;
  int BLOCK_NUMBER = 0;
  int LPF_UNIT = 0;
  int CURRENT_PERIOD = 0;  // the period of the last read-period or advance step
};

inline tvm_state_record tvm_state;

// Copy of GEOMETRIC_FACTOR before the flow-property input writes the fixed,
// vertical and network conductances into it.
void TVM_ALLOCATE();

// Banner, checks, record 1, the modes and block 0 (units of the TVM, LPF, SFR
// and DPF rows). Sets the storage-budget hook of the flow budget.
void TVM_ALLOCATE_READ(int tvm_unit, int lpf_unit, int sfr_unit, int dpf_unit);

// Releases the current block and reads the next (period 0: block 0).
void TVM_READ_PERIOD_DATA(int tvm_unit, int period);

void TVM_RELEASE_PERIOD_LISTS();
void TVM_DEALLOCATE();

// The value of one record at the end of the current step of period k.
float TVM_INTERPOLATE(float start, float end, int period, float mode, float log_factor);

// Start of stress period k: the pending block in full, then block k.
void TVM_READ_PERIOD(int tvm_unit, int cln_unit, int sfr_unit, int dpf_unit, int period);

// Each time step: saves the capacities, interpolates, rebuilds.
void TVM_ADVANCE(int tvm_unit, int cln_unit, int sfr_unit, int dpf_unit, int period);

// After an adaptive step is cut: the capacities go back to those saved at
// the start of the failed try, so the repeat saves the right ones again.
void TVM_RESTORE_STEP();

// Restores the discretization's factors and rebuilds the stored conductances
// from the current HK and VKA (cln_unit > 0: the network's as well).
void TVM_REBUILD_CONDUCTANCES(int cln_unit);

// Storage correction of the equations, after the flow-property, network and
// ghost-node formulate steps; nothing in a steady period.
void TVM_FORMULATE();

// Storage correction of the flow budget (called through TVM_STORAGE_BUDGET
// of flow_budget.h).
void TVM_STORAGE_BUDGET_CORRECTION(int time_step, int period, double& rate_in, double& rate_out);

}  // namespace sim
