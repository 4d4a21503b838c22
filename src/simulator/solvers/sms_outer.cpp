// One outer (nonlinear) iteration of the flow solution: completes the
// formulated system, solves it, measures the head change, decides
// convergence, prints the iteration table, damps the heads and, at the end of
// a time step, prints the iteration summary.

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/finite_values.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/utilities/records.h"

namespace sim {

void save_matrix_coefficients() {
  const auto& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  auto& saved = sms_controls.SAVED_MATRIX_COEFFICIENTS;
  std::copy_n(A.begin(), std::min(A.size(), saved.size()), saved.begin());
}

void release_iteration_arrays() {
  const global_options_record& o = global_options;
  auto& cells = global_cell_arrays;
  if (o.RICHARDS_LAYER_FLAG == 1 || o.CLN_UNIT > 0) {
    cells.NODE_RELATIVE_PERMEABILITY.release();
    cells.CONNECTION_RELATIVE_PERMEABILITY.release();
  }
  cells.CONNECTION_FACTORS.release();
  if (o.NOVFC == 0) bcf_flow_properties.VFC_HEAD.release();
  if (o.CLN_UNIT != 0 && sms_package_hooks.cln_release_iteration_arrays)
    sms_package_hooks.cln_release_iteration_arrays();
}

namespace {

void write_table_heading(int iout, bool backtracking) {
  write_record(iout, "");
  if (!backtracking) {
    write_record(iout, " Outer-Iteration  Inner-Iteration    Maximum Head Change  Maximum Head Change");
    write_record(iout, "     Number           Count               Value              Location");
    return;
  }
  write_record(iout,
               " Outer-Iteration  Inner-Iteration  Backtracking  Number of        Incoming       "
               "Outgoing  Maximum Head Change      Maximum Head Change");
  write_record(iout,
               "     Number           Count           Flag       Backtracks       Residual       "
               "Residual           Value              Location");
}

// Step 7: identity rows for inactive and fixed-head nodes; a usable diagonal
// for an active node whose diagonal vanished.
void fix_rows() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  auto& A = cells.MATRIX_COEFFICIENTS;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    const int diagonal = c.IA(n);
    if (cells.IBOUND(n) <= 0) {
      A(diagonal) = 1.0;
      for (int p = diagonal + 1; p < c.IA(n + 1); ++p) A(p) = 0.0;
      cells.RIGHT_HAND_SIDE(n) = cells.HNEW(n);
    } else if (std::abs(A(diagonal)) < SMS_ZERO_DIAGONAL) {
      A(diagonal) = 1.0;
      cells.RIGHT_HAND_SIDE(n) = std::max(cells.RIGHT_HAND_SIDE(n), 0.0) + cells.HNEW(n);
    }
  }
}

// Where the finite checks stand: the outer iteration, time step and period.
struct iteration_place {
  int KITER, KSTP, KPER;
  std::string text() const {
    return "OUTER ITERATION " + std::to_string(KITER) + ", TIME STEP " + std::to_string(KSTP) +
           ", STRESS PERIOD " + std::to_string(KPER);
  }
};

// The flow's system as the solve takes it: fixed heads have identity rows.
linear_system_view flow_system() {
  const auto& cells = global_cell_arrays;
  const auto& c = global_connectivity;
  return {cells.MATRIX_COEFFICIENTS.span(), cells.RIGHT_HAND_SIDE.span(), cells.HNEW.span(), c.IA.span(),
          c.JA.span(),                      cells.IBOUND.span(),          rows_taking_part::positive_codes};
}

// A value that is not a number cannot be judged against HCLOSE (every
// comparison with NaN is false), and a linear solver that breaks down on it
// hands back its start values, a change of 0: the run stops instead, before
// any route (the change, the CONVERGE option, the override file) can count
// the iteration as converged. Here: the heads of every node that is not
// inactive, and the equations of the active nodes, as the solve (or the
// backtracking residual) takes them.
void check_finite_system(const iteration_place& at, const char* moment) {
  const linear_system_view system = flow_system();
  if (!residuals_finite(system)) stop_on_non_finite_system(system, "HEAD", std::string(moment) + " " + at.text());
}

// The heads the solve returned.
void check_finite_heads(const iteration_place& at) {
  const auto& cells = global_cell_arrays;
  if (!all_finite(cells.HNEW.span()))
    stop_on_non_finite_unknown(cells.HNEW.span(), cells.IBOUND.span(), "HEAD",
                               "AFTER THE LINEAR SOLVE OF " + at.text());
}

// A change of two finite heads can still overflow (as a single-precision
// network change does above 3.4E38).
void check_finite_change(const iteration_place& at, int node, double change) {
  if (node != 0 && !std::isfinite(change))
    stop_not_finite("HEAD CHANGE", node, "IN " + at.text(), value_text(change));
}

// Step 11: the largest grid change; ties go to the highest-numbered node.
// Returns the node (0 when no grid node is active).
int largest_grid_change() {
  const auto& cells = global_cell_arrays;
  const auto& hold = sms_controls.HEAD_PREVIOUS_ITERATE;
  double largest = 0.0;
  int node = 0;
  for (int n = 1; n <= global_dimensions.NODES; ++n) {
    if (cells.IBOUND(n) == 0) continue;
    const double change = std::abs(cells.HNEW(n) - hold(n));
    if (change >= largest) {
      largest = change;
      node = n;
    }
  }
  sms_controls.MAX_HEAD_CHANGE = node > 0 ? cells.HNEW(node) - hold(node) : 0.0;
  return node;
}

// Step 12: the location of the change and its table line.
void grid_table_line(int iout, int KITER, int inner, int node) {
  sms_controls_record& s = sms_controls;
  const global_dimensions_record& g = global_dimensions;
  const bool backtracking = s.NUMTRACK >= 1;
  int* location = &s.ITERATION_MAX_CHANGE_LOCATION[3 * static_cast<std::size_t>(KITER - 1)];
  if (g.UNSTRUCTURED_FLAG == 0) {
    int layer = 0, row = 0, column = 0;
    if (node > 0) {
      const int per_layer = g.NCOL * g.NROW;
      layer = (node - 1) / per_layer + 1;
      const int r = node - (layer - 1) * per_layer;
      row = (r - 1) / g.NCOL + 1;
      column = r - (row - 1) * g.NCOL;
    }
    location[0] = layer;
    location[1] = row;
    location[2] = column;
    write_formatted(iout,
                    backtracking ? "(I9,I17,69X,G15.6,6X,3I6,2X,'lay row col')"
                                 : "(I9,I17,10X,G16.5,6X,3I6,2X,'lay row col')",
                    {KITER, inner, s.MAX_HEAD_CHANGE, layer, row, column});
  } else {
    location[0] = node;
    write_formatted(iout,
                    backtracking ? "(I9,I17,69X,G15.6,9X,I9,11X,'GWF-node number')"
                                 : "(I9,I17,10X,G16.5,9X,I9,11X,'GWF-node number')",
                    {KITER, inner, s.MAX_HEAD_CHANGE, node});
  }
}

// Step 13: the largest network change, held in single precision. Returns
// whether it meets HCLOSE.
bool network_change(int iout, const iteration_place& at, int inner) {
  const int KITER = at.KITER;
  sms_controls_record& s = sms_controls;
  const auto& cells = global_cell_arrays;
  const int nodes = global_dimensions.NODES;
  float largest = 0.0f;
  float change = 0.0f;
  int node = 0;
  for (int n = nodes + 1; n <= global_dimensions.NEQS; ++n) {
    if (cells.IBOUND(n) == 0) continue;
    const double d = cells.HNEW(n) - s.HEAD_PREVIOUS_ITERATE(n);
    if (std::abs(d) >= widen(largest)) {
      largest = to_single(std::abs(d));
      change = to_single(d);
      node = n - nodes;
    }
  }
  check_finite_change(at, node == 0 ? 0 : nodes + node, widen(change));
  s.ITERATION_CLN_MAX_CHANGE(KITER) = widen(change);
  s.ITERATION_CLN_MAX_CHANGE_NODE(KITER) = node;
  write_formatted(iout,
                  s.NUMTRACK >= 1 ? "(I9,I17,69X,G15.6,9X,I9,11X,'CLN-node number')"
                                  : "(I9,I17,10X,G16.5,9X,I9,11X,'CLN-node number')",
                  {KITER, inner, change, node});
  return std::abs(widen(change)) <= s.HCLOSE;
}

// Step 15: a file "YO.YO" whose first value is 1 makes the iteration count as
// converged. Returns true when it does.
bool override_file_converges(int iout) {
  const std::string name(SMS_OVERRIDE_FILE);
  if (!file_exists(name)) return false;
  open_unit(OPEN_CLOSE_UNIT, name, unit_form::formatted, unit_status::old_file, unit_action::read);
  // The first value, read free-form: the first word of the first line that
  // is not blank (a line opening with a separator holds a null value).
  std::string record, word;
  bool found = false;
  while (!found && read_record(OPEN_CLOSE_UNIT, record)) {
    const std::size_t first = record.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    found = true;
    const std::size_t end = record.find_first_of(" \t,/", first);
    word.assign(record, first, end == std::string::npos ? std::string::npos : end - first);
  }
  // The file's line, for a stop: the unit is closed before the value is
  // judged.
  const read_position line = last_read_position();
  close_unit(OPEN_CLOSE_UNIT);
  std::int32_t value = 0;
  if (word.empty() || !parse_integer_field(word, value)) {
    std::string text = "THE FILE " + name + " IN THE WORKING DIRECTORY MUST HOLD AN INTEGER";
    text += found ? ", BUT IT BEGINS WITH \"" + word + "\"" : ", BUT IT HOLDS NO VALUE";
    if (iout > 0 && unit_is_open(iout)) write_record(iout, blanks_then(1, text));
    STOP_WITH_MESSAGE_AT(text, line);
  }
  if (value != 1) return false;
  write_record(iout, " CONVERGENCE OF THIS OUTER ITERATION FORCED BY THE FILE " + name);
  return true;
}

void time_step_summary(int iout, int KITER, int KSTP, int KPER) {
  const sms_controls_record& s = sms_controls;
  if (KSTP == 1) {
    write_record(iout, "");
    write_record(iout, " ");
  }
  write_formatted(iout,
                  "(1X,I5,' CALLS TO SPARSE MATRIX SOLVER PACKAGE ',' IN FLOW TIME STEP',I8,"
                  "' STRESS PERIOD',I8)",
                  {KITER, KSTP, KPER});
  SMS_PRINT_CHANGE_SUMMARY(s.ITERATION_MAX_CHANGE.span(), s.ITERATION_MAX_CHANGE_LOCATION.span(),
                           KITER, iout, global_dimensions.UNSTRUCTURED_FLAG);
  SMS_PRINT_CLN_CHANGE_SUMMARY(KITER, iout, s.ITERATION_CLN_MAX_CHANGE.span(),
                               s.ITERATION_CLN_MAX_CHANGE_NODE.span(),
                               global_options.CLN_UNIT != 0 ? 1 : 0);
}

}  // namespace

void SMS_OUTER_ITERATION(int iout, int KITER, int& ICNVG, int KSTP, int KPER) {
  sms_controls_record& s = sms_controls;
  const global_options_record& o = global_options;
  const sms_package_hooks_record& hooks = sms_package_hooks;
  auto& cells = global_cell_arrays;
  const iteration_place at{KITER, KSTP, KPER};

  // 1.
  if (o.GNC_UNIT > 0 && hooks.gnc_save_conductances) hooks.gnc_save_conductances();

  // 2. Table heading; backtracking.
  if (s.NUMTRACK < 1) {
    if (KITER == 1) write_table_heading(iout, false);
  } else {
    if (KITER == 1 && s.BACKTRACK_FLAG == 0) write_table_heading(iout, true);
    check_finite_system(at, "BEFORE THE BACKTRACKING CHECK OF");
    SMS_BACKTRACK(KITER);
    if (s.BACKTRACK_FLAG == 1) {
      release_iteration_arrays();
      if (o.DPF_FLAG == 1 && hooks.dpf_release_iteration_arrays) hooks.dpf_release_iteration_arrays();
      return;
    }
  }

  // 3, 4. The coefficients as formulated; Newton terms.
  if (s.NONLINMETH < 1) {
    save_matrix_coefficients();
  } else {
    SMS_NEWTON_TERMS(KPER);
  }

  // 5.
  release_iteration_arrays();

  // 6.
  if (o.DPF_FLAG == 1 && hooks.dpf_condense) hooks.dpf_condense(KPER);

  // 7, 8.
  fix_rows();
  check_finite_system(at, "BEFORE THE LINEAR SOLVE OF");
  std::copy(cells.HNEW.begin(), cells.HNEW.end(), s.HEAD_PREVIOUS_ITERATE.begin());

  // 9.
  int inner = 0;
  int solver_convergence = 0;
  SMS_LINEAR_SOLVE(iout, KITER, solver_convergence, KSTP, KPER, cells.MATRIX_COEFFICIENTS.span(),
                   cells.HNEW.span(), cells.RIGHT_HAND_SIDE.span(), cells.IBOUND.span(), s.HICLOSE,
                   global_dimensions.NEQS, global_dimensions.NJA, 1, inner);

  // 10.
  if (o.DPF_FLAG == 1 && hooks.dpf_update_immobile_head) hooks.dpf_update_immobile_head(KPER);

  // 11, 12.
  check_finite_heads(at);
  sms_grow_iteration_history(KITER);
  const int node = largest_grid_change();
  check_finite_change(at, node, s.MAX_HEAD_CHANGE);
  ICNVG = std::abs(s.MAX_HEAD_CHANGE) <= s.HCLOSE ? 1 : 0;
  s.ITERATION_MAX_CHANGE(KITER) = s.MAX_HEAD_CHANGE;
  grid_table_line(iout, KITER, inner, node);

  // 13.
  if (o.CLN_UNIT != 0) {
    const bool network_closed = network_change(iout, at, inner);
    if (!(ICNVG == 1 && network_closed)) ICNVG = 0;
  }

  // 14, 15.
  if (o.CONVERGE_FLAG == 1 && KITER == s.MXITER) ICNVG = 1;
  if (override_file_converges(iout)) ICNVG = 1;

  // 16.
  if (s.NONLINMETH != 0 && ICNVG == 0) SMS_UNDER_RELAX(KITER);

  // 17.
  if (ICNVG == 1 || KITER == s.MXITER) time_step_summary(iout, KITER, KSTP, KPER);
}

}  // namespace sim
