#pragma once

// The streamflow-routing package's input: the allocate-and-read phase (file
// head, dimensions, reach records, the first period's segments or the
// parameter definitions), the segment reader and listing, parameter
// activation, the per-period input with its checks and derived reach values,
// the channel geometry routines and the set-up of the unsaturated zone
// beneath the reaches. Every routine works on `sfr_state` (sfr_state.h) and
// the shared model state; every fatal input error writes its message to the
// list file and stops the simulator (sim::simulator_stop).

#include "simulator/streams/sfr_state.h"

namespace sim {

// Allocate-and-read. `sfr_unit` is the package's PACKAGE_UNITS entry; it is
// set to 0 when the input describes no usable network (the package turns
// itself off and returns).
void SFR_ALLOCATE_READ(int& sfr_unit, int bcf_unit, int lpf_unit, int unused_unit, int transport_unit,
                       int solute_count, int solute_list_unit);

// Releases the whole state; harmless before any input, after a turn-off and
// when called twice.
void SFR_DEALLOCATE();

// Reads `count` segment inputs into rows first .. first + count - 1
// (parameter mode, mode 0) or into each segment's own row (active mode).
void SFR_READ_SEGMENTS(int count, int first, int input_unit, int transport_unit,
                       sfr_table<int>& definition_counts, int mode, int period, int solute_count);

// Lists rows first .. first + count - 1 of the segment tables.
void SFR_PRINT_SEGMENTS(int count, int first, int transport_unit, int period, int solute_count,
                        int solute_unit);

// The streambed-altitude check of reach i; returns 1 when the reach fails.
// Stops after the last reach when it or an earlier one failed.
int SFR_CHECK_REACH_ALTITUDES(int head_dependent_flag, int reach, int error_flag, int output_unit);

// Activates one parameter instance named on the next input line.
void SGWF2SFR7PARMOV(int input_unit, int transport_unit, int solute_count);

// Read-per-period phase.
void SFR_READ_PERIOD(int input_unit, int transport_unit, int lake_unit, int period, int solute_count,
                     int solute_list_unit);

// The node of layer 1 above node n of layer k.
int SFR_TOP_NODE_OF_COLUMN(int node, int layer);

// ---- channel geometry --------------------------------------------------------
void SFR_CROSS_SECTION_FLOW(double depth, int segment, float channel_roughness, float bank_roughness,
                            double slope, double& wetted_perimeter, double& flow, double& top_width);
void SFR_TABLE_FLOW_FROM_DEPTH(double depth, int points, int segment, double& flow, double& top_width);
void SFR_TABLE_DEPTH_FROM_FLOW(double flow, int points, int segment, double& depth, double& top_width);
void SFR_LAKE_OUTFLOW_TABLE();
void SFR_WETTED_PERIMETER_TABLE(int segment, int reach);

// ---- unsaturated zone ----------------------------------------------------------
// Set-up of reach r: mode 1 (first period) or 2 (transient after steady).
void sfr_unsat_setup(int reach, int mode, bool steady_period);
// The active node beneath the node of a reach (the walk down its column).
int sfr_active_node_beneath(int node, int layer);
// True when the reach at node (in layer) exchanges water with a cell now or
// may once a cell of its walk wets: the cell or one beneath it through
// inactive cells is active, or able to become active.
bool sfr_reach_cell_takes_part(int node, int layer);

}  // namespace sim
