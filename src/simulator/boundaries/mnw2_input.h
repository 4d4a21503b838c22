#pragma once

// Multi-node well package, version 2: the first record only (maximum wells,
// budget unit, print flag, auxiliary names) and the tables it sizes. The
// model loader calls MNW2_ALLOCATE_READ with grid 1 and takes |IWL2CB| to
// find the budget file.

#include <string>
#include <vector>

namespace sim {

// Auxiliary names kept of the first record (further ones are dropped).
inline constexpr int MNW2_KEPT_AUX_NAMES = 5;
inline constexpr int MNW2_AUX_NAME_SLOTS = 20;
inline constexpr int MNW2_BASE_VALUE_COUNT = 30;
inline constexpr int MNW2_NODE_VALUES = 34;
inline constexpr int MNW2_INTERVAL_VALUES = 11;
inline constexpr int MNW2_CAPACITY_POINTS = 27;

struct mnw2_state {
  int MNW2_MAX_WELLS = 0;
  int IWL2CB = 0;
  int MNWPRNT = 0;
  std::vector<std::string> MNW2_AUX_NAMES;  // 20 slots of 16 characters
  int MNW2_AUX_COUNT = 0;                   // names stored (at most 5)
  int MNW2_VALUE_COUNT = 0;                 // 30 + stored names
  int MNW2_NODE_CAPACITY = 0;               // (MNW2_MAX_WELLS + 10) x NLAY + 25
  int MNW2_NODE_COUNT = 0;                  // the two counters of the header
  int MNW2_INTERVAL_COUNT = 0;
  std::vector<double> MNW2_WELL_TABLE;      // MNW2_VALUE_COUNT x MNW2_MAX_WELLS
  std::vector<double> MNW2_NODE_TABLE;      // 34 x MNW2_NODE_CAPACITY
  std::vector<double> MNW2_INTERVAL_TABLE;  // 11 x MNW2_NODE_CAPACITY
  std::vector<double> MNW2_CAPACITY_TABLE;  // MNW2_MAX_WELLS x 27 x 2
  std::vector<std::string> MNW2_WELL_IDS;   // MNW2_MAX_WELLS + 1, 20 characters
  bool allocated = false;
};

inline mnw2_state mnw2;
inline std::vector<mnw2_state> mnw2_saved_grids;

void MNW2_ALLOCATE_READ(int input_unit, int grid);
void MNW2_SAVE_POINTERS(int grid);
void MNW2_RESTORE_POINTERS(int grid);
void MNW2_DEALLOCATE(int grid);
// Releases the active state and every saved copy; twice does no harm.
void mnw2_release_all();

}  // namespace sim
