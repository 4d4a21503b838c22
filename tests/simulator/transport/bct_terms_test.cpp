// The transport coefficients of one species: upstream advection, the
// dispersion conductance, the TVD correction, storage (steady, transient by
// layer type), sorption and decay, and the node velocities.

#include <cmath>
#include <string>
#include <vector>

#include "simulator/transport/bct_terms.h"
#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/single_precision.h"

namespace {

using sim::bct_transport;
using sim::global_cell_arrays;

class bct_terms_test : public transport_test {
 protected:
  // One row of cells along x, TOP 1, BOT 0, AREA 10.
  void row_of_cells(int n, const std::string& options, const std::string& arrays) {
    grid(1, 1, n, 1.0, 1.0, 10.0);
    read(options + "\n" + arrays);
  }
  double matrix(int n, int m) { return bct_transport.ADVECTION_DISPERSION_MATRIX(position(n, m)); }
};

TEST_F(bct_terms_test, advection_is_upstream_weighted_from_the_lower_node) {
  struct row {
    double q12, q23;
  };
  const row rows[] = {{2.0, 2.0}, {-2.0, 0.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.q12);
    row_of_cells(3, "1 0 1", "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    set_flow(1, 2, r.q12);
    set_flow(2, 3, r.q23);
    sim::BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
    // Expected entries: an outflow q at the node's own concentration on its
    // diagonal, the same q into the receiving row at the upstream column.
    std::vector<std::vector<double>> expected(4, std::vector<double>(4, 0.0));
    const auto add_pair = [&](int n, int m, double q) {
      if (q > 0.0) {
        expected[n][n] -= q;
        expected[m][n] += q;
      } else {
        expected[n][m] -= q;
        expected[m][m] += q;
      }
    };
    add_pair(1, 2, r.q12);
    add_pair(2, 3, r.q23);
    for (int n = 1; n <= 3; ++n)
      for (int m = 1; m <= 3; ++m)
        if (position(n, m) != 0) {
          EXPECT_EQ(matrix(n, m), expected[n][m]) << n << "," << m;
        }
    sim::close_unit(in);
  }
}

TEST_F(bct_terms_test, inactive_neighbours_carry_no_advection) {
  row_of_cells(3, "1 0 1", "INTERNAL 1 (FREE) 0\n1 0 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  set_flow(1, 2, 5.0);
  set_flow(2, 3, 5.0);
  sim::BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
  for (std::size_t i = 0; i < bct_transport.ADVECTION_DISPERSION_MATRIX.size(); ++i)
    EXPECT_EQ(bct_transport.ADVECTION_DISPERSION_MATRIX[i], 0.0);
}

TEST_F(bct_terms_test, flow_imbalance_correction_and_its_record) {
  // IFMBC 1 (with its unit record).
  row_of_cells(3, "1 0 1 0 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0", "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  global_cell_arrays.NODE_FLOW_BALANCE(1) = 0.5;
  global_cell_arrays.NODE_FLOW_BALANCE(3) = -1.25;
  sim::BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
  EXPECT_EQ(matrix(1, 1), -0.5);
  EXPECT_EQ(matrix(3, 3), 1.25);
  const auto records = lines_with("max flow fmbe and n are");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], " max flow fmbe and n are 1.25 3");
}

TEST_F(bct_terms_test, tvd_limits_the_second_order_correction) {
  // Flows 1 along the row, concentrations 0, 1, 3: at the pair 2-3 the
  // upstream node 2 receives from node 1, r = (1 - 0) / (3 - 1) = 1/2,
  // psi = 2r / (1 + r) = 2/3, correction 0.5 x 1 x (3 - 1) x 2/3 = 2/3. At
  // the pair 1-2, node 1 receives from nobody: nothing.
  row_of_cells(3, "1 0 1 0 2", "CONSTANT 1\nCONSTANT 0.3\nINTERNAL 1.0 (FREE) 0\n0 1 3\n");
  set_flow(1, 2, 1.0);
  set_flow(2, 3, 1.0);
  for (int n = 1; n <= 3; ++n) sim::BCT_TVD_ROW(n, 1);
  const auto& rhs = global_cell_arrays.RIGHT_HAND_SIDE;
  EXPECT_EQ(rhs(1), 0.0);
  EXPECT_NEAR(rhs(2), 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(rhs(3), -2.0 / 3.0, 1e-15);
}

TEST_F(bct_terms_test, tvd_adds_nothing_for_equal_or_reversed_gradients) {
  // Cd = Cu; and Cu - Cf of the other sign than Cd - Cu (r < 0).
  for (const std::string conc : {"0 2 2", "3 1 2"}) {
    SCOPED_TRACE(conc);
    row_of_cells(3, "1 0 1 0 2", "CONSTANT 1\nCONSTANT 0.3\nINTERNAL 1.0 (FREE) 0\n" + conc + "\n");
    set_flow(1, 2, 1.0);
    set_flow(2, 3, 1.0);
    for (int n = 1; n <= 3; ++n) sim::BCT_TVD_ROW(n, 1);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(n), 0.0);
    sim::close_unit(in);
  }
}

TEST_F(bct_terms_test, steady_storage_is_saturated_pore_volume_over_the_step) {
  row_of_cells(3, "1 0 1", "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 4.0\n");
  sim::time_discretization.DELT = 2.0;
  double A = 0.0, B = 0.0;
  sim::BCT_NODE_STORAGE_TERMS(2, 1, A, B, 1);
  // S phi V / DELT = 1 x 0.3 x 10 / 2 on both sides.
  EXPECT_NEAR(A, -1.5, 1e-7);
  EXPECT_NEAR(B, -1.5 * 4.0, 1e-6);
  EXPECT_EQ(A, -double(0.3f) * 10.0 / 2.0);
}

TEST_F(bct_terms_test, linear_and_freundlich_sorption) {
  // IADSORB 1: Kd 0.5 x bulk density 2 = 1; V1 = 10 / 1.
  row_of_cells(1, "1 0 1 0 0 1 0", "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 2.0\nCONSTANT 0.5\nCONSTANT 4.0\n");
  double A = 0.0, B = 0.0;
  sim::BCT_NODE_STORAGE_TERMS(1, 1, A, B, 1);
  EXPECT_NEAR(A, -10.0 - 3.0, 1e-6);
  EXPECT_NEAR(B, (-10.0 - 3.0) * 4.0, 1e-5);
  sim::close_unit(in);
  // IADSORB 2 with eta 0.5: about C = 4 from Co = 1, Q = 10:
  // A = -Q eta C^(eta-1) = -2.5, B = Q (2 - 1) - 2.5 x 4 = 0.
  row_of_cells(1, "1 0 1 0 0 2 0",
               "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 2.0\nCONSTANT 0.5\nCONSTANT 0.5\nCONSTANT 1.0\n");
  bct_transport.conc(1, 1) = 4.0;
  A = B = 0.0;
  sim::BCT_NODE_STORAGE_TERMS(1, 1, A, B, 1);
  EXPECT_NEAR(A, -2.5 - 3.0, 1e-6);
  EXPECT_NEAR(B, 0.0 - 3.0, 1e-6);
}

// The Freundlich isotherm at exponent 1 is the linear one wherever the
// iterate is positive; a node whose iterate is not positive gets no sorbed
// term on the diagonal and only the release of its start mass on the right,
// so in the first pass of a step a node that starts empty is solved as if
// nothing sorbed, where the linear isotherm already sorbs. Q = V1 x Kd x
// bulk density = 10 x 0.5 x 2 = 10; the water storage S phi V / DELT = 3
// sits on both sides.
TEST_F(bct_terms_test, freundlich_at_exponent_one_sorbs_only_where_the_iterate_is_positive) {
  struct row {
    int iadsorb;
    double c, co;
    double a, b;  // expected A and B
  };
  const row rows[] = {
      // Linear isotherm: A = -Q - 3, B = (-Q - 3) Co, whatever the iterate.
      {1, 4.0, 1.0, -13.0, -13.0},
      {1, 0.0, 0.0, -13.0, 0.0},
      // Exponent 1, iterate 4: A = -Q, B = Q (4 - 1) - Q x 4 = -Q Co.
      {2, 4.0, 1.0, -13.0, -13.0},
      // Iterate 0 or below: dq = 0, t = 0 - Co: A = -3, B = -Q Co - 3 Co.
      {2, 0.0, 1.0, -3.0, -13.0},
      {2, -0.5, 1.0, -3.0, -13.0},
      // An empty node in its first pass: no sorption at all.
      {2, 0.0, 0.0, -3.0, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.iadsorb) + ", C " + std::to_string(r.c) + ", Co " + std::to_string(r.co));
    const std::string exponent = r.iadsorb == 2 ? "CONSTANT 1.0\n" : "";
    row_of_cells(1, "1 0 1 0 0 " + std::to_string(r.iadsorb) + " 0",
                 "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 2.0\nCONSTANT 0.5\n" + exponent + "CONSTANT 0.0\n");
    bct_transport.conc(1, 1) = r.c;
    bct_transport.conc_old(1, 1) = r.co;
    double A = 0.0, B = 0.0;
    sim::BCT_NODE_STORAGE_TERMS(1, 1, A, B, 1);
    EXPECT_NEAR(A, r.a, 1e-6);
    EXPECT_NEAR(B, r.b, 1e-6);
    sim::close_unit(in);
  }
}

TEST_F(bct_terms_test, dispersion_conductance_of_two_cells) {
  // FAHL 2, flow 4, alpha L 0.5, alpha T 0.1, DIFFNC 0.01, porosity 0.25,
  // thickness 1, distance 1: v = 4 / 2 / 1 = 2, Dxx = 0.5 x 2 = 1, diffusion
  // 0.01 x 0.25, c = 2 x 1 x (1 + 0.0025) / 1 = 2.005.
  grid(1, 1, 2);
  read("1 0 1 0 0 0 0 0 0 1 0 0.01\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 0.5\nCONSTANT 0.1\nCONSTANT 1.0\n");
  sim::global_connectivity.FAHL(pair(1, 2)) = 2.0f;
  set_flow(1, 2, 4.0);
  sim::BCT_NODE_VELOCITIES();
  EXPECT_EQ(bct_transport.NODE_VELOCITY(1), 2.0f);
  EXPECT_EQ(bct_transport.NODE_VELOCITY(2), 2.0f);
  for (std::size_t i = 0; i < bct_transport.ADVECTION_DISPERSION_MATRIX.size(); ++i)
    bct_transport.ADVECTION_DISPERSION_MATRIX[i] = 0.0;
  sim::BCT_DISPERSION_COEFFICIENTS(1);
  EXPECT_NEAR(matrix(1, 2), 2.005, 1e-6);
  EXPECT_NEAR(matrix(2, 1), 2.005, 1e-6);
  EXPECT_NEAR(matrix(1, 1), -2.005, 1e-6);
  EXPECT_NEAR(matrix(2, 2), -2.005, 1e-6);
}

TEST_F(bct_terms_test, velocities_by_direction_and_a_cell_without_thickness) {
  // 2 layers of 1 x 2: flows 3 along x in both layers, 1 downward at column 1.
  grid(2, 1, 2);
  read("1 0 1 0 0 0 0 0 0 -1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0.3\n"
       "CONSTANT 1.0\nCONSTANT 1.0\n");
  bct_transport.IDISP = 1;
  bct_transport.NODE_VELOCITY.allocate(12, 0.0f);
  bct_transport.VELOCITY_WEIGHTS.allocate(12, 0.0f);
  set_flow(1, 2, 3.0);
  set_flow(3, 4, 3.0);
  set_flow(1, 3, 1.0);
  // Node 4 has no thickness: it takes no horizontal velocity and gives none.
  global_cell_arrays.TOP(4) = global_cell_arrays.BOT(4);
  sim::BCT_NODE_VELOCITIES();
  const auto v = [](int n, int c) { return bct_transport.NODE_VELOCITY((c - 1) * 4 + n); };
  EXPECT_EQ(v(1, 1), 3.0f);
  EXPECT_EQ(v(2, 1), 3.0f);
  EXPECT_EQ(v(3, 1), 3.0f);
  EXPECT_EQ(v(4, 1), 0.0f);
  EXPECT_FALSE(std::isnan(v(4, 1)));
  EXPECT_EQ(v(1, 3), 1.0f);  // flow area AREA 1
  EXPECT_EQ(v(3, 3), 1.0f);
  EXPECT_EQ(v(2, 3), 0.0f);
  // Angle 0 along the row: nothing in y.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(v(n, 2), 0.0f) << n;
}

TEST_F(bct_terms_test, concentration_gradients_average_over_each_direction) {
  // 2 layers of 1 x 2: C 0, 1 above and 3, 7 below. Node 1: x (1 - 0)/1,
  // z (3 - 0)/1; node 2: x 1, z (7 - 1); node 3: x (7 - 3), z 3; node 4:
  // x 4, z 6. Nothing along y (angle 0).
  grid(2, 1, 2);
  read("1 0 1 0 0 0 0 0 0 1 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0.3\n"
       "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.1\n"
       "INTERNAL 1.0 (FREE) 0\n0 1\nINTERNAL 1.0 (FREE) 0\n3 7\n");
  sim::BCT_CONCENTRATION_GRADIENTS(1);
  const auto& t = bct_transport;
  const float x[4] = {1.0f, 1.0f, 4.0f, 4.0f}, z[4] = {3.0f, 6.0f, 3.0f, 6.0f};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.CONC_GRADIENT_X(n), x[n - 1]) << n;
    EXPECT_EQ(t.CONC_GRADIENT_Y(n), 0.0f) << n;
    EXPECT_EQ(t.CONC_GRADIENT_Z(n), z[n - 1]) << n;
  }
  // Without velocities the cross terms add nothing.
  for (int n = 1; n <= 4; ++n) sim::BCT_CROSS_DISPERSION_TERMS(n);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(n), 0.0) << n;
}

TEST_F(bct_terms_test, decay_terms_water_and_solid) {
  // IADSORB 1 (Kd 1 x bulk 1), IZOD 1 (0.2 x phi 0.5), IFOD 3 (water 0.4 x
  // phi, solid 0.3), C = 5: zero-order at full strength, V = 10, S = 1.
  row_of_cells(1, "1 0 1 0 0 1 0 0 0 0 0 0 1 3",
               "CONSTANT 1\nCONSTANT 0.5\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.2\n"
               "CONSTANT 0.4\nCONSTANT 0.3\nCONSTANT 5.0\n");
  double D = 0.0, E = 0.0;
  sim::BCT_NODE_DECAY_TERMS(1, 1, D, E);
  const double V = 10.0;
  EXPECT_NEAR(D, -V * double(0.4f * 0.5f) - double(1.0f) * V * double(0.3f), 1e-12);
  EXPECT_NEAR(E, V * double(0.2f * 0.5f), 1e-12);
  // Below -1.0E-5 the zero-order term vanishes.
  bct_transport.conc(1, 1) = -1.0;
  sim::BCT_NODE_DECAY_TERMS(1, 1, D, E);
  EXPECT_EQ(E, 0.0);
}

TEST_F(bct_terms_test, sorbed_first_order_power_of_a_non_positive_concentration_is_zero) {
  // IADSORB 2 (Freundlich eta 0.5), IFOD 2: D = G C^(eta - 1).
  const std::pair<double, double> rows[] = {{0.0, 0.0}, {-1.0, 0.0}, {4.0, 0.5}};
  for (const auto& [c, power] : rows) {
    SCOPED_TRACE(c);
    row_of_cells(1, "1 0 1 0 0 2 0 0 0 0 0 0 0 2",
                 "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 2.0\nCONSTANT 0.5\n"
                 "CONSTANT 0.1\nCONSTANT 1.0\n");
    bct_transport.conc(1, 1) = c;
    double D = 1.0, E = 1.0;
    sim::BCT_NODE_DECAY_TERMS(1, 1, D, E);
    EXPECT_FALSE(std::isnan(D));
    EXPECT_NEAR(D, -2.0 * 10.0 * double(0.1f) * power, 1e-7);
    EXPECT_EQ(E, 0.0);
    sim::close_unit(in);
  }
}

// Transient dissolved storage of one node, V = 100 (TOP 10, BOT 0, AREA
// 10), porosity 0.3 (phi V = 30), SC1 0.01, SC2 2, DELT 1: the water volume
// Wn = -A.
class water_storage_test : public transport_test {
 protected:
  double wn(int laycon, double h, double ho, double shift = 0.0) {
    grid(1, 1, 1, 10.0 + shift, 10.0, 10.0, h + shift, {laycon});
    read("1 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    sim::close_unit(in);
    auto& g = global_cell_arrays;
    g.HNEW(1) = h + shift;
    g.HEAD_OLD(1) = ho + shift;
    g.CELL_SATURATION(1) = std::clamp((h - 0.0) / 10.0, 0.0, 1.0);
    g.CELL_SATURATION_OLD(1) = std::clamp((ho - 0.0) / 10.0, 0.0, 1.0);
    sim::bcf_flow_properties.PRIMARY_STORAGE(1) = 0.01f;
    sim::bcf_flow_properties.SECONDARY_STORAGE(1) = 2.0f;
    double A = 0.0, B = 0.0;
    sim::BCT_NODE_STORAGE_TERMS(1, 1, A, B, 0);
    old_volume = -B;  // Co = 1
    return -A;
  }
  double old_volume = 0.0;
};

TEST_F(water_storage_test, volume_is_continuous_where_the_head_passes_the_top) {
  const double phi_v = double(0.3f) * 100.0;
  for (const int laycon : {3, 0, 2}) {
    SCOPED_TRACE(laycon);
    const double below = wn(laycon, 10.0 - 1e-9, 8.0), above = wn(laycon, 10.0 + 1e-9, 8.0);
    EXPECT_NEAR(below, above, 1e-8);
    EXPECT_NEAR(above, phi_v, 1e-8);
  }
  // Type 3, both heads above the top: compressible water above it only.
  EXPECT_NEAR(wn(3, 12.0, 11.0), phi_v + double(0.01f) * 2.0, 1e-9);
  EXPECT_NEAR(old_volume, phi_v + double(0.01f) * 1.0, 1e-9);
  // Type 3, head rising through the top from 8: old volume of the table.
  EXPECT_NEAR(wn(3, 11.0, 8.0), phi_v + double(0.01f) * 1.0, 1e-9);
  EXPECT_NEAR(old_volume, 2.0 * 10.0 * (0.8 - 1.0) + phi_v, 1e-9);
}

TEST_F(water_storage_test, a_head_datum_changes_no_storage_term) {
  struct row {
    int laycon;
    double h, ho;
  };
  const row rows[] = {{0, 5.0, 6.0}, {2, 12.0, 11.0}, {3, 11.0, 8.0}, {4, 9.0, 9.5}, {5, 12.0, 8.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.laycon);
    const double w = wn(r.laycon, r.h, r.ho), wo = old_volume;
    EXPECT_NEAR(wn(r.laycon, r.h, r.ho, 1000.0), w, 1e-9);
    EXPECT_NEAR(old_volume, wo, 1e-9);
  }
}

}  // namespace
