// The stream formulate step: every reach in order, its inflow, the depth and
// leakage iteration, routing, and the exchange terms of the cell beneath.

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_reach.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/streams/sfr_unsat.h"
#include "simulator/streams/sfr_value_lines.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using sfr_constants::tiny;
constexpr double five_thirds = 5.0 / 3.0;

// The rating of ICALC 2 to 4 at a depth: flow, top width, wetted perimeter.
struct rating {
  double flow = 0.0, width = 0.0, perimeter = 1.0;
};

struct channel {
  int icalc = 0, segment = 0, reach = 0, points = 0;
  float n_ch = 0.0f, n_bk = 0.0f;
  double slope = 0.0, cdpth = 0.0, fdpth = 0.0, awdth = 0.0, bwdth = 0.0;

  rating at_depth(double x) const {
    rating r;
    switch (icalc) {
      case 2: {
        const float* z = &sfr_state.segment_cross_section(9, segment);
        double zmin = z[0];
        for (int j = 1; j < 8; ++j) zmin = std::min(zmin, widen(z[j]));
        SFR_CROSS_SECTION_FLOW(zmin + x, segment, n_ch, n_bk, slope, r.perimeter, r.flow, r.width);
        break;
      }
      case 3:
        r.flow = x > 0.0 ? std::pow(x / cdpth, 1.0 / fdpth) : 0.0;
        if (r.flow > tiny) {
          r.width = r.perimeter = awdth * std::pow(r.flow, bwdth);
        } else {
          r.width = 0.0;
          r.perimeter = 1.0;
        }
        break;
      case 4:
        SFR_TABLE_FLOW_FROM_DEPTH(x, points, segment, r.flow, r.width);
        r.perimeter = r.width;
        break;
      default:
        break;
    }
    return r;
  }
  // Depth at a flow, with width and perimeter.
  double depth_at(double q, double& width, double& perimeter) const {
    if (q < tiny) {
      width = 0.0;
      perimeter = 1.0;
      return 0.0;
    }
    double d = 0.0;
    switch (icalc) {
      case 2: {
        int iterations = 0;
        SFR_CHANNEL_DEPTH(q, slope, segment, reach, n_ch, n_bk, perimeter, d, iterations, width, 0);
        break;
      }
      case 3:
        d = cdpth * std::pow(q, fdpth);
        width = perimeter = awdth * std::pow(q, bwdth);
        break;
      case 4:
        SFR_TABLE_DEPTH_FROM_FLOW(q, points, segment, d, width);
        perimeter = width;
        break;
      default:
        break;
    }
    return d;
  }
};

channel channel_of(int seg, int reach_in_segment, double slope) {
  const sfr_state_record& s = sfr_state;
  channel c;
  c.icalc = s.segment_flags(1, seg);
  c.segment = seg;
  c.reach = reach_in_segment;
  c.points = s.segment_flags(2, seg);
  c.n_ch = s.segment_data(16, seg);
  c.n_bk = s.segment_data(17, seg);
  c.slope = slope;
  c.cdpth = widen(s.segment_data(9, seg));
  c.fdpth = widen(s.segment_data(10, seg));
  c.awdth = widen(s.segment_data(14, seg));
  c.bwdth = widen(s.segment_data(15, seg));
  return c;
}

double positive_or_zero(double v) { return v < tiny ? 0.0 : v; }

// Single-precision measure kept between reaches for the warning only.
float previous_measure = 0.0f;

// The seepage of a reach into the unsaturated zone beneath it at a depth and
// a width (the reach's width times the smoothing factor for ICALC 1, the
// wetted perimeter for ICALC 2), with the reach's other arguments fixed.
struct unsat_seepage {
  float K, Ks, area, length;
  double b, tau;
  std::span<const int> wave_counts;
  int slots;
  double previous;
  double at(double depth, double width) const {
    return widen(SFR_UNSAT_STREAMBED_SEEPAGE(depth, K, Ks, width, b, area, length, tau, wave_counts, slots, previous));
  }
};

struct iteration_values {
  double Q_in, R, P, E, L, K, b, z_top, z_bot, h, C, Kq, eps_d, dleak;
  double Q_avail, Q_mid, d0;
  const channel* ch;
  int outer, segment, reach;
  // A reach with an unsaturated zone and the head at or below its streambed
  // bottom leaks into the zone: its leakage inside the iteration is this
  // seepage (null otherwise), with W the reach's width.
  const unsat_seepage* seepage = nullptr;
  double W = 0.0;
  int period = 1, step = 1;  // named by a stop
};

// The depth and leakage iteration of one reach; returns the depth and sets
// the leakage, the flows and (ICALC 2 to 4) width, perimeter and conductance.
double depth_iteration(iteration_values& v, double& leakage, double& width, double& perimeter) {
  const int icalc = v.ch->icalc;
  const double z_ref = v.h > v.z_bot ? v.h : v.z_bot;
  const double PE = v.P - v.E;
  double df = 0.0;
  auto f = [&](double x) { return SFR_DEPTH_SMOOTHING(x, df); };
  // The streambed law, and the leakage at a depth: the law, or the seepage
  // into the unsaturated zone where the reach has one below it (ICALC 1
  // with its width times the smoothing factor, ICALC 2 with the perimeter
  // of the rating at that depth), so that the depth found and the leakage
  // booked for it come from the same relation.
  auto plain1 = [&](double x) { return v.C * f(x) * (x + v.z_top - z_ref); };
  auto leak1 = [&](double x) { return v.seepage ? v.seepage->at(x, v.W * f(x)) : plain1(x); };
  auto leak2 = [&](double x, double p) { return v.K * p * v.L / v.b * (x + v.z_top - z_ref); };
  auto leak_at = [&](double x, double p) { return v.seepage ? v.seepage->at(x, p) : leak2(x, p); };

  const double dh = v.z_top - v.h;
  double d2 = v.d0 > tiny ? (dh > tiny ? 0.9 * v.d0 : 1.1 * v.d0 - dh) : (dh > tiny ? 1.0 : -0.99 * dh);
  double g0 = 0.0, Q_g = v.Q_mid;
  if (v.h > v.z_top) {
    g0 = v.C * dh;
    Q_g = v.Q_mid - g0 / 2.0;
  }
  double d_b = 0.0, d_g = 0.0;
  if (icalc == 1) {
    const double q2 = v.seepage ? v.seepage->at(d2, v.W) : v.C * (d2 + v.z_top - z_ref);
    d_b = std::pow(std::max(0.0, (v.Q_mid - std::min(v.Q_avail, q2) / 2.0) / v.Kq), 0.6);
    d_g = std::pow(std::max(0.0, (v.Q_mid - g0 / 2.0) / v.Kq), 0.6);
  } else {
    const rating r2 = v.ch->at_depth(d2);
    const double G2 = r2.width > tiny ? r2.width * PE : (PE < tiny ? 0.0 : PE);
    const double q2 = leak_at(d2, r2.perimeter);
    const double Q_m2 = q2 >= G2 + v.Q_avail ? (G2 + v.Q_avail) / 2.0 : v.Q_mid;
    double w = 0.0, p = 0.0;
    d_g = v.ch->depth_at(Q_g, w, p);
    d_b = Q_m2 < tiny ? 0.0 : v.ch->depth_at(Q_m2, w, p);
  }
  double ref = d_g > tiny ? -d_g : 0.0;
  double lower = 0.0, upper = d2;
  if (d_b > tiny && d2 - d_b < tiny) upper = d_b;
  double d = upper / 2.0;
  double s = v.eps_d;
  const double eps_c = 1.0e-6 * v.dleak;
  const double delta = 2.0 * v.eps_d;
  double s_prev = 1.0e6, q_prev = 0.0;
  int n_bad = 0, n_sign = 0, k = 0;
  double q_m = 0.0, m = 0.0;
  rating last;
  bool done = false;
  while (!done) {
    const double x1 = d, x2 = d + delta;
    bool bisected = false, final_iteration = false;
    double q_x1 = 0.0, d_f = 0.0;
    if (icalc == 1) {
      q_x1 = leak1(x1);
      if (q_x1 >= v.Q_avail) {
        upper = d;
        d = (d + lower) / 2.0;
        // The bisected depth's estimate takes the law even over an
        // unsaturated zone; the next iteration evaluates the seepage.
        q_m = plain1(d);
        if (v.Q_mid < q_m / 2.0) q_m = v.Q_avail;
        d_f = std::pow(std::max(0.0, (v.Q_mid - q_m / 2.0) / (v.Kq * f(d))), 0.6);
        bisected = true;
        s = d - d_f;
      } else {
        const double F1 = v.Q_mid - v.Kq * f(x1) * std::pow(x1, five_thirds) - q_x1 / 2.0;
        const double F2 = v.Q_mid - v.Kq * f(x2) * std::pow(x2, five_thirds) - leak1(x2) / 2.0;
        const double Fp = x1 != x2 ? (F1 - F2) / (x1 - x2) : 0.0;
        s = std::fabs(Fp) <= tiny ? 0.0 : -F1 / Fp;
        d = x1 + s;
      }
    } else {
      const rating r1 = v.ch->at_depth(x1), r2 = v.ch->at_depth(x2);
      auto quotients = [&](double x, double& dw, double& dp) {
        double lo = x * (1.0 - v.eps_d), hi = x * (1.0 + v.eps_d);
        if (lo < tiny) lo = x;
        if (hi < tiny) hi = v.eps_d;
        const rating a = v.ch->at_depth(lo), b = v.ch->at_depth(hi);
        dw = lo != hi ? (a.width - b.width) / (lo - hi) : 0.0;
        dp = lo != hi ? (a.perimeter - b.perimeter) / (lo - hi) : 0.0;
      };
      double dw1, dp1, dw2, dp2;
      quotients(x1, dw1, dp1);
      quotients(x2, dw2, dp2);
      q_x1 = v.seepage ? v.seepage->at(x1, r1.perimeter) : leak2(x1, r1.perimeter + dp1 * s);
      const double q_x2 = v.seepage ? v.seepage->at(x2, r2.perimeter) : leak2(x2, r2.perimeter + dp2 * s);
      double G1 = PE * (r1.width + dw1 * s);
      const double G2 = PE * (r2.width + dw2 * s);
      const double G1c = r1.width <= tiny ? std::max(0.0, PE) : G1;
      if (q_x1 > G1c + v.Q_avail) {
        d = (lower + upper) / 2.0;
        last = v.ch->at_depth(d);
        const double q_d = leak_at(d, last.perimeter);
        const double Q_c = v.Q_mid + (G1c - std::min(v.Q_avail + G1c, q_d)) / 2.0;
        double w = 0.0, p = 0.0;
        d_f = Q_c < tiny ? 0.0 : v.ch->depth_at(Q_c, w, p);
        q_m = std::min(v.Q_avail + G1c, q_d);
        if (d <= eps_c) {
          q_m = 0.0;
          s = 0.0;
          m = 0.0;
          done = true;
          break;
        }
        bisected = true;
        s = d - d_f;
      } else {
        const double F1 = v.Q_mid - r1.flow + (G1 - q_x1) / 2.0;
        const double F2 = v.Q_mid - r2.flow + (G2 - q_x2) / 2.0;
        const double Fp = x1 != x2 ? (F1 - F2) / (x1 - x2) : 0.0;
        s = std::fabs(Fp) <= tiny ? 0.0 : -F1 / Fp;
        d = x1 + s;
        if (x1 <= eps_c) {
          last = r1;
          q_m = 0.0;
          final_iteration = true;
        }
      }
    }
    if (final_iteration) break;
    if (!bisected) {
      // Safeguards.
      if ((d >= upper || d <= lower) && (std::fabs(s) > std::fabs(s_prev) || d < tiny)) {
        d = (lower + upper) / 2.0;
        bisected = true;
      }
      if (s * s_prev < tiny || std::fabs(s) > std::fabs(s_prev)) ++n_bad;
      n_sign = q_prev * q_x1 < tiny ? n_sign + 1 : 0;
      if (n_sign > 7 || n_bad > 12) {
        d = (lower + upper) / 2.0;
        bisected = true;
      }
      // Flow at the new depth.
      if (icalc == 1) {
        q_m = leak1(d);
        if (q_m >= v.Q_avail) {
          q_m = v.Q_avail;
          if (std::fabs(lower - upper) <= eps_c)
            d = std::pow(std::max(0.0, (v.Q_mid - v.Q_avail / 2.0) / (v.Kq * f(d))), 0.6);
        }
        d_f = std::pow(std::max(0.0, (v.Q_mid - q_m / 2.0) / (v.Kq * f(d))), 0.6);
      } else {
        last = v.ch->at_depth(d);
        q_m = leak_at(d, last.perimeter);
        double G = last.width <= tiny ? std::max(0.0, PE) : PE * last.width;
        double Q_c = v.Q_mid + (G - q_m) / 2.0;
        if (q_m > G + v.Q_avail) {
          d = (lower + upper) / 2.0;
          last = v.ch->at_depth(d);
          G = last.width <= tiny ? std::max(0.0, PE) : PE * last.width;
          const double q_d = leak_at(d, last.perimeter);
          Q_c = v.Q_mid + (G - q_d) / 2.0;
          q_m = std::min(v.Q_avail + G, q_d);
          bisected = true;
        }
        double w = 0.0, p = 0.0;
        d_f = Q_c < tiny ? 0.0 : v.ch->depth_at(Q_c, w, p);
      }
      if (bisected) s = d - d_f;
    }
    if (bisected) {
      if (ref * s < 0.0) {
        upper = d;
      } else {
        lower = d;
        ref = s;
      }
      m = std::min(std::fabs(s), std::fabs(upper - lower));
    } else {
      m = s;
    }
    // A depth or a measure that is no longer a number (a rating or a leakage
    // that overflows) has nothing left to converge on or to warn with; the
    // stop names the value of the reach's channel that overflowed.
    if (!std::isfinite(m) || !std::isfinite(d)) {
      const read_position at = sfr_extreme_value_position(sfr_reach_position(v.segment, v.reach), v.segment);
      require_finite_sfr_figure("DEPTH ITERATION OF SEGMENT " + std::to_string(v.segment) + " REACH " +
                                    std::to_string(v.reach),
                                std::isfinite(d) ? m : d, v.period, v.step, at.line > 0 ? &at : nullptr);
    }
    const bool converged = v.dleak > std::fabs(m);
    ++k;
    if (k >= 100) {
      write_formatted(global_dimensions.LIST_UNIT,
                      "(//,5X,'*** WARNING *** SFR FAILED TO ','CONVERGE FOR SEGMENT',I7,' REACH NO.',I7,"
                      "' QUARLEN ITERATION IS',I7,' LAST ITERATION',G21.10,' PREVIOUS ITERATION',G21.10)",
                      {v.segment, v.reach, v.outer, to_single(m), previous_measure});
      break;
    }
    if (converged) break;
    s_prev = s;
    q_prev = bisected ? q_m : q_x1;
    previous_measure = to_single(m);
  }
  previous_measure = to_single(m);
  leakage = q_m;
  if (icalc == 1) {
    v.Q_avail = v.Q_in + v.R + v.P - v.E;
    v.Q_mid = v.Q_in + (v.R + v.P - v.E - q_m) / 2.0;
  } else {
    if (!done && last.perimeter == 1.0 && last.flow == 0.0 && last.width == 0.0) last = v.ch->at_depth(d);
    width = last.width;
    perimeter = last.perimeter;
    v.Q_avail = width * PE + v.R + v.Q_in;
    v.Q_mid = v.Q_in + (width * PE + v.R - q_m) / 2.0;
    v.C = v.K * perimeter * v.L / v.b;
  }
  return d;
}

}  // namespace

namespace sfr_detail {

void evaluate_reach(const reach_input& in, int pass, reach_result& out) {
  (void)pass;
  sfr_state_record& s = sfr_state;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int l = in.reach;
  const int icalc = in.icalc;
  const double L = widen(s.reach_data(1, l)), S = widen(s.reach_data(2, l));
  const double z_top = widen(s.reach_data(3, l)), z_bot = widen(s.reach_data(4, l));
  const double W = widen(s.reach_data(5, l));
  double K = widen(s.reach_data(6, l));
  const double b = widen(s.reach_data(8, l));
  double R = widen(s.reach_data(12, l)), E = widen(s.reach_data(13, l));
  double P = widen(s.reach_data(14, l));
  const double Q_in = in.inflow;
  const channel ch = channel_of(in.segment, in.reach_in_segment, S);
  double h = in.head;

  // 16.
  double d_prev = widen(s.reach_data(7, l));
  if (d_prev < tiny) d_prev = 0.0;
  double stage = z_top + d_prev;
  const double eps_d = widen(0.999f) * widen(s.DLEAK);
  float Kq = 0.0f;
  if (icalc == 1) Kq = to_single(widen(s.manning_constant) * std::sqrt(S) * W / widen(ch.n_ch));

  // 18.
  bool active = true;
  if (cells.IBOUND(in.node) <= 0) {
    h = stage;
    K = 0.0;
    if (icalc <= 1) active = false;
  }
  bool under_lake = false;
  if (in.lake_active && global_dimensions.IVSD == -1) {
    const int per_layer = global_connectivity.LAST_NODE_IN_LAYER(1);
    const int m = in.node > per_layer ? in.node - per_layer : in.node;
    const lak_state_record& lk = lak_state;
    if (m >= 1 && lk.LKARR.in_range(m)) {
      const int lake = lk.LKARR(m);
      if (lake > 0 && lk.LAK_STAGE_NEW(lake) > cells.BOT(m)) under_lake = true;
    }
  }
  if (under_lake) K = 0.0;

  // 17: the unsaturated zone beneath the reach, when it has one; below the
  // streambed bottom its seepage is the reach's leakage, in the depth
  // iteration and after it (23).
  unsat_seepage seepage{};
  if (in.has_unsat) {
    const int columns = icalc == 2 ? s.unsat_column_count : 1;
    float area = 0.0f;
    for (int c = 1; c <= columns; ++c) area += s.reach_data(1, l) * to_single(s.unsat_column_perimeter(c, l));
    const int slot = s.unsat_loop_count == 1 ? 1 : l;
    seepage = unsat_seepage{to_single(K),
                            s.unsat_vertical_conductivity(l),
                            area,
                            s.reach_data(1, l),
                            b,
                            std::max(5.0e-8, 1.0e-12 / in.dt),
                            std::span<const int>(&s.wave_count_old(1, l), static_cast<std::size_t>(s.unsat_column_count)),
                            s.NSFRSETS * s.trailing_wave_count,
                            s.unsat_leakage_previous(slot)};
  }
  const unsat_seepage* seepage_below = in.has_unsat && h <= z_bot ? &seepage : nullptr;

  double depth = d_prev, width = W, perimeter = W, C = 0.0;
  double Q_avail = 0.0, Q_mid = 0.0, leakage = 0.0;
  bool iterated = false, inactive = !active;
  double d0 = 0.0;
  double dfdx = 0.0;
  if (icalc <= 1) {
    const double G = R + P - E;
    C = L * W * K / b;
    if (under_lake) C = 0.0;
    Q_avail = positive_or_zero(Q_in + G);
    Q_mid = positive_or_zero(Q_in + G / 2.0);
    if (icalc == 1) {
      d0 = Q_mid < tiny ? 0.0 : positive_or_zero(std::pow(Q_mid / widen(Kq), 0.6));
      stage = z_top + d0;
      depth = d0;
      if (active && !(z_top >= z_top + d0 && z_top >= h) && !(z_top >= h && Q_avail < tiny)) {
        iteration_values v{Q_in,  R,     P,   E,   L,
                           K,     b,     z_top, z_bot, h,
                           C,     widen(Kq), eps_d, widen(s.DLEAK), Q_avail,
                           Q_mid, d0,    &ch, in.outer_iteration, in.segment,
                           in.reach_in_segment, seepage_below, W, in.period, in.step};
        depth = depth_iteration(v, leakage, width, perimeter);
        width = perimeter = W;
        Q_avail = v.Q_avail;
        Q_mid = v.Q_mid;
        stage = z_top + depth;
        iterated = true;
      }
    } else {
      depth = d_prev;
    }
  } else {
    const double Q_0 = positive_or_zero(Q_in + R);
    Q_mid = Q_in + R / 2.0;
    bool dry = false;
    if (Q_mid < tiny) {
      Q_mid = 0.0;
      width = 0.0;
      if (K <= widen(1.0e-15f)) {
        Q_avail = Q_0;
        perimeter = 1.0;
        width = 0.0;
        depth = 0.0;
        inactive = true;
        dry = true;
      }
    }
    if (!dry) {
      const double q_e = (Q_mid < tiny && z_top < h) ? std::fabs(z_top - h) * L * K / b : Q_mid;
      if (q_e < tiny) {
        depth = 0.0;
        width = perimeter = 1.0;
      } else {
        depth = ch.depth_at(q_e, width, perimeter);
      }
      Q_avail = width * (P - E) + Q_0;
      C = K * perimeter * L / b;
      if (!(z_top >= h && Q_avail < tiny)) {
        iteration_values v{Q_in,  R,     P,   E,   L,
                           K,     b,     z_top, z_bot, h,
                           C,     0.0,   eps_d, widen(s.DLEAK), Q_avail,
                           Q_mid, depth, &ch, in.outer_iteration, in.segment,
                           in.reach_in_segment, seepage_below, W, in.period, in.step};
        depth = depth_iteration(v, leakage, width, perimeter);
        Q_avail = v.Q_avail;
        Q_mid = v.Q_mid;
        C = v.C;
        stage = z_top + depth;
        iterated = true;
        P *= width;
        E *= width;
      }
    }
    if (!iterated) {
      // 21: a dry channel.
      depth = 0.0;
      if (icalc == 2) {
        width = widen(to_single(s.segment_cross_section(6, in.segment) - s.segment_cross_section(3, in.segment)));
      } else if (icalc == 3) {
        width = 10.0;
      } else {
        const int n = ch.points;
        width = widen(s.segment_rating_table(2 * n + 1, in.segment)) +
                widen(s.segment_rating_table(3 * n, in.segment)) / 2.0;
      }
      Q_avail = R + Q_in + (P - E) * width;
      if (Q_avail < tiny) {
        Q_avail = 0.0;
        E = P + (R + Q_in) / width;
        Q_mid = 0.0;
      } else {
        Q_mid = Q_in + (R + (P - E) * width) / 2.0;
      }
      stage = z_top;
    }
  }

  if (!iterated) {
    // 20: balance without iteration (ICALC 0 and 1).
    if (icalc <= 1) {
      Q_avail = Q_in + R + P - E;
      Q_mid = positive_or_zero(Q_in + (R + P - E) / 2.0);
      if (icalc == 1) {
        depth = Q_mid <= tiny ? 0.0 : std::pow(Q_mid / (widen(Kq) * SFR_DEPTH_SMOOTHING(d0, dfdx)), 0.6);
        if (!std::isfinite(depth)) depth = 0.0;
      }
      if (Q_avail > tiny) {
        if (R < tiny && P + Q_in > tiny) {
          if (-R >= P - E + Q_in) R = -(P - E + Q_in);
          else E = std::min(R + P + Q_in, E);
        }
        if (R >= tiny && R + P + Q_in < tiny) E = 0.0;
        Q_avail = P + Q_in - E + R;
      } else {
        if (R < tiny) {
          if (P + Q_in < tiny) {
            R = E = 0.0;
          } else if (-R >= P - E + Q_in) {
            R = -(P - E + Q_in);
          } else {
            E = std::min(R + P + Q_in, E);
          }
        } else {
          E = E >= R + P + Q_in ? R + P + Q_in : 0.0;
        }
      }
    }
    // 22: leakage without iteration.
    if (inactive) {
      leakage = 0.0;
    } else {
      if (icalc >= 2) {
        P *= width;
        E *= width;
        C = L * K * width / b;
      }
      const double est = z_top + (icalc == 0 ? d_prev : icalc == 1 ? d0 : d_prev);
      if (Q_avail < tiny) {
        stage = z_top;
        if (h < z_top) {
          leakage = 0.0;
          Q_avail = P - E + R + Q_in;
        } else {
          leakage = (z_top - h) * C;
          const double A = R + P - leakage + Q_in;
          if (R < tiny) {
            if (P - leakage + Q_in < tiny) {
              R = E = 0.0;
            } else if (-R >= P - E - leakage + Q_in) {
              R = -(P - E - leakage + Q_in);
            } else {
              E = std::min(A, E);
            }
          } else {
            if (E >= A) E = A;
            else if (A < tiny) E = 0.0;
          }
          Q_avail = P - E + R + Q_in;
        }
      } else {
        stage = est;
        const double factor = icalc == 1 ? SFR_DEPTH_SMOOTHING(depth, dfdx) : 1.0;
        leakage = (h < z_bot ? (stage - z_bot) : (stage - h)) * C * factor;
      }
    }
  }

  // 23: seepage into an unsaturated zone.
  if (in.has_unsat && Q_avail > tiny && h < z_bot)
    leakage = seepage.at(depth, (icalc == 1 ? W : perimeter) * SFR_DEPTH_SMOOTHING(depth, dfdx));

  // 24: outflow and routing.
  out.routed = false;
  double Q_out = 0.0;
  double q = std::min(Q_avail, leakage);
  if (Q_avail < 0.0) {
    // The reach's evaporation or withdrawal takes more than it receives.
    // A negative available flow is no leakage, nor is any limit drawn from
    // it: taken as such, it would be drawn from the aquifer as a fixed flow
    // whatever the head. The bed passes what the head drives through it at
    // the reach's stage where the head stands above that stage (the reach
    // gains), and nothing where the reach would lose water it does not
    // hold; the losses that water cannot cover go unmet. Routed or not, the
    // stream budget books the same exchange and outflow.
    const double z_ref = h > z_bot ? h : z_bot;
    const double bed = C * (icalc == 1 ? SFR_DEPTH_SMOOTHING(stage - z_top, dfdx) : 1.0) * (stage - z_ref);
    out.gains = bed < 0.0;
    q = out.gains ? bed : 0.0;
  }
  if (!in.routed) {
    if (Q_avail < 0.0) {
      leakage = q;
      Q_out = Q_avail - leakage;
      if (Q_out < tiny) {
        Q_out = 0.0;
        depth = 0.0;
      }
      Q_mid = (Q_in + Q_out) / 2.0;
    } else if (Q_avail - q >= tiny) {
      leakage = q;
      Q_out = Q_avail - q;
    } else {
      leakage = Q_avail;
      depth = 0.0;
      Q_out = 0.0;
      Q_mid = Q_avail / 2.0;
    }
  } else {
    const float q_lat = to_single((R + P - E) / L);
    const double old_out = in.first_step_of_run ? 0.0 : in.old_outflow;
    const double old_in = in.first_step_of_run ? 0.0 : in.old_inflow;
    float total = to_single(to_single(s.reach_data(1, l) * q_lat) + to_single(old_out) + to_single(old_in) +
                            to_single(Q_in));
    if (q < 0.0) total = to_single(widen(total) - q);
    if (widen(total) > tiny) {
      int iterations = 0;
      float residual = 0.0f;
      double routed_width = icalc == 1 ? W : width, routed_depth = depth;
      ROUTE_CHAN(old_in, old_out, Q_in, Q_out, Kq, ch.cdpth, ch.awdth, ch.fdpth, ch.bwdth, in.dt, icalc,
                 s.reach_data(1, l), S, in.segment, in.reach_in_segment, iterations, q_lat, q, routed_width, l,
                 residual, routed_depth);
      // The routing brings back the width and depth of the routed flow; the
      // stage stays the one the depth iteration balanced against the head,
      // since the exchange terms are formed from it. A stage taken from the
      // routed depth no longer matches the leakage of this evaluation, and
      // the outer iterations then swing between two heads.
      if (icalc >= 1) {
        depth = routed_depth;
        if (icalc >= 2) width = routed_width;
      }
    } else {
      Q_out = 0.0;
    }
    Q_avail = Q_in;
    leakage = q;
    out.routed = true;
  }
  out.outflow = Q_out;
  out.inflow = Q_in;
  out.leakage = leakage;
  out.stage = stage;
  out.depth = depth;
  out.width = icalc <= 1 ? W : width;
  out.perimeter = icalc <= 1 ? W : perimeter;
  out.conductance = C;
  out.available = Q_avail;
  out.mid_flow = Q_mid;
  out.below_bottom = h < z_bot;
}

void reach_terms(const reach_input& in, const reach_result& res, double q_m, double r_b, double mean_stage,
                 double C, double& rhs, double& diagonal) {
  rhs = diagonal = 0.0;
  const sfr_state_record& s = sfr_state;
  const double z_bot = widen(s.reach_data(4, in.reach));
  double h = in.head;
  if (global_cell_arrays.IBOUND(in.node) <= 0) return;
  const bool transient = !in.steady;
  if (q_m != 0.0) {
    if (h < z_bot) {
      rhs = -r_b;
    } else if (res.gains || q_m - res.available < -widen(1.0e-15f)) {
      // A reach that gains where its losses outrun its water takes what the
      // head drives through its bed: the term stays head-dependent.
      rhs = -C * mean_stage - (transient ? r_b : 0.0);
      diagonal = -C;
    } else {
      rhs = -q_m - (transient ? r_b : 0.0);
    }
  } else if (h < z_bot || in.head_old < z_bot) {
    rhs = -r_b;
  }
}

}  // namespace sfr_detail

void SFR_FORMULATE(int outer_iteration, int period, int step, int lake_unit) {
  using namespace sfr_detail;
  sfr_state_record& s = sfr_state;
  global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  const time_discretization_record& t = time_discretization;
  const bool steady = t.STEADY_STATE_FLAGS(period) != 0;
  if (s.NSTRM < 1) return;
  const bool newton = sms_controls.NONLINMETH > 0;
  const int passes = newton ? 2 : 1;
  const bool lakes = lake_unit > 0;
  double w = 1.0;
  if (lakes) {
    for (int i = 1; i <= s.NSS; ++i) s.segment_outflow_to_lake(i) = 0.0f;
    w = steady ? 1.0 : widen(lak_state.THETA);
  }
  const bool routed = s.transient_routing_flag > 0 && !steady;
  int N = 1;
  double dt = t.DELT;
  if (routed) {
    N = s.routing_substeps;
    if (N < 1) return;
    dt = t.DELT / widen(static_cast<float>(N));
  }
  if (newton && s.reach_leakage_average_perturbed.extent1() != s.NSTRM)
    s.reach_leakage_average_perturbed.allocate(s.NSTRM);
  const bool first_step_of_run = std::fabs(t.TOTIM - t.DELT) < widen(1.0e-10f);
  const double dry_head = widen(bcf_flow_properties.DRY_CELL_HEAD);

  for (int j = 1; j <= N; ++j) {
    for (int l = 1; l <= s.NSTRM; ++l) {
      const int seg = s.reach_location(4, l), r = s.reach_location(5, l);
      const int icalc = s.segment_flags(1, seg);
      // 7.
      if (j == 1) {
        if (steady) {
          s.reach_data(25, l) = s.reach_data(9, l);
          s.reach_data(26, l) = s.reach_data(10, l);
        } else {
          s.reach_data(27, l) = s.reach_data(25, l);
          s.reach_data(28, l) = s.reach_data(26, l);
        }
        s.reach_leakage_average(l) = 0.0;
        s.reach_unsat_recharge(l) = 0.0;
        if (newton) s.reach_leakage_average_perturbed(l) = 0.0;
      }
      // 8 - 13: the inflow.
      double Q_in = widen(s.reach_data(10, l));
      if (r > 1) {
        Q_in = widen(s.reach_data(9, l - 1));
      } else {
        if (s.segment_flags(3, seg) == 5) Q_in = widen(s.segment_data(2, seg));
        if (seg > 1) sfr_close_previous_segment(l, lakes);
        if (lakes && s.segment_divert(1, seg) < 0) {
          const int k = -s.segment_divert(1, seg);
          if (s.segment_data(2, seg) > lake_specified_inflow_threshold) {
            Q_in = widen(s.segment_lake_outflow_given(seg));
          } else if (outer_iteration == 1 && period == 1 && step == 1) {
            const lak_state_record& lk = lak_state;
            const float h_lk = to_single(to_single((1.0 - w) * lk.LAK_STAGE_OLD(k) + w * lk.LAK_STAGE_NEW(k)) -
                                         s.segment_data(8, seg));
            const double S = widen(s.reach_data(2, l));
            if (widen(h_lk) > tiny) {
              const channel ch = channel_of(seg, r, S);
              double dfdx = 0.0;
              switch (icalc) {
                case 1:
                  Q_in = std::pow(widen(h_lk), five_thirds) * std::sqrt(S) *
                         widen(to_single(s.manning_constant / ch.n_ch * s.segment_data(9, seg))) *
                         SFR_DEPTH_SMOOTHING(widen(h_lk), dfdx);
                  break;
                case 2:
                case 3:
                case 4:
                  Q_in = ch.at_depth(widen(h_lk)).flow;
                  break;
                default:
                  break;
              }
            } else if (widen(h_lk) < tiny && icalc > 0) {
              Q_in = 0.0;
            }
            s.segment_lake_outflow(seg) = to_single(Q_in);
          } else {
            Q_in = widen(s.segment_lake_outflow(seg));
          }
        }
        if (s.diversions_present == 1 && seg >= 2) {
          sfr_take_diversions(seg);
          if (s.segment_flags(3, seg) == 6 && s.segment_divert(1, seg) > 0)
            Q_in = widen(s.segment_diverted_flow(seg));
        }
        if (s.segment_flags(3, seg) == 7) {
          const double sum = sfr_tributary_sum(seg);
          Q_in = sum < -tiny ? 0.0 : sum;
        }
      }
      // 14.
      const int n = sfr_active_node_beneath(s.reach_location(6, l), s.reach_location(1, l));
      s.reach_location(7, l) = n;
      const double h = cells.HNEW(n);
      double h_old = s.reach_head_old(l);
      if (std::fabs(to_single(h_old) - to_single(dry_head)) < 1.0e-15f) h_old = h;

      reach_input in;
      in.reach = l;
      in.segment = seg;
      in.reach_in_segment = r;
      in.icalc = icalc;
      in.node = n;
      in.inflow = Q_in;
      in.head_old = h_old;
      in.steady = steady;
      in.lake_active = lakes;
      in.routed = routed;
      in.first_step_of_run = first_step_of_run;
      in.has_unsat = s.unsat_flag == 1 && (icalc == 1 || icalc == 2);
      in.dt = dt;
      in.old_outflow = widen(s.reach_data(27, l));
      in.old_inflow = widen(s.reach_data(28, l));
      in.outer_iteration = outer_iteration;
      in.period = period;
      in.step = step;
      const bool last_substep = j == N;

      double rhs[2] = {0.0, 0.0}, diag[2] = {0.0, 0.0};
      for (int p = 1; p <= passes; ++p) {
        // The second evaluation is a forward difference at a raised head.
        in.head = p == 1 ? h : h + s.newton_head_increment;
        reach_result res;
        evaluate_reach(in, p, res);
        double& average = p == 1 ? s.reach_leakage_average(l) : s.reach_leakage_average_perturbed(l);
        if (routed) {
          average += dt * res.leakage;
          if (last_substep) average /= t.DELT;
        } else {
          average = res.leakage;
        }
        if (p == 1) {
          s.reach_data(9, l) = to_single(res.outflow);
          s.reach_data(10, l) = to_single(res.inflow);
          s.reach_data(11, l) = to_single(res.leakage);
          s.reach_data(15, l) = to_single(res.stage);
          s.reach_data(16, l) = to_single(res.conductance);
          if (icalc >= 1) s.reach_data(7, l) = to_single(res.depth);
          if (icalc >= 2) {
            s.reach_data(5, l) = to_single(res.width);
            s.reach_data(20, l) = to_single(res.perimeter);
          }
          if (routed) {
            s.reach_data(27, l) = to_single(res.outflow);
            s.reach_data(28, l) = to_single(res.inflow);
            s.routing_mean_flow(l, j) = (res.inflow + res.outflow) / 2.0;
            s.reach_flows(1, l) = s.reach_flows(2, l) = to_single((res.inflow + res.outflow) / 2.0);
          } else {
            s.reach_flows(1, l) = to_single(res.mid_flow);
            s.reach_flows(2, l) = to_single(res.available);
          }
          s.reach_flows(3, l) = to_single(res.leakage);
          s.reach_flows(4, l) = to_single(res.width);
          s.reach_flows(5, l) = to_single(res.inflow);
          if (l == s.NSTRM) {
            s.segment_outflow_rate(seg) = to_single(res.outflow);
            if (lakes) s.segment_outflow_to_lake(seg) = to_single(res.outflow);
          }
        }
        // Each pass leaves its own stage, width and wetted perimeter in the
        // routing tables: the exchange terms below take their mean stage from
        // them, so the second pass's terms follow the stage its raised head
        // gives, and the difference of the two passes carries the stage's
        // response to the head as well as the conductance's.
        s.routing_stage(l, j) = res.stage;
        s.routing_width(l, j) = to_single(res.width);
        s.routing_wetted_perimeter(l, j) = to_single(res.perimeter);
        if (!last_substep) continue;
        // 28 - 30: the unsaturated zone takes the averaged leakage and
        // passes it on to the water table within the step.
        double recharge = 0.0;
        // A reach whose head stands at or above its streambed bottom sends
        // nothing into its columns: an infiltration left from an outer
        // iteration in which the head was below would keep feeding the
        // columns, and their recharge the aquifer, water the budget does
        // not book. (The second pass reuses the first pass's columns.)
        if (in.has_unsat && p == 1 && !(in.head < widen(s.reach_data(4, l))))
          for (int c = 1; c <= s.unsat_column_count; ++c) s.unsat_column_infiltration(c, l) = 0.0;
        // The columns take the leakage at the depth of the stage the
        // exchange was balanced at, as the budget will: a reach that loses
        // all it carries has no depth left, but its stage, and so the rate
        // its bed passes into the columns, stays that of the balance.
        if (in.has_unsat && in.head < widen(s.reach_data(4, l)) && p == 1) {
          const int columns = s.unsat_column_count;
          const std::size_t cols = static_cast<std::size_t>(columns);
          int last_column = 0;
          const std::size_t slots = static_cast<std::size_t>(s.wave_capacity);
          const double placed = SFR_UNSAT_COLUMN_INFILTRATION(
              average, std::span<double>(&s.unsat_column_infiltration(1, l), cols),
              std::span<const double>(&s.wave_theta_old(1, l), slots), s.unsat_residual_content(l), -0.15f,
              s.unsat_saturated_content(l), s.unsat_brooks_corey_epsilon(l), s.unsat_vertical_conductivity(l),
              s.reach_data(6, l), res.stage - widen(s.reach_data(3, l)), widen(s.reach_data(8, l)),
              std::span<const double>(&s.unsat_column_perimeter(1, l), cols),
              std::span<double>(&s.unsat_column_width(1, l), cols), res.available,
              std::span<const int>(&s.wave_count_old(1, l), cols), s.reach_data(1, l), last_column, icalc);
          if (icalc == 2 && placed < average) average = placed;
        }
        const double z_bot = widen(s.reach_data(4, l));
        if (!steady && in.has_unsat && (in.head < z_bot || h_old < z_bot)) {
          // The zone holds the water back: what reaches the water table in
          // the step is the columns' recharge.
          recharge = sfr_unsat_columns(l, in.head, h_old, icalc, t.DELT) / t.DELT;
        } else if (in.head < z_bot) {
          recharge = average;
        }
        if (p == 1) s.reach_unsat_recharge(l) = recharge;
        // 31.
        double mean = 0.0;
        for (int k = 1; k <= N; ++k) mean += s.routing_stage(l, k);
        mean /= widen(static_cast<float>(N));
        double C = res.conductance;
        double dfdx = 0.0;
        if (icalc == 1) C *= SFR_DEPTH_SMOOTHING(mean - widen(s.reach_data(3, l)), dfdx);
        reach_terms(in, res, average, recharge, mean, C, rhs[p - 1], diag[p - 1]);
      }
      if (!last_substep) continue;
      // An exchange that overflowed would leave the flow equation with no
      // number to solve; the stop names the reach's value at fault.
      if (!std::isfinite(rhs[0]) || !std::isfinite(diag[0])) {
        const read_position at = sfr_extreme_value_position(l, seg);
        require_finite_sfr_figure("EXCHANGE WITH THE AQUIFER OF SEGMENT " + std::to_string(seg) + " REACH " +
                                      std::to_string(r),
                                  std::isfinite(rhs[0]) ? diag[0] : rhs[0], period, step, at.line > 0 ? &at : nullptr);
      }
      if (cells.IBOUND(n) > 0) {
        cells.RIGHT_HAND_SIDE(n) += rhs[0];
        cells.MATRIX_COEFFICIENTS(cn.IA(n)) += diag[0];
        if (newton) {
          const double term = ((diag[1] - diag[0]) * h - (rhs[1] - rhs[0])) / s.newton_head_increment;
          cells.MATRIX_COEFFICIENTS(cn.IA(n)) += term;
          cells.RIGHT_HAND_SIDE(n) += term * h;
        }
      }
    }
  }
}

}  // namespace sim
