// Helpers that the stream formulate and budget steps share.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {
using sfr_constants::tiny;
int stream_list_unit() { return global_dimensions.LIST_UNIT; }
}  // namespace

// On entry diversion holds the request, on return the flow taken, as the priority code decides.
// With 5 available and a request of 8, code 0 takes 5 and code -1 takes nothing; with a request of
// 3 both take 3. A code not listed leaves the request as it is, even above what is available.
void SFR_DIVERSION_FLOW(int iprior, double available, double& diversion) {
  switch (iprior) {
    case 0:
      if (available - diversion < 0.0) diversion = available;
      break;
    case -1:
      if (available - diversion < 0.0) diversion = 0.0;
      break;
    case -2:
      // Here the request is a fraction of the available flow: 0.25 of 8 takes 2.
      diversion = available * diversion;
      break;
    case -3:
      // Here the request is the flow to leave in the stream and the surplus is taken: a request of
      // 3 takes 5 out of 8, and nothing out of 2.
      diversion = available > diversion ? available - diversion : 0.0;
      break;
    default:
      break;
  }
}

// Returns a factor that climbs from 0 at x = 0 to 1 at x = e along 2x/e - x*x/(e*e), with its
// slope in derivative. At x = 5e-6 the factor is 0.75 and the slope 1e5. The slope falls to 0 at x
// = e, so the curve meets the constant 1 there without a kink.
double SFR_DEPTH_SMOOTHING(double x, double& derivative) {
  constexpr double e = 1.0e-5;
  derivative = 0.0;
  if (x - e > 0.0) return 1.0;
  if (x <= 0.0) return 0.0;
  // A depth less than about 1e-14 short of e counts as e: it gets the plain 1 and a zero slope.
  if (x - e > widen(-1.0e-14f)) return 1.0;
  constexpr double two_over_e = 2.0 / e;
  constexpr double minus_one_over_e2 = -1.0 / (e * e);
  derivative = 2.0 * minus_one_over_e2 * x + two_over_e;
  return (minus_one_over_e2 * x + two_over_e) * x;
}

// ---- the reach walk at a segment's head ----------------------------------------

void sfr_close_previous_segment(int reach, bool lakes) {
  sfr_state_record& s = sfr_state;
  // The segment being closed is the one that holds the reach before this one, so reach must be at
  // least 2.
  const int prev = s.reach_location(4, reach - 1);
  // sfr_take_diversions and sfr_tributary_sum both read this rate, so it has to be stored before
  // they look at the segment.
  s.segment_outflow_rate(prev) = s.reach_data(9, reach - 1);
  // A later sfr_take_diversions lowers segment_outflow_rate but not this copy, which keeps the
  // flow from before the diversions.
  if (lakes) s.segment_outflow_to_lake(prev) = s.reach_data(9, reach - 1);
}

// Takes the diversions out of segment seg - 1 in order of segment number, each from what the
// earlier ones left. With an outflow of 10 and two code 0 requests of 7 and 5, the first gets 7
// and the second 3. seg must be at least 2, since seg - 1 indexes the rates.
void sfr_take_diversions(int seg) {
  sfr_state_record& s = sfr_state;
  for (int k = 2; k <= s.NSS; ++k) {
    if (s.segment_divert(1, k) != seg - 1) continue;
    double taken = widen(s.segment_data(2, k));
    // taken goes in as the request (or fraction) of segment k and comes back as the flow granted.
    SFR_DIVERSION_FLOW(s.segment_divert(2, k), widen(s.segment_outflow_rate(seg - 1)), taken);
    s.segment_diverted_flow(k) = to_single(taken);
    s.segment_outflow_rate(seg - 1) = to_single(widen(s.segment_outflow_rate(seg - 1)) - taken);
  }
}

// Adds the outflow rates of the segments that drain into seg to its own column 2 value. The rates
// are read as they stand, so diversions already taken from a tributary are not counted again here.
double sfr_tributary_sum(int seg) {
  const sfr_state_record& s = sfr_state;
  double sum = widen(s.segment_data(2, seg));
  for (int i = 1; i <= s.NSS; ++i)
    if (s.segment_outflow(i) == seg) sum += widen(s.segment_outflow_rate(i));
  return sum;
}

// ---- secant depth of an eight-point section ------------------------------------

void SFR_CHANNEL_DEPTH(double flow, double slope, int segment, int reach, float channel_roughness,
                       float bank_roughness, double& wetted_perimeter, double& depth, int& iterations,
                       double& top_width, int trace) {
  const sfr_state_record& s = sfr_state;
  const float* x = &s.segment_cross_section(1, segment);
  // The eight Z values follow the eight X values in the segment's row, so both are reached from
  // one pointer.
  const float* z = x + 8;
  // Depths are measured from the lowest point of the section, and the rating wants an elevation:
  // hence zmin + d in the calls below.
  double zmin = z[0];
  for (int j = 1; j < 8; ++j) zmin = std::min(zmin, widen(z[j]));
  // The first estimate treats the channel as wide and rectangular, with the distance between the
  // third and sixth points as its width. Solving Manning's equation for that shape gives the power
  // 0.6.
  const double a = std::sqrt(slope) * widen(to_single(widen(to_single(x[5] - x[2])) * widen(s.manning_constant)));
  double d1 = a > 0.0 ? std::pow(widen(channel_roughness) * flow / a, 0.6) : 0.0;
  // No flow, or no width between those two points, leaves nothing to search for: depth, width and
  // perimeter are all zero.
  if (d1 <= 0.0) {
    wetted_perimeter = top_width = depth = 0.0;
    iterations = 0;
    return;
  }
  wetted_perimeter = top_width = 0.0;
  // Each call also overwrites wetted_perimeter and top_width with the values at the trial depth,
  // so they are valid for the result only after the final call at the end.
  auto rate = [&](double d) {
    double q = 0.0;
    SFR_CROSS_SECTION_FLOW(zmin + d, segment, channel_roughness, bank_roughness, slope, wetted_perimeter, q,
                           top_width);
    return q;
  };
  constexpr double close = widen(1.0e-6f);
  constexpr double flat = widen(1.0e-4f);
  double d2 = 1.1 * d1;
  double e1 = flow - rate(d1);
  double e2 = flow - rate(d2);
  // The secant step extends the line through both errors to zero: depths 1.0 and 1.1 with errors
  // 2.0 and 1.5 give 1.1 + 0.3 = 1.4.
  double d3 = (e1 * e2 < 0.0 && (d1 > 2.0 * d2 || d2 > 2.0 * d1)) ? (d1 + d2) / 2.0
                                                                   : d2 - (d2 - d1) * e2 / (e2 - e1);
  // d2 starts 10 percent above d1, so both distances can be this small only for depths under about
  // 2e-5.
  if (std::fabs(d3 - d1) < close && std::fabs(d3 - d2) < close) {
    depth = (d1 + d2) / 2.0;
  } else {
    iterations = 1;
    bool go_on = true;
    while (true) {
      // With the root between d1 and d2 but one more than twice the other, the interval is halved,
      // because a secant step can creep along one side of so wide a bracket.
      if (e1 * e2 < 0.0 && (d1 > 2.0 * d2 || d2 > 2.0 * d1)) {
        d3 = (d1 + d2) / 2.0;
      } else if (std::fabs(e2 - e1) > 0.0) {
        d3 = d2 - (d2 - d1) * e2 / (e2 - e1);
      } else {
        // Equal errors give the secant no slope to divide by, so the midpoint is tried.
        d3 = (d1 + d2) / 2.0;
      }
      // Convergence is first accepted on the third pass. The flag only marks this pass as the
      // last: d3 is still rated and the bounds updated before the loop ends.
      if (iterations > 2 &&
          (std::fabs(d3 - d1) < close || std::fabs(d3 - d2) < close || std::fabs(e2 - e1) < flat))
        go_on = false;
      const double e3 = flow - rate(d3);
      // While the errors differ in sign the root lies between d1 and d2, and d3 replaces the end
      // whose error has the same sign as its own, so the bracket holds.
      if (e1 * e2 < 0.0) {
        if (e2 * e3 < 0.0) {
          d1 = d3;
          e1 = e3;
        } else {
          d2 = d3;
          e2 = e3;
        }
      } else {
        // Without a bracket the estimate with the larger error is dropped, and d3 becomes the
        // newest point of the secant.
        if (std::fabs(e1) > std::fabs(e2)) {
          d1 = d2;
          e1 = e2;
        }
        d2 = d3;
        e2 = e3;
      }
      ++iterations;
      if (trace == 1)
        write_formatted(stream_list_unit(), "(1X,/,'ITSTR,IFLG,FLOW,DEPTH1,DEPTH2,DEPTH3,F1,F2,',',F3 ',2I5,7(2X,D15.6))",
                        {iterations, go_on ? 1 : 0, flow, d1, d2, d3, e1, e2, e3});
      // A search gone to NaN (an overflowing rating) has no estimate to
      // report: its depth is handed back as it is, for the caller's stop.
      if (!std::isfinite(d3)) break;
      // Running out of passes is reported but does not stop the run: the last estimate is used as
      // the depth.
      if (iterations > 100) {
        write_formatted(stream_list_unit(),
                        "(1X,/,'SECANT METHOD FAILED TO FIND SOLUTION FOR',' STREAM SEGMENT ',I5,' REACH ',I5,"
                        "'ESTIMATED DEPTH IS ',D15.6,'AND BOUNDS ARE ',2(2X,D15.6))",
                        {segment, reach, d3, d1, d2});
        break;
      }
      if (!go_on) break;
    }
    depth = d3;
  }
  // Rates the accepted depth once more so that the perimeter and top width handed back belong to
  // it and not to an earlier trial.
  double q = 0.0;
  SFR_CROSS_SECTION_FLOW(zmin + depth, segment, channel_roughness, bank_roughness, slope, wetted_perimeter, q,
                         top_width);
}

// ---- kinematic wave -------------------------------------------------------------

namespace {

// Turns a flow into a flow area for ROUTE_CHAN by the segment's depth method. iterations, width
// and depth refer to the caller's variables, so area() changes them although it is const, and they
// show the last flow rated.
struct channel_rating {
  int icalc;
  float flow_factor;
  double cdpth, awdth, fdpth, bwdth, slope;
  int segment, reach;
  int& iterations;
  double& width;
  double& depth;

  // Flow area at flow q; leaves the depth and width of the rating.
  double area(double q) const {
    switch (icalc) {
      case 1: {
        // Inverts q = flow_factor * d^(5/3): a flow of 32 times the factor gives a depth of 8. The
        // width is the caller's and stays fixed.
        const double d = std::pow(q / widen(flow_factor), 0.6);
        depth = d;
        return d * width;
      }
      case 2: {
        const sfr_state_record& s = sfr_state;
        double p = 0.0;
        SFR_CHANNEL_DEPTH(q, slope, segment, reach, s.segment_data(16, segment), s.segment_data(17, segment), p,
                          depth, iterations, width, 0);
        return depth * width;
      }
      case 3:
        depth = cdpth * std::pow(q, fdpth);
        width = awdth * std::pow(q, bwdth);
        return depth * width;
      case 4:
        SFR_TABLE_DEPTH_FROM_FLOW(q, sfr_state.segment_flags(2, segment), segment, depth, width);
        return depth * width;
      default:
        // Without a rating the area is zero at any flow, so the storage term in ROUTE_CHAN drops
        // out.
        return 0.0;
    }
  }
};

}  // namespace

// Finds the outflow qd at the end of the step by Newton's method on the kinematic-wave balance. qa
// and qb are the inflow and outflow at the start of the step, qc the inflow at its end. dt and
// length are divisors and must not be zero.
void ROUTE_CHAN(double qa, double qb, double qc, double& qd, float flow_factor, double cdpth, double awdth,
                double fdpth, double bwdth, double dt, int icalc, float length, double slope, int segment,
                int reach, int& depth_iterations, float lateral_inflow, double& leakage, double& width,
                int reach_index, float& residual, double& depth) {
  const sfr_state_record& s = sfr_state;
  const double tol = std::max(tiny, widen(s.routing_flow_tolerance));
  // The increment for the numerical slope is a tenth of the convergence tolerance, and neither may
  // fall below tiny.
  const double eps = std::max(tiny, widen(to_single(s.routing_flow_tolerance / 10.0f)));
  const double w = widen(s.routing_weight);
  const double w1 = widen(to_single(1.0f - s.routing_weight));
  const double L = widen(length);
  // The reach cannot lose more than its inflow plus the lateral inflow over its length: 0.01 over
  // a length of 100 with qc = 5 caps the leakage at 6. The caller gets the reduced value back.
  const double cap = widen(to_single(lateral_inflow * length)) + qc;
  if (leakage > cap) leakage = cap;
  qd = (qc + qb) / 2.0;
  const channel_rating r{icalc, flow_factor, cdpth, awdth, fdpth, bwdth, slope, segment, reach,
                         depth_iterations, width, depth};
  const double aa = r.area(qa), ab = r.area(qb), ac = r.area(qc);
  const double ql = widen(lateral_inflow);
  auto residual_at = [&](double x, double ax) {
    // w weights the gradient at the end of the step and w1 the one at its start. A reach that was
    // dry at the start has no old gradient, so the new one takes full weight.
    const double spatial = qa + qb >= tiny ? (w1 * (qb - qa) + w * (x - qc)) / L : (x - qc) / L;
    return (ax + ac - aa - ab) / (2.0 * dt) + leakage / L - ql + spatial;
  };
  int i = 1;
  double step = 0.0, a1 = 0.0;
  while (true) {
    const double x0 = qd, x1 = qd + eps;
    const double a0 = r.area(x0);
    a1 = r.area(x1);
    // The area is not used: the call is made for the depth and width it leaves behind.
    if (icalc == 3 || icalc == 4) r.area(x0 + 2.0 * eps);
    const double f0 = residual_at(x0, a0), f1 = residual_at(x1, a1);
    step = -f0 / ((f1 - f0) / eps);
    qd = x0 + step;
    // A negative outflow is set to zero and step becomes the distance actually moved, so the loop
    // can settle at zero once x0 is there too.
    if (qd < tiny) {
      qd = 0.0;
      step = -x0;
    }
    ++i;
    if (i >= 200 || std::fabs(step) <= tol) break;
  }
  // Multiplying the change in area per time by L turns it into a flow that can be set against qc -
  // qd.
  residual = to_single((qc - qd) - widen(to_single((ac + a1 - aa - ab) * L / (2.0 * dt))) - leakage);
  // Failing to converge is only listed; qd keeps its last estimate.
  if (i >= 200) write_list(stream_list_unit(), {"Non-convergence in ROUTE_CHAN", reach_index, step});
}

// ---- streambed seepage into the unsaturated zone --------------------------------

float SFR_UNSAT_STREAMBED_SEEPAGE(double depth, float k_bed, float ks, double width, double thickness,
                                  float wetted_area, float length, double tolerance,
                                  std::span<const int> wave_counts, int slots_per_column, double previous) {
  const sfr_state_record& s = sfr_state;
  const double L = widen(length);
  // Darcy flow through the bed with no pressure below it: a bed conductivity of 0.1, a depth of 1
  // and a thickness of 0.5 give 0.1 * (2 + 1) = 0.3 per unit area.
  const double darcy = widen(to_single(widen(k_bed) * (depth / thickness + 1.0))) * width * L;
  const double capacity = widen(to_single(widen(ks) * widen(wetted_area)));
  double q = std::min(capacity, darcy);
  if (std::fabs(q) > tiny) {
    // A change per unit of bed area within the tolerance is ignored and the previous seepage is
    // kept.
    if (tolerance >= widen(to_single(std::fabs(q / (width * L) - previous / (width * L))))) q = previous;
    // Every column must keep 2 * trailing_wave_count + 1 slots free for new waves. With 30 slots
    // and 10 trailing waves a column may hold 9; one column above that shuts off the seepage of
    // the whole reach.
    const int most = slots_per_column - (2 * s.trailing_wave_count + 1);
    const int columns = std::min<int>(s.unsat_column_count, static_cast<int>(wave_counts.size()));
    for (int c = 0; c < columns; ++c)
      if (wave_counts[static_cast<std::size_t>(c)] > most) q = 0.0;
  }
  return q - tolerance < tiny ? 0.0f : to_single(q);
}

// Spreads the reach's seepage over the unsaturated columns, sets each rate per unit area and
// returns the seepage they took. Columns are filled from the first on, each up to the rate limit
// v, so later ones get water only when the earlier ones are full.
double SFR_UNSAT_COLUMN_INFILTRATION(double seepage, std::span<double> rates, std::span<const double> theta_old,
                                     double theta_r, float air_entry, double theta_s, double epsilon, float ks,
                                     float k_bed, double depth, double thickness,
                                     std::span<const double> perimeters, std::span<double> widths,
                                     double reach_flow, std::span<const int> wave_counts, float length,
                                     int& last_column, int icalc) {
  const sfr_state_record& s = sfr_state;
  const int m = s.unsat_column_count;
  // theta_old holds the columns one after another with stride slots each; the column count must
  // not be zero.
  const int stride = s.wave_capacity / m;
  const double L = widen(length);
  double q = seepage;
  auto first_theta = [&](int c) { return theta_old[static_cast<std::size_t>(c * stride)]; };
  const auto uc = [](int c) { return static_cast<std::size_t>(c); };
  if (q <= 0.0 || reach_flow <= 0.0) {
    // With nothing to infiltrate, column 1 still gets its width if it holds water above the
    // residual content or more than one wave.
    if (first_theta(0) > theta_r || wave_counts[0] > 1) widths[0] = perimeters[0];
    for (int c = 0; c < m; ++c) rates[uc(c)] = 0.0;
    return 0.0;
  }
  if (icalc == 1) {
    widths[0] = perimeters[0];
    last_column = 1;
    const double v = ks <= k_bed ? widen(ks) : widen(k_bed) * (depth / thickness + 1.0);
    // The column cannot take more than the stream carries, so the rate is cut to the reach flow
    // spread over the bed.
    rates[0] = v * perimeters[0] * L > reach_flow ? reach_flow / (perimeters[0] * L) : v;
    return seepage;
  }
  if (icalc != 2) return seepage;
  const double top = theta_old[static_cast<std::size_t>(wave_counts[0] - 1)];
  // A column at or below residual content is taken as 0.01 above it, since a saturation of zero
  // cannot be raised to the negative power below.
  const double se = top <= theta_r ? ((0.01 + theta_r) - theta_r) / (theta_s - theta_r)
                                   : (top - theta_r) / (theta_s - theta_r);
  const double hc = widen(to_single(widen(air_entry) * std::pow(se, -1.0 / epsilon)));
  // One limit serves all columns. A negative hc adds suction to the gradient, but the rate stays
  // at or below ks.
  const double v = std::min(widen(ks), widen(k_bed) * ((depth - hc) / thickness + 1.0));
  // Column 1 is refreshed whenever the reach carries water (reach_flow > 0).
  widths[0] = perimeters[0];
  last_column = 1;
  const double d1 = widen(to_single(v * perimeters[0] * L));
  if (q > d1) {
    rates[0] = v;
    q -= d1;
  } else {
    rates[0] = q / (perimeters[0] * L);
    q = 0.0;
  }
  for (int c = 1; c < m; ++c) {
    // Dry columns are passed over once the water is used up, but columns that already hold water
    // are still refreshed. If each column can take 4 and q is 10, the first three get 4, 4 and 2.
    // A column visited with q at 0 keeps the rate it came in with.
    if (!(first_theta(c) > theta_r || wave_counts[uc(c)] > 1 || q > 0.0)) continue;
    widths[uc(c)] = perimeters[uc(c)];
    last_column = c + 1;
    if (q > 0.0) {
      const double e = widen(to_single(perimeters[uc(c)] * v * L));
      if (q > e) {
        rates[uc(c)] = v;
        q -= e;
      } else {
        rates[uc(c)] = q / (perimeters[uc(c)] * L);
        q = 0.0;
      }
    }
  }
  // What could not be placed at the rate limit stays in the stream: the
  // caller caps the reach's seepage at what the columns took.
  return seepage - q;
}

// ---- tabular inflows ------------------------------------------------------------

float sfr_tabular_average(std::span<const float> times, std::span<const float> values, float t0, float t1,
                          double step_length) {
  // Averages a stepped series over the step from t0 to t1: each value holds from its own time to
  // the next, so the times must ascend.
  const int n = static_cast<int>(times.size());
  if (n < 1) return 0.0f;
  auto T = [&](int j) { return times[static_cast<std::size_t>(j - 1)]; };
  auto Q = [&](int j) { return values[static_cast<std::size_t>(j - 1)]; };
  // A step that starts before the first time uses the first value throughout.
  if (t0 < T(1)) return Q(1);
  if (t0 > T(n)) return Q(n);
  int k = 1;
  if (!(n < 2 || t0 - T(1) <= 1.0e-15f)) {
    k = n;
    for (int j = 1; j <= n - 1; ++j)
      if (t0 - T(j + 1) <= 1.0e-15f) {
        k = j;
        break;
      }
  }
  // The last row's value holds to the end of the step: the part of the step
  // after the last time is booked at that value, not lost.
  double sum = 0.0;
  // Sums value times overlap from the row in force at t0. Times 0 and 10 with values 2 and 6 give,
  // for a step from 5 to 15, (2 * 5 + 6 * 5) / 10 = 4.
  for (int j = k; j <= n; ++j) {
    const float start = std::max(t0, T(j));
    const float end = j < n ? std::min(t1, T(j + 1)) : t1;
    if (end > start) sum += widen(Q(j)) * widen(to_single(end - start));
    if (j < n && t1 - T(j + 1) <= 0.0f) break;
  }
  return to_single(sum / step_length);
}

float SFR_TABULAR_INFLOW(float t1, int file) {
  const sfr_state_record& s = sfr_state;
  // The series are stored by segment, so the file number only serves to look up the segment and
  // its row count.
  const int seg = s.tabular_inflow_files(1, file);
  const int rows = s.tabular_inflow_files(2, file);
  const double delt = time_discretization.DELT;
  const float t0 = to_single(widen(t1) - delt);
  const std::span<const float> times(&s.tabular_inflow_times(1, seg), static_cast<std::size_t>(rows));
  const std::span<const float> values(&s.tabular_inflow_values(1, seg), static_cast<std::size_t>(rows));
  return sfr_tabular_average(times, values, t0, t1, delt);
}

// Brings the tabular inflows up to the current time, then takes the specified outflows of segments
// fed by lakes. The refresh comes first because the lake part reads the same column 2, and it also
// runs when there is no lake unit.
void SFR_LAKE_OUTFLOW(int lake_unit) {
  sfr_state_record& s = sfr_state;
  if (s.tabular_inflow_count > 0) {
    const float t1 = to_single(time_discretization.TOTIM);
    for (int i = 1; i <= s.tabular_inflow_count; ++i) {
      const int seg = s.tabular_inflow_files(1, i);
      if (seg >= 1 && seg <= s.NSS) s.segment_data(2, seg) = SFR_TABULAR_INFLOW(t1, i);
    }
  }
  if (s.NSS < 1 || lake_unit <= 0) return;
  for (int i = 1; i <= s.NSS; ++i) {
    // A negative source number marks a segment fed by a lake; the others are skipped.
    if (s.segment_divert(1, i) >= 0) continue;
    const float v = s.segment_data(2, i);
    if (v > lake_specified_inflow_threshold) {
      s.segment_lake_outflow_given(i) = v;
    } else if (v <= -1.0e-15f) {
      write_formatted(stream_list_unit(),
                      "(/,5X,'*** WARNING *** NEGATIVE LAKE OUTFLOW ','NOT ALLOWED; SEG = ',I6,/,10X,"
                      "'CODE WILL ASSUME FLOW = 0.0',/)",
                      {i});
      // The negative value is cleared in the input column as well, so later reads of it also see
      // zero.
      s.segment_data(2, i) = 0.0f;
      s.segment_lake_outflow_given(i) = 0.0f;
    }
  }
}

// ---- unsaturated-zone budget table ----------------------------------------------

namespace {

std::string unsat_value_text(float v, bool difference) {
  const float a = std::fabs(v);
  const float upper = difference ? 9.99999e10f : 9.99999e11f;
  const float tested = difference ? a : v;
  // Picks exponent form for nonzero values outside 0.1 up to the limit, else fixed form.
  // Differences are judged by size, other figures by signed value: -12.5 prints fixed as a
  // difference but with an exponent otherwise.
  if (a > 1.0e-15f && (tested >= upper || tested < 0.1f)) return format_records("(1P,E18.4)", {v}).front();
  return format_records("(F18.4)", {v}).front();
}

}  // namespace

void SFR_PRINT_UNSAT_BUDGET(int step, int period) {
  const sfr_state_record& s = sfr_state;
  const int unit = stream_list_unit();
  // Without a budget table the terms read as zero. Terms 1 to 3 are the cumulative volumes and 4
  // to 6 the rates, which is why column c adds 3 * c.
  auto term = [&](int i) { return s.unsat_budget_terms.allocated() ? s.unsat_budget_terms(i) : 0.0f; };
  float in[2], out[2], pct[2];
  for (int c = 0; c < 2; ++c) {
    const float loss = term(1 + 3 * c), storage = term(2 + 3 * c), recharge = term(3 + 3 * c);
    // A gain in storage counts as water going out, a loss as water coming in. A stream loss of 10,
    // a storage gain of 3 and a recharge of 6 give in 10, out 9 and a discrepancy of 100 * 1 /
    // 9.5, about 10.5 percent.
    if (storage > 0.0f) {
      in[c] = loss;
      out[c] = recharge + storage;
    } else {
      in[c] = loss - storage;
      out[c] = recharge;
    }
    pct[c] = std::fabs(in[c] + out[c]) > 1.0e-15f ? 100.0f * (in[c] - out[c]) / ((in[c] + out[c]) / 2.0f) : 0.0f;
  }
  // Every figure of the table is finite before any of it is written.
  constexpr std::string_view column_name[2] = {"CUMULATIVE ", "RATE OF "};
  constexpr std::string_view term_name[3] = {"STREAM LOSS", "CHANGE IN STORAGE", "RECHARGE TO GW"};
  for (int c = 0; c < 2; ++c) {
    const std::string budget = " OF THE UNSATURATED-ZONE BUDGET";
    const std::string column(column_name[c]);
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(term(k + 1 + 3 * c)))
        require_finite_figure("SFR", column + std::string(term_name[k]) + budget, term(k + 1 + 3 * c), period, step);
    // Finite terms can still overflow when added, so the totals are tested separately.
    for (const auto& [value, figure] : {std::pair{in[c], "TOTAL IN"}, {out[c], "TOTAL OUT"},
                                        {in[c] - out[c], "IN - OUT"}, {pct[c], "PERCENT DISCREPANCY"}})
      if (!std::isfinite(value)) require_finite_figure("SFR", column + figure + budget, value, period, step);
  }
  write_formatted(unit,
                  "('1',/,2X,'VOLUMETRIC BUDGET FOR UNSATURATED ZONE BENEATH ','STREAMS AT END OF TIME STEP',I4,"
                  "' STRESS PERIOD',I4,/,2X,96('-'))",
                  {step, period});
  write_formatted(unit,
                  "(1X,/,4X,'CUMULATIVE VOLUMES',13X,'L**3',4X,'RATES FOR THIS TIME STEP',9X,'L**3/T',/,4X,18('-'),"
                  "21X,24('-'),/,/,11X)",
                  {});
  const char* labels[3] = {"      STREAM LOSS", "CHANGE IN STORAGE", "   RECHARGE TO GW"};
  for (int i = 0; i < 3; ++i)
    write_formatted(unit, "(1X,2X,A18,' =',A18,5X,A18,' =',A18)",
                    {labels[i], unsat_value_text(term(i + 1), false), labels[i],
                     unsat_value_text(term(i + 4), false)});
  write_formatted(unit, "(1X,/,13X,'TOTAL IN =',A,15X,'TOTAL IN =',A)",
                  {unsat_value_text(in[0], false), unsat_value_text(in[1], false)});
  write_formatted(unit, "(1X,/,12X,'TOTAL OUT =',A,14X,'TOTAL OUT =',A)",
                  {unsat_value_text(out[0], false), unsat_value_text(out[1], false)});
  write_formatted(unit, "(1X,/,13X,'IN - OUT =',A,15X,'IN - OUT =',A)",
                  {unsat_value_text(in[0] - out[0], true), unsat_value_text(in[1] - out[1], true)});
  write_formatted(unit, "(1X,/,1X,' PERCENT DISCREPANCY =',1X,F15.2,5X,' PERCENT DISCREPANCY =',2X,F15.2,/,/,/)",
                  {pct[0], pct[1]});
}

}  // namespace sim
