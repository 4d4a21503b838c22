#pragma once

// Values that a large diagonal holds in a transport system: a prescribed
// concentration (the PCB row's -1.0E20), and the concentration of a node
// whose row has no terms of its own (the diagonal guard's 1.0E8). Such a
// row holds its value only while its neighbours' coefficients stay small
// beside the big number; coefficients of an absurd size (a dispersivity of
// 1.0E30) swamp it, and the solve then gives the node any value at all
// while the budgets go on as if it held. After every transport solve each
// held value is compared with what the solve gave, and a value that moved
// stops the run.

#include <span>
#include <string>

namespace sim {

// A held value is kept when the solve's value lies within a relative 1.0E-6
// of it, or, for a held value of 0 (or one tiny beside the column), within
// 1.0E-6 of the largest magnitude the solved column holds at its active
// nodes: a value held at 0 is met only up to its neighbours' terms over the
// big number.
inline constexpr double HELD_VALUE_TOLERANCE = 1.0e-6;

class held_value_check {
 public:
  // `column` is the solved concentration column of the species, `codes` the
  // transport boundary codes (ICBUND) that tell its active nodes.
  held_value_check(std::span<const double> column, std::span<const int> codes)
      : column_(column), codes_(codes) {}
  bool kept(double held, double value);
  // A prescribed concentration, held by the PCB row's 1.0E20: a relative
  // 1.0E-6 of the value itself, the column standing in only for a value of
  // 0. Measured against the column, a prescribed 1.0 beside concentrations
  // 25 orders above it (an initial 1.0E30 being flushed) would pass at any
  // value at all, although the neighbours' terms swamp the big number just
  // as absurd coefficients do; the big number is strong enough that no model
  // of sensible concentrations comes near the relative limit.
  bool kept_prescribed(double held, double value);

 private:
  std::span<const double> column_;
  std::span<const int> codes_;
  double scale_ = -1.0;  // the column's largest magnitude, found when first needed
};

// Stops: "CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF
// SPECIES 1 SHOULD HOLD 1.00000 (<why>), BUT THE TRANSPORT SOLVE OF PASS 1 OF
// TIME STEP 1, STRESS PERIOD 1 GAVE -4.00000E-12; ...".
[[noreturn]] void stop_value_not_held(const std::string& why, int node, int species, double held, double value,
                                      int iteration, int time_step, int period);

}  // namespace sim
