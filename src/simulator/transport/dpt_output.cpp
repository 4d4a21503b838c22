// Output of the immobile concentrations (dpt_package.h).

#include <cstddef>
#include <span>
#include <string>

#include "simulator/core/array_writers.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Species are stored one after another, so species k starts (k - 1) * nodes entries into the
// array: with 100 nodes, species 2 is the zero-based entries 100 to 199, the same ones at(n, 2)
// addresses as 101 to 200. The span is a view into the live concentrations, and k must lie in
// 1..MCOMP or the slice runs outside the array.
std::span<const double> immobile_column(int k) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const auto nodes = static_cast<std::size_t>(t.nodes);
  return t.IMMOBILE_CONC.span().subspan(static_cast<std::size_t>(k - 1) * nodes, nodes);
}

}  // namespace

// Differs from the node form only in the label, the message and the number triple handed to the
// shared writer. Nodes with an inactive immobile domain were given CINACT at input.
void DPT_OUTPUT_CONC_LAYERED(int time_step, int period, int& printed, int print_request, int species) {
  const concentration_output out{"   IMMOBILE CONC", dpt_immobile_transport.IDPTCON,
                                 "IMMOBILE DOMAIN CONC WILL BE SAVED ON UNIT ", {4, 3, 4}};
  write_domain_concentration(immobile_column(species), out, time_step, period, printed, print_request);
}

void DPT_OUTPUT_CONC_NODES(int time_step, int period, int& printed, int print_request, int species) {
  const concentration_output out{"  IMMOBILE CONCU", dpt_immobile_transport.IDPTCON,
                                 "IMMOBILE CONC WILL BE SAVED ON UNIT ", {8, 8, 8}};
  write_domain_concentration(immobile_column(species), out, time_step, period, printed, print_request);
}

void DPT_OUTPUT(int time_step, int period, int print_request) {
  const int iout = global_dimensions.LIST_UNIT;
  for (int k = 1; k <= bct_transport.MCOMP; ++k) {
    write_formatted(iout,
                    "(5X,'TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES',1X,'NUMBER',I5,' IN IMMOBILE DOMAIN')",
                    {k});
    write_record(iout, std::string(5, ' ') + std::string(80, '-'));
    // Without transport output in the step only species 1's line is written.
    if (output_control.ISPCFL == 0) return;
    // Starts at 0 again for each species, so what the writer sets for one species does not carry
    // over to the next.
    int printed = 0;
    if (global_dimensions.UNSTRUCTURED_FLAG == 0)
      DPT_OUTPUT_CONC_LAYERED(time_step, period, printed, print_request, k);
    else
      DPT_OUTPUT_CONC_NODES(time_step, period, printed, print_request, k);
    const time_discretization_record& td = time_discretization;
    BAS_WRITE_TIME_SUMMARY(time_step, period, td.DELT, td.PERTIM, td.TOTIM, global_dimensions.TIME_UNIT, iout);
    write_record(iout, "1");
  }
}

// Passes a print request of 1 in every step; ISPCFL still decides whether concentrations are
// written.
void DPT_STEP_OUTPUT(int time_step, int period) { DPT_OUTPUT(time_step, period, 1); }

}  // namespace sim
