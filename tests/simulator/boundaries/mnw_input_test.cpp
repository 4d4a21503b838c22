// Multi-node well headers: the version-1 line reader, number finder and
// header (REF, LINEAR, PREFIX, output files, REDIRECT), and the version-2
// first record with its table sizes.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "simulator/boundaries/mnw1_input.h"
#include "simulator/boundaries/mnw2_input.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

// Takes its argument by value, so the caller's string stays as it was. A line of blanks alone
// comes out empty, which is how blank listing lines match "" in the expected texts.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fixture for both headers. The two packages keep their state in globals, so both are released
// before and after each test, and no table, prefix or unit number reaches the next one.
class mnw_input_test : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    sim::global_dimensions.LIST_UNIT = list;
    // Three layers of 2 x 2 cells. The sizes show up in the expected results: 12 reference heads
    // for MNW1, and the factor 3 in MNW2's node capacity.
    sim::global_dimensions.NLAY = 3;
    sim::global_dimensions.NROW = 2;
    sim::global_dimensions.NCOL = 2;
    sim::mnw1_release_all();
    sim::mnw2_release_all();
  }
  void TearDown() override {
    sim::mnw1_release_all();
    sim::mnw2_release_all();
    array_reader_test::TearDown();
  }
  // Reads an MNW1 header from `text`; returns "" when it does not stop, else
  // what the stop wrote on the console.
  std::string read_mnw1(const std::string& text, int* unit_after = nullptr) {
    package(text);
    // The reader takes the unit by reference and may switch it while it follows a REDIRECT. A copy
    // keeps `in` fixed, so that a test can compare the unit handed back with it.
    int unit = in;
    // Emptied first, so that the text returned after a stop belongs to this read and not to an
    // earlier one in the same test.
    console_.str("");
    try {
      // The file name matters to PREFIX:fileprefix, which takes the part before the first dot:
      // "model" from "model.base.nam".
      sim::MNW1_ALLOCATE_READ(unit, 0, 0, 0, 0, "model.base.nam", 1);
    } catch (const sim::simulator_stop&) {
      if (unit_after) *unit_after = unit;
      // The leading word keeps the result different from "" even when the stop wrote nothing on
      // the console.
      return "stopped:" + console_.str();
    }
    if (unit_after) *unit_after = unit;
    return "";
  }
  std::vector<std::string> trimmed_listing() {
    std::vector<std::string> out;
    for (const std::string& l : listing()) out.push_back(rtrim(l));
    return out;
  }
};

// The pairs of opposite sign tell this rounding from two others: half to even would turn 2.5 into
// 2, and adding a half and taking the floor would turn -2.5 into -2.
TEST(mnw1_numbers, nearest_integer_rounds_halves_away_from_zero) {
  const struct {
    double value;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {3.5, 4}, {-0.5, -1}, {0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(sim::MNW1_NEAREST_INTEGER(c.value), c.expected) << c.value;
}

// The result has one slot more than the numbers asked for, and that slot counts the words skipped
// on the way. Blank, tab, comma, colon and equals sign all separate. The search ends with the
// third number, so the 8 is not looked at.
TEST(mnw1_numbers, numbers_are_found_among_words_and_separators) {
  std::vector<double> v;
  // Starts at a value neither call is expected to return, so the 0 below must have been written by
  // the parser.
  int status = -9;
  sim::MNW1_PARSE_NUMBERS(v, 3, "QDES=1.5,cell:2\tX 7 8", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_EQ(v[2], 7.0);
  EXPECT_EQ(v[3], 3.0);  // QDES, cell and X skipped
  sim::MNW1_PARSE_NUMBERS(v, 4, "only 1 number", status);
  // The status is the count of numbers not found: four were asked for and one is there, which
  // leaves 3.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(v[0], 1.0);
}

// The two blank lines after the numbers stand where a LINEAR and a PREFIX line could be, so the
// power term and the prefix keep their defaults. The comment line before the numbers is passed
// over.
TEST_F(mnw_input_test, four_numbers_set_size_budget_print_and_limit) {
  ASSERT_EQ(read_mnw1("# comment\n10 -1 2 50\n\n\n"), "");
  EXPECT_EQ(sim::mnw1.MNW1_MAX_WELLS, 10);
  EXPECT_EQ(sim::mnw1.MNW1_BUDGET_UNIT, -1);
  EXPECT_EQ(sim::mnw1.MNW1_PRINT_FLAG, 2);
  EXPECT_EQ(sim::mnw1.MNW1_ITERATION_LIMIT, 50);
  EXPECT_EQ(sim::mnw1.MNW1_REFERENCE_PERIOD, 1);
  EXPECT_EQ(sim::mnw1.MNW1_POWER_TERM, 0.0);
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "OUTput_MNW");
  // Eighteen values for each of 11 wells, one well more than the declared maximum of 10. The site
  // names get no such spare entry.
  EXPECT_EQ(sim::mnw1.MNW1_WELL_TABLE.size(), 18u * 11u);
  EXPECT_EQ(sim::mnw1.MNW1_SITE_NAMES.size(), 10u);
  // One head for each cell of the grid: 3 x 2 x 2 = 12.
  EXPECT_EQ(sim::mnw1.MNW1_REFERENCE_HEADS.size(), 12u);
  // The saved copies are indexed by the grid number itself, so storing grid 1 makes the vector two
  // long.
  ASSERT_EQ(sim::mnw1_saved_grids.size(), 2u);
  EXPECT_EQ(sim::mnw1_saved_grids[1].MNW1_MAX_WELLS, 10);
  EXPECT_EQ(trimmed_listing(),
            (std::vector<std::string>{
                "", " MNW1 -- MULTI-NODE WELL 1 PACKAGE, VERSION 7, 11/07/2005.",
                "    INPUT READ FROM UNIT  11", " MAXIMUM OF     10 WELLS",
                " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0",
                "  The heads at the beginning of SP:   1 will be the default reference elevations.",
                "", " Flow rates will not be estimated after the  50th iteration"}));
}

// A number left out is no error here: the print flag falls back to 0 and the iteration limit to
// 9999. The second read shows that the values of the first, 10 and -1, do not survive into a
// header without numbers.
TEST_F(mnw_input_test, missing_numbers_take_their_defaults) {
  ASSERT_EQ(read_mnw1("10 -1\n"), "");
  EXPECT_EQ(sim::mnw1.MNW1_PRINT_FLAG, 0);
  EXPECT_EQ(sim::mnw1.MNW1_ITERATION_LIMIT, 9999);
  sim::close_unit(in);
  // An empty file: the reader's "EOF" line holds no numbers.
  ASSERT_EQ(read_mnw1(""), "");
  EXPECT_EQ(sim::mnw1.MNW1_MAX_WELLS, 0);
  EXPECT_EQ(sim::mnw1.MNW1_BUDGET_UNIT, 0);
}

// REF is handled before the sizes are parsed. In the second case 2.5 rounds away from zero to
// period 3, and as the rest of the line is blanked, 10 and 40 never become the well count and the
// budget unit.
TEST_F(mnw_input_test, ref_takes_its_number_and_blanks_the_rest_of_the_line) {
  const struct {
    const char* first_line;
    int wells, budget, period;
  } cases[] = {
      {"10 40 REF:3", 10, 40, 3},
      {"ref = 2.5 10 40", 0, 0, 3},  // everything after REF is gone
      {"10 40 REF", 10, 40, 1},      // no number: period 1 stays
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read_mnw1(std::string(c.first_line) + "\n"), "") << c.first_line;
    EXPECT_EQ(sim::mnw1.MNW1_MAX_WELLS, c.wells) << c.first_line;
    EXPECT_EQ(sim::mnw1.MNW1_BUDGET_UNIT, c.budget) << c.first_line;
    EXPECT_EQ(sim::mnw1.MNW1_REFERENCE_PERIOD, c.period) << c.first_line;
    sim::close_unit(in);
  }
}

// The word is searched for anywhere in the line and in any case, so NONLINEAR counts as a match
// too. Without a number after it the term is 1.0; without the word it stays 0.0, whatever number
// the line holds.
TEST_F(mnw_input_test, linear_sets_the_power_term_up_to_three_point_six) {
  const struct {
    const char* second_line;
    double term;
  } cases[] = {{"LINEAR", 1.0}, {"linear:2", 2.0}, {"LINEAR 3.5", 3.5}, {"NONLINEAR? no", 1.0},
               {"QUADRATIC 2", 0.0}};
  for (const auto& c : cases) {
    ASSERT_EQ(read_mnw1(std::string("5\n") + c.second_line + "\n"), "") << c.second_line;
    EXPECT_EQ(sim::mnw1.MNW1_POWER_TERM, c.term) << c.second_line;
    sim::close_unit(in);
  }
  // The term is read in double precision and compared with the single 3.6,
  // so a typed 3.6 is above it.
  EXPECT_NE(read_mnw1("5\nLINEAR 3.6\n"), "");
  sim::close_unit(in);
  EXPECT_NE(read_mnw1("5\nLINEAR:4\n"), "");
  // The report goes to the listing as its last line and to the console as well, and both are
  // checked.
  EXPECT_EQ(rtrim(trimmed_listing().back()), " Power term of 4.0  exceeds maximum of 3.6");
  EXPECT_NE(console_.str().find(" Power term of 4.0  exceeds maximum of 3.6"), std::string::npos);
}

// Each FILE line opens at most one file here: WEL1 wins over the QSUM behind it, so unit 31 stays
// closed, and a line without a known keyword opens nothing. The prefix is one word, so "extra" is
// dropped.
TEST_F(mnw_input_test, prefix_and_output_files) {
  ASSERT_EQ(read_mnw1("10 -1 2\n\nPREFIX:Run_A extra\n"
                      "FILE:wells.out WEL1:30 QSUM:31\n"
                      "FILE:Sum.txt qsum:32.4 ALLTIME\n"
                      "FILE:none.txt NOTHING:33\n"
                      "next line\n"),
            "");
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "Run_A");
  EXPECT_EQ(sim::mnw1.MNW1_OUTPUT_UNITS[0], 30);
  EXPECT_EQ(sim::mnw1.MNW1_OUTPUT_UNITS[1], 0);
  // 32.4 is rounded to unit 32, and ALLTIME is stored as the minus sign on it. The file itself is
  // open on the positive number.
  EXPECT_EQ(sim::mnw1.MNW1_OUTPUT_UNITS[2], -32);
  EXPECT_FALSE(sim::unit_is_open(31));
  EXPECT_FALSE(sim::unit_is_open(33));
  // The files are closed before they are read back, so that all that was written to them is on
  // disk.
  sim::close_unit(30);
  sim::close_unit(32);
  // The WEL1 file starts with the header's first three numbers in ten-column fields: wells, budget
  // unit and print flag.
  EXPECT_EQ(read_file("wells.out"), "        10        -1         2\n");
  EXPECT_EQ(read_file("Sum.txt"),
            "SiteID                               Entry     Total_Time          Qin          Qout"
            "          Qsum     H-Well     QW-Avg\n");
  const std::vector<std::string> l = trimmed_listing();
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "  A WEL1   data input file will be written to wells.out on unit   30"),
            l.end());
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "  A QSUM   data input file will be written to Sum.txt on unit   32"),
            l.end());
  // The line after the last FILE: line is left for the next reader.
  std::string record;
  ASSERT_TRUE(sim::read_record(in, record));
  EXPECT_EQ(record, "next line");
}

// The second header has its FILE line where a PREFIX line could stand. The line must not be lost
// by that look: it still opens unit 41, and the prefix returns to its default instead of keeping
// "model" from the first read.
TEST_F(mnw_input_test, fileprefix_takes_the_base_name_and_no_prefix_line_is_read_again) {
  ASSERT_EQ(read_mnw1("1\n\nPREFIX:fileprefix\n"), "");
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "model");
  sim::close_unit(in);
  ASSERT_EQ(read_mnw1("1\n\nFILE:b.out BYNODE 41\n"), "");
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "OUTput_MNW");
  EXPECT_EQ(sim::mnw1.MNW1_OUTPUT_UNITS[1], 41);
  sim::close_unit(41);
  EXPECT_EQ(read_file("b.out"),
            "SiteID                           Entry  NODE     Total_Time        Q     H-Well     "
            "H-Cell     QW-Avg\n");
}

TEST_F(mnw_input_test, an_output_unit_already_open_is_refused_and_left_open) {
  sim::open_unit(30, path("other.txt"), sim::unit_form::formatted, sim::unit_status::replace,
                 sim::unit_action::write);
  EXPECT_NE(read_mnw1("1\n\nFILE:w.out WEL1:30\n").find("UNIT 30"), std::string::npos);
  EXPECT_TRUE(sim::unit_is_open(30));
  EXPECT_NE(sim::unit_file_name(30).find("other.txt"), std::string::npos);
}

// The redirected file supplies the LINEAR line, and RETURN CONTROL sends the reader back to the
// line after REDIRECT. PREFIX:back is therefore taken and PREFIX:never is not. The comment line
// and the remark after the exclamation mark do not disturb the term.
TEST_F(mnw_input_test, redirect_reads_another_file_then_returns) {
  write_file("sub.txt", "# skipped\nLINEAR:2 ! a remark 3\nRETURN CONTROL\nPREFIX:never\n");
  int unit = 0;
  ASSERT_EQ(read_mnw1("7 -3\nREDIRECT: sub.txt\nPREFIX:back\n", &unit), "");
  EXPECT_EQ(sim::mnw1.MNW1_POWER_TERM, 2.0);
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "back");
  EXPECT_EQ(unit, in);
  // Coming back closes the auxiliary unit, which leaves it free for another redirection.
  EXPECT_FALSE(sim::unit_is_open(sim::MNW1_AUXILIARY_INPUT_UNIT));
  EXPECT_EQ(sim::MNW1_REDIRECT_UNIT, sim::MNW1_AUXILIARY_INPUT_UNIT);
}

// No RETURN CONTROL here: the header is complete once "more lines" turns out to be no FILE line.
// The caller must still get its own unit back, with the auxiliary one closed.
TEST_F(mnw_input_test, a_header_ending_inside_a_redirection_closes_it) {
  write_file("sub.txt", "LINEAR\nPREFIX:inner\nmore lines\n");
  int unit = 0;
  ASSERT_EQ(read_mnw1("7\nREDIRECT:sub.txt\n", &unit), "");
  EXPECT_EQ(sim::mnw1.MNW1_POWER_TERM, 1.0);
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "inner");
  EXPECT_EQ(unit, in);
  EXPECT_FALSE(sim::unit_is_open(sim::MNW1_AUXILIARY_INPUT_UNIT));
}

// Lines of a redirected file after the point where its input ended are no
// input: leaving the file warns of the first of them.
TEST_F(mnw_input_test, lines_left_in_a_redirected_file_are_warned_of) {
  write_file("sub.txt", "LINEAR:2\nRETURN CONTROL\nPREFIX:never\n");
  // Has to be on before the header is read, because the warning is written while the reader leaves
  // the redirected file.
  sim::set_unread_input_warnings(true);
  ASSERT_EQ(read_mnw1("7 -3\nREDIRECT: sub.txt\nPREFIX:back\n"), "");
  const std::string console = console_.str();
  EXPECT_NE(console.find("WARNING: NO INPUT WAS TAKEN FROM LINE 3 OF FILE \""), std::string::npos) << console;
  EXPECT_NE(console.find("sub.txt\" (UNIT " + std::to_string(sim::MNW1_AUXILIARY_INPUT_UNIT) +
                         ") ON (\"PREFIX:never\")"),
            std::string::npos)
      << console;
  EXPECT_EQ(sim::mnw1.MNW1_FILE_PREFIX, "back");
}

// Two failures: a redirected file that redirects again, and a file that does not exist. The first
// must name the file it refused.
TEST_F(mnw_input_test, redirect_errors) {
  write_file("sub.txt", "REDIRECT:sub2.txt\n");
  write_file("sub2.txt", "LINEAR\n");
  EXPECT_NE(read_mnw1("7\nREDIRECT:sub.txt\n").find("MAY NOT REDIRECT AGAIN: sub2.txt"),
            std::string::npos);
  // The stop came in the middle of a redirection, so its files may still be open. Closing all
  // units takes the listing along, which is why it is opened afresh before the next read.
  sim::close_all_units();
  sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                 sim::unit_action::write);
  // Set back by hand, since the stopped read did not get as far as returning from its redirection.
  sim::MNW1_REDIRECT_UNIT = sim::MNW1_AUXILIARY_INPUT_UNIT;
  const std::string console = read_mnw1("7\nREDIRECT:missing.txt\n");
  // The console has the report without its blank lines.
  EXPECT_EQ(console, "stopped:  ERROR opening auxillary input file\n   The file:  missing.txt"
                     "                              does not exist\n LAST READ: LINE 2 OF FILE \"" +
                         path("package11.txt") + "\" (UNIT 11)\n");
  const std::vector<std::string> l = trimmed_listing();
  const std::vector<std::string> expected = {
      "", "  ERROR opening auxillary input file", "",
      "   The file:  missing.txt                              does not exist"};
  // Guards the iterator arithmetic below: with fewer than four lines, l.end() - 4 would point
  // before the start.
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 4, l.end()), expected);
}

// Seven auxiliary names are given and five are kept, in capitals even when typed small. Each kept
// name adds one value per well, 30 + 5 = 35, and that makes the well table 10 x 35 = 350.
TEST_F(mnw_input_test, mnw2_sizes_and_auxiliary_names) {
  package("# header\n10 40 1 AUX A1 aux a2 AUX A3 AUX A4 AUX A5 AUX A6 AUX A7\n");
  sim::MNW2_ALLOCATE_READ(in, 1);
  EXPECT_EQ(sim::mnw2.MNW2_MAX_WELLS, 10);
  EXPECT_EQ(sim::mnw2.IWL2CB, 40);
  EXPECT_EQ(sim::mnw2.MNWPRNT, 1);
  EXPECT_EQ(sim::mnw2.MNW2_AUX_COUNT, 5);
  EXPECT_EQ(rtrim(sim::mnw2.MNW2_AUX_NAMES[1]), "A2");
  EXPECT_EQ(sim::mnw2.MNW2_VALUE_COUNT, 35);
  EXPECT_EQ(sim::mnw2.MNW2_NODE_CAPACITY, 85);  // (10 + 10) x 3 + 25
  EXPECT_EQ(sim::mnw2.MNW2_WELL_TABLE.size(), 350u);
  EXPECT_EQ(sim::mnw2.MNW2_NODE_TABLE.size(), 34u * 85u);
  EXPECT_EQ(sim::mnw2.MNW2_INTERVAL_TABLE.size(), 11u * 85u);
  EXPECT_EQ(sim::mnw2.MNW2_CAPACITY_TABLE.size(), 540u);
  EXPECT_EQ(sim::mnw2.MNW2_WELL_IDS.size(), 11u);
  EXPECT_EQ(sim::mnw2_saved_grids.at(1).MNW2_VALUE_COUNT, 35);
  const std::vector<std::string> l = trimmed_listing();
  ASSERT_EQ(l.size(), 13u);
  EXPECT_EQ(l[3], " # header");
  EXPECT_EQ(l[4], " MAXIMUM OF   10 ACTIVE MULTI-NODE WELLS AT ONE TIME");
  EXPECT_EQ(l[6], " CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT 40");
  EXPECT_EQ(l[8], " AUXILIARY MNW2 VARIABLE: A1");
  EXPECT_EQ(l[12], " AUXILIARY MNW2 VARIABLE: A5");
}

// Without auxiliary names a well has its 30 basic values. A negative budget unit is echoed with
// its number and then as printed flows, one line more than a positive unit gets.
TEST_F(mnw_input_test, mnw2_listing_and_defaults) {
  package("3 -7\n");
  sim::MNW2_ALLOCATE_READ(in, 1);
  EXPECT_EQ(sim::mnw2.MNWPRNT, 0);
  EXPECT_EQ(sim::mnw2.MNW2_VALUE_COUNT, 30);
  // By the same rule as above: (3 + 10) x 3 + 25 = 64.
  EXPECT_EQ(sim::mnw2.MNW2_NODE_CAPACITY, 64);
  EXPECT_EQ(trimmed_listing(),
            (std::vector<std::string>{"", " MNW2 -- MULTI-NODE WELL 2 PACKAGE, VERSION 7, 12/18/2009.",
                                      "    INPUT READ FROM UNIT  11",
                                      " MAXIMUM OF    3 ACTIVE MULTI-NODE WELLS AT ONE TIME", "",
                                      " IWL2CB =  -7",
                                      " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0",
                                      " MNWPRNT =  0"}));
  sim::mnw2_release_all();
  // A second release has to be harmless, because a test may release and TearDown does so again.
  sim::mnw2_release_all();
  EXPECT_TRUE(sim::mnw2.MNW2_NODE_TABLE.empty());
}

// Stricter than the MNW1 header, whose number finder skips words: here a field that is no integer
// stops the run.
TEST_F(mnw_input_test, mnw2_refuses_a_word_that_is_no_integer) {
  package("10 x5\n");
  EXPECT_THROW(sim::MNW2_ALLOCATE_READ(in, 1), sim::simulator_stop);
}

}  // namespace
