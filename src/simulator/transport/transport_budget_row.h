#pragma once

// The one way a transport term books its row in a species' mass budget.

#include <string_view>

namespace sim {

// Fills row TRANSPORT_BUDGET_TERM_COUNT of species k and moves the count on:
// the rates (summed in double precision by the caller, rate_out as a
// magnitude) are stored rounded to single precision, while the cumulative
// masses grow by the unrounded rates times DELT, so that the running totals
// do not collect the rounding of every step. Past the table's last row the
// run stops rather than writing into the next species.
void book_transport_budget_row(int species, std::string_view label, double rate_in,
                               double rate_out);

}  // namespace sim
