#pragma once

// Multi-node well package, version 1: the header input only (sizes, budget
// unit, options, output files). The package reads its file with its own line
// reader (256-column lines, "#" comments, "!" remarks, REDIRECT to another
// file) and finds numbers anywhere in a line; the model loader calls
// MNW1_ALLOCATE_READ and then takes |MNW1_BUDGET_UNIT| to find the budget file.

#include <string>
#include <vector>

namespace sim {

// The saved copies of a multi-node well state, one per grid (index = grid
// number, from 1): both well packages keep them the same way.
template <class State>
void save_grid_copy(std::vector<State>& copies, int grid, const State& active) {
  if (grid < 1) return;
  if (copies.size() < static_cast<std::size_t>(grid) + 1) copies.resize(static_cast<std::size_t>(grid) + 1);
  copies[static_cast<std::size_t>(grid)] = active;
}
template <class State>
void restore_grid_copy(const std::vector<State>& copies, int grid, State& active) {
  if (grid < 1 || static_cast<std::size_t>(grid) >= copies.size()) return;
  active = copies[static_cast<std::size_t>(grid)];
}
template <class State>
void clear_grid_copy(std::vector<State>& copies, int grid) {
  if (grid >= 1 && static_cast<std::size_t>(grid) < copies.size()) copies[static_cast<std::size_t>(grid)] = State{};
}

// The unit a REDIRECT line opens its file on.
inline constexpr int MNW1_AUXILIARY_INPUT_UNIT = 69;
// Width of the package's input lines.
inline constexpr int MNW1_LINE_LENGTH = 256;
// Largest power term of the head-loss law: the single-precision 3.6.
inline constexpr double MNW1_MAX_POWER_TERM = static_cast<double>(3.6f);  // 3.5999999046325684
// Values per well slot of the well table.
inline constexpr int MNW1_WELL_VALUES = 18;

struct mnw1_state {
  int MNW1_MAX_WELLS = 0;
  int MNW1_BUDGET_UNIT = 0;
  int MNW1_PRINT_FLAG = 0;
  int MNW1_ITERATION_LIMIT = 9999;
  int MNW1_REFERENCE_PERIOD = 1;
  double MNW1_POWER_TERM = 0.0;
  double MNW1_WELL_WORK_1 = 0.0;  // allocated for the well computations
  double MNW1_WELL_WORK_2 = 0.0;
  std::string MNW1_FILE_PREFIX = "OUTput_MNW";
  int MNW1_OUTPUT_UNITS[3] = {0, 0, 0};  // WEL1, BYNODE, QSUM; negative with ALLTIME
  int MNW1_WELL_COUNT = 0;
  std::vector<double> MNW1_WELL_TABLE;          // 18 x (MNW1_MAX_WELLS + 1)
  std::vector<std::string> MNW1_SITE_NAMES;     // MNW1_MAX_WELLS, 32 characters
  std::vector<double> MNW1_REFERENCE_HEADS;     // NCOL x NROW x NLAY
  bool allocated = false;
};

// The active state and the saved copy of each grid (index = grid number).
inline mnw1_state mnw1;

// Set by the tracker's model loader while it reads a model: the "FILE:"
// lines are read and echoed, but their files are neither opened nor written,
// so that reading a model never changes the output files of its run.
inline bool mnw1_input_only = false;
inline std::vector<mnw1_state> mnw1_saved_grids;
// Unit a REDIRECT line uses next; holds the main unit while a redirection is
// in force.
inline int MNW1_REDIRECT_UNIT = MNW1_AUXILIARY_INPUT_UNIT;

// Reads the next line for the package: status 0 an ordinary line, 1 a line
// with "<END>" (blanked after it), 2 a line with "<STOP>", -1 the end of the
// main file (the line is then "EOF"). `unit` changes while a redirection is
// in force.
void MNW1_READ_LINE(int& unit, std::string& line, int& status);

// Finds up to `count` numbers in the line (tab , : = separate words; words
// that are no number are skipped). values[0..found-1] hold them; status is
// count minus the number found.
void MNW1_PARSE_NUMBERS(std::vector<double>& values, int count, const std::string& line,
                        int& status);

// Nearest integer, halves away from zero.
int MNW1_NEAREST_INTEGER(double value);

// Reads the header of the file on `input_unit` and allocates the tables; the
// four unit-table entries are not used. `base_file_name` serves the
// FILEPREFIX value. The state is saved into the copy of `grid`.
void MNW1_ALLOCATE_READ(int& input_unit, int unused_1, int unused_2, int unused_3, int unused_4,
                        const std::string& base_file_name, int grid);

void MNW1_SAVE_POINTERS(int grid);
void MNW1_RESTORE_POINTERS(int grid);
// Releases the grid's copy (and the active state when it is that grid's).
void MNW1_DEALLOCATE(int grid);
// Releases the active state and every saved copy; twice does no harm.
void mnw1_release_all();

}  // namespace sim
