#pragma once

// The physical inputs of the boundary packages and the range each meaning
// allows, one table per package. A value is checked where it is used: a list
// row or an evapotranspiration column in the formulate step, when its node
// has IBOUND > 0 (the only rows and columns that reach the equations); a
// solute fraction when it is read, since every species uses it.
//
// Left without a range, because their sign carries a meaning: WEL's Q and
// QRT's SinkQ (negative injects), recharge and its time-series rates, SGB's
// gradient (its sign gives the flow's direction), FHB's flows. Elevations,
// heads and stages (GHB, DRN, RIV, DRT, CHD, FHB, EVT and ETS surfaces, RCH
// seepage elevations) may take any value: a river stage below its bottom has
// a meaning of its own. Return proportions (QRT, DRT) and FHB's weights are
// checked by their own readers with their own texts. MNW1 and MNW2
// read only their headers here: no well or skin value is used.

#include "simulator/core/value_ranges.h"

namespace sim {

// ---- GHB, DRN, RIV: list rows ------------------------------------------------
inline constexpr value_rule GHB_COND{"COND", value_range::zero_or_more};
inline constexpr value_rule DRN_COND{"COND", value_range::zero_or_more};
inline constexpr value_rule RIV_COND{"COND", value_range::zero_or_more};

// ---- DRT: list rows ------------------------------------------------------------
inline constexpr value_rule DRT_COND{"COND", value_range::zero_or_more};

// ---- EVT: columns, and the solute fractions ----------------------------------------
// The maximum rate is an outflow: the budget books ET as water out only. A
// zero extinction depth means no ET below the surface.
inline constexpr value_rule EVT_EVTR{"EVTR", value_range::zero_or_more};
inline constexpr value_rule EVT_EXDP{"EXDP", value_range::zero_or_more};
inline constexpr value_rule EVT_SOLUTE_FRACTION{"SOLUTE FRACTION", value_range::zero_to_one};

// ---- ETS: columns, the segment end points, and the solute fractions -----------------
// Depth and rate proportions are fractions of the extinction depth and of the
// maximum rate; their order along the curve is free (the first end point at
// or below the depth closes the segment).
inline constexpr value_rule ETS_ETSR{"ETSR", value_range::zero_or_more};
inline constexpr value_rule ETS_ETSX{"ETSX", value_range::zero_or_more};
inline constexpr value_rule ETS_PXDP{"PXDP", value_range::zero_to_one};
inline constexpr value_rule ETS_PETM{"PETM", value_range::zero_to_one};
inline constexpr value_rule ETS_ESFRACTION{"ESFRACTION", value_range::zero_to_one};

}  // namespace sim
