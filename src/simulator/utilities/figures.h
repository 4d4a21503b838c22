#pragma once

// Figures the simulator writes as results: budget tables, lake and stream
// summaries, gage lines, saved arrays and cell-by-cell records.
//
// A figure that is no longer a finite number (an overflow of an absurd input
// value, a NaN carried from one) must never reach a result file, where it
// would read as a result: every writer passes its figures through
// require_finite_figure() before it writes them, and the run stops naming
// the package, the figure, the period and the step.
//
// The percent discrepancies the list file shows are noted as they are
// printed; at the end of the run the driver says in one warning when the
// largest of them exceeds 1 % in magnitude (a budget that does not close
// points to input or a solution that cannot be trusted). A percent of two
// figures that are themselves round-off says nothing: a budget that knows
// the size below which its IN - OUT is round-off passes it, and a
// difference not above that size is not noted, whatever percent it makes.
// That size is the round-off of the arithmetic that forms the figures summed
// into the budget, each product at its own operands and in the precision it
// is formed in (budget_table.h), never a solver's closure.

#include <span>
#include <string>
#include <string_view>

#include "simulator/utilities/single_precision.h"

namespace sim {

// Stops unless `value` is finite: "NON-FINITE RESULT: <package> <figure> IS
// NaN IN STRESS PERIOD 2, TIME STEP 3; NOTHING THAT IS NOT A FINITE NUMBER
// IS WRITTEN AS A RESULT" ("... IS NaN AT INPUT; ..." for a period below 1:
// a figure formed while the input is read). One comparison when the value is
// finite.
void require_finite_figure(std::string_view package, std::string_view figure, double value, int period,
                           int step);
// The same for every value of an array; the stop names the first that is
// not finite by its position (1-based) after `figure`, as "<figure> 17".
void require_finite_figures(std::string_view package, std::string_view figure, std::span<const float> values,
                            int period, int step);
void require_finite_figures(std::string_view package, std::string_view figure, std::span<const double> values,
                            int period, int step);

// While one lives, the figures formed are those of a time step that did not
// converge (its budgets and output are still written). A figure that is not
// finite is then no surprise, and its stop says first what went wrong: the
// list file gets `list_notice` (the failure line of the step's output, ""
// where that output has written it already), the console `console_notice`
// (the run's closing line for a failure), and the stop's text adds ", WHICH
// DID NOT CONVERGE" to the step it names.
class unconverged_step_scope {
 public:
  unconverged_step_scope(std::string list_notice, std::string console_notice);
  ~unconverged_step_scope();
  unconverged_step_scope(const unconverged_step_scope&) = delete;
  unconverged_step_scope& operator=(const unconverged_step_scope&) = delete;

  // Writes the notices (once).
  void announce();

 private:
  std::string list_notice_;
  std::string console_notice_;
  bool announced_ = false;
  unconverged_step_scope* previous_;
};

// True when every value is finite: one pass without branches, for writers
// that name a failing figure in their own words.
bool all_figures_finite(std::span<const float> values);
bool all_figures_finite(std::span<const double> values);

// ---- percent discrepancies ---------------------------------------------------

// The largest percent discrepancy (in magnitude) noted since the last
// forget: its value, the budget it belongs to ("VOLUMETRIC BUDGET", "MASS
// BUDGET OF SPECIES 2", "BUDGET OF LAKE 1") and where it was printed.
struct budget_discrepancy {
  double percent = 0.0;
  std::string budget;  // "" when none was noted
  int period = 0;
  int step = 0;
};

// The magnitude above which a budget is said not to close.
inline constexpr double DISCREPANCY_WARNING_PERCENT = 1.0;

// Notes a percent discrepancy as printed in the list file.
void note_percent_discrepancy(std::string_view budget, double percent, int period, int step);
// The same for a budget whose IN - OUT is `difference` and whose figures are
// round-off up to `resolution` (>= 0): noted only when the difference's
// magnitude exceeds the resolution.
void note_percent_discrepancy(std::string_view budget, double percent, double difference, double resolution,
                              int period, int step);
budget_discrepancy largest_percent_discrepancy();

// At the start of a run (and by tests).
void forget_percent_discrepancies();
// The warning for the largest discrepancy when its magnitude exceeds
// DISCREPANCY_WARNING_PERCENT, else "": " WARNING: THE VOLUMETRIC BUDGET DOES
// NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -200.00 IN STRESS PERIOD 2,
// TIME STEP 1 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED --
// CHECK THE INPUT". The percent is written as the list file writes it
// (F15.2).
std::string discrepancy_warning();

}  // namespace sim
