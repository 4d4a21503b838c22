/*
 * Runs the array readers on small packages and data files and checks the stored values, the echo
 * in the list file and the stops. A test writes its control records with package(), prepares
 * binary files on unit 30 where it needs them, and calls the layer or one-dimensional reader for
 * real, double or integer values. Successive reader calls take successive records from the same
 * package unit, so the order of the calls must match the order of the lines. Files named by
 * OPEN/CLOSE are read through OPEN_CLOSE_UNIT, which has to be free again after a read or a stop.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

class ArrayReaders : public array_reader_test {
 protected:
  // The list lines written after `before` lines.
  std::vector<std::string> listing_after(std::size_t before) {
    std::vector<std::string> lines = listing();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end()};
  }
  // Writes one layer record with its header for the readers to find. Columns come before rows here
  // and in the saver, but the layer readers take rows first, so a layer saved with 3, 2 is read
  // with 2, 3. The header says layer 2, and the unit is closed so that the file can be opened
  // again for reading.
  void save_layer(const std::string& file, const std::vector<float>& values, int ncol, int nrow) {
    open_unit(30, path(file), unit_form::binary, unit_status::replace, unit_action::write);
    SAVE_ARRAY_REAL_LAYER_BINARY(values, "            HEAD", 1, 1, 1.0, 1.0, ncol, nrow, 2, 30);
    close_unit(30);
  }
};

TEST_F(ArrayReaders, SavedLayerReadsBackThroughOpenCloseBinaryWithItsEcho) {
  const std::vector<float> saved = {1.5f, -2.5f, 3.0f, 40.0f, 0.375f, 6.0f};
  save_layer("f.bin", saved, 3, 2);
  package("OPEN/CLOSE f.bin 1.0 (BINARY) 3\n");
  // The array starts with -9, which is not among the saved values, so an element that was not read
  // would show up.
  std::vector<float> a(6, -9.0f);
  READ_ARRAY_REAL_LAYER(a, name24("BOTTOM"), 2, 3, 2, in, list);
  EXPECT_EQ(a, saved);
  EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT));

  // Print code 3: F7.1, header blanks 3 and width 8, values after 1X.
  const std::vector<std::string> expected = {
      " ",
      " OPENING FILE ON UNIT   99:",
      " f.bin" + std::string(195, ' '),
      " ",
      "",
      "",
      "           " + name24("BOTTOM") + " FOR LAYER   2",
      " READING BINARY ON UNIT   99",
      " ",
      " " + std::string(10, ' ') + "1" + std::string(7, ' ') + "2" + std::string(7, ' ') + "3",
      " " + std::string(27, '.'),
      "   1      1.5    -2.5     3.0",
      "   2     40.0     0.4     6.0",
  };
  EXPECT_EQ(listing(), expected);
}

TEST_F(ArrayReaders, BinaryLayerIsScaledByANonZeroMultiplierAndShowsACrossSection) {
  save_layer("g.bin", {1.0f, 2.0f, 3.0f, 4.0f}, 2, 2);
  open_unit(21, path("g.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  package("EXTERNAL 21 2.0 (BINARY) -1\n");
  std::vector<float> a(4);
  // The record was saved for layer 2 and is read here for a cross section, layer -1: the layer
  // number in the header need not agree. Unit 21 is already open, so no OPENING FILE lines come
  // before the five header lines.
  READ_ARRAY_REAL_LAYER(a, name24("SECTION"), 2, 2, -1, in, list);
  EXPECT_EQ(a, (std::vector<float>{2.0f, 4.0f, 6.0f, 8.0f}));
  const std::vector<std::string> lines = listing();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], " " + name24("SECTION") + " FOR CROSS SECTION");
  EXPECT_EQ(lines[4], " READING BINARY ON UNIT   21");
}

TEST_F(ArrayReaders, BinaryHeaderThatDoesNotDescribeTheLayerStopsBeforeAnyValueIsStored) {
  save_layer("h.bin", {1, 2, 3, 4, 5, 6}, 3, 2);
  package("OPEN/CLOSE h.bin 1.0 (BINARY) -1\n");
  std::vector<float> a(6, -1.0f);
  try {
    // The file holds 2 rows of 3 and the call asks for 3 rows of 2. Both make six values, so the
    // mismatch shows only in the header's column and row counts, not in the amount of data.
    READ_ARRAY_REAL_LAYER(a, name24("TOP"), 3, 2, 1, in, list);  // 3 rows of 2
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("NCOL = 3 AND NROW = 2, BUT 2 COLUMNS AND 3 ROWS"),
              std::string::npos)
        << stop.what();
  }
  // The unchanged array confirms that the header is checked before values are stored.
  EXPECT_EQ(a, std::vector<float>(6, -1.0f));
}

TEST_F(ArrayReaders, TextLayersFreeFormAndWithARowFormat) {
  // Free-form rows run across lines; the rest of a row's last line is
  // skipped. A multiplier of 0 scales nothing; print code -1 echoes nothing.
  package(
      "INTERNAL 0.0 (FREE) -1\n"
      "1.0, 2.0\n"
      "3.0 99.0\n"
      "4 5 6\n"
      // A row format with fewer items than the row goes on from its last
      // group on the next line; each row starts on a new line.
      "INTERNAL 10.0 (2F5.0) -1\n"
      "  1.0  2.0\n"
      "  3.0 77.0\n"
      "  4.0  5.0  8.0\n"
      "  6.0\n");
  std::vector<float> a(6);
  // The first row takes 1.0 and 2.0, goes on to the next line for 3.0 and drops 99.0, so the
  // second row starts at 4.
  READ_ARRAY_REAL_LAYER(a, name24("FREE"), 2, 3, 1, in, list);
  EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // Continues at the second control record. The format reads two items a line: 1.0 and 2.0, then
  // 3.0 from the next line, where 77.0 is left over. In the second row 8.0 lies beyond the two
  // items, so the third value is the 6.0 of the following line. The multiplier 10 then gives 10 to
  // 60.
  READ_ARRAY_REAL_LAYER(a, name24("FIXED"), 2, 3, 1, in, list);
  EXPECT_EQ(a, (std::vector<float>{10, 20, 30, 40, 50, 60}));
  const std::vector<std::string> lines = listing();
  // Print code -1 leaves just the five header lines of each read, so the second read's format line
  // is at index 9.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "           " + name24("FREE") + " FOR LAYER   1");
  EXPECT_EQ(lines[4], " READING ON UNIT   11 WITH FORMAT: (FREE)              ");
  EXPECT_EQ(lines[9], " READING ON UNIT   11 WITH FORMAT: (2F5.0)             ");
}

TEST_F(ArrayReaders, ConstantsFillEveryElementAndEchoOneLine) {
  package(
      "CONSTANT 2.5\n"
      "constant 0.1\n"
      "CONSTANT -4\n"
      "EXTERNAL 0 3.0\n");
  std::vector<float> r(4);
  std::vector<double> d(3);
  std::vector<std::int32_t> i(2);
  std::vector<float> x(2);
  // The layer argument decides the end of the echo line: 3 adds FOR LAYER and the number, while 0
  // and -1 add nothing to a constant.
  READ_ARRAY_REAL_LAYER(r, name24("REAL"), 2, 2, 3, in, list);
  READ_ARRAY_DOUBLE_LAYER(d, name24("DOUBLE"), 1, 3, 0, in, list);
  READ_ARRAY_INTEGER_LAYER(i, name24("INTEGER"), 1, 2, 1, in, list);
  READ_ARRAY_REAL_LAYER(x, name24("EXTERNAL ZERO"), 1, 2, -1, in, list);
  EXPECT_EQ(r, std::vector<float>(4, 2.5f));
  // The double array holds the single-precision 0.1 widened.
  EXPECT_EQ(d, std::vector<double>(3, static_cast<double>(0.1f)));
  EXPECT_EQ(i, std::vector<std::int32_t>(2, -4));
  EXPECT_EQ(x, std::vector<float>(2, 3.0f));
  const std::vector<std::string> expected = {
      // G14.6 of 2.5 is F10.5 and four blanks; of 0.1, F10.6 and four blanks.
      " ", " " + name24("REAL") + " =   2.50000     FOR LAYER   3",
      " ", " " + name24("DOUBLE") + " =  0.100000    ",
      " ", " " + name24("INTEGER") + " =             -4 FOR LAYER   1",
      " ", " " + name24("EXTERNAL ZERO") + " =   3.00000    ",
  };
  EXPECT_EQ(listing(), expected);
}

TEST_F(ArrayReaders, IntegerLayerEchoesWithItsOwnLayouts) {
  // Print code 1: I1, 60 a line, header of 4 blanks and 2 characters a
  // number. Print code 12 is taken as 6: I11, 10 a line, header width 12.
  package(
      "INTERNAL 2 (FREE) 1\n"
      "1 2 3\n"
      "4 0 1\n"
      "INTERNAL 1 (FREE) 12\n"
      "1 2 3 4 5 6 7 8 9 10 11 12\n");
  std::vector<std::int32_t> a(6);
  READ_ARRAY_INTEGER_LAYER(a, name24("IBOUND"), 2, 3, 1, in, list);
  // Values are stored after the multiplier: 1 2 3 and 4 0 1 times 2. The echo below shows these
  // products, not the numbers typed.
  EXPECT_EQ(a, (std::vector<std::int32_t>{2, 4, 6, 8, 0, 2}));
  const std::size_t before = listing().size();
  std::vector<std::int32_t> b(12);
  READ_ARRAY_INTEGER_LAYER(b, name24("ZONE"), 1, 12, 1, in, list);
  std::vector<std::string> lines = listing();
  ASSERT_EQ(before, 10u);  // five header lines, then the echo
  EXPECT_EQ(lines[5], " ");
  EXPECT_EQ(lines[6], "      1 2 3");
  EXPECT_EQ(lines[7], " ..........");
  EXPECT_EQ(lines[8], "   1  2 4 6");
  EXPECT_EQ(lines[9], "   2  8 0 2");
  // Skips the five header lines of the second read. What remains is a blank line, two lines of
  // column numbers, the dots and two value lines, because 12 columns at ten a line wrap once.
  const std::vector<std::string> zone(lines.begin() + static_cast<std::ptrdiff_t>(before) + 5, lines.end());
  ASSERT_EQ(zone.size(), 6u);
  EXPECT_EQ(zone[1].size(), 1u + 4 + 12 * 10);  // first header line: columns 1 to 10
  EXPECT_EQ(zone[1].substr(zone[1].size() - 2), "10");
  // Column numbers end at the right edge of their 12 characters. After the leading blank and 4
  // header blanks, 11 ends at position 16 and 12 at position 28 of the replaced string, hence the
  // offsets 4 + 11 - 1 and 4 + 23 - 1.
  EXPECT_EQ(zone[2], "" + std::string(" ") + std::string(4 + 12 * 2, ' ').replace(4 + 11 - 1, 2, "11").replace(4 + 23 - 1, 2, "12"));
  EXPECT_EQ(zone[3], " " + std::string(124, '.'));
  EXPECT_EQ(zone[4].substr(0, 17), "   1            1");
  EXPECT_EQ(zone[5], std::string(15, ' ') + "11" + std::string(10, ' ') + "12");
}

TEST_F(ArrayReaders, DoubleLayerBinarySkipsTheDoublePrecisionHeader) {
  // Builds the record by hand in the order the reader expects: two integers, two times, the
  // 16-character text, then columns, rows and layer. The times take 8 bytes each, so this header
  // is 52 bytes long where the single-precision one has 44. Reading it with the shorter length
  // would shift the values.
  open_unit(30, path("d.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  write_int32(30, 1);
  write_int32(30, 1);
  write_float64(30, 0.5);
  write_float64(30, 0.5);
  write_text(30, "            HEAD", 16);
  for (int v : {2, 1, 1}) write_int32(30, v);
  const std::vector<double> values = {0.1, 0.2};
  write_float64(30, std::span<const double>(values));
  close_unit(30);
  package("OPEN/CLOSE d.bin 0.0 (BINARY) -1\n");
  std::vector<double> d(2);
  READ_ARRAY_DOUBLE_LAYER(d, name24("HNEW"), 1, 2, 1, in, list);
  // The multiplier 0.0 scales nothing, and the values are stored and read as 8-byte numbers, so an
  // exact comparison holds.
  EXPECT_EQ(d, values);
}

TEST_F(ArrayReaders, IntegerLayerBinaryHasNoHeaderAndIsNamedAtElevenBlanks) {
  open_unit(30, path("i.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  const std::vector<std::int32_t> values = {1, -1, 0, 3};
  // The values start at the first byte of the file, with no header in front. The shape therefore
  // comes from the call alone, and the reader has no counts to compare it with.
  write_int32(30, std::span<const std::int32_t>(values));
  close_unit(30);
  open_unit(24, path("i.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  package("EXTERNAL 24 3 (BINARY) -1\n");
  std::vector<std::int32_t> a(4);
  READ_ARRAY_INTEGER_LAYER(a, name24("IBOUND"), 2, 2, 0, in, list);
  // The multiplier 3 applies to binary integers as well: 1, -1, 0, 3 become 3, -3, 0, 9.
  EXPECT_EQ(a, (std::vector<std::int32_t>{3, -3, 0, 9}));
  const std::vector<std::string> expected = {" ", "", "", "           " + name24("IBOUND"),
                                             " READING BINARY ON UNIT   24"};
  EXPECT_EQ(listing(), expected);
}

TEST_F(ArrayReaders, OneDimensionalBinaryIgnoresTheMultiplierAndWritesOnlyItsHeaderLines) {
  std::vector<float> nodes = {0.0f, 1.5f, 2.5f, 3.5f};
  open_unit(30, path("n.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  // Saves nodes 2 to 4, counted from 1, so the leading 0.0 stays out of the file and the record
  // holds three values.
  SAVE_ARRAY_REAL_NODES_BINARY(nodes, "             TOP", 1, 1, 0, 0, 2, 4, 1, 30);
  close_unit(30);
  open_unit(22, path("n.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  package("EXTERNAL -22 2.0 (FREE) 0\n");
  std::vector<float> a(3);
  READ_ARRAY_REAL_1D(a, name24("TOP"), 3, 0, in, list);
  // The values come back unscaled although the control line gives 2.0. The negative unit also ends
  // the reading of that line after the multiplier, so (FREE) 0 has no effect and no values are
  // echoed.
  EXPECT_EQ(a, (std::vector<float>{1.5f, 2.5f, 3.5f}));
  const std::vector<std::string> expected = {" ", "", "", " " + name24("TOP"),
                                             " READING BINARY ON UNIT   22"};
  EXPECT_EQ(listing(), expected);

  // A header that describes another count is refused.
  rewind_unit(22);
  package("EXTERNAL -22 1.0\n", 12);
  std::vector<float> b(4, -1.0f);
  // The second package sits on unit 12, next to the first one on unit 11. The header describes
  // three nodes and the call asks for four, which must stop before b changes.
  EXPECT_THROW(READ_ARRAY_REAL_1D(b, name24("TOP"), 4, 1, 12, list), simulator_stop);
  EXPECT_EQ(b, std::vector<float>(4, -1.0f));

  // A layer-form record of 3 x 2 values serves a one-dimensional array of 6.
  save_layer("l.bin", {1, 2, 3, 4, 5, 6}, 3, 2);
  open_unit(23, path("l.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  package("EXTERNAL -23 1.0\n", 13);
  std::vector<float> c(6);
  READ_ARRAY_REAL_1D(c, name24("TOP"), 6, 1, 13, list);
  EXPECT_EQ(c, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ArrayReaders, OneDimensionalIntegerNegativeUnitIsAConstantOfTheMultiplier) {
  package("EXTERNAL -22 7\n");
  // Unit 22 is not opened in this test. For one-dimensional integers the negative unit leads to no
  // file at all, and the multiplier 7 fills the array.
  std::vector<std::int32_t> a(3);
  READ_ARRAY_INTEGER_1D(a, name24("IBOUND"), 3, 2, in, list);
  EXPECT_EQ(a, std::vector<std::int32_t>(3, 7));
  const std::vector<std::string> expected = {" ", " " + name24("IBOUND") + " =         7 FOR LAYER   2"};
  EXPECT_EQ(listing(), expected);
}

TEST_F(ArrayReaders, OneDimensionalEchoesByPrintCode) {
  // Print code 0: ten reals (twenty integers) a line; 3: five (eight).
  std::string text = "INTERNAL 1.0 (FREE) 0\n";
  for (int i = 1; i <= 12; ++i) text += std::to_string(i) + " ";
  text += "\nINTERNAL 1.0 (FREE) 3\n";
  for (int i = 1; i <= 6; ++i) text += std::to_string(i) + " ";
  text += "\nINTERNAL 1 (FREE) 0\n";
  for (int i = 1; i <= 21; ++i) text += std::to_string(i) + " ";
  text += "\nINTERNAL 1 (FREE) 3\n1 2 3 4 5 6 7 8 9\nINTERNAL 1.0 (FREE) -1\n1 2\n";
  package(text);
  std::vector<float> r(12);
  std::vector<std::int32_t> i(21);
  // Each of these reads writes five header lines and then two value lines, so the value lines
  // stand at indexes 5 and 6, 12 and 13, 19 and 20, 26 and 27.
  READ_ARRAY_REAL_1D(r, name24("R"), 12, 0, in, list);
  READ_ARRAY_REAL_1D(r, name24("R"), 6, 0, in, list);
  READ_ARRAY_INTEGER_1D(i, name24("I"), 21, 0, in, list);
  READ_ARRAY_INTEGER_1D(i, name24("I"), 9, 0, in, list);
  const std::size_t before = listing().size();
  READ_ARRAY_REAL_1D(r, name24("R"), 2, 0, in, list);
  const std::vector<std::string> lines = listing();
  EXPECT_EQ(lines.size(), before + 5);  // header lines only
  // Each value is 1X and G12.5, which writes 1 to 9 as F8.4 and 10 to 99 as
  // F8.3, each with four blanks after it.
  auto g = [](int first, int last) {
    std::string line;
    for (int v = first; v <= last; ++v)
      line += "  " + std::to_string(v) + (v < 10 ? ".0000    " : ".000    ");
    return line;
  };
  EXPECT_EQ(lines[5], " " + g(1, 1) + " " + g(2, 2) + " " + g(3, 3) + " " + g(4, 4) + " " + g(5, 5) + " " +
                          g(6, 6) + " " + g(7, 7) + " " + g(8, 8) + " " + g(9, 9) + " " + g(10, 10));
  EXPECT_EQ(lines[6], " " + g(11, 11) + " " + g(12, 12));
  EXPECT_EQ(lines[12], " " + g(1, 1) + " " + g(2, 2) + " " + g(3, 3) + " " + g(4, 4) + " " + g(5, 5));
  EXPECT_EQ(lines[13], " " + g(6, 6));
  std::string twenty;
  // An integer takes ten characters in all, so a one-digit number has 9 blanks before it and a
  // two-digit number 8.
  for (int v = 1; v <= 20; ++v) twenty += std::string(v < 10 ? 9 : 8, ' ') + std::to_string(v);
  EXPECT_EQ(lines[19], twenty);
  EXPECT_EQ(lines[20], "        21");
  EXPECT_EQ(lines[26], "         1         2         3         4         5         6         7         8");
  EXPECT_EQ(lines[27], "         9");
}

TEST_F(ArrayReaders, IntegerProductsBeyond32BitsAreRefused) {
  package("INTERNAL 3 (FREE) -1\n1 1000000000\n");
  std::vector<std::int32_t> a(2);
  // 3 times 1000000000 is 3000000000, above the 32-bit limit of 2147483647. The typed value itself
  // would fit, so the check has to be made on the product.
  EXPECT_THROW(READ_ARRAY_INTEGER_1D(a, name24("ZONE"), 2, 0, in, list), simulator_stop);
  EXPECT_NE(listing().back().find("1000000000 TIMES THE MULTIPLIER 3"), std::string::npos);
}

// Input values are finite numbers: a multiplier that carries a value past the
// single-precision range, and a binary record holding a value that is not
// finite, stop naming the array and the value; the control record's line is
// kept for the range checks made on the values afterwards.
TEST_F(ArrayReaders, ValuesThatAreNotFiniteAfterTheMultiplierOrInABinaryRecordStop) {
  package("CONSTANT 1.0\nINTERNAL 1.0E10 (FREE) -1\n1.0 3.0E30\nOPEN/CLOSE nan.bin 1.0 (BINARY) -1\n"
          "CONSTANT 3.0E38\nINTERNAL 1.0 (FREE) -1\n1.0 2.0\n");
  // A head-save record of one row of two values, the second NaN (as another
  // program may have written it): the 44-byte header, then 0000803F and
  // 0000C07F.
  std::string record;
  // Appends the raw bytes of each number in the machine's own order. Two integers, two floats, 16
  // characters and three integers make the 44 bytes of the header, with 2 columns, 1 row and layer
  // 1, which agrees with the call below. The text must keep its 16 characters or the counts would
  // be misplaced.
  for (const std::int32_t v : {1, 1}) record.append(reinterpret_cast<const char*>(&v), 4);
  for (const float v : {1.0f, 1.0f}) record.append(reinterpret_cast<const char*>(&v), 4);
  record += "            HEAD";
  for (const std::int32_t v : {2, 1, 1}) record.append(reinterpret_cast<const char*>(&v), 4);
  for (const float v : {1.0f, std::numeric_limits<float>::quiet_NaN()})
    record.append(reinterpret_cast<const char*>(&v), 4);
  write_file("nan.bin", record);
  std::vector<float> a(2);
  READ_ARRAY_REAL_1D(a, name24("HK"), 2, 1, in, list);
  EXPECT_EQ(last_array_control_position().line, 1);
  try {
    // 3.0E30 fits single precision, but times 1.0E10 it is 3.0E40, beyond the largest float of
    // about 3.4E38. The message therefore mentions the multiplier, which the later NaN message
    // does not.
    READ_ARRAY_REAL_1D(a, name24("HK"), 2, 1, in, list);
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()), "ARRAY \"                      HK\": VALUE 2 IS Infinity (THE VALUE READ TIMES "
                                        "THE MULTIPLIER 0.100000E+11); AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
  EXPECT_EQ(last_array_control_position().line, 2);
  try {
    READ_ARRAY_REAL_LAYER(a, name24("HK"), 1, 2, 1, in, list);
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()),
              "ARRAY \"                      HK\": VALUE 2 IS NaN; AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
  EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT));
  EXPECT_EQ(last_array_control_position().line, 4);
  READ_ARRAY_REAL_1D(a, name24("HK"), 2, 1, in, list);  // a constant needs no check
  // 3.0E38 is large but still within the single-precision range.
  EXPECT_EQ(a[1], 3.0e38f);
  EXPECT_EQ(read_position_text(last_array_control_position()), "LINE 5 OF FILE \"" + path("package11.txt") +
                                                                  "\" (UNIT 11)");
  READ_ARRAY_REAL_1D(a, name24("HK"), 2, 1, in, list);
  EXPECT_EQ(last_array_control_position().line, 6);  // the control record, not the data line after it
}

TEST_F(ArrayReaders, ArraysSmallerThanTheValuesToReadAreRefused) {
  package("CONSTANT 1.0\n");
  // Five elements are offered for six values, 2 * 3 in the layer call and 6 in the other. A
  // constant needs no data lines, but it must not be written past the end of the array either, and
  // the -1 values show that it did not fill the elements that do exist.
  std::vector<float> a(5, -1.0f);
  EXPECT_THROW(READ_ARRAY_REAL_LAYER(a, name24("A"), 2, 3, 1, in, list), simulator_stop);
  EXPECT_THROW(READ_ARRAY_REAL_1D(a, name24("A"), 6, 1, in, list), simulator_stop);
  EXPECT_EQ(a, std::vector<float>(5, -1.0f));
}

}  // namespace

namespace {

using namespace sim;

class ArrayReaderStops : public array_reader_test {};

TEST_F(ArrayReaderStops, AStopWhileReadingAnOpenCloseFileLeavesUnit99Free) {
  // The file has two numbers. The first read asks for three and runs out of data, the second stops
  // on the print code x, and the third asks for two and can succeed.
  write_file("short.dat", "1.0 2.0\n");
  package(
      "OPEN/CLOSE short.dat 1.0 (FREE) -1\n"
      "OPEN/CLOSE short.dat 1.0 (FREE) x\n"
      "OPEN/CLOSE short.dat 1.0 (FREE) -1\n");
  std::vector<float> a(3, -1.0f);
  EXPECT_THROW(READ_ARRAY_REAL_LAYER(a, name24("RECHARGE"), 1, 3, 1, in, list), simulator_stop);
  EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT));
  EXPECT_THROW(READ_ARRAY_REAL_LAYER(a, name24("RECHARGE"), 1, 3, 1, in, list), simulator_stop);
  EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT));
  // The stops left the package unit at the third control record. Getting 1.0 and 2.0 shows that
  // the file was opened anew and read from its beginning, not from where the first attempt ended.
  READ_ARRAY_REAL_1D(a, name24("RECHARGE"), 2, 1, in, list);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[1], 2.0f);
  EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT));
}

}  // namespace
