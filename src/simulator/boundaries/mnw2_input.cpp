/*
 * Reads the first record of a version 2 multi-node well file and allocates the tables sized by it.
 * MNW2_ALLOCATE_READ moves one column position through a single line: three integers, then pairs
 * of AUX and a name. The counts found there fix the table sizes, so parsing has to finish before
 * anything is allocated. The result lives in the global mnw2, with a copy per grid in
 * mnw2_saved_grids, handled by the same templates as version 1.
 */
#include "simulator/boundaries/mnw2_input.h"

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/mnw1_input.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Largest number of values one table may hold: far above any well model, and
// a guard against a count that would exhaust memory.
constexpr std::int64_t MNW2_TABLE_LIMIT = 400000000;

// Clamps to 0 before the cast, since a negative count turned into size_t would ask for an enormous
// table.
std::size_t extent(std::int64_t count) { return static_cast<std::size_t>(std::max<std::int64_t>(count, 0)); }

}  // namespace

// Replaces the active state, fills it from the record and saves it for the grid. A grid below 1 is
// read but not saved, because save_grid_copy ignores it.
void MNW2_ALLOCATE_READ(int input_unit, int grid) {
  const int list = global_dimensions.LIST_UNIT;
  mnw2 = mnw2_state{};
  mnw2.allocated = true;
  mnw2.MNW2_AUX_NAMES.assign(MNW2_AUX_NAME_SLOTS, std::string(16, ' '));
  write_record(list, "");
  write_record(list, " MNW2 -- MULTI-NODE WELL 2 PACKAGE, VERSION 7, 12/18/2009.");
  write_formatted(list, "(4X,'INPUT READ FROM UNIT ',I3)", {input_unit});

  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(input_unit, list, line);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  // Each call moves column past the word it read, so the order of the calls below is the order of
  // the numbers in the record.
  auto next_integer = [&] {
    PARSE_NEXT_WORD(line, column, start, end, 2, integer, real, list, input_unit);
    return integer;
  };
  mnw2.MNW2_MAX_WELLS = next_integer();
  mnw2.IWL2CB = next_integer();
  mnw2.MNWPRNT = next_integer();

  write_formatted(list, "(1X,'MAXIMUM OF',I5,' ACTIVE MULTI-NODE WELLS AT ONE TIME')",
                  {mnw2.MNW2_MAX_WELLS});
  write_list(list, {});
  if (mnw2.IWL2CB > 0) {
    write_formatted(list, "(1X,'CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT',I3)", {mnw2.IWL2CB});
  } else if (mnw2.IWL2CB < 0) {
    write_list(list, {"IWL2CB = ", mnw2.IWL2CB});
    write_record(list, " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0");
  }
  write_list(list, {"MNWPRNT = ", mnw2.MNWPRNT});

  for (;;) {
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, list, input_unit);
    const std::string word = word_text(line, start, end);
    // The first word that is not AUX or AUXILIARY ends the options; the rest of the line is not
    // looked at.
    if (word != "AUXILIARY" && word != "AUX") break;
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, list, input_unit);
    // The name is read before this test, so a name beyond the fifth is still consumed and the next
    // AUX is found in its place.
    if (mnw2.MNW2_AUX_COUNT < MNW2_KEPT_AUX_NAMES) {
      std::string name = word_text(line, start, end);
      name.resize(16, ' ');
      mnw2.MNW2_AUX_NAMES[static_cast<std::size_t>(mnw2.MNW2_AUX_COUNT++)] = name;
      write_formatted(list, "(1X,'AUXILIARY MNW2 VARIABLE: ',A)", {name});
    }
  }

  const std::int64_t wells = mnw2.MNW2_MAX_WELLS;
  // Worked in 64 bits so that a large well count does not overflow. With 3 wells and 2 layers it
  // is (3 + 10) x 2 + 25 = 51 entries.
  const std::int64_t capacity = (wells + 10) * global_dimensions.NLAY + 25;
  mnw2.MNW2_VALUE_COUNT = MNW2_BASE_VALUE_COUNT + mnw2.MNW2_AUX_COUNT;
  // Testing two tables covers all four numeric ones. The interval table has 11 values per entry
  // against 34 in the node table, and the well table has at most 35 per well against 54 in the
  // capacity table. Passing the test also means that capacity fits the int it is cast to below.
  if (capacity * MNW2_NODE_VALUES > MNW2_TABLE_LIMIT ||
      wells * MNW2_CAPACITY_POINTS * 2 > MNW2_TABLE_LIMIT) {
    stop_boundary_input("MNW2 INPUT: " + std::to_string(wells) + " WELLS IN " +
                        input_file_text(input_unit) + " ARE MORE THAN THE TABLES CAN HOLD");
  }
  mnw2.MNW2_NODE_CAPACITY = static_cast<int>(capacity);
  mnw2.MNW2_WELL_TABLE.assign(extent(mnw2.MNW2_VALUE_COUNT) * extent(wells), 0.0);
  mnw2.MNW2_NODE_TABLE.assign(MNW2_NODE_VALUES * extent(capacity), 0.0);
  mnw2.MNW2_INTERVAL_TABLE.assign(MNW2_INTERVAL_VALUES * extent(capacity), 0.0);
  mnw2.MNW2_CAPACITY_TABLE.assign(extent(wells) * MNW2_CAPACITY_POINTS * 2, 0.0);
  mnw2.MNW2_WELL_IDS.assign(extent(wells + 1), std::string(20, ' '));
  MNW2_SAVE_POINTERS(grid);
}

void MNW2_SAVE_POINTERS(int grid) { save_grid_copy(mnw2_saved_grids, grid, mnw2); }

void MNW2_RESTORE_POINTERS(int grid) { restore_grid_copy(mnw2_saved_grids, grid, mnw2); }

// The active state is emptied last, because the restore may fill it again from the grid's copy.
void MNW2_DEALLOCATE(int grid) {
  MNW2_RESTORE_POINTERS(grid);
  clear_grid_copy(mnw2_saved_grids, grid);
  mnw2 = mnw2_state{};
}

void mnw2_release_all() {
  mnw2 = mnw2_state{};
  std::vector<mnw2_state>().swap(mnw2_saved_grids);
}

}  // namespace sim
