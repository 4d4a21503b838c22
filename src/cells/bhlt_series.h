#pragma once

// Numerical core of the boundary-series velocity of QUARLEN and FRAMEWORK
// cells: the walk of 245 samples round a cell outline, the stream function
// that the edge flows define along it, the least-squares fit of a 35-term
// complex power series to that stream function, and the series derivative
// that the velocity query evaluates.
//
// Everything that depends only on the outline (sample positions, normals,
// the least-squares matrix and its factorisation) lives in one
// `bhlt_factorisation`, so that the factorisation can be kept and reused by
// every later build of the same outline: a build is then one solve, never a
// factorisation. `bhlt_fit_cache` keeps those fits within a memory budget
// and lets any number of building threads find them without a lock.

#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Dense>

inline constexpr int bhlt_sample_count = 245;    // samples j = 0 .. 244
inline constexpr int bhlt_interval_count = 244;  // intervals between neighbouring samples
inline constexpr int bhlt_fit_rows = 122;        // stream-function values at samples 2, 4, .., 244
inline constexpr int bhlt_term_count = 35;       // coefficients c0 .. c34
inline constexpr int bhlt_unknown_count = 70;    // real and imaginary parts

using bhlt_coefficient_array = std::array<std::complex<double>, bhlt_term_count>;

// A cell outline in the cell's own frame: the vertices as offsets from the
// cell centre, in ring order, without the closing repeat of the first
// vertex (edge i runs from vertex i to vertex i + 1, the last edge back to
// vertex 0), and the scale radius by which positions are divided.
//
// Working with offsets rather than model coordinates keeps the fit free of
// the cancellation that large map coordinates bring, and makes it depend
// on the outline's shape only, so that cells that are exact translations of
// one another get bit-identical fits.
struct bhlt_outline {
  std::vector<double> x;
  std::vector<double> y;
  double scale_radius = 0.0;

  std::size_t edge_count() const { return x.size(); }
  // 1.1 times the largest distance from the centre to a vertex, the scale
  // radius that the cells compute for themselves.
  static double scale_radius_of(const std::vector<double>& x, const std::vector<double>& y);
};

// The flows that one build fits, all positive into the cell.
struct bhlt_fit_flows {
  const double* edge_flow = nullptr;  // one per edge of the outline
  double well_flow = 0.0;             // point source at the centre (injection positive)
  double areal_rate = 0.0;            // N: net vertical outflow and storage per area
  bool counter_clockwise = false;     // ring orientation (grid files list vertices clockwise)
};

// Sample geometry and factorised least-squares matrix of one outline;
// immutable once built.
class bhlt_factorisation {
 public:
  explicit bhlt_factorisation(bhlt_outline outline);
  bhlt_factorisation(const bhlt_factorisation&) = delete;
  bhlt_factorisation& operator=(const bhlt_factorisation&) = delete;

  const bhlt_outline& outline() const { return outline_; }
  // False when the outline encloses nothing to walk (no edge of positive
  // length, or no finite positive scale radius); its fits are all zero.
  bool usable() const { return usable_; }
  double perimeter() const { return perimeter_; }
  double spacing() const { return spacing_; }
  double edge_length(std::size_t e) const { return edge_length_[e]; }

  // Sample j: arc length along the ring, offset from the centre, edge.
  double sample_arc(int j) const { return arc_[j]; }
  double sample_x(int j) const { return sample_x_[j]; }
  double sample_y(int j) const { return sample_y_[j]; }
  int sample_edge(int j) const { return sample_edge_[j]; }

  // The stream function of the harmonic part at the 122 fitted samples
  // 2, 4, .., 244; the last value is the closure of the walk, zero when the
  // flows balance.
  void stream_function(const bhlt_fit_flows& flows, double* psi) const;
  // Least-squares coefficients c0 .. c34 for the stream-function values:
  // the basic solution of the column-pivoting QR factorisation, worked out
  // without allocating.
  void solve(const double* psi, std::complex<double>* coefficients) const;
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& decomposition() const { return qr_; }
  // Both of the above.
  void fit(const bhlt_fit_flows& flows, std::complex<double>* coefficients) const;

  // Approximate bytes held, for the cache's budget.
  static std::size_t footprint(std::size_t edge_count);

 private:
  double target_flux(const bhlt_fit_flows& flows, int edge, double x, double y) const;

  bhlt_outline outline_;
  bool usable_ = false;
  double perimeter_ = 0.0;
  double spacing_ = 0.0;
  std::vector<double> edge_length_;
  std::vector<double> edge_start_;
  std::vector<double> edge_nx_;  // unit normal (d.y, -d.x) / L of each edge
  std::vector<double> edge_ny_;
  std::array<double, bhlt_sample_count> arc_{};
  std::array<double, bhlt_sample_count> sample_x_{};
  std::array<double, bhlt_sample_count> sample_y_{};
  std::array<int, bhlt_sample_count> sample_edge_{};
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr_;
};

// Derivative of the series, sum over k = 1 .. 34 of k ck zeta^(k-1).
std::complex<double> bhlt_series_derivative(const std::complex<double>* coefficients,
                                            std::complex<double> zeta);

// Two derivatives at once, of series a at zeta_a and of series b at
// zeta_b: bit for bit what two calls of bhlt_series_derivative give. The
// single evaluation is one chain of dependent products and sums that keeps
// the core waiting on each result; two independent evaluations side by side
// (one in each lane of a vector register, every lane doing exactly the
// single evaluation's operations in its order) take little longer than one.
void bhlt_series_derivative_pair(const std::complex<double>* coefficients_a, std::complex<double> zeta_a,
                                 const std::complex<double>* coefficients_b, std::complex<double> zeta_b,
                                 std::complex<double>& derivative_a, std::complex<double>& derivative_b);

// How builds reuse the factorisation of an outline.
enum class bhlt_fit_reuse {
  // Factorise at every build.
  none,
  // Reuse the factorisation of a bit-identical outline (offsets and scale
  // radius): the coefficients are bit-for-bit those of a fresh build.
  exact,
  // Round the outline's offsets to multiples of a power of two near
  // 2^-32 scale radii before fitting, so that cells that are translations
  // of one another up to the rounding of their coordinates share one
  // factorisation. Offsets that already are such multiples (grids with
  // spacings like 10, 12.5 or 100) are unchanged and fit bit-for-bit as
  // fresh; others move by less than 2.4e-10 scale radii, which keeps the
  // velocities within 1e-9 of the cell's velocity scale of those of the
  // cell's own factorisation.
  shared,
};

// Factorised outlines kept for reuse, looked up by the outline's bits:
// every build of a cell finds the fit of its outline here. Lookup is
// lock-free (an open-addressed table of atomic pointers, probed by the
// outline's hash) and touches no shared counter; publishing a new outline
// takes a mutex, once per outline. Kept fits are immutable and live until
// `reset` or destruction. When the memory budget is spent, further outlines
// are fitted without being kept.
class bhlt_fit_cache {
 public:
  static constexpr std::size_t default_budget_bytes = std::size_t{256} << 20;

  struct result {
    const bhlt_factorisation* fit = nullptr;
    std::unique_ptr<const bhlt_factorisation> unkept;  // owns `fit` when it is not kept
  };

  explicit bhlt_fit_cache(bhlt_fit_reuse reuse = bhlt_fit_reuse::shared,
                          std::size_t budget_bytes = default_budget_bytes);
  ~bhlt_fit_cache();
  bhlt_fit_cache(const bhlt_fit_cache&) = delete;
  bhlt_fit_cache& operator=(const bhlt_fit_cache&) = delete;

  // Changes the policy and drops every kept fit. Only while no thread
  // builds: between runs, in tests and benchmarks.
  void reset(bhlt_fit_reuse reuse, std::size_t budget_bytes);

  bhlt_fit_reuse reuse() const { return reuse_; }
  // Changes at every reset and differs between caches: a kept fit is known
  // by its address together with this number.
  std::uint64_t generation() const { return generation_; }
  // Factorisations made since construction or the last reset.
  std::size_t factorisations() const { return factorisations_.load(std::memory_order_relaxed); }
  std::size_t entries() const { return entries_.load(std::memory_order_relaxed); }

  // The fit to use for an outline given in the cell's own frame. The
  // outline is the caller's scratch: shared reuse rounds it in place.
  result fit_for(bhlt_outline& outline);

 private:
  void release_all();
  const bhlt_factorisation* find(const bhlt_outline& outline, std::uint64_t hash) const;

  bhlt_fit_reuse reuse_;
  std::size_t capacity_ = 0;  // slots, a power of two
  std::size_t max_entries_ = 0;
  std::unique_ptr<std::atomic<const bhlt_factorisation*>[]> slots_;
  std::mutex publish_mutex_;
  std::vector<std::unique_ptr<const bhlt_factorisation>> kept_;
  std::atomic<std::size_t> entries_{0};
  std::atomic<std::size_t> factorisations_{0};
  std::uint64_t generation_ = 0;
};

// Rounds an outline's offsets in place as the shared reuse does, and
// recomputes its scale radius from the rounded offsets.
void bhlt_round_outline(bhlt_outline& outline);

// The cache that `bhlt_velocity` uses.
bhlt_fit_cache& bhlt_velocity_fit_cache();
