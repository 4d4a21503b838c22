#pragma once

// Entry points that other packages lend to the sparse matrix solution.
//
// The ghost-node correction, the dual-domain flow package and the connected
// linear network (CLN) add their own steps to the outer iteration. Each
// package sets its entries when it reads its input and clears them when it
// is released; the solver calls an entry only when the package's flag of the
// shared model state is on (GNC_UNIT > 0, DPF_FLAG 1, CLN_UNIT not 0) and the
// entry is set. An entry left empty does nothing.

namespace sim {

struct sms_newton_arrays_record;

struct sms_package_hooks_record {
  // Ghost-node correction (GNC_UNIT > 0).
  void (*gnc_save_conductances)() = nullptr;  // first step of every outer iteration
  void (*gnc_solver_update)() = nullptr;      // after the Newton terms
  // ISYMGNCn of the correction: 0 for its unsymmetric form.
  int (*gnc_symmetric_flag)() = nullptr;

  // Dual-domain flow (DPF_FLAG 1); the argument is the stress period.
  void (*dpf_condense)(int) = nullptr;             // before the linear solve
  void (*dpf_update_immobile_head)(int) = nullptr; // after it
  void (*dpf_newton_terms)(int) = nullptr;         // last Newton step
  double (*dpf_residual_norm)() = nullptr;         // backtracking residual with the immobile rows
  void (*dpf_release_iteration_arrays)() = nullptr;

  // Connected linear network (CLN_UNIT not 0).
  // Network node derivatives and the network's ramp derivatives (Newton).
  void (*cln_newton_terms)(sms_newton_arrays_record&) = nullptr;
  // Downstream heads of network-network and network-grid connections (Newton).
  void (*cln_downstream_heads)(sms_newton_arrays_record&) = nullptr;
  // Flow-law derivatives of network connections (Newton).
  void (*cln_flow_law_derivatives)(sms_newton_arrays_record&) = nullptr;
  // Bottom guard of the under-relaxation for network node i (1-based within
  // the network): may move the new head h, given the previous head.
  void (*cln_bottom_guard)(int, double, double&) = nullptr;
  // Releases the network's per-iteration arrays of the formulate step.
  void (*cln_release_iteration_arrays)() = nullptr;
};

inline sms_package_hooks_record sms_package_hooks;

}  // namespace sim
