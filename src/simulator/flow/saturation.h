#pragma once

// The one definition of cell saturation and relative permeability shared by
// every simulator package, and a smoothed positive part with its derivative.
//
// Called for every node and many connections in each outer iteration, and
// again at perturbed heads for Newton derivatives: branch-only arithmetic,
// no allocation, no state. Inputs are taken by value, each result is written
// to its output argument (relative permeability leaves it alone for layer
// types other than 4 and 5).
//
// The constants derive from one band ε, the single-precision value nearest
// 1.0E-6: the linear curve's quadratic ends meet the straight middle piece
// with equal value and slope at ε and 1 - ε, and every package that repeats
// this arithmetic must get the same bits, so the constants are never tuned
// separately.

#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// Saturation band and the curve's coefficients.
inline constexpr double SATURATION_EPSILON = widen(1.0e-6f);                      // 9.999999974752427e-07
inline constexpr double SATURATION_SLOPE = 1.0 / (1.0 - SATURATION_EPSILON);      // m
inline constexpr double SATURATION_QUADRATIC = SATURATION_SLOPE * 0.5 / SATURATION_EPSILON;  // a
inline constexpr double SATURATION_INTERCEPT = (1.0 - SATURATION_SLOPE) * 0.5;    // c
inline constexpr double SATURATION_UPPER = 1.0 - SATURATION_EPSILON;
// Half width of the smoothed ramp.
inline constexpr double RAMP_DELTA = widen(1.0e-4f);                              // 9.999999747378752e-05

// The smoothed linear saturation of x = (h - z) / b: 0 below 0, 1 from 1 up,
// quadratic within ε of either end, straight through (0.5, 0.5) between.
inline double smoothed_linear_saturation(double h, double b, double z) {
  const double x = (h - z) / b;
  if (x < 0.0) return 0.0;
  if (x < SATURATION_EPSILON) return SATURATION_QUADRATIC * x * x;
  if (x < SATURATION_UPPER) return SATURATION_SLOPE * x + SATURATION_INTERCEPT;
  if (x < 1.0) return 1.0 - SATURATION_QUADRATIC * (1.0 - x) * (1.0 - x);
  return 1.0;
}

// Saturated fraction S of node n at head h, for a cell of thickness b whose
// bottom is z (the caller's geometry: a cell, a conduit, a perturbed head).
// Grid nodes of a layer of type 5 follow the van Genuchten curve of their
// own alpha, beta and sr (plus the bubbling-point head with BUBBLEPT);
// everything else, network nodes (n > NODES) whatever k says included,
// follows the smoothed linear curve.
inline void BCF_SATURATED_FRACTION(int n, double h, double b, double z, double& S, int k) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (n > global_dimensions.NODES || f.LAYCON(k) != 5) {
    S = smoothed_linear_saturation(h, b, z);
    return;
  }
  const double centre = 0.5 * (z + (b + z));
  const double bubble = f.BUBBLEPT == 1 ? widen(f.BUBBLING_POINT_HEAD(n)) : 0.0;
  const float suction = to_single((bubble + centre) - h);
  if (suction <= 0.0f) {
    S = 1.0;
    return;
  }
  const float u = f.alpha(n) * suction;
  const float v = std::pow(u, f.beta(n));
  const float w = 1.0f + v;
  const float e = 1.0f - 1.0f / f.beta(n);
  const float residual = f.sr(n);
  const float mobile = 1.0f - residual;
  S = widen(residual) + widen(mobile) / std::pow(widen(w), widen(e));
}

// Relative permeability of node n at saturation S: S for layer type 4,
// ((S - sr)/(1 - sr))^brook for type 5; other types leave kr as it was.
inline void BCF_RELATIVE_PERMEABILITY(int n, double S, double& kr, int k) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int type = f.LAYCON(k);
  if (type == 4) {
    kr = S;
  } else if (type == 5) {
    const double residual = widen(f.sr(n));
    kr = std::pow((S - residual) / (1.0 - residual), widen(f.brook(n)));
  }
}

// A smoothed max(x, 0): 0 up to -δ, x from δ on, (x + δ)²/(4δ) between.
inline void BCF_SMOOTH_RAMP(double x, double& y) {
  if (x > RAMP_DELTA) {
    y = x;
  } else if (x > -RAMP_DELTA) {
    y = 0.5 * x + RAMP_DELTA / 4.0 + 0.25 * x * x / RAMP_DELTA;
  } else {
    y = 0.0;
  }
}

// The derivative of BCF_SMOOTH_RAMP.
inline void BCF_SMOOTH_RAMP_DERIVATIVE(double x, double& d) {
  if (x > RAMP_DELTA) {
    d = 1.0;
  } else if (x > -RAMP_DELTA) {
    d = 0.5 + 0.5 * x / RAMP_DELTA;
  } else {
    d = 0.0;
  }
}

}  // namespace sim
