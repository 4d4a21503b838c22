/*
 * Advances every species' concentration over one flow step. Old values are saved first, then each
 * species in turn repeats assembly, solve and closure test until it converges or reaches the pass
 * limit. Because all species share one matrix, right-hand side, previous iterate and change
 * history, whatever needs a species' last pass must be taken before the next species starts.
 * Output control, budgets and printing follow once all species are solved. The linear solver's
 * options and the previous-iterate array are also shared with the flow solution, so changed
 * options are put back after each solve.
 */
#include "simulator/transport/bct_solve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/cln/cln_network.h"
#include "simulator/core/adaptive_stepping.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/finite_values.h"
#include "simulator/solvers/iteration_history.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/bct_terms.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/held_values.h"
#include "simulator/transport/pcb_package.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// A diagonal smaller in size than the guard is replaced by the freeze value, which is large enough
// to outweigh whatever else stands in the row.
const double DIAGONAL_GUARD = widen(1.0e-6f);
const double DIAGONAL_FREEZE = widen(1.0e8f);

// A writable view into CONC, so the solver that receives it updates the concentrations in place.
// With neqs 1000, species 3 is elements 2000 to 2999 counted from 0.
std::span<double> species_column(int k) {
  bct_transport_record& t = bct_transport;
  return t.CONC.span().subspan(static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(t.neqs),
                               static_cast<std::size_t>(t.neqs));
}

// Saturation in [0, 1] from a head, formed in single precision.
double clamped_saturation(double head, int n) {
  const global_cell_arrays_record& g = global_cell_arrays;
  // With bottom 0 and top 10, a head of 4 gives 0.4, a head of 12 gives 1.2 cut to 1, and a head
  // of -3 gives 0.
  float s = to_single((head - g.BOT(n)) / (g.TOP(n) - g.BOT(n)));
  s = std::min(s, 1.0f);
  s = std::max(s, 0.0f);
  return widen(s);
}

// Where the finite checks of a pass stand: the species, pass, step and
// period.
std::string pass_text(const char* moment, int k, int iteration, int time_step, int period) {
  // Species 2, moment BEFORE and pass 3 give "FOR SPECIES 2 BEFORE PASS 3 OF TRANSPORT TIME STEP
  // ...".
  return "FOR SPECIES " + std::to_string(k) + " " + moment + " PASS " + std::to_string(iteration) +
         " OF TRANSPORT TIME STEP " + std::to_string(time_step) + ", STRESS PERIOD " + std::to_string(period);
}

// Every storage term divides by the step's length: a step of length 0 or
// below (a stress period of length 0, as a steady period may be given for
// the flow) has no transport solution, and stops before any division.
void check_step_length(int time_step, int period) {
  const double delt = time_discretization.DELT;
  // A NaN length fails the first comparison and an infinite one the second, so both go on to the
  // stop.
  if (delt > 0.0 && std::isfinite(delt)) return;
  const time_discretization_record& td = time_discretization;
  std::string text = "TRANSPORT TIME STEP " + std::to_string(time_step) + " OF STRESS PERIOD " +
                     std::to_string(period) + " HAS A LENGTH (DELT) OF " + value_text(delt) +
                     "; THE TRANSPORT EQUATIONS DIVIDE BY IT";
  // A period of length 0 or less gives it: the stop names the period's line
  // of the discretization file, read long before.
  if (td.PERLEN.in_range(period) && !(td.PERLEN(period) > 0.0f)) {
    text += ", SO THE STRESS PERIOD'S LENGTH (PERLEN, " + value_text(widen(td.PERLEN(period))) + ") MUST BE ABOVE 0";
    STOP_WITH_MESSAGE_AT(text, entry_origin(discretization_origins.PERIODS, period));
  }
  // Reached when the period's own length is above 0 or the period lies outside PERLEN, so there is
  // no input line to name.
  STOP_WITH_MESSAGE(text);
}

// Moves the saturations of nodes in layers of type 1 and 3 one step forward; other nodes keep
// theirs, and without LAYCON nothing changes. It must run once per transient step: a second call
// would overwrite the old saturation with the current one.
void update_convertible_saturations(bool first_step) {
  global_cell_arrays_record& g = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (!f.LAYCON.allocated()) return;
  for (int n = 1; n <= global_dimensions.NODES; ++n) {
    const int type = f.LAYCON(global_connectivity.NODE_LAYER(n));
    if (type != 1 && type != 3) continue;
    // The old value has to be taken before the next line replaces CELL_SATURATION. The first step
    // has no earlier transport saturation to hand on, so it forms one from HEAD_OLD.
    g.CELL_SATURATION_OLD(n) = first_step ? clamped_saturation(g.HEAD_OLD(n), n) : g.CELL_SATURATION(n);
    g.CELL_SATURATION(n) = clamped_saturation(g.HNEW(n), n);
  }
}

}  // namespace

// Builds the equations afresh for each pass, since the terms added here and the solve's diagonal
// guard both change the shared arrays. ADVECTION_DISPERSION_MATRIX itself stays untouched and
// serves every species and pass.
void BCT_ASSEMBLE_SPECIES_SYSTEM(int k, int period, int steady) {
  bct_transport_record& t = bct_transport;
  global_cell_arrays_record& g = global_cell_arrays;
  const int neqs = global_dimensions.NEQS, nodes = global_dimensions.NODES;
  for (std::size_t i = 0; i < g.RIGHT_HAND_SIDE.size(); ++i) g.RIGHT_HAND_SIDE[i] = 0.0;
  std::copy(t.ADVECTION_DISPERSION_MATRIX.span().begin(), t.ADVECTION_DISPERSION_MATRIX.span().end(),
            g.MATRIX_COEFFICIENTS.span().begin());
  // The gradients of species k are formed for the whole grid before the first node's cross terms
  // are added. The loop covers grid nodes only, whereas the TVD loop below also takes in the
  // network's nodes.
  if (t.IDISP > 0 && t.IXDISP != 0) {
    BCT_CONCENTRATION_GRADIENTS(k);
    for (int n = 1; n <= nodes; ++n)
      if (t.ICBUND(n) != 0) BCT_CROSS_DISPERSION_TERMS(n);
  }
  if (t.ITVD > 0)
    for (int n = 1; n <= neqs; ++n)
      if (t.ICBUND(n) != 0) BCT_TVD_ROW(n, k);
  const model_array<int>& ia = global_connectivity.IA;
  for (int n = 1; n <= neqs; ++n) {
    if (t.ICBUND(n) == 0) continue;
    double A = 0.0, B = 0.0, D = 0.0, E = 0.0;
    BCT_NODE_STORAGE_TERMS(n, k, A, B, steady);
    BCT_NODE_DECAY_TERMS(n, k, D, E);
    // IA(n) is the position of row n's diagonal. A and D are the parts of storage and decay that
    // multiply the unknown concentration; B and E are the parts that go to the right-hand side.
    g.MATRIX_COEFFICIENTS(ia(n)) += A + D;
    g.RIGHT_HAND_SIDE(n) += B + E;
  }
  const transport_entries_record& e = transport_entries;
  // Package terms come after the rows are otherwise complete. The prescribed entry is called only
  // when the PCB package has a unit.
  if (e.prescribed_formulate && PACKAGE_UNITS(PCB_ROW) > 0) e.prescribed_formulate(k);
  if (e.boundary_formulate) e.boundary_formulate(k);
  if (e.dual_porosity_formulate && global_options.DPT_FLAG > 0)
    e.dual_porosity_formulate(period, k, steady);
}

namespace {

// Prints the first `count` entries of the change histories, which hold the species just solved.
// The next species overwrites them from entry 1, so the report belongs directly after the pass
// loop.
void write_pass_report(int count, int time_step, int period) {
  const bct_transport_record& t = bct_transport;
  const int iout = global_dimensions.LIST_UNIT;
  write_record(iout, "");
  write_formatted(iout,
                  "(1X,I5,' CALLS TO SPARSE MATRIX SOLVER PACKAGE ',' IN TRANSPORT TIME STEP',I8,"
                  "' STRESS PERIOD',I8)",
                  {count, time_step, period});
  SMS_PRINT_CHANGE_SUMMARY(t.ITERATION_MAX_CHANGE.span(), t.ITERATION_MAX_CHANGE_CELL.span(), count,
                           iout, global_dimensions.UNSTRUCTURED_FLAG);
  SMS_PRINT_CLN_CHANGE_SUMMARY(count, iout, t.ITERATION_MAX_CHANGE_CLN.span(),
                               t.ITERATION_MAX_CHANGE_CLN_NODE.span(),
                               global_options.CLN_UNIT != 0 ? 1 : 0);
  write_record(iout, "");
}

// Prints and saves each species' results after all solves. output_flag turns 1 at the first output
// of the step and stays so for later species, which tells the savers whether something was already
// written.
void write_output(int time_step, int period) {
  bct_transport_record& t = bct_transport;
  const output_control_record& oc = output_control;
  const int iout = global_dimensions.LIST_UNIT;
  int output_flag = 0;
  for (int k = 1; k <= t.MCOMP; ++k) {
    write_formatted(iout, "(5X,'TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES',1X,'NUMBER',I5)",
                    {k});
    write_record(iout, std::string(5, ' ') + std::string(60, '-'));
    if (oc.ISPCFL != 0) {
      if (transport_entries.savers) transport_entries.savers(time_step, period, output_flag, k);
      output_flag = 1;
    }
    if (oc.BUDGET_PRINT_FLAG != 0) {
      const std::size_t rows = static_cast<std::size_t>(TRANSPORT_BUDGET_ROWS);
      // Each species owns 100 labels and 400 values, four to a row. For species 2 the labels start
      // at element 100 and the values at element 400.
      const std::span<const std::string> labels(t.TRANSPORT_BUDGET_LABELS.data() + (k - 1) * rows,
                                                rows);
      const std::span<const double> values =
          t.TRANSPORT_BUDGET_TERMS.span().subspan(4 * rows * static_cast<std::size_t>(k - 1), 4 * rows);
      // TRANSPORT_BUDGET_TERM_COUNT is a single number, left by the last species' budgets but used
      // here for every species, so all species must book the same number of rows.
      write_noted_budget_table(t.TRANSPORT_BUDGET_TERM_COUNT, labels, values, time_step, period, iout,
                               "MASS BUDGET OF SPECIES " + std::to_string(k), species_resolution(k));
      output_flag = 1;
    }
    // Without saving or budget printing only species 1's line is written.
    if (output_flag == 0) break;
    const time_discretization_record& td = time_discretization;
    BAS_WRITE_TIME_SUMMARY(time_step, period, td.DELT, td.PERTIM, td.TOTIM,
                           global_dimensions.TIME_UNIT, iout);
    write_record(iout, "1");
  }
}

}  // namespace

// Runs one linear solve of species k on the equations just assembled, leaving the result in CONC
// and the starting values in HEAD_PREVIOUS_ITERATE for BCT_CONVERGENCE_CHECK. Its `converged` is
// the solver's answer, which that check then replaces.
void BCT_SOLVE_SPECIES_SYSTEM(int iteration, int& converged, int k, int time_step, int period,
                              int& inner_iterations) {
  bct_transport_record& t = bct_transport;
  global_cell_arrays_record& g = global_cell_arrays;
  const int neqs = global_dimensions.NEQS;
  const model_array<int>& ia = global_connectivity.IA;
  // Rows without any coefficient (inactive or isolated nodes, and active
  // ones whose terms all vanish) keep their concentration; the nodes are
  // noted for the check after the solve, in the list the input sized.
  const int capacity = static_cast<int>(t.FROZEN_NODES.size());
  int frozen = 0;
  for (int n = 1; n <= neqs; ++n) {
    double& diagonal = g.MATRIX_COEFFICIENTS(ia(n));
    if (std::fabs(diagonal) < DIAGONAL_GUARD) {
      diagonal = DIAGONAL_FREEZE;
      // The row now reads 1e8 * c = 1e8 * old value, apart from any small off-diagonal entries. A
      // concentration of 2.5 gives a right-hand side of 2.5e8 and so solves to 2.5 again.
      g.RIGHT_HAND_SIDE(n) = DIAGONAL_FREEZE * t.conc(n, k);
      if (frozen < capacity) t.FROZEN_NODES(++frozen) = n;
    }
  }
  const std::span<double> column = species_column(k);
  // A coefficient or concentration that is not finite makes every pass's
  // change NaN, which the closure test cannot judge; PCGU would even return
  // the start values. The pass stops on it, before and after the solve.
  const linear_system_view system{g.MATRIX_COEFFICIENTS.span(), g.RIGHT_HAND_SIDE.span(), column,
                                  global_connectivity.IA.span(),  global_connectivity.JA.span(),
                                  t.ICBUND.span(),                rows_taking_part::nonzero_codes};
  if (!residuals_finite(system))
    stop_on_non_finite_system(system, "CONCENTRATION", pass_text("BEFORE", k, iteration, time_step, period));
  // The copy must precede the solve, which overwrites the column. Both the held-value check below
  // and the closure test measure against it.
  std::copy(column.begin(), column.end(), sms_controls.HEAD_PREVIOUS_ITERATE.span().begin());

  // Transport systems are not symmetric: conjugate gradients give way to
  // ORTHOMIN (XMD) or BiCGSTAB (PCGU) for the solve. PCGU's change closure is
  // the flow's HICLOSE; a closure far above the concentrations' scale would
  // end the solve at once, so the smaller of it and CICLOSE applies.
  const bool xmd = sms_controls.LINMETH == 1;
  // A reference to the shared option itself, so setting it changes what the solver reads.
  int& iacl = xmd_options.IACL;
  const bool switch_xmd = xmd && iacl == 0;
  pcgu_state* pcgu = xmd ? nullptr : pcgu_current_state();
  const bool switch_pcgu = pcgu != nullptr && pcgu->options.LINEAR_ACCELERATION == 1;
  // Kept in its original single precision so that the flow solver gets back exactly its own
  // closure. With a flow closure of 0.01 and CICLOSE of 0.0001, the transport solve uses 0.0001.
  const float saved_closure = pcgu != nullptr ? pcgu->options.HEAD_CLOSURE : 0.0f;
  if (switch_xmd) iacl = 1;
  if (switch_pcgu) pcgu->options.LINEAR_ACCELERATION = 2;
  if (pcgu != nullptr)
    pcgu->options.HEAD_CLOSURE = to_single(std::min(widen(saved_closure), t.CICLOSE));
  SMS_LINEAR_SOLVE(global_dimensions.LIST_UNIT, iteration, converged, time_step, period,
                   g.MATRIX_COEFFICIENTS.span(), column, g.RIGHT_HAND_SIDE.span(), t.ICBUND.span(),
                   t.CICLOSE, neqs, global_dimensions.NJA, 1, inner_iterations);
  // The options are restored before the checks below, and only where they were switched: an
  // accelerator that already suited transport keeps its setting.
  if (switch_xmd) iacl = 0;
  if (switch_pcgu) pcgu->options.LINEAR_ACCELERATION = 1;
  if (pcgu != nullptr) pcgu->options.HEAD_CLOSURE = saved_closure;
  if (!all_finite(column))
    stop_on_non_finite_unknown(column, t.ICBUND.span(), "CONCENTRATION",
                               pass_text("AFTER", k, iteration, time_step, period));
  // Each value a large diagonal held must have kept it: the frozen rows'
  // concentrations (before the solve, in HEAD_PREVIOUS_ITERATE) and the
  // prescribed ones.
  held_value_check held(column, t.ICBUND.span());
  const model_array<double>& before = sms_controls.HEAD_PREVIOUS_ITERATE;
  // Only the first `frozen` entries belong to this pass; those behind them may be left from
  // earlier passes.
  for (int i = 1; i <= frozen; ++i) {
    const int n = t.FROZEN_NODES(i);
    if (!held.kept(before(n), t.conc(n, k)))
      stop_value_not_held("ITS OWN, SINCE ITS EQUATION HAS NO TRANSPORT TERMS", n, k, before(n), t.conc(n, k),
                          iteration, time_step, period);
  }
  const transport_entries_record& e = transport_entries;
  if (e.prescribed_check && PACKAGE_UNITS(PCB_ROW) > 0) e.prescribed_check(k, held, iteration, time_step, period);
}

// Does nothing without dual porosity or before the immobile array exists. It must follow the
// immobile update, whose results it tests.
void BCT_CHECK_IMMOBILE_CONCENTRATIONS(int k, int iteration, int time_step, int period) {
  dpt_immobile_transport_record& d = dpt_immobile_transport;
  if (global_options.DPT_FLAG <= 0 || !d.IMMOBILE_CONC.allocated()) return;
  // at(1, k) counts from 1 and the span from 0, hence the subtraction.
  const std::span<const double> immobile =
      d.IMMOBILE_CONC.span().subspan(static_cast<std::size_t>(d.at(1, k) - 1), static_cast<std::size_t>(d.nodes));
  if (!all_finite(immobile))
    stop_on_non_finite_unknown(immobile, d.IMMOBILE_ICBUND.span(), "IMMOBILE CONCENTRATION",
                               pass_text("AFTER", k, iteration, time_step, period));
}

// Records the pass's largest change and decides closure from the concentrations themselves. Grid
// nodes decide first; the network can only withdraw convergence, not grant it.
void BCT_CONVERGENCE_CHECK(int k, int iteration, int& converged) {
  bct_transport_record& t = bct_transport;
  // The histories are indexed by pass number, so they must reach `iteration` before anything is
  // stored.
  const std::size_t length = grown_history_length(t.ITERATION_MAX_CHANGE.size(), iteration);
  grow_history(t.ITERATION_MAX_CHANGE, 1, length);
  grow_history(t.ITERATION_MAX_CHANGE_CELL, 3, length);
  grow_history(t.ITERATION_MAX_CHANGE_CLN, 1, length);
  grow_history(t.ITERATION_MAX_CHANGE_CLN_NODE, 1, length);
  const global_dimensions_record& d = global_dimensions;
  const model_array<double>& previous = sms_controls.HEAD_PREVIOUS_ITERATE;
  double largest = 0.0, signed_change = 0.0;
  int where = 1;
  for (int n = 1; n <= d.NODES; ++n) {
    if (t.ICBUND(n) == 0) continue;
    const double change = t.conc(n, k) - previous(n);
    // With >= the last of equal changes wins. If nothing changed, the last active node is reported
    // with change 0; if no node is active, node 1 is, and the grid counts as converged.
    if (std::fabs(change) >= largest) {
      largest = std::fabs(change);
      signed_change = change;
      where = n;
    }
  }
  t.ITERATION_MAX_CHANGE(iteration) = signed_change;
  // Three entries per pass: pass 2 starts at element 4.
  int* cell = &t.ITERATION_MAX_CHANGE_CELL(3 * (iteration - 1) + 1);
  if (d.UNSTRUCTURED_FLAG == 0) {
    const int per_layer = d.NCOL * d.NROW;
    // Turns a node number into layer, row and column. With 10 columns and 5 rows, node 63 gives 62
    // / 50 + 1 = layer 2, then the remainder 12 gives row 2 and column 3.
    cell[0] = (where - 1) / per_layer + 1;
    cell[1] = ((where - 1) % per_layer) / d.NCOL + 1;
    cell[2] = ((where - 1) % per_layer) % d.NCOL + 1;
  } else {
    cell[0] = where;
    cell[1] = 0;
    cell[2] = 0;
  }
  converged = largest <= t.CICLOSE ? 1 : 0;
  if (global_options.CLN_UNIT == 0) return;
  float cln_largest = 0.0f, cln_change = 0.0f;
  int cln_node = 1;
  for (int j = 1; j <= cln_network.NCLNNDS; ++j) {
    // Network nodes are numbered after the grid's, while the history keeps the network's own
    // number j.
    const int n = d.NODES + j;
    if (global_cell_arrays.IBOUND(n) == 0) continue;
    const float change = to_single(t.conc(n, k) - previous(n));
    if (std::fabs(change) >= cln_largest) {
      cln_largest = std::fabs(change);
      cln_change = change;
      cln_node = j;
    }
  }
  t.ITERATION_MAX_CHANGE_CLN(iteration) = widen(cln_change);
  t.ITERATION_MAX_CHANGE_CLN_NODE(iteration) = cln_node;
  // With CICLOSE 0.0001, a grid change of 0.00005 converges, but a network change of 0.0003 sets
  // the flag back to 0 and asks for another pass.
  if (converged == 1 && !(t.CICLOSE >= widen(cln_largest))) converged = 0;
}

// Leaves ISPCFL alone unless adaptive stepping is on and the period is steady. Otherwise any one
// of three tests asks for output: the step count, the period's end or the next print time.
void BCT_ATS_OUTPUT_FLAG(int time_step, int period) {
  const ats_controls_record& a = ats_controls;
  if (a.ATS_FLAG == 0 || time_discretization.STEADY_STATE_FLAGS(period) != 1) return;
  const time_discretization_record& td = time_discretization;
  // NPSTPS 5 asks for output at steps 5, 10, 15; 0 turns this test off and also avoids a remainder
  // by zero.
  bool output = a.NPSTPS > 0 && time_step % a.NPSTPS == 0;
  // TMINAT serves as the tolerance, since accumulated times seldom equal the period's length
  // exactly.
  if (std::fabs(td.PERTIM - widen(td.PERLEN(period))) < a.TMINAT) output = true;
  if (a.NPTIMES > 0 && td.TOTIM >= print_time(a.NEXT_PRINT_TIME) - a.TMINAT) {
    output = true;
    // Moves on by one print time per call, so the time just served is not asked for again.
    ++ats_controls.NEXT_PRINT_TIME;
  }
  output_control.ISPCFL = output ? a.SAVED_ISPCFL : 0;
}

// The order of the phases matters: old values are saved before anything changes CONC, saturations
// and matrix are ready before the first pass, and budgets wait until every species has its final
// concentrations.
void BCT_SOLVE_TRANSPORT(int first, int& time_step, int& period) {
  (void)first;
  bct_transport_record& t = bct_transport;
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const transport_entries_record& e = transport_entries;
  PRINT_SECTION_TITLE("SOLVING FOR TRANSPORT", " ", iout);
  write_formatted(CONSOLE_UNIT,
                  "(1X,'Solving:  Stress period: ',I5,4X,'Time step: ',I5,4X,"
                  "'Groundwater Transport Eqn.')",
                  {period, time_step});
  check_step_length(time_step, period);
  t.CURRENT_TIME_STEP = time_step;
  t.CURRENT_PERIOD = period;
  const int steady = time_discretization.STEADY_STATE_FLAGS(period) == 1 ? 1 : 0;
  int converged = 0;
  // Done once per step rather than per pass, so that every pass measures storage from the same
  // start-of-step concentrations.
  std::copy(t.CONC.span().begin(), t.CONC.span().end(), t.CONC_OLD.span().begin());
  if (e.dual_porosity_advance && global_options.DPT_FLAG > 0) e.dual_porosity_advance();
  // The run's first transport step, whatever its numbers (a fast-forward
  // start begins later): old saturations from the previous heads, inactive
  // concentrations, initial masses.
  const bool first_step = !t.FIRST_STEP_DONE;
  // Steady periods skip this and leave both saturation arrays as they are.
  if (steady == 0) update_convertible_saturations(first_step);
  if (first_step) {
    for (int k = 1; k <= t.MCOMP; ++k)
      for (int n = 1; n <= d.NEQS; ++n)
        if (t.ICBUND(n) == 0) t.conc(n, k) = widen(t.CINACT);
    if (e.initial_mass) e.initial_mass();
  }
  // Later steps of a steady period reuse the matrix of the period's first.
  if (!(time_step > 1 && steady == 1) || first_step) BCT_BUILD_ADVECTION_DISPERSION_MATRIX();
  t.FIRST_STEP_DONE = true;

  for (int k = 1; k <= t.MCOMP; ++k) {
    int iteration = 1;
    for (;;) {
      // Assembly is repeated in each pass because terms such as cross-dispersion and TVD are
      // formed again from the latest concentrations.
      BCT_ASSEMBLE_SPECIES_SYSTEM(k, period, steady);
      int inner = 0;
      BCT_SOLVE_SPECIES_SYSTEM(iteration, converged, k, time_step, period, inner);
      if (e.dual_porosity_update && global_options.DPT_FLAG > 0) {
        e.dual_porosity_update(period, k);
        BCT_CHECK_IMMOBILE_CONCENTRATIONS(k, iteration, time_step, period);
      }
      // `iteration` is the number of passes made so far: a species that never closes under a limit
      // of 10 leaves the loop at 10, and the report shows 10.
      BCT_CONVERGENCE_CHECK(k, iteration, converged);
      // A species not converged within the limit keeps its last pass.
      if (converged == 1 || iteration >= t.TRANSPORT_ITERATION_LIMIT) break;
      ++iteration;
    }
    // The round-off of the species' mass budget, from the equations of its
    // last pass (the next species assembles over them).
    add_species_step_round_off(k, t.ICBUND.span(), species_column(k), PRESCRIBED_DIAGONAL, DIAGONAL_FREEZE);
    if (e.dual_porosity_round_off && global_options.DPT_FLAG > 0)
      add_species_round_off(k, e.dual_porosity_round_off(k));
    write_pass_report(iteration, time_step, period);
  }
  // ISPCFL must be settled before the budgets and write_output, as both read it to decide what to
  // print or save.
  BCT_ATS_OUTPUT_FLAG(time_step, period);
  for (int k = 1; k <= t.MCOMP; ++k) {
    // Each species books its rows from the start of its own table, so the count begins again at 1.
    t.TRANSPORT_BUDGET_TERM_COUNT = 1;
    if (e.budgets) e.budgets(time_step, period, k, steady);
  }
  write_output(time_step, period);
  if (e.dual_porosity_output && global_options.DPT_FLAG > 0) e.dual_porosity_output(time_step, period);
}

}  // namespace sim
