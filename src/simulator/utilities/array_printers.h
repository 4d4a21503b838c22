#pragma once

// Array printers of the simulator's list file, driven by 21 print codes that
// fix the number layout and the values a line (any other code is 12):
//
//   code      value       n   wrap/titled  strip  node   S wrap  S strip  W
//   1         1P G10.3    11  G2           G2     G2     0       0        11
//   2         1P G13.6     9  G2           G2     G2     0       0        14
//   3-6       F7.1-F7.4   15  F            F      F      3       3         8
//   7-11      F5.0-F5.4   20  F            F      F      3       3         6
//   12        1P G11.4    10  G2           G2     G2     0       0        12
//   13-18     F6.0-F6.5   10  F            F      F      3       3         7
//   19        1P G12.5     5  G2           G1     G1     0       3        13
//   20        1P G11.4     6  G2           G1     G1     0       3        12
//   21        1P G9.2      7  G2           G1     G1     0       3        10
//
// A row line is 1X, the row number (I3) (node lines: 1X, I8, ".."), then the
// values: G2 two blanks before the first, G1 one, F two; one blank between
// values. Continuation lines of wrapped rows: 5X, then 1X before each value.
// Arrays are stored row after row; node arrays hold one value per node
// (node k at index k-1). Arrays smaller than their stated size are refused
// (std::invalid_argument).

#include <span>
#include <string>

namespace sim {

struct print_code_layout {
  char kind;  // 'G' (1P Gw.d) or 'F' (Fw.d)
  int w, d;
  int per_line;          // n
  int lead_wrap;         // blanks before the first value in the wrap printers
  int lead_strip;        // ... in the strip and node printers
  int header_wrap;       // S of the wrap and titled printers
  int header_strip;      // S of the strip printer
  int header_width;      // W
};
// The layout of a print code (codes outside 1..21 give code 12's).
const print_code_layout& print_code(int code);

void PRINT_COLUMN_NUMBERS(int first_column, int last_column, int leading_blanks,
                          int numbers_a_line, int characters_a_number, int unit);

void PRINT_ARRAY_REAL_WRAP(std::span<const float> array, const std::string& text, int time_step,
                           int stress_period, int columns, int rows, int layer, int print_code,
                           int unit);
void PRINT_ARRAY_DOUBLE_WRAP(std::span<const double> array, const std::string& text, int time_step,
                             int stress_period, int columns, int rows, int layer, int print_code,
                             int unit);
void PRINT_ARRAY_REAL_STRIP(std::span<const float> array, const std::string& text, int time_step,
                            int stress_period, int columns, int rows, int layer, int print_code,
                            int unit);
void PRINT_ARRAY_REAL_TITLED(std::span<const float> array, int columns, int rows, int layer,
                             int unit, int print_code, const std::string& name);
void PRINT_ARRAY_REAL_NODES(std::span<const float> array, const std::string& text, int time_step,
                            int stress_period, int first_node, int last_node, int layer,
                            int print_code, int unit, double period_time, double total_time,
                            int node_count);
void PRINT_SECTION_TITLE(const std::string& text1, const std::string& text2, int unit);

}  // namespace sim
