#pragma once

#include <cstddef>
#include <vector>

#include "cells/drift.h"
#include "cells/variogram.h"

// One cell's universal-kriging system: for m data points and G drift groups
//   C w + F mu = c0   (one row per data point, C the covariances)
//   F' w       = f0   (one row per drift function: 1, x, y, then each group)
// of order n = m + G + 3. The unknowns are the m weights, then the constant,
// the x and the y multipliers, then one multiplier per group in list order.
//
// The symmetric matrix is kept as its upper triangle packed row after row
// (row i holds (i,i) ... (i,n-1)) and factorised in place as L D L' without
// pivoting: the diagonal then holds 1/d_j and the element (j,k) above it
// d_j l(k,j). A pivot that comes out exactly zero (or not finite) fails the
// factorisation; a nearly singular system still factorises.
//
// Built empty by the cell's setup_interpolation, assembled and factorised once
// by the first kriged velocity call under the cell's interpolation mutex, then
// only read, without a lock, by any number of workers.
class kriging_system {
public:
  // model: the covariance model; drifts: the groups of the external drift
  // columns (null means none); m: the number of data points. Neither pointer
  // is owned; both must outlive the system.
  kriging_system(const variogram* model, const drift_list* drifts, int m);

  kriging_system(const kriging_system&) = delete;
  kriging_system& operator=(const kriging_system&) = delete;

  // Fills the matrix from the m data points (x[i], y[i], z[i]). The order is
  // taken from this m and the drift list as they are now.
  void assemble(int m, const double* x, const double* y, const double* z);
  // Factorises the assembled matrix in place; true when every pivot was
  // non-zero and finite. After a failure every estimate gets zero weights.
  bool factorize();

  int order() const { return order_; }
  std::size_t packed_length() const { return packed_length_; }
  int data_count() const { return data_count_; }
  std::size_t group_count() const { return drifts_ == nullptr ? 0 : drifts_->group_count(); }
  bool assembled() const { return !matrix_.empty(); }
  bool factorised() const { return factorised_; }
  // Index in the packed array of the diagonal element of row i.
  std::size_t row_start(int i) const { return row_start_[static_cast<std::size_t>(i)]; }
  // Packed element (i, j) of either triangle (after factorize: the factors).
  double element(int i, int j) const;

  const variogram* covariance_model() const { return model_; }
  const drift_list* drifts() const { return drifts_; }
  const double* packed() const { return matrix_.data(); }

private:
  int order_;
  std::size_t packed_length_;
  int data_count_;
  std::vector<double> matrix_;
  std::vector<std::size_t> row_start_;
  const drift_list* drifts_;
  const variogram* model_;
  bool factorised_ = false;
};

// The work record of one kriged head: right-hand side, solution and weighted
// sum. Belongs to one call on one thread. Its storage is borrowed from a
// per-thread buffer when that is free, so that creating one estimate per head
// costs no allocation once the thread has made an estimate of that size.
class kriging_estimate {
public:
  explicit kriging_estimate(const kriging_system* system);
  ~kriging_estimate();

  kriging_estimate(const kriging_estimate&) = delete;
  kriging_estimate& operator=(const kriging_estimate&) = delete;

  // The right-hand side for the point (px, py, pz); x, y, z are the m data
  // points the system was assembled with.
  void build_rhs(int m, const double* x, const double* y, const double* z, double px, double py, double pz);
  // Solves with the system's factors. Zero weights when the system could not
  // be factorised.
  void solve();
  // The estimate: the sum of weight i times head i over the m data points.
  // Quiet NaN when m is not the system's data count or nothing was solved:
  // a caller's mistake shows instead of giving a plausible head.
  double weighted_sum(int m, const double* head) const;

  const kriging_system* system() const { return system_; }
  // Null until built, respectively solved; each holds system()->order() values.
  const double* rhs() const { return rhs_; }
  const double* weights() const { return weights_; }

private:
  const kriging_system* system_;
  std::vector<double> storage_;
  double* rhs_ = nullptr;
  double* weights_ = nullptr;
  bool borrowed_ = false;
  bool consistent_ = false;
};
