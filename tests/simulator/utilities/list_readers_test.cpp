// List readers: free and fixed layouts, by cell and by node, SFAC, EXTERNAL
// and OPEN/CLOSE, the echo and its heading, and the location checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

// Takes off trailing blanks only, so leading column positions still count in the comparisons; a
// line of blanks becomes an empty string. The empty() test has to come before back(), which is
// undefined on an empty string.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Each test puts its list text on unit `in`, runs one reader into `rows`, then checks the stored
// values and the text written to unit `list`. The -9 fill marks elements that no reader has
// written.
class list_readers_test : public array_reader_test {
 protected:
  // Rows of 6: location, two values, one auxiliary value.
  std::vector<float> rows = std::vector<float>(6 * 4, -9.0f);
  const std::vector<std::string> aux = {"IFACE"};

  // Fixes the array at 6 columns by 4 rows and the grid at 3 columns, 2 rows and 2 layers, so a
  // test varies only the layout (`free` 1 or 0), the scaled column range, the echo and the first
  // row to fill.
  void read_cells(int count, int free, int first_scaled, int last_scaled, int print, int first_row = 1) {
    sim::READ_LIST_LAYER_ROW_COLUMN(count, rows, first_row, 6, 4, 0, in, list, "LAYER   ROW   COL", aux, 5, 1,
                                    free, 3, 2, 2, first_scaled, last_scaled, print);
  }
  // Node counterpart of read_cells: the limit is 12 nodes (3 x 2 x 2) and the scaled columns stay
  // at 4 to 5.
  void read_nodes(int count, int free, int print) {
    sim::READ_LIST_NODE(count, rows, 1, 6, 4, 0, in, list, "NODE", aux, 5, 1, free, 12, 4, 5, print);
  }
  // `r` counts from 1 as in the readers: row 2 is elements 6 to 11.
  std::vector<float> row(int r) const { return {rows.begin() + (r - 1) * 6, rows.begin() + r * 6}; }
  std::vector<std::string> trimmed_listing() {
    std::vector<std::string> out;
    for (const std::string& l : listing()) out.push_back(rtrim(l));
    return out;
  }
};

TEST_F(list_readers_test, an_empty_list_reads_no_line) {
  package("1 1 1 5.0 6.0 7\n");
  read_cells(0, 1, 4, 5, 1);
  std::string record;
  // The list line must still be there for the next reader, so with a count of 0 not even a
  // possible SFAC or EXTERNAL line may be looked for.
  ASSERT_TRUE(sim::read_record(in, record));
  EXPECT_EQ(record, "1 1 1 5.0 6.0 7");
  EXPECT_TRUE(listing().empty());
}

TEST_F(list_readers_test, free_format_with_a_scale_factor_and_an_auxiliary_value) {
  package("sfac 2.0\n1 2 3 10.0 0.5 7\n2,1,1 -4.0 1.5 8\n");
  read_cells(2, 1, 4, 5, 1);
  // Columns 4 and 5 are doubled: 10.0 becomes 20 and 0.5 becomes 1. The keyword is accepted in
  // lower case, and the second entry mixes commas with blanks.
  EXPECT_EQ(row(1), (std::vector<float>{1, 2, 3, 20.0f, 1.0f, 7}));
  EXPECT_EQ(row(2), (std::vector<float>{2, 1, 1, -8.0f, 3.0f, 8}));  // auxiliary value not scaled
  // Still the fill value: a count of 2 must not touch the third row.
  EXPECT_EQ(row(3)[0], -9.0f);
  EXPECT_EQ(trimmed_listing(),
            (std::vector<std::string>{
                " LIST SCALING FACTOR=  2.0000",
                " (THE SCALE FACTOR WAS APPLIED TO FIELDS 4- 5)",
                "",
                " LAYER   ROW   COL         IFACE",
                " ------------------------------------------",
                "      1      1      2      3       20.00           1.000           7.000",
                "      2      2      1      1      -8.000           3.000           8.000"}));
}

// A scale factor that carries a value past the single-precision range stops
// naming the list, the entry and the column.
TEST_F(list_readers_test, a_scale_factor_that_overflows_a_value_stops) {
  package("SFAC 1.0E30\n1 2 3 10.0 0.5 7\n1 1 1 1.0E10 0.5 7\n");
  // The exception is caught by hand because its text is checked; FAIL() covers a call that returns
  // normally.
  try {
    read_cells(2, 1, 4, 4, 1);
    FAIL();
  } catch (const sim::simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()), "LIST \"LAYER   ROW   COL\": COLUMN 4 OF ENTRY 2 IS Infinity AFTER THE SCALE "
                                        "FACTOR 0.100000E+31; AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
  // Entry 1 gives 10 x 1E30 = 1E31, which fits and is already stored scaled when entry 2 stops the
  // run with 1E10 x 1E30 = 1E40, beyond the float limit of about 3.4E38.
  EXPECT_EQ(row(1)[3], 1.0e31f);
}

TEST_F(list_readers_test, one_scaled_field_is_named_alone) {
  package("SFAC 2.0\n1 2 3 10.0 0.5 7\n");
  read_cells(1, 1, 5, 5, 1);
  // With a scaled range of 5 to 5 the 10.0 in column 4 stays as read, and the message says FIELD
  // instead of giving a range.
  EXPECT_EQ(row(1), (std::vector<float>{1, 2, 3, 10.0f, 1.0f, 7}));
  EXPECT_EQ(trimmed_listing()[1], " (THE SCALE FACTOR WAS APPLIED TO FIELD 5)");
}

TEST_F(list_readers_test, fixed_layout_reads_auxiliary_values_after_the_fixed_fields) {
  // Layer-row-column form: fields end at column 50, the auxiliary word follows.
  package("         1         2         3      10.0       0.5  9\n");
  read_cells(1, 0, 4, 5, 0);
  EXPECT_EQ(row(1), (std::vector<float>{1, 2, 3, 10.0f, 0.5f, 9}));
  // Node form: fields end at column 30.
  sim::close_unit(in);
  package("        11      10.0       0.5  4\n");
  read_nodes(1, 0, 0);
  // The node goes in column 1, and columns 2 and 3 are set to 1, so the values start at column 4
  // just as in the cell form.
  EXPECT_EQ(row(1), (std::vector<float>{11, 1, 1, 10.0f, 0.5f, 4}));
  EXPECT_TRUE(listing().empty());
}

TEST_F(list_readers_test, a_fixed_field_that_is_not_a_number_stops) {
  package("         1       two         3      10.0       0.5  9\n");
  EXPECT_THROW(read_cells(1, 0, 4, 5, 0), sim::simulator_stop);
}

TEST_F(list_readers_test, node_form_echo_and_stored_rows) {
  package("12 1.0 2.0 3\n");
  read_nodes(1, 1, 1);
  // Node 12 is the highest number accepted; 13 is refused in the location test below.
  EXPECT_EQ(row(1), (std::vector<float>{12, 1, 1, 1.0f, 2.0f, 3}));
  const auto lines = trimmed_listing();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], " NODE         IFACE");
  EXPECT_EQ(lines[3], "        1           12       1.000           2.000           3.000");
}

TEST_F(list_readers_test, locations_outside_the_grid_stop_after_the_echo) {
  // Each case breaks one index, just below or just above its range, and follows a valid first
  // entry, so the failure must belong to entry 2.
  struct bad_case {
    std::string line;
    std::string message;
  };
  const std::vector<bad_case> cases = {
      {"0 1 1 1.0 1.0 1", "  Layer number in list is outside of the grid"},
      {"3 1 1 1.0 1.0 1", "  Layer number in list is outside of the grid"},
      {"1 3 1 1.0 1.0 1", "  Row number in list is outside of the grid"},
      {"1 1 4 1.0 1.0 1", "  Column number in list is outside of the grid"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.line);
    sim::close_unit(in);
    sim::close_unit(list);
    // The list file is replaced for every case, so the last lines checked below cannot come from
    // an earlier one.
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    package("1 1 1 1.0 1.0 1\n" + c.line + "\n");
    EXPECT_THROW(read_cells(2, 1, 4, 5, 1), sim::simulator_stop);
    const auto lines = trimmed_listing();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.message);
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 7), "      2");  // the bad entry was echoed
  }
  sim::close_unit(in);
  package("13 1.0 1.0 1\n");
  // The message is written even though the echo is off.
  EXPECT_THROW(read_nodes(1, 1, 0), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), "  Node number in list is outside of the grid");
}

TEST_F(list_readers_test, a_comment_line_in_a_list_is_a_bad_number) {
  package("# not skipped\n");
  // The reader takes the "#" as the layer number, so comment lines cannot be used among the
  // entries of a list.
  EXPECT_THROW(read_cells(1, 1, 4, 5, 0), sim::simulator_stop);
  const auto lines = trimmed_listing();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], " FILE UNIT   11 : ERROR CONVERTING \"#\" TO AN INTEGER IN LINE:");
}

TEST_F(list_readers_test, external_unit_in_lower_case_with_its_own_scale_factor) {
  package("external 40\n");
  write_file("wells.txt", "SFAC 3.0\n1 1 1 2.0 1.0 5\n");
  sim::open_unit(40, path("wells.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  read_cells(1, 1, 4, 4, 1, 2);
  // The list goes to row 2 because first_row is 2. The SFAC line is taken from the external file:
  // 2.0 x 3 = 6, while column 5 is outside the scaled range.
  EXPECT_EQ(row(2), (std::vector<float>{1, 1, 1, 6.0f, 1.0f, 5}));
  EXPECT_EQ(trimmed_listing()[0], " Reading list on unit   40");
  EXPECT_EQ(trimmed_listing()[2], " (THE SCALE FACTOR WAS APPLIED TO FIELD 4)");
  // A unit named by EXTERNAL stays open after the read, unlike the OPEN/CLOSE unit in the test
  // further down.
  EXPECT_TRUE(sim::unit_is_open(40));
}

TEST_F(list_readers_test, external_unit_that_is_not_open_or_is_the_list_file_stops) {
  package("EXTERNAL 41\n");
  // Nothing in this test opens unit 41; the second call names the unit the listing is written to.
  EXPECT_THROW(read_cells(1, 1, 4, 4, 0), sim::simulator_stop);
  sim::close_unit(in);
  package("EXTERNAL 6\n");
  EXPECT_THROW(read_cells(1, 1, 4, 4, 0), sim::simulator_stop);
}

TEST_F(list_readers_test, open_close_file_is_read_and_closed) {
  write_file("More Wells.txt", "1 2 2 4.0 5.0 6\n");
  package("OPEN/CLOSE 'More Wells.txt'\n");
  // The quotes keep a file name with a blank together as one word.
  read_cells(1, 1, 4, 5, 1);
  EXPECT_EQ(row(1), (std::vector<float>{1, 2, 2, 4.0f, 5.0f, 6}));
  EXPECT_FALSE(sim::unit_is_open(sim::OPEN_CLOSE_UNIT));
  const auto lines = trimmed_listing();
  // Compared untrimmed, since rtrim would turn this single blank into an empty string.
  EXPECT_EQ(listing()[0], " ");
  EXPECT_EQ(lines[1], " OPENING FILE ON UNIT   99:");
  EXPECT_EQ(lines[2], " More Wells.txt");

  sim::close_unit(in);
  package("OPEN/CLOSE missing.txt\n");
  EXPECT_THROW(read_cells(1, 1, 4, 5, 0), sim::simulator_stop);
}

TEST_F(list_readers_test, heading_of_a_long_label_and_two_auxiliary_names) {
  const std::string label(41, 'L');
  const std::vector<std::string> names = {"IFACE", "CONC"};
  sim::PRINT_LIST_HEADING(list, label, names, 5, 2);
  const auto lines = listing();
  ASSERT_EQ(lines.size(), 2u);
  // Each auxiliary name fills 16 characters, trailing blanks included, which is why the raw
  // listing is compared. The rule is 41 + 9 + 2 x 16 = 82 dashes long.
  EXPECT_EQ(lines[0], " " + label + std::string(9, ' ') + "IFACE           CONC            ");
  EXPECT_EQ(lines[1], " " + std::string(82, '-'));
}

TEST_F(list_readers_test, rows_or_columns_outside_the_array_stop_before_reading) {
  package("1 1 1 1.0 1.0 1\n");
  EXPECT_THROW(read_cells(1, 1, 4, 5, 0, 4 + 1), sim::simulator_stop);  // row 5 of 4
  EXPECT_THROW(read_cells(1, 1, 4, 7, 0), sim::simulator_stop);         // column 7 of 6
  // Ten values are too few for the 6 x 4 = 24 that the call declares, so the actual size of the
  // vector is checked as well.
  std::vector<float> small(10);
  EXPECT_THROW(sim::READ_LIST_NODE(1, small, 1, 6, 4, 0, in, list, "NODE", aux, 5, 1, 1, 12, 4, 5, 0),
               sim::simulator_stop);
  std::string record;
  // All three refused calls share this one input line, so it is still unread only if each of them
  // stopped before its first read.
  ASSERT_TRUE(sim::read_record(in, record));  // nothing was read
}

}  // namespace
