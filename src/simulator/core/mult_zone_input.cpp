/*
 * Fills the shared multiplier and zone arrays from their two input files, echoing progress to the
 * listing unit. The counts of both files are read first, because one allocation sizes both blocks.
 * The multipliers then follow in file order, each either read as values or calculated from arrays
 * defined before it, and the zones come last. Input is consumed strictly record by record, so each
 * helper must leave its unit at the next array's name line. Failures detected here write their
 * message to the listing and stop.
 */
#include "simulator/core/mult_zone_input.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

constexpr int line_length = 200;

// The count line of a file and its echo; a negative count is 0.
int read_count(int unit, int list_unit, const char* banner, const char* count_format) {
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + banner + edit_integer(unit, 4));
  std::string line(line_length, ' ');
  READ_LINE_SKIP_COMMENTS(unit, list_unit, line);
  int column = 1, start = 0, end = 0, count = 0;
  float real = 0.0f;
  // Code 2 asks the parser for an integer, delivered in count; the word itself is not used.
  PARSE_NEXT_WORD(line, column, start, end, 2, count, real, list_unit, unit);
  write_formatted(list_unit, count_format, {count});
  // Each array has a name line of its own in this file: a count the file
  // cannot hold must not size the arrays.
  if (const std::int64_t bytes = unit_file_size(unit); bytes >= 0 && count > bytes) {
    // A negative size skips this check. A count of 500 in a file of 300 bytes stops here, before
    // anything is allocated.
    const std::string message = std::to_string(count) + " ARRAYS ARE MORE THAN " + describe_unit(unit) + " (" +
                                std::to_string(bytes) + " BYTES) CAN DESCRIBE: EACH ARRAY NEEDS A NAME LINE OF ITS OWN";
    write_record(list_unit, " " + message);
    STOP_WITH_MESSAGE(message);
  }
  // The echo above shows the count as read: -3 is listed as -3 but returned as 0.
  return count > 0 ? count : 0;
}

// The next record as it stands; the end of the file stops naming the unit.
void read_line(int unit, int list_unit, std::string& line, const std::string& what) {
  // Restores the full blank width, so the caller may pass an empty string or one left from an
  // earlier record.
  line.assign(line_length, ' ');
  if (read_fixed_record(unit, line, list_unit)) return;
  const std::string message = "END OF FILE ON " + describe_unit(unit) + " WHERE " + what + " WAS EXPECTED";
  write_record(list_unit, " " + message);
  STOP_WITH_MESSAGE(message);
}

// Only a word of exactly one character matches, so "-1" is not an operator: it ends the expression
// and becomes the print code.
bool is_operator(const std::string& word) {
  return word == "+" || word == "-" || word == "*" || word == "/";
}

// Multiplier array m from its function line.
void calculate_multiplier(int m, int unit, int list_unit) {
  // Evaluates strictly from left to right, without precedence: with cell values A = 1, B = 2 and C
  // = 3, "A + B * C" gives (1 + 2) * 3 = 9, not 7.
  mult_zone_arrays_record& mz = mult_zone_arrays;
  const std::string& name = mz.MULTIPLIER_NAMES[static_cast<std::size_t>(m - 1)];
  write_record(list_unit, "");
  write_record(list_unit, " Calculated multiplier array: " + name);
  std::span<float> result = mz.multiplier(m);
  // Allocation left these cells at 1.0; without this reset the first operand would come out 1 too
  // high.
  for (float& v : result) v = 0.0f;
  std::string line;
  read_line(unit, list_unit, line, "THE FUNCTION LINE OF MULTIPLIER ARRAY " + name);
  // Only arrays 1..m can be operands: m itself contributes what it holds so far.
  const std::vector<std::string> defined(mz.MULTIPLIER_NAMES.begin(), mz.MULTIPLIER_NAMES.begin() + m);

  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  auto next_word = [&] {
    PARSE_NEXT_WORD(line, column, start, end, 0, integer, real, list_unit, unit);
    return word_text(line, start, end);
  };
  // The blank operator takes the default branch below, so the first operand is added to the zeros
  // and thereby copied.
  char op = ' ';
  std::string word;
  for (;;) {
    const std::string operand = next_word();
    write_record(list_unit, " " + std::string(24, ' ') + op + " ARRAY " + operand);
    const int k = find_named_array(defined, operand);
    if (k == 0) {
      STOP_WITH_REPORT(list_unit, {" ARRAY OPERAND HAS NOT BEEN PREVIOUSLY DEFINED: " + operand});
    }
    // For k equal to m this is the same storage as result. With B = 2, "B * A" inside array A
    // squares the running value to 4.
    std::span<const float> values = mz.multiplier(k);
    for (std::size_t i = 0; i < result.size(); ++i) {
      switch (op) {
        case '-': result[i] -= values[i]; break;
        case '*': result[i] *= values[i]; break;
        case '/':
          if (values[i] == 0.0f) {
            const std::string message = "MULTIPLIER ARRAY " + name + " DIVIDES BY 0 IN CELL " +
                                        std::to_string(i + 1) + ": ARRAY " + operand + " IS 0 THERE";
            write_record(list_unit, " " + message);
            STOP_WITH_MESSAGE(message);
          }
          result[i] /= values[i];
          break;
        default: result[i] += values[i]; break;
      }
    }
    word = next_word();
    // The word that ends the expression is kept, with its start column, for the print code below.
    if (!is_operator(word)) break;
    op = word[0];
  }
  // Finite multipliers may still give a product past the range of numbers.
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (std::isfinite(result[i])) continue;
    const std::string message = "MULTIPLIER ARRAY " + name + " IS " + value_text(result[i]) + " IN CELL " +
                                std::to_string(i + 1) + "; A MULTIPLIER MUST BE A FINITE NUMBER";
    write_record(list_unit, " " + message);
    STOP_WITH_MESSAGE(message);
  }
  // The print code: an integer word of at most 19 characters (end of line:
  // 0); a longer word counts as 0, any other word stops in the parser.
  int print_code = 0;
  if (word.size() <= 19) {
    // Steps back to the word that ended the expression, so that it is parsed again, now as an
    // integer.
    column = start;
    PARSE_NEXT_WORD(line, column, start, end, 2, print_code, real, list_unit, unit);
  }
  // A negative code suppresses the printout; the array is kept all the same.
  if (print_code >= 0)
    PRINT_ARRAY_REAL_TITLED(result, global_dimensions.NCOL, global_dimensions.NROW, 0, list_unit, print_code,
                            " MULT. ARRAY: " + name);
}

}  // namespace

// A unit of 0 or less means that file is absent and its count stays 0. LIST_UNIT and the grid
// sizes must already be set.
void MULT_ZONE_ALLOCATE_READ(int zone_unit, int multiplier_unit) {
  global_dimensions_record& d = global_dimensions;
  const int list_unit = d.LIST_UNIT;
  // Treats a layer as one row of MAX_NODES_PER_LAYER columns. The change is made in the global
  // record and remains after the return, so later users of NCOL and NROW see it too.
  if (d.UNSTRUCTURED_FLAG != 0) {
    d.NCOL = d.MAX_NODES_PER_LAYER;
    d.NROW = 1;
  }
  int zone_count = 0, multiplier_count = 0;
  if (zone_unit > 0)
    zone_count = read_count(zone_unit, list_unit, "ZONE OPTION, INPUT READ FROM UNIT ", "(1X,I5,' ZONE ARRAYS')");
  if (multiplier_unit > 0)
    multiplier_count = read_count(multiplier_unit, list_unit, "MULTIPLIER OPTION, INPUT READ FROM UNIT ",
                                  "(1X,I3,' MULTIPLIER ARRAYS')");
  // Runs even when both counts are 0, which replaces arrays of an earlier read with empty ones.
  allocate_mult_zone_arrays(multiplier_count, zone_count, d.NCOL * d.NROW);
  mult_zone_arrays_record& mz = mult_zone_arrays;

  std::string line;
  for (int m = 1; m <= multiplier_count; ++m) {
    read_line(multiplier_unit, list_unit, line, "THE NAME LINE OF MULTIPLIER ARRAY " + std::to_string(m));
    int column = 1, start = 0, end = 0, integer = 0;
    float real = 0.0f;
    PARSE_NEXT_WORD(line, column, start, end, 0, integer, real, list_unit, multiplier_unit);
    std::string& name = mz.MULTIPLIER_NAMES[static_cast<std::size_t>(m - 1)];
    // Stored before any calculation, since the function line looks operands up among the names of
    // arrays 1 to m.
    name = parameter_name_10(word_text(line, start, end));
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, list_unit, multiplier_unit);
    // Any other second word, or none, means the values follow and are read by the array reader.
    if (word_text(line, start, end) == "FUNCTION") {
      calculate_multiplier(m, multiplier_unit, list_unit);
    } else {
      READ_ARRAY_REAL_LAYER(mz.multiplier(m), " MULT. ARRAY: " + name, d.NROW, d.NCOL, 0, multiplier_unit,
                            list_unit);
    }
  }
  for (int z = 1; z <= zone_count; ++z) {
    read_line(zone_unit, list_unit, line, "THE NAME LINE OF ZONE ARRAY " + std::to_string(z));
    std::string& name = mz.ZONE_NAMES[static_cast<std::size_t>(z - 1)];
    name = line.substr(0, 10);  // as it stands, leading blanks kept
    READ_ARRAY_INTEGER_LAYER(mz.zone(z), "  ZONE ARRAY: " + name, d.NROW, d.NCOL, 0, zone_unit, list_unit);
  }
}

}  // namespace sim
