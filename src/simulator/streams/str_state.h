#pragma once

// The simple stream package (STR): a list of reaches, each in one cell and
// numbered within its segment from 1 downstream. Flow is routed reach by
// reach; a segment takes the outflow of its tributary segments or a share
// diverted from another segment, its stage is given or follows from the flow
// by a Manning relation, and a streambed conductance joins it to the aquifer.
//
// Tables are 1-based with the first index fastest (sfr_table), zero-filled
// when created. All stream values are single precision.
//
// Columns of reach_values (row_width = 11 + auxiliary count):
//   1 specified flow (first reach of a segment: its inflow, negative = sum
//     of the tributaries; of a diversion segment: the flow asked for)
//   2 stage (replaced by the computed stage when stages are computed)
//   3 conductance   4 streambed bottom   5 streambed top
//   6 width   7 slope   8 roughness (read each period when stages are computed)
//   9 flow out   10 flow in   11 leakage to the aquifer (computed)
//   12.. auxiliary values
// Columns of reach_location: 1 cell number, 2 row, 3 column (both 1 on an
// unstructured grid), 4 segment, 5 reach within the segment.
//
// Rows 1 .. MXACTS (first_parameter_row - 1) are the active area, rows 1 ..
// reach_count of it this period's reaches; the rows after it hold the reach
// records of the list parameters. The period input checks that the active
// rows run segment after segment in non-decreasing order, each segment's
// reaches numbered 1, 2, 3, ..., and that tributaries and diversion sources
// come before the segment they feed; the reach pass relies on it.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "simulator/streams/sfr_state.h"

namespace sim {

inline constexpr int STR_MAX_AUX = 20;
inline constexpr int STR_FIXED_COLUMNS = 11;

struct str_state_record {
  bool created = false;  // the scalars exist (allocate-and-read ran)
  int row_capacity = 0;
  int reach_count = 0;
  int segment_count = 0;
  int tributary_count = 0;
  int diversion_flag = 0;
  int stage_calculation_flag = 0;
  float manning_constant = 0.0f;
  // [0]: unit of the "  STREAM LEAKAGE" records (negative: the reach listing
  // instead); [1]: unit of the "STREAM FLOW OUT " records, used only when
  // [0] is positive.
  std::array<int, 2> STR_BUDGET_UNITS{};
  int period_output_print_flag = 0;
  int row_width = 0;
  int stream_parameter_count = 0;
  int first_parameter_row = 1;  // MXACTS + 1
  int auxiliary_count = 0;
  int input_unit = 0;
  int periods_read = 0;  // calls of the per-period input, for messages

  sfr_table<float> reach_values;        // (row_width, row_capacity)
  sfr_table<int> reach_location;        // (5, row_capacity)
  sfr_table<int> tributary_segments;    // (segment_count, tributary_count)
  sfr_table<float> segment_flow_out;    // segment_count
  sfr_table<int> diversion_source;      // segment_count
  sfr_table<int> diversion_shortfall;   // segment_count
  std::vector<std::string> STR_AUX_NAMES;  // 20 names of 16 characters

  // Indexes the period input builds so that the reach pass is one linear
  // sweep: the active row of reach 1 of each segment (0 without reaches), and
  // the diversion segments of each source segment in segment order
  // (diversions_of(p) = diversion_list[diversion_start[p-1] .. diversion_start[p]-1]).
  // diversion_served(j) is set by the pass when j's source closed without a
  // shortfall, so that j receives its request; a source that has not closed
  // in the pass (no reaches this period) serves nothing.
  sfr_table<int> segment_first_row;     // segment_count
  std::vector<int> diversion_start;     // segment_count + 1 (empty without diversions)
  std::vector<int> diversion_list;
  sfr_table<int> diversion_served;      // segment_count
  // The segments of the active rows, in row order. Without tributary and
  // diversion rows the reach pass touches no other segment: it clears only
  // these, so that a declared segment count far above the segments in use
  // costs no work per iteration.
  std::vector<int> period_segments;
  // The lines of the package file each row's reach record, each segment's
  // tributary row and diversion row were read from (0 when not read): the
  // checks of the period, made once all of them are read, name the line of
  // the row they stop on. Numbers only, a few bytes a row: the file is the
  // package's own.
  std::vector<long> row_lines, tributary_lines, diversion_lines;

  int mxacts() const { return first_parameter_row - 1; }
  // The diversion segments of source segment p, in segment order (none
  // without diversions).
  std::span<const int> diversions_of(int p) const {
    if (diversion_start.empty()) return {};
    const auto first = static_cast<std::size_t>(diversion_start[static_cast<std::size_t>(p - 1)]);
    const auto end = static_cast<std::size_t>(diversion_start[static_cast<std::size_t>(p)]);
    return std::span<const int>(diversion_list).subspan(first, end - first);
  }
  // True when every stress period that lists reaches gives one tributary or
  // diversion row per segment: the file then holds a record per segment.
  bool rows_per_segment() const { return tributary_count > 0 || diversion_flag > 0; }
};

inline str_state_record str_state;

// Allocate-and-read: the package head, dimensions, auxiliary names and the
// list parameters with their reach records.
void STR_ALLOCATE_READ(int& input_unit);
// Reads `count` reach records into rows first_row .. first_row + count - 1;
// print flag 0 lists them.
void STR_READ_REACHES(int count, int first_row, int input_unit, int print_flag);
// One stress period's reaches, channel data, tributaries and diversions.
void STR_READ_PERIOD(int& input_unit);
// Adds the stream-aquifer exchange of the active reaches to the equations.
void STR_FORMULATE();
// Final flows of the step, budget row, cell-by-cell records, reach listing.
void STR_BUDGET(int kstp, int kper);
// Releases the state; harmless before allocate-and-read and twice.
void STR_DEALLOCATE();

// Builds the indexes of the reach pass from the active rows and the
// diversion sources (the period input's last step).
void str_index_period();

// The reach pass with the current heads, without matrix terms: fills
// columns 2 (computed stages) and 9-11 of the active rows, segment_flow_out
// and diversion_shortfall.
void str_reach_pass();

}  // namespace sim
