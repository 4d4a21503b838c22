#pragma once

#include <array>

// The covariance model of the kriged heads: a linear variogram, C(h) = sill - h
// with unit slope, whose sill is set from the model's search radius. One per
// VAVA model, built by its read step and then only read, by every worker at
// once; nothing in it changes after construction.
class variogram {
public:
  using rotation_matrix = std::array<std::array<double, 3>, 3>;

  // distance: the model's search radius; range and sill become 1.9 times it.
  explicit variogram(double distance);

  // Covariance between two points. Pure: safe from any thread.
  double covariance(double x1, double y1, double z1, double x2, double y2, double z2) const;

  // The anisotropic rotation for an azimuth (degrees clockwise from north), a
  // dip and a rake (degrees) and the two anisotropy ratios.
  static rotation_matrix make_rotation(double azimuth, double dip, double rake, double anisotropy_1,
                                       double anisotropy_2);

  // One structure: the rotation of its distances.
  rotation_matrix rotation;
  double azimuth = 0.0;
  double dip = 0.0;
  double rake = 0.0;
  // Kept with the model; they do not enter the covariance.
  double range;
  double anisotropy_1 = 1.0;
  double anisotropy_2 = 1.0;
  double nugget = 0.0;
  double sill;
  int structure_count = 1;
};
