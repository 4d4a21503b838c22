// End-of-step output.

#include "simulator/core/step_output.h"

#include <string>

#include "simulator/core/array_writers.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Each output runs in a fixed order: heads, drawdown, the FMBE arrays when FMBE_FLAG is set, then
// IBOUND. `printed` goes to the writers of the first three, so that BAS_OUTPUT can tell afterwards
// whether a time summary is due; the IBOUND writers do not receive it.
void write_arrays(int time_step, int period, int& printed, int solution_active) {
  const auto& o = global_options;
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    BAS_WRITE_HEAD_NODES(time_step, period, printed, solution_active);
    BAS_WRITE_DRAWDOWN_NODES(time_step, period, printed, solution_active);
    if (o.FMBE_FLAG != 0) BAS_WRITE_FMBE_NODES(time_step, period, printed, solution_active);
    BAS_WRITE_IBOUND_NODES(time_step, period);
  } else {
    BAS_WRITE_HEAD_LAYERED(time_step, period, printed, solution_active);
    BAS_WRITE_DRAWDOWN_LAYERED(time_step, period, printed, solution_active);
    if (o.FMBE_FLAG != 0) BAS_WRITE_FMBE_LAYERED(time_step, period, printed, solution_active);
    BAS_WRITE_IBOUND_LAYERED(time_step, period);
  }
  // These hooks come on top of the grid's own arrays. Each is tested before its call, so one that
  // is not set is skipped.
  if (o.CLN_UNIT > 0) {
    const auto& hooks = cln_output_hooks;
    if (hooks.save_heads) hooks.save_heads(time_step, period, printed, solution_active);
    if (hooks.save_drawdown) hooks.save_drawdown(time_step, period, printed, solution_active);
    if (o.FMBE_FLAG != 0 && hooks.save_balance_error)
      hooks.save_balance_error(time_step, period, printed, solution_active);
    if (hooks.save_ibound) hooks.save_ibound(time_step, period);
  }
}

// The reference starts as a second name of the start-up heads; the first
// reset gives it storage of its own so that STRT keeps the start-up heads.
void reset_drawdown_reference() {
  auto& cells = global_cell_arrays;
  const int neqs = global_dimensions.NEQS;
  auto& reference = cells.DRAWDOWN_REFERENCE;
  // While the storage is shared, the loop below would overwrite STRT. After the first reset the
  // reference owns its storage, and later resets reuse it without allocating.
  if (!reference.allocated() || (reference.shares_storage_with(cells.STRT) && !reference.empty()))
    reference.allocate(static_cast<std::size_t>(neqs > 0 ? neqs : 0), 0.0f);
  for (std::size_t i = 0; i < reference.size(); ++i) reference[i] = to_single(cells.HNEW[i]);
  write_record(global_dimensions.LIST_UNIT,
               " Drawdown Reference has been reset to the end of this time step");
  // Clearing the request makes it good for one reset; left set, it would move the reference again
  // at the end of the next step.
  output_control.DDREFERENCE_FLAG = 0;
}

}  // namespace

// `printed` collects whether a notice, an array or the budget table went to the list file. The
// time summary at the end depends on it alone, so a converged step with no output requested writes
// none.
void BAS_OUTPUT(int time_step, int period, int converged, int solution_active) {
  const int list = global_dimensions.LIST_UNIT;
  int printed = 0;
  if (solution_active == 0) {
    write_record(list, " ");
    write_record(list, std::string(11, ' ') + "NO FLOW EQUATION TO SOLVE IN TIME STEP" +
                           edit_integer(time_step, 3) + " OF STRESS PERIOD" + edit_integer(period, 3));
    write_record(list, " ALL HEADS ARE 0.0");
    printed = 1;
  }
  if (converged == 0) {
    write_record(list, " ");
    write_record(list, failed_to_converge_line(time_step, period));
    printed = 1;
  }
  if (output_control.HEAD_OUTPUT_FLAG != 0) write_arrays(time_step, period, printed, solution_active);
  if (output_control.BUDGET_PRINT_FLAG != 0) {
    write_model_budget_table(time_step, period, list);
    printed = 1;
  }
  // This must follow write_arrays, so that the arrays of this step are written while the old
  // reference still stands.
  if (output_control.DDREFERENCE_FLAG != 0) reset_drawdown_reference();
  if (printed != 0) {
    const auto& t = time_discretization;
    BAS_WRITE_TIME_SUMMARY(time_step, period, t.DELT, t.PERTIM, t.TOTIM, global_dimensions.TIME_UNIT, list);
    write_record(list, "1");
  }
}

}  // namespace sim
