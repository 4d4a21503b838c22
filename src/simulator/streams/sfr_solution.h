#pragma once

// The streamflow-routing package's solution side: the formulate step (every
// outer iteration), the budget step (once per time step), the helpers both
// share (diversion rule, depth smoothing, the secant depth search of an
// eight-point section, kinematic-wave routing, streambed seepage into the
// unsaturated zone), the step-start preparation of the specified inflows
// (tabular inflows, lake-fed segments) and the unsaturated-zone budget table.
// Everything works on `sfr_state` and the shared model state.

#include <span>

#include "simulator/streams/sfr_state.h"

namespace sim {

// How much a diversion takes from the flow available at its source; the
// rule by IPRIOR (0, -1, -2, -3; any other value leaves D unchanged).
void SFR_DIVERSION_FLOW(int iprior, double available, double& diversion);

// Smooth start of the wide-channel rating: 0 at depth 0, 1 from 1.0E-5 on.
double SFR_DEPTH_SMOOTHING(double depth, double& derivative);

// The depth of an eight-point section that carries `flow` (secant search
// with bisection), with the wetted perimeter and top width at that depth.
void SFR_CHANNEL_DEPTH(double flow, double slope, int segment, int reach, float channel_roughness,
                       float bank_roughness, double& wetted_perimeter, double& depth, int& iterations,
                       double& top_width, int trace);

// One reach, one routing sub-step of the kinematic wave: the new outflow q_d.
void ROUTE_CHAN(double qa, double qb, double qc, double& qd, float flow_factor, double cdpth, double awdth,
                double fdpth, double bwdth, double dt, int icalc, float length, double slope, int segment,
                int reach, int& depth_iterations, float lateral_inflow, double& leakage, double& width,
                int reach_index, float& residual, double& depth);

// Seepage of a reach into the unsaturated zone beneath it.
float SFR_UNSAT_STREAMBED_SEEPAGE(double depth, float k_bed, float ks, double width, double thickness,
                                  float wetted_area, float length, double tolerance,
                                  std::span<const int> wave_counts, int slots_per_column,
                                  double previous);

// Spreads a reach's seepage over the columns beneath it (rates and widths).
// Returns the seepage that the columns could take.
double SFR_UNSAT_COLUMN_INFILTRATION(double seepage, std::span<double> rates, std::span<const double> theta_old,
                                     double theta_r, float air_entry, double theta_s, double epsilon, float ks,
                                     float k_bed, double depth, double thickness,
                                     std::span<const double> perimeters, std::span<double> widths,
                                     double reach_flow, std::span<const int> wave_counts, float length,
                                     int& last_column, int icalc);

// The time average over [t0, t1] of one tabular inflow file (rows of times
// and values, a row's value holding until the next time and, after the last
// time, to the end of the step).
float sfr_tabular_average(std::span<const float> times, std::span<const float> values, float t0, float t1,
                          double step_length);
// The same for file `file` of the state, over the step ending at t1.
float SFR_TABULAR_INFLOW(float t1, int file);
// Step start: the specified inflows of tabular segments and of lake-fed
// segments.
void SFR_LAKE_OUTFLOW(int lake_unit);

// Shared steps of the reach walk at the head of segment `seg` (reach l):
// the segment above has ended (its outflow recorded, and offered to a lake
// when lakes are active); the diversions from segment seg - 1 take their
// shares in segment order; the specified inflow plus the tributaries' sum.
void sfr_close_previous_segment(int reach, bool lakes);
void sfr_take_diversions(int seg);
double sfr_tributary_sum(int seg);

void SFR_FORMULATE(int outer_iteration, int period, int step, int lake_unit);
void SFR_BUDGET(int step, int period, int transport_unit, int lake_unit, int gage_unit, int uzf_unit);
void SFR_PRINT_UNSAT_BUDGET(int step, int period);

// Specified inflows above this value make a lake-fed segment take the
// outflow the lake formulate gives it (the lake's own threshold).
inline constexpr float lake_specified_inflow_threshold = 1.0e-6f;

}  // namespace sim
