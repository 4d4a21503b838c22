/*
 * Writes a real array to a list unit in the wrapped layout of a print code, with column numbers on
 * top and no heading. Both public overloads go through one template, which looks up the layout,
 * writes the numbers and the rule of periods, then sends each row through a format text built from
 * the same layout, so that header and rows agree. The caller must supply at least rows times
 * columns values.
 */
#include "simulator/utilities/array_echo.h"

#include <algorithm>
#include <string>

#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

struct print_layout {
  const char* item;  // value edit descriptor
  int per_line;      // values a line
  bool general;      // 1P G items after 2X; else F items after 1X
  int header_blanks; // S of the column-number header
  int header_width;  // W of the column-number header
};

// Codes outside 1 to 21 fall back to 12: code 0, for example, picks index 11, which is G11.4 with
// 10 values a line.
print_layout layout_of(int code) {
  static const print_layout layouts[] = {
      {"G10.3", 11, true, 0, 11}, {"G13.6", 9, true, 0, 14}, {"F7.1", 15, false, 3, 8},
      {"F7.2", 15, false, 3, 8},  {"F7.3", 15, false, 3, 8}, {"F7.4", 15, false, 3, 8},
      {"F5.0", 20, false, 3, 6},  {"F5.1", 20, false, 3, 6}, {"F5.2", 20, false, 3, 6},
      {"F5.3", 20, false, 3, 6},  {"F5.4", 20, false, 3, 6}, {"G11.4", 10, true, 0, 12},
      {"F6.0", 10, false, 3, 7},  {"F6.1", 10, false, 3, 7}, {"F6.2", 10, false, 3, 7},
      {"F6.3", 10, false, 3, 7},  {"F6.4", 10, false, 3, 7}, {"F6.5", 10, false, 3, 7},
      {"G12.5", 5, true, 0, 13},  {"G11.4", 6, true, 0, 12}, {"G9.2", 7, true, 0, 10}};
  return layouts[(code >= 1 && code <= 21 ? code : 12) - 1];
}

// "(1X,I3,2X,1P,G11.4,9(1X,G11.4):/(5X,10(1X,G11.4)))" and its F twin.
std::string row_format(const print_layout& l) {
  std::string format = "(1X,I3,";
  format += l.general ? "2X,1P," : "1X,1X,";
  format += l.item;
  if (l.per_line > 1) {
    format += ',';
    format += std::to_string(l.per_line - 1);
    format += "(1X,";
    format += l.item;
    format += ')';
  }
  // The colon ends the record when a row has no values left, so a row of exactly per_line values
  // gets no empty line after it; longer rows repeat the last group, one line at a time.
  format += ":/(5X,";
  format += std::to_string(l.per_line);
  format += "(1X,";
  format += l.item;
  format += ")))";
  return format;
}

template <class T>
void echo_wrap(std::span<const T> values, int columns, int rows, int print_code, int unit) {
  const print_layout l = layout_of(print_code);
  echo_column_numbers(1, columns, l.header_blanks, l.per_line, l.header_width, unit);
  const edit_format& format = cached_format(row_format(l));
  for (int row = 1; row <= rows; ++row) {
    write_formatted_values(unit, format,
                           values.subspan(static_cast<std::size_t>(row - 1) * columns,
                                          static_cast<std::size_t>(columns)),
                           {row});
  }
}

}  // namespace

void echo_column_numbers(int first_column, int last_column, int leading_blanks, int per_line,
                         int width, int unit) {
  write_record(unit, " ");
  const int count = std::max(0, last_column - first_column + 1);
  const int length = leading_blanks + width * std::min(per_line, count);
  // The layouts of the table stay within 130 characters (the widest, code 2, needs 9 * 14 = 126).
  // A wider request gets the rule of periods but no numbers.
  if (length <= 130 && per_line > 0) {
    for (int k = 0; k <= (last_column - first_column) / per_line; ++k) {
      std::string scratch(130, ' ');
      const int first = first_column + k * per_line;
      const int last = std::min(first + per_line - 1, last_column);
      for (int c = first, j = 1; c <= last; ++c, ++j) {
        const int p = leading_blanks + width * j;  // 1-based position of the units digit
        auto put = [&](int position, char ch) {
          if (position >= 1 && position <= 130) scratch[static_cast<std::size_t>(position - 1)] = ch;
        };
        put(p, static_cast<char>('0' + c % 10));
        if (c >= 10) put(p - 1, static_cast<char>('0' + c / 10 % 10));
        if (c >= 100) put(p - 2, static_cast<char>('0' + c / 100 % 10));
        // A column number has room for four characters: 12345 comes out as X345.
        if (c >= 1000) put(p - 3, c < 10000 ? static_cast<char>('0' + c / 1000 % 10) : 'X');
      }
      // Cuts the line behind its last number, then puts one blank in front, as the row format does
      // with its 1X.
      scratch.resize(static_cast<std::size_t>(leading_blanks + width * (last - first + 1)));
      scratch.insert(scratch.begin(), ' ');
      write_record(unit, scratch);
    }
  }
  std::string periods(static_cast<std::size_t>(std::min(length, 130)) + 1, '.');
  periods[0] = ' ';
  write_record(unit, periods);
}

void echo_array_wrap(std::span<const float> values, int columns, int rows, int print_code,
                     int unit) {
  echo_wrap(values, columns, rows, print_code, unit);
}
void echo_array_wrap(std::span<const double> values, int columns, int rows, int print_code,
                     int unit) {
  echo_wrap(values, columns, rows, print_code, unit);
}

}  // namespace sim
