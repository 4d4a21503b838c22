#pragma once

// The specified-flow and specified-head package: flows at some cells and
// heads at others given at a list of data times, interpolated for every time
// step (linearly, or as a staircase), put into the equations and budgeted as
// " SPECIFIED FLOWS".

#include <string>
#include <vector>

namespace sim {

inline constexpr int FHB_MAX_AUX = 5;
// The "no further data time" of the staircase option: the single 1.0e30.
inline constexpr double FHB_NO_NEXT_TIME = static_cast<double>(1.0e30f);

struct fhb_state {
  int FHB_TIME_COUNT = 0;
  int FHB_FLOW_CELL_COUNT = 0;
  int FHB_HEAD_CELL_COUNT = 0;
  int FHB_STEADY_STATE_OPTION = 0;
  int FHB_BUDGET_UNIT = 0;
  int FHB_FLOW_AUX_COUNT = 0;
  int FHB_HEAD_AUX_COUNT = 0;
  int FHB_STAIRCASE_FLAG = 0;
  double FHB_NEXT_DATA_TIME = 0.0;
  std::vector<std::string> FHB_AUX_NAMES;  // 10: 1-5 flow cells, 6-10 head cells
  std::vector<float> FHB_AUX_WEIGHTS;      // same positions
  std::vector<float> FHB_TIMES;
  // 4 integers per cell: node, row, column, IAUX.
  std::vector<int> FHB_FLOW_CELLS;
  // Per flow cell (1 + FHB_FLOW_AUX_COUNT) x FHB_TIME_COUNT values: the rates,
  // then each auxiliary variable, each at every data time.
  std::vector<float> FHB_FLOW_DATA;
  // Per flow cell FHB_FLOW_AUX_COUNT + 2 values: current flow, rate of the
  // last budget, current auxiliary values.
  std::vector<float> FHB_FLOW_CURRENT;
  std::vector<int> FHB_HEAD_CELLS;
  std::vector<float> FHB_HEAD_DATA;
  std::vector<float> FHB_HEAD_AUX_CURRENT;

  // Value k (0 = rate or head, 1.. auxiliary) of cell c (1-based) at data time t.
  float flow_data(int c, int k, int t) const {
    return FHB_FLOW_DATA[static_cast<std::size_t>(c - 1) * (1 + FHB_FLOW_AUX_COUNT) * FHB_TIME_COUNT +
                         static_cast<std::size_t>(k) * FHB_TIME_COUNT + t - 1];
  }
  float head_data(int c, int k, int t) const {
    return FHB_HEAD_DATA[static_cast<std::size_t>(c - 1) * (1 + FHB_HEAD_AUX_COUNT) * FHB_TIME_COUNT +
                         static_cast<std::size_t>(k) * FHB_TIME_COUNT + t - 1];
  }
  float& flow_current(int c, int k) {
    return FHB_FLOW_CURRENT[static_cast<std::size_t>(c - 1) * (FHB_FLOW_AUX_COUNT + 2) + k - 1];
  }
  int flow_node(int c) const { return FHB_FLOW_CELLS[static_cast<std::size_t>(c - 1) * 4]; }
  int flow_iaux(int c) const { return FHB_FLOW_CELLS[static_cast<std::size_t>(c - 1) * 4 + 3]; }
  int head_node(int c) const { return FHB_HEAD_CELLS[static_cast<std::size_t>(c - 1) * 4]; }
};

inline fhb_state fhb;

// Reads the whole file; sets `unit_entry` (the package's unit-table entry) to
// 0 when the file defines no cells.
void FHB_ALLOCATE_READ(int input_unit, int& unit_entry);
// Flows, heads and auxiliary values of the time step that has just begun.
void FHB_ADVANCE();
void FHB_FORMULATE();
void FHB_BUDGET(int kstp, int kper);
// Releases everything; after allocate-and-read alone, and twice, too.
void FHB_DEALLOCATE();

// Interval search over the data times: the first i from 2 to n with
// x <= T(i), n when x is past T(n). Needs n >= 2.
int fhb_interval(const std::vector<float>& times, float x, int first = 2);
// The value of a data series at x in interval i: linear, or the interval's
// first value with the staircase; a zero-length interval takes its later value.
float fhb_value_at(const std::vector<float>& times, int i, float x, float v_before, float v_after,
                   bool staircase);

}  // namespace sim
