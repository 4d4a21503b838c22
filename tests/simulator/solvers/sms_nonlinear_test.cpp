// Nonlinear convergence of whole time steps: an unconfined strip with
// conductances that follow the heads, and a strip of Richards cells solved by
// Picard and by Newton linearisation.

#include <cmath>
#include <vector>

#include "simulator/solvers/sms_fixture.h"

namespace {

using sim::global_cell_arrays;

class SmsNonlinear : public sms_test_base {
 protected:
  // A strip of six nodes between two fixed heads.
  void strip(double left, double right, double start, int layer_type) {
    sim_test::make_layered_row_model(
        {.layers = 1, .columns = 6, .top = 10.0, .thickness = 10.0, .start_head = start,
         .layer_type = layer_type});
    sim_test::set_fixed_head(1, left);
    sim_test::set_fixed_head(6, right);
  }
  std::vector<double> heads() const {
    return std::vector<double>(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
  }
};

TEST_F(SmsNonlinear, PicardReachesTheUnconfinedClosedForm) {
  // Conductance K (h_i + h_j) / 2 / dx with K = dx = 1: the flow between two
  // nodes is (h_i^2 - h_j^2) / 2, so h^2 is linear along the strip. PCGU,
  // then XMD: CG, ORTHOMIN on the reduced system, BiCGSTAB with a drop
  // tolerance, and a preset.
  const char* settings[] = {
      "1.0E-8 1.0E-12 100 200 0 0 2\nBCGS 2 0 0 1.0E-12\n",
      "1.0E-8 1.0E-12 100 200 0 0 1\n0 0 0 0 0 0.0 0 0.0\n",
      "1.0E-8 1.0E-12 100 200 0 0 1\n1 1 1 3 1 0.0 0 0.0\n",
      "1.0E-8 1.0E-12 100 200 0 0 1\n2 2 0 0 0 0.0 1 1.0E-3\n",
      "COMPLEX\n1.0E-8 1.0E-12 100 200 0 0 1\n",
  };
  for (const char* sms : settings) {
    SCOPED_TRACE(sms);
    TearDown();
    SetUp();
    strip(10.0, 4.0, 7.0, 0);
    ASSERT_EQ(read_sms(sms), "");
    const auto formulate = [] {
      sim_test::formulate_conductances([](int, int n, int m) {
        return (global_cell_arrays.HNEW(n) + global_cell_arrays.HNEW(m)) / 2.0;
      });
    };
    auto result = sim_test::run_outer_iterations(formulate, LIST);
    EXPECT_EQ(result.converged, 1);
    for (int i = 1; i <= 6; ++i) {
      const double exact = std::sqrt(100.0 + (16.0 - 100.0) * (i - 1) / 5.0);
      EXPECT_NEAR(heads()[static_cast<std::size_t>(i - 1)], exact, 1e-6) << "node " << i;
    }
  }
}

// The strip's flow balance computed on its own: between neighbours the flow
// is the upstream cell's saturated fraction (h - 0) / 10 times the head
// difference (unit conductance factor).
double largest_imbalance(const std::vector<double>& h) {
  double largest = 0.0;
  for (std::size_t i = 1; i + 1 < h.size(); ++i) {
    double balance = 0.0;
    for (std::size_t j : {i - 1, i + 1}) {
      const double up = std::max(h[i], h[j]);
      balance += up / 10.0 * (h[j] - h[i]);
    }
    largest = std::max(largest, std::abs(balance));
  }
  return largest;
}

TEST_F(SmsNonlinear, NewtonAndPicardAgreeOnRichardsCellsAndNewtonNeedsFewerIterations) {
  struct run {
    std::vector<double> heads;
    int iterations = 0;
    int converged = 0;
  };
  const auto solve = [&](const std::string& settings) {
    TearDown();
    SetUp();
    strip(9.0, 1.0, 5.0, 4);
    EXPECT_EQ(read_sms(settings), "");
    const auto formulate = [] { sim_test::formulate_richards({}); };
    auto result = sim_test::run_outer_iterations(formulate, LIST);
    return run{heads(), result.outer_iterations, result.converged};
  };
  const run picard = solve("1.0E-7 1.0E-12 200 200 0 0 2\nBCGS 2 0 0 1.0E-12\n");
  const run newton = solve("1.0E-7 1.0E-12 200 200 0 1 2\n1 0 0 0 0\nBCGS 2 0 0 1.0E-12\n");
  // Newton's nonsymmetric matrices with the XMD solver (BiCGSTAB, reduced
  // system; ORTHOMIN with a drop tolerance).
  const run newton_xmd = solve("1.0E-7 1.0E-12 200 200 0 1 1\n1 0 0 0 0\n2 0 1 0 1 0.0 0 0.0\n");
  const run newton_xmd_drop = solve("1.0E-7 1.0E-12 200 200 0 1 1\n1 0 0 0 0\n1 1 0 7 0 0.0 1 1.0E-3\n");
  ASSERT_EQ(picard.converged, 1);
  ASSERT_EQ(newton.converged, 1);
  ASSERT_EQ(newton_xmd.converged, 1);
  ASSERT_EQ(newton_xmd_drop.converged, 1);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(newton.heads[i], picard.heads[i], 1e-5) << i;
    EXPECT_NEAR(newton_xmd.heads[i], newton.heads[i], 1e-6) << i;
    EXPECT_NEAR(newton_xmd_drop.heads[i], newton.heads[i], 1e-6) << i;
  }
  EXPECT_LT(largest_imbalance(newton.heads), 1e-5);
  EXPECT_LT(largest_imbalance(picard.heads), 1e-5);
  EXPECT_LT(newton.iterations, picard.iterations);
}

}  // namespace
