#pragma once

// The state of multi-species solute transport (the BCT package): the
// settings read from the BCT file, the transport boundary code and the
// concentration of every node and species, porosity, sorption, decay and
// dispersion properties, and the work arrays and change histories of the
// transport time step.
//
// Nodes are numbered 1 to NEQS (grid nodes 1 to NODES, then the network's),
// species 1 to MCOMP. A per-node, per-species array holds NEQS (or NODES)
// values per species, the node varying fastest: entry (n, k) of an array of
// `extent` nodes is element (k - 1) * extent + n. The flows that the flow
// budget leaves for transport are transport_flow_exchange's
// TRANSPORT_CONNECTION_FLOWS (per connection pair, positive from the lower-
// to the higher-numbered node) and TRANSPORT_CONSTANT_HEAD_FLOWS.
//
// The record is header-only so that the packages that size their input by
// MCOMP (recharge, evapotranspiration) and the shared state's reset can read
// and clear it without linking the transport library. MCOMP is 0 whenever no
// BCT file was read.

#include <string>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/utilities/stop.h"

namespace sim {

struct bct_transport_record {
  // ---- settings ----
  int IBCTCB = 0;
  int MCOMP = 0;
  int ITVD = 0;
  int IADSORB = 0;
  int ICT = 0;
  float CINACT = 0.0f;
  double CICLOSE = 0.0;  // read single, widened
  int IDISP = 0;
  int IXDISP = 0;
  float DIFFNC = 0.0f;
  int IZOD = 0;
  int IFOD = 0;
  // Where the option record (MCOMP and the codes) was read: a package that
  // needs a species names it.
  read_position OPTION_RECORD_READ_AT;
  int TRANSPORT_ITERATION_LIMIT = 0;
  int TRANSPORT_BUDGET_TERM_COUNT = 0;
  int MBEGWUNT = 0;   // transport imbalance unit
  int MBECLNUNT = 0;  // the network's transport imbalance unit
  // Set by the first transport step of a run: the step that sets inactive
  // concentrations and initial masses and takes old saturations from the
  // previous heads, whatever its step and period numbers.
  bool FIRST_STEP_DONE = false;

  // ---- arrays ----
  model_array<int> ICBUND;                         // NEQS
  model_array<float> POROSITY;                     // NODES
  model_array<double> CONC;                        // NEQS x MCOMP
  model_array<double> CONC_OLD;                    // NEQS x MCOMP
  model_array<double> INITIAL_MASS;                // MCOMP
  model_array<double> ADVECTION_DISPERSION_MATRIX; // NJA
  model_array<int> PCB_NODE_FLAG;                  // NEQS
  model_array<float> ADSORPTION_COEFFICIENT;       // NODES x MCOMP (Kd x bulk density)
  model_array<float> FREUNDLICH_EXPONENT;          // NODES x MCOMP
  model_array<double> ITERATION_MAX_CHANGE;        // limit
  model_array<int> ITERATION_MAX_CHANGE_CELL;      // 3 x limit
  model_array<double> ITERATION_MAX_CHANGE_CLN;    // limit
  model_array<int> ITERATION_MAX_CHANGE_CLN_NODE;  // limit
  model_array<float> NODE_VELOCITY;                // NEQS x 3
  model_array<float> LONG_DISPERSIVITY_X;          // NEQS
  model_array<float> LONG_DISPERSIVITY_Y;          // NODES
  model_array<float> LONG_DISPERSIVITY_Z;          // NODES
  model_array<float> TRANS_DISPERSIVITY_XY;        // NEQS
  model_array<float> TRANS_DISPERSIVITY_YZ;        // NODES
  model_array<float> TRANS_DISPERSIVITY_XZ;        // NODES
  model_array<float> LONG_DISPERSIVITY_XY;         // NEQS
  model_array<float> LONG_DISPERSIVITY_YZ;         // NODES
  model_array<float> LONG_DISPERSIVITY_XZ;         // NODES
  model_array<float> ZERO_ORDER_DECAY_WATER;       // NEQS x MCOMP
  model_array<float> ZERO_ORDER_DECAY_SOIL;        // NEQS x MCOMP
  model_array<float> FIRST_ORDER_DECAY_WATER;      // NEQS x MCOMP
  model_array<float> FIRST_ORDER_DECAY_SOIL;       // NEQS x MCOMP
  model_array<double> TRANSPORT_BUDGET_TERMS;      // 4 x 100 x MCOMP
  std::vector<std::string> TRANSPORT_BUDGET_LABELS;  // 100 x MCOMP

  // ---- work arrays of the time step, sized once at input so that the
  // passes allocate nothing ----
  model_array<float> VELOCITY_WEIGHTS;   // NEQS x 3
  // Dxx, Dyy, Dzz of every node (NEQS x 3), formed with the velocities and
  // read by every connection of the node.
  model_array<double> NODE_DISPERSION;
  model_array<float> CONC_GRADIENT_X;    // NODES (cross-dispersion only)
  model_array<float> CONC_GRADIENT_Y;
  model_array<float> CONC_GRADIENT_Z;
  model_array<float> GRADIENT_WEIGHTS;   // NODES x 3 (cross-dispersion only)
  // The nodes whose rows the diagonal guard of a pass froze, at the head
  // of room for NEQS: the check after the solve that each kept its
  // concentration finds them without a search.
  model_array<int> FROZEN_NODES;

  // The time step and stress period of the transport step under way, for
  // the messages of the budgets' checks.
  int CURRENT_TIME_STEP = 0;
  int CURRENT_PERIOD = 0;

  // Entry (n, k) of a per-node, per-species array of NEQS nodes.
  double& conc(int n, int k) { return CONC(static_cast<std::ptrdiff_t>(k - 1) * neqs + n); }
  double& conc_old(int n, int k) {
    return CONC_OLD(static_cast<std::ptrdiff_t>(k - 1) * neqs + n);
  }
  double conc(int n, int k) const { return CONC(static_cast<std::ptrdiff_t>(k - 1) * neqs + n); }
  double conc_old(int n, int k) const {
    return CONC_OLD(static_cast<std::ptrdiff_t>(k - 1) * neqs + n);
  }
  int neqs = 0;   // NEQS at input: the node extent of the species arrays
  int nodes = 0;  // NODES at input
};

inline bct_transport_record bct_transport;

// Rows of the transport budget table per species.
inline constexpr int TRANSPORT_BUDGET_ROWS = 100;

// The most species (MCOMP) a model may carry: species numbers are printed
// in three columns.
inline constexpr int MAXIMUM_SPECIES = 999;

}  // namespace sim
