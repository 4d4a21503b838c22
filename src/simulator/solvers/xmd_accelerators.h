#pragma once

// The three XMD accelerators behind xmdsolv (xmd.h) and the release of their
// work storage.
//
// All three run on the factored system: positions 1..black_count, the factor
// M = L U in FACTOR_* form (xmd_state.h) as preconditioner, and the product
// with the model matrix (or, with red nodes, with the reduced matrix) taken
// through XMD_REDUCED_PRODUCT, which uses the model solution array x as
// scratch. On return xb holds the black values by position and x holds
// scratch. iterations: in, the limit L (at most L + 1 iterations run); out,
// the count used when converged, else unchanged (error_flag then -1).
//
// The work vectors are kept between solves (resized only when the system
// grows), so repeated solves of one system allocate nothing.

#include <span>

namespace sim {

// The factor and positions an accelerator reads (0-based views of the
// 1-based arrays of xmd_factor_storage).
struct xmd_factor_view {
  std::span<const double> values;
  std::span<const int> row_start;
  std::span<const int> column;
  std::span<const int> diagonal_position;
  std::span<const int> node_at_position;
  int black_count = 0;
  int red_count = 0;
  int entry_count = 0;
};

void xmdcnjgd(std::span<const double> a, std::span<const double> b, std::span<double> x,
              const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
              std::span<const int> ia, std::span<const int> ja, int& iterations, int& error_flag);
void xmdorthmn(std::span<const double> a, std::span<const double> b, std::span<double> x,
               const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
               std::span<const int> ia, std::span<const int> ja, int north, int& iterations, int& error_flag);
void xmdcgstb(std::span<const double> a, std::span<const double> b, std::span<double> x,
              const xmd_factor_view& factor, std::span<double> xb, double change_closure, double rrctol,
              std::span<const int> ia, std::span<const int> ja, int north, int& iterations, int& error_flag);

// Frees xb and every accelerator work vector; safe when none exists.
void xmd_release_accelerator_work();

}  // namespace sim
