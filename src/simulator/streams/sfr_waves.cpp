// Wetting and drying fronts beneath a streambed (kinematic wave, Brooks-Corey).

#include "simulator/streams/sfr_waves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

using sfr_constants::tiny;
constexpr double big = widen(1.0e30f);
constexpr double small_content = widen(1.0e-15f);
constexpr double catch_up_floor = widen(1.0e-7f);
constexpr double fan_upper = widen(0.495f);
constexpr double fan_lower = widen(0.505f);

struct brooks_corey {
  double ks, eps, ths, thr, z;
  brooks_corey(float k, double e, double s, double r) : ks(widen(k)), eps(e), ths(s), thr(r) {
    z = eps * ks / (ths - thr);
  }
  double normal(double th) const {
    const double x = (th - thr) / (ths - thr);
    return x < tiny ? 0.0 : x;
  }
  double flux(double th) const { return ks * std::pow(normal(th), eps); }
  double theta(double q) const { return thr + (ths - thr) * std::pow(q / ks, 1.0 / eps); }
  double slope(double th) const { return z * std::pow(normal(th), eps - 1.0); }
};

// 1-based views of a column's arrays.
struct view {
  const wave_column& c;
  double& d(int k) const { return c.depth[k - 1]; }
  double& th(int k) const { return c.theta[k - 1]; }
  double& q(int k) const { return c.flux[k - 1]; }
  double& s(int k) const { return c.speed[k - 1]; }
  int& fan(int k) const { return c.fan[k - 1]; }
  int& trail(int k) const { return c.trailing[k - 1]; }
  void copy(int to, int from) const {
    d(to) = d(from);
    th(to) = th(from);
    q(to) = q(from);
    s(to) = s(from);
    fan(to) = fan(from);
    trail(to) = trail(from);
  }
};

[[noreturn]] void capacity_stop(const char* what, const char* where, int reach, int count) {
  const std::string tail = std::string("   PROGRAM TERMINATED IN ") + where;
  write_list(CONSOLE_UNIT, {what, reach, count, tail});
  write_list(global_dimensions.LIST_UNIT, {what, reach, count, tail + "; INCREASE NSFRSETS"});
  STOP_WITH_MESSAGE(" ");
}

// Chord speed between waves w - 1 and w, fluxes rounded to single precision;
// the derivative where the contents are equal.
double chord_speed(const view& v, const brooks_corey& bc, int w) {
  if (std::fabs(v.th(w) - v.th(w - 1)) < small_content) return bc.slope(v.th(w));
  return (widen(to_single(v.q(w - 1))) - widen(to_single(v.q(w)))) / (v.th(w - 1) - v.th(w));
}

// Work arrays of the kernel, grown once to the largest column met.
std::vector<double>& catch_up_times() {
  thread_local std::vector<double> t;
  return t;
}
std::vector<int>& catch_up_marks() {
  thread_local std::vector<int> m;
  return m;
}

void advance(const view& v, int n, double tau, double thr, double eps) {
  int j = 2;
  while (j <= n) {
    if (v.fan(j) == 0) {
      v.d(j) += tau * v.s(j);
      ++j;
      continue;
    }
    const int lead = j - 1, c = v.fan(j);
    if (v.th(lead) - thr > small_content)
      for (int w = j; w <= std::min(j + c - 1, n); ++w)
        v.d(w) = v.d(lead) * std::pow((fan_upper * v.th(w) + fan_lower * v.th(w - 1) - thr) / (v.th(lead) - thr),
                                      eps - 1.0);
    j += c;
  }
}

}  // namespace

double sfr_column_storage(const wave_column& w, int n, double theta_r) {
  const view v{w};
  double s = 0.0;
  for (int k = 1; k < n; ++k) s += (v.d(k) - v.d(k + 1)) * (v.th(k) - theta_r);
  if (n >= 1) s += v.d(n) * (v.th(n) - theta_r);
  return s;
}

void SFR_UNSAT_WAVES(int& n, double& t, double& recharge, int& done, const wave_column& w, float ks,
                     double epsilon, double theta_s, double theta_r, double infiltration, double top_flux,
                     double tolerance, int trailing_added, double dt) {
  sfr_state_record& st = sfr_state;
  const view v{w};
  const brooks_corey bc(ks, epsilon, theta_s, theta_r);
  // 1. A new leading wave.
  if (trailing_added == 0 && infiltration - top_flux > tolerance) {
    const double q = infiltration < tiny ? 0.0 : infiltration;
    v.q(n) = q;
    v.th(n) = bc.theta(q);
    if (v.th(n) - v.th(n - 1) > 1.0e-7) {
      v.d(n) = 0.0;
      v.s(n) = (q - v.q(n - 1)) / (v.th(n) - v.th(n - 1));
      v.fan(n) = 0;
      v.trail(n) = 0;
    } else {
      v.s(n) = 0.0;
      --n;
    }
  }
  // 2.
  st.wave_recharge_flux = v.q(1);
  if (n == 0) done = 1;
  std::vector<double>& T = catch_up_times();
  std::vector<int>& M = catch_up_marks();
  while (done != 1) {
    if (static_cast<int>(T.size()) < n + 2) {
      T.resize(static_cast<std::size_t>(n + 2) * 2);
      M.resize(static_cast<std::size_t>(n + 2) * 2);
    }
    for (int j = 1; j <= n; ++j) {
      T[static_cast<std::size_t>(j)] = 0.0;
      M[static_cast<std::size_t>(j)] = 0;
    }
    auto ordinary = [&](int j) {
      const double ds = v.s(j - 1) - v.s(j);
      return std::fabs(ds) > small_content ? (v.d(j) - v.d(j - 1)) / ds : big;
    };
    // 3.1 catch-up times.
    for (int j = 2; j <= n;) {
      if (j < n && v.trail(j) == 1 && v.fan(j + 1) > 0) {
        bool set = false;
        do {
          const int c = v.fan(j + 1 <= n ? j + 1 : n);
          if (j + 1 > n || c < 1) break;
          T[static_cast<std::size_t>(j)] = j > 2 ? ordinary(j) : big;
          set = true;
          if (j + c < n) {
            const int wv = j + c + 1;
            double r = std::fabs(v.th(j) - theta_r) > small_content
                           ? (fan_upper * v.th(wv - 1) + fan_lower * v.th(wv - 2) - theta_r) / (v.th(j) - theta_r)
                           : 0.0;
            if (r < tiny) r = 0.0;
            const double x = std::pow(r, epsilon - 1.0);
            T[static_cast<std::size_t>(wv)] = (v.d(wv) - x * v.d(j)) / (x * v.s(j) - v.s(wv));
            j = wv;
          } else {
            j = j + 1;
          }
        } while (j <= n && v.trail(j) == 1);
        if (!set) T[static_cast<std::size_t>(j)] = ordinary(j);
        ++j;
      } else {
        T[static_cast<std::size_t>(j)] = ordinary(j);
        ++j;
      }
    }
    // 3.2.
    for (int j = 2; j <= n; ++j)
      if (T[static_cast<std::size_t>(j)] < tiny) T[static_cast<std::size_t>(j)] = big;
    // 3.3: a front that does not move down never arrives.
    double U = big;
    if (n >= 2 && v.s(2) > 0.0) {
      U = (v.d(1) - v.d(2)) / v.s(2);
      if (U <= 0.0) U = 1.0e-12;
    }
    // 3.4.
    double V = dt - t;
    if (n > 2) {
      for (int j = n; j >= 3; --j)
        if (T[static_cast<std::size_t>(j)] <= V) {
          M[static_cast<std::size_t>(j)] = 1;
          V = T[static_cast<std::size_t>(j)];
        }
      for (int j = 3; j <= n; ++j)
        if (M[static_cast<std::size_t>(j)] == 1 && T[static_cast<std::size_t>(j)] > V) M[static_cast<std::size_t>(j)] = 0;
    }
    // 3.5.
    int removed = 0;
    if (U < V && t + U <= dt) {
      advance(v, n, U, theta_r, epsilon);
      st.wave_bottom_theta = v.th(2);
      st.wave_bottom_flux = v.q(2);
      const int c = n >= 3 ? v.fan(3) : 0;
      for (int k = 1; k < n; ++k) v.copy(k, k + 1);
      if (c == 1) {
        v.fan(2) = 0;
        v.trail(2) = 1;
        v.s(2) = bc.slope(v.th(2));
      } else if (c > 1) {
        for (int wv = 2; wv <= std::min(c + 1, n - 1); ++wv) {
          v.fan(wv) = 0;
          v.trail(wv) = 1;
          v.s(wv) = chord_speed(v, bc, wv);
        }
      }
      v.s(1) = 0.0;
      v.trail(1) = 0;
      recharge += U * st.wave_recharge_flux;
      st.wave_recharge_flux = v.q(1);
      removed = 1;
      t += U;
    } else if ((V < catch_up_floor || V < dt - t) && n > 2) {
      advance(v, n, V, theta_r, epsilon);
      int cur = n;
      for (int k = 3; k <= n; ++k) {
        if (M[static_cast<std::size_t>(k)] != 1) continue;
        const int j = k - removed;
        if (j < 3 || j > cur) continue;
        const double thb = j == 3 ? st.wave_bottom_theta : v.th(j - 2);
        const double qb = j == 3 ? st.wave_bottom_flux : v.q(j - 2);
        auto nudge = [&] {
          const double a = widen(to_single(std::fabs(v.th(j) - thb)));
          if (j == 3 ? a <= 1.0e-9 : a < 1.0e-9) v.th(j) = thb - 1.0e-9;
          const double b = widen(to_single(std::fabs(v.q(j) - qb)));
          if (j == 3 ? b <= 1.0e-15 : b < 1.0e-15) v.q(j) = qb - 1.0e-15;
        };
        auto chord = [&] { v.s(j) = (v.q(j) - qb) / (v.th(j) - thb); };
        // Returns whether wave j - 1 was the last follower of that fan.
        auto shorten = [&] {
          for (int f = j - 1; f >= 1; --f)
            if (v.fan(f) > 0) {
              if (j - f == v.fan(f)) {
                --v.fan(f);
                return true;
              }
              return false;
            }
          return false;
        };
        if (v.trail(j) == 0) {
          shorten();
          nudge();
          chord();
        } else if (j < cur && v.fan(j + 1) > 0) {
          if (std::fabs(v.s(j - 1)) > small_content) {
            const int c = v.fan(j + 1);
            for (int wv = j + 1; wv <= std::min(j + c, cur); ++wv) {
              v.trail(wv) = 1;
              v.fan(wv) = 0;
              v.s(wv) = chord_speed(v, bc, wv);
            }
            nudge();
            if (v.q(j) - qb < 0.0) {
              v.trail(j) = 1;
              v.s(j) = bc.slope(v.th(j));
            } else {
              v.trail(j) = 0;
              chord();
            }
            shorten();
          } else {
            shorten();
          }
        } else {
          if (j < cur) v.fan(j + 1) = 0;
          nudge();
          chord();
          const bool last_follower = shorten();
          if (last_follower && thb >= v.th(j)) {
            v.trail(j) = 1;
            v.s(j) = bc.slope(v.th(j));
          } else {
            v.trail(j) = 0;
          }
        }
        for (int m = j - 1; m < cur; ++m) v.copy(m, m + 1);
        --cur;
        ++removed;
      }
      t += V;
      recharge += V * v.q(1);
    } else {
      if (n >= 2) advance(v, n, dt - t, theta_r, epsilon);
      recharge += (dt - t) * v.q(1);
      t = dt;
    }
    // 3.6.
    n -= removed;
    if (n == 1) {
      done = 1;
      return;
    }
    if (!(widen(to_single(dt - t)) > catch_up_floor)) return;
  }
}

void TRAILWAVE(int& n, int reach, const wave_column& w, float ks, double epsilon, double theta_s, double theta_r,
               double& infiltration, int first_slot) {
  sfr_state_record& st = sfr_state;
  const view v{w};
  const brooks_corey bc(ks, epsilon, theta_s, theta_r);
  st.wave_bottom_theta = v.th(1);
  st.wave_bottom_flux = v.q(1);
  st.wave_recharge_flux = v.q(1);
  if (infiltration < tiny) infiltration = 0.0;
  const double target = bc.theta(infiltration);
  const double drop = v.th(n - 1) - target;
  if (drop > 1.0e-6) {
    const int T = st.trailing_wave_count;
    float sum = 0.0f;
    for (int i = 1; i <= T; ++i) sum += static_cast<float>(i);
    if (first_slot - 1 + n + T - 1 > st.wave_capacity)
      capacity_stop("TOO MANY WAVES IN UNSAT CELL", "TRAILWAVE SFR2", reach, n);
    const int per_column = st.NSFRSETS * st.trailing_wave_count;
    if (n + T - 1 > per_column) capacity_stop("TOO MANY WAVES IN STREAM CELL", "UZFLOW-4", reach, n + T - 1);
    for (int i = 0; i < T; ++i) {
      const int k = n + i;
      const double dec = i == 0 ? 1.0e-8 : (i + 1) * drop / widen(sum - 1.0f);
      v.th(k) = std::max(theta_r + 1.0e-6, v.th(k - 1) - dec);
      v.q(k) = bc.flux(v.th(k));
      v.s(k) = i == 0 ? bc.slope(v.th(k)) : 0.0;
      v.d(k) = 0.0;
      v.fan(k) = 0;
      v.trail(k) = 0;
    }
    v.trail(n) = 1;
    if (T > 1) v.fan(n + 1) = T - 1;
    n = n + T - 1;
  } else {
    v.th(n) = v.th(n - 1);
    v.trail(n) = 1;
    v.d(n) = 0.0;
    v.s(n) = bc.slope(v.th(n));
    v.q(n) = bc.flux(v.th(n));
    v.fan(n) = 0;
  }
}

void UZFLOW(int reach, double& infiltration, double& d_new, double d_old, const wave_column& w, double& recharge,
            int& n, double theta_r, double theta_s, float ks, double epsilon, double& top_flux, int first_slot,
            double dt) {
  sfr_state_record& st = sfr_state;
  const view v{w};
  const int per_column = st.NSFRSETS * st.trailing_wave_count;
  const double tol = std::max(1.0e-8, 1.0e-12 / dt);
  top_flux = v.q(n);
  // 2. The water table.
  const double change = d_new - d_old;
  bool rose = false;
  double d_wt = 0.0;
  if (change < -tol) {
    d_wt = d_new;
    d_new = d_old;
    rose = true;
  } else if (change > tol) {
    if (std::fabs(to_single(v.th(1) - theta_r)) > 1.0e-6f) {
      for (int k = n; k >= 1; --k) v.copy(k + 1, k);
      v.s(2) = v.th(2) > theta_r ? v.q(2) / (v.th(2) - theta_r) : 0.0;
      v.q(1) = 0.0;
      v.th(1) = theta_r;
      v.s(1) = 0.0;
      v.d(1) = d_new;
      v.trail(1) = 0;
      ++n;
      if (n > per_column) {
        recharge = 0.0;
        capacity_stop("TOO MANY WAVES IN STREAM CELL", "UZFLOW-1", reach, n);
      }
    } else {
      v.d(1) = d_new;
    }
  }
  st.wave_bottom_theta = v.th(1);
  st.wave_bottom_flux = v.q(1);
  // 3. The infiltration.
  const double q_top = v.q(n);
  bool route = true;
  if (std::fabs(infiltration - q_top) > tol) {
    ++n;
    recharge = 0.0;
    if (n > per_column) capacity_stop("TOO MANY WAVES IN STREAM CELL", "UZFLOW-2", reach, n);
  } else if (n == 1) {
    recharge = v.q(1) * dt;
    route = false;
  } else {
    recharge = 0.0;
  }
  if (route) {
    int added = 0;
    if (n > 1 && infiltration - q_top < -tol) {
      TRAILWAVE(n, reach, w, ks, epsilon, theta_s, theta_r, infiltration, first_slot);
      added = 1;
    }
    if (n > 1) {
      double t = 0.0;
      int done = 0;
      SFR_UNSAT_WAVES(n, t, recharge, done, w, ks, epsilon, theta_s, theta_r, infiltration, q_top, tol, added, dt);
      if (done == 1) recharge += v.q(1) * (dt - t);
    }
  }
  // 6. A rising water table releases the water between it and the old one.
  if (rose) {
    double released = 0.0;
    if (n >= 2 && v.d(2) > d_wt) {
      int e = 2;
      for (int j = 2; j <= n; ++j) {
        if (v.d(j) >= d_wt) {
          e = j;
          if (j < n && v.d(j + 1) < d_wt) break;
        }
      }
      for (int k = 1; k <= e - 1; ++k) released += (v.d(k) - v.d(k + 1)) * (v.th(k) - theta_r);
      released += (v.d(e) - d_wt) * (v.th(e) - theta_r);
    } else {
      released = (v.d(1) - d_wt) * (v.th(1) - theta_r);
    }
    d_new = d_wt;
    recharge = recharge + released < tiny ? 0.0 : recharge + released;
  }
}

}  // namespace sim
