/*
 * Keeps non-finite numbers out of the results and remembers the worst budget discrepancy of a run.
 * The checks return quietly for finite values; otherwise they build a message with the package,
 * figure and time step and stop the run. If an unconverged-step scope is active on the thread, its
 * notices are written before that stop. Separately, discrepancies are noted one by one, only the
 * largest is kept, and the closing warning is formed from it until the record is cleared.
 */
#include "simulator/utilities/figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>

#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// The step whose figures are formed, when it did not converge.
thread_local unconverged_step_scope* unconverged_step = nullptr;

// A period below 1 marks a figure from the input, which gets neither the notices nor the
// convergence wording, even inside a scope.
[[noreturn]] void stop_non_finite_figure(std::string_view package, const std::string& figure, double value,
                                         int period, int step) {
  std::string when = period < 1 ? std::string(" AT INPUT")
                                : " IN STRESS PERIOD " + std::to_string(period) + ", TIME STEP " +
                                      std::to_string(step);
  if (period >= 1 && unconverged_step != nullptr) {
    unconverged_step->announce();
    when += ", WHICH DID NOT CONVERGE";
  }
  // A figure of the run (not of the input) owes nothing to the line read last.
  std::optional<stop_trailer_scope> computed;
  // Held in an optional at function level so that the trailer is still in force when the stop
  // below runs; a scope declared inside the if would end too early.
  if (period >= 1) computed.emplace(COMPUTED_FIGURE_TRAILER);
  STOP_WITH_MESSAGE("NON-FINITE RESULT: " + std::string(package) + " " + figure + " IS " + value_text(value) +
                    when + "; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
}

template <class T>
bool finite_values(std::span<const T> values) {
  // x - x is 0 for every finite x and NaN otherwise.
  T sum = 0;
  // An infinity also gives NaN here, and a NaN term keeps the sum NaN to the end, so the
  // comparison with 0 fails. This relies on IEEE arithmetic; compiler options that assume finite
  // math would defeat it.
  for (const T v : values) sum += v - v;
  return sum == 0;
}

// The branch-free pass settles the usual case; only after it fails does a second scan look for the
// first bad element, whose index 4 is reported as 5.
template <class T>
void require_finite_values(std::string_view package, std::string_view figure, std::span<const T> values,
                           int period, int step) {
  if (finite_values(values)) return;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]))
      stop_non_finite_figure(package, std::string(figure) + " " + std::to_string(i + 1), values[i], period,
                             step);
}

budget_discrepancy largest;

}  // namespace

// The scope in force before is remembered and put back by the destructor, so scopes may nest but
// must end in reverse order of their creation.
unconverged_step_scope::unconverged_step_scope(std::string list_notice, std::string console_notice)
    : list_notice_(std::move(list_notice)), console_notice_(std::move(console_notice)), previous_(unconverged_step) {
  unconverged_step = this;
}

unconverged_step_scope::~unconverged_step_scope() { unconverged_step = previous_; }

void unconverged_step_scope::announce() {
  if (announced_) return;
  // Set before anything is written, so a further call made while the notices go out returns at
  // once.
  announced_ = true;
  const int list = list_unit();
  // The list notice needs text and an open list unit, while the console notice is written
  // regardless.
  if (!list_notice_.empty() && list > 0 && unit_is_open(list)) {
    write_report_record(list, " ");
    write_report_record(list, list_notice_);
  }
  write_report_record(CONSOLE_UNIT, console_notice_);
}

void require_finite_figure(std::string_view package, std::string_view figure, double value, int period,
                           int step) {
  if (std::isfinite(value)) return;
  stop_non_finite_figure(package, std::string(figure), value, period, step);
}

void require_finite_figures(std::string_view package, std::string_view figure, std::span<const float> values,
                            int period, int step) {
  require_finite_values(package, figure, values, period, step);
}

void require_finite_figures(std::string_view package, std::string_view figure, std::span<const double> values,
                            int period, int step) {
  require_finite_values(package, figure, values, period, step);
}

bool all_figures_finite(std::span<const float> values) { return finite_values(values); }
bool all_figures_finite(std::span<const double> values) { return finite_values(values); }

// The budget name must not be empty, since an empty name means that nothing has been noted yet.
// The first call is stored whatever its percent; later ones must be strictly larger in magnitude,
// so -3 followed by 3 keeps -3 with its period and step.
void note_percent_discrepancy(std::string_view budget, double percent, int period, int step) {
  if (!largest.budget.empty() && !(std::fabs(percent) > std::fabs(largest.percent))) return;
  largest = {percent, std::string(budget), period, step};
}

// With a resolution of 0.01, a difference of 0.001 is dropped even if it makes 200 percent.
void note_percent_discrepancy(std::string_view budget, double percent, double difference, double resolution,
                              int period, int step) {
  // A difference that is not a number is noted: it can be no round-off.
  if (std::fabs(difference) <= resolution) return;
  note_percent_discrepancy(budget, percent, period, step);
}

budget_discrepancy largest_percent_discrepancy() { return largest; }

void forget_percent_discrepancies() { largest = {}; }

std::string discrepancy_warning() {
  if (largest.budget.empty()) return {};
  // The figure as the list file shows it (F15.2): 1.004 shows as 1.00 and
  // is no warning; a figure too wide for its field shows as asterisks.
  const std::string shown = trimmed(edit_fixed(largest.percent, 15, 2));
  const bool too_wide = shown.find('*') != std::string::npos;
  // The test reads back the rounded text, so the warning agrees with the printed figure: 1.006
  // shows as 1.01 and warns. Asterisks cannot be read back as a number, so a figure too wide for
  // the field warns without the test and is given by its value instead.
  if (!too_wide && !(std::fabs(std::strtod(shown.c_str(), nullptr)) > DISCREPANCY_WARNING_PERCENT)) return {};
  return " WARNING: THE " + largest.budget + " DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED " +
         (too_wide ? value_text(largest.percent) : shown) + " IN STRESS PERIOD " + std::to_string(largest.period) +
         ", TIME STEP " + std::to_string(largest.step) +
         " (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT";
}

}  // namespace sim
