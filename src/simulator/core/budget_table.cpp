// Budget rows, the volumetric budget table and the time summary.

#include "simulator/core/budget_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// Thresholds of the value texts, single-precision values widened.
constexpr double VALUE_UPPER = widen(9.99999e11f);
// Ten times smaller than VALUE_UPPER because a difference can be negative: in a field of 17 with 4
// decimals, 12 digits before the point fill the field, so 11 digits leave one column for the minus
// sign.
constexpr double DIFFERENCE_UPPER = widen(9.99999e10f);
// Below this a fixed text with 4 decimals would keep fewer than four significant digits, so small
// values switch to the exponent form.
constexpr double VALUE_LOWER = widen(0.1f);

std::string value_text(double value, double upper, double tested) {
  if (tested != 0.0 && (tested >= upper || tested < VALUE_LOWER)) return edit_exponent(value, 17, 4, 1);
  return edit_fixed(value, 17, 4);
}

std::string repeat(std::size_t n, char c) { return std::string(n, c); }

void write(int unit, const std::string& text) { write_record(unit, text); }

// One row line: 4 blanks, label, " =", value, 6 blanks, label, " =", value.
void row_line(int unit, const std::string& label, double left, double right) {
  write(unit, "    " + label + " =" + budget_value_text(left) + "      " + label + " =" +
                  budget_value_text(right));
}

// The percent discrepancy of a difference and an average, both singles.
float percent_discrepancy(float difference, float average) {
  // A zero average gives 0 instead of a division by zero, also when the difference is not zero (in
  // 5, out -5). Otherwise in 102 and out 98 give a difference of 4, an average of 100 and 4
  // percent.
  if (average == 0.0f) return 0.0f;
  return to_single(100.0 * widen(difference) / widen(average));
}

}  // namespace

// The rates shown in the table and the rates that build the volumes are separate arguments, so a
// package can print one and accumulate another. The volume is the second pair times the current
// step length, so DELT must already be that of the step being booked.
void add_budget_row(std::string_view label, double rate_in, double rate_out,
                    double volume_rate_in, double volume_rate_out) {
  add_budget_row_volumes(label, rate_in, rate_out, volume_rate_in * time_discretization.DELT,
                         volume_rate_out * time_discretization.DELT);
}

// BUDGET_TERM_COUNT is the 1-based number of the next free row, and the row is found by that count
// alone, not by its label. Packages must therefore add their rows in the same order every step, or
// the volumes of one term would accumulate in the row of another.
void add_budget_row_volumes(std::string_view label, double rate_in, double rate_out,
                            double volume_in, double volume_out) {
  auto& table = budget_accumulators;
  const int row = table.BUDGET_TERM_COUNT;
  // Checked before the arrays are touched: row 0 or a row past BUDGET_ROW_COUNT would index
  // outside BUDGET_TERMS and BUDGET_LABELS.
  if (row < 1 || row > BUDGET_ROW_COUNT) {
    const std::string message = "BUDGET TABLE IS FULL: NO ROW " + std::to_string(row) + " FOR \"" +
                                std::string(label) + "\" (AT MOST " +
                                std::to_string(BUDGET_ROW_COUNT) + " ROWS)";
    // The list file may not be connected yet; the message then goes out through the stop alone.
    if (global_dimensions.LIST_UNIT > 0 && unit_is_open(global_dimensions.LIST_UNIT))
      write_record(global_dimensions.LIST_UNIT, " " + message);
    STOP_WITH_MESSAGE(message);
  }
  double* r = table.BUDGET_TERMS[row - 1];
  // Columns 0 and 1 accumulate volumes over the run, while columns 2 and 3 are overwritten, since
  // they hold the rates of this step only.
  r[0] += volume_in;
  r[1] += volume_out;
  r[2] = rate_in;
  r[3] = rate_out;
  std::string& text = table.BUDGET_LABELS[row - 1];
  text.assign(label.data(), label.size());  // keeps the row's storage: no allocation
  // Pads a short label with blanks and cuts a long one, so that the columns of the table line up.
  text.resize(16, ' ');
  table.BUDGET_TERM_COUNT = row + 1;
}

std::string budget_value_text(double value) { return value_text(value, VALUE_UPPER, value); }

std::string budget_difference_text(float difference) {
  const double value = widen(difference);
  return value_text(value, DIFFERENCE_UPPER, std::fabs(value));
}

// `row_count` is the next free row, one more than the rows filled, as BUDGET_TERM_COUNT stands
// after the last package. `values` holds four figures a row: volume in, volume out, rate in, rate
// out.
budget_table_percents BAS_WRITE_BUDGET_TABLE(int row_count, std::span<const std::string> labels,
                                             std::span<const double> values, int time_step, int stress_period,
                                             int unit, std::string_view budget) {
  // No row was filled, so nothing is written and the caller gets the default result.
  if (row_count < 2) return {};
  const int rows = row_count - 1;
  const auto value = [&](int row, int column) {
    // Rows count from 1 and columns from 0: the rate in (column 2) of row 3 is element 4 * 2 + 2 =
    // 10.
    return values[static_cast<std::size_t>(4 * (row - 1) + column)];
  };
  const auto label = [&](int row) {
    std::string text = labels[static_cast<std::size_t>(row - 1)];
    text.resize(16, ' ');
    return text;
  };
  double total_volume_in = 0.0, total_volume_out = 0.0, total_rate_in = 0.0, total_rate_out = 0.0;
  for (int r = 1; r <= rows; ++r) {
    total_volume_in += value(r, 0);
    total_volume_out += value(r, 1);
    total_rate_in += value(r, 2);
    total_rate_out += value(r, 3);
  }
  // The subtraction is done in double precision and only its result is rounded. Singles near 1e9
  // lie 64 apart, so rounding the totals first would lose a difference of 1.
  const float volume_difference = to_single(total_volume_in - total_volume_out);
  const float rate_difference = to_single(total_rate_in - total_rate_out);
  // Half the sum of in and out is the base of the percent, so the result does not depend on which
  // of the two is larger.
  const float volume_average = to_single((total_volume_in + total_volume_out) * 0.5);
  const float rate_average = to_single((total_rate_in + total_rate_out) * 0.5);
  const float volume_percent = percent_discrepancy(volume_difference, volume_average);
  const float rate_percent = percent_discrepancy(rate_difference, rate_average);

  // Every figure is checked before the first line is written: a table with a
  // term that is not finite would read as a result.
  if (!all_figures_finite(values.first(static_cast<std::size_t>(4 * rows))) ||
      !all_figures_finite(std::span<const float>(
          std::array<float, 6>{volume_difference, rate_difference, volume_average, rate_average, volume_percent,
                               rate_percent}))) {
    static constexpr const char* columns[4] = {"CUMULATIVE IN", "CUMULATIVE OUT", "RATE IN", "RATE OUT"};
    // Reached only when some figure is not finite; the loop finds which one. The rows come before
    // the differences and averages derived from them, so the term at the origin is named rather
    // than a total it spoiled.
    for (int r = 1; r <= rows; ++r)
      for (int c = 0; c < 4; ++c)
        require_finite_figure(budget, trimmed(label(r)) + " " + columns[c], value(r, c), stress_period, time_step);
    require_finite_figure(budget, "CUMULATIVE IN - OUT", volume_difference, stress_period, time_step);
    require_finite_figure(budget, "RATE IN - OUT", rate_difference, stress_period, time_step);
    require_finite_figure(budget, "CUMULATIVE PERCENT DISCREPANCY", volume_percent, stress_period, time_step);
    require_finite_figure(budget, "RATE PERCENT DISCREPANCY", rate_percent, stress_period, time_step);
    // The averages overflow only where the differences or the totals do.
    require_finite_figure(budget, "CUMULATIVE AVERAGE", volume_average, stress_period, time_step);
    require_finite_figure(budget, "RATE AVERAGE", rate_average, stress_period, time_step);
  }

  write(unit, "1");
  write(unit, "  VOLUMETRIC BUDGET FOR ENTIRE MODEL AT END OF TIME STEP" +
                  edit_integer(time_step, 8) + " IN STRESS PERIOD" + edit_integer(stress_period, 8));
  write(unit, "  " + repeat(87, '-'));
  write(unit, " ");
  write(unit, "     CUMULATIVE VOLUMES      L**3       RATES FOR THIS TIME STEP      L**3/T");
  write(unit, "     " + repeat(18, '-') + repeat(17, ' ') + repeat(24, '-'));
  write(unit, "");
  write(unit, repeat(11, ' ') + "IN:" + repeat(38, ' ') + "IN:");
  write(unit, repeat(11, ' ') + "---" + repeat(38, ' ') + "---");
  for (int r = 1; r <= rows; ++r) row_line(unit, label(r), value(r, 0), value(r, 2));
  write(unit, " ");
  write(unit, repeat(12, ' ') + "TOTAL IN =" + budget_value_text(total_volume_in) + repeat(14, ' ') +
                  "TOTAL IN =" + budget_value_text(total_rate_in));
  write(unit, " ");
  write(unit, repeat(10, ' ') + "OUT:" + repeat(37, ' ') + "OUT:");
  write(unit, repeat(10, ' ') + "----" + repeat(37, ' ') + "----");
  for (int r = 1; r <= rows; ++r) row_line(unit, label(r), value(r, 1), value(r, 3));
  write(unit, " ");
  write(unit, repeat(11, ' ') + "TOTAL OUT =" + budget_value_text(total_volume_out) +
                  repeat(13, ' ') + "TOTAL OUT =" + budget_value_text(total_rate_out));
  write(unit, " ");
  write(unit, repeat(12, ' ') + "IN - OUT =" + budget_difference_text(volume_difference) +
                  repeat(14, ' ') + "IN - OUT =" + budget_difference_text(rate_difference));
  write(unit, " ");
  write(unit, " PERCENT DISCREPANCY =" + edit_fixed(widen(volume_percent), 15, 2) +
                  "     PERCENT DISCREPANCY =" + edit_fixed(widen(rate_percent), 15, 2));
  write(unit, "");
  write(unit, "");
  write(unit, "");
  // The percents and differences are the rounded singles that were printed. The two totals add
  // magnitudes of in and out in double precision and serve write_noted_budget_table as the scale
  // of its rounding allowance; the last field marks the table as written.
  return {widen(volume_percent),
          widen(rate_percent),
          widen(volume_difference),
          widen(rate_difference),
          std::fabs(total_volume_in) + std::fabs(total_volume_out),
          std::fabs(total_rate_in) + std::fabs(total_rate_out),
          true};
}

void write_noted_budget_table(int row_count, std::span<const std::string> labels, std::span<const double> values,
                              int time_step, int stress_period, int unit, std::string_view budget,
                              const budget_resolution& resolution) {
  // The table comes first because its return carries the percents and differences that are noted
  // below.
  const budget_table_percents percents =
      BAS_WRITE_BUDGET_TABLE(row_count, labels, values, time_step, stress_period, unit, budget);
  // An empty table has no discrepancy to judge.
  if (!percents.printed) return;
  // The table's own figures are held in single precision (rows rounded by
  // their packages, the difference itself): a rounding of each, relative to
  // the totals, joins the round-off of the terms.
  note_percent_discrepancy(budget, percents.cumulative, percents.cumulative_difference,
                           resolution.volume + SINGLE_PRECISION_DIGIT * percents.cumulative_totals, stress_period,
                           time_step);
  // The same test for this step's rates, with the rate part of the resolution, so that a
  // discrepancy in one step is not hidden by large cumulative volumes.
  note_percent_discrepancy(budget, percents.rate, percents.rate_difference,
                           resolution.rate + SINGLE_PRECISION_DIGIT * percents.rate_totals, stress_period, time_step);
}

namespace {

// The round-off book of the run's budgets (start_budget_round_off sizes it).
struct round_off_book {
  // Largest magnitude among the levels seen so far. It caps the heads used in
  // add_flow_step_round_off, so that a runaway head does not enlarge the allowance.
  double head_scale = 0.0;
  // Round-off of the flow budget, as a rate and as a cumulative volume.
  budget_resolution flow;
  // One entry per species, number s at index s - 1; `lakes` and the two seepage vectors are laid
  // out the same way by lake number.
  std::vector<budget_resolution> species;
  std::vector<budget_resolution> lakes;
  std::vector<double> lake_seepage;          // cumulative seepage part of each lake
  std::vector<double> lake_seepage_pending;  // the products of the step's seepage so far
} book;

// The magnitude of a level read as input; 0 for one that is not finite (it
// is refused or unused where it matters, and would widen every tolerance).
double level_size(double level) { return std::isfinite(level) ? std::fabs(level) : 0.0; }

// Maps a 1-based number to its entry. A number outside the book gives null, and the callers then
// ignore the addition or return an empty resolution; this also covers calls made before
// start_budget_round_off has sized the book.
budget_resolution* slot(std::vector<budget_resolution>& slots, int number) {
  return number >= 1 && static_cast<std::size_t>(number) <= slots.size() ? &slots[static_cast<std::size_t>(number - 1)]
                                                                          : nullptr;
}

// Row n of the assembled equations (MATRIX_COEFFICIENTS, RIGHT_HAND_SIDE):
// the magnitudes of its products, each coefficient times the value of its
// own column's node (`values`, node n at n - 1) taken at no more than
// `largest_value`, the diagonal's left out when `with_diagonal` is false,
// plus the magnitude of its right-hand side when `with_right_hand_side` is.
// Columns beyond `equations` hold nothing.
double row_products(int n, int equations, std::span<const double> values, double largest_value, bool with_diagonal,
                    bool with_right_hand_side) {
  const model_array<double>& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  const global_connectivity_record& g = global_connectivity;
  // IA and JA are 1-based: row n occupies entries IA(n) up to but not including IA(n + 1). The end
  // is capped at one past the last coefficient, so a connection table longer than the matrix is
  // not read beyond it.
  const int first = g.IA(n), end = std::min(g.IA(n + 1), static_cast<int>(A.size()) + 1);
  double size = with_right_hand_side ? std::fabs(global_cell_arrays.RIGHT_HAND_SIDE(n)) : 0.0;
  // The diagonal is the first entry of its row, so starting one later leaves it out.
  for (int p = with_diagonal ? first : first + 1; p < end; ++p) {
    const int m = g.JA(p);
    // Magnitudes are added, not signed products, because round-off follows the size of the terms
    // even when they cancel. With a cap of 100, a coefficient of -2 and a head of 500 contribute 2
    // * 100 = 200.
    if (m >= 1 && m <= equations)
      size += std::fabs(A(p)) * std::min(std::fabs(values[static_cast<std::size_t>(m - 1)]), largest_value);
  }
  return size;
}

// An active row the solution gave a unit diagonal for want of any
// coefficient (a node gone dry): it holds no flow, only its head.
bool without_coefficients(int n) {
  const model_array<double>& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  const global_connectivity_record& g = global_connectivity;
  const int first = g.IA(n), end = std::min(g.IA(n + 1), static_cast<int>(A.size()) + 1);
  // The bound is tested before A(first) is read. The comparison with 1.0 is exact because the
  // value is a marker that was set, not a computed one.
  if (first > static_cast<int>(A.size()) || A(first) != 1.0) return false;
  // A single nonzero connection means the row still exchanges flow, so its unit diagonal is then
  // an ordinary coefficient.
  for (int p = first + 1; p < end; ++p)
    if (A(p) != 0.0) return false;
  return true;
}

}  // namespace

double model_head_scale() { return book.head_scale; }

// The scale only grows between two calls of start_budget_round_off; a level that is not finite
// counts as 0 and leaves it unchanged.
void widen_model_head_scale(double level) { book.head_scale = std::max(book.head_scale, level_size(level)); }

// Must run once the boundary array, starting heads and layer elevations are in place, since the
// head scale is taken from them, and before anything is added, since the vectors get their sizes
// here.
void start_budget_round_off(int species, int lakes) {
  const global_dimensions_record& d = global_dimensions;
  const global_cell_arrays_record& c = global_cell_arrays;
  // Clears the head scale as well, so a level widened before this call is lost and must be given
  // again afterwards.
  book = {};
  // Limited to the shortest of the arrays read in the loop; a negative count becomes 0 before the
  // unsigned conversion, which would otherwise make it huge.
  const std::size_t equations = std::min({static_cast<std::size_t>(std::max(d.NEQS, 0)), c.IBOUND.size(),
                                          c.STRT.size()});
  for (std::size_t i = 0; i < equations; ++i) {
    // Levels at no-flow nodes take no part in the equations and would only widen the tolerance.
    if (c.IBOUND[i] == 0) continue;
    widen_model_head_scale(widen(c.STRT[i]));
    // TOP and BOT may have fewer entries than there are equations, so each is tested on its own.
    if (i < c.TOP.size()) widen_model_head_scale(c.TOP[i]);
    if (i < c.BOT.size()) widen_model_head_scale(c.BOT[i]);
  }
  book.species.assign(static_cast<std::size_t>(std::max(species, 0)), {});
  book.lakes.assign(static_cast<std::size_t>(std::max(lakes, 0)), {});
  book.lake_seepage.assign(book.lakes.size(), 0.0);
  book.lake_seepage_pending.assign(book.lakes.size(), 0.0);
}

// Estimates the round-off of one flow step from the size of the products in the assembled
// equations. It reads the matrix, right-hand side and heads as they stand, so it must be called
// while all three still belong to the step just solved.
void add_flow_step_round_off() {
  const global_dimensions_record& d = global_dimensions;
  const global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& g = global_connectivity;
  const int equations = std::min({d.NEQS, static_cast<int>(c.IBOUND.size()), static_cast<int>(c.HNEW.size()),
                                  static_cast<int>(c.RIGHT_HAND_SIDE.size())});
  // IA needs one entry more than there are equations, because the end of the last row is read from
  // IA(equations + 1).
  if (equations < 1 || static_cast<int>(g.IA.size()) <= equations || c.MATRIX_COEFFICIENTS.size() == 0) return;
  // A head beyond every level of the model's input and of this step's held
  // heads is no level the equations balance (heads that run away where
  // nothing feeds a well): it cannot widen its own tolerance.
  double level = book.head_scale;
  // Held heads (IBOUND below 0) can change from step to step, so they raise the cap for this step
  // only; `level` is local and the book's scale stays as it was.
  for (int n = 1; n <= equations; ++n)
    if (c.IBOUND(n) < 0) level = std::max(level, level_size(c.HNEW(n)));
  const std::span<const double> heads = c.HNEW.span();
  double products = 0.0;
  for (int n = 1; n <= equations; ++n) {
    // Held and no-flow nodes have no balance of their own, and a dry node's unit row would add its
    // head as if it were a flow.
    if (c.IBOUND(n) <= 0 || without_coefficients(n)) continue;
    const double row = row_products(n, equations, heads, level, true, true);
    // One row that is not a number is left out, since it would make the sum, and every later
    // tolerance built on it, useless.
    if (std::isfinite(row)) products += row;
  }
  // The sum of magnitudes times the relative precision of a double gives the round-off of the step
  // as a rate; the step length turns it into a volume.
  book.flow.add_step(DOUBLE_PRECISION_DIGIT * products, time_discretization.DELT);
}

// `rate` is already a round-off, not a flow: it is added as given, without the precision factor
// that add_flow_step_round_off applies.
void add_flow_round_off(double rate) {
  if (!std::isfinite(rate)) return;
  book.flow.rate += std::fabs(rate);
  book.flow.volume += std::fabs(rate) * time_discretization.DELT;
}

budget_resolution model_flow_resolution() { return book.flow; }

// The counterpart of add_flow_step_round_off for one species. The matrix and right-hand side must
// hold that species' equations at the time of the call, because every species shares the same
// arrays.
void add_species_step_round_off(int species, std::span<const int> transport_codes, std::span<const double> values,
                                double held_diagonal, double frozen_diagonal) {
  budget_resolution* resolution = slot(book.species, species);
  if (resolution == nullptr) return;
  const global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& g = global_connectivity;
  const int equations = std::min({global_dimensions.NEQS, static_cast<int>(transport_codes.size()),
                                  static_cast<int>(values.size()), static_cast<int>(g.IA.size()) - 1,
                                  static_cast<int>(c.RIGHT_HAND_SIDE.size())});
  double products = 0.0;
  for (int n = 1; n <= equations; ++n) {
    // Code 0 marks a node without transport, which adds nothing.
    if (transport_codes[static_cast<std::size_t>(n - 1)] == 0) continue;
    const double diagonal = c.MATRIX_COEFFICIENTS(g.IA(n));
    // An exact match is intended: the caller passes the very value that marks a frozen row, and
    // such a row is left out entirely.
    if (diagonal == frozen_diagonal) continue;
    // A held row's diagonal and right-hand side only hold the node at its
    // value; the flux that holds it comes from the equation its package
    // kept, whose round-off that package adds (add_species_round_off).
    const bool held = std::fabs(diagonal) >= held_diagonal;
    // The values are not capped here, unlike heads in the flow step. For a held row both flags are
    // false, so only the products with its neighbours count and the huge diagonal cannot swamp the
    // sum.
    const double row = row_products(n, equations, values, std::numeric_limits<double>::infinity(), !held, !held);
    if (std::isfinite(row)) products += row;
  }
  resolution->add_step(DOUBLE_PRECISION_DIGIT * products, time_discretization.DELT);
}

void add_species_round_off(int species, double rate) {
  budget_resolution* resolution = slot(book.species, species);
  if (resolution == nullptr || !std::isfinite(rate)) return;
  resolution->rate += std::fabs(rate);
  resolution->volume += std::fabs(rate) * time_discretization.DELT;
}

budget_resolution species_resolution(int species) {
  const budget_resolution* resolution = slot(book.species, species);
  return resolution != nullptr ? *resolution : budget_resolution{};
}

// Collects raw product magnitudes, possibly in several calls per step. Precision factor and step
// length are applied once, in add_lake_step_round_off.
void add_lake_seepage_round_off(int lake, double products) {
  if (slot(book.lakes, lake) == nullptr || !std::isfinite(products)) return;
  book.lake_seepage_pending[static_cast<std::size_t>(lake - 1)] += products;
}

// Closes the step of one lake and must follow all its add_lake_seepage_round_off calls; seepage
// added later counts toward the next step.
void add_lake_step_round_off(int lake, double volume, double start_volume, double initial_volume) {
  budget_resolution* resolution = slot(book.lakes, lake);
  if (resolution == nullptr) return;
  const std::size_t at = static_cast<std::size_t>(lake - 1);
  const double seepage = DOUBLE_PRECISION_DIGIT * book.lake_seepage_pending[at] * time_discretization.DELT;
  // Emptied for the next step; otherwise this step's products would be counted again.
  book.lake_seepage_pending[at] = 0.0;
  book.lake_seepage[at] += seepage;
  // Assigned, not added: the figure covers this step alone. It is a volume over the step, made of
  // the seepage part and the single-precision rounding of the lake volumes at the step's end and
  // start.
  resolution->rate = seepage + SINGLE_PRECISION_ROUNDING * (level_size(volume) + level_size(start_volume));
  // Seepage round-off grows with each step, but a cumulative storage change depends only on the
  // first and the present volume. Their rounding therefore enters once, however many steps lie
  // between.
  resolution->volume =
      book.lake_seepage[at] + SINGLE_PRECISION_ROUNDING * (level_size(volume) + level_size(initial_volume));
}

budget_resolution lake_resolution(int lake) {
  const budget_resolution* resolution = slot(book.lakes, lake);
  return resolution != nullptr ? *resolution : budget_resolution{};
}

// Must come after the last package has added its row and before BUDGET_TERM_COUNT is set back,
// since the count tells how many rows to print.
void write_model_budget_table(int time_step, int stress_period, int unit) {
  const auto& b = budget_accumulators;
  write_noted_budget_table(b.BUDGET_TERM_COUNT, std::span<const std::string>(b.BUDGET_LABELS),
                           std::span<const double>(&b.BUDGET_TERMS[0][0], 4 * BUDGET_ROW_COUNT), time_step,
                           stress_period, unit, VOLUMETRIC_BUDGET_NAME, model_flow_resolution());
}

std::string failed_to_converge_line(int time_step, int stress_period) {
  return repeat(11, ' ') + "****FAILED TO CONVERGE IN TIME STEP" + edit_integer(time_step, 3) + " OF STRESS PERIOD " +
         edit_integer(stress_period, 4) + "****";
}

void BAS_WRITE_TIME_SUMMARY(int time_step, int stress_period, double step_length,
                            double period_time, double total_time, int time_unit, int unit) {
  write(unit, " ");
  write(unit, "");
  write(unit, "");
  write(unit, repeat(10, ' ') + "TIME SUMMARY AT END OF TIME STEP " + edit_integer(time_step, 9) +
                  " IN STRESS PERIOD " + edit_integer(stress_period, 9));
  const double times[] = {step_length, period_time, total_time};
  static constexpr const char* time_names[] = {"TIME STEP LENGTH", "STRESS PERIOD TIME", "TOTAL SIMULATION TIME"};
  for (int k = 0; k < 3; ++k) require_finite_figure("TIME SUMMARY", time_names[k], times[k], stress_period, time_step);
  // Seconds in one model time unit; it stays 0 for a unit outside 1 to 5, which selects the plain
  // form below.
  double factor = 0.0;
  switch (time_unit) {
    case 1: factor = 1.0; break;
    case 2: factor = 60.0; break;
    case 3: factor = 3600.0; break;
    case 4: factor = 86400.0; break;
    // A year of 365.25 days: 365.25 * 86400 = 31557600, matching the divisor that turns days into
    // years below.
    case 5: factor = 31557600.0; break;
    default: break;
  }
  // Without a known unit nothing can be converted, so the three times are written in the model's
  // own unit.
  if (factor == 0.0) {
    const std::string lead(21, ' ');
    write(unit, lead + "     TIME STEP LENGTH =" + edit_general(step_length, 15, 6));
    write(unit, lead + "   STRESS PERIOD TIME =" + edit_general(period_time, 15, 6));
    write(unit, lead + "TOTAL SIMULATION TIME =" + edit_general(total_time, 15, 6));
    return;
  }
  write(unit, repeat(19, ' ') + " SECONDS     MINUTES      HOURS" + repeat(7, ' ') + "DAYS        YEARS");
  write(unit, repeat(20, ' ') + repeat(59, '-'));
  // Each column is derived from the one before it in single precision, starting from seconds. A
  // step of 2 in days (factor 86400) gives 172800 seconds, 2880 minutes, 48 hours, 2 days and
  // about 0.0054757 years.
  const auto line = [&](const char* caption, double value) {
    const float seconds = to_single(factor * value);
    const float minutes = seconds / 60.0f;
    const float hours = minutes / 60.0f;
    const float days = hours / 24.0f;
    const float years = days / 365.25f;
    // In seconds a time far beyond the single-precision range is no number.
    require_finite_figure("TIME SUMMARY", trimmed(caption) + " IN SECONDS", seconds, stress_period, time_step);
    std::string text = std::string(" ") + caption;
    for (float v : {seconds, minutes, hours, days, years}) text += edit_general(widen(v), 12, 5, 1);
    write(unit, text);
  };
  line("  TIME STEP LENGTH", step_length);
  line("STRESS PERIOD TIME", period_time);
  line("        TOTAL TIME", total_time);
}

}  // namespace sim
