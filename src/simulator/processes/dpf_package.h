#pragma once

// Dual-porosity flow: every grid node may carry a second, immobile domain
// (the matrix blocks) beside the mobile one (the fractures) that the other
// flow packages describe. The immobile domain has its own head and storage
// and exchanges water only with the mobile head of its own node, through a
// transfer conductance. Network nodes have no immobile domain.
//
// The immobile heads never reach the linear solver: each node's immobile
// equation A hi + Bi h = R is eliminated into the diagonal and right-hand
// side of its own mobile row before the solve and hi is computed back after
// it, so the matrix keeps its rows and its pattern.
//
// The record is header-only (the shared state's reset clears it). Two fields
// share names with the flow-property record (PRIMARY_STORAGE,
// SECONDARY_STORAGE): always qualify them by the record.

#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/stop.h"

namespace sim {

// The ranges of the package's physical inputs, checked where an equation
// uses them. The fracture porosity is the mobile share of a node's volume,
// from 0 (no mobile storage) to 1 (no immobile storage); it splits the
// flow's storage (transient periods) and with FRAHK scales the conductances
// (any run), in the nodes that take part in the flow (IBOUND not 0, or able
// to wet); the dual-porosity transport checks it where transport uses it.
// The immobile domain adds terms only in transient periods: the transfer
// rate in the nodes that have one (IMMOBILE_IBOUND not 0), the storage
// coefficients (a specific yield, the secondary one, at most 1) in those
// whose immobile domain stores water (IMMOBILE_IBOUND above 0). The
// unsaturated parameters of layers of type 5 are read and never used, and
// have no range.
inline constexpr value_rule DPF_FRACTURE_POROSITY{"FRACTURE POROSITY", value_range::zero_to_one};
inline constexpr value_rule DPF_TRANSFER_RATE{"DUALDOMAIN TRANSFER RATE", value_range::zero_or_more};
inline constexpr value_rule DPF_PRIMARY_STORAGE{"DD PRIMARY STORAGE COEF", value_range::zero_or_more};
inline constexpr value_rule DPF_SECONDARY_STORAGE{"DD SECONDARY STORGE COEF", value_range::zero_to_one};

struct dpf_immobile_state_record {
  int IDPNCB = 0;  // cell-by-cell immobile storage rates, > 0 saves
  int IDPNHD = 0;  // immobile heads, > 0 saves
  int IDPNDD = 0;  // immobile drawdowns, > 0 saves
  model_array<int> IMMOBILE_IBOUND;       // 0 none, > 0 active, < 0 transfer without storage
  model_array<float> FRACTURE_POROSITY;   // mobile share f of the node's volume
  model_array<float> TRANSFER_RATE;       // conductance after input (rate x volume)
  model_array<float> PRIMARY_STORAGE;     // immobile capacity, (1 - f) share
  model_array<float> SECONDARY_STORAGE;   // immobile drainable capacity, (1 - f) share
  // Unsaturated parameters of layers of type 5: read so that the file is
  // consumed, never used (the immobile saturation follows the node's own
  // flow-property curve).
  model_array<float> ALPHA, BETA, SR, BROOK;
  model_array<float> BUBBLING_POINT_HEAD;  // only with BUBBLEPT
  model_array<double> IMMOBILE_HEAD;
  model_array<double> IMMOBILE_HEAD_OLD;
  // The immobile equation of each node and its coupling to the mobile row,
  // rebuilt in every outer iteration of a transient period.
  model_array<double> IMMOBILE_DIAGONAL;   // A
  model_array<double> IMMOBILE_RHS;        // R
  model_array<double> MOBILE_COUPLING;     // Bm, on the mobile row
  model_array<double> IMMOBILE_COUPLING;   // Bi, on the immobile equation
  model_array<double> IMMOBILE_STORAGE_RATE;  // per node, for the transport
  // Relative permeability of each node's transfer term in Newton runs, from
  // the formulate step to the Newton terms of the same iteration. Kept
  // allocated once created: the outer iteration stays free of allocation.
  model_array<double> IMMOBILE_TRANSFER_KR;
  int INPUT_UNIT = 0;
  // The control record of each layer's fracture porosity array (entry k - 1
  // for layer k), for the checks of the transport that uses it later.
  std::vector<read_position> FRACTURE_POROSITY_READ_AT;
};

inline dpf_immobile_state_record dpf_immobile_state;

// Input, once (unit of the DPF row): sets DPF_FLAG, splits the storage of
// every node between the domains by f and, with FRAHK, reduces the
// conductances to the fracture volume. Fills the solver's dual-domain hooks.
void DPF_ALLOCATE_READ(int input_unit);

// FRAHK: every grid connection reduced to the fracture volume by the mean
// fracture share `frac` of its two nodes, once (through its geometric
// factor, or through HK and VKA where the conductance is formed from them in
// every iteration). The dual-porosity transport input uses it too when no
// flow input was read.
void DPF_SCALE_TO_FRACTURE_VOLUME(const model_array<float>& frac);

// Immobile storage and transfer terms of a transient period (nothing in a
// steady one); adds -t to the mobile diagonals.
void DPF_FORMULATE(int period);
// Derivatives of the transfer flow by the upstream domain's head (Newton).
void DPF_NEWTON_TERMS(int period);
// Eliminates the immobile heads into the mobile rows (before the solve).
void DPF_CONDENSE(int period);
// Immobile heads from the mobile heads just solved; a steady period copies
// the mobile heads.
void DPF_UPDATE_IMMOBILE_HEAD(int period);
// Squared residual of the coupled system at the current heads.
double DPF_RESIDUAL_NORM();
// Start of a time step: the step's start values.
void DPF_ADVANCE();
// After an adaptive step is cut: back to the step's start values.
void DPF_RESTORE_STEP();

// The "IMMOBILE STORAGE" budget row, its cell-by-cell record and the rates
// handed to the transport.
void DPF_BUDGET(int time_step, int period);
// Immobile heads and drawdowns under output control, then the time summary.
void DPF_OUTPUT(int time_step, int period, int converged, int print);
void DPF_WRITE_DRAWDOWN_LAYERED(int time_step, int period, int print);

// End of a run: clears the record, the immobile saturations made for the
// transport, the package's flag and the solver's hooks (nothing when never
// read). Run by the release tables of the driver and the model loader.
void DPF_DEALLOCATE();

}  // namespace sim
