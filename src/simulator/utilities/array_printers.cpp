/*
 * Prints result and input arrays to the list file in four forms: rows wrapped over several lines,
 * columns cut into strips, a titled form that shrinks to one line for a constant array, and runs
 * of nodes. The array printers follow one path: the size is checked, then the values for being
 * finite, and only then are heading, column numbers and value lines written, so a refused array
 * leaves no half-written page. They take their widths and counts from one constant table, and a
 * layer of 0 means no layer text.
 */
#include "simulator/utilities/array_printers.h"

#include <algorithm>
#include <stdexcept>

#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Entry code - 1 belongs to a code, and the numbers follow the field order of print_code_layout.
// Code 12 reads as G11.4, 10 values a line, 2 blanks before the first value in both forms, header
// blanks 0 and 0, and 12 characters a column, which is the value's 11 plus the blank between
// values.
constexpr print_code_layout layouts[21] = {
    {'G', 10, 3, 11, 2, 2, 0, 0, 11}, {'G', 13, 6, 9, 2, 2, 0, 0, 14},
    {'F', 7, 1, 15, 2, 2, 3, 3, 8},   {'F', 7, 2, 15, 2, 2, 3, 3, 8},
    {'F', 7, 3, 15, 2, 2, 3, 3, 8},   {'F', 7, 4, 15, 2, 2, 3, 3, 8},
    {'F', 5, 0, 20, 2, 2, 3, 3, 6},   {'F', 5, 1, 20, 2, 2, 3, 3, 6},
    {'F', 5, 2, 20, 2, 2, 3, 3, 6},   {'F', 5, 3, 20, 2, 2, 3, 3, 6},
    {'F', 5, 4, 20, 2, 2, 3, 3, 6},   {'G', 11, 4, 10, 2, 2, 0, 0, 12},
    {'F', 6, 0, 10, 2, 2, 3, 3, 7},   {'F', 6, 1, 10, 2, 2, 3, 3, 7},
    {'F', 6, 2, 10, 2, 2, 3, 3, 7},   {'F', 6, 3, 10, 2, 2, 3, 3, 7},
    {'F', 6, 4, 10, 2, 2, 3, 3, 7},   {'F', 6, 5, 10, 2, 2, 3, 3, 7},
    {'G', 12, 5, 5, 2, 1, 0, 3, 13},  {'G', 11, 4, 6, 2, 1, 0, 3, 12},
    {'G', 9, 2, 7, 2, 1, 0, 3, 10}};

constexpr int scratch_length = 130;

void append_value(std::string& line, const print_code_layout& p, double value) {
  line += p.kind == 'G' ? edit_general(value, p.w, p.d, 1) : edit_fixed(value, p.w, p.d);
}

// A need of 0 passes even for an empty array, and a negative one is refused, so a node range that
// ends below 0 throws here. The need arrives as 64 bits, so a product of columns and rows is
// compared unwrapped.
void require(std::size_t have, long long need, const char* printer) {
  if (need < 0 || have < static_cast<unsigned long long>(need))
    throw std::invalid_argument(std::string(printer) + ": the array holds " + std::to_string(have) +
                                " values, " + std::to_string(need) + " are to be printed");
}

// A printed array is a result (or an echo of input): a value that is not
// finite would read as one in the list file.
// Values are counted from `first` (1, or the first node of a node range).
template <class T>
void require_finite_printed(std::span<const T> values, const std::string& text, int period, int step,
                            int layer, int first = 1, const char* counted = "VALUE") {
  // One pass over the whole array settles the normal case; the labels below are built only when
  // some value is not finite. The count starts at first, so index 2 of a range that begins at node
  // 5 is named NODE 7.
  if (all_figures_finite(values)) return;
  // Built a piece at a time: one long concatenation of temporaries here sets
  // off a false overlap warning of the compiler.
  std::string what = "\"";
  what += trimmed(text);
  what += '"';
  if (layer > 0) what += " OF LAYER " + std::to_string(layer);
  what += ", ";
  what += counted;
  what += ' ';
  for (std::size_t i = 0; i < values.size(); ++i)
    require_finite_figure("PRINTED ARRAY", what + std::to_string(first + static_cast<long long>(i)), values[i],
                          period, step);
}

// "1", the heading line and its rule; `step_width` is 4 (real wrap) or 3.
void layer_heading(int unit, const std::string& text, int step, int period, int layer,
                   int step_width) {
  // The echo of an input array passes layer 0 and so gets neither page break nor heading; a
  // negative layer stands for a cross section.
  if (layer == 0) return;
  write_record(unit, "1");
  std::string line;
  if (layer > 0) {
    line = blanks_then(2, text) + " IN LAYER " + edit_integer(layer, 3) + " AT END OF TIME STEP " +
           edit_integer(step, step_width) + " IN STRESS PERIOD " + edit_integer(period, 4);
    write_record(unit, line);
    write_record(unit, blanks_then(2, std::string(75, '-')));
  } else {
    line = blanks_then(1, text) + " FOR CROSS SECTION AT END OF TIME STEP" + edit_integer(step, step_width) +
           " IN STRESS PERIOD " + edit_integer(period, 4);
    write_record(unit, line);
    write_record(unit, blanks_then(1, std::string(79, '-')));
  }
}

// One row of a wrap printer: the label line and its continuation lines.
template <class T>
void wrap_row(int unit, const print_code_layout& p, int row, const T* values, int count) {
  // A full line is written only when a further value is waiting: with 10 values a line, 25 columns
  // give lines of 10, 10 and 5, and 20 columns give exactly two. Continuation values line up with
  // the first line, since 5 blanks and the separator take the same 6 characters as 1X, I3 and the
  // 2 leading blanks.
  std::string line = blanks_then(1, edit_integer(row, 3));
  line.append(static_cast<std::size_t>(p.lead_wrap), ' ');
  for (int c = 0; c < count; ++c) {
    if (c > 0 && c % p.per_line == 0) {
      write_record(unit, line);
      line = "     ";
    }
    if (c > 0) line.push_back(' ');  // 1X before every value but the row's first
    append_value(line, p, static_cast<double>(values[c]));
  }
  write_record(unit, line);
}

template <class T>
void wrap_printer(std::span<const T> array, const std::string& text, int step, int period,
                  int columns, int rows, int layer, int code, int unit, int step_width,
                  const char* name) {
  // Multiplied as 64-bit numbers, with negative sizes taken as 0. The size check has to come
  // before first(), whose count must not exceed the span.
  const long long count = static_cast<long long>(std::max(columns, 0)) * std::max(rows, 0);
  require(array.size(), count, name);
  require_finite_printed(array.first(static_cast<std::size_t>(count)), text, period, step, layer);
  layer_heading(unit, text, step, period, layer, step_width);
  const print_code_layout& p = print_code(code);
  PRINT_COLUMN_NUMBERS(1, columns, p.header_wrap, p.per_line, p.header_width, unit);
  for (int r = 1; r <= rows; ++r)
    wrap_row(unit, p, r, array.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns), columns);
}

}  // namespace

// A print code of 0, as a blank field gives, prints in the layout of code 12 too.
const print_code_layout& print_code(int code) {
  if (code < 1 || code > 21) code = 12;
  return layouts[code - 1];
}

void PRINT_COLUMN_NUMBERS(int first_column, int last_column, int leading_blanks,
                          int numbers_a_line, int characters_a_number, int unit) {
  const int S = leading_blanks, N = std::max(numbers_a_line, 1), W = characters_a_number;
  write_record(unit, " ");
  // The length is that of a full line, or of the only one when the range is shorter than N; it
  // decides whether the numbers fit and how long the rule is. An empty range gets no number line,
  // just the blank line and a rule of S periods.
  int count = std::max(0, std::min(N, last_column - first_column + 1));
  int length = S + W * count;
  if (length <= scratch_length && count > 0) {
    for (int k = 0; k <= (last_column - first_column) / N; ++k) {
      std::string scratch(scratch_length, ' ');
      int first = first_column + k * N;
      int last = std::min(first + N - 1, last_column);
      int j = 0;
      for (int c = first; c <= last; ++c) {
        ++j;
        // Example for code 12 (S 0, W 12) on the second line: column 13 has j = 3, so position 36
        // takes the 3 and position 35 the 1.
        int p = S + W * j;  // 1-based position of the units digit
        auto put = [&](int position, char ch) {
          if (position >= 1 && position <= scratch_length) scratch[static_cast<std::size_t>(position - 1)] = ch;
        };
        put(p, static_cast<char>('0' + c % 10));
        if (c >= 10) put(p - 1, static_cast<char>('0' + c / 10 % 10));
        if (c >= 100) put(p - 2, static_cast<char>('0' + c / 100 % 10));
        if (c >= 1000) put(p - 3, c < 10000 ? static_cast<char>('0' + c / 1000 % 10) : 'X');
      }
      int shown = std::min(S + W * j, scratch_length);
      write_record(unit, blanks_then(1, std::string_view(scratch).substr(0, static_cast<std::size_t>(std::max(shown, 0)))));
    }
  }
  write_record(unit, blanks_then(1, std::string(static_cast<std::size_t>(std::clamp(length, 0, scratch_length)), '.')));
}

void PRINT_ARRAY_REAL_WRAP(std::span<const float> array, const std::string& text, int time_step,
                           int stress_period, int columns, int rows, int layer, int print_code,
                           int unit) {
  wrap_printer(array, text, time_step, stress_period, columns, rows, layer, print_code, unit, 4,
               "PRINT_ARRAY_REAL_WRAP");
}

void PRINT_ARRAY_DOUBLE_WRAP(std::span<const double> array, const std::string& text, int time_step,
                             int stress_period, int columns, int rows, int layer, int print_code,
                             int unit) {
  wrap_printer(array, text, time_step, stress_period, columns, rows, layer, print_code, unit, 3,
               "PRINT_ARRAY_DOUBLE_WRAP");
}

void PRINT_ARRAY_REAL_STRIP(std::span<const float> array, const std::string& text, int time_step,
                            int stress_period, int columns, int rows, int layer, int print_code,
                            int unit) {
  const long long count = static_cast<long long>(std::max(columns, 0)) * std::max(rows, 0);
  require(array.size(), count, "PRINT_ARRAY_REAL_STRIP");
  require_finite_printed(array.first(static_cast<std::size_t>(count)), text, stress_period, time_step, layer);
  const print_code_layout& p = sim::print_code(print_code);
  const int n = p.per_line;
  // The strip count rounds up: 25 columns at 10 a line give 24 / 10 + 1 = 3 strips, the last with
  // columns 21 to 25. The test on columns is needed because -1 / n is 0 in C++, which would make
  // one strip out of no columns.
  for (int s = 1; s <= (columns - 1) / n + 1 && columns > 0; ++s) {
    int c1 = (s - 1) * n + 1, c2 = std::min(s * n, columns);
    layer_heading(unit, text, time_step, stress_period, layer, 3);
    PRINT_COLUMN_NUMBERS(c1, c2, p.header_strip, n, p.header_width, unit);
    for (int r = 1; r <= rows; ++r) {
      std::string line = blanks_then(1, edit_integer(r, 3));
      line.append(static_cast<std::size_t>(p.lead_strip), ' ');
      const float* row = array.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns);
      for (int c = c1; c <= c2; ++c) {
        if (c > c1) line.push_back(' ');
        append_value(line, p, row[c - 1]);
      }
      write_record(unit, line);
    }
  }
}

void PRINT_ARRAY_REAL_TITLED(std::span<const float> array, int columns, int rows, int layer,
                             int unit, int print_code, const std::string& name) {
  long long count = static_cast<long long>(std::max(columns, 0)) * std::max(rows, 0);
  require(array.size(), count, "PRINT_ARRAY_REAL_TITLED");
  // Equality with the first value decides, so an array of zeros prints as one line whatever the
  // print code. A NaN differs even from itself and cannot make a constant; an array of equal
  // infinities does, and is refused by the check on its one value.
  bool constant = count > 0;
  for (long long k = 0; k < count && constant; ++k)
    if (!(array[static_cast<std::size_t>(k)] == array[0])) constant = false;
  // Only the values the page shows are checked: the constant, or every value
  // unless the print code asks for the title alone.
  if (constant || print_code >= 0)
    require_finite_printed(array.first(static_cast<std::size_t>(constant ? 1 : count)), name, 0, 0, layer);
  std::string where = layer > 0 ? " FOR LAYER" + edit_integer(layer, 4)
                                : (layer < 0 ? std::string(" FOR CROSS SECTION") : std::string());
  write_record(unit, " ");
  if (constant) {
    write_record(unit, blanks_then(1, name) + " =" + edit_general(array[0], 14, 6, 1) + where);
    return;
  }
  write_record(unit, "");
  write_record(unit, blanks_then(11, name) + where);
  if (print_code < 0) return;
  const print_code_layout& p = sim::print_code(print_code);
  PRINT_COLUMN_NUMBERS(1, columns, p.header_wrap, p.per_line, p.header_width, unit);
  for (int r = 1; r <= rows; ++r)
    wrap_row(unit, p, r, array.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns), columns);
}

void PRINT_ARRAY_REAL_NODES(std::span<const float> array, const std::string& text, int time_step,
                            int stress_period, int first_node, int last_node, int layer,
                            int print_code, int unit, double period_time, double total_time,
                            int /*node_count*/) {
  if (first_node < 1 && first_node <= last_node)
    throw std::invalid_argument("PRINT_ARRAY_REAL_NODES: the first node is " + std::to_string(first_node));
  // Node k sits at index k - 1 even when the range starts later, so the array must reach
  // last_node, not just hold as many values as the range.
  require(array.size(), last_node, "PRINT_ARRAY_REAL_NODES");
  if (last_node >= first_node)
    require_finite_printed(array.subspan(static_cast<std::size_t>(first_node - 1),
                                         static_cast<std::size_t>(last_node - first_node + 1)),
                           text, stress_period, time_step, layer, first_node, "NODE");
  if (layer != 0) {
    write_record(unit, "1");
    std::string times = " STRESS TIME" + edit_general(period_time, 15, 6) + " TOTAL TIME" +
                        edit_general(total_time, 15, 6);
    if (layer > 0) {
      write_record(unit, blanks_then(2, text) + " IN LAYER " + edit_integer(layer, 7) + " AT END OF TIME STEP " +
                             edit_integer(time_step, 7) + " IN STRESS PERIOD " +
                             edit_integer(stress_period, 7) + times);
      write_record(unit, blanks_then(2, std::string(137, '-')));
    } else {
      write_record(unit, blanks_then(1, text) + " FOR CROSS SECTION AT END OF TIME STEP" +
                             edit_integer(time_step, 7) + " IN STRESS PERIOD " +
                             edit_integer(stress_period, 7) + times);
      write_record(unit, blanks_then(1, std::string(105, '-')));
    }
  }
  const print_code_layout& p = sim::print_code(print_code);
  const int n = p.per_line;
  // An empty range still gets its heading, but no value lines.
  if (last_node < first_node) return;
  for (int k = 0; k <= (last_node - first_node) / n; ++k) {
    // Each line carries the number of its first node: nodes 5 to 27 at 10 a line start at 5, 15
    // and 25, the last line with three values.
    int a = first_node + k * n, b = std::min(a + n - 1, last_node);
    std::string line = blanks_then(1, edit_integer(a, 8)) + "..";
    line.append(static_cast<std::size_t>(p.lead_strip), ' ');
    for (int node = a; node <= b; ++node) {
      if (node > a) line.push_back(' ');
      append_value(line, p, array[static_cast<std::size_t>(node - 1)]);
    }
    write_record(unit, line);
  }
}

void PRINT_SECTION_TITLE(const std::string& text1, const std::string& text2, int unit) {
  write_record(unit, "");
  // The two texts are joined without a blank, so the caller supplies any gap between them.
  write_record(unit, blanks_then(1, text1) + text2);
}

}  // namespace sim
