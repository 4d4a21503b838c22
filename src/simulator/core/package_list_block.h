#pragma once

// The opening lines of a list block for packages whose rows have a layout of
// their own (flow barriers, ghost nodes): an optional "EXTERNAL unit" or
// "OPEN/CLOSE file" line, then an optional "SFAC factor" line, echoed when
// printing is on as " Reading list on unit", " OPENING FILE ON UNIT" and
// " LIST SCALING FACTOR= " lines. Keywords match in any case; a file name
// keeps its case.

#include <string>

namespace sim {

struct package_list_block {
  int unit = 0;              // where the rows come from
  bool opened_file = false;  // OPEN/CLOSE: close OPEN_CLOSE_UNIT after the rows
  float factor = 1.0f;       // SFAC, 1 when not given
  std::string line;          // the first row's line
};

// `what` names the list in a read error.
package_list_block open_package_list_block(int input_unit, int list_unit, bool print, const std::string& what);

// Closes the OPEN/CLOSE file of a block, if any.
void close_package_list_block(const package_list_block& block);

}  // namespace sim
