#include "simulator/core/bas_deallocate.h"

#include "simulator/core/fast_forward.h"

#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"

namespace sim {

namespace {

release_routine cln_release = nullptr;
release_routine transport_release = nullptr;

}  // namespace

void set_cln_release(release_routine release) { cln_release = release; }
void set_transport_release(release_routine release) { transport_release = release; }

void BAS_DEALLOCATE() {
  if (transport_release != nullptr) transport_release();
  // The network's release reads the shared scalars: it runs before them.
  if (global_options.CLN_UNIT >= 1 && cln_release != nullptr) cln_release();
  // Every array is a handle: fields that refer to another's storage
  // (GRID_IA, GRID_JA, DRAWDOWN_REFERENCE) are dropped with it, storage of
  // their own is freed, nothing is freed twice.
  reset_model_state();
  release_output_control();
  release_named_parameter_table();
  release_mult_zone_arrays();
  discard_budget_lists();
  // A run stopped while it fast-forwarded keeps a step of heads in hand.
  release_fast_forward();
  set_list_unit(0);
}

}  // namespace sim
