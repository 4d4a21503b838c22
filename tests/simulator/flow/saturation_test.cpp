// Saturation, relative permeability and the smoothed ramp, checked against
// the curve's closed form and the exact values of its constants.
#include <gtest/gtest.h>

#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"

namespace {

using namespace sim;

// Two grid nodes; layer 1 of type `type1`, layer 2 of type 5.
void install_layers(int type1) {
  reset_model_state();
  bcf_flow_properties = bcf_flow_properties_record{};
  global_dimensions.NODES = 2;
  global_dimensions.NLAY = 2;
  bcf_flow_properties.LAYCON.allocate(2);
  bcf_flow_properties.LAYCON(1) = type1;
  bcf_flow_properties.LAYCON(2) = 5;
  auto& f = bcf_flow_properties;
  f.alpha.allocate(2, 0.5f);
  f.beta.allocate(2, 2.0f);
  f.sr.allocate(2, 0.25f);
  f.brook.allocate(2, 3.0f);
}

double linear(double x) {
  double s = -7.0;
  BCF_SATURATED_FRACTION(1, x, 1.0, 0.0, s, 1);
  return s;
}

TEST(SaturationConstants, DeriveFromTheSinglePrecisionBand) {
  EXPECT_EQ(SATURATION_EPSILON, 9.999999974752427e-07);
  EXPECT_EQ(SATURATION_SLOPE, 1.0000010000009976);
  EXPECT_EQ(SATURATION_QUADRATIC, 500000.5012628787);
  EXPECT_EQ(SATURATION_INTERCEPT, -5.000004987820716e-07);
  EXPECT_EQ(SATURATION_UPPER, 0.9999990000000025);
  EXPECT_EQ(RAMP_DELTA, 9.999999747378752e-05);
  EXPECT_EQ(RAMP_DELTA / 4.0, 2.499999936844688e-05);
  // The pieces meet with equal value and slope at x = ε.
  EXPECT_DOUBLE_EQ(2.0 * SATURATION_QUADRATIC * SATURATION_EPSILON, SATURATION_SLOPE);
  // (the intercept cancels most digits of the line's value: near, not equal)
  EXPECT_NEAR(SATURATION_QUADRATIC * SATURATION_EPSILON * SATURATION_EPSILON,
              SATURATION_SLOPE * SATURATION_EPSILON + SATURATION_INTERCEPT, 1.0e-15);
}

TEST(SmoothedLinearSaturation, ValuesAlongTheCurve) {
  install_layers(3);
  const double eps = static_cast<double>(1.0e-6f);
  const double m = 1.0 / (1.0 - eps);
  const double c = (1.0 - m) * 0.5;
  struct row { double x; double expected; double documented; };
  const row rows[] = {
      {-0.5, 0.0, 0.0},
      {0.0, 0.0, 0.0},
      {eps, m * eps + c, 5.000004986941661e-07},  // x = ε is on the straight piece
      {0.25, m * 0.25 + c, 0.2499997499997506},
      {0.5, 0.5, 0.5},
      {0.75, m * 0.75 + c, 0.7500002500002494},
      {1.0 - eps, 1.0 - (m * 0.5 / eps) * eps * eps, 0.9999994999995012},
      {1.0, 1.0, 1.0},
      {3.0, 1.0, 1.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(linear(r.x), r.expected);
    EXPECT_DOUBLE_EQ(linear(r.x), r.documented);
  }
  // Just inside the lower band the quadratic applies.
  const double x = eps / 2.0;
  EXPECT_EQ(linear(x), (m * 0.5 / eps) * x * x);
  // A thick cell with a bottom: x = (h - z) / b.
  double s = 0.0;
  BCF_SATURATED_FRACTION(1, 15.0, 20.0, 10.0, s, 1);
  EXPECT_EQ(s, m * 0.25 + c);
}

TEST(SmoothedLinearSaturation, NetworkNodeIgnoresTheLayerType) {
  install_layers(3);
  double s = -1.0;
  // Node 3 lies above NODES: layer 2 is of type 5, yet the linear curve holds.
  BCF_SATURATED_FRACTION(3, 0.5, 1.0, 0.0, s, 2);
  EXPECT_EQ(s, 0.5);
}

TEST(VanGenuchtenSaturation, SuctionAndBubblingPoint) {
  install_layers(3);
  auto& f = bcf_flow_properties;
  // Cell from 0 to 10: centre 5. Head 5 and above: no suction.
  double s = -1.0;
  BCF_SATURATED_FRACTION(1, 5.0, 10.0, 0.0, s, 2);
  EXPECT_EQ(s, 1.0);
  BCF_SATURATED_FRACTION(1, 7.0, 10.0, 0.0, s, 2);
  EXPECT_EQ(s, 1.0);
  // Head 3: suction 2, alpha 0.5, beta 2 -> u = 1, v = 1, w = 2, e = 0.5;
  // S = 0.25 + 0.75 / sqrt(2).
  BCF_SATURATED_FRACTION(1, 3.0, 10.0, 0.0, s, 2);
  EXPECT_EQ(s, 0.25 + 0.75 / std::pow(2.0, 0.5));
  // The bubbling-point head is not read without BUBBLEPT (not allocated).
  EXPECT_FALSE(f.BUBBLING_POINT_HEAD.allocated());
  // With BUBBLEPT, a bubbling-point head of -2 cancels the suction.
  f.BUBBLEPT = 1;
  f.BUBBLING_POINT_HEAD.allocate(2, -2.0f);
  BCF_SATURATED_FRACTION(1, 3.0, 10.0, 0.0, s, 2);
  EXPECT_EQ(s, 1.0);
}

TEST(RelativePermeability, ByLayerType) {
  install_layers(4);
  double kr = -3.0;
  BCF_RELATIVE_PERMEABILITY(1, 0.6, kr, 1);
  EXPECT_EQ(kr, 0.6);
  // Type 5: ((0.625 - 0.25)/0.75)^3 = 0.5^3.
  BCF_RELATIVE_PERMEABILITY(1, 0.625, kr, 2);
  EXPECT_EQ(kr, 0.125);
  for (int type : {0, 1, 2, 3}) {
    install_layers(type);
    kr = -3.0;
    BCF_RELATIVE_PERMEABILITY(1, 0.6, kr, 1);
    EXPECT_EQ(kr, -3.0) << "type " << type;
  }
}

TEST(SmoothRamp, ValuesAndDerivative) {
  const double delta = static_cast<double>(1.0e-4f);
  struct row { double x; double y; double d; };
  const row rows[] = {
      {-1.0, 0.0, 0.0},
      {-delta, 0.0, 0.0},
      {0.0, 2.499999936844688e-05, 0.5},
      {delta / 2.0, (1.5 * delta) * (1.5 * delta) / (4.0 * delta), 0.75},
      {delta, delta, 1.0},
      {2.0, 2.0, 1.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.x);
    double y = -9.0, d = -9.0;
    BCF_SMOOTH_RAMP(r.x, y);
    BCF_SMOOTH_RAMP_DERIVATIVE(r.x, d);
    EXPECT_DOUBLE_EQ(y, r.y);
    EXPECT_EQ(d, r.d);
  }
  double y = 0.0;
  BCF_SMOOTH_RAMP(0.0, y);
  EXPECT_EQ(y, 2.499999936844688e-05);
}

}  // namespace
