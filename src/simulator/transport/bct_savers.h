#pragma once

// The transport output of one species at the end of a transport step: its
// concentrations printed and saved as output control asks (single precision,
// grid nodes only), and the transport boundary array saved on IBOUUN. The
// layered pair writes NCOL x NROW layers, the node pair layer node ranges.

namespace sim {

// `printed` becomes 1 when an array is printed; print_request 0 prints
// nothing.
void BCT_SAVE_CONC(int time_step, int period, int& printed, int print_request, int species);
void BCT_SAVE_ICBUND(int time_step, int period);
void BCT_SAVE_CONC_NODES(int time_step, int period, int& printed, int print_request, int species);
void BCT_SAVE_ICBUND_NODES(int time_step, int period);

// Both savers of the grid's form for species k (the transport step's entry).
void BCT_SAVE_SPECIES_OUTPUT(int time_step, int period, int output_flag, int species);

}  // namespace sim
