#pragma once

// Ghost-node correction (GNC file): for selected connections n-m the head of
// n is replaced, for the flow across that connection only, by the head of a
// ghost node interpolated from n and C contributing nodes k_j with factors
// a_j:  h_ghost = (1 - sum a_j) h(n) + sum a_j h(k_j).
//
// The name-file reader drops GNC lines, so a model reaches the package only
// through a caller that gives the package table a ghost-node row with a unit
// (PACKAGE_UNITS(row) > 0); every step runs only while GNC_UNIT is not 0.
// Order: GNC_ALLOCATE_READ, GNC_ADD_CONNECTIONS and GNC_MAP_CONNECTIONS in
// the discretization input; per outer iteration GNC_FORMULATE (flow
// properties), GNC_SAVE_CONDUCTANCES and, under Newton, GNC_SOLVER_UPDATE
// (solver hooks); per step GNC_POST_SOLVE, then GNC_BUDGET; GNC_DEALLOCATE.

#include <string>
#include <vector>

namespace sim {

struct SPARSEMATRIX;

// Node numbers are stored as single-precision reals; they are exact to this.
inline constexpr int GNC_LARGEST_EXACT_NODE = 16777216;

struct gnc_corrections_record {
  int GNC_LIST_CAPACITY = 0;
  int GNC_ACTIVE_ENTRIES = 0;
  int GNC_PRINT_FLAG = 0;
  int GNC_PLAIN_ENTRIES = 0;
  int GNC_PARAMETER_COUNT = 0;
  int GNC_PARAMETER_START = 0;
  int I2Kn = 0;
  int ISYMGNCn = 0;
  int GNC_CONTRIBUTOR_COUNT = 0;
  int IFLALPHAn = 0;
  std::vector<float> GNC_LIST;                    // GNC_LIST_CAPACITY slots of 2C + 3 values
  std::vector<int> GNC_JA_POSITIONS;              // 2C per slot, ISYMGNCn 0 only
  std::vector<int> GNC_LAYER;                     // one per slot, I2Kn 1 only
  std::vector<float> GNC_SATURATED_CONDUCTANCES;  // C + 1 per slot, IFLALPHAn 1 only
  bool allocated = false;

  int width() const { return 2 * GNC_CONTRIBUTOR_COUNT + 3; }
  // Value `position` (1..2C+3) of slot `slot` (1..capacity).
  float& value(int slot, int position) {
    return GNC_LIST[static_cast<std::size_t>(slot - 1) * static_cast<std::size_t>(width()) +
                    static_cast<std::size_t>(position - 1)];
  }
  int node_n(int slot) { return static_cast<int>(value(slot, 1)); }
  int node_m(int slot) { return static_cast<int>(value(slot, 2)); }
  int contributor(int slot, int j) { return static_cast<int>(value(slot, 2 + j)); }
  float& factor(int slot, int j) { return value(slot, GNC_CONTRIBUTOR_COUNT + 2 + j); }
  float& conductance(int slot) { return value(slot, width()); }
  // JA position of (n, k_j) (which 1) or (m, k_j) (which 2).
  int& ja_position(int slot, int j, int which) {
    return GNC_JA_POSITIONS[static_cast<std::size_t>(slot - 1) * 2 * static_cast<std::size_t>(GNC_CONTRIBUTOR_COUNT) +
                            static_cast<std::size_t>(2 * (j - 1) + which - 1)];
  }
  float& saturated_conductance(int slot, int j) {
    return GNC_SATURATED_CONDUCTANCES[static_cast<std::size_t>(slot - 1) *
                                          static_cast<std::size_t>(GNC_CONTRIBUTOR_COUNT + 1) +
                                      static_cast<std::size_t>(j - 1)];
  }
};

inline gnc_corrections_record gnc_corrections;

// Reads the GNC file on PACKAGE_UNITS(row), which becomes GNC_UNIT. Sets the
// solver hooks of the package. Input errors stop the run.
void GNC_ALLOCATE_READ(int row);

// Adds (m, k_j), (k_j, m), (n, k_j), (k_j, n) of every entry to the builder
// (implicit form only).
void GNC_ADD_CONNECTIONS(SPARSEMATRIX& builder);

// Once IA and JA are complete: checks that m is a neighbour of n, records the
// JA positions of the contributor terms and the layer of n, and derives the
// factors from saturated conductances (IFLALPHAn 1).
void GNC_MAP_CONNECTIONS();

// Steps of the outer iteration, of the time step and of the budget.
void GNC_SAVE_CONDUCTANCES();
void GNC_SOLVER_UPDATE();
void GNC_POST_SOLVE();
void GNC_BUDGET();
void GNC_CONSTANT_HEAD_FLOWS();

// The ghost-node head of active entry `slot` with the factors as they stand.
double ghost_node_head(int slot);

// Position of m among the off-diagonal entries of row n, 0 when absent.
int gnc_connection_position(int n, int m);

// Releases the package's state and its solver hooks.
void GNC_DEALLOCATE();

}  // namespace sim
