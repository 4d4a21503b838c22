#include "simulator/transport/transport_budget_row.h"

#include <cstddef>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

void book_transport_budget_row(int species, std::string_view label, double rate_in,
                               double rate_out) {
  bct_transport_record& t = bct_transport;
  const int row = t.TRANSPORT_BUDGET_TERM_COUNT;
  if (row < 1 || row > TRANSPORT_BUDGET_ROWS) {
    STOP_WITH_MESSAGE("TRANSPORT BUDGET OF SPECIES " + std::to_string(species) +
                    " HAS MORE THAN " + std::to_string(TRANSPORT_BUDGET_ROWS) + " TERMS");
  }
  const std::size_t base = static_cast<std::size_t>(species - 1) * TRANSPORT_BUDGET_ROWS +
                           static_cast<std::size_t>(row - 1);
  double* values = t.TRANSPORT_BUDGET_TERMS.data() + 4 * base;
  const double delt = time_discretization.DELT;
  values[0] += rate_in * delt;
  values[1] += rate_out * delt;
  values[2] = widen(to_single(rate_in));
  values[3] = widen(to_single(rate_out));
  std::string& text = t.TRANSPORT_BUDGET_LABELS[base];
  text.assign(label.substr(0, 16));
  text.resize(16, ' ');
  t.TRANSPORT_BUDGET_TERM_COUNT = row + 1;
}

}  // namespace sim
