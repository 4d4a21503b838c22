#pragma once

// Hands the transport step the routines of the packages built on it: the
// initial-mass tables, prescribed concentrations, the species budgets and the
// savers. Entries of packages not built yet stay empty.

namespace sim {

void install_transport_entries();

}  // namespace sim
