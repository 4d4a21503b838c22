#pragma once

// The streamflow-routing package's process-wide state.
//
// A stream network is a run of segments, each a chain of reaches; every
// reach lies in one grid cell. The allocate-and-read phase creates every
// table of the record in three groups:
//   A  the reach, segment, routing, lake-outflow, tabular-inflow and
//      concentration tables (always, also when the package turns itself off);
//   B  the per-reach unsaturated properties, cross sections, rating tables,
//      per-segment work tables and the unsaturated budget terms (only when the
//      package stays active);
//   C  the column, wave and profile tables and the per-reach doubles (after
//      the reach and segment input).
// SFR_DEALLOCATE empties the record again; it is safe in any of those states
// and when called twice.
//
// Every table is 1-based with the first index fastest: a table of shape
// (a, b) holds b rows (reaches, segments, sub-steps) of a values each, so
// reach_data(11, i) is the leakage of reach i. Routing tables are
// (reach, sub-step); tabular inflow tables (row, segment). Stream values are
// single precision, heads, lake-outflow tables and the wave state double.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// A zeroed 1-based table of a x b values, first index fastest; a
// one-dimensional table has b = 1 and is indexed with one subscript.
//
// A table of zeros takes fresh zeroed storage and writes none of it, so
// that a table sized by a capacity (the most reaches of a period, the rows
// of the parameters) costs memory only where values are stored.
template <class T>
class sfr_table {
 public:
  void allocate(int a, int b = 1, T value = T{}) {
    assert(a >= 0 && b >= 0);
    rows_ = a;
    columns_ = b;
    const std::size_t count = static_cast<std::size_t>(a) * static_cast<std::size_t>(b);
    if (value == T{})
      values_ = storage(count);
    else
      values_ = storage(count, value);
  }
  void release() {
    storage().swap(values_);
    rows_ = columns_ = 0;
  }
  bool allocated() const { return !values_.empty(); }
  int extent1() const { return rows_; }
  int extent2() const { return columns_; }
  std::size_t size() const { return values_.size(); }

  T& operator()(int i, int j) {
    assert(i >= 1 && i <= rows_ && j >= 1 && j <= columns_);
    return values_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows_) * static_cast<std::size_t>(j - 1)];
  }
  const T& operator()(int i, int j) const {
    assert(i >= 1 && i <= rows_ && j >= 1 && j <= columns_);
    return values_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows_) * static_cast<std::size_t>(j - 1)];
  }
  T& operator()(int i) {
    assert(i >= 1 && static_cast<std::size_t>(i) <= values_.size());
    return values_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    assert(i >= 1 && static_cast<std::size_t>(i) <= values_.size());
    return values_[static_cast<std::size_t>(i - 1)];
  }
  // The values of row j (a values).
  T* row(int j) { return values_.data() + static_cast<std::size_t>(rows_) * static_cast<std::size_t>(j - 1); }
  void fill(T value) { std::fill(values_.begin(), values_.end(), value); }

 private:
  using storage = std::vector<T, zeroed_storage_allocator<T>>;
  storage values_;
  int rows_ = 0, columns_ = 0;
};

// Single-precision constants the stream computations use in double
// arithmetic, at the value they have as single-precision numbers.
namespace sfr_constants {
inline constexpr double newton_head_increment = widen(1.0e-7f);  // 1.0000000116860974e-7
inline constexpr double tiny_content = widen(1.0e-15f);          // 1.0000000036274937e-15
inline constexpr double lake_depth_step = widen(0.01f);          // 0.009999999776482582
inline constexpr float default_leakage_tolerance = 0.0001f;
inline constexpr float default_flow_tolerance = 0.0001f;
inline constexpr float routing_tolerance_floor = 1.0e-6f;
inline constexpr float minimum_land_slope = 1.0e-7f;
inline constexpr float land_slope_replacement = 1.0e-6f;
inline constexpr float cross_section_origin_tolerance = 1.0e-7f;
inline constexpr int lake_table_points = 200;
// The floor below which a difference or a divisor counts as zero (a double
// constant, not a single-precision one).
inline constexpr double tiny = 1.0e-30;
inline constexpr int rating_table_capacity = 150;
inline constexpr int most_rating_points = 50;
}  // namespace sfr_constants

struct sfr_state_record {
  // ---- scalars ----
  int NSTRM = 0;
  int NSS = 0;
  int NSFRPAR = 0;
  int NPARSEG = 0;
  int segment_dimension = 1;
  float manning_constant = 0.0f;
  float DLEAK = 0.0f;
  int SFR_BUDGET_UNIT = 0;
  int SFR_OUTPUT_UNIT = 0;
  int ISFROPT = 0;
  int unsat_flag = 0;
  int trailing_wave_count = 1;
  int unsat_column_count = 1;
  int NSFRSETS = 1;
  int unsat_reach_count = 1;
  int unsat_loop_count = 1;
  int wave_capacity = 1;
  int unsat_profile_points = 1;
  int transient_routing_flag = 0;
  int routing_substeps = 1;
  float routing_weight = 0.0f;
  float routing_flow_tolerance = sfr_constants::default_flow_tolerance;
  int table_capacity = sfr_constants::rating_table_capacity;
  int tabular_inflow_count = 0;
  int tabular_inflow_max_rows = 1;
  int period_segment_count = 0;
  int period_input_print_flag = 0;
  int period_output_print_flag = 0;
  int period_parameter_count = 0;
  int diversions_present = 1;
  double newton_head_increment = sfr_constants::newton_head_increment;
  double wave_bottom_theta = 0.0, wave_bottom_flux = 0.0, wave_recharge_flux = 0.0;
  int input_unit = 0;      // the unit the package's input file is read from
  int solute_species = 1;  // K: second extent of the concentration tables
  // The stress period the per-period input ran last (0 before the first).
  int last_period_read = 0;
  // Where each segment's data of the current stress period was read (its
  // first record, or the line activating its parameter), in reading order:
  // checks made once the period's records are all in name that line.
  std::vector<std::pair<int, read_position>> segment_origins;
  // The first reach of each segment that has reaches (segments 1 to m, the
  // reach input takes them in that order), then NSTRM + 1; element 0 unused.
  std::vector<int> segment_first_reach;
  // Where the dimension line, and each reach record of ISFROPT 2 and 3
  // (whose unsaturated values are checked once the segments are known),
  // were read.
  read_position dimension_origin;
  std::vector<read_position> reach_origins;
  // The first reach of the altitude check's list (its stop names its line).
  int first_altitude_error_reach = 0;

  // ---- group A ----
  sfr_table<float> segment_outflow_to_lake, segment_lake_outflow, segment_lake_outflow_given;  // S
  sfr_table<float> reach_data;      // (30, R)
  sfr_table<int> reach_location;    // (7, R)
  sfr_table<double> routing_stage, routing_mean_flow;      // (R, T)
  sfr_table<float> routing_width, routing_wetted_perimeter;  // (R, T)
  sfr_table<float> segment_data;    // (26, G)
  sfr_table<int> segment_flags;     // (4, G)
  sfr_table<int> segment_divert;    // (2, G)
  sfr_table<double> lake_outflow_stage, lake_outflow_flow, lake_outflow_derivative;  // (200, S)
  sfr_table<float> tabular_inflow_times, tabular_inflow_values;  // (max rows, NSS) or (1, 1)
  sfr_table<int> tabular_inflow_files;  // (3, S)
  sfr_table<int> segment_outflow;   // G
  sfr_table<float> reach_flows;     // (5, R)
  sfr_table<float> segment_concentration_in, segment_concentration_runoff,
      segment_concentration_precip;  // (G or 1, K)
  // Depth of each diversion's downstream streambed below the land surface
  // (land-surface mode); kept apart so that segment_data column 13 stays an
  // elevation whatever the periods reuse. S entries.
  sfr_table<float> segment_land_depth;

  // ---- group B ----
  sfr_table<double> unsat_saturated_content, unsat_residual_content, unsat_initial_content,
      unsat_brooks_corey_epsilon;  // per reach
  sfr_table<float> unsat_vertical_conductivity;
  sfr_table<float> segment_cross_section;  // (16, G)
  sfr_table<float> segment_rating_table;   // (150, G)
  sfr_table<int> segment_definition_count;  // S
  sfr_table<float> segment_outflow_rate, segment_diverted_flow;  // S
  sfr_table<float> unsat_budget_terms;      // 10

  // ---- group C ----
  sfr_table<double> unsat_leakage_previous;  // U
  sfr_table<double> unsat_column_perimeter, unsat_column_width, unsat_column_infiltration,
      unsat_column_recharge, unsat_column_storage, unsat_column_top_flux,
      unsat_column_storage_change;  // (C, U)
  sfr_table<int> wave_count_old;    // (C, U), 1 when created
  sfr_table<double> wave_depth, wave_theta, wave_flux, wave_speed;  // (W, U)
  sfr_table<int> wave_fan_count, wave_trailing;
  sfr_table<double> wave_depth_old, wave_theta_old, wave_flux_old, wave_speed_old;
  sfr_table<int> wave_fan_count_old, wave_trailing_old;
  sfr_table<float> wave_budget_work;  // W
  sfr_table<float> unsat_profile_a, unsat_profile_b, unsat_profile_c;  // (points, U)
  sfr_table<double> reach_leakage_average, reach_unsat_recharge, reach_head_old;  // R
  // The leakage averaged over the sub-steps by the second (perturbed-head)
  // evaluation of the Newton terms, kept apart from the first's. R, created
  // by the first formulate call that needs it.
  sfr_table<double> reach_leakage_average_perturbed;

  bool group_b_created = false;
  bool group_c_created = false;
};

inline sfr_state_record sfr_state;

// Where the current data of `segment` was read; null when none is known.
inline const read_position* sfr_segment_origin(int segment) {
  const auto& origins = sfr_state.segment_origins;
  for (auto it = origins.rbegin(); it != origins.rend(); ++it)
    if (it->first == segment) return &it->second;
  return nullptr;
}

// Where the data that shapes the reach at position `r` of the reach list was
// read: its own record when that holds its streambed (ISFROPT 1 to 3), else
// its segment's; null when neither is known.
inline const read_position* sfr_reach_origin(int r) {
  const sfr_state_record& s = sfr_state;
  if (r >= 1 && static_cast<std::size_t>(r) <= s.reach_origins.size())
    return &s.reach_origins[static_cast<std::size_t>(r - 1)];
  return s.reach_location.allocated() && r >= 1 && r <= s.reach_location.extent2()
             ? sfr_segment_origin(s.reach_location(4, r))
             : nullptr;
}

// A figure formed from input read long before (a depth, a reach's budget
// row) that is no longer a finite number stops naming where that input was
// read, `origin`, rather than the line read last, by then another
// package's. One comparison when the value is finite.
inline void require_finite_sfr_figure(std::string_view figure, double value, int period, int step,
                                      const read_position* origin) {
  if (std::isfinite(value)) return;
  const stop_origin_scope named(origin);
  require_finite_figure("SFR", figure, value, period, step);
}

// The position in the reach list of the first reach numbered `reach` in
// `segment`; 0 when there is none (or no reach list).
inline int sfr_reach_position(int segment, int reach) {
  const sfr_state_record& s = sfr_state;
  const int reaches = s.reach_location.allocated() ? std::min(s.NSTRM, s.reach_location.extent2()) : 0;
  for (int j = 1; j <= reaches; ++j)
    if (s.reach_location(4, j) == segment && s.reach_location(5, j) == reach) return j;
  return 0;
}

}  // namespace sim
