#include "simulator/core/package_table.h"

#include "simulator/utilities/records.h"

namespace sim {

int package_row(const package_name_table& names, std::string_view type) {
  // Blank rows are no package: a blank word matches none of them.
  if (trimmed_package_type(type).empty()) return 0;
  if (type.size() > 4) {
    // Trailing blanks do not lengthen a word; anything else beyond four
    // characters matches no row.
    if (type.find_first_not_of(' ', 4) != std::string_view::npos) return 0;
    type = type.substr(0, 4);
  }
  std::string padded(type);
  padded.resize(4, ' ');
  for (int row = 1; row <= PACKAGE_ROW_COUNT; ++row)
    if (names[static_cast<std::size_t>(row - 1)] == padded) return row;
  return 0;
}

std::string unsupported_package_text(std::string_view type, int unit, std::string_view file_name) {
  return std::string(trimmed_package_type(type)) + " package (unit " + std::to_string(unit) +
         ", file " + std::string(file_name) + ") is not supported by this version";
}

void check_package_supported(std::string_view type, int unit, std::string_view file_name,
                             int list_unit) {
  if (!package_type_unsupported(type)) return;
  const std::string text = unsupported_package_text(type, unit, file_name);
  if (list_unit > 0 && unit_is_open(list_unit)) write_record(list_unit, text);
  STOP_WITH_MESSAGE(text);
}

}  // namespace sim
