#pragma once

// The volumetric budget of a time step: the one routine that adds a budget
// row (every budget routine of every package fills its rows through it), the
// budget table printed from the rows, and the time summary closing a step's
// listing.
//
// Rows live in budget_accumulators (model_state.h): cumulative volume in and
// out over the whole run, the step's rate in and out, and a 16-character
// label. The driver sets BUDGET_TERM_COUNT to 1 before the first budget
// routine of each step; the packages add their rows in a fixed order so that
// row r accumulates the same term in every step.

#include <span>
#include <string>
#include <string_view>

namespace sim {

// Fills the next row and advances the row counter: the rates shown for the
// step, and the cumulative volumes grown by the volume rates times DELT (a
// package that shows rounded rates passes either the rounded or the
// unrounded rates as volume rates, as its budget says). A step that would
// need more rows than the table holds stops, naming the label.
void add_budget_row(std::string_view label, double rate_in, double rate_out,
                    double volume_rate_in, double volume_rate_out);
// The same with the shown rates as the volume rates.
inline void add_budget_row(std::string_view label, double rate_in, double rate_out) {
  add_budget_row(label, rate_in, rate_out, rate_in, rate_out);
}
// The volume form, for a package that forms the step's volumes itself (the
// no-delay interbeds): the cumulative volumes grow by the volumes given.
void add_budget_row_volumes(std::string_view label, double rate_in, double rate_out,
                            double volume_in, double volume_out);

// The 17-character text of a budget value: 1P E17.4 when the value is not 0
// and lies at or above 9.99999E11 or below 0.1, else F17.4 (thresholds as
// single-precision values).
std::string budget_value_text(double value);
// The same for an IN - OUT difference (a single-precision value): the test
// is made on its absolute value, with 9.99999E10 as the upper threshold.
std::string budget_difference_text(float difference);

// The two percent discrepancies a budget table printed (cumulative volumes
// and rates of the step), as printed (single precision), with the two IN -
// OUT differences they come from; `printed` is false when no table was
// written (fewer than one row).
struct budget_table_percents {
  double cumulative = 0.0;
  double rate = 0.0;
  double cumulative_difference = 0.0;
  double rate_difference = 0.0;
  bool printed = false;
};

// The size below which a budget's IN - OUT is round-off: for the cumulative
// volumes and for the step's rates.
struct budget_resolution {
  double volume = 0.0;
  double rate = 0.0;
};

// The name of the model's volumetric budget in stops and warnings.
inline constexpr std::string_view VOLUMETRIC_BUDGET_NAME = "VOLUMETRIC BUDGET";

// Prints rows 1 .. row_count - 1 as the volumetric budget table on `unit`;
// nothing when row_count < 2. `values` holds 4 doubles per row as in
// BUDGET_TERMS, `labels` one label per row. Every figure of the table (each
// row's four values, the differences and the two percent discrepancies) is
// checked before the first line is written: one that is not finite stops the
// run, naming `budget` (the caller's name for the budget, e.g. "MASS BUDGET
// OF SPECIES 2"), the row, the period and the step. The two percents are
// handed back for the caller to note (figures.h, note_percent_discrepancy)
// under the same name.
budget_table_percents BAS_WRITE_BUDGET_TABLE(int row_count, std::span<const std::string> labels,
                                             std::span<const double> values, int time_step, int stress_period,
                                             int unit, std::string_view budget = VOLUMETRIC_BUDGET_NAME);
// The table as BAS_WRITE_BUDGET_TABLE writes it, its two percents noted
// under `budget` for the end-of-run warning (figures.h), each with its
// difference and the resolution of its column (none given: judged by the
// percent alone).
void write_noted_budget_table(int row_count, std::span<const std::string> labels, std::span<const double> values,
                              int time_step, int stress_period, int unit, std::string_view budget,
                              const budget_resolution& resolution = {});
// The table of budget_accumulators; its two percents are noted as the
// "VOLUMETRIC BUDGET", with the model's flow resolution.
void write_model_budget_table(int time_step, int stress_period, int unit);

// The size below which the volumetric budget's IN - OUT is round-off: the
// water that a change of the heads by what they can resolve amounts to over
// the area of every active or fixed-head grid node (cumulative volumes), and
// that over the step's length (rates). A head is resolved to the solver's
// head closure HCLOSE, and never finer than one digit of its single-precision
// value (the heads written are single precision). A model at rest, or one
// whose only flow is far below what its heads can show, prints percents of
// round-off, which say nothing of the input; a larger difference is judged
// by its percent as printed.
budget_resolution model_flow_resolution();

// The time summary of a step: the step length, the period time and the total
// time in seconds, minutes, hours, days and years by the model's time unit
// (1 seconds .. 5 years), or in model units when the unit is undefined.
void BAS_WRITE_TIME_SUMMARY(int time_step, int stress_period, double step_length,
                            double period_time, double total_time, int time_unit, int unit);

}  // namespace sim
