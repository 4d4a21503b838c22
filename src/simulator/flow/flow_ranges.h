#pragma once

// The flow-property packages' physical inputs and the ranges their meanings
// allow, one table per package. Each array value is checked as it is read,
// in the cells that use it: the active cells of its layer (IBOUND not 0;
// inactive cells may hold anything), and for the vertical properties also
// the inactive cells joined by a vertical connection to an active one (a
// lake's cells, inactive, reach the aquifer below through their VCONT or
// VK); connection values where both cells are active; barrier rows where
// both cells are active. Storage arrays are read (and so checked) only when
// some stress period is transient.
//
// Left out on purpose: WETDRY (its sign chooses the neighbours that rewet a
// cell), CHANI (a value of 0 or less selects the per-cell HANI), the dry-cell
// head and the bubbling-point head (heads), and the wetting factor.

#include "simulator/core/value_ranges.h"

namespace sim {

// ---- BCF ----
inline constexpr value_rule BCF_TRAN{"TRAN", value_range::zero_or_more};  // layer types 0 and 2
inline constexpr value_rule BCF_HY{"HY", value_range::zero_or_more};      // the other layer types
inline constexpr value_rule BCF_VCONT{"VCONT", value_range::zero_or_more};
inline constexpr value_rule BCF_KV{"KV", value_range::zero_or_more};      // IKVFLAG 1
inline constexpr value_rule BCF_SF1{"SF1", value_range::zero_or_more};
inline constexpr value_rule BCF_SF2{"SF2", value_range::zero_to_one};     // a specific yield
inline constexpr value_rule BCF_CONNECTION_K{"CONNECTION HYD. COND.", value_range::zero_or_more};

// ---- LPF ----
inline constexpr value_rule LPF_HK{"HK", value_range::zero_or_more};
inline constexpr value_rule LPF_HANI{"HANI", value_range::zero_or_more};
inline constexpr value_rule LPF_VK{"VK", value_range::zero_or_more};      // LAYVKA 0
inline constexpr value_rule LPF_VANI{"VANI", value_range::zero_or_more};  // LAYVKA not 0; 0 closes the layer
inline constexpr value_rule LPF_SS{"SS", value_range::zero_or_more};      // or the storage coefficient
inline constexpr value_rule LPF_SY{"SY", value_range::zero_to_one};
inline constexpr value_rule LPF_VKCB{"VKCB", value_range::zero_or_more};
inline constexpr value_rule LPF_CONNECTION_K{"CONNECTION CONDUCTIVITY", value_range::zero_or_more};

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
