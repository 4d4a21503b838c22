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
  double cumulative_totals = 0.0;  // |total in| + |total out| of the cumulative volumes
  double rate_totals = 0.0;        // the same of the step's rates
  bool printed = false;
};

// The size below which a budget's IN - OUT is round-off: for the cumulative
// volumes and for the step's rates.
struct budget_resolution {
  double volume = 0.0;
  double rate = 0.0;
  // A step whose figures are resolved to `step_rate`: the rate of the step,
  // and the volume of the step's length added to the cumulative one.
  void add_step(double step_rate, double step_length) {
    rate = step_rate;
    volume += step_rate * step_length;
  }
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
// "VOLUMETRIC BUDGET", with the model's flow resolution (below).
void write_model_budget_table(int time_step, int stress_period, int unit);

// ---- round-off of the budgets ------------------------------------------------
//
// A budget's IN - OUT is judged against the round-off of the arithmetic that
// forms the figures summed into it, never against a solver's closure (a
// closure loose enough to leave a real error would widen its own
// tolerance), nor against a model-wide size. A budget's IN - OUT is what
// the equations of its step leave unbalanced: what a tighter closure or more
// passes would remove is real. What no closure can remove is the
// resolution of the products the equations and the budget are formed from,
// each at its own operands and in the precision it is held and combined in:
// - heads and concentrations are double precision, and so is every product
//   of a coefficient and a head or concentration that the equations and the
//   budgets share: one double-precision digit (DOUBLE_PRECISION_DIGIT) of
//   |coefficient| x |its own node's value| for each entry of a row, and of
//   the row's right-hand side, which holds the products with given levels
//   and the storage's old values;
// - a package that forms a term in single precision where its equation and
//   its budget do not round alike adds the roundings it really made, each
//   the single-precision value less the double one it came from (at hand in
//   the same routine: a product of two single-precision values is exact in
//   double), times the operand it multiplies (add_flow_round_off,
//   add_species_round_off); a bound (SINGLE_PRECISION_ROUNDING, half a
//   digit, of the magnitude rounded) stands only for a rounding whose double
//   value is not at hand. The term's own rounding to single precision is
//   one of the table's figures (below);
// - a dual-domain node's immobile equation is folded into its mobile row:
//   the products folded (of the size of the transfer coefficient) join at
//   double precision, though the folded diagonal is small;
// - a lake's volumes are single precision: the rounding of each volume its
//   change is the difference of;
// - the table's own figures are single precision: one digit of its totals.

// The size of the model's heads: the largest magnitude among the starting
// heads and the tops and bottoms of every node that takes part (IBOUND not
// 0), and the levels added by widen_model_head_scale(); 0 before the first.
// Sizes checks of input products, not the budgets.
double model_head_scale();
// Widens the size of the heads to `level` (a stage read as input).
void widen_model_head_scale(double level);

// At the start of a run, once its input is read: the size of the heads from
// the grid's arrays, the flow resolution cleared, room for `species`
// transport species and `lakes` lakes (all resolutions 0).
void start_budget_round_off(int species, int lakes);

// The flow budget of an accepted time step, from the equations assembled for
// its last outer iteration (MATRIX_COEFFICIENTS, RIGHT_HAND_SIDE; called
// before anything reuses them) and the step's heads (HNEW): for every active
// node, one double-precision digit of the magnitudes of its row's products
// (each coefficient times the head of its column's node, and the right-hand
// side); added to the cumulative resolution over DELT. One pass over the
// matrix, nothing allocated. Sets the step's rate: the packages' own
// single-precision terms are added after it.
void add_flow_step_round_off();
// A package's budget term formed with roundings its equation does not
// share (a term formed in single precision: the roundings it made, each
// known beside the double value it came from): `rate` joins the step's rate
// and, over DELT, the cumulative volume.
void add_flow_round_off(double rate);
// The resolution of the volumetric budget so far.
budget_resolution model_flow_resolution();

// The mass budget of species `species` after its transport step, from its
// assembled equations (MATRIX_COEFFICIENTS, RIGHT_HAND_SIDE) and its
// concentrations `values`: every row whose code in `transport_codes` is not
// 0 carries one double-precision digit of its products, as the flow's rows
// do; a row whose diagonal magnitude is at least `held_diagonal` is held at
// a prescribed value and carries its products with its neighbours only (the
// package holding it adds the round-off of the equation it kept); rows
// frozen with a diagonal of `frozen_diagonal` carry no term. Sets the step's
// rate.
void add_species_step_round_off(int species, std::span<const int> transport_codes, std::span<const double> values,
                                double held_diagonal, double frozen_diagonal);
// A mass term of species `species` formed with roundings its equation does
// not share, of `rate` in all (a mass rate): as add_flow_round_off. A
// rounding whose size is known (a value kept in single precision beside the
// double it came from) is given as it is, not as its bound.
void add_species_round_off(int species, double rate);
// The resolution of the mass budget of species `species` so far.
budget_resolution species_resolution(int species);

// The seepage of lake `lake` in a time step, formed in double precision
// from products (conductance x stage, conductance x head) whose magnitudes
// sum to `products` (a rate): kept until the lake's step is closed.
void add_lake_seepage_round_off(int lake, double products);
// Closes the water budget of lake `lake` for the step: its seepage's
// round-off over the step, and the single-precision rounding of each volume
// its change is formed from (`volume` at the end of the step, and
// `start_volume` or, for the cumulative change, `initial_volume`).
void add_lake_step_round_off(int lake, double volume, double start_volume, double initial_volume);
// The lake's resolution: `volume` since the start, `rate` the step's volume.
budget_resolution lake_resolution(int lake);

// The line that reports a time step that did not converge: 11 blanks,
// "****FAILED TO CONVERGE IN TIME STEP", the step (3 columns), " OF STRESS
// PERIOD ", the period (4 columns), "****".
std::string failed_to_converge_line(int time_step, int stress_period);

// The time summary of a step: the step length, the period time and the total
// time in seconds, minutes, hours, days and years by the model's time unit
// (1 seconds .. 5 years), or in model units when the unit is undefined.
void BAS_WRITE_TIME_SUMMARY(int time_step, int stress_period, double step_length,
                            double period_time, double total_time, int time_unit, int unit);

}  // namespace sim
