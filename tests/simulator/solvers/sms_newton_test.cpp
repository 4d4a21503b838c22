// Newton terms: compared with a finite-difference Jacobian of the formulated
// residual F(h) = A(h) h - b(h).

#include <cmath>
#include <vector>

#include "simulator/solvers/sms_fixture.h"
#include "simulator/solvers/sms_newton.h"

namespace {

using sim::global_cell_arrays;
using sim::global_connectivity;
using sim::sms_controls;

class SmsNewton : public sms_test_base {
 protected:
  void prepare_solver_state() {
    sms_controls.SAVED_MATRIX_COEFFICIENTS.allocate(
        static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
  }
  std::vector<double> matrix() const {
    return std::vector<double>(global_cell_arrays.MATRIX_COEFFICIENTS.begin(),
                               global_cell_arrays.MATRIX_COEFFICIENTS.end());
  }
  std::vector<double> rhs() const {
    return std::vector<double>(global_cell_arrays.RIGHT_HAND_SIDE.begin(),
                               global_cell_arrays.RIGHT_HAND_SIDE.end());
  }
  std::vector<double> hnew() const {
    return std::vector<double>(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
  }

  // Checks the Newton system at the current heads against central
  // differences of the formulated residual: matrix entry (i, j) = dF_i/dh_j,
  // right-hand side = J h - F(h).
  void expect_newton_system_is_the_jacobian(const std::function<void()>& formulate) {
    const std::vector<double> h = hnew();
    const std::size_t n = h.size();
    const std::vector<double> F = sim_test::formulated_residual(formulate, h);
    std::vector<std::vector<double>> J(n, std::vector<double>(n, 0.0));
    const double step = 1.0e-5;
    for (std::size_t j = 0; j < n; ++j) {
      std::vector<double> up = h, down = h;
      up[j] += step;
      down[j] -= step;
      const std::vector<double> Fu = sim_test::formulated_residual(formulate, up);
      const std::vector<double> Fd = sim_test::formulated_residual(formulate, down);
      for (std::size_t i = 0; i < n; ++i) J[i][j] = (Fu[i] - Fd[i]) / (2.0 * step);
    }

    formulate();
    const std::vector<double> picard = matrix();
    sim::SMS_NEWTON_TERMS(1);
    EXPECT_EQ(std::vector<double>(sms_controls.SAVED_MATRIX_COEFFICIENTS.begin(),
                                  sms_controls.SAVED_MATRIX_COEFFICIENTS.end()),
              picard);
    const auto& c = global_connectivity;
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<double> row(n, 0.0);
      for (int p = c.IA(static_cast<int>(i) + 1); p < c.IA(static_cast<int>(i) + 2); ++p)
        row[static_cast<std::size_t>(c.JA(p) - 1)] = global_cell_arrays.MATRIX_COEFFICIENTS(p);
      double jh = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        EXPECT_NEAR(row[j], J[i][j], 1e-5) << "entry " << i + 1 << ", " << j + 1;
        jh += J[i][j] * h[j];
      }
      EXPECT_NEAR(global_cell_arrays.RIGHT_HAND_SIDE(static_cast<int>(i) + 1), jh - F[i], 1e-5)
          << "row " << i + 1;
    }
    sim::release_iteration_arrays();
  }
};

const std::vector<double> sources = {0.3, 0.0, -0.2};

TEST_F(SmsNewton, ThreeRichardsNodesGiveTheJacobian) {
  // Bottoms 0, 2 and 1 under a common top of 10; heads 6, 4.5, 3. Water flows
  // from node 1 into the higher-lying node 2 (its relative permeability comes
  // from node 2's geometry at node 1's head) and from node 2 down into node 3.
  sim_test::make_layered_row_model({.layers = 1, .columns = 3, .layer_type = 4});
  const double bottoms[] = {0.0, 2.0, 1.0}, heads[] = {6.0, 4.5, 3.0};
  for (int n = 1; n <= 3; ++n) {
    global_cell_arrays.TOP(n) = 10.0;
    global_cell_arrays.BOT(n) = bottoms[n - 1];
    global_cell_arrays.HNEW(n) = heads[n - 1];
  }
  sim::global_options.RICHARDS_LAYER_FLAG = 1;
  prepare_solver_state();
  expect_newton_system_is_the_jacobian([] { sim_test::formulate_richards(sources); });
}

TEST_F(SmsNewton, VerticalConnectionsWithAndWithoutConstantVerticalConductance) {
  // Two Richards layers, one node each, both partly saturated; the vertical
  // conductance is constant under CONSTANTCV and receives no Newton terms.
  for (int constantcv : {0, 1}) {
    SCOPED_TRACE(constantcv);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model(
        {.layers = 2, .columns = 1, .top = 20.0, .thickness = 10.0, .layer_type = 4});
    global_cell_arrays.HNEW(1) = 15.0;
    global_cell_arrays.HNEW(2) = 5.0;
    sim::global_options.RICHARDS_LAYER_FLAG = 1;
    sim::global_options.CONSTANTCV = constantcv;
    prepare_solver_state();
    expect_newton_system_is_the_jacobian([] { sim_test::formulate_richards({}); });
    if (constantcv == 1) {
      sim_test::formulate_richards({});
      const std::vector<double> a = matrix(), b = rhs();
      sim::SMS_NEWTON_TERMS(1);
      EXPECT_EQ(matrix(), a);
      EXPECT_EQ(rhs(), b);
    }
  }
}

TEST_F(SmsNewton, ZeroDerivativesLeaveTheSystemUnchanged) {
  struct row {
    const char* name;
    int layer_type;
    double head;  // start head of every node
  };
  // Confined layers have no relative permeability; a Richards layer above
  // its top is fully saturated, so its derivative is 0.
  const row rows[] = {{"confined", 0, 4.0}, {"saturated Richards", 4, 12.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model(
        {.layers = 1, .columns = 3, .start_head = r.head, .layer_type = r.layer_type});
    global_cell_arrays.HNEW(1) = r.head + 1.0;
    sim::global_options.RICHARDS_LAYER_FLAG = r.layer_type == 4 ? 1 : 0;
    prepare_solver_state();
    sim_test::formulate_richards(sources);
    const std::vector<double> a = matrix(), b = rhs();
    sim::SMS_NEWTON_TERMS(1);
    EXPECT_EQ(matrix(), a);
    EXPECT_EQ(rhs(), b);
    EXPECT_EQ(std::vector<double>(sms_controls.SAVED_MATRIX_COEFFICIENTS.begin(),
                                  sms_controls.SAVED_MATRIX_COEFFICIENTS.end()),
              a);
    EXPECT_FALSE(sim::sms_newton_arrays.CONNECTION_KR_DERIVATIVE.allocated());  // released
  }
}

TEST_F(SmsNewton, AZeroFlowLawFactorWithoutItsDerivativeAddsNothing) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 2});
  global_cell_arrays.HNEW(1) = 3.0;
  prepare_solver_state();
  sim_test::formulate_conductances(sim_test::constant_conductance(2.0));
  global_cell_arrays.CONNECTION_FACTORS(1) = 0.0;
  const std::vector<double> a = matrix(), b = rhs();
  sim::SMS_NEWTON_TERMS(1);
  EXPECT_EQ(matrix(), a);
  EXPECT_EQ(rhs(), b);
}

TEST_F(SmsNewton, VerticalFlowCorrectionReachesTheAssembly) {
  // Convertible layers with the vertical flow correction on: the lower cell
  // (head 5, top 10) is downstream, so its correction head and the ramp's
  // slope there (0, far below the top) stand for its head. With W = 2 and
  // Y = 0: the lower diagonal loses (Y - 1) W, the upper row's entry for the
  // lower cell becomes W Y, and R = -(Y h_d - h_d) W = 10 moves from the
  // upper to the lower right-hand side.
  sim_test::make_layered_row_model(
      {.layers = 2, .columns = 1, .top = 20.0, .thickness = 10.0, .layer_type = 3});
  global_cell_arrays.HNEW(1) = 15.0;
  global_cell_arrays.HNEW(2) = 5.0;
  sim::global_options.NOVFC = 0;
  prepare_solver_state();
  sim_test::formulate_conductances(sim_test::constant_conductance(2.0));
  sim::bcf_flow_properties.VFC_HEAD.allocate(2, 9.0);
  std::vector<double> a = matrix(), b = rhs();
  sim::SMS_NEWTON_TERMS(1);
  // Rows in JA order: (1,1), (1,2), (2,2), (2,1).
  a[1] = 0.0;
  a[2] = 0.0;
  b[0] -= 10.0;
  b[1] += 10.0;
  EXPECT_EQ(matrix(), a);
  EXPECT_EQ(rhs(), b);
}

}  // namespace
