#pragma once

// Network discretization input and the network's place in the global
// connectivity, the package's installation into the core and its release.

namespace sim {

struct SPARSEMATRIX;

// Reads the network file on the unit of PACKAGE_UNITS(package_row) up to and
// including the section types; fills cln_network.
void CLN_READ_DISCRETIZATION(int package_row);
void CLN_BUILD_SEGMENT_CONNECTIVITY();
void CLN_READ_GWF_CONNECTIONS_NODE();
void CLN_READ_GWF_CONNECTIONS_LAYERED();

// Adds the network's pairs to the global builder (after the grid's own).
void CLN_ADD_GLOBAL_CONNECTIONS(SPARSEMATRIX& builder);
// Fills CLN_GLOBAL_POSITION once IA and JA are final.
void CLN_GLOBAL_JA_MAP();

// Releases cln_network (all of it) and clears the solver's network hooks;
// safe when nothing was read and when called twice.
void CLN_DEALLOCATE();

// Fills the core's network hooks (input, output, release). Idempotent; the
// driver and the model loader call it before they read a model.
void install_cln_package();

}  // namespace sim
