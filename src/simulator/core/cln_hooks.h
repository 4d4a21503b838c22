#pragma once

// The connected linear network's entry points that the core calls. The
// network package (src/simulator/cln) builds on the core, so the core reaches
// it through these hooks, which install_cln_package() fills; a model read
// with a network file stops when they are empty.

namespace sim {

struct SPARSEMATRIX;

// Called by the grid's discretization input, in this order: after the
// discretization header (`read_discretization` with the package row), while
// the global connectivity is built (`add_global_connections`, after the
// grid's own pairs) and once IA and JA are final (`global_ja_map`).
struct cln_input_hooks_record {
  void (*read_discretization)(int package_row) = nullptr;
  void (*add_global_connections)(SPARSEMATRIX& builder) = nullptr;
  void (*global_ja_map)() = nullptr;
};
inline cln_input_hooks_record cln_input_hooks;

// The network's own output writers, called by the end-of-step output after
// the grid's when a network is present.
struct cln_output_hooks_record {
  void (*save_heads)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_drawdown)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_balance_error)(int time_step, int period, int& printed, int solution_active) = nullptr;
  void (*save_ibound)(int time_step, int period) = nullptr;
};
inline cln_output_hooks_record cln_output_hooks;

// What the core's own steps need of the network's state: the fast-forward
// start, once it has loaded the target step's heads, sets the saturation of
// the network nodes from them (`saturation_from_heads`).
struct cln_state_hooks_record {
  void (*saturation_from_heads)() = nullptr;
};
inline cln_state_hooks_record cln_state_hooks;

}  // namespace sim
