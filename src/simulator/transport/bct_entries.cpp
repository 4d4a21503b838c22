/*
 * Stores the addresses of package routines in the shared transport_entries table, so that code
 * holding only the table can call them; none is run here, and a repeated call stores the same
 * addresses.
 */
#include "simulator/transport/bct_entries.h"

#include "simulator/transport/bct_initial_mass.h"
#include "simulator/transport/bct_mass_budgets.h"
#include "simulator/transport/bct_savers.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/boundary_mass.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/transport/pcb_package.h"

namespace sim {

void install_transport_entries() {
  transport_entries_record& e = transport_entries;
  e.initial_mass = &BCT_INITIAL_MASS_TABLES;
  e.prescribed_formulate = &PCB_FORMULATE;
  e.prescribed_check = &PCB_CHECK_HELD;
  e.boundary_formulate = &BCT_BOUNDARY_FORMULATE;
  e.budgets = &BCT_SPECIES_BUDGETS;
  e.savers = &BCT_SAVE_SPECIES_OUTPUT;
  // BCT_ALLOCATE_READ installs the table before it reads any option, so a set dual-porosity entry
  // does not show that dual porosity is in use.
  e.dual_porosity_advance = &DPT_ADVANCE;
  e.dual_porosity_formulate = &DPT_FORMULATE_AND_CONDENSE;
  e.dual_porosity_update = &DPT_UPDATE_IMMOBILE_CONC;
  e.dual_porosity_round_off = &DPT_FOLDED_ROUND_OFF;
  e.dual_porosity_output = &DPT_STEP_OUTPUT;
}

}  // namespace sim
