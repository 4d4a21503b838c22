#include "cells/kriging_system.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using const_vector_view = Eigen::Map<const Eigen::VectorXd>;

Eigen::Index length(std::size_t from, std::size_t to) { return static_cast<Eigen::Index>(to - from); }

std::size_t order_for(int m, const drift_list* drifts) {
  const std::size_t groups = drifts == nullptr ? 0 : drifts->group_count();
  return static_cast<std::size_t>(std::max(m, 0)) + groups + 3;
}

// Scratch storage of the estimates made on this thread. An estimate takes it
// over while it lives and gives it back, keeping its capacity, so that the
// per-head estimates of a velocity call do not allocate.
struct estimate_scratch {
  std::vector<double> buffer;
  bool in_use = false;
};
thread_local estimate_scratch scratch;

}  // namespace

kriging_system::kriging_system(const variogram* model, const drift_list* drifts, int m)
    : data_count_(std::max(m, 0)), drifts_(drifts), model_(model) {
  const std::size_t n = order_for(m, drifts);
  order_ = static_cast<int>(n);
  packed_length_ = n * (n + 1) / 2;
}

double kriging_system::element(int i, int j) const {
  if (i > j) std::swap(i, j);
  return matrix_[row_start_[static_cast<std::size_t>(i)] + static_cast<std::size_t>(j - i)];
}

void kriging_system::assemble(int m, const double* x, const double* y, const double* z) {
  factorised_ = false;
  data_count_ = std::max(m, 0);
  const std::size_t n = order_for(data_count_, drifts_);
  order_ = static_cast<int>(n);
  packed_length_ = n * (n + 1) / 2;
  matrix_.assign(packed_length_, 0.0);
  row_start_.resize(n);
  row_start_[0] = 0;
  for (std::size_t i = 1; i < n; ++i) row_start_[i] = row_start_[i - 1] + n - (i - 1);
  if (model_ == nullptr) return;  // without a covariance model the matrix stays zero and fails

  const std::size_t count = static_cast<std::size_t>(data_count_);
  const std::size_t groups = group_count();
  for (std::size_t i = 0; i < count; ++i) {
    double* row = &matrix_[row_start_[i]] - i;  // row[k] is element (i, k)
    for (std::size_t j = i; j < count; ++j) row[j] = model_->covariance(x[j], y[j], z[j], x[i], y[i], z[i]);
    // The coordinates as they are: the linear drift is not centred.
    row[count] = 1.0;
    row[count + 1] = x[i];
    row[count + 2] = y[i];
    for (std::size_t g = 0; g < groups; ++g) row[count + 3 + g] = drifts_->group_value(g, x[i], y[i]);
  }
  // The drift rows against the drift columns stay zero.
}

bool kriging_system::factorize() {
  factorised_ = false;
  if (!assembled()) return false;
  const std::size_t n = static_cast<std::size_t>(order_);
  for (std::size_t j = 0; j < n; ++j) {
    double* row_j = &matrix_[row_start_[j]] - j;  // row_j[k] is element (j, k)
    for (std::size_t l = 0; l < j; ++l) {
      const double* row_l = &matrix_[row_start_[l]] - l;
      const double a_lj = row_l[j];
      // Zero factors add nothing: zero drift entries and the zero drift block
      // cost nothing, and an all-zero drift column keeps an exactly zero pivot.
      if (a_lj == 0.0) continue;
      const double f = row_l[l] * a_lj;
      for (std::size_t k = j; k < n; ++k) row_j[k] -= f * row_l[k];
    }
    // Every pivot is tested, the first included: a zero first pivot (no data
    // point, or a zero sill) would otherwise spread an infinity through the
    // factors and be reported as success. A pivot that is not finite, or whose
    // reciprocal overflows, makes the factors just as meaningless.
    const double pivot = row_j[j];
    if (pivot == 0.0 || !std::isfinite(pivot)) return false;
    const double reciprocal = 1.0 / pivot;
    if (!std::isfinite(reciprocal)) return false;
    row_j[j] = reciprocal;
  }
  factorised_ = true;
  return true;
}

kriging_estimate::kriging_estimate(const kriging_system* system) : system_(system) {
  if (!scratch.in_use) {
    storage_ = std::move(scratch.buffer);
    scratch.in_use = true;
    borrowed_ = true;
  }
}

kriging_estimate::~kriging_estimate() {
  if (borrowed_) {
    scratch.buffer = std::move(storage_);
    scratch.in_use = false;
  }
}

void kriging_estimate::build_rhs(int m, const double* x, const double* y, const double* z, double px, double py,
                                 double pz) {
  const std::size_t n = static_cast<std::size_t>(system_->order());
  if (storage_.size() < 2 * n) storage_.resize(2 * n);
  rhs_ = storage_.data();
  weights_ = nullptr;
  std::fill(rhs_, rhs_ + n, 0.0);
  consistent_ = (m == system_->data_count());
  if (!consistent_) return;

  const std::size_t count = static_cast<std::size_t>(m);
  const variogram* model = system_->covariance_model();
  if (model != nullptr)
    for (std::size_t i = 0; i < count; ++i) rhs_[i] = model->covariance(x[i], y[i], z[i], px, py, pz);
  rhs_[count] = 1.0;
  rhs_[count + 1] = px;
  rhs_[count + 2] = py;
  const drift_list* drifts = system_->drifts();
  for (std::size_t g = 0; g < system_->group_count(); ++g) rhs_[count + 3 + g] = drifts->group_value(g, px, py);
}

void kriging_estimate::solve() {
  if (rhs_ == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(system_->order());
  double* s = storage_.data() + n;
  weights_ = s;
  if (!system_->factorised() || !consistent_) {
    std::fill(s, s + n, 0.0);
    return;
  }
  std::copy(rhs_, rhs_ + n, s);
  const double* a = system_->packed();
  // Forward, L D z = b, a row of factors at a time: once s_l is final its
  // row's contributions leave every later s_j.
  for (std::size_t l = 0; l < n; ++l) {
    const double* row_l = a + system_->row_start(static_cast<int>(l)) - l;  // row_l[k] is element (l, k)
    const double s_l = s[l] * row_l[l];
    s[l] = s_l;
    if (s_l == 0.0) continue;
    for (std::size_t j = l + 1; j < n; ++j) s[j] -= s_l * row_l[j];
  }
  // Backward, L' w = z.
  for (std::size_t r = n - 1; r-- > 0;) {
    const double* row_r = a + system_->row_start(static_cast<int>(r)) - r;
    const double sum = const_vector_view(row_r + r + 1, length(r + 1, n)).dot(const_vector_view(s + r + 1, length(r + 1, n)));
    s[r] -= row_r[r] * sum;
  }
}

double kriging_estimate::weighted_sum(int m, const double* head) const {
  if (weights_ == nullptr || !consistent_ || m != system_->data_count())
    return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i) sum += weights_[i] * head[i];
  return sum;
}
