// Hand-over of one assembled linear system to the linear solver, and the
// change tables printed at the end of a time step.

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/elapsed_time.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// The moment each timed phase of the XMD solve started (kept between calls).
calendar_values SOLVER_TIMER_START{};

// With IPRSMS 2: the phase's name and its elapsed time, then a new start.
void report_phase(int list_unit, const char* phase) {
  if (sms_controls.IPRSMS != 2) return;
  write_list(list_unit, {phase});
  PRINT_ELAPSED_TIME(list_unit, SOLVER_TIMER_START, 1);
  SOLVER_TIMER_START = read_calendar_clock();
}

// XMD: factor (when asked), then accelerate. Every XMD routine reads the
// matrix through the preprocessing's private copy of JA, so the values are
// first gathered into that copy's order; the model's arrays keep theirs.
void xmd_linear_solve(int list_unit, std::span<const double> A, std::span<double> x, std::span<double> b,
                      double HICLOSE, int NEQS, int NJA, int new_factorisation, int& inner_iterations) {
  xmd_options_record& o = xmd_options;
  const auto& ia = global_connectivity.IA;
  const auto& ja = xmd_factor_storage.REGROUPED_JA;
  if (sms_controls.IPRSMS == 2) SOLVER_TIMER_START = read_calendar_clock();
  const std::span<const double> a = xmd_gather_matrix(A);
  if (new_factorisation != 0) {
    if (o.IDROPTOL == 0 || o.FACTOR_STRUCTURE_DONE) {
      xmdnfctr(a, b, ia.span(), ja.span(), NJA, NEQS, o.XMD_ERROR_FLAG);
    } else {
      // Errors stop inside; the structure counts as built only when it was.
      xmdprecd(a, b, o.EPSRN, ia.span(), ja.span(), NJA, NEQS, o.LEVEL, o.XMD_ERROR_FLAG);
      o.FACTOR_STRUCTURE_DONE = true;
    }
  }
  report_phase(list_unit, "timing preconditioner");
  int iterations = sms_controls.ITER1;  // a copy: the limit in, the count out
  xmdsolv(a, b, x, HICLOSE, o.RRCTOL, ia.span(), ja.span(), NJA, NEQS, o.NORTH, iterations, o.IACL,
          o.XMD_ERROR_FLAG);
  inner_iterations = iterations;
  report_phase(list_unit, "timing accelerator");
}

// Where a linear solve stands, for the trailer of a stop inside it.
struct solve_place {
  int KITER, KSTP, KPER;
  bool transport;  // the transport equations of a species, not the flow's
};

// " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION 3 OF TIME STEP 1, STRESS
// PERIOD 1; THE LINEAR SOLVER'S SETTINGS ARE AT LINE 2 OF FILE "m.sms" (UNIT
// 16)": a solver that breaks down owes it to the system and to the settings
// it was given, not to the line read last.
std::string solution_stop_trailer(const void* context) {
  const solve_place& at = *static_cast<const solve_place*>(context);
  const sms_controls_record& s = sms_controls;
  std::string text = at.transport ? " THE LINEAR SOLUTION OF THE TRANSPORT EQUATIONS STOPPED IN PASS "
                                  : " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION ";
  text += std::to_string(at.KITER) + " OF TIME STEP " + std::to_string(at.KSTP) + ", STRESS PERIOD " +
          std::to_string(at.KPER);
  const read_position& origin = s.SOLVER_SETTINGS_ORIGIN;
  if (origin.file.empty()) return text;
  if (!s.SOLVER_PRESET.empty())
    return text + "; THE LINEAR SOLVER'S SETTINGS ARE THOSE OF THE PRESET " + s.SOLVER_PRESET + " AT " +
           read_position_text(origin);
  return text + "; THE LINEAR SOLVER'S SETTINGS ARE AT " + read_position_text(origin);
}

}  // namespace

void SMS_LINEAR_SOLVE(int list_unit, int KITER, int& convergence_flag, int KSTP, int KPER,
                      std::span<double> A, std::span<double> x, std::span<double> b,
                      std::span<const int> IBOUND, double HICLOSE, int NEQS, int NJA,
                      int new_factorisation, int& inner_iterations) {
  (void)IBOUND;
  const solve_place place{KITER, KSTP, KPER, x.data() != global_cell_arrays.HNEW.data()};
  const stop_trailer_scope stop_place(solution_stop_trailer, &place, stop_cause::run);
  const auto neqs = static_cast<std::size_t>(NEQS);
  const auto nja = static_cast<std::size_t>(NJA);
  if (sms_controls.LINMETH == 1) {
    xmd_linear_solve(list_unit, A.first(nja), x.first(neqs), b.first(neqs), HICLOSE, NEQS, NJA,
                     new_factorisation, inner_iterations);
    return;
  }
  inner_iterations = 0;
  if (sms_controls.LINMETH != 2) return;  // LINMETH 4: no solver, the heads stay
  const auto& c = global_connectivity;
  PCGU_SOLVE(A.first(nja), b.first(neqs), x.first(neqs), c.IA.span(), c.JA.span(), convergence_flag,
             inner_iterations, list_unit);
}

namespace {

const std::string& dashes(std::size_t n) {
  static const std::string d132(132, '-'), d138(138, '-');
  return n == 132 ? d132 : d138;
}

// Rows of (change, node) pairs, five iterations to a line.
void write_change_node_rows(int list_unit, std::span<const double> changes,
                            std::span<const int> nodes, int stride, int n) {
  std::vector<format_item> items;
  items.reserve(static_cast<std::size_t>(2 * (n > 0 ? n : 0)));
  for (int k = 0; k < n; ++k) {
    items.emplace_back(changes[static_cast<std::size_t>(k)]);
    items.emplace_back(nodes[static_cast<std::size_t>(stride * k)]);
  }
  if (!items.empty()) write_formatted(list_unit, cached_format("(1X,5(G13.5,', ',I10))"), items);
}

}  // namespace

void SMS_PRINT_CHANGE_SUMMARY(std::span<const double> changes, std::span<const int> locations,
                              int n, int list_unit, int unstructured_flag) {
  write_formatted(list_unit, "(/,1X,'TOTAL OF ',I7,'OUTER ITERATIONS')", {n});
  write_record(list_unit, "  MAXIMUM CHANGE FOR EACH ITERATION:");
  if (unstructured_flag == 1) {
    write_formatted(list_unit, "(1X,5('  MAX. CHANGE        NODE'))", {});
    write_record(list_unit, " " + dashes(132));
    write_change_node_rows(list_unit, changes, locations, 3, n);
    return;
  }
  write_formatted(list_unit, "(1X,5(' MAX. CHANGE   LAYER,  ROW,  COL'))", {});
  write_record(list_unit, " " + dashes(138));
  std::vector<format_item> items;
  items.reserve(static_cast<std::size_t>(4 * (n > 0 ? n : 0)));
  for (int k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>(k);
    items.emplace_back(changes[at]);
    for (std::size_t i = 0; i < 3; ++i) items.emplace_back(locations[3 * at + i]);
  }
  if (!items.empty())
    write_formatted(list_unit, cached_format("(1X,5(G12.4,' (',I5,',',I5,',',I5,')'))"), items);
}

void SMS_PRINT_CLN_CHANGE_SUMMARY(int n, int list_unit, std::span<const double> changes,
                                  std::span<const int> nodes, int network_present) {
  if (network_present == 0) return;
  write_record(list_unit, "");
  write_record(list_unit, "  MAXIMUM CHANGE FOR CLN NODE AT EACH ITERATION:");
  write_formatted(list_unit, "(1X,5('  MAX. CHANGE    CLN-CELL'))", {});
  write_record(list_unit, " " + dashes(132));
  write_change_node_rows(list_unit, changes, nodes, 1, n);
}

}  // namespace sim
