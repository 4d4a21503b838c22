#pragma once

// Helpers shared by the parameter definition and activation routines.

#include <string>
#include <string_view>

namespace sim {

// Reads the next record of `unit` into a fresh 200-column line; the end of
// the file stops with a message naming the unit and what was expected.
void read_parameter_line(int unit, std::string& line, int list_unit, std::string_view expected);

// The last records of a failure are written: stop without a console text.

// A name without trailing blanks (for quotes in messages).
std::string trim_name(std::string_view name);

// Stops when the table was never created; `routine` names the caller.
void require_parameter_table(int list_unit, std::string_view routine);

// Stops when `index` is not a slot in use (1 to PARAMETER_COUNT) or the table
// was never created; `routine` names the caller in the message.
void check_parameter_index(int index, int list_unit, std::string_view routine);

}  // namespace sim
