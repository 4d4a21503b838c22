#include <gtest/gtest.h>

#include <cmath>

#include "cells/variogram.h"
#include "shell/switches.h"

namespace {

TEST(Variogram, ConstructorSetsTheModelFromTheDistance) {
  const variogram v(100.0);
  EXPECT_DOUBLE_EQ(v.range, 190.0);
  EXPECT_DOUBLE_EQ(v.sill, 190.0);
  EXPECT_EQ(v.nugget, 0.0);
  EXPECT_EQ(v.azimuth, 0.0);
  EXPECT_EQ(v.dip, 0.0);
  EXPECT_EQ(v.rake, 0.0);
  EXPECT_EQ(v.anisotropy_1, 1.0);
  EXPECT_EQ(v.anisotropy_2, 1.0);
  EXPECT_EQ(v.structure_count, 1);
}

// C(h) = sill - h with unit slope, by hand for a sill of 190.
TEST(Variogram, CovarianceTableByHand) {
  const variogram v(100.0);
  struct row {
    double x1, y1, z1, x2, y2, z2, expected;
  };
  const row table[] = {
      {0, 0, 0, 10, 0, 0, 180},        // 10 apart along x
      {0, 0, 0, 0, 10, 0, 180},        // along y
      {0, 0, 0, 0, 0, 10, 180},        // along z
      {1, 2, 0, 4, 6, 0, 185},         // 3-4-5
      {5, 5, 0, 5, 5, 0, 190},         // a point with itself
      {0, 0, 0, 250, 0, 0, -60},       // beyond the sill: negative, not clipped
      {0, 0, 0, 1e-8, 0, 0, 190},      // closer than 2^-23: the same point
      {-100, 0, 0, 50, 200, 0, -60},   // 150-200-250
  };
  for (const auto& r : table) {
    EXPECT_NEAR(v.covariance(r.x1, r.y1, r.z1, r.x2, r.y2, r.z2), r.expected, 1e-12)
        << "(" << r.x1 << "," << r.y1 << "," << r.z1 << ") to (" << r.x2 << "," << r.y2 << "," << r.z2 << ")";
    EXPECT_EQ(v.covariance(r.x1, r.y1, r.z1, r.x2, r.y2, r.z2), v.covariance(r.x2, r.y2, r.z2, r.x1, r.y1, r.z1));
  }
  // Just above the tolerance the distance counts.
  EXPECT_NEAR(v.covariance(0, 0, 0, 4 * float_epsilon, 0, 0), 190.0 - 4 * float_epsilon, 1e-12);
}

TEST(Variogram, ConstructorRotationIsARightAngle) {
  const variogram v(1.0);
  const double expected[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(v.rotation[i][j], expected[i][j], 1e-15) << i << "," << j;
}

TEST(Variogram, RotationBranchesAndRatios) {
  const double pi = kvtxi_pi;
  struct row {
    double azimuth, dip, rake, a1, a2;
    double expected[3][3];
  };
  const double c100 = std::cos(100 * pi / 180), s100 = std::sin(100 * pi / 180);
  const row table[] = {
      // Azimuth 270 takes 450 - 270 = 180 degrees: x and y reversed.
      {270, 0, 0, 1, 1, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      // Azimuth -10 also takes the second branch: 460 degrees, i.e. 100.
      {-10, 0, 0, 1, 1, {{c100, s100, 0}, {-s100, c100, 0}, {0, 0, 1}}},
      // Azimuth 90 (east) is the x axis itself.
      {90, 0, 0, 1, 1, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      // Anisotropy ratios divide the second and third rows.
      {90, 0, 0, 0.5, 0.25, {{1, 0, 0}, {0, 2, 0}, {0, 0, 4}}},
      // A dip of 90 turns the first axis vertical.
      {90, 90, 0, 1, 1, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
  };
  for (const auto& r : table) {
    const auto m = variogram::make_rotation(r.azimuth, r.dip, r.rake, r.a1, r.a2);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(m[i][j], r.expected[i][j], 1e-15) << "azimuth " << r.azimuth << " dip " << r.dip << " at " << i
                                                      << "," << j;
  }
  // A zero ratio is held at 2^-23 instead of dividing by zero.
  const auto m = variogram::make_rotation(90, 0, 0, 0, 1);
  EXPECT_NEAR(m[1][1], 1.0 / float_epsilon, 1e-6);
}

}  // namespace
