#pragma once

// The one way a transport term books its row in a species' mass budget.

#include <cmath>
#include <string_view>

namespace sim {

// A node's figure of a budget term, about to be printed or saved (as the
// single-precision value the records hold), must be finite (figures.h): the
// stop names the term, the node, the period and the step.
void report_non_finite_node_figure(std::string_view label, int node, double value, int period, int time_step);
inline void require_finite_node_figure(std::string_view label, int node, float value, int period, int time_step) {
  if (!std::isfinite(value)) report_non_finite_node_figure(label, node, value, period, time_step);
}

// Fills row TRANSPORT_BUDGET_TERM_COUNT of species k and moves the count on:
// the rates (summed in double precision by the caller, rate_out as a
// magnitude) are stored rounded to single precision, while the cumulative
// masses grow by the unrounded rates times DELT, so that the running totals
// do not collect the rounding of every step. Past the table's last row the
// run stops rather than writing into the next species, and a figure that is
// not finite (figures.h) stops it too, naming the species and the term.
void book_transport_budget_row(int species, std::string_view label, double rate_in,
                               double rate_out);

}  // namespace sim
