// The real program on edited copies of the bundled examples: coefficients
// the input multiplies by the cell's size (subsidence interbed storage,
// dual-porosity transfer rates) and delay-bed thicknesses, given in arrays
// laid out over many lines, are named at the line that holds the value
// itself, not at the array's last line or its control record. The lines
// are counted by hand from the edits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using namespace sim_test;

// `count` values, `per_line` to a line (the last line of a row may be
// shorter), `value` everywhere but `odd` at value number `at` (from 1).
std::string value_lines(int count, int per_line, const std::string& value, int at, const std::string& odd) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += i == at ? odd : value;
    text += i % per_line == 0 || i == count ? "\n" : " ";
  }
  return text;
}

// A 15 x 15 layer, each row on its own lines of `per_line` values.
std::string layer_15(int per_line, const std::string& value, int row, int column, const std::string& odd) {
  std::string text;
  for (int r = 1; r <= 15; ++r) text += value_lines(15, per_line, value, r == row ? column : 0, odd);
  return text;
}

std::string read_at(int line, const std::string& file) {
  return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"" + file + "\"";
}

const std::string SUB = "../simulator_subsidence/subsidence.sub";
const std::string NOT_FINITE = " TIMES THE CELL'S SIZE IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER";

// The transport example with dual-porosity flow and transport; the transfer
// rates given as the text after their CONSTANT.
std::vector<file_edit> dual_column(const std::string& dpf_transfer, const std::string& dpt_transfer,
                                   bool transient) {
  std::vector<file_edit> edits = {
      {"column.nam", "DATA(BINARY) 52 column.ucn\n",
       "DATA(BINARY) 52 column.ucn\nDPF 28 ../transport/column.dpf\nDPT 29 ../transport/column.dpt\n"
       "DATA(BINARY) 53 column.ihd\n"},
      {"column.dpf", "",
       "# immobile heads saved on unit 53\n0 53 0\nCONSTANT 1\nCONSTANT 10.0\nCONSTANT 0.3\n" + dpf_transfer +
           "CONSTANT 1.0E-4\n"},
      {"column.dpt", "",
       "# sorption and first-order decay in the immobile domain\n0 0 1 1 0 0 1\nCONSTANT 0.2\nCONSTANT 1.6\n" +
           dpt_transfer + "CONSTANT 0.1\nCONSTANT 0.001\nCONSTANT 0.0\n"}};
  if (transient) {
    edits.push_back({"column.dis", "20 500 1 SS", "20 500 1 TR"});
    edits.push_back({"column.lpf", "CONSTANT 1\nCONSTANT 1\n", "CONSTANT 1\nCONSTANT 1\nCONSTANT 1.0E-5\n"});
  }
  return edits;
}

// The subsidence file: a comment (line 1), the options (2), the layers (3,
// 4), RNB (5), HC (6), Sfe (7), Sfv (8), Com (9), the delay beds' table
// (10), Dstart (11), DHC (12), DCOM (13), DZ (14), NZ (15). Each array
// below replaces one CONSTANT, so the lines after its control record hold
// its rows.
TEST(LastPassBlind3ArrayLines, ScaledCoefficientsAndDelayBedThicknessNameTheValuesLine) {
  const std::vector<variant_case> cases = {
      // Control record on line 7, row 4 on line 11; node (4 - 1) 15 + 5.
      {"SUB elastic storage of 1e38 at row 4, one row a line", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 5.0E-5\n", "INTERNAL 1.0 (FREE) 0\n" + layer_15(15, "5.0E-5", 4, 5, "1.0E38")}},
       SUB,
       {"SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 50 (LAYER 1, ROW 4, COLUMN 5)" + NOT_FINITE, read_at(11, SUB)}},
      // Each row on two lines (8 + 7 values): row 9 on lines 17 and 18 of
      // the file, column 12 on its second line; node 8 x 15 + 12.
      {"SUB virgin storage of 1e38 in an OPEN/CLOSE file, rows on two lines", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 2.0E-3\n", "OPEN/CLOSE ../simulator_subsidence/sfv.txt 1.0 (FREE) 0\n"},
        {"sfv.txt", "", layer_15(8, "2.0E-3", 9, 12, "1.0E38")}},
       "../simulator_subsidence/sfv.txt",
       {"SUB INPUT: VIRGIN INTERBED STORAGE OF NODE 132 (LAYER 1, ROW 9, COLUMN 12)" + NOT_FINITE,
        read_at(18, "../simulator_subsidence/sfv.txt")}},
      // A fixed format of 10 values a line: row 6 on lines 25 and 26,
      // column 7 on the first.
      {"SUB delay-bed thickness -2 at row 6, a fixed format", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 2.0\nCONSTANT 1\n", [] {
           std::string text = "INTERNAL 1.0 (10F6.0) 0\n";
           for (int r = 1; r <= 15; ++r)
             for (int c = 1; c <= 15; ++c) {
               text += r == 6 && c == 7 ? "  -2.0" : "   2.0";
               if (c % 10 == 0 || c == 15) text += "\n";
             }
           return text + "CONSTANT 1\n";
         }()}},
       SUB, {"A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR.", read_at(25, SUB)}},
      {"SUB delay-bed thickness 0 in the last row", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 2.0\nCONSTANT 1\n",
         "INTERNAL 1.0 (FREE) 0\n" + layer_15(15, "2.0", 15, 15, "0.0") + "CONSTANT 1\n"}},
       SUB, {"A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR.", read_at(29, SUB)}},
      // 301 columns, 10 values a line: column 157 on the 16th line after
      // the control record (line 6 of the DPF file, line 5 of the DPT file).
      {"DPF transfer rate of 1e38 at column 157", "transport", "column",
       dual_column("INTERNAL 1.0 (FREE) 0\n" + value_lines(301, 10, "0.01", 157, "1.0E38"), "CONSTANT 0.001\n",
                   true),
       "../transport/column.dpf",
       {"DPF INPUT: DUALDOMAIN TRANSFER RATE OF NODE 157 (LAYER 1, ROW 1, COLUMN 157)" + NOT_FINITE,
        read_at(22, "../transport/column.dpf")}},
      {"DPT mass-transfer rate of 1e38 at column 157", "transport", "column",
       dual_column("CONSTANT 0.01\n", "INTERNAL 1.0 (FREE) 0\n" + value_lines(301, 10, "0.001", 157, "1.0E38"),
                   false),
       "../transport/column.dpt",
       {"DPT INPUT: DD MASS TRANSFER RATE OF NODE 157 (LAYER 1, ROW 1, COLUMN 157)" + NOT_FINITE,
        read_at(21, "../transport/column.dpt")}},
  };
  expect_each_stops_cleanly(cases);
}

}  // namespace
