#pragma once

// The mass budget terms of the transported domain itself: storage, decay and
// the mass error that the flow imbalance carries into the transport
// equations, and the one routine that fills a species' budget after its
// solve.
//
// Each term forms one value per active node (positive: mass into the model),
// leaves the single-precision values in the shared node buffer WORK_BUFFER,
// books one budget row, and prints the node values or saves them as cell-by-
// cell records as the term's unit and the step's transport output flag ask.

namespace sim {

// Output mode of a transport budget term with unit `unit` in this step:
// -1 print the node values (unit < 0 and ISPCFL not 0), ISPCFL for a unit
// above 0 (1 saves full records, 2 compact ones where the term has them),
// 0 otherwise.
int transport_budget_output_mode(int unit);

void BCT_MASS_STORAGE_BUDGET(int time_step, int period, int species, int steady);
void BCT_MASS_DECAY_BUDGET(int time_step, int period, int species);
void BCT_MASS_BALANCE_ERROR(int time_step, int period, int species);

// Every budget row of one species after the step's solves, in the budget
// order: storage, decay, the dual-porosity terms, the flow-imbalance error
// (IFMBC not 0), prescribed concentrations, then the boundary mass fluxes.
// Sets TRANSPORT_BUDGET_TERM_COUNT to 1 first.
void BCT_SPECIES_BUDGETS(int time_step, int period, int species, int steady);

}  // namespace sim
