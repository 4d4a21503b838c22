#pragma once

// The PCB package: concentrations of chosen species held fixed at chosen
// nodes, stress period by stress period, read from rows (cell, species,
// concentration) or through list parameters of type "Q".
//
// While a species' transport system is assembled, each row of that species
// on an active node replaces the node's diagonal by -1.0E20 (the single-
// precision constant, widened) and its right-hand side by -1.0E20 times the
// concentration, after keeping the coefficients it replaced (in single
// precision). After the solve the residual of the kept equation is the mass
// rate that held the concentration: it is booked as "PRESCRIBED CONCS".
//
// A node named twice for one species takes the later concentration, and its
// flux is booked once, from the equation as the first row found it.

#include <string>
#include <string_view>
#include <vector>

#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_array.h"
#include "simulator/transport/transport_labels.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

// The magnitude of the diagonal of a row held at a prescribed
// concentration: the single-precision 1.0E20, widened
// (1.0000000200408773E20).
inline constexpr double PRESCRIBED_DIAGONAL = widen(1.0e20f);

class held_value_check;

struct pcb_state_record {
  int MXPCB = 0;                 // active capacity (after a period read)
  int IPCBCB = 0;                // budget unit or print flag
  int PCB_COUNT = 0;             // active rows of the period
  int PCB_NONPARAMETER_COUNT = 0;
  int PCB_PARAMETER_COUNT = 0;
  int PCB_FIRST_PARAMETER_ROW = 0;
  int PCB_ROW_WIDTH = 5;
  int PCB_PRINT_FLAG = 1;
  int list_rows = 0;             // rows of PCB_LIST (active part and definitions)
  int periods_read = 0;          // stress periods read so far (for messages)
  int input_unit = 0;
  // Row r, value c (both from 1) at (r - 1) * 5 + c - 1: node (layer while
  // read), row, column, species, concentration.
  model_array<float> PCB_LIST;
  std::vector<std::string> PCB_AUX_NAMES;  // 20 blank names: no auxiliary option
  // Row i, species s at (s - 1) * list_rows + i - 1.
  model_array<float> PCB_SAVED_DIAGONAL;
  model_array<float> PCB_SAVED_RHS;
  // Per species, what keeping its equations in single precision moved the
  // fluxes of its last pass (the budget's round-off).
  std::vector<double> kept_rounding;
  // Per node, the stamp of the last check that met it (the check walks the
  // rows from the last, so that each node answers for its last row).
  model_array<int> checked_stamp;
  int check_stamp = 0;
  // Where the period's rows were read: a stop on a row's concentration,
  // found after a transport solve, names the row's line.
  list_row_origins origins;
};

inline pcb_state_record pcb_state;

inline constexpr std::string_view PCB_BUDGET_LABEL = transport_mass_labels::PRESCRIBED;

// Reads the header and the parameter definitions. Sets `input_unit` to 0
// (package off) when the run has no transport or the capacity is below 1.
void PCB_ALLOCATE_READ(int& input_unit);
// Reads one stress period's rows and parameter names.
void PCB_READ_PERIOD(int input_unit);
// The big-number rows of `species` in the assembled transport system.
void PCB_FORMULATE(int species);
// After a solve of `species`: stops unless each node its rows hold kept the
// concentration of its last row (held_values.h), naming the row.
void PCB_CHECK_HELD(int species, held_value_check& held, int iteration, int time_step, int period);
// The mass fluxes of `species` after the solve: output and budget row.
void PCB_BUDGET(int time_step, int period, int species);
void PCB_DEALLOCATE();

}  // namespace sim
