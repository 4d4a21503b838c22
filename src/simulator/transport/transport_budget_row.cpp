/*
 * Books one term of a species' mass budget as four figures, cumulative mass in and out and the
 * step's two rates, in the row that the shared transport state's running count points to. The
 * cumulative figures are added to while the rates are overwritten, so the terms must be booked in
 * the same order every step for a row to go on collecting one term. The other function stops on a
 * single node's figure.
 */
#include "simulator/transport/transport_budget_row.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

void report_non_finite_node_figure(std::string_view label, int node, double value, int period, int time_step) {
  std::string name(label);
  name.erase(0, name.find_first_not_of(' '));
  require_finite_figure("TRANSPORT", name + " OF " + node_description(node), value, period, time_step);
}

void book_transport_budget_row(int species, std::string_view label, double rate_in,
                               double rate_out) {
  bct_transport_record& t = bct_transport;
  const int row = t.TRANSPORT_BUDGET_TERM_COUNT;
  if (row < 1 || row > TRANSPORT_BUDGET_ROWS) {
    STOP_WITH_MESSAGE("TRANSPORT BUDGET OF SPECIES " + std::to_string(species) +
                    " HAS MORE THAN " + std::to_string(TRANSPORT_BUDGET_ROWS) + " TERMS");
  }
  // Rows lie species after species, four figures to a row: with R rows per species, row 3 of
  // species 2 is base R + 2 and its figures start at 4 * (R + 2).
  const std::size_t base = static_cast<std::size_t>(species - 1) * TRANSPORT_BUDGET_ROWS +
                           static_cast<std::size_t>(row - 1);
  double* values = t.TRANSPORT_BUDGET_TERMS.data() + 4 * base;
  const double delt = time_discretization.DELT;
  values[0] += rate_in * delt;
  values[1] += rate_out * delt;
  values[2] = widen(to_single(rate_in));
  values[3] = widen(to_single(rate_out));
  // A budget figure that is not a number (an overflow of an absurd input
  // value) never reaches the table.
  static constexpr const char* columns[4] = {"CUMULATIVE MASS IN", "CUMULATIVE MASS OUT", "RATE IN", "RATE OUT"};
  for (int c = 0; c < 4; ++c) {
    if (std::isfinite(values[c])) continue;
    std::string name(label);
    name.erase(0, name.find_first_not_of(' '));
    require_finite_figure("TRANSPORT",
                          "MASS BUDGET OF SPECIES " + std::to_string(species) + ", " + name + " " + columns[c],
                          values[c], t.CURRENT_PERIOD, t.CURRENT_TIME_STEP);
  }
  std::string& text = t.TRANSPORT_BUDGET_LABELS[base];
  text.assign(label.substr(0, 16));
  text.resize(16, ' ');
  // The count is not kept per species, so each species must start with it at 1.
  t.TRANSPORT_BUDGET_TERM_COUNT = row + 1;
}

}  // namespace sim
