// The Newton matrix of the flow formulation against a finite-difference
// Jacobian of its residual, on a two-layer convertible column.

#include <gtest/gtest.h>

#include <vector>

#include "driver_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/core/time_steps.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/formulate.h"
#include "simulator/solvers/sms.h"

namespace {

using namespace sim;

// F(h) = A(h) h - b(h) of one formulate pass at the given heads.
std::vector<double> residual(const std::vector<double>& heads) {
  auto& cells = global_cell_arrays;
  const auto& c = global_connectivity;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) cells.HNEW(n) = heads[static_cast<std::size_t>(n - 1)];
  BAS_FORMULATE();
  int iteration = 1, step = 1, period = 1;
  BCF_FORMULATE(iteration, step, period);
  std::vector<double> f;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    double row = -cells.RIGHT_HAND_SIDE(n);
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) row += cells.MATRIX_COEFFICIENTS(p) * cells.HNEW(c.JA(p));
    f.push_back(row);
  }
  release_iteration_arrays();
  return f;
}

struct matrices {
  std::vector<double> picard, newton, finite_difference;  // NJA entries each
};

matrices at(const std::vector<double>& heads) {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  matrices out;
  const double e = 1.0e-6;
  out.finite_difference.assign(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (int j = 1; j <= global_dimensions.NEQS; ++j) {
    std::vector<double> up = heads, down = heads;
    up[static_cast<std::size_t>(j - 1)] += e;
    down[static_cast<std::size_t>(j - 1)] -= e;
    const std::vector<double> fu = residual(up), fd = residual(down);
    for (int n = 1; n <= global_dimensions.NEQS; ++n)
      for (int p = c.IA(n); p < c.IA(n + 1); ++p)
        if (c.JA(p) == j)
          out.finite_difference[static_cast<std::size_t>(p - 1)] =
              (fu[static_cast<std::size_t>(n - 1)] - fd[static_cast<std::size_t>(n - 1)]) / (2 * e);
  }
  for (int n = 1; n <= global_dimensions.NEQS; ++n) cells.HNEW(n) = heads[static_cast<std::size_t>(n - 1)];
  BAS_FORMULATE();
  int iteration = 1, step = 1, period = 1;
  BCF_FORMULATE(iteration, step, period);
  out.picard.assign(cells.MATRIX_COEFFICIENTS.begin(), cells.MATRIX_COEFFICIENTS.end());
  SMS_NEWTON_TERMS(1);
  out.newton.assign(cells.MATRIX_COEFFICIENTS.begin(), cells.MATRIX_COEFFICIENTS.end());
  release_iteration_arrays();
  return out;
}

TEST(NewtonJacobian, VerticalFlowCorrectionOfAConvertibleColumn) {
  // Two convertible unit cells, 20-10 over 10-0, K = VKA = 1. The upper head
  // stays above its top, so the vertical conductance (upper half-cell only
  // while the lower head is below its top) is 1/5 whatever the heads.
  flow_fixture::model_text m;
  m.dis = "2 1 1 1 4 2\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 20.0\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
  m.bas = "CONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 25.0\nCONSTANT 4.0\n";
  m.lpf = "0 -1.0E30 0\n1 1\n3 3\n1.0 1.0\n0 0\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  struct head_case {
    const char* title;
    double lower_head;
    double vfc_slope;  // d VFC_HEAD / d h of the lower cell
  };
  const head_case cases[] = {
      {"lower head well below its top", 4.0, 0.0},
      {"lower head within the smoothing band", 10.0 - 2.0e-5, 0.5 - 0.5 * 2.0e-5 / widen(1.0e-4f)},
  };
  bool ran = false;
  const auto run = sim_test::run_model_files(flow_fixture::files(m), "m.nam", sim_test::name_file_variant::driver, [&] {
    BCF_ALLOCATE_READ(PACKAGE_UNITS(1), PACKAGE_UNITS(22), PACKAGE_UNITS(23), PACKAGE_UNITS(64));
    global_cell_arrays.HEAD_OLD.allocate(2, 0.0);
    const auto& c = global_connectivity;
    for (const head_case& hc : cases) {
      SCOPED_TRACE(hc.title);
      const matrices r = at({25.0, hc.lower_head});
      const double C = 0.2;
      for (int n = 1; n <= 2; ++n)
        for (int p = c.IA(n); p < c.IA(n + 1); ++p)
          EXPECT_NEAR(r.newton[static_cast<std::size_t>(p - 1)], r.finite_difference[static_cast<std::size_t>(p - 1)], 1e-6)
              << "row " << n << " column " << c.JA(p);
      // The derivative of the lower row by its own head is C times the slope
      // of the correction head; the Picard matrix (what the Newton matrix
      // would keep if the lower row's plain head replaced the correction)
      // has C itself there.
      const std::size_t lower_diagonal = static_cast<std::size_t>(c.IA(2) - 1);
      EXPECT_NEAR(r.finite_difference[lower_diagonal], -C * hc.vfc_slope, 1e-6);
      EXPECT_NEAR(r.picard[lower_diagonal], -C, 1e-12);
    }
    ran = true;
    BCF_DEALLOCATE(PACKAGE_UNITS(23));
  });
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_TRUE(ran);
}

}  // namespace
