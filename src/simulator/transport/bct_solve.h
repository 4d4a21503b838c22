#pragma once

// The transport time step: after a flow time step's budgets and output, the
// concentrations of every species are advanced over the step. The system of
// each species is assembled into the shared MATRIX_COEFFICIENTS and
// RIGHT_HAND_SIDE and solved through SMS_LINEAR_SOLVE with the species'
// column of CONC as the unknowns, in up to TRANSPORT_ITERATION_LIMIT passes.
//
// The mass terms of other packages (prescribed concentrations, boundary
// mass, dual porosity), the initial masses, the budgets and the savers are
// called through transport_entries; an empty entry does nothing.

#include <span>

namespace sim {

class held_value_check;

struct transport_entries_record {
  // Initial-mass tables of the run's first transport step.
  void (*initial_mass)() = nullptr;
  // Dual-porosity start of step, and per species and pass: formulate (period,
  // species, steady) with its condensation, and the immobile update after the
  // solve (period, species).
  void (*dual_porosity_advance)() = nullptr;
  void (*dual_porosity_formulate)(int period, int species, int steady) = nullptr;
  void (*dual_porosity_update)(int period, int species) = nullptr;
  // The round-off (a mass rate) of the dual-porosity products folded into
  // species k's mobile rows.
  double (*dual_porosity_round_off)(int species) = nullptr;
  // Prescribed-concentration and boundary mass terms of species k.
  void (*prescribed_formulate)(int species) = nullptr;
  // After each solve of species k: stops unless every prescribed
  // concentration kept its value.
  void (*prescribed_check)(int species, held_value_check& held, int iteration, int time_step,
                           int period) = nullptr;
  void (*boundary_formulate)(int species) = nullptr;
  // The budget rows of species k (the table's count is set to 1 first).
  void (*budgets)(int time_step, int period, int species, int steady) = nullptr;
  // The concentration and boundary-array output of species k; output_flag
  // is 0 before the first output of the step.
  void (*savers)(int time_step, int period, int output_flag, int species) = nullptr;
  // Dual-porosity output at the end of the step.
  void (*dual_porosity_output)(int time_step, int period) = nullptr;
};
inline transport_entries_record transport_entries;

// Advances all species over the flow step (step, period of the driver).
void BCT_SOLVE_TRANSPORT(int first, int& time_step, int& period);

// One pass's assembly of species k: the advection-dispersion matrix copied
// into MATRIX_COEFFICIENTS, the right-hand side cleared, cross-dispersion,
// TVD, storage, sorption and decay of the active nodes, then the entries of
// prescribed concentrations, boundary mass and dual porosity.
void BCT_ASSEMBLE_SPECIES_SYSTEM(int k, int period, int steady);

// One pass's diagonal guard, iterate copy, accelerator switch and solve of
// species k; `inner_iterations` receives the solver's count. A coefficient,
// right-hand side or concentration of an active node that is not finite,
// before or after the solve, stops the run naming the node, the species,
// the pass, the step and the period; so does a value that a large diagonal
// held (a frozen row's concentration, a prescribed one) but the solve moved
// (held_values.h).
void BCT_SOLVE_SPECIES_SYSTEM(int iteration, int& converged, int k, int time_step, int period,
                              int& inner_iterations);

// After the immobile update of a pass: stops on an immobile concentration
// of species k that is not finite (dual-porosity transport only).
void BCT_CHECK_IMMOBILE_CONCENTRATIONS(int k, int iteration, int time_step, int period);

// The pass's largest changes (grid and network) and convergence flag.
void BCT_CONVERGENCE_CHECK(int k, int iteration, int& converged);

// In a steady period under adaptive stepping: whether this step writes
// transport output (ISPCFL its saved value or 0).
void BCT_ATS_OUTPUT_FLAG(int time_step, int period);

}  // namespace sim
