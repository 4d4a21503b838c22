#pragma once

// Hands the transport step (bct_solve.h) the routines of the packages built
// on it, through transport_entries: the initial-mass tables, prescribed
// concentrations, the boundary mass terms, the species budgets, the savers
// and the four steps of dual-porosity transport. Called by the BCT input, so
// that every entry is set once transport is read.

namespace sim {

void install_transport_entries();

}  // namespace sim
