// Backtracking: when the residual of the freshly formulated equations has
// grown too much since the last accepted iterate, the heads are pulled back
// toward the heads before the last solve and the driver formulates again.

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// One result line: outer iteration, flag, backtracks, incoming and outgoing
// residual.
void backtrack_line(int KITER, int flag, int count, double incoming, double outgoing) {
  // The flag column tells how the check ended: 0 for an iterate accepted without damping, 1 for
  // one accepted after damping, 2 when NUMTRACK was used up, 3 for a residual under RES_LIM, 4
  // when the next damped step would fall below HCLOSE.
  write_formatted(global_dimensions.LIST_UNIT, "(I9,17X,I13,I14,7X,G15.6,2X,G15.6)",
                  {KITER, flag, count, incoming, outgoing});
}

}  // namespace

// Sums the squares without taking a root, so BTOL acts on squared values: a BTOL of 1.05 lets the
// norm itself grow by about 2.5 percent.
double sms_residual_norm() {
  if (global_options.DPF_FLAG != 0 && sms_package_hooks.dpf_residual_norm)
    return sms_package_hooks.dpf_residual_norm();
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  const double* A = cells.MATRIX_COEFFICIENTS.data();
  const double* h = cells.HNEW.data();
  const int* ja = c.JA.data();
  double r = 0.0;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    // Rows of inactive nodes are left out, but the heads of such nodes still enter the rows of
    // active neighbours through JA.
    if (cells.IBOUND(n) <= 0) continue;
    double row = 0.0;
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) row += A[p - 1] * h[ja[p - 1] - 1];
    row -= cells.RIGHT_HAND_SIDE(n);
    r += row * row;
  }
  return r;
}

void SMS_BACKTRACK(int KITER) {
  sms_controls_record& s = sms_controls;
  const double r = sms_residual_norm();

  if (KITER == 1) {
    s.BACKTRACK_COUNT = 0;
    s.BACKTRACK_FLAG = 0;
    s.PREVIOUS_RESIDUAL = r;
    backtrack_line(1, 0, 0, r, r);
    return;
  }

  s.CURRENT_RESIDUAL = r;
  // Retries of the same outer iteration come back with a count above 0, so the residual of its
  // first evaluation is kept for the printed line.
  if (s.BACKTRACK_COUNT == 0) s.INCOMING_RESIDUAL = r;
  if (r <= s.BTOL * s.PREVIOUS_RESIDUAL) {
    backtrack_line(KITER, s.BACKTRACK_FLAG, s.BACKTRACK_COUNT, s.INCOMING_RESIDUAL, r);
  } else if (s.BACKTRACK_COUNT >= s.NUMTRACK) {
    backtrack_line(KITER, 2, s.BACKTRACK_COUNT, s.INCOMING_RESIDUAL, s.PREVIOUS_RESIDUAL);
  } else if (r < s.RES_LIM) {
    backtrack_line(KITER, 3, s.BACKTRACK_COUNT, s.INCOMING_RESIDUAL, r);
  } else {
    auto& h = global_cell_arrays.HNEW;
    const auto& hold = s.HEAD_PREVIOUS_ITERATE;
    const int neqs = global_dimensions.NEQS;
    double largest = 0.0;
    // Measures the step that damping would leave, before any head is moved. With BREDUC 0.1,
    // HCLOSE 0.01 and a largest change of 2.0, the calls see 0.2 and 0.02 and damp, then see 0.002
    // and accept with flag 4.
    for (int n = 1; n <= neqs; ++n) largest = std::max(largest, std::abs((h(n) - hold(n)) * s.BREDUC));
    if (largest < s.HCLOSE) {
      backtrack_line(KITER, 4, s.BACKTRACK_COUNT, s.INCOMING_RESIDUAL, r);
    } else {
      for (int n = 1; n <= neqs; ++n) h(n) = hold(n) + (h(n) - hold(n)) * s.BREDUC;
      ++s.BACKTRACK_COUNT;
      s.BACKTRACK_FLAG = 1;
      // Leaves before the reset below, so the retry is judged against the same PREVIOUS_RESIDUAL
      // and the count keeps growing toward NUMTRACK.
      return;
    }
  }
  s.BACKTRACK_FLAG = 0;
  s.BACKTRACK_COUNT = 0;
  s.PREVIOUS_RESIDUAL = r;
}

}  // namespace sim
