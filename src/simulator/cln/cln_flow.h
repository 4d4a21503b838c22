#pragma once

// The network's flow package: input of boundary codes, starting heads and
// connection conductances; the formulate step of every outer iteration; the
// solver's Newton, downstream-head and bottom-guard terms of network nodes.

namespace sim {

struct sms_newton_arrays_record;

void CLN_ALLOCATE_READ();
void CLN_CONNECTION_GEOMETRY();
void CLN_READ_TRANSIENT_IBOUND(int unit);

void CLN_FORMULATE(int& period);
void CLN_FORMULATE_CONDUCTANCES();
void CLN_NONLINEAR_LAW_FACTORS();
void CLN_STORAGE_FORMULATE();
void CLN_VERTICAL_FLOW_CORRECTION();

// Solver hooks (set by CLN_ALLOCATE_READ through install_cln_solver_hooks,
// cleared by CLN_DEALLOCATE).
void install_cln_solver_hooks();
void cln_newton_terms(sms_newton_arrays_record& arrays);          // SMS_NEWTON_CLN_TERMS
void cln_downstream_heads(sms_newton_arrays_record& arrays);
void cln_flow_law_derivatives(sms_newton_arrays_record& arrays);
void cln_bottom_guard(int cln_node, double previous_head, double& head);
void cln_release_iteration_arrays();

// Frees the storage the formulate step keeps between outer iterations (the
// effective heads of the vertical flow correction); CLN_DEALLOCATE calls it.
void release_cln_formulate_work();

}  // namespace sim
