/*
 * Reads ahead until the line held in the block is the first data row, so a caller must use that
 * line before reading more from the block's unit. Opening and closing go in pairs, because each
 * OPEN/CLOSE list uses the same OPEN_CLOSE_UNIT.
 */
#include "simulator/core/package_list_block.h"

#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/records.h"

namespace sim {

package_list_block open_package_list_block(int input_unit, int list_unit, bool print, const std::string& what) {
  package_list_block b;
  b.unit = input_unit;
  read_list_line(b.unit, b.line, list_unit, what);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  // Each call moves column past one word. Mode 1 folds case for keywords, 0 keeps a file name's
  // case, and 2 and 3 leave a number in integer or real.
  const auto next_word = [&](int mode) {
    PARSE_NEXT_WORD(b.line, column, start, end, mode, integer, real, list_unit, b.unit);
    return word_text(b.line, start, end);
  };
  const std::string keyword = next_word(1);
  if (keyword == "EXTERNAL") {
    next_word(2);
    b.unit = integer;
    if (!unit_is_open(b.unit)) {
      const std::string text = "LIST \"" + what + "\": EXTERNAL UNIT " + std::to_string(b.unit) + " IS NOT OPEN";
      write_record(list_unit, blanks_then(1, text));
      STOP_WITH_MESSAGE(text);
    }
    if (print) write_record(list_unit, " Reading list on unit " + edit_integer(b.unit, 4));
    // From here on SFAC is looked for in the external unit, not in input_unit.
    read_list_line(b.unit, b.line, list_unit, what);
  } else if (keyword == "OPEN/CLOSE") {
    const std::string file_name = next_word(0);
    if (print) {
      write_record(list_unit, " ");
      write_record(list_unit, " OPENING FILE ON UNIT " + edit_integer(OPEN_CLOSE_UNIT, 4) + ":");
      write_record(list_unit, " " + file_name);
    }
    const std::string why =
        try_open_unit(OPEN_CLOSE_UNIT, file_name, unit_form::formatted, unit_status::old_file, unit_action::read);
    if (!why.empty()) {
      const std::string text = "LIST \"" + what + "\": CANNOT OPEN FILE \"" + file_name + "\": " + why;
      write_record(list_unit, blanks_then(1, text));
      STOP_WITH_MESSAGE(text);
    }
    b.opened_file = true;
    b.unit = OPEN_CLOSE_UNIT;
    read_list_line(b.unit, b.line, list_unit, what);
  }
  // Without a redirect this is still the line already parsed, so its first word must be scanned
  // again.
  column = 1;
  if (next_word(1) == "SFAC") {
    next_word(3);
    // The factor is only recorded; the rows are not scaled here.
    b.factor = real;
    if (print) write_record(list_unit, " LIST SCALING FACTOR= " + edit_general(b.factor, 12, 5, 1));
    read_list_line(b.unit, b.line, list_unit, what);
  }
  return b;
}

void close_package_list_block(const package_list_block& block) {
  // An EXTERNAL unit stays open.
  if (block.opened_file) close_read_input(OPEN_CLOSE_UNIT);
}

}  // namespace sim
