#pragma once

// Subsidence (SUB): storage of compressible interbeds inside aquifer layers.
//
// Interbeds are grouped into systems, each in one model layer. A no-delay
// system releases water at once as its cell's head falls, elastically above
// its preconsolidation head and with the larger virgin storage below it. A
// delay system carries, per cell with beds (RNB >= 1), a string of NN nodes
// across half of a representative bed whose heads lag the cell head; the
// water the string releases enters the cell's right-hand side.
//
// Layout: every per-system array holds CELLS_PER_LAYER entries per system,
// system after system (index (s - 1) * CELLS_PER_LAYER + j, 1-based). Strings
// are numbered system by system, cell by cell, and a cell owns its string
// whether or not it is active, so the string counter of every loop runs over
// inactive cells too. All package reals are single precision.

#include <cstddef>
#include <cstdint>

#include "simulator/core/model_array.h"
#include "simulator/core/value_ranges.h"

namespace sim {

// The package's physical inputs and the ranges their meanings allow, checked
// where an equation uses them: in a run with a transient period (a steady
// period adds nothing), in the cells whose head is solved (IBOUND above 0,
// or able to wet; a constant-head cell is never processed): the no-delay
// storage of such cells, the properties and index of a material zone where
// the delay beds (RNB >= 1.0) of such a cell use it. Storage taken in or
// given back by a negative coefficient would run against the heads; the
// delay beds' string needs a conductivity and storages that keep its pivots
// negative. The delay beds' thickness (DZ above 0 where RNB >= 1.0) keeps
// the package's own message, in every cell with beds.
// Heads, compactions, RNB (below 1.0 it means no beds) and the head-change
// factor (any value other than 0 is used as given) have no range.
inline constexpr value_rule SUB_ELASTIC_STORAGE{"ELASTIC INTERBED STORAGE", value_range::zero_or_more};
inline constexpr value_rule SUB_VIRGIN_STORAGE{"VIRGIN INTERBED STORAGE", value_range::zero_or_more};
inline constexpr value_rule SUB_DELAY_CONDUCTIVITY{"HYDRAULIC CONDUCTIVITY", value_range::zero_or_more};
inline constexpr value_rule SUB_DELAY_ELASTIC_STORAGE{"ELASTIC SPECIFIC STORAGE", value_range::zero_or_more};
inline constexpr value_rule SUB_DELAY_INELASTIC_STORAGE{"INELASTIC SPECIFIC STORAGE", value_range::zero_or_more};

// The 13 output switches of one time step are stored as one column of
// SUB_OUTPUT_FLAGS (index (column - 1) * 13 + switch).
inline constexpr int SUB_SWITCH_COUNT = 13;
inline constexpr int SUB_OUTPUT_KIND_COUNT = 6;

struct sub_interbed_state {
  bool allocated = false;
  int SUB_CBC_UNIT = 0;
  int SPARE_INTEGER = 0;
  int NO_DELAY_SYSTEM_COUNT = 0;
  int DELAY_SYSTEM_COUNT = 0;
  int MATERIAL_ZONE_COUNT = 0;
  int NN = 0;
  int DELAY_NODE_TOTAL = 0;
  int RESTART_SAVE_UNIT = 0;
  int RESTART_READ_UNIT = 0;
  float SPARE_FACTOR = 0.0f;
  float DELAY_HEAD_CHANGE_FACTOR = 1.0f;
  bool HAS_DELAY_BEDS = false;
  bool HAS_NO_DELAY_BEDS = false;
  int CELLS_PER_LAYER = 0;
  int OUTPUT_CONTROL_RECORD_COUNT = 0;
  // Summed in 64 bits: adaptive stepping may give a period a million steps.
  std::int64_t OUTPUT_STEP_COUNT = 0;

  model_array<int> NO_DELAY_LAYER;
  model_array<int> DELAY_LAYER;
  model_array<float> PRECONSOLIDATION_HEAD;
  model_array<float> ELASTIC_STORAGE;
  model_array<float> VIRGIN_STORAGE;
  model_array<float> NO_DELAY_COMPACTION;
  model_array<float> RNB;
  model_array<float> DZ;
  model_array<int> MATERIAL_ZONE;
  model_array<float> DELAY_COMPACTION;
  model_array<float> DELAY_HEAD;
  model_array<float> DELAY_HEAD_START;
  model_array<float> DELAY_PRECONSOLIDATION_HEAD;
  model_array<float> ZONE_PROPERTIES;      // (zone - 1) * 3 + 1..3: K, Se, Sv
  std::vector<read_position> zone_origins;  // where each zone's properties were read (index zone - 1)
  model_array<double> DELAY_VOLUME_BUDGET; // (system - 1) * 4 + 1..4
  model_array<float> STRING_DIAGONAL;
  model_array<float> STRING_OFF_DIAGONAL;
  model_array<float> STRING_RHS;
  model_array<int> SUB_PRINT_FORMATS;      // 6
  model_array<int> SUB_SAVE_UNITS;         // 6
  model_array<std::uint8_t> SUB_OUTPUT_FLAGS;  // 13 per output step
  model_array<std::int64_t> STEPS_BEFORE_PERIOD;  // NPER
  model_array<int> SYSTEM_LIST;
  model_array<std::uint8_t> LAYER_FLAGS;   // NLAY

  // Column of SUB_OUTPUT_FLAGS for time step `kstp` of period `kper`.
  std::int64_t output_column(int kper, int kstp) const;
  bool output_switch(int i, int kper, int kstp) const;
};

inline sub_interbed_state sub_state;

// Calls f(n, e) for every no-delay cell whose node n is active, system after
// system: e is the cell's entry in the per-system arrays.
template <class F>
void for_each_active_no_delay_cell(const model_array<int>& ibound, F&& f) {
  const auto& s = sub_state;
  const int cells = s.CELLS_PER_LAYER;
  for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
    const int first_node = (s.NO_DELAY_LAYER(sys) - 1) * cells;
    const std::ptrdiff_t base = (sys - 1) * static_cast<std::ptrdiff_t>(cells);
    for (int j = 1; j <= cells; ++j) {
      if (ibound(first_node + j) > 0) f(first_node + j, base + j);
    }
  }
}

// Reads the package file on `input_unit`, echoes it to the list file and
// prepares the derived arrays. Every input error stops the run.
void SUB_ALLOCATE_READ(int input_unit);

// Releases what SUB_ALLOCATE_READ built; harmless when nothing was read and
// when called twice.
void SUB_DEALLOCATE();

// At the start of period 2 after a steady first period: lowers the
// preconsolidation heads to the heads reached and restarts every string at
// its cell's head. Nothing at any other period.
void SUB_SET_PRECONSOLIDATION_HEAD(int kper);

// Adds the interbed storage of transient period `kper` to the equations and
// advances every delay-bed string to the current iterate's cell head.
void SUB_FORMULATE(int kper);

// The two string routines of SUB_FORMULATE, for one string: the tridiagonal
// system of the head changes into the three work arrays, and its solution
// (left in STRING_RHS). `heads`, `start` and `precon` point at the string's
// first node.
void SUB_BUILD_DELAY_STRING(float cell_head, float dz, float w, float se, float sv, float tled,
                            const float* heads, const float* start, const float* precon, int nn);
void SUB_SOLVE_DELAY_STRING(int nn);

// Books the step's interbed storage ("INST. IB STORAGE", "DELAY IB
// STORAGE"), saves it cell by cell, accumulates compaction, moves the
// preconsolidation heads and the string start heads, and rewrites the
// delay-bed restart file when one is named.
void SUB_BUDGET(int kstp, int kper);

// Prints and saves the subsidence, compaction, displacement and critical-head
// arrays the step's switches ask for, and the delay systems' budget table.
void SUB_OUTPUT(int kstp, int kper);

// Release of one string over the step per unit area (length), from its
// current heads.
float sub_string_release(float dz, float rnb, float se, float sv, const float* heads,
                         const float* start, const float* precon, int nn);

}  // namespace sim
