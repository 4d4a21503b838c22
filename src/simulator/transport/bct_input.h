#pragma once

// Input of the BCT transport package: the option records of the BCT file,
// the grid nodes' transport arrays (layered or unstructured form) and the
// network nodes' transport arrays, which follow the network's own arrays in
// its file. Fills bct_transport (bct_state.h) and the shared transport
// settings (TRANSPORT_FLAG, FMBE_FLAG, the imbalance units).
//
// Input that would reach arrays the settings never create is refused with a
// stop that names the BCT file and the flags: IADSORB outside 0..2, IZOD or
// IFOD 3 without positive IADSORB, IZOD or IFOD above 3 with it, IDISP above
// 2, a negative IDISP in a model
// with network nodes. ITRNSP 2 (transport on a previously run flow field)
// and an active transport node where flow is inactive stop with the file's
// name (and the node).

#include "simulator/core/value_ranges.h"

namespace sim {

// The ranges of the transport input's physical values, checked in the nodes
// active for transport (ICBUND not 0) as soon as each layer (or the
// network's array) is read, so that the stop names the array's own line;
// only in a run that solves transport (ITRNSP 1), and first-order decay
// rates not with total concentrations (ICT not 0), whose terms have none.
// A porosity holds the water of a node: above 0 (the pore volume divides
// storage and velocities) and at most 1. Dispersivities and the diffusion
// coefficient (used only with dispersion, IDISP above 0) must not carry mass
// up its own gradient; a bulk density and an adsorption coefficient must not
// turn sorbed mass negative; a Freundlich exponent of 0 or below would make
// the sorbed mass fall as the concentration rises; a first-order decay rate
// below 0 would make a decay grow the mass without bound. Concentrations
// have no range (a species may carry a temperature or a relative
// concentration), nor have the zero-order rates, whose sign carries a
// meaning: below 0 the term is a production.
inline constexpr value_rule BCT_POROSITY{"POROSITY", value_range::above_zero_to_one};
inline constexpr value_rule BCT_BULK_DENSITY{"BULK DENSITY", value_range::zero_or_more};
inline constexpr value_rule BCT_LONG_DISPERSIVITY{"LONG DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_TRNS_DISPERSIVITY{"TRNS DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_X_LONG_DISPERSIVITY{"X-DIR LONG DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_Y_LONG_DISPERSIVITY{"Y-DIR LONG DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_Z_LONG_DISPERSIVITY{"Z-DIR LONG DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_XY_TRNS_DISPERSIVITY{"XY-DIR TRNS DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_YZ_TRNS_DISPERSIVITY{"YZ-DIR TRNS DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_XZ_TRNS_DISPERSIVITY{"XZ-DIR TRNS DISPERSIVITY", value_range::zero_or_more};
inline constexpr value_rule BCT_CLN_LONG_DISPERSION{"DISP COEF ALONG CLN TUBE", value_range::zero_or_more};
inline constexpr value_rule BCT_CLN_TRNS_DISPERSION{"DISP COEF FOR CLN-MATRIX", value_range::zero_or_more};
inline constexpr value_rule BCT_DIFFNC{"DIFFNC", value_range::zero_or_more};
inline constexpr value_rule BCT_ADSORPTION{"ADSORPTION COEFFICIENT", value_range::zero_or_more};
inline constexpr value_rule BCT_FREUNDLICH{"FREUNDLICH EXPONENT", value_range::above_zero};
inline constexpr value_rule BCT_FIRST_ORDER_WATER{"FIRST-ORDER DECAY WATER", value_range::zero_or_more};
inline constexpr value_rule BCT_FIRST_ORDER_SOIL{"FIRST-ORDER DECAY SOIL", value_range::zero_or_more};

// Reads the BCT file on `input_unit` from its first record and, with a
// network, the network's transport arrays from CLN_UNIT at its position.
// Every array of an earlier read is released first.
void BCT_ALLOCATE_READ(int input_unit);

// The grid arrays, in the file's order; called by BCT_ALLOCATE_READ.
void BCT_READ_SPECIES_ARRAYS_LAYERED(int input_unit, int ic_ibound_flag);
void BCT_READ_SPECIES_ARRAYS_NODES(int input_unit, int ic_ibound_flag);
// The network nodes' arrays from `cln_unit`; called by BCT_ALLOCATE_READ.
void BCT_READ_CLN_ARRAYS(int cln_unit, int ic_ibound_flag);

// Releases every array of the transport state and FACE_ANGLE and clears the
// settings (MCOMP 0): run by the driver's release table and by the shared
// state's release, so that a second model read starts empty.
void BCT_DEALLOCATE();

// Makes BAS_DEALLOCATE release the transport state as well.
void install_transport_release();

}  // namespace sim
