// List-file pages of the array printers, written out by hand from the
// layouts of the print-code table.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/array_printers.h"
#include "unit_fixture.h"

using namespace sim;

namespace {

// Opens the list file on unit 6 before a test, which prints to that unit and then compares the
// finished page with lines built by hand.
class printers : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    open_unit(6, path("p.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  }
  // Closes unit 6 before reading the file back, so that the written lines are complete. A test
  // calls this once, after its last print, because the unit is no longer open afterwards.
  std::vector<std::string> page() {
    close_unit(6);
    return read_lines("p.lst");
  }
  const std::string head = "            HEAD";  // 16 characters
};

// The rule under the column numbers: one blank, then n dots. n is the header's leading blanks plus
// columns times width, so three columns of 12 give 36, and ten columns of 8 after 3 blanks give
// 83.
std::string periods(int n) { return " " + std::string(static_cast<std::size_t>(n), '.'); }

// The arguments after the text are step, period, columns, rows, layer, print code and unit, and
// the values lie row by row. Code 12 writes 100 as 100.0 followed by four blanks; 12345 is too
// large for that form and comes out as 1.2345E+04.
TEST_F(printers, wrap_code_12_under_a_layer_heading) {
  const float a[] = {1.0f, 2.5f, -3.0f, 100.0f, 0.0f, 12345.0f};
  PRINT_ARRAY_REAL_WRAP(a, head, 1, 2, 3, 2, 1, 12, 6);
  EXPECT_EQ(page(), (std::vector<std::string>{
                        "1",
                        "              HEAD IN LAYER   1 AT END OF TIME STEP    1 IN STRESS PERIOD    2",
                        "  " + std::string(75, '-'),
                        " ",
                        "            1           2           3",
                        periods(36),
                        "   1    1.000       2.500      -3.000    ",
                        "   2    100.0       0.000      1.2345E+04",
                    }));
}

TEST_F(printers, wrap_rows_continue_after_five_blanks_and_codes_outside_the_table_are_12) {
  std::vector<float> a(25, 1.0f);
  PRINT_ARRAY_REAL_WRAP(a, head, 1, 1, 25, 1, 0, 22, 6);  // layer 0: no heading
  auto lines = page();
  std::string v = "  1.000    ";
  std::string ten;
  // A value takes one blank and 11 characters, so ten of them fill 120 columns. 25 columns need
  // three number lines and three value lines, which with the leading blank line and the dots make
  // the 8 lines asserted next.
  for (int k = 0; k < 10; ++k) ten += " " + v;
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], " " + std::string(11, ' ') + "1" + std::string(11, ' ') + "2" + std::string(11, ' ') +
                          "3" + std::string(11, ' ') + "4" + std::string(11, ' ') + "5" + std::string(11, ' ') +
                          "6" + std::string(11, ' ') + "7" + std::string(11, ' ') + "8" + std::string(11, ' ') +
                          "9" + std::string(10, ' ') + "10");
  EXPECT_EQ(lines[3], "           21          22          23          24          25");
  EXPECT_EQ(lines[4], periods(120));
  EXPECT_EQ(lines[5], "   1 " + ten);  // 1X, I3, 2X, then the values 1X apart
  EXPECT_EQ(lines[6], "     " + ten);
  EXPECT_EQ(lines[7], "     " + ten.substr(0, 5 * 12));
  // Comparing addresses shows that these codes share the table entry of code 12 and do not merely
  // have an equal layout.
  for (int code : {0, -3, 22}) EXPECT_EQ(&print_code(code), &print_code(12));
}

TEST_F(printers, fixed_code_3_header_positions) {
  std::vector<float> a(10, 2.5f);
  PRINT_ARRAY_REAL_WRAP(a, head, 1, 1, 10, 1, 0, 3, 6);
  auto lines = page();
  ASSERT_EQ(lines.size(), 4u);
  // Numbers end at scratch positions 3 + 8j, printed columns 4 + 8j.
  EXPECT_EQ(lines[1], "           1       2       3       4       5       6       7       8       9      10");
  // One leading blank, 3 header blanks and ten columns of 8 make 84. The dots are counted without
  // the leading blank, hence 83.
  EXPECT_EQ(lines[1].size(), 84u);
  EXPECT_EQ(lines[2], periods(83));
  std::string row = "   1 ";
  for (int k = 0; k < 10; ++k) row += "     2.5";
  EXPECT_EQ(lines[3], row);
}

TEST_F(printers, strips_repeat_heading_and_header) {
  std::vector<float> a(25);
  // Each value equals its column number, so a strip can be recognised by what it prints.
  for (int k = 0; k < 25; ++k) a[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
  PRINT_ARRAY_REAL_STRIP(a, head, 1000, 3, 25, 1, 2, 12, 6);
  auto lines = page();
  // 25 columns at ten a strip make three strips. Each has 7 lines: page mark, heading, dashes,
  // blank, column numbers, dots and the single row. The third strip therefore starts at index 14
  // and shows columns 21 to 25.
  ASSERT_EQ(lines.size(), 3u * 7u);
  // Step 1000 does not fit I3 in the strip heading.
  EXPECT_EQ(lines[1], "              HEAD IN LAYER   2 AT END OF TIME STEP *** IN STRESS PERIOD    3");
  EXPECT_EQ(lines[14], "1");
  EXPECT_EQ(lines[18], "           21          22          23          24          25");
  EXPECT_EQ(lines[19], periods(60));
  EXPECT_EQ(lines[20], "   1    21.00       22.00       23.00       24.00       25.00    ");
}

TEST_F(printers, strip_code_19_uses_one_blank_and_header_blanks_3) {
  const float a[] = {1.5f, -2.0f};
  // A field of code 19 is 13 wide, one blank and 12 characters. The dots come to 3 + 2 * 13 = 29,
  // and the row to one blank, a row number in three columns and 26 characters of values.
  PRINT_ARRAY_REAL_STRIP(a, head, 1, 1, 2, 1, 0, 19, 6);
  EXPECT_EQ(page(), (std::vector<std::string>{" ", "                1            2", periods(29),
                                              "   1   1.5000      -2.0000    "}));
}

TEST_F(printers, step_width_of_the_headings_and_cross_sections) {
  const double d[] = {1.0};
  const float f[] = {1.0f};
  // The layer heading of the double printer has three columns for the step, so 1000 turns into
  // asterisks. The cross-section heading, chosen by layer -1, writes all four digits directly
  // after STEP. A page takes 7 lines here, so the second one begins at index 7.
  PRINT_ARRAY_DOUBLE_WRAP(d, head, 1000, 1, 1, 1, 1, 12, 6);
  PRINT_ARRAY_REAL_WRAP(f, head, 1000, 1, 1, 1, -1, 12, 6);
  auto lines = page();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "              HEAD IN LAYER   1 AT END OF TIME STEP *** IN STRESS PERIOD    1");
  EXPECT_EQ(lines[8], "             HEAD FOR CROSS SECTION AT END OF TIME STEP1000 IN STRESS PERIOD    1");
  EXPECT_EQ(lines[9], " " + std::string(79, '-'));
}

TEST_F(printers, titled_constant_varying_and_title_only) {
  std::string name = std::string(22, ' ') + "HK";  // 24 characters
  std::vector<float> same(6, 2.5f);
  // Equal values collapse into one line that states the value, whatever layout print code 12 would
  // give them.
  PRINT_ARRAY_REAL_TITLED(same, 3, 2, 3, 6, 12, name);
  std::vector<float> with_nan = same;
  // One NaN is enough for the array to count as varying. Print code -1 then asks for the title
  // alone: no value is written, and the NaN does not stop the print.
  with_nan[4] = std::nanf("");
  PRINT_ARRAY_REAL_TITLED(with_nan, 3, 2, 3, 6, -1, name);
  PRINT_ARRAY_REAL_TITLED(same, 3, 2, -1, 6, 12, name);
  EXPECT_EQ(page(), (std::vector<std::string>{
                        " ",
                        " " + name + " =   2.50000     FOR LAYER   3",
                        " ",
                        "",
                        std::string(11, ' ') + name + " FOR LAYER   3",
                        " ",
                        " " + name + " =   2.50000     FOR CROSS SECTION",
                    }));
}

TEST_F(printers, node_lines_are_labelled_by_their_first_node) {
  // Nodes are counted from the start of the array, so printing 101 to 125 needs all 125 elements.
  // Code 1 puts 11 values on a line: the labels are 101, 112 and 123, and the last line holds
  // three values.
  std::vector<float> a(125, 1.0f);
  PRINT_ARRAY_REAL_NODES(a, head, 2, 1, 101, 125, 0, 1, 6, 1.5, 10.0, 125);
  auto lines = page();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 13), "      101..  ");
  EXPECT_EQ(lines[1].substr(0, 13), "      112..  ");
  EXPECT_EQ(lines[2], "      123..    1.00       1.00       1.00    ");
}

TEST_F(printers, node_heading_with_times) {
  const float a[] = {0.5f};
  // Layer 1 brings the heading, in which 1.5 and 10.0 appear as stress time and total time.
  PRINT_ARRAY_REAL_NODES(a, head, 2, 1, 1, 1, 1, 3, 6, 1.5, 10.0, 1);
  EXPECT_EQ(page(), (std::vector<std::string>{
                        "1",
                        "              HEAD IN LAYER       1 AT END OF TIME STEP       2 IN STRESS PERIOD       1"
                        " STRESS TIME    1.50000     TOTAL TIME    10.0000    ",
                        "  " + std::string(137, '-'),
                        "        1..      0.5",
                    }));
}

TEST_F(printers, column_numbers_beyond_9999_and_over_130_characters) {
  // The arguments are first and last column, header blanks, columns a line, width and unit. A
  // number of more than four digits is shown as X and its last three digits: 12345 becomes X345.
  PRINT_COLUMN_NUMBERS(1234, 1234, 0, 1, 6, 6);
  PRINT_COLUMN_NUMBERS(12345, 12345, 0, 1, 6, 6);
  PRINT_COLUMN_NUMBERS(100000, 100000, 0, 1, 6, 6);
  // This header would need 3 + 20 * 8 = 163 characters. Past 130 the number line is left out and
  // the dots end at 130.
  PRINT_COLUMN_NUMBERS(1, 20, 3, 20, 8, 6);
  PRINT_SECTION_TITLE("SOLVING FOR HEAD", " ", 6);
  EXPECT_EQ(page(), (std::vector<std::string>{" ", "   1234", periods(6), " ", "   X345", periods(6), " ",
                                              "   X000", periods(6), " ", periods(130), "",
                                              " SOLVING FOR HEAD "}));
}

TEST_F(printers, short_arrays_are_refused) {
  std::vector<float> a(5);
  // Six values are asked of five elements. The printers report this as std::invalid_argument, not
  // as the simulator_stop used for values that are not finite.
  EXPECT_THROW(PRINT_ARRAY_REAL_WRAP(a, head, 1, 1, 3, 2, 0, 12, 6), std::invalid_argument);
  EXPECT_THROW(PRINT_ARRAY_REAL_NODES(a, head, 1, 1, 1, 6, 0, 12, 6, 0, 0, 6), std::invalid_argument);
}

// A printed array that holds a value that is not finite stops before its
// page is written, naming the array, its layer and the value (or the node of
// a node range), the period and the step; an input echo (period 0) is said to
// be at input.
TEST_F(printers, values_that_are_not_finite_stop_before_the_page_is_written) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN sits at index 2 and is reported as 3, since the messages count values and nodes from
  // 1.
  const std::vector<float> a = {1.0f, 2.0f, nan, 4.0f, 5.0f, 6.0f};
  struct row {
    const char* what;
    std::function<void()> print;
    std::string expected;
  };
  const row rows[] = {
      {"wrap", [&] { PRINT_ARRAY_REAL_WRAP(a, head, 2, 3, 3, 2, 1, 12, 6); },
       "\"HEAD\" OF LAYER 1, VALUE 3 IS NaN IN STRESS PERIOD 3, TIME STEP 2"},
      {"strip", [&] { PRINT_ARRAY_REAL_STRIP(a, head, 2, 3, 3, 2, 2, 12, 6); },
       "\"HEAD\" OF LAYER 2, VALUE 3 IS NaN IN STRESS PERIOD 3, TIME STEP 2"},
      {"nodes", [&] { PRINT_ARRAY_REAL_NODES(a, head, 2, 3, 2, 5, 1, 12, 6, 0.0, 0.0, 6); },
       "\"HEAD\" OF LAYER 1, NODE 3 IS NaN IN STRESS PERIOD 3, TIME STEP 2"},
      {"an input echo", [&] { PRINT_ARRAY_REAL_TITLED(a, 3, 2, 1, 6, 12, "HK"); },
       "\"HK\" OF LAYER 1, VALUE 3 IS NaN AT INPUT"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      r.print();
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      EXPECT_EQ(std::string(stop.what()), "NON-FINITE RESULT: PRINTED ARRAY " + r.expected +
                                               "; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
    }
  }
  // Nodes outside the printed range are not looked at.
  PRINT_ARRAY_REAL_NODES(a, head, 2, 3, 4, 6, 1, 12, 6, 0.0, 0.0, 6);
  // The range 4 to 6 begins after the NaN at node 3, so this print goes through and shows that
  // unit 6 is still usable after the four stops.
  const std::vector<std::string> lines = page();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "1");
}

}  // namespace
