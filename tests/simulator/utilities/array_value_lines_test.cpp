// Where each value of an input array was read: the line that holds it, for
// the checks made on the values after the read.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

class ArrayValueLines : public array_reader_test {
 protected:
  // The line named for value `index` of the array whose control record is
  // on line `control` of the package file.
  long line_of(long control, std::size_t index) {
    return array_value_position(read_position{path("package11.txt"), in, control}, index).line;
  }
};

// A layer read row by row, free-form: rows run across lines of different
// lengths, blank and comment-like lines come between, a repeat count puts
// several values on one line. Each value is named at the line an editor
// shows for it, counted by hand from the text below.
TEST_F(ArrayValueLines, FreeFormLayerNamesEachValuesOwnLine) {
  package(
      "INTERNAL 1.0 (FREE) -1\n"  // 1
      "1 2 3\n"                   // 2: row 1, values 0-2
      "4 5\n"                     // 3: values 3-4
      "\n"                        // 4: blank
      "6 7 8 9 10\n"              // 5: row 2, values 5-9
      "11,,13 14\n"               // 6: row 3, values 10-13 (11 null)
      "4*15\n"                    // 7: value 14, the row's last; the repeats left over are dropped
      "16\n");                    // 8: taken by no value
  std::vector<float> a(15);
  READ_ARRAY_REAL_LAYER(a, name24("HK"), 3, 5, 1, in, list);
  const struct {
    std::size_t index;
    long line;
  } cases[] = {{0, 2}, {2, 2}, {3, 3}, {4, 3}, {5, 5}, {9, 5}, {10, 6}, {11, 6}, {12, 6}, {13, 6}, {14, 7}};
  for (const auto& c : cases) EXPECT_EQ(line_of(1, c.index), c.line) << "value " << c.index;
  // Beyond the values, and for a control record no array was read at: the
  // control record itself.
  EXPECT_EQ(line_of(1, 15), 1);
  EXPECT_EQ(line_of(3, 0), 3);
}

// A row format: each row starts a new line and the format's reversion
// takes the next; an irregular last line of each row.
TEST_F(ArrayValueLines, RowFormatNamesTheLineOfTheField) {
  package(
      "INTERNAL 1.0 (3F4.0) -1\n"  // 1
      "   1   2   3\n"             // 2: row 1, values 0-2
      "   4   5\n"                 // 3: values 3-4
      "   6   7   8\n"             // 4: row 2, values 5-7
      "   9  10\n");               // 5: values 8-9
  std::vector<float> a(10);
  READ_ARRAY_REAL_LAYER(a, name24("HK"), 2, 5, 1, in, list);
  EXPECT_EQ(a[9], 10.0f);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(line_of(1, i), 2 + static_cast<long>(i / 5) * 2 + (i % 5 >= 3));
}

// Long regular rows of a large layer cost a run a row at most, and still
// name every line: 7 rows of 25 values, 10 to a line (lines of 10, 10, 5).
TEST_F(ArrayValueLines, RegularLinesOfManyRowsAreNamedExactly) {
  std::string text = "INTERNAL 1.0 (FREE) -1\n";
  for (int row = 0; row < 7; ++row)
    for (int first = 0; first < 25; first += 10) {
      for (int j = first; j < std::min(first + 10, 25); ++j) text += std::to_string(row * 25 + j) + " ";
      text += "\n";
    }
  package(text);
  std::vector<float> a(175);
  READ_ARRAY_REAL_LAYER(a, name24("HK"), 7, 25, 1, in, list);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const long expected = 2 + static_cast<long>(i / 25) * 3 + static_cast<long>((i % 25) / 10);
    ASSERT_EQ(line_of(1, i), expected) << "value " << i;
  }
}

// OPEN/CLOSE and EXTERNAL arrays name their own file and its line; a
// CONSTANT array names its control record; a one-dimensional read too.
TEST_F(ArrayValueLines, OtherFilesAndConstants) {
  write_file("hk.txt", "\n1 2\n3\n");
  write_file("ext.txt", "9 9\n5 6 7\n8 4\n");
  open_unit(40, path("ext.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::vector<float> skip(2);
  read_list_values(40, skip);  // the external file's first line is another array's
  package(
      "OPEN/CLOSE hk.txt 1.0 (FREE) -1\n"  // 1
      "CONSTANT 4.0\n"                     // 2
      "EXTERNAL 40 1.0 (FREE) -1\n");      // 3
  std::vector<float> a(3);
  READ_ARRAY_REAL_1D(a, name24("HK"), 3, 1, in, list);
  read_position at = array_value_position(last_array_control_position(), 2);
  EXPECT_EQ(at.file, "hk.txt");
  EXPECT_EQ(at.line, 3);
  EXPECT_EQ(array_value_position(last_array_control_position(), 0).line, 2);  // under the blank line
  READ_ARRAY_REAL_1D(a, name24("HK"), 3, 1, in, list);
  EXPECT_EQ(read_position_text(array_value_position(last_array_control_position(), 1)),
            "LINE 2 OF FILE \"" + path("package11.txt") + "\" (UNIT 11)");
  std::vector<float> b(4);
  READ_ARRAY_REAL_LAYER(b, name24("HK"), 2, 2, 1, in, list);
  at = array_value_position(last_array_control_position(), 0);
  EXPECT_EQ(at.file, path("ext.txt"));
  EXPECT_EQ(at.line, 2);
  EXPECT_EQ(array_value_position(last_array_control_position(), 2).line, 3);
  // The array read last is also found by where its values are held.
  ASSERT_TRUE(array_value_position_of(&b[2], at));
  EXPECT_EQ(at.line, 3);
  EXPECT_FALSE(array_value_position_of(&skip[0], at));
  close_unit(40);
}

// The log's runs: records of a regular step are one run, a short last line
// ends it, and a value's record is clamped to the run's last record.
TEST(value_line_log, RunsOfRegularRecordsAndTheirEnds) {
  value_line_log log;
  // One read of 25 values on lines of 10, 10, 5, then one of 5 values on
  // lines of 2 and 3 after a blank line.
  for (std::size_t v = 0; v < 25; ++v) log.note(v, static_cast<long>(v / 10) + 1);
  log.end_read(25, 3);
  log.note(0, 2);
  log.note(1, 2);
  log.note(2, 3);
  log.end_read(5, 3);
  EXPECT_EQ(log.runs(), 2u);
  const std::uint64_t expected[] = {1, 1, 2, 3, 3, 5, 5, 6, 6, 6};
  const std::uint64_t values[] = {0, 9, 10, 20, 24, 25, 26, 27, 28, 29};
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(log.record_of(values[k]), expected[k]) << values[k];
  EXPECT_EQ(log.record_of(30), 0u);
}

}  // namespace
