#pragma once

// The physical inputs of the connected linear network and the range each
// meaning allows. They are checked when the network's flow input is read
// (CLN_ALLOCATE_READ), where they are first used, for the nodes whose IBOUND
// is not 0 and the connections both of whose ends are such nodes: an inactive
// node, its section type and its connections may hold anything, unless a
// transient boundary array turns them on later, which stops the run then.
//
//   CLN LENGTH      a node's length: it divides the conductance of its
//                   connections and the saturated height of a vertical node
//   RADIUS, LENGTH, HEIGHT
//                   a section's size (circular radius, rectangular width and
//                   height): a section of no size has no area to flow through
//   CONDUIT SAT K   the section's coefficient, by the law of the node that
//                   uses it: a conductivity (laminar law without GRAVITY and
//                   VISCOSITY), a Hazen-Williams coefficient or a Manning
//                   coefficient, each above 0 (the laws divide by it or by a
//                   mean of it); a roughness height (turbulent law), 0 or more
//   GRAVITY, VISCOSITY
//                   the laminar law: 0 or more (below 1e-10 counts as not
//                   given; its g / (2 nu) form needs both given, which the
//                   flow input checks with its own message); the turbulent
//                   law: above 0
//   FLENG           a connection's length, 0 or more
//   FANISO          a connection's anisotropy, above 0 (the well equation
//                   takes its square root and its inverse); not used by
//                   equation type 2
//   FSKIN           by equation type: 2, the conductance itself, and 3, a
//                   leakance, 0 or more; 4, a factor on the conductance, above
//                   0; 0 and 1, a skin factor, which may be negative (a
//                   stimulated well) as long as ln(re/rw) + skin stays above 0
//   LN(RE/RW) + SKIN
//                   the well equation's denominator, above 0
//
// Not ranged: bottom elevations and starting heads (any elevation), FANGLE
// (an angled node whose vertical extent is too small for its section is made
// horizontal, the angle's sign included), and the codes (type, orientation,
// flow law, equation type), which the discretization input checks as codes.

#include "simulator/core/value_ranges.h"

namespace sim {

inline constexpr value_rule CLN_LENGTH_RULE{"CLN LENGTH", value_range::above_zero};
inline constexpr value_rule CLN_RADIUS_RULE{"RADIUS", value_range::above_zero};
inline constexpr value_rule CLN_WIDTH_RULE{"LENGTH", value_range::above_zero};
inline constexpr value_rule CLN_HEIGHT_RULE{"HEIGHT", value_range::above_zero};
inline constexpr value_rule CLN_COEFFICIENT_RULE{"CONDUIT SAT K", value_range::above_zero};
inline constexpr value_rule CLN_ROUGHNESS_RULE{"CONDUIT SAT K", value_range::zero_or_more};
inline constexpr value_rule CLN_LAMINAR_GRAVITY_RULE{"GRAVITY", value_range::zero_or_more};
inline constexpr value_rule CLN_LAMINAR_VISCOSITY_RULE{"VISCOSITY", value_range::zero_or_more};
inline constexpr value_rule CLN_TURBULENT_GRAVITY_RULE{"GRAVITY", value_range::above_zero};
inline constexpr value_rule CLN_TURBULENT_VISCOSITY_RULE{"VISCOSITY", value_range::above_zero};
inline constexpr value_rule CLN_FLENG_RULE{"FLENG", value_range::zero_or_more};
inline constexpr value_rule CLN_FANISO_RULE{"FANISO", value_range::above_zero};
inline constexpr value_rule CLN_SKIN_CONDUCTANCE_RULE{"FSKIN", value_range::zero_or_more};
inline constexpr value_rule CLN_SKIN_FACTOR_RULE{"FSKIN", value_range::above_zero};
inline constexpr value_rule CLN_WELL_DENOMINATOR_RULE{"LN(RE/RW) + SKIN", value_range::above_zero};

}  // namespace sim
