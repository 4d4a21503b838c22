#include "cells/bhlt_series.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double two_pi = 6.283185307179586476925286766559;

// zeta^k by repeated squaring.
std::complex<double> integer_power(std::complex<double> zeta, int k) {
  std::complex<double> result(1.0, 0.0);
  std::complex<double> base = zeta;
  while (k > 0) {
    if (k & 1) result *= base;
    k >>= 1;
    if (k > 0) base *= base;
  }
  return result;
}

std::uint64_t mix(std::uint64_t h, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdULL;
  return h ^ (h >> 33);
}

std::uint64_t outline_hash(const bhlt_outline& o) {
  std::uint64_t h = mix(0x84222325cbf29ce4ULL, o.scale_radius);
  for (std::size_t i = 0; i < o.x.size(); ++i) {
    h = mix(h, o.x[i]);
    h = mix(h, o.y[i]);
  }
  return h;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_outline(const bhlt_outline& a, const bhlt_outline& b) {
  if (a.x.size() != b.x.size() || !same_bits(a.scale_radius, b.scale_radius)) return false;
  for (std::size_t i = 0; i < a.x.size(); ++i) {
    if (!same_bits(a.x[i], b.x[i]) || !same_bits(a.y[i], b.y[i])) return false;
  }
  return true;
}

}  // namespace

double bhlt_outline::scale_radius_of(const std::vector<double>& x, const std::vector<double>& y) {
  double largest = -1e12;
  for (std::size_t i = 0; i < x.size(); ++i) largest = std::max(largest, x[i] * x[i] + y[i] * y[i]);
  return 1.1 * std::sqrt(largest);
}

bhlt_factorisation::bhlt_factorisation(bhlt_outline outline) : outline_(std::move(outline)) {
  const std::size_t n = outline_.edge_count();
  const double radius = outline_.scale_radius;
  edge_length_.assign(n, 0.0);
  edge_start_.assign(n, 0.0);
  edge_nx_.assign(n, 0.0);
  edge_ny_.assign(n, 0.0);
  double s = 0.0;
  int first_edge = -1;
  int last_edge = -1;
  for (std::size_t e = 0; e < n; ++e) {
    const std::size_t b = (e + 1 == n) ? 0 : e + 1;
    const double dx = outline_.x[b] - outline_.x[e];
    const double dy = outline_.y[b] - outline_.y[e];
    edge_start_[e] = s;
    edge_length_[e] = std::sqrt(dx * dx + dy * dy);
    s += edge_length_[e];
    if (edge_length_[e] > 0.0) {
      edge_nx_[e] = dy / edge_length_[e];
      edge_ny_[e] = -dx / edge_length_[e];
      if (first_edge < 0) first_edge = static_cast<int>(e);
      last_edge = static_cast<int>(e);
    }
  }
  perimeter_ = s;
  usable_ = first_edge >= 0 && std::isfinite(perimeter_) && perimeter_ > 0.0 && std::isfinite(radius) &&
            radius > 0.0;
  if (!usable_) return;

  // Walk the samples. A sample moves on over as many edges as lie behind
  // it, so that edges shorter than the spacing never push it off the ring;
  // a sample exactly at a vertex stays on the edge that ends there, and
  // edges of no length never carry one.
  int e = first_edge;
  for (int j = 0; j < bhlt_sample_count; ++j) {
    const double sj = (static_cast<double>(j) / bhlt_interval_count) * perimeter_;
    while (e < last_edge && (sj > edge_start_[e] + edge_length_[e] || edge_length_[e] == 0.0)) ++e;
    const std::size_t b = (static_cast<std::size_t>(e) + 1 == n) ? 0 : e + 1;
    const double length = edge_length_[e];
    const double t = std::clamp(sj - edge_start_[e], 0.0, length);
    arc_[j] = sj;
    sample_edge_[j] = e;
    sample_x_[j] = outline_.x[e] + (outline_.x[b] - outline_.x[e]) * t / length;
    sample_y_[j] = outline_.y[e] + (outline_.y[b] - outline_.y[e]) * t / length;
  }
  spacing_ = arc_[1] - arc_[0];

  // Row m holds the sample 2m + 2: Im(zeta^k) in column k, Re(zeta^k) in
  // column k + 35. Column 0 is all zero; the solver's basic solution leaves
  // the unknowns beyond the detected rank at zero.
  Eigen::MatrixXd matrix(bhlt_fit_rows, bhlt_unknown_count);
  for (int m = 0; m < bhlt_fit_rows; ++m) {
    const int j = 2 * m + 2;
    const std::complex<double> zeta(sample_x_[j] / radius, sample_y_[j] / radius);
    for (int k = 0; k < bhlt_term_count; ++k) {
      const std::complex<double> p = integer_power(zeta, k);
      matrix(m, k) = p.imag();
      matrix(m, k + bhlt_term_count) = p.real();
    }
  }
  qr_.compute(matrix);
}

// Normal flux that the harmonic part must carry at (x, y) on edge e: the
// edge's flux per length, less the normal components of the well's radial
// field and of the areal field (-N x, 0). The normal (d.y, -d.x) / L is the
// right-hand one of the walk, inward on a clockwise ring; on a
// counter-clockwise ring it points out and the edge flux changes sign.
double bhlt_factorisation::target_flux(const bhlt_fit_flows& flows, int edge, double x, double y) const {
  const double nx = edge_nx_[edge];
  const double ny = edge_ny_[edge];
  const double inward = flows.counter_clockwise ? -1.0 : 1.0;
  double wx = 0.0;
  double wy = 0.0;
  const double r2 = x * x + y * y;
  if (flows.well_flow != 0.0 && r2 > 0.0) {
    const double k = flows.well_flow / two_pi / r2;
    wx = k * x;
    wy = k * y;
  }
  return inward * flows.edge_flow[edge] / edge_length_[edge] - (wx * nx + wy * ny) + flows.areal_rate * x * nx;
}

void bhlt_factorisation::stream_function(const bhlt_fit_flows& flows, double* psi) const {
  if (!usable_) {
    std::fill(psi, psi + bhlt_fit_rows, 0.0);
    return;
  }
  const std::size_t n = outline_.edge_count();
  const double inward = flows.counter_clockwise ? -1.0 : 1.0;
  std::array<double, bhlt_sample_count> tau;
  for (int j = 0; j < bhlt_sample_count; ++j) tau[j] = target_flux(flows, sample_edge_[j], sample_x_[j], sample_y_[j]);

  // Whole flux of an edge that lies between two samples (shorter than the
  // spacing): its booked flow, and the well and areal corrections taken at
  // its middle. Edges of no length bring their flow alone.
  auto whole_edge = [&](std::size_t e) {
    double flux = inward * flows.edge_flow[e];
    if (edge_length_[e] > 0.0) {
      const std::size_t b = (e + 1 == n) ? 0 : e + 1;
      const double mx = 0.5 * (outline_.x[e] + outline_.x[b]);
      const double my = 0.5 * (outline_.y[e] + outline_.y[b]);
      flux += edge_length_[e] * (target_flux(flows, static_cast<int>(e), mx, my) -
                                 inward * flows.edge_flow[e] / edge_length_[e]);
    }
    return flux;
  };

  double running = 0.0;
  for (int k = 0; k < bhlt_interval_count; ++k) {
    const int e0 = sample_edge_[k];
    const int e1 = sample_edge_[k + 1];
    if (e0 == e1) {
      running += (tau[k] + tau[k + 1]) * spacing_ / 2.0;
    } else {
      running += (edge_start_[e0] + edge_length_[e0] - arc_[k]) * tau[k];
      for (int e = e0 + 1; e < e1; ++e) running += whole_edge(static_cast<std::size_t>(e));
      running += (arc_[k + 1] - edge_start_[e1]) * tau[k + 1];
    }
    if (k + 1 == bhlt_interval_count) {
      // Edges of no length before the first sample's edge or after the
      // last one's sit where the walk starts and ends: they close it.
      for (std::size_t e = 0; e < static_cast<std::size_t>(sample_edge_[0]); ++e) running += whole_edge(e);
      for (std::size_t e = static_cast<std::size_t>(sample_edge_[bhlt_interval_count]) + 1; e < n; ++e)
        running += whole_edge(e);
    }
    if ((k + 1) % 2 == 0) psi[(k + 1) / 2 - 1] = running;
  }
}

void bhlt_factorisation::solve(const double* psi, std::complex<double>* coefficients) const {
  if (!usable_) {
    std::fill(coefficients, coefficients + bhlt_term_count, std::complex<double>(0.0, 0.0));
    return;
  }
  // The library's basic least-squares solution, worked out on its factors
  // in place: the library's own solve allocates a temporary for every
  // Householder reflector, and a build must not touch the heap. Apply the
  // reflectors of the nonzero pivots to the right-hand side, solve the
  // leading triangle, undo the column pivoting; the unknowns beyond the
  // nonzero pivots stay 0.
  const Eigen::MatrixXd& qr = qr_.matrixQR();
  const auto& tau = qr_.hCoeffs();
  const int pivots = static_cast<int>(qr_.nonzeroPivots());
  std::array<double, bhlt_fit_rows> c;
  std::copy(psi, psi + bhlt_fit_rows, c.begin());
  for (int k = 0; k < pivots; ++k) {
    if (tau(k) == 0.0) continue;
    const double* v = qr.data() + static_cast<std::ptrdiff_t>(k) * bhlt_fit_rows;  // essential part below k
    // Four partial sums keep the dot product off a single chain of additions.
    double s0 = c[k], s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = k + 1;
    for (; i + 3 < bhlt_fit_rows; i += 4) {
      s0 += v[i] * c[i];
      s1 += v[i + 1] * c[i + 1];
      s2 += v[i + 2] * c[i + 2];
      s3 += v[i + 3] * c[i + 3];
    }
    for (; i < bhlt_fit_rows; ++i) s0 += v[i] * c[i];
    const double w = tau(k) * ((s0 + s1) + (s2 + s3));
    c[k] -= w;
    for (int r = k + 1; r < bhlt_fit_rows; ++r) c[r] -= w * v[r];
  }
  for (int j = pivots - 1; j >= 0; --j) {
    const double* column = qr.data() + static_cast<std::ptrdiff_t>(j) * bhlt_fit_rows;
    c[j] /= column[j];
    for (int i = 0; i < j; ++i) c[i] -= column[i] * c[j];
  }
  std::array<double, bhlt_unknown_count> u{};
  const auto& order = qr_.colsPermutation().indices();
  for (int k = 0; k < pivots; ++k) u[order(k)] = c[k];
  for (int k = 0; k < bhlt_term_count; ++k) coefficients[k] = std::complex<double>(u[k], u[k + bhlt_term_count]);
}

void bhlt_factorisation::fit(const bhlt_fit_flows& flows, std::complex<double>* coefficients) const {
  std::array<double, bhlt_fit_rows> psi;
  stream_function(flows, psi.data());
  solve(psi.data(), coefficients);
}

std::size_t bhlt_factorisation::footprint(std::size_t edge_count) {
  // The factorised matrix with its Householder coefficients, permutation
  // and column norms, the edge tables and the outline itself.
  return sizeof(bhlt_factorisation) + sizeof(double) * bhlt_fit_rows * bhlt_unknown_count +
         sizeof(double) * 5 * bhlt_unknown_count + sizeof(int) * 2 * bhlt_unknown_count +
         sizeof(double) * 6 * edge_count + 256;
}

std::complex<double> bhlt_series_derivative(const std::complex<double>* coefficients, std::complex<double> zeta) {
  // The derivative is the polynomial sum over m = 0 .. 33 of a(m) zeta^m
  // with a(m) = (m + 1) c(m + 1). It is evaluated as E(zeta^2) + zeta O(zeta^2),
  // the even and the odd terms each by Horner's scheme: two independent
  // chains of 17 complex products instead of one of 33, on plain doubles.
  const double zr = zeta.real();
  const double zi = zeta.imag();
  const double wr = zr * zr - zi * zi;  // zeta^2
  const double wi = 2.0 * zr * zi;
  constexpr int top = bhlt_term_count - 1;  // 34: a(33) = 34 c34 is odd
  double er = (top - 1) * coefficients[top - 1].real();  // a(32)
  double ei = (top - 1) * coefficients[top - 1].imag();
  double orr = top * coefficients[top].real();  // a(33)
  double oi = top * coefficients[top].imag();
  // Unrolled, the factors m + 1 and m + 2 become constants.
#pragma GCC unroll 16
  for (int m = top - 4; m >= 0; m -= 2) {
    // even m: a(m) = (m + 1) c(m + 1); odd m + 1: a(m + 1) = (m + 2) c(m + 2)
    const double ner = er * wr - ei * wi + (m + 1) * coefficients[m + 1].real();
    const double nei = er * wi + ei * wr + (m + 1) * coefficients[m + 1].imag();
    const double nor = orr * wr - oi * wi + (m + 2) * coefficients[m + 2].real();
    const double noi = orr * wi + oi * wr + (m + 2) * coefficients[m + 2].imag();
    er = ner;
    ei = nei;
    orr = nor;
    oi = noi;
  }
  return {er + (zr * orr - zi * oi), ei + (zr * oi + zi * orr)};
}

void bhlt_series_derivative_pair(const std::complex<double>* coefficients_a, std::complex<double> zeta_a,
                                 const std::complex<double>* coefficients_b, std::complex<double> zeta_b,
                                 std::complex<double>& derivative_a, std::complex<double>& derivative_b) {
#if defined(__SSE2__)
  // Lane 0 holds a, lane 1 b; each lane repeats bhlt_series_derivative's
  // operations one for one (same products, same order of sums), so that
  // each result has its bits.
  const __m128d zr = _mm_set_pd(zeta_b.real(), zeta_a.real());
  const __m128d zi = _mm_set_pd(zeta_b.imag(), zeta_a.imag());
  const __m128d wr = _mm_sub_pd(_mm_mul_pd(zr, zr), _mm_mul_pd(zi, zi));
  const __m128d wi = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), zr), zi);
  const double* a = reinterpret_cast<const double*>(coefficients_a);
  const double* b = reinterpret_cast<const double*>(coefficients_b);
  // Real parts of term k of both series in one register, imaginary parts in
  // the other.
  auto term = [&](int k, __m128d& re, __m128d& im) {
    const __m128d ta = _mm_loadu_pd(a + 2 * k);
    const __m128d tb = _mm_loadu_pd(b + 2 * k);
    re = _mm_unpacklo_pd(ta, tb);
    im = _mm_unpackhi_pd(ta, tb);
  };
  constexpr int top = bhlt_term_count - 1;
  __m128d re, im;
  term(top - 1, re, im);
  __m128d er = _mm_mul_pd(_mm_set1_pd(top - 1), re);
  __m128d ei = _mm_mul_pd(_mm_set1_pd(top - 1), im);
  term(top, re, im);
  __m128d orr = _mm_mul_pd(_mm_set1_pd(top), re);
  __m128d oi = _mm_mul_pd(_mm_set1_pd(top), im);
#pragma GCC unroll 16
  for (int m = top - 4; m >= 0; m -= 2) {
    __m128d er_term, ei_term, or_term, oi_term;
    term(m + 1, er_term, ei_term);
    term(m + 2, or_term, oi_term);
    const __m128d even_factor = _mm_set1_pd(m + 1);
    const __m128d odd_factor = _mm_set1_pd(m + 2);
    const __m128d ner =
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(er, wr), _mm_mul_pd(ei, wi)), _mm_mul_pd(even_factor, er_term));
    const __m128d nei =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(er, wi), _mm_mul_pd(ei, wr)), _mm_mul_pd(even_factor, ei_term));
    const __m128d nor =
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(orr, wr), _mm_mul_pd(oi, wi)), _mm_mul_pd(odd_factor, or_term));
    const __m128d noi =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(orr, wi), _mm_mul_pd(oi, wr)), _mm_mul_pd(odd_factor, oi_term));
    er = ner;
    ei = nei;
    orr = nor;
    oi = noi;
  }
  const __m128d dr = _mm_add_pd(er, _mm_sub_pd(_mm_mul_pd(zr, orr), _mm_mul_pd(zi, oi)));
  const __m128d di = _mm_add_pd(ei, _mm_add_pd(_mm_mul_pd(zr, oi), _mm_mul_pd(zi, orr)));
  alignas(16) double real[2], imag[2];
  _mm_store_pd(real, dr);
  _mm_store_pd(imag, di);
  derivative_a = {real[0], imag[0]};
  derivative_b = {real[1], imag[1]};
#else
  derivative_a = bhlt_series_derivative(coefficients_a, zeta_a);
  derivative_b = bhlt_series_derivative(coefficients_b, zeta_b);
#endif
}

void bhlt_round_outline(bhlt_outline& outline) {
  if (!(std::isfinite(outline.scale_radius) && outline.scale_radius > 0.0)) return;
  int exponent = 0;
  std::frexp(outline.scale_radius, &exponent);  // 2^exponent >= radius
  const double quantum = std::ldexp(1.0, exponent - 32);
  for (std::size_t i = 0; i < outline.x.size(); ++i) {
    outline.x[i] = std::nearbyint(outline.x[i] / quantum) * quantum;
    outline.y[i] = std::nearbyint(outline.y[i] / quantum) * quantum;
  }
  outline.scale_radius = bhlt_outline::scale_radius_of(outline.x, outline.y);
}

bhlt_fit_cache::bhlt_fit_cache(bhlt_fit_reuse reuse, std::size_t budget_bytes) : reuse_(reuse) {
  reset(reuse, budget_bytes);
}

bhlt_fit_cache::~bhlt_fit_cache() = default;

void bhlt_fit_cache::release_all() {
  for (std::size_t i = 0; i < capacity_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  kept_.clear();
  entries_.store(0, std::memory_order_relaxed);
}

void bhlt_fit_cache::reset(bhlt_fit_reuse reuse, std::size_t budget_bytes) {
  static std::atomic<std::uint64_t> next_generation{1};
  generation_ = next_generation.fetch_add(1, std::memory_order_relaxed);
  release_all();
  reuse_ = reuse;
  // Budgeted for quadrilaterals; outlines with more vertices take a
  // little more each.
  max_entries_ = reuse == bhlt_fit_reuse::none ? 0 : budget_bytes / bhlt_factorisation::footprint(4);
  std::size_t capacity = 0;
  if (max_entries_ > 0) {
    capacity = 1;
    while (capacity < 2 * max_entries_) capacity <<= 1;
  }
  if (capacity != capacity_) {
    slots_.reset(capacity ? new std::atomic<const bhlt_factorisation*>[capacity] : nullptr);
    capacity_ = capacity;
    for (std::size_t i = 0; i < capacity_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  }
  kept_.reserve(std::min<std::size_t>(max_entries_, 4096));
  factorisations_.store(0, std::memory_order_relaxed);
}

const bhlt_factorisation* bhlt_fit_cache::find(const bhlt_outline& outline, std::uint64_t hash) const {
  for (std::size_t probe = 0; probe < capacity_; ++probe) {
    const bhlt_factorisation* entry = slots_[(hash + probe) & (capacity_ - 1)].load(std::memory_order_acquire);
    if (entry == nullptr) return nullptr;
    if (same_outline(entry->outline(), outline)) return entry;
  }
  return nullptr;
}

bhlt_fit_cache::result bhlt_fit_cache::fit_for(bhlt_outline& outline) {
  if (reuse_ == bhlt_fit_reuse::shared) bhlt_round_outline(outline);
  result found;
  const std::uint64_t hash = capacity_ > 0 ? outline_hash(outline) : 0;
  if (capacity_ > 0) {
    found.fit = find(outline, hash);
    if (found.fit != nullptr) return found;
  }
  // Factorise outside the lock; several threads may do so for the same
  // outline at once, and the first to publish wins.
  factorisations_.fetch_add(1, std::memory_order_relaxed);
  auto built = std::make_unique<const bhlt_factorisation>(outline);
  if (capacity_ > 0) {
    std::lock_guard<std::mutex> lock(publish_mutex_);
    found.fit = find(built->outline(), hash);
    if (found.fit != nullptr) return found;
    if (entries_.load(std::memory_order_relaxed) < max_entries_) {
      for (std::size_t probe = 0; probe < capacity_; ++probe) {
        std::atomic<const bhlt_factorisation*>& slot = slots_[(hash + probe) & (capacity_ - 1)];
        if (slot.load(std::memory_order_relaxed) == nullptr) {
          found.fit = built.get();
          kept_.push_back(std::move(built));
          entries_.fetch_add(1, std::memory_order_relaxed);
          slot.store(found.fit, std::memory_order_release);
          return found;
        }
      }
    }
  }
  found.fit = built.get();
  found.unkept = std::move(built);
  return found;
}

bhlt_fit_cache& bhlt_velocity_fit_cache() {
  static bhlt_fit_cache cache;
  return cache;
}
