// The network package's installation into the core and its release.

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_input.h"
#include "simulator/cln/cln_input_detail.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/solvers/sms_hooks.h"

namespace sim {

void CLN_DEALLOCATE() {
  // Every table and count goes with the record; the solver's network entries
  // go too, so that a later model without a network never reaches them.
  cln_network = cln_network_record{};
  cln_reading = cln_read_state{};
  CLN_WADI_FLAG = 0;
  sms_package_hooks_record& h = sms_package_hooks;
  h.cln_newton_terms = nullptr;
  h.cln_downstream_heads = nullptr;
  h.cln_flow_law_derivatives = nullptr;
  h.cln_bottom_guard = nullptr;
  h.cln_release_iteration_arrays = nullptr;
  release_cln_budget_work();
  release_cln_formulate_work();
}

void install_cln_package() {
  cln_input_hooks.read_discretization = &CLN_READ_DISCRETIZATION;
  cln_input_hooks.add_global_connections = &CLN_ADD_GLOBAL_CONNECTIONS;
  cln_input_hooks.global_ja_map = &CLN_GLOBAL_JA_MAP;
  set_cln_release(&CLN_DEALLOCATE);
  cln_output_hooks.save_heads = &CLN_SAVE_HEADS;
  cln_output_hooks.save_drawdown = &CLN_SAVE_DRAWDOWN;
  cln_output_hooks.save_balance_error = &CLN_SAVE_BALANCE_ERROR;
  cln_output_hooks.save_ibound = &CLN_SAVE_IBOUND;
  cln_state_hooks.saturation_from_heads = &CLN_SATURATION_FROM_HEADS;
}

}  // namespace sim
