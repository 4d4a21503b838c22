#pragma once

// The flow-property packages' physical inputs and the ranges their meanings
// allow, one table per package. Each array value is checked in the cells
// that use it: those that take part in the flow equations (IBOUND not 0, or
// inactive but able to wet: node_takes_part). Which cells can wet is known
// only once WETDRY has been read, after the other arrays of its layer, so
// the checks of a package's arrays wait for the end of its layer arrays;
// each stop still names the line of the array's control record. VCONT is
// used by the connection to the cell below: there both cells take part.
// Connection values are checked where both cells take part, barrier rows
// likewise. Storage arrays are read (and so checked) only when some stress
// period is transient.
//
// Left out on purpose: WETDRY (its sign chooses the neighbours that rewet a
// cell), CHANI (a value of 0 or less selects the per-cell HANI), the dry-cell
// head and the bubbling-point head (heads), the wetting factor, and the
// vertical conductivities VK, VANI, KV and VKCB: a value not above 0 closes
// the vertical connection (the vertical conductance is 0), whatever its sign.

#include "simulator/core/value_ranges.h"

namespace sim {

// ---- BCF ----
inline constexpr value_rule BCF_TRAN{"TRAN", value_range::zero_or_more};  // layer types 0 and 2
inline constexpr value_rule BCF_HY{"HY", value_range::zero_or_more};      // the other layer types
inline constexpr value_rule BCF_VCONT{"VCONT", value_range::zero_or_more};  // IKVFLAG 0: a leakance
inline constexpr value_rule BCF_SF1{"SF1", value_range::zero_or_more};
inline constexpr value_rule BCF_SF2{"SF2", value_range::zero_to_one};     // a specific yield
inline constexpr value_rule BCF_CONNECTION_K{"CONNECTION HYD. COND.", value_range::zero_or_more};

// ---- LPF ----
inline constexpr value_rule LPF_HK{"HK", value_range::zero_or_more};
inline constexpr value_rule LPF_HANI{"HANI", value_range::zero_or_more};
inline constexpr value_rule LPF_SS{"SS", value_range::zero_or_more};      // or the storage coefficient
inline constexpr value_rule LPF_SY{"SY", value_range::zero_to_one};
inline constexpr value_rule LPF_CONNECTION_K{"CONNECTION CONDUCTIVITY", value_range::zero_or_more};
// A layer confined by THICKSTRT takes its thickness from the starting head.
inline constexpr value_rule LPF_THICKSTRT_THICKNESS{"THICKNESS (STRT - BOT)", value_range::above_zero};

// ---- both: Richards layers (type 5) ----
// S = sr + (1 - sr) / (1 + (alpha h)^beta)^(1 - 1/beta); kr = ((S - sr) / (1 - sr))^brook.
inline constexpr value_rule RICHARDS_ALPHA{"alpha", value_range::zero_or_more};
inline constexpr value_rule RICHARDS_BETA{"beta", value_range::above_zero};
inline constexpr value_rule RICHARDS_SR{"sr", value_range::zero_to_one};  // and below 1 in an active cell
inline constexpr value_rule RICHARDS_BROOK{"brook", value_range::zero_or_more};

// ---- HFB ----
// 0 closes the connection; a negative characteristic has no meaning.
inline constexpr value_rule HFB_HYDCHR{"HYDCHR", value_range::zero_or_more};

}  // namespace sim
