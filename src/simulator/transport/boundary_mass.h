#pragma once

// The solute that the boundary flows of the last flow solution carry into
// the transport equations of one species. Water leaving a node takes the
// node's own (unknown) concentration, so its flow goes on the diagonal;
// water entering brings a known concentration, so flow x concentration goes
// to the right-hand side. Return flows (DRT, QRT) carry the draining node's
// concentration at assembly to their recipients.
//
// A list package (WEL, GHB, RIV, CHD) gives the concentration of the water
// it injects in auxiliary columns named after the species ("C01" .. "C20").
// A species reads the column at which its name stands among the package's
// auxiliary names; a package without that name injects concentration 0 (as
// heads fixed only through IBOUND and recharge without concentrations), so
// that no other column (the flow column, IFACE, or past the row) is read.
//
// Every routine is one pass over its list or columns with direct indexing
// of the diagonal IA(n); nothing is allocated once the constant-head row
// table has its size (first call of a model).

#include <span>
#include <string>

#include "simulator/boundaries/list_package.h"

namespace sim {

// Package rows of PACKAGE_UNITS whose terms transport adds.
inline constexpr int WEL_PACKAGE_ROW = 2;
inline constexpr int DRN_PACKAGE_ROW = 3;
inline constexpr int RIV_PACKAGE_ROW = 4;
inline constexpr int EVT_PACKAGE_ROW = 5;
inline constexpr int GHB_PACKAGE_ROW = 7;
inline constexpr int RCH_PACKAGE_ROW = 8;
inline constexpr int CHD_PACKAGE_ROW = 20;
inline constexpr int ETS_PACKAGE_ROW = 39;
inline constexpr int DRT_PACKAGE_ROW = 40;
inline constexpr int QRT_PACKAGE_ROW = 41;

// The position (1 .. aux_count) of the auxiliary name of `species` ("C01"
// for species 1 ... "C20" for 20) among the first aux_count names, the
// first match; 0 when the package has none (and for species outside 1..20).
void TRANSPORT_AUX_SPECIES_COLUMN(int species, int aux_count, std::span<const std::string> names,
                                  int& result);

// The list column (1-based) of species' concentration in the rows of a list
// package whose fixed columns number `fixed`; 0 when there is none.
int species_concentration_column(const list_package_state& state, int fixed, int species);

// Fixed columns before the auxiliary values of the list members.
inline constexpr int WEL_FIXED_COLUMNS = 4;
inline constexpr int GHB_FIXED_COLUMNS = 5;
inline constexpr int CHD_FIXED_COLUMNS = 5;
inline constexpr int RIV_FIXED_COLUMNS = 6;
inline constexpr int DRN_FIXED_COLUMNS = 5;

// The CHD row that names node n (the first one), 0 when none; valid between
// chd_rows_by_node_begin() and chd_rows_by_node_end(), which walk the CHD
// list only (the table is NEQS entries kept at zero between calls).
void chd_rows_by_node_begin();
int chd_row_of_node(int n);
void chd_rows_by_node_end();

// The ten terms, each for species 1 .. MCOMP.
void CHD_TRANSPORT_FORMULATE(int species);
void WEL_TRANSPORT_FORMULATE(int species);
void GHB_TRANSPORT_FORMULATE(int species);
void DRN_TRANSPORT_FORMULATE(int species);
void DRT_TRANSPORT_FORMULATE(int species);
void QRT_TRANSPORT_FORMULATE(int species);
void RIV_TRANSPORT_FORMULATE(int species);
void EVT_TRANSPORT_FORMULATE(int species);
void ETS_TRANSPORT_FORMULATE(int species);
void RCH_TRANSPORT_FORMULATE(int species);

// All boundary mass terms of a species in the transport order: CHD always,
// the others when their package has a unit (the transport step's
// boundary_formulate entry).
void BCT_BOUNDARY_FORMULATE(int species);

// The recharge concentration slot of species (its rank among the species
// whose IRCHCONC is 1), 0 when recharge brings none of it.
int recharge_concentration_slot(int species);

}  // namespace sim
