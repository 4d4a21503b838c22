/*
 * Turns the stored runoff setting into a flow.
 */
#include "simulator/lakes/lak_state.h"

namespace sim {

double LAK_SPECIFIED_RUNOFF(int lake) {
  const lak_state_record& s = lak_state;
  const double rate = s.LAK_RUNOFF_RATE(lake);
  if (rate >= 0.0) return rate;
  // A rate of -0.5, precipitation 0.01 and area 2000 give 10.
  return -rate * s.LAK_PRECIP_RATE(lake) * static_cast<double>(s.LAK_RUNOFF_AREA(lake));
}

}  // namespace sim
