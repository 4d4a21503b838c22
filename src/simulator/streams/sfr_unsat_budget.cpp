// The unsaturated zone beneath the reaches: the formulate step's working
// column loop and the budget step's commit and booking (once per step).

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_unsat.h"
#include "simulator/streams/sfr_waves.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using sfr_constants::tiny;

int column_stride() { return sfr_state.wave_capacity / std::max(sfr_state.unsat_column_count, 1); }

wave_column committed(int first, int reach) {
  sfr_state_record& s = sfr_state;
  return {&s.wave_depth_old(first, reach), &s.wave_theta_old(first, reach), &s.wave_flux_old(first, reach),
          &s.wave_speed_old(first, reach), &s.wave_fan_count_old(first, reach), &s.wave_trailing_old(first, reach)};
}

wave_column working(int first, int reach) {
  sfr_state_record& s = sfr_state;
  return {&s.wave_depth(first, reach), &s.wave_theta(first, reach), &s.wave_flux(first, reach),
          &s.wave_speed(first, reach), &s.wave_fan_count(first, reach), &s.wave_trailing(first, reach)};
}

// Water content theta_r and nothing moving in `count` slots from `first`.
void reset_slots(const wave_column& w, int count, double theta_r) {
  for (int k = 0; k < count; ++k) {
    w.depth[k] = w.flux[k] = w.speed[k] = 0.0;
    w.theta[k] = theta_r;
    w.fan[k] = w.trailing[k] = 0;
  }
}

// The depths of a column's water table now and at the last step's end.
void table_depths(double d1, double h, double h_old, double z_b, double& d_new, double& d_old) {
  if (std::fabs(d1) > tiny) {
    d_old = d1;
    d_new = d1 + (h_old - h);
  } else {
    d_old = 0.0;
    d_new = z_b - h;
  }
  d_new = std::max(d_new, 0.0);
  d_old = std::max(d_old, 0.0);
}

// A reach's zone properties.
struct reach_zone {
  double theta_r, theta_s, eps, z_b, length;
  float ks;
  int stride;
};
reach_zone zone_of(int l) {
  const sfr_state_record& s = sfr_state;
  return {s.unsat_residual_content(l), s.unsat_saturated_content(l), s.unsat_brooks_corey_epsilon(l),
          widen(s.reach_data(4, l)),   widen(s.reach_data(1, l)),        s.unsat_vertical_conductivity(l),
          column_stride()};
}

int column_count(int icalc) { return icalc == 2 ? sfr_state.unsat_column_count : icalc == 1 ? 1 : 0; }

// Advances the committed waves of reach l by one step.
void commit_columns(int l, double h, double h_old, double theta_r, double theta_s, float ks, double eps,
                    int icalc, double dt) {
  sfr_state_record& s = sfr_state;
  const double z_b = widen(s.reach_data(4, l));
  const double length = widen(s.reach_data(1, l));
  const int stride = column_stride();
  for (int c = 1; c <= column_count(icalc); ++c) {
    const int f = 1 + (c - 1) * stride;
    int n = s.wave_count_old(c, l);
    if (c > 1 && s.wave_theta_old(f, l) <= theta_r && n < 2) {
      s.unsat_column_recharge(c, l) = 0.0;
      s.wave_depth_old(f, l) = s.wave_depth_old(1, l);
    } else {
      double d_new = 0.0, d_old = 0.0;
      table_depths(s.wave_depth_old(f, l), h, h_old, z_b, d_new, d_old);
      double q = s.unsat_column_infiltration(c, l), top = 0.0, recharge = 0.0;
      UZFLOW(l, q, d_new, d_old, committed(f, l), recharge, n, theta_r, theta_s, ks, eps, top, f, dt);
      s.wave_count_old(c, l) = n;
      s.unsat_column_recharge(c, l) = std::max(0.0, length * s.unsat_column_width(c, l) * recharge);
    }
    s.unsat_column_top_flux(c, l) = s.unsat_column_infiltration(c, l);
  }
}

bool marked(int c, int l, double theta_r) {
  const sfr_state_record& s = sfr_state;
  const int f = 1 + (c - 1) * column_stride();
  return s.wave_theta_old(f, l) > theta_r || s.wave_count_old(c, l) > 1 || c <= 1;
}

// Water per unit area held between the streambed bottom and depth z in a
// column of n committed waves (wave 1 deepest): the shallowest wave's
// content down to its front, each deeper wave's content between the front
// above it and its own. Below the bottom wave's front the bottom content
// carries on, so a column whose water table lies a little above column 1's
// still gives a value at every depth of column 1's profile.
double water_above(const wave_column& w, int n, double z) {
  double water = 0.0, top = 0.0;
  for (int k = n; k >= 1 && top < z; --k) {
    const double bottom = k == 1 ? z : std::min(w.depth[k - 1], z);
    if (bottom > top) water += (bottom - top) * w.theta[k - 1];
    top = std::max(top, bottom);
  }
  return water;
}

// The gage profile of reach l: 20 points evenly down to the water table
// beneath column 1; at each the depth, the water content between it and the
// point above averaged over the wetted perimeter of all columns, and the
// same for column 1 alone. The last of the 21 points is left as it is.
void fill_gage_profile(int l, int columns, double length, int stride) {
  sfr_state_record& s = sfr_state;
  const double D = s.wave_depth_old(1, l);
  const float dz = to_single(D / 20.001);
  // A water table at the streambed bottom has no depth to divide.
  if (!(dz > 0.0f) || D < widen(dz)) return;
  double perimeter = 0.0;
  for (int c = 1; c <= columns; ++c) perimeter += s.unsat_column_perimeter(c, l);
  const double first_perimeter = s.unsat_column_perimeter(1, l);
  const double slab = widen(to_single(widen(dz) * length));
  const auto held = [&](int c, double z) {
    const int f = 1 + (c - 1) * stride;
    return water_above(committed(f, l), s.wave_count_old(c, l), z) * length * s.unsat_column_perimeter(c, l);
  };
  double all_above = 0.0, first_above = 0.0;
  float z = 0.0f;
  for (int k = 1; k <= s.unsat_profile_points - 1; ++k) {
    z = to_single(widen(z) + widen(dz));
    if (widen(z) > D) break;
    double all = 0.0;
    for (int c = 1; c <= columns; ++c) all += held(c, z);
    const double first = held(1, z);
    s.unsat_profile_a(k, l) = z;
    s.unsat_profile_b(k, l) = perimeter > 0.0 ? to_single((all - all_above) / (perimeter * slab)) : 0.0f;
    s.unsat_profile_c(k, l) =
        first_perimeter > 0.0 ? to_single((first - first_above) / (first_perimeter * slab)) : 0.0f;
    all_above = all;
    first_above = first;
  }
}

}  // namespace

double sfr_unsat_columns(int l, double h, double h_old, int icalc, double dt) {
  sfr_state_record& s = sfr_state;
  const reach_zone z = zone_of(l);
  const double theta_r = z.theta_r, theta_s = z.theta_s, eps = z.eps, z_b = z.z_b, length = z.length;
  const float ks = z.ks;
  const int stride = z.stride;
  double total = 0.0;
  for (int c = 1; c <= column_count(icalc); ++c) {
    const int f = 1 + (c - 1) * stride;
    if (!(s.wave_theta_old(f, l) > theta_r || s.wave_count_old(c, l) > 1 || s.unsat_column_width(c, l) > 0.0)) {
      s.unsat_column_recharge(c, l) = 0.0;
      continue;
    }
    const wave_column w = working(f, l);
    if (to_single(h_old - z_b) >= -2.0e-15f) {
      reset_slots(w, std::min(6, stride), theta_r);
      s.wave_count_old(c, l) = 1;
    } else {
      const wave_column old = committed(f, l);
      for (int k = 0; k < s.wave_count_old(c, l); ++k) {
        w.depth[k] = old.depth[k];
        w.theta[k] = old.theta[k];
        w.flux[k] = old.flux[k];
        w.speed[k] = old.speed[k];
        w.fan[k] = old.fan[k];
        w.trailing[k] = old.trailing[k];
      }
    }
    double d_new = 0.0, d_old = 0.0;
    table_depths(s.wave_depth_old(f, l), h, h_old, z_b, d_new, d_old);
    double q = s.unsat_column_infiltration(c, l), top = s.unsat_column_top_flux(c, l), recharge = 0.0;
    int n = s.wave_count_old(c, l);
    UZFLOW(l, q, d_new, d_old, w, recharge, n, theta_r, theta_s, ks, eps, top, f, dt);
    s.unsat_column_recharge(c, l) = std::max(0.0, length * s.unsat_column_width(c, l) * std::max(0.0, recharge));
    total += s.unsat_column_recharge(c, l);
  }
  return total;
}

unsat_booking SFR_UNSAT_BUDGET(int l, double h, double h_old, int icalc, double leakage_rate, double dt,
                               bool last_substep, double& rate_in, double& rate_out, int leakage_mode,
                               int gage_unit) {
  sfr_state_record& s = sfr_state;
  unsat_booking b;
  const reach_zone z = zone_of(l);
  const double theta_r = z.theta_r, theta_s = z.theta_s, eps = z.eps, z_b = z.z_b, length = z.length;
  const float ks = z.ks;
  const int stride = z.stride;
  const int columns = column_count(icalc);
  const float delta = to_single(h - z_b), delta_old = to_single(h_old - z_b);
  const double L = s.reach_leakage_average(l);
  auto term = [&](int i) -> float& { return s.unsat_budget_terms(i); };
  double B = 0.0;
  int N = 0;
  for (int c = 1; c <= columns; ++c) {
    B += std::fabs(s.unsat_column_infiltration(c, l) - s.unsat_column_top_flux(c, l));
    N += s.wave_count_old(c, l);
  }
  auto storage_of = [&](int c) {
    const int f = 1 + (c - 1) * stride;
    return std::max(0.0, sfr_column_storage(committed(f, l), s.wave_count_old(c, l), theta_r)) * length *
           s.unsat_column_width(c, l);
  };
  double Wr = 0.0, Wc = 0.0, Ws = 0.0;
  if (delta >= -1.0e-15f && delta_old >= -1.0e-15f) {
    for (int c = 1; c <= columns; ++c) {
      const int f = 1 + (c - 1) * stride;
      s.unsat_column_storage(c, l) = s.unsat_column_storage_change(c, l) = 0.0;
      s.wave_depth_old(f, l) = 0.0;
      s.wave_theta_old(f, l) = theta_r;
    }
    if (last_substep) {
      if (leakage_rate < 0.0) {
        rate_out -= L;
        term(9) -= to_single(L);
      } else {
        rate_in += L;
        term(8) += to_single(L);
      }
      b.rate = L;
    }
  } else if (delta >= -1.0e-15f) {
    for (int c = 1; c <= columns; ++c)
      if (marked(c, l, theta_r)) {
        s.unsat_column_storage_change(c, l) = s.unsat_column_storage(c, l);
        s.unsat_column_storage(c, l) = 0.0;
      }
    commit_columns(l, h, h_old, theta_r, theta_s, ks, eps, icalc, dt);
    for (int c = 1; c <= columns; ++c)
      if (marked(c, l, theta_r)) {
        const int f = 1 + (c - 1) * stride;
        reset_slots(committed(f, l), stride, theta_r);
        s.wave_count_old(c, l) = 1;
        s.unsat_column_top_flux(c, l) = 0.0;
        Wr += s.unsat_column_recharge(c, l);
        Wc += s.unsat_column_storage_change(c, l);
      }
    s.reach_unsat_recharge(l) += Wr;
    const double V = s.reach_unsat_recharge(l);
    s.reach_data(29, l) += to_single(Wc);
    if (last_substep) {
      term(2) -= to_single(V);
      term(3) += to_single(V);
      term(5) -= to_single(V / dt);
      term(6) += to_single(V / dt);
      if (leakage_rate < 0.0) {
        rate_out -= L;
        rate_in += V / dt;
        term(9) -= to_single(L);
      } else {
        rate_in += L + V / dt;
        term(8) += to_single(L);
      }
      b.rate = V / dt + L;
    }
  } else if (std::fabs(to_single(h - h_old)) < 2.0e-4f && N == columns && B < widen(5.0e-10f) && delta < 0.002f) {
    // The steady zone: every column a single wave whose infiltration has
    // not changed, the water table as good as still. What infiltrates passes
    // straight through (also into a zone that formed this step this close
    // to the bed: the test asks nothing of the old head).
    //
    // The reach's recharge rate and storage (columns 21 and 23, listed and
    // gaged) are the branch's sums, as in the branch of a zone present now
    // and before: the recharge the columns pass and the water they hold.
    // Without them the listing would show no flow to the water table while
    // the aquifer receives the recharge, and no storage while term 10 books
    // it.
    for (int c = 1; c <= columns; ++c) {
      const double infiltration = s.unsat_column_infiltration(c, l);
      s.unsat_column_recharge(c, l) = dt * length * infiltration * s.unsat_column_width(c, l);
      s.unsat_column_storage_change(c, l) = 0.0;
      s.unsat_column_top_flux(c, l) = infiltration;
      s.reach_unsat_recharge(l) += s.unsat_column_recharge(c, l);
      Wr += s.unsat_column_recharge(c, l);
    }
    for (int c = 1; c <= columns; ++c) {
      const int f = 1 + (c - 1) * stride;
      s.wave_depth_old(f, l) -= h - h_old;
      s.unsat_column_storage(c, l) =
          s.wave_depth_old(f, l) * length * (s.wave_theta_old(f, l) - theta_r) * s.unsat_column_width(c, l);
      term(10) += to_single(s.unsat_column_storage(c, l));
      Ws += s.unsat_column_storage(c, l);
    }
    s.reach_data(29, l) = 0.0f;
    if (last_substep) {
      const double V = s.reach_unsat_recharge(l);
      rate_in += V / dt;
      term(1) += to_single(dt * L);
      term(3) += to_single(V);
      term(4) += to_single(L);
      term(6) += to_single(V / dt);
      term(7) += to_single(L);
      term(8) += to_single(L);
      b.rate = V / dt;
    }
  } else {
    if (delta_old < -1.0e-15f) {
      commit_columns(l, h, h_old, theta_r, theta_s, ks, eps, icalc, dt);
      for (int c = 1; c <= columns; ++c) {
        if (!marked(c, l, theta_r)) continue;
        const int f = 1 + (c - 1) * stride;
        const wave_column w = committed(f, l);
        int& n = s.wave_count_old(c, l);
        if (h > h_old) {
          // The water table rose: the waves it overtook are gone, the
          // shallowest of them gives the new bottom its content.
          int top = 0;
          for (int k = 2; k <= n; ++k)
            if (z_b - w.depth[k - 1] <= h) top = k;
          if (top == 0) {
            w.depth[0] -= h - h_old;
          } else {
            const double bottom = widen(to_single(w.depth[0])) - (h - h_old);
            w.theta[0] = w.theta[top - 1];
            w.flux[0] = w.flux[top - 1];
            w.speed[0] = 0.0;
            w.fan[0] = w.trailing[0] = 0;
            w.depth[0] = bottom;
            for (int k = top + 1; k <= n; ++k) {
              const int to = k - top + 1;
              w.depth[to - 1] = w.depth[k - 1];
              w.theta[to - 1] = w.theta[k - 1];
              w.flux[to - 1] = w.flux[k - 1];
              w.speed[to - 1] = w.speed[k - 1];
              w.fan[to - 1] = w.fan[k - 1];
              w.trailing[to - 1] = w.trailing[k - 1];
            }
            n = n - top + 1;
            // A fan whose lead was overtaken: its followers move on their own.
            if (n >= 2 && w.fan[1] > 0) {
              const int c2 = w.fan[1];
              for (int k = 2; k <= std::min(1 + c2, n); ++k) {
                w.fan[k - 1] = 0;
                w.trailing[k - 1] = 1;
                const double dth = w.theta[k - 2] - w.theta[k - 1];
                const auto x = [&](double th) {
                  const float v = to_single(std::pow(std::max((th - theta_r) / (theta_s - theta_r), 0.0), eps));
                  return v < 1.0e-15f ? 0.0f : v;
                };
                w.speed[k - 1] = std::fabs(dth) < tiny
                                     ? eps * widen(ks) / (theta_s - theta_r) *
                                           std::pow(std::max((w.theta[k - 1] - theta_r) / (theta_s - theta_r), 0.0),
                                                    eps - 1.0)
                                     : widen(to_single((ks * x(w.theta[k - 2]) - ks * x(w.theta[k - 1])) /
                                                       to_single(dth)));
              }
            }
          }
        }
        const double old = widen(to_single(s.unsat_column_storage(c, l)));
        s.unsat_column_storage(c, l) = storage_of(c);
        s.unsat_column_storage_change(c, l) = s.unsat_column_storage(c, l) - old;
        s.unsat_column_recharge(c, l) = std::max(0.0, s.unsat_column_recharge(c, l));
        Wr += s.unsat_column_recharge(c, l);
        Wc += s.unsat_column_storage_change(c, l);
        Ws += s.unsat_column_storage(c, l);
      }
    } else {
      for (int c = 1; c <= columns; ++c) {
        const int f = 1 + (c - 1) * stride;
        s.unsat_column_storage_change(c, l) = 0.0;
        s.wave_count_old(c, l) = 1;
        reset_slots(committed(f, l), std::min(6, stride), theta_r);
      }
      commit_columns(l, h, h_old, theta_r, theta_s, ks, eps, icalc, dt);
      for (int c = 1; c <= columns; ++c) {
        if (!marked(c, l, theta_r)) continue;
        s.unsat_column_storage(c, l) = s.unsat_column_storage_change(c, l) = storage_of(c);
        Wc += s.unsat_column_storage_change(c, l);
      }
    }
    s.reach_unsat_recharge(l) += Wr;
    const double V = s.reach_unsat_recharge(l);
    s.reach_data(29, l) += to_single(Wc);
    const double C = widen(s.reach_data(29, l));
    if (last_substep) {
      b.rate = V / dt;
      rate_in += V / dt;
      term(3) += to_single(V);
      term(2) += to_single(C);
      term(1) += to_single(dt * L);
      term(4) += to_single(L);
      term(5) += to_single(C / dt);
      term(6) += to_single(V / dt);
      term(7) += to_single(L);
      term(8) += to_single(L);
      term(10) += to_single(Ws);
    }
  }
  if (leakage_mode != 0 && gage_unit > 0 && z_b > h && columns > 0) fill_gage_profile(l, columns, length, stride);
  s.reach_data(21, l) = to_single(Wr / dt);
  s.reach_data(22, l) = to_single(Wc / dt);
  s.reach_data(23, l) = to_single(Ws);
  b.recharge = Wr;
  b.storage_change = Wc;
  return b;
}

}  // namespace sim
