// Channel geometry of the stream segments: eight-point cross sections,
// rating tables, lake-outflow tables and the wetted-perimeter shares of the
// unsaturated columns; and the set-up of the unsaturated zone beneath each
// reach.

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/boundaries/recharge.h"
#include "simulator/core/value_ranges.h"
#include "simulator/streams/sfr_detail.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_value_lines.h"

namespace sim {

void SFR_CROSS_SECTION_FLOW(double depth, int segment, float channel_roughness, float bank_roughness,
                            double slope, double& wetted_perimeter, double& flow, double& top_width) {
  const sfr_state_record& s = sfr_state;
  const float* x = &s.segment_cross_section(1, segment);
  const float* z = x + 8;
  double p[3] = {0.0, 0.0, 0.0}, w[3] = {0.0, 0.0, 0.0}, a[3] = {0.0, 0.0, 0.0};
  for (int j = 0; j < 7; ++j) {
    const int part = j < 2 ? 0 : j < 5 ? 1 : 2;
    const double xl = x[j], zl = z[j], xr = x[j + 1], zr = z[j + 1];
    double x1 = 0.0, x2 = 0.0, d1 = 0.0, d2 = 0.0;
    if (depth > zl && depth <= zr) {
      x1 = xl;
      x2 = xl + (xr - xl) * (depth - zl) / (zr - zl);
      d1 = depth - zl;
    } else if (depth > zl && depth > zr) {
      x1 = xl;
      x2 = xr;
      d1 = depth - zl;
      d2 = depth - zr;
    } else if (depth <= zl && depth > zr) {
      x1 = xr - (xr - xl) * (depth - zr) / (zl - zr);
      x2 = xr;
      d2 = depth - zr;
    } else {
      continue;
    }
    if (d1 + d2 <= 0.0) continue;
    const double width = std::fabs(x2 - x1);
    const double dz = (depth - d2) - (depth - d1);  // bed elevation change along the wetted part
    p[part] += std::sqrt(width * width + dz * dz);
    a[part] += 0.5 * (d1 + d2) * width;
    w[part] += width;
  }
  // The pieces' lengths and areas and the hydraulic radius's power stay in
  // double precision. Rounded to single precision, the rating becomes a
  // staircase with steps of one part in ten million: the depth iteration,
  // the depth search and the routing, which all invert it or difference
  // it, then land anywhere within a step, and with a streambed conductance
  // of some hundreds the leakage jitters between outer iterations by more
  // than the head closure allows; those runs never converge.
  const double two_thirds = widen(2.0f / 3.0f);
  const float roughness[3] = {bank_roughness, channel_roughness, bank_roughness};
  flow = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (p[k] <= 0.0) continue;
    const double factor = widen(s.manning_constant / roughness[k]);
    flow += std::sqrt(slope) * a[k] * factor * std::pow(a[k] / p[k], two_thirds);
  }
  wetted_perimeter = p[0] + p[1] + p[2];
  top_width = w[0] + w[1] + w[2];
}

namespace {

// Log-linear interpolation in a rating table between points lo and lo + 1
// (0-based), from `from` values to `to` values.
double log_interpolate(double v, const float* from, const float* to, int lo) {
  const double f0 = std::log10(widen(from[lo])), f1 = std::log10(widen(from[lo + 1]));
  const double t = (std::log10(v) - f0) / (f1 - f0);
  const double g0 = std::log10(widen(to[lo])), g1 = std::log10(widen(to[lo + 1]));
  return std::pow(10.0, g0 + t * (g1 - g0));
}

int interval(double v, const float* values, int n) {
  int i = 2;
  while (v > widen(values[i - 1]) && i < n) ++i;
  return i - 2;  // 0-based lower point
}

}  // namespace

namespace {

// Rating-table look-up of segment `segment` from one column to another:
// `from` and `to` are 0 (flows) or 1 (depths); the width comes along. Below
// the first point both results are proportional to the value.
void rating_lookup(double value, int points, int segment, int from, int to, double& result, double& top_width) {
  const float* q = &sfr_state.segment_rating_table(1, segment);
  const float* f = q + from * points;
  const float* t = q + to * points;
  const float* w = q + 2 * points;
  if (value <= widen(f[0])) {
    result = widen(t[0]) / widen(f[0]) * value;
    const double flow = from == 0 ? value : result;
    top_width = widen(w[0]) / widen(q[0]) * flow;
    return;
  }
  const int lo = interval(value, f, points);
  result = log_interpolate(value, f, t, lo);
  top_width = log_interpolate(value, f, w, lo);
}

}  // namespace

void SFR_TABLE_FLOW_FROM_DEPTH(double depth, int points, int segment, double& flow, double& top_width) {
  rating_lookup(depth, points, segment, 1, 0, flow, top_width);
}

void SFR_TABLE_DEPTH_FROM_FLOW(double flow, int points, int segment, double& depth, double& top_width) {
  rating_lookup(flow, points, segment, 0, 1, depth, top_width);
}

void SFR_LAKE_OUTFLOW_TABLE() {
  sfr_state_record& s = sfr_state;
  const double step = sfr_constants::lake_depth_step;
  for (int r = 1; r <= s.NSTRM; ++r) {
    if (s.reach_location(5, r) != 1) continue;
    const int seg = s.reach_location(4, r);
    if (s.segment_divert(1, seg) >= 0) continue;
    const double e = widen(s.segment_data(8, seg));
    const int icalc = s.segment_flags(1, seg);
    const double slope = widen(s.reach_data(2, r));
    const float n_ch = s.segment_data(16, seg), n_bank = s.segment_data(17, seg);
    s.lake_outflow_stage(1, seg) = e;
    for (int k = 1; k <= sfr_constants::lake_table_points; ++k) {
      const double d = s.lake_outflow_stage(k, seg) - e;
      const double d2 = d + step;
      double flow = 0.0, derivative = 0.0;
      bool store = true;
      switch (icalc) {
        case 1: {
          const double c = widen(s.manning_constant / n_ch * s.segment_data(9, seg));
          flow = std::sqrt(slope) * c * std::pow(d, 5.0 / 3.0);
          derivative = 5.0 / 3.0 * std::sqrt(slope) * c * std::pow(d2, 5.0 / 3.0) / d2;
          break;
        }
        case 2: {
          double p = 0.0, w = 0.0, f2 = 0.0;
          SFR_CROSS_SECTION_FLOW(d, seg, n_ch, n_bank, slope, p, flow, w);
          SFR_CROSS_SECTION_FLOW(d2, seg, n_ch, n_bank, slope, p, f2, w);
          derivative = (f2 - flow) / step;
          break;
        }
        case 3: {
          const double c = widen(s.segment_data(9, seg)), p = widen(s.segment_data(10, seg));
          flow = std::pow(d / c, 1.0 / p);
          derivative = std::pow(d2 / c, 1.0 / p - 1.0) / (p * c);
          break;
        }
        case 4: {
          double w = 0.0, f2 = 0.0;
          const int n = s.segment_flags(2, seg);
          SFR_TABLE_FLOW_FROM_DEPTH(d, n, seg, flow, w);
          SFR_TABLE_FLOW_FROM_DEPTH(d2, n, seg, f2, w);
          derivative = (f2 - flow) / step;
          break;
        }
        default:
          store = false;
      }
      if (store) {
        s.lake_outflow_flow(k, seg) = flow;
        s.lake_outflow_derivative(k, seg) = derivative;
      }
      if (k < sfr_constants::lake_table_points) s.lake_outflow_stage(k + 1, seg) = s.lake_outflow_stage(k, seg) + 0.05;
    }
  }
}

void SFR_WETTED_PERIMETER_TABLE(int segment, int reach) {
  sfr_state_record& s = sfr_state;
  const int columns = s.unsat_column_count;
  if (columns <= 0) return;
  const float* x = &s.segment_cross_section(1, segment);
  const float* z = x + 8;
  const float zmax = *std::max_element(z, z + 8), zmin = *std::min_element(z, z + 8);
  const float step = (zmax - zmin) / static_cast<float>(columns);
  float previous = 0.0f;
  for (int i = 1; i <= columns; ++i) {
    const float level = static_cast<float>(i) * step;
    float sum = 0.0f;
    for (int k = 1; k < 8; ++k) {
      const float zl = z[k - 1], zr = z[k], xl = x[k - 1], xr = x[k];
      if (!(level > zl || level > zr)) continue;
      const float dz = zr - zl, dx = xr - xl;
      if (std::fabs(dz) < 1.0e-30f) {
        if (std::fabs(dx) < 1.0e-30f) {
          write_list(CONSOLE_UNIT, {"two cross-section points are identical,", " check input. Segment number ",
                                    segment});
          continue;
        }
        // A flat stretch under water is wet over its whole width.
        sum += std::fabs(dx);
        continue;
      }
      const float v = std::fabs(dx) < 1.0e-30f ? 10.0f : dz / dx;
      if (level > std::max(zl, zr)) {
        sum += std::sqrt(dx * dx + dz * dz);
      } else {
        const float xw = (level - (zl - xl * v)) / v;
        if (zl > zr)
          sum += std::sqrt((xr - xw) * (xr - xw) + (level - zr) * (level - zr));
        else
          sum += std::sqrt((xw - xl) * (xw - xl) + (level - zl) * (level - zl));
      }
    }
    s.unsat_column_perimeter(i, reach) = widen(i == 1 ? sum : sum - previous);
    previous = sum;
  }
}

int sfr_active_node_beneath(int node, int layer) {
  const global_dimensions_record& g = global_dimensions;
  const global_cell_arrays_record& cells = global_cell_arrays;
  int n = node;
  if (g.NLAY < 2 || layer >= g.NLAY) return n;
  for (int moves = 0; moves < g.NLAY - layer && cells.IBOUND(n) == 0; ++moves) {
    const int next = NODE_BELOW(n);
    if (next == 0) break;  // no node below: the walk ends here
    n = next;
  }
  return n;
}

bool sfr_reach_cell_takes_part(int node, int layer) {
  const global_dimensions_record& g = global_dimensions;
  const global_cell_arrays_record& cells = global_cell_arrays;
  // The walk of the formulate step, stopping at each node that is active or
  // able to wet: while such a node is inactive the walk passes it, but once
  // it wets the reach exchanges with it. A fixed head ends the walk.
  int n = node;
  for (int moves = 0;; ++moves) {
    if (cells.IBOUND(n) > 0 || node_can_become_active(n)) return true;
    if (cells.IBOUND(n) != 0 || g.NLAY < 2 || moves >= g.NLAY - layer) return false;
    n = NODE_BELOW(n);
    if (n == 0) return false;
  }
}

bool sfr_detail::reach_meets_active_cell(int r) {
  const sfr_state_record& s = sfr_state;
  return sfr_reach_cell_takes_part(s.reach_location(6, r), s.reach_location(1, r));
}

bool sfr_detail::segment_meets_active_cell(int segment) {
  const std::vector<int>& first = sfr_state.segment_first_reach;
  if (segment < 1 || segment + 1 >= static_cast<int>(first.size())) return false;
  for (int r = first[static_cast<std::size_t>(segment)]; r < first[static_cast<std::size_t>(segment) + 1]; ++r)
    if (reach_meets_active_cell(r)) return true;
  return false;
}

void sfr_detail::check_segment_values(int segment, const read_position* conductivity_origin) {
  const sfr_state_record& s = sfr_state;
  const std::vector<int>& first = s.segment_first_reach;
  if (segment < 1 || segment + 1 >= static_cast<int>(first.size())) return;  // no reaches
  const int icalc = s.segment_flags(1, segment);
  const sfr_row_lines& lines = sfr_value_lines.row(segment);
  // Each value named at its own line.
  const auto check = [&](const value_rule& rule, int c, const std::string& place) {
    const float value = s.segment_data(c, segment);
    if (value_in_range(rule.range, value)) return;
    const bool conductivity = c == 6 || c == 11;
    const read_position at = conductivity && conductivity_origin != nullptr
                                 ? *conductivity_origin
                                 : sfr_segment_value_position(segment, lines.data[static_cast<std::size_t>(c - 1)]);
    check_sfr_value(rule, value, place, &at);
  };
  // The segment's own bed conductivities serve ISFROPT 0, 4 and 5 only.
  const bool leaks = (s.ISFROPT == 0 || s.ISFROPT >= 4) && segment_meets_active_cell(segment);
  const std::string ends[2] = {"THE UPSTREAM END OF SEGMENT " + std::to_string(segment),
                               "THE DOWNSTREAM END OF SEGMENT " + std::to_string(segment)};
  for (int e = 0; e < 2; ++e) {
    const int c = e == 0 ? 6 : 11;  // column of the end's conductivity
    if (leaks) check(SFR_HCOND[e], c, ends[e]);
    if (icalc == 0) check(SFR_WIDTH_ICALC0[e], c + 3, ends[e]);
    if (icalc == 1) check(SFR_WIDTH_ICALC1[e], c + 3, ends[e]);
    if (icalc == 0) check(SFR_DEPTH[e], c + 4, ends[e]);
  }
  if (icalc == 3) {
    const std::string place = "SEGMENT " + std::to_string(segment);
    check(SFR_CDPTH, 9, place);
    check(SFR_FDPTH, 10, place);
    check(SFR_AWDTH, 14, place);
  }
}

void sfr_unsat_setup(int r, int mode, bool steady_period) {
  sfr_state_record& s = sfr_state;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int node = s.reach_location(6, r);
  const double h = cells.HNEW(node);
  const double b = widen(s.reach_data(4, r));
  const int active = sfr_active_node_beneath(node, s.reach_location(1, r));
  s.reach_location(7, r) = active;
  const double ts = s.unsat_saturated_content(r), tr = s.unsat_residual_content(r), ti = s.unsat_initial_content(r);
  const double eps = s.unsat_brooks_corey_epsilon(r);
  const float ks = s.unsat_vertical_conductivity(r);
  if (cells.IBOUND(active) < 1) {
    s.wave_depth_old(1, r) = 0.0;
    s.wave_flux_old(1, r) = 0.0;
    s.wave_speed_old(1, r) = 0.0;
    s.wave_theta_old(1, r) = tr;
    s.unsat_column_storage(1, r) = 0.0;
    s.unsat_column_top_flux(1, r) = 0.0;
    return;
  }
  const int seg = s.reach_location(4, r);
  const int icalc = s.segment_flags(1, seg);
  if (icalc != 1 && icalc != 2) return;
  if (b > h && (!(ks > 0.0f) || !(eps > 0.0))) {
    // Named where the value at fault was read: the exponent's line, the
    // conductivity's when the stream input gives it (ISFROPT 3, 5), else
    // the dimension line whose ISFROPT takes it from the flow package.
    const bool exponent = !(eps > 0.0);
    const int c = exponent ? 20 : 21;
    const read_position at = exponent || s.ISFROPT == 3 || s.ISFROPT == 5
                                 ? sfr_unsat_value_position(r, c, !(s.segment_data(c, seg) > 0.0f))
                                 : s.dimension_origin;
    sfr_detail::input_stop_at(s.input_unit,
                              "SEGMENT " + std::to_string(seg) + " REACH " + std::to_string(s.reach_location(5, r)) +
                                  ": THE UNSATURATED ZONE NEEDS A VERTICAL CONDUCTIVITY AND A BROOKS-COREY EXPONENT "
                                  "GREATER THAN ZERO",
                              &at);
  }
  const double length = widen(s.reach_data(1, r));
  const double span = widen(to_single(ts - tr));  // thS - thR in single precision
  const auto content_for_flux = [&](double q) { return tr + span * std::pow(q / widen(ks), 1.0 / eps); };
  const auto flux_for_excess = [&](double d) {
    return span < sfr_constants::tiny_content || d < sfr_constants::tiny_content ? 0.0
                                                                                  : widen(ks) * std::pow(d / span, eps);
  };
  if (icalc == 2) {
    const int columns = s.unsat_column_count;
    const int slots = s.wave_capacity / columns;
    SFR_WETTED_PERIMETER_TABLE(seg, r);
    for (int k = 1; k <= s.wave_capacity; ++k) s.wave_theta_old(k, r) = tr;
    for (int j = 1; j <= columns; ++j) {
      const int first = (j - 1) * slots + 1;
      const double share = s.unsat_column_perimeter(j, r);
      if (b > h) {
        const double depth = b - h;
        s.wave_count_old(j, r) = 1;
        s.wave_speed_old(first, r) = 0.0;
        s.wave_depth_old(first, r) = depth;
        if (mode == 2) {
          const double q = s.unsat_column_infiltration(j, r);
          if (q > 0.0) {
            const double th = content_for_flux(q);
            s.wave_flux_old(first, r) = q;
            s.wave_theta_old(first, r) = th;
            s.unsat_column_storage(j, r) = length * depth * widen(to_single(th - tr)) * share;
          } else {
            s.wave_flux_old(first, r) = 0.0;
            s.wave_theta_old(first, r) = tr;
            s.unsat_column_storage(j, r) = 0.0;
          }
        } else if (steady_period) {
          s.wave_theta_old(first, r) = tr;
          s.wave_flux_old(first, r) = 0.0;
          s.unsat_column_storage(j, r) = 0.0;
        } else {
          s.wave_theta_old(first, r) = ti;
          double d = widen(to_single(ti - tr));
          if (d < sfr_constants::tiny_content) d = 0.0;
          s.unsat_column_storage(j, r) = share * length * depth * d;
          s.wave_flux_old(first, r) = flux_for_excess(d);
          // The column's water is booked over its wetted perimeter; it drains
          // to the water table over the same width, also while the reach
          // carries nothing (which refreshes the width of the first column
          // alone). Left at 0, the width booked the water of every other
          // column as lost storage that nothing recharged.
          if (d > 0.0) s.unsat_column_width(j, r) = share;
        }
      } else {
        s.wave_flux_old(first, r) = 0.0;
        s.wave_depth_old(first, r) = 0.0;
        s.wave_speed_old(first, r) = 0.0;
      }
      s.unsat_column_top_flux(j, r) = s.wave_flux_old(first, r);
    }
    return;
  }
  // ICALC 1: one column as wide as the stream.
  const double width = widen(s.reach_data(5, r));
  s.unsat_column_perimeter(1, r) = width;
  if (b > h) {
    const double depth = b - h;
    const double volume = length * width * depth;
    s.wave_count_old(1, r) = 1;
    s.wave_depth_old(1, r) = depth;
    s.wave_speed_old(1, r) = 0.0;
    if (mode == 2) {
      const double q = s.unsat_column_infiltration(1, r);
      if (q > 0.0) {
        const double th = content_for_flux(q);
        double excess = widen(to_single(th - tr));
        if (excess < sfr_constants::tiny_content) excess = 0.0;
        s.wave_flux_old(1, r) = q;
        s.wave_theta_old(1, r) = th;
        s.unsat_column_storage(1, r) = volume * excess;
        s.unsat_column_top_flux(1, r) = q;
      } else {
        s.wave_flux_old(1, r) = 0.0;
        s.wave_theta_old(1, r) = tr;
        s.unsat_column_storage(1, r) = 0.0;
        s.unsat_column_top_flux(1, r) = 0.0;
      }
    } else if (steady_period) {
      s.wave_theta_old(1, r) = tr;
      s.unsat_column_storage(1, r) = 0.0;
      s.wave_flux_old(1, r) = 0.0;
    } else {
      s.wave_theta_old(1, r) = ti;
      double d = widen(to_single(ti - tr));
      if (d < sfr_constants::tiny_content) d = 0.0;
      s.unsat_column_storage(1, r) = volume * d;
      s.wave_flux_old(1, r) = flux_for_excess(d);
    }
  } else {
    s.wave_theta_old(1, r) = tr;
    s.wave_depth_old(1, r) = 0.0;
    s.wave_flux_old(1, r) = 0.0;
    s.wave_speed_old(1, r) = 0.0;
    s.unsat_column_storage(1, r) = 0.0;
  }
  for (int k = 2; k <= s.wave_capacity; ++k) s.wave_theta_old(k, r) = tr;
}

}  // namespace sim
