/*
 * Checks the array savers and the matching binary readers against file contents worked out by
 * hand. A test opens numbered units on files, saves arrays through them, closes them and then
 * compares bytes or text lines with the expected ones. The unit number links open_unit, the savers
 * and the readers. A read goes on where the last one on that unit ended, so records have to be
 * read in the order they were saved. The refusal tests expect simulator_stop and then show that
 * the caller's variables and the files kept their former content.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

// Bytes from a hex text; blanks separate groups for reading.
std::string hex_bytes(const std::string& hex) {
  // Digits are paired after the blanks are dropped, so the literals can be grouped and joined
  // freely: "CDCC CC3D" and "CDCCCC3D" both give the four bytes CD CC CC 3D. A last digit without
  // a partner is left out.
  std::string bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

const std::string head_text = "            HEAD";  // 16 characters
const std::string head_hex = "2020202020202020 2020202048454144";

class ArraySavers : public unit_test_base {};

TEST_F(ArraySavers, LayerRecordIsHeaderThenRowsAsFloat32) {
  // 3 columns x 2 rows: 44 + 24 = 68 bytes. PERTIM 0.1 rounds to float32
  // 0x3DCCCCCD; TOTIM 10.5 is 0x41280000.
  const std::vector<float> layer = {1.0f, 2.0f, -0.5f, 0.25f, 100.0f, 3.0f};
  open_unit(30, path("heads.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  // After the text come step 2, period 1, the two times, 3 columns, 2 rows, layer 1 and the unit.
  // The header keeps that order but puts the text between the times and the columns: 4 x 4 + 16 +
  // 3 x 4 = 44 bytes.
  SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 2, 1, 0.1, 10.5, 3, 2, 1, 30);
  close_unit(30);
  const std::string expected = hex_bytes(
      "02000000 01000000 CDCCCC3D 00002841" + head_hex +
      "03000000 02000000 01000000"
      "0000803F 00000040 000000BF 0000803E 0000C842 00004040");
  EXPECT_EQ(read_file("heads.bin").size(), 68u);
  EXPECT_EQ(read_file("heads.bin"), expected);
}

TEST_F(ArraySavers, NodeRecordCarriesTheRangeInTheColumnAndRowFields) {
  // Nodes 2 to 4 of a 5-node array, not one layer (ILAY -1).
  const std::vector<float> nodes = {9.0f, 1.0f, 2.0f, 4.0f, 9.0f};
  open_unit(31, path("nodes.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  // The range counts from 1, so 2 to 4 takes nodes[1] to nodes[3], the values 1, 2 and 4. The 9s
  // on both sides would show in the bytes if the range were off by one.
  SAVE_ARRAY_REAL_NODES_BINARY(nodes, "        DRAWDOWN", 7, 3, 1.0, 2.0, 2, 4, -1, 31);
  // A range that ends before it starts writes the header and no values.
  SAVE_ARRAY_REAL_NODES_BINARY(nodes, "        DRAWDOWN", 7, 3, 1.0, 2.0, 4, 3, 1, 31);
  close_unit(31);
  const std::string header = "07000000 03000000 0000803F 00000040 2020202020202020 44524157444F574E";
  // The records follow each other with nothing between them: 44 + 12 bytes, then a bare 44-byte
  // header. Layer -1 is stored as FFFFFFFF.
  const std::string expected = hex_bytes(header + "02000000 04000000 FFFFFFFF" +
                                         "0000803F 00000040 00008040" + header +
                                         "04000000 03000000 01000000");
  EXPECT_EQ(read_file("nodes.bin"), expected);
}

TEST_F(ArraySavers, BinaryRecordsReadBackWithFloat32Times) {
  const std::vector<float> layer = {1.5f, 2.5f, 3.5f, 4.5f};
  std::vector<float> nodes(150, 0.0f);
  for (int n = 101; n <= 150; ++n) nodes[n - 1] = static_cast<float>(n);
  open_unit(32, path("both.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 1, 2, 0.1, 0.1, 2, 2, 3, 32);
  SAVE_ARRAY_REAL_NODES_BINARY(nodes, head_text, 4, 5, 0.5, 8.0, 101, 150, 2, 32);
  close_unit(32);
  EXPECT_EQ(read_file("both.bin").size(), 44u + 16u + 44u + 200u);

  open_unit(32, path("both.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  std::vector<float> back(4, -1.0f);
  std::string text;
  int kstp = 0, kper = 0, ilay = 0, first = 0, last = 0;
  double pertim = 0, totim = 0;
  READ_ARRAY_REAL_LAYER_BINARY(back, text, kstp, kper, pertim, totim, 2, 2, ilay, 32);
  EXPECT_EQ(back, layer);
  EXPECT_EQ(text, head_text);
  EXPECT_EQ(kstp, 1);
  EXPECT_EQ(kper, 2);
  EXPECT_EQ(ilay, 3);
  // Saving narrowed the time to float32, and widening it again does not bring the double back: it
  // returns as about 0.1000000015. The 8.0 of the node record is exact in both types.
  EXPECT_EQ(totim, static_cast<double>(0.1f));
  EXPECT_NE(totim, 0.1);

  // The -1 marks nodes the record does not cover: the reader puts the 50 values at nodes 101 to
  // 150 and leaves 1 to 100 as they were.
  std::vector<float> node_back(150, -1.0f);
  READ_ARRAY_REAL_NODES_BINARY(node_back, text, kstp, kper, pertim, totim, first, last, ilay, 32);
  EXPECT_EQ(first, 101);
  EXPECT_EQ(last, 150);
  EXPECT_EQ(kstp, 4);
  EXPECT_EQ(totim, 8.0);
  for (int n = 1; n <= 150; ++n) EXPECT_EQ(node_back[n - 1], n > 100 ? n : -1.0f) << n;
}

TEST_F(ArraySavers, RecordHeadersThatDoNotFitTheCallersArrayStopBeforeAnyValueIsStored) {
  const std::vector<float> layer = {1, 2, 3, 4, 5, 6};
  std::vector<float> nodes(10, 5.0f);
  open_unit(33, path("h.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 1, 1, 0, 0, 3, 2, 1, 33);
  SAVE_ARRAY_REAL_NODES_BINARY(nodes, head_text, 1, 1, 0, 0, 3, 10, 1, 33);
  close_unit(33);

  open_unit(33, path("h.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  std::vector<float> back(6, -1.0f);
  // The saved header holds another text and step 1, so an output set before the shape is checked
  // would be noticed.
  std::string text = "untouched";
  int kstp = -7, kper = 0, ilay = 0, first = 0, last = 0;
  double pertim = 0, totim = 0;
  // The record holds 3 x 2; the caller asks for 2 x 3.
  EXPECT_THROW(READ_ARRAY_REAL_LAYER_BINARY(back, text, kstp, kper, pertim, totim, 2, 3, ilay, 33),
               simulator_stop);
  // Both shapes hold six values, so comparing the counts would not be enough; columns and rows
  // have to match one by one.
  EXPECT_EQ(back, std::vector<float>(6, -1.0f));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(kstp, -7);

  // Skip the layer values; the node record covers nodes 3 to 10 of an array
  // of 6 nodes.
  std::vector<float> skip(6);
  // The refused read has already taken the 44-byte header, so the unit stands at the six values.
  // They must be read past before the next header can be reached.
  read_float32(33, std::span<float>(skip));
  EXPECT_THROW(READ_ARRAY_REAL_NODES_BINARY(back, text, kstp, kper, pertim, totim, first, last, ilay, 33),
               simulator_stop);
  EXPECT_EQ(back, std::vector<float>(6, -1.0f));
  EXPECT_EQ(first, 0);

  // Saving more than the array holds stops too, before writing anything.
  open_unit(34, path("short.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  EXPECT_THROW(SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 1, 1, 0, 0, 4, 2, 1, 34), simulator_stop);
  // Node numbers start at 1, so a range from 0 is refused although its end, 3, lies inside the
  // array.
  EXPECT_THROW(SAVE_ARRAY_REAL_NODES_BINARY(layer, head_text, 1, 1, 0, 0, 0, 3, 1, 34), simulator_stop);
  close_unit(34);
  EXPECT_EQ(read_file("short.bin"), "");
}

TEST_F(ArraySavers, FormattedSavesWriteLabelThenRowsWithTheRunTimeFormat) {
  std::vector<float> layer(50);
  for (int i = 0; i < 50; ++i) layer[i] = static_cast<float>(i + 1);
  open_unit(40, path("heads.txt"), unit_form::formatted, unit_status::replace, unit_action::write);
  // The last argument, 1, asks for the label line; the node save further down passes 0 and gets
  // none.
  SAVE_ARRAY_REAL_LAYER_FORMATTED(layer, head_text, 1, 2, 0.5, 1.5, 25, 2, 3, 40, "(10G12.4)", 1);
  close_unit(40);
  const std::vector<std::string> lines = read_lines("heads.txt");
  ASSERT_EQ(lines.size(), 7u);  // the label and 10, 10, 5 values per row
  // The label is a blank, step and period in 5 characters each, the times in 15 each, a blank, the
  // text, then columns, rows and layer in 6 each, a blank and the format padded to 20.
  EXPECT_EQ(lines[0], " " "    1" "    2" "   5.000000E-01" "   1.500000E+00" " " + head_text +
                          "    25" "     2" "     3" " " "(10G12.4)           ");
  // G12.4 of 1.0 is F8.3 and four blanks.
  EXPECT_EQ(lines[1].substr(0, 24), "   1.000       2.000    ");
  EXPECT_EQ(lines[3].size(), 5u * 12u);  // row 1 ends after columns 21-25
  // Value 26 opens row 2 on a new line instead of filling the five free fields of the line before.
  EXPECT_EQ(lines[4].substr(0, 12), "   26.00    ");

  // Node form: the 50 values run on, 10 a line, without regard to rows.
  open_unit(41, path("nodes.txt"), unit_form::formatted, unit_status::replace, unit_action::write);
  SAVE_ARRAY_REAL_NODES_FORMATTED(layer, head_text, 1, 2, 0.5, 1.5, 1, 50, 1, 41, "(10G12.4)", 0);
  close_unit(41);
  EXPECT_EQ(read_lines("nodes.txt").size(), 5u);
}

TEST_F(ArraySavers, IntegerSavesAndLabelFieldsThatOverflow) {
  const std::vector<int> ibound = {1, -1, 0, 1, 1, 1, 0, 0};
  open_unit(42, path("ibound.txt"), unit_form::formatted, unit_status::replace, unit_action::write);
  SAVE_ARRAY_INTEGER_LAYER_FORMATTED(ibound, "          IBOUND", 100000, 1, 0.0, 0.0, 4, 2, 1, 42, "(4I3)", 1);
  // Nodes 3 to 7 hold 0, 1, 1, 1, 0 and split into lines of 3 and 2. With no label they follow the
  // layer's lines directly, so the file has 1 + 2 + 2 lines.
  SAVE_ARRAY_INTEGER_NODES_FORMATTED(ibound, "          IBOUND", 1, 1, 0.0, 0.0, 3, 7, -1, 42, "(3I3)", 0);
  close_unit(42);
  const std::vector<std::string> lines = read_lines("ibound.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 11), " *****    1");  // step 100000 does not fit I5
  EXPECT_EQ(lines[1], "  1 -1  0  1");
  EXPECT_EQ(lines[2], "  1  1  0  0");
  EXPECT_EQ(lines[3], "  0  1  1");
  EXPECT_EQ(lines[4], "  1  0");
}

// A saved array is a result: a value or a header time that is not finite
// stops before anything of the record is written, naming the record, the
// unit, the layer and the value (or the time), the period and the step.
TEST_F(ArraySavers, ValuesOrTimesThatAreNotFiniteStopBeforeAnythingIsSaved) {
  const float inf = std::numeric_limits<float>::infinity();
  open_unit(30, path("heads.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  open_unit(32, path("heads.txt"), unit_form::formatted, unit_status::replace, unit_action::write);
  const std::vector<float> layer = {1.0f, 2.0f, 3.0f, -inf};
  struct row {
    const char* what;
    std::function<void()> save;
    std::string expected;
  };
  // Value numbers count within the saved part: the infinity is value 4 of the layer but value 2 of
  // the node range 3 to 4. The last row saves just the finite values 1 and 2, so its stop comes
  // from the time: 1.0e39 is past the float32 limit of about 3.4e38 and narrows to Infinity.
  const row rows[] = {
      {"binary layer", [&] { SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 2, 1, 0.5, 1.0, 2, 2, 3, 30); },
       "\"HEAD\" SAVED ON UNIT 30, LAYER 3, VALUE 4 IS -Infinity IN STRESS PERIOD 1, TIME STEP 2"},
      {"binary nodes", [&] { SAVE_ARRAY_REAL_NODES_BINARY(layer, head_text, 2, 1, 0.5, 1.0, 3, 4, -1, 30); },
       "\"HEAD\" SAVED ON UNIT 30, LAYER -1, VALUE 2 IS -Infinity IN STRESS PERIOD 1, TIME STEP 2"},
      {"formatted layer",
       [&] { SAVE_ARRAY_REAL_LAYER_FORMATTED(layer, head_text, 2, 1, 0.5, 1.0, 2, 2, 1, 32, "(4F8.2)", 1); },
       "\"HEAD\" SAVED ON UNIT 32, LAYER 1, VALUE 4 IS -Infinity IN STRESS PERIOD 1, TIME STEP 2"},
      {"a total time past the single range",
       [&] { SAVE_ARRAY_REAL_LAYER_BINARY(layer, head_text, 2, 1, 0.5, 1.0e39, 1, 2, 1, 30); },
       "\"HEAD\" SAVED ON UNIT 30, LAYER 1, TOTAL TIME IS Infinity IN STRESS PERIOD 1, TIME STEP 2"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      r.save();
      // Reached when the save returns normally; without it a missing stop would go unnoticed.
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      EXPECT_EQ(std::string(stop.what()), "NON-FINITE RESULT: SAVED ARRAY " + r.expected +
                                               "; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
    }
  }
  close_unit(30);
  close_unit(32);
  // Both units stay open through all rows, so an empty file shows that no row left anything
  // behind, not even a header or a label line.
  EXPECT_EQ(read_file("heads.bin"), "");
  EXPECT_EQ(read_file("heads.txt"), "");
}

}  // namespace
