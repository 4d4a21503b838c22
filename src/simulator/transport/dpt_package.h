#pragma once

// Dual-porosity transport (the DPT package): the immobile domain of every
// grid node (dpt_immobile_state.h) in the transport equations of each
// species.
//
// The immobile concentration of a node is linked only to the mobile
// concentration of the same node, so it never enters the sparse system: its
// equation A Cim + P Cm = B is folded into the node's mobile row before the
// solve (the row's diagonal takes -P Q / A, its right-hand side -B Q / A,
// with Q the coupling on the mobile row) and Cim = (B - P Cm) / A after it.
// An active immobile node whose A is 0 (no water, sorption, decay or
// exchange) has no equation to fold: it is left out of both and keeps its
// concentration.
//
// Decisions where the input leaves the form open:
// - IZODIM or IFODIM 3 without immobile sorption (IADSORBIM <= 0) is refused
//   at input: the sorbed-phase rates of code 3 would not be read while the
//   dissolved-phase ones were applied.
// - Without dual-porosity flow the immobile water is constant (the water
//   form of a steady period in every period) in terms, budget and initial
//   mass: there are no immobile heads or storages to change it.
// - Compressible immobile water is counted from the cell top, as for the
//   mobile domain.

#include "simulator/core/value_ranges.h"

namespace sim {

// The ranges of the input's physical values, checked layer by layer as the
// arrays are read, where an equation uses them. The fracture porosity is the
// mobile share of a node's volume, from 0 to 1: checked in the nodes active
// for transport (ICBUND not 0) in a run that solves transport and, read
// here without dual-porosity flow, in the nodes that take part in the flow
// when it scales the flow's storage (a transient first period) or, with
// FRAHK, its conductances. The immobile domain's values only in a run that
// solves transport, in the nodes whose immobile domain is active
// (IMMOBILE_ICBUND not 0): its porosity above 0 and at most 1, its
// saturation from 0 to 1, a transfer rate, a bulk density and an adsorption
// coefficient of 0 or more, a Freundlich exponent above 0, and first-order
// decay rates of 0 or more (not with total concentrations, ICT, whose terms
// have no decay). The dispersion coefficient is read and never used, and has
// no range; concentrations and zero-order rates (below 0 a production) have
// none either.
inline constexpr value_rule DPT_FRACTURE_POROSITY{"FRACTURE POROSITY", value_range::zero_to_one};
inline constexpr value_rule DPT_IMMOBILE_POROSITY{"IMMOBILE DOMAIN POROSITY", value_range::above_zero_to_one};
inline constexpr value_rule DPT_BULK_DENSITY{"DD BULK DENSITY", value_range::zero_or_more};
inline constexpr value_rule DPT_TRANSFER_RATE{"DD MASS TRANSFER RATE", value_range::zero_or_more};
inline constexpr value_rule DPT_SATURATION{"IMMOBILE DOMAIN SAT", value_range::zero_to_one};
inline constexpr value_rule DPT_ADSORPTION{"DD ADSORPTION COEF", value_range::zero_or_more};
inline constexpr value_rule DPT_FREUNDLICH{"DD FREUNDLICH EXPONENT", value_range::above_zero};
inline constexpr value_rule DPT_FIRST_ORDER_WATER{"DD 1-ST ORDER DECAY WAT.", value_range::zero_or_more};
inline constexpr value_rule DPT_FIRST_ORDER_SOIL{"DD 1-ST ORDER DECAY SOIL", value_range::zero_or_more};

// Input, once (unit of the DPT row): sets DPT_FLAG, reads the file, and
// rescales the mobile transport properties (and, without dual-porosity
// flow, the flow storage and conductances) to the fracture continuum.
void DPT_ALLOCATE_READ(int input_unit);

// Start of a transport step: the immobile concentrations are kept as the
// step's start values.
void DPT_ADVANCE();
// The immobile equations of species k and their exchange with the mobile
// rows (steady: 1 in a steady-state period).
void DPT_FORMULATE(int period, int species, int steady);
// Folds the immobile equations into the mobile rows.
void DPT_CONDENSE(int period);
// The transport entry: formulate, then condense.
void DPT_FORMULATE_AND_CONDENSE(int period, int species, int steady);
// Immobile concentrations of species k from the mobile ones just solved.
void DPT_UPDATE_IMMOBILE_CONC(int period, int species);

// Parts of the immobile equation of one node (they add to a and c).
void DPT_STORAGE_TERMS(int n, int species, double& a, double& c, int steady);
void DPT_WATER_STORAGE_TERM(int n, int species, double& a, double& c, double r, double V, double b,
                            int steady);
void DPT_DECAY_TERMS(int n, int species, double& a, double& c);

// The mass rate that node n's immobile domain gives its mobile domain for
// species k at the current concentrations (diffusive transfer and the water
// that dual-porosity flow moves); 0 without an active immobile domain.
double DPT_MOBILE_EXCHANGE_RATE(int n, int species);
// The round-off (a mass rate) of the products species k's condensation
// folds into the mobile rows and its exchange rate forms, at the current
// concentrations: one double-precision digit of each.
double DPT_FOLDED_ROUND_OFF(int species);

// Budget rows " IM MASS STORAGE" and "   IM MASS DECAY" of species k.
void DPT_STORAGE_BUDGET(int time_step, int period, int species);
void DPT_DECAY_BUDGET(int time_step, int period, int species);
// Immobile concentrations of every species at the end of the step.
void DPT_OUTPUT(int time_step, int period, int print_request);
void DPT_OUTPUT_CONC_LAYERED(int time_step, int period, int& printed, int print_request, int species);
void DPT_OUTPUT_CONC_NODES(int time_step, int period, int& printed, int print_request, int species);
// The transport entry of the end of the step.
void DPT_STEP_OUTPUT(int time_step, int period);
// Initial-mass table of the immobile domain.
void DPT_INITIAL_MASS();

}  // namespace sim
