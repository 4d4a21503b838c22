/*
 * Routes one species' concentrations, and the boundary array shared by all species, to the writers
 * that fit the grid. The step's entry tests UNSTRUCTURED_FLAG and calls either the layered pair or
 * the node pair, concentrations first. Nothing here changes the transport state: the writers
 * receive read-only views.
 */
#include "simulator/transport/bct_savers.h"

#include <cstddef>
#include <span>

#include "simulator/core/array_writers.h"
#include "simulator/core/model_state.h"
#include "simulator/transport/bct_state.h"

namespace sim {

namespace {

// Species k's values are one contiguous block: with neqs 1000, species 2 is elements 1000 to 1999
// counted from 0.
std::span<const double> species_column(int k) {
  const bct_transport_record& t = bct_transport;
  return t.CONC.span().subspan(static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(t.neqs),
                               static_cast<std::size_t>(t.neqs));
}

}  // namespace

void BCT_SAVE_CONC(int time_step, int period, int& printed, int print_request, int species) {
  write_concentration_layered(species_column(species), time_step, period, printed, print_request);
}

void BCT_SAVE_ICBUND(int time_step, int period) {
  save_transport_boundary_layered(bct_transport.ICBUND.span(), time_step, period);
}

void BCT_SAVE_CONC_NODES(int time_step, int period, int& printed, int print_request, int species) {
  write_concentration_nodes(species_column(species), time_step, period, printed, print_request);
}

void BCT_SAVE_ICBUND_NODES(int time_step, int period) {
  save_transport_boundary_nodes(bct_transport.ICBUND.span(), time_step, period);
}

void BCT_SAVE_SPECIES_OUTPUT(int time_step, int period, int output_flag, int species) {
  // A local copy takes the writers' updates, so the caller's flag stays as it was.
  int printed = output_flag;
  if (global_dimensions.UNSTRUCTURED_FLAG == 0) {
    BCT_SAVE_CONC(time_step, period, printed, 1, species);
    BCT_SAVE_ICBUND(time_step, period);
  } else {
    BCT_SAVE_CONC_NODES(time_step, period, printed, 1, species);
    BCT_SAVE_ICBUND_NODES(time_step, period);
  }
}

}  // namespace sim
