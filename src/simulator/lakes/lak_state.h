#pragma once

// The lake package: its module record and the phases that read lake input,
// place lakes on the grid and prepare each time step.
//
// A lake is a body of water whose stage comes from a water balance. Its cells
// are inactive grid cells marked with the lake's number (LKARR); every face
// between a lake cell and an aquifer cell is a lake-aquifer interface with a
// lakebed leakance and a conductance. Each lake carries a 151-row table of
// stage, volume and area, read from a file or built from the grid.
//
// The record has three states:
//   absent: the model has no lake file (GWF2LAK7U1AR called for streams
//           alone, or never): only the five per-lake arrays of
//           LAK_ARRAY_SIZE entries exist, NLAKES = 0;
//   off:    the lake file declares no lakes: the five arrays,
//           LAK_STAGE_INITIAL and LAK_CONCENTRATION exist with one entry,
//           and the caller's lake unit has been set to 0;
//   active: every array exists.
// Arrays are numbered from 1. Two-dimensional arrays are stored column by
// column; the accessors below hide the layout.
//
// The interface arrays start with room for MXLKND interfaces (NODES / 2, as
// the header echoes) and grow when a configuration holds more: a lake that
// surrounds itself with more faces than half the nodes is still a valid
// model.

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/utilities/stop.h"

namespace sim {

inline constexpr int LAK_TABLE_ROWS = 151;
// Rows of a stream segment's lake-outflow tables.
inline constexpr int LAK_STREAM_TABLE_ROWS = 200;
// The IBOUND value of a lake cell marked for the areal packages.
inline constexpr int LAK_MARK_VALUE = -7;

struct lak_state_record {
  // ---- scalars ----
  int NLAKES = 0;
  int LAK_ARRAY_SIZE = 1;
  int LAK_INPUT_UNIT = 0;
  int LAK_BUDGET_UNIT = 0;
  float THETA = 0.0f;
  int NSSITR = 0;
  float SSCNCR = 0.0f;
  float LAK_SURFACE_DEPTH = 0.0f;
  int LAK_TABLE_INPUT_FLAG = 0;
  int MXLKND = 0;
  int LAK_INTERFACE_COUNT = 0;
  int LAK_SYSTEM_COUNT = 0;
  int LAK_MAX_SYSTEM_SIZE = 0;
  int LAK_PRINT_FLAG = 0;
  int LAK_MAX_INFLOW_STREAMS = 0;
  int LAK_MAX_OUTFLOW_SEGMENTS = 0;
  float LAK_TOTAL_GW_INFLOW = 0.0f, LAK_TOTAL_GW_OUTFLOW = 0.0f, LAK_TOTAL_VOLUME = 0.0f,
        LAK_TOTAL_VOLUME_NEW = 0.0f, LAK_TOTAL_EVAP = 0.0f, LAK_TOTAL_PRECIP = 0.0f,
        LAK_TOTAL_RUNOFF = 0.0f, LAK_TOTAL_WITHDRAWAL = 0.0f, LAK_TOTAL_SW_INFLOW = 0.0f,
        LAK_TOTAL_SW_OUTFLOW = 0.0f;
  // Segment count the stream lists were sized with (1 without streams).
  int LAK_STREAM_LIST_WIDTH = 1;
  // 1 once LAK_ADVANCE has taken the initial stages (its first call).
  int LAK_ADVANCE_STARTED = 0;
  // Room of the interface arrays (at least MXLKND, more once grown).
  int LAK_INTERFACE_CAPACITY = 0;
  // 1 between LAK_MARK_LAKE_CELLS(0) and (1).
  int LAK_CELLS_MARKED = 0;

  // ---- per lake, always (LAK_ARRAY_SIZE) ----
  model_array<float> LAK_VOLUME;
  model_array<double> LAK_STAGE_OLD;
  model_array<double> LAK_STAGE_NEW;
  model_array<double> LAK_VOLUME_OLD;
  model_array<double> LAK_STAGE_ITER;

  // ---- with a lake file ----
  model_array<float> LAK_STAGE_INITIAL;
  model_array<float> LAK_CONCENTRATION;  // LAK_ARRAY_SIZE x NSOL

  // ---- with at least one lake ----
  model_array<int> LAK_INTERFACE_LIST;  // 6 x capacity
  model_array<float> LAK_INTERFACE_LEAKANCE;
  model_array<float> LAK_INTERFACE_CONDUCTANCE;
  // IBOUND of each interface's lake cell before the last mark.
  model_array<int> LAK_MARK_SAVED;
  model_array<double> LAK_PRECIP_RATE, LAK_EVAP_RATE;
  model_array<float> LAK_RUNOFF_RATE, LAK_WITHDRAWAL_RATE;
  model_array<float> CPPT, CRNF, CAUG;  // NLAKES x NSOL
  model_array<float> LAK_BOTTOM;
  model_array<float> LAK_RUNOFF_AREA;
  model_array<float> LAK_STAGE_MIN, LAK_STAGE_MAX;
  model_array<int> LAK_SYSTEM_LAKES;       // NLAKES x NLAKES (system, position)
  model_array<float> LAK_SILL_ELEVATION;   // NLAKES x NLAKES
  model_array<int> LAK_SYSTEM_SIZE;
  model_array<int> LAK_STREAM_COUNTS;      // 2 x NLAKES
  model_array<int> LAK_INFLOW_STREAMS;     // NLAKES x width
  model_array<int> LAK_OUTFLOW_SEGMENTS;   // NLAKES x width
  model_array<int> LKARR;                  // NODES
  model_array<float> LAK_LEAKANCE_ARRAY;   // NODES
  // Where each layer's lakebed leakance array was read (its control
  // record), so that a value found out of range at an interface names the
  // line that holds it; empty when the arrays were put in place without
  // input.
  std::vector<read_position> leakance_origins;  // per layer
  // The node of the leakance array each interface took its leakance from
  // (index i - 1), so that a conductance it overflows names that value.
  std::vector<int> interface_leakance_sources;
  // Where each lake's initial stage was read (index lake - 1).
  std::vector<read_position> initial_stage_origins;
  // Where each lake's rates were read last, so that a budget figure the
  // rates overflow names their line rather than the line read last.
  std::vector<read_position> rates_origins;  // per lake
  model_array<int> LAK_TABLE_UNIT;
  model_array<double> LAK_STAGE_TABLE, LAK_VOLUME_TABLE, LAK_AREA_TABLE;  // 151 x NLAKES
  model_array<float> LAK_VOLUME_INITIAL;
  model_array<float> LAK_VOLUME_START;
  model_array<float> LAK_UZF_RUNOFF;
  model_array<int> LAK_INTERFACE_TRANSPORT_FLAG;
  model_array<float> LAK_CUM_PRECIP, LAK_CUM_EVAP, LAK_CUM_RUNOFF, LAK_CUM_GW_INFLOW,
      LAK_CUM_GW_OUTFLOW, LAK_CUM_SW_INFLOW, LAK_CUM_SW_OUTFLOW, LAK_CUM_WITHDRAWAL,
      LAK_CUM_CONNECTED_INFLUX, LAK_CUM_UZF_FROM_LAKE, LAK_CUM_UZF_RUNOFF;

  // ---- work of the stage solution and the budget (per lake unless noted) ----
  model_array<float> LAK_STREAM_INFLOW, LAK_STREAM_OUTFLOW, LAK_STREAM_OUTFLOW_SLOPE, LAK_INFLOW_LIMIT;
  model_array<double> LAK_AVAILABLE, LAK_AVAILABLE_PERTURBED, LAK_SEEPAGE, LAK_SEEPAGE_PERTURBED;
  model_array<double> LAK_PRECIP, LAK_EVAP, LAK_PRECIP_PERTURBED, LAK_EVAP_PERTURBED, LAK_WITHDRAWAL;
  model_array<double> LAK_SURFACE_AREA;
  model_array<float> LAK_CONDUCTANCE_SUM;
  model_array<int> LAK_CONVERGED;
  model_array<float> LAK_GW_INFLOW, LAK_GW_OUTFLOW;
  model_array<double> LAK_UZF_FROM_LAKE;
  model_array<float> LAK_CONNECTED_INFLUX, LAK_STAGE_CHANGE, LAK_STAGE_CHANGE_TOTAL, LAK_VOLUME_CHANGE,
      LAK_CUM_VOLUME_CHANGE, LAK_INFLOW_SUM, LAK_OUTFLOW_SUM, LAK_PERCENT_DISCREPANCY,
      LAK_CUM_PERCENT_DISCREPANCY;
  model_array<float> LAK_SOLUTE_COLUMNS;   // 3 x NLAKES, one column of lakes each
  model_array<int> LAK_DRY_SECTIONS;       // NODES
  // Connected lakes: the sets of a step.
  model_array<int> LAK_SET_FLAG, LAK_SILL_FIXED, LAK_SET_MEMBERS, LAK_SET_SIZES;
  model_array<float> LAK_SET_SILL, LAK_STAGE_CORRECTION;
  model_array<int> LAK_SETS;               // NLAKES x NLAKES, one column per set
  model_array<int> LAK_SYSTEM_LINKED;      // NLAKES x NLAKES (system, position), per step
  int LAK_SET_COUNT = 0;

  // ---- accessors of the two-dimensional arrays ----
  // Row r (1..6) of interface i.
  int& interface(int r, int i) { return LAK_INTERFACE_LIST(6 * (i - 1) + r); }
  int interface(int r, int i) const { return LAK_INTERFACE_LIST(6 * (i - 1) + r); }
  double& stage_table(int row, int lake) { return LAK_STAGE_TABLE(LAK_TABLE_ROWS * (lake - 1) + row); }
  double& volume_table(int row, int lake) { return LAK_VOLUME_TABLE(LAK_TABLE_ROWS * (lake - 1) + row); }
  double& area_table(int row, int lake) { return LAK_AREA_TABLE(LAK_TABLE_ROWS * (lake - 1) + row); }
  int& system_lake(int system, int position) {
    return LAK_SYSTEM_LAKES(NLAKES * (position - 1) + system);
  }
  float& sill(int system, int position) { return LAK_SILL_ELEVATION(NLAKES * (position - 1) + system); }
  int& stream_count(int row, int lake) { return LAK_STREAM_COUNTS(2 * (lake - 1) + row); }
  int& inflow_stream(int lake, int k) { return LAK_INFLOW_STREAMS(NLAKES * (k - 1) + lake); }
  int& outflow_segment(int lake, int k) { return LAK_OUTFLOW_SEGMENTS(NLAKES * (k - 1) + lake); }
  int& set_member(int k, int set) { return LAK_SETS(NLAKES * (set - 1) + k); }
  int& system_linked(int system, int position) { return LAK_SYSTEM_LINKED(NLAKES * (position - 1) + system); }
  float& solute_column(int column, int lake) { return LAK_SOLUTE_COLUMNS(NLAKES * (column - 1) + lake); }
};

inline lak_state_record lak_state;

// ---- the phases -------------------------------------------------------------

// Allocate-and-read: the header of the lake file on `lake_unit` (0: no lake
// file, the per-lake arrays that streams read are still made). Sets
// `lake_unit` to 0 when the file declares no lakes.
void GWF2LAK7U1AR(int& lake_unit, int stream_unit, int transport_unit, int uzf_unit, int nsol);

// Per-period input; picks the layered or the unstructured reader.
void LAK_READ_PERIOD(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit, int row37_unit,
                     int stream_unit, int uzf_unit, int period, int nsol, int transport_output_unit);
void LAK_READ_PERIOD_LAYERED(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit,
                             int row37_unit, int stream_unit, int uzf_unit, int period, int nsol,
                             int transport_output_unit);
void LAK_READ_PERIOD_NODES(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit,
                           int row37_unit, int stream_unit, int uzf_unit, int period, int nsol,
                           int transport_output_unit);

// Unstructured grids of equal layers: the first node below `node` (steps of
// one layer) whose IBOUND is not 0; the bottom-layer node of the column when
// none is (the node itself in the bottom layer or on one layer).
int LAK_FIRST_ACTIVE_BELOW(int& node);

// Conductance of every lake-aquifer interface, with its table on the list.
void LAK_INTERFACE_CONDUCTANCES();

// Lists of the stream segments flowing into and drawing from each lake.
void GWF2LAK7SFR7U1RPS();

// Start of a time step: start-of-step stages and volumes.
void LAK_ADVANCE(int period, int step, int transport_unit);

// flag 0: marks the wet lake cells above vertical interfaces with -7 in
// IBOUND; flag 1: gives those cells back the value they had before the mark.
void LAK_MARK_LAKE_CELLS(int flag);

// Volume of lake `lake` at `stage` from its table.
double LAK_VOLUME_FROM_STAGE(double stage, int lake);

// The table search shared by the lookups: key column x, value column y (the
// 151 rows of one lake, x ascending as a table is meant to be; a table read
// from a file is not checked, and the search then takes the first row in
// row order that fits). Returns 0 and the value when the key is found, -1
// below the first row, +1 above the last row (`value` is then not
// written). A key between two rows interpolates, the last interval
// included. With `single_difference` the hit test takes the
// key's difference to a row rounded to single precision (volumes).
int lak_table_search(const double* x, const double* y, double key, double& value,
                     bool single_difference = false);

// The specified runoff into lake `lake` (a rate): LAK_RUNOFF_RATE when it
// is 0 or more; a negative value is the fraction of the precipitation rate
// falling on the lake's runoff area.
double LAK_SPECIFIED_RUNOFF(int lake);

// Releases the whole record (back to the absent state with no arrays); for
// tests and the model loader's fresh start. The lake release of a run
// belongs to the lake solution.
void reset_lak_state();

}  // namespace sim
