// Section geometry and flow-law factors of network nodes, against values
// worked out by hand from the section shapes and the laws.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/utilities/single_precision.h"

namespace sim {
namespace {

// Every test here fills the shared cln_network record through make_network, calls section or
// flow-law routines by node number and checks what they hand back through reference arguments. One
// row of this struct describes one node for that builder. Many expected values are
// single-precision constants written out in double, such as 3.141592502593994 for pi, because
// exact comparisons would fail against the double-precision value. The record is global, so the
// fixture clears it after a test, and some tests rebuild it or change a law code between calls.
struct node_row {
  int type, orientation;
  double length, bottom, angle;
  int iflin;
};

// A network of the given circular radii/coefficients, rectangular
// width/height/coefficient rows and nodes, as the readers would leave it.
void make_network(const std::vector<std::pair<double, double>>& circles,
                  const std::vector<std::array<float, 3>>& rectangles, const std::vector<node_row>& nodes,
                  float gravity = 0.0f, float viscosity = 0.0f) {
  // Starting from a default record lets a test call this twice, as the laminar test does, without
  // keeping anything from the first network.
  cln_network = cln_network_record{};
  auto& c = cln_network;
  c.CONDUIT_TYPE_COUNT = static_cast<int>(circles.size());
  c.RECTANGULAR_TYPE_COUNT = static_cast<int>(rectangles.size());
  c.GRAVITY = gravity;
  c.VISCOSITY = viscosity;
  // Rows of five values are packed from index 1, so the second circle starts at index 6. The extra
  // element keeps the table non-empty when there are no circles.
  c.CIRCULAR_SECTION_TABLE.allocate(circles.size() * 5 + 1, 0.0);
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const double r = circles[i].first;
    double* row = &c.CIRCULAR_SECTION_TABLE(static_cast<std::ptrdiff_t>(i) * 5 + 1);
    row[0] = static_cast<double>(i + 1);
    row[1] = r;
    row[2] = circles[i].second;
    row[3] = CLN_PI * r * r;
    row[4] = CLN_TWO_PI * r;
  }
  c.RECTANGULAR_SECTION_TABLE.allocate(rectangles.size() * 6 + 1, 0.0f);
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    const auto [W, H, K] = rectangles[i];
    float* row = &c.RECTANGULAR_SECTION_TABLE(static_cast<std::ptrdiff_t>(i) * 6 + 1);
    // Rectangles are numbered after the circles: with one circle, the first rectangle is type 2,
    // which is how the mixed-type test refers to it.
    row[0] = static_cast<float>(c.CONDUIT_TYPE_COUNT + static_cast<int>(i) + 1);
    row[1] = W;
    row[2] = H;
    row[3] = K;
    row[4] = W * H;
    row[5] = 2.0f * (W + H);
  }
  c.NCLNNDS = static_cast<int>(nodes.size());
  c.CLN_NODE_TABLE.allocate(nodes.size() * 6, 0.0);
  c.IFLIN.allocate(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    // The global number is kept different from n, the network number by which the routines are
    // called.
    c.node(n, 1) = 100 + n;
    c.node(n, 2) = nodes[i].type;
    c.node(n, 3) = nodes[i].orientation;
    c.node(n, 4) = nodes[i].length;
    c.node(n, 5) = nodes[i].bottom;
    c.node(n, 6) = nodes[i].angle;
    c.IFLIN(n) = nodes[i].iflin;
  }
}

class ClnSections : public ::testing::Test {
 protected:
  void TearDown() override { cln_network = cln_network_record{}; }
};

TEST_F(ClnSections, CircleOfRadiusOneFullHalfAndOverfull) {
  make_network({{1.0, 0.0}}, {}, {{1, 1, 1.0, 0.0, 0.0, -4}});
  // No area or perimeter can be -1, so a result that was not written would show up.
  double a = -1, p = -1;
  CLN_SECTION_AREA(1, a);
  CLN_SECTION_PERIMETER(1, p);
  EXPECT_EQ(a, 3.141592502593994);
  EXPECT_EQ(p, 6.283185005187988);
  CLN_WETTED_AREA(1, 1.0, a);
  CLN_WETTED_PERIMETER(1, 1.0, 0, p);
  EXPECT_EQ(a, std::acos(0.0));  // the library's acos, not the constant
  EXPECT_EQ(p, 2.0 * std::acos(0.0));
  // A depth of 2.5 exceeds the diameter of 2 and must be capped at the full section; a depth at or
  // below zero must give exactly zero.
  CLN_WETTED_AREA(1, 2.5, a);
  CLN_WETTED_PERIMETER(1, 2.5, 0, p);
  EXPECT_EQ(a, 3.141592502593994);
  EXPECT_EQ(p, 6.283185005187988);
  CLN_WETTED_AREA(1, -0.5, a);
  CLN_WETTED_PERIMETER(1, 0.0, 0, p);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(p, 0.0);
  // Three quarters full: segment area from the chord at depth 1.5.
  CLN_WETTED_AREA(1, 1.5, a);
  // o is the radius minus the depth, 1 - 1.5 = -0.5, so s is negative and subtracting it adds
  // area: about 2.094 + 0.433 = 2.527 of the full 3.142.
  const double o = -0.5, s = o * std::sqrt(1.0 - o * o);
  EXPECT_DOUBLE_EQ(a, (3.141592502593994 - std::acos(0.5)) - s);
}

TEST_F(ClnSections, RectangleWettedPerimeterClosesItsRoofAndEmptiesSmoothly) {
  make_network({}, {{2.0f, 1.0f, 0.0f}}, {{1, 1, 1.0, 0.0, 0.0, -4}});
  double a = 0, p = 0, r = 0;
  CLN_SECTION_AREA(1, a);
  CLN_SECTION_PERIMETER(1, p);
  CLN_SECTION_RADIUS(1, r);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(p, 6.0);
  EXPECT_EQ(r, 0.5);  // half the height
  // The width is 2 and the height 1. Depth 0.5 wets the floor and two sides, 2 + 2 * 0.5 = 3;
  // depth 1.0 gives 4 without the roof, and 1.02 gives 6 with it. A dry section keeps its floor of
  // 2 unless smoothing is on, which brings it to 0 and halves the value at depth 0.005.
  struct {
    double depth;
    int smoothing;
    double expected;
  } cases[] = {{0.5, 0, 3.0}, {1.0, 0, 4.0}, {1.02, 0, 6.0}, {0.0, 0, 2.0}, {-1.0, 0, 2.0},
               {0.0, 1, 0.0}, {0.005, 1, (2.0 * 0.005 + 2.0) * 0.5}};
  for (const auto& c : cases) {
    CLN_WETTED_PERIMETER(1, c.depth, c.smoothing, p);
    EXPECT_NEAR(p, c.expected, 1e-6) << "depth " << c.depth << " switch " << c.smoothing;
  }
  // Just above the height the roof is only partly counted, so the result is bounded on both sides
  // instead of matched to a number.
  CLN_WETTED_PERIMETER(1, 1.005, 0, p);
  EXPECT_GT(p, 4.0);
  EXPECT_LT(p, 6.0);
  CLN_WETTED_AREA(1, 0.25, a);
  EXPECT_EQ(a, 0.5);
  CLN_WETTED_AREA(1, 3.0, a);
  EXPECT_EQ(a, 2.0);
}

TEST_F(ClnSections, SaturatedFractionAndHeightByOrientation) {
  make_network({{0.5, 0.0}}, {},
               {{1, 0, 10.0, 2.0, 0.0, -1}, {1, 1, 10.0, 2.0, 0.0, -1}, {1, 2, 10.0, 2.0, 1.0, -1}});
  double bottom = 2.0, s = -1, h = -1;
  // The vertical node fills along its length: (7 - 2) / 10 = 0.5.
  CLN_SATURATED_FRACTION(1, 7.0, bottom, s);
  EXPECT_NEAR(s, 0.5, 1e-12);
  CLN_CELL_HEIGHT(1, h);
  EXPECT_EQ(h, 10.0);
  bottom = -99.0;
  CLN_SATURATED_FRACTION(2, 2.5, bottom, s);  // half full circle
  // The tolerance is wider than for the other nodes because the half area follows the library's
  // acos and the full area the single-precision pi, which differ by about 5e-8 in relative terms.
  EXPECT_NEAR(s, 0.5, 1e-7);
  EXPECT_EQ(bottom, -99.0);                   // not touched when horizontal
  CLN_CELL_HEIGHT(2, h);
  EXPECT_EQ(h, 1.0);
  bottom = -99.0;
  // The sine is taken in single precision and then widened; a double-precision sine would differ
  // in the later digits and fail the exact height check below. The node rises 10 * sin(1), about
  // 8.41, so the head used next stands halfway up.
  const double sine = widen(std::sin(1.0f));
  CLN_SATURATED_FRACTION(3, 2.0 + 0.5 * sine * 10.0, bottom, s);
  EXPECT_EQ(bottom, 2.0);  // the angled node sets its own bottom
  EXPECT_NEAR(s, 0.5, 1e-12);
  CLN_CELL_HEIGHT(3, h);
  EXPECT_EQ(h, sine * 10.0);
}

TEST_F(ClnSections, LaminarFactorFromGravityAndViscosityOrFromTheCoefficient) {
  make_network({{0.1, 0.0}}, {}, {{1, 1, 10.0, 0.0, 0.0, 1}, {1, 1, 10.0, 0.0, 0.0, 1}}, 9.81f, 1.0e-6f);
  double F = 0.0;
  CLN_FLOW_LAW_CONDUCTANCE(1, 2, 1, 1, F);
  const double g = widen(0.5f * 9.81f / 1.0e-6f);
  // Area over perimeter is r / 2 = 0.05, which makes the expected factor about 4.905e6 * 0.0025 /
  // 10 = 1226.
  const double R = (CLN_PI * 0.01) / (CLN_TWO_PI * 0.1);
  EXPECT_DOUBLE_EQ(F, g * R * R / 10.0);
  // Neither given: 4 K R^2, which for a circle is K r^2.
  make_network({{0.1, 3.0}}, {}, {{1, 1, 10.0, 0.0, 0.0, 1}, {1, 1, 30.0, 0.0, 0.0, 1}});
  // The divisor is the mean of the two lengths, (10 + 30) / 2 = 20, giving 0.03 / 20 = 0.0015.
  CLN_FLOW_LAW_CONDUCTANCE(1, 2, 1, 1, F);
  EXPECT_NEAR(F, 3.0 * 0.01 / 20.0, 1e-15);
}

TEST_F(ClnSections, NonlinearLawFactorsMixedTypesTakeEachTypesOwnTable) {
  make_network({{0.5, 0.013}}, {{2.0f, 1.0f, 0.02f}},
               {{1, 1, 100.0, 0.0, 0.0, 4}, {2, 1, 300.0, 0.0, 0.0, 4}, {1, 1, 50.0, 0.0, 0.0, 3}}, 9.81f);
  const double k1 = 0.013, k2 = widen(0.02f);
  // The two coefficients combine as a harmonic mean, here about 0.01576, and the 200 below is the
  // mean of lengths 100 and 300.
  const double H = 2.0 * k1 * k2 / (k1 + k2);
  double F = 0.0, F2 = 0.0;
  CLN_FLOW_LAW_CONDUCTANCE(1, 1, 2, 2, F);
  CLN_FLOW_LAW_CONDUCTANCE(2, 2, 1, 1, F2);
  EXPECT_DOUBLE_EQ(F, 1.0 / H / std::sqrt(200.0));
  EXPECT_DOUBLE_EQ(F2, F);  // the order of the two nodes does not matter here
  CLN_FLOW_LAW_CONDUCTANCE(1, 3, 1, 1, F);  // node 3's law: Hazen-Williams
  EXPECT_DOUBLE_EQ(F, 0.8489999771118164 * 0.013 / std::pow(75.0, 0.5400000214576721));
  // Changing node 3 alone switches the law, since the second node passed decides it. The
  // coefficient drops out of this law, and 75 is the mean of lengths 100 and 50.
  cln_network.IFLIN(3) = 2;
  CLN_FLOW_LAW_CONDUCTANCE(1, 3, 1, 1, F);
  EXPECT_DOUBLE_EQ(F, std::sqrt(widen(32.0f * 9.81f) / 75.0));
}

TEST_F(ClnSections, HydraulicRadiusFactorOfFullAndEmptyConduits) {
  make_network({{0.5, 0.013}}, {}, {{1, 1, 100.0, 0.0, 0.0, 4}, {1, 1, 100.0, 5.0, 0.0, -4}});
  double v = 0.7;
  CLN_HYDRAULIC_RADIUS_FACTOR(1, 0.0, v);
  EXPECT_DOUBLE_EQ(v, std::pow(0.25, 0.666700005531311));  // R = r/2, full, value ignored
  v = 0.7;
  CLN_HYDRAULIC_RADIUS_FACTOR(2, 4.0, v);  // below its bottom: R floored at 1e-15
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1e-30);
  cln_network.IFLIN(1) = 1;
  v = 0.7;
  CLN_HYDRAULIC_RADIUS_FACTOR(1, 0.0, v);
  EXPECT_EQ(v, 0.7);  // laminar: unchanged
}

TEST_F(ClnSections, GradientFactorsMeetTheirSmallDifferenceBranchesAtD0) {
  make_network({{0.5, 0.001}}, {}, {{1, 1, 100.0, 0.0, 0.0, 3}, {1, 1, 100.0, 0.0, 0.0, 3}}, 9.81f, 1.0e-6f);
  // This is 0.01 in single precision, the difference at which the branches meet. Evaluating at it
  // and a relative 1e-9 above it lands on either side, so a jump between the formulas would exceed
  // the tolerance.
  const double d0 = 0.009999999776482582;
  for (int law : {2, 3, 4}) {
    double below = 0, above = 0;
    CLN_FLOW_LAW_GRADIENT_FACTOR(2, 1, law, d0, below);
    CLN_FLOW_LAW_GRADIENT_FACTOR(2, 1, law, d0 * (1.0 + 1e-9), above);
    EXPECT_NEAR(below, above, 1e-6 * above) << "law " << law;
  }
  const double s = 0.5400000214576721;
  double f = 0;
  CLN_FLOW_LAW_GRADIENT_FACTOR(2, 1, 3, 0.0, f);
  // A plain power d^(s - 1) has a negative exponent and would grow without bound at zero; the
  // small-difference branch stays finite at about 10.2.
  EXPECT_DOUBLE_EQ(f, -(s - 3.0) * std::pow(d0, s - 1.0) / 2.0);
  CLN_FLOW_LAW_GRADIENT_FACTOR(2, 1, 4, 4.0, f);
  // Above the threshold this law is the plain power 4^(-0.5) = 0.5.
  EXPECT_DOUBLE_EQ(f, 0.5);
  f = 0.25;
  CLN_FLOW_LAW_GRADIENT_FACTOR(2, 1, 1, 4.0, f);
  EXPECT_EQ(f, 0.25);  // laminar: not written
}

}  // namespace
}  // namespace sim
