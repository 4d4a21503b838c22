/*
 * Checks how the control line ahead of an input array is turned into a source unit, a multiplier,
 * a format and a print code, and how lines that cannot be used stop the run. A test puts text on
 * the package unit with package(), then passes that unit and the list unit to
 * read_array_control_record or to a READ_ARRAY reader. Decoded records are compared field by
 * field, stops by their message and by the lines that reached the list file. The loops over cases
 * close the package unit at the end of a pass, so that the next package() finds it free.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

class ArrayControlRecord : public array_reader_test {};

TEST_F(ArrayControlRecord, KeywordAndFixedFormsDecode) {
  // Unit 12 has to be open because several cases name it as their source; the readers stop on a
  // unit that is not open, as the EXTERNAL 13 case of the refusal test shows.
  open_unit(12, path("external.txt"), unit_form::formatted, unit_status::replace, unit_action::readwrite);
  // One control line and the fields it must decode to. A unit of 0 stands for a constant array, a
  // negative unit for a binary source. The multiplier is expected in the field that matches the
  // value kind and the other one stays 0: CONSTANT 7 read for integers gives integer_multiplier 7
  // and multiplier 0.
  struct control_case {
    const char* line;
    array_reader_kind reader;
    array_value_kind values;
    int unit;
    float multiplier;
    int integer_multiplier;
    const char* format;  // 20 characters
    int print_code;
  };
  const char* blank20 = "                    ";
  // Keyword lines are split into words and their format is upper-cased. A (binary) format makes
  // the layer reader negate the unit, so EXTERNAL 12 becomes -12, while the one-dimensional reader
  // keeps 12. Lines without a keyword go by columns: 1 to 10 the unit, 11 to 20 the multiplier, 21
  // to 40 the format as typed, then the print code. The blanks inside those literals therefore
  // matter.
  const std::vector<control_case> cases = {
      {"CONSTANT 2.5", array_reader_kind::layer, array_value_kind::real, 0, 2.5f, 0, blank20, 0},
      {"constant 2.5 99", array_reader_kind::layer, array_value_kind::real, 0, 2.5f, 0, blank20, 0},
      {"CONSTANT 7", array_reader_kind::layer, array_value_kind::integer, 0, 0.0f, 7, blank20, 0},
      {"INTERNAL 0.0 (FREE) -1", array_reader_kind::layer, array_value_kind::real, in, 0.0f, 0,
       "(FREE)              ", -1},
      {"External 12 3.0 (free) 4", array_reader_kind::layer, array_value_kind::real, 12, 3.0f, 0,
       "(FREE)              ", 4},
      {"EXTERNAL 12 1.0 (binary) 0", array_reader_kind::layer, array_value_kind::real, -12, 1.0f, 0,
       "(BINARY)            ", 0},
      {"EXTERNAL -12 2 (10F5.0) 3", array_reader_kind::layer, array_value_kind::integer, -12, 0.0f, 2,
       "(10F5.0)            ", 3},
      // EXTERNAL 0 is a constant array of the multiplier; nothing more is read.
      {"EXTERNAL 0 7.5 (FREE) 3", array_reader_kind::layer, array_value_kind::real, 0, 7.5f, 0, blank20, 0},
      // A number word missing at the end of the line reads as 0.
      {"EXTERNAL", array_reader_kind::layer, array_value_kind::real, 0, 0.0f, 0, blank20, 0},
      // The one-dimensional readers read no format or print code for a negative unit.
      {"EXTERNAL -12 2.0 (FREE) 3", array_reader_kind::one_dimensional, array_value_kind::real, -12,
       2.0f, 0, blank20, 0},
      {"EXTERNAL 12 1.0 (BINARY) 5", array_reader_kind::one_dimensional, array_value_kind::real, 12,
       1.0f, 0, "(BINARY)            ", 5},
      // A blank line is the fixed form with every field blank: a constant 0.
      {"", array_reader_kind::layer, array_value_kind::real, 0, 0.0f, 0, blank20, 0},
      {"        11       2.5(10F5.0)                  3", array_reader_kind::layer,
       array_value_kind::real, 11, 2.5f, 0, "(10F5.0)            ", 3},
      // F10.0: a number without a decimal point is a whole number.
      {"        11        12(free)                   -1", array_reader_kind::layer,
       array_value_kind::real, 11, 12.0f, 0, "(free)              ", -1},
      {"       -12        -3(BINARY)                  1", array_reader_kind::layer,
       array_value_kind::integer, -12, 0.0f, -3, "(BINARY)            ", 1},
  };
  for (const control_case& c : cases) {
    package(std::string(c.line) + "\n");
    const array_control_record r = read_array_control_record(name24("ARRAY"), 1, in, list, c.reader, c.values);
    EXPECT_EQ(r.source_unit, c.unit) << c.line;
    EXPECT_EQ(r.multiplier, c.multiplier) << c.line;
    EXPECT_EQ(r.integer_multiplier, c.integer_multiplier) << c.line;
    EXPECT_EQ(r.format_text, c.format) << c.line;
    EXPECT_EQ(r.print_code, c.print_code) << c.line;
    // No case here uses OPEN/CLOSE, so the flag has to stay false.
    EXPECT_FALSE(r.opened_file) << c.line;
    close_unit(in);
  }
}

TEST_F(ArrayControlRecord, FreeAndBinaryKeywordsAreWholeTexts) {
  array_control_record r;
  r.format_text = "(FREE)              ";
  EXPECT_TRUE(r.free_format());
  // The whole text is compared, so a word after the keyword is enough to make this something other
  // than free format.
  r.format_text = "(FREE) x            ";
  EXPECT_FALSE(r.free_format());
  r.format_text = "(free)              ";  // the fixed form takes the text as it is
  EXPECT_FALSE(r.free_format());
  r.format_text = "(BINARY)            ";
  EXPECT_TRUE(r.binary_format());
}

TEST_F(ArrayControlRecord, BadFirstWordStopsWithTheControlRecordError) {
  // CONST is no keyword: the fixed form cannot convert it.
  struct bad_case {
    const char* line;
    array_reader_kind reader;
    // The heading ends in FOR LAYER and the number, three columns wide, when the layer reader gets
    // layer 3. Layer 0 drops that part, and so does the one-dimensional reader although its case
    // passes 3.
    int layer;
    std::string heading;
  };
  const std::vector<bad_case> cases = {
      {"CONST 2.5", array_reader_kind::layer, 3,
       " ERROR READING ARRAY CONTROL RECORD FOR " + name24("HYD. COND.") + " FOR LAYER   3:"},
      {"# a comment is not skipped here", array_reader_kind::layer, 0,
       " ERROR READING ARRAY CONTROL RECORD FOR " + name24("HYD. COND.") + ":"},
      {"CONST 2.5", array_reader_kind::one_dimensional, 3,
       " ERROR READING ARRAY CONTROL RECORD FOR " + name24("HYD. COND.") + ":"},
  };
  for (const bad_case& c : cases) {
    // The list file keeps growing from case to case, so the report is found from the line count
    // taken before the call. The console text is compared as a whole and is emptied instead.
    const std::size_t before = listing().size();
    console_.str("");
    package(std::string(c.line) + "\n");
    EXPECT_THROW(read_array_control_record(name24("HYD. COND."), c.layer, in, list, c.reader,
                                           array_value_kind::real),
                 simulator_stop)
        << c.line;
    close_unit(in);
    const std::vector<std::string> lines = listing();
    // A blank line, the heading and the control line make three new lines. The assertion ends the
    // test before the indexing below could run past the list.
    ASSERT_EQ(lines.size(), before + 3) << c.line;
    EXPECT_EQ(lines[before], " ");
    EXPECT_EQ(lines[before + 1], c.heading);
    // The control line, all 200 columns, its first word upper-cased.
    std::string shown(c.line);
    for (std::size_t i = 0; i < shown.size() && shown[i] != ' '; ++i) shown[i] = static_cast<char>(std::toupper(shown[i]));
    shown.resize(200, ' ');
    EXPECT_EQ(lines[before + 2], " " + shown);
    // The console has the same report, without its blank line, and the line
    // the stop read last.
    EXPECT_EQ(console_.str(), c.heading + "\n " + shown + "\n LAST READ: LINE 1 OF FILE \"" + path("package11.txt") +
                                  "\" (UNIT 11)\n");
  }
}

// INTERNAL is recognised, so the line is taken as the keyword form, and x3, standing where the
// print code belongs, fails as a word. The message is the last line but one of the list file.
TEST_F(ArrayControlRecord, BadNumberInAKeywordFormStopsInTheWordParser) {
  package("INTERNAL 1.0 (FREE) x3\n");
  std::vector<float> a(2);
  EXPECT_THROW(READ_ARRAY_REAL_LAYER(a, name24("A"), 1, 2, 1, in, list), simulator_stop);
  const std::vector<std::string> lines = listing();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            " FILE UNIT   11 : ERROR CONVERTING \"x3\" TO AN INTEGER IN LINE:");
}

// Sources that must not be read: each stops with a message naming the
// problem before anything is read or stored.
TEST_F(ArrayControlRecord, MissingFilesUnopenedUnitsAndOutputUnitsAreRefused) {
  // A budget file, as the budget writers mark it, and a head file that a
  // saver has written on.
  open_unit(40, path("budget.cbc"), unit_form::binary, unit_status::replace, unit_action::readwrite);
  // Unit 40 is marked by hand, while unit 41 gets its mark from the save below; both must be
  // refused as output files.
  register_output_unit(40);
  open_unit(41, path("heads.hds"), unit_form::binary, unit_status::replace, unit_action::readwrite);
  const std::vector<float> head = {1.0f, 2.0f};
  SAVE_ARRAY_REAL_LAYER_BINARY(head, "            HEAD", 1, 1, 1.0, 1.0, 2, 1, 1, 41);
  struct refused_case {
    std::string line;
    bool one_dimensional;
    const char* why;
  };
  // A negative unit is reported without its sign: EXTERNAL -6 is refused as unit 6. OPEN/CLOSE of
  // a file that is already open for output is caught by the file, and the message gives the unit
  // that holds it.
  const std::vector<refused_case> cases = {
      {"OPEN/CLOSE missing.dat 1.0 (FREE) 1", false, "CANNOT OPEN FILE \"missing.dat\": No such file or directory"},
      {"OPEN/CLOSE missing.dat 1.0 (FREE) 1", true, "CANNOT OPEN FILE \"missing.dat\": No such file or directory"},
      {"OPEN/CLOSE model.lst 1.0 (FREE) 1", false, "IS THE LIST FILE"},
      {"OPEN/CLOSE budget.cbc 1.0 (BINARY) 1", false, "IS OPEN AS AN OUTPUT FILE ON UNIT 40"},
      {"EXTERNAL 6 1.0 (FREE) 1", false, "UNIT 6 IS THE LIST FILE"},
      {"EXTERNAL -6 1.0 (FREE) 1", true, "UNIT 6 IS THE LIST FILE"},
      {"EXTERNAL -40 1.0 (FREE) 1", false, "IS AN OUTPUT FILE"},
      {"EXTERNAL 40 1.0 (BINARY) 1", false, "IS AN OUTPUT FILE"},
      {"EXTERNAL -41 1.0 (FREE) 1", false, "IS AN OUTPUT FILE"},
      {"OPEN/CLOSE heads.hds 1.0 (BINARY) 1", false, "IS OPEN AS AN OUTPUT FILE ON UNIT 41"},
      {"EXTERNAL 13 1.0 (FREE) 1", false, "UNIT 13 IS NOT OPEN"},
      {"        -6       1.0(FREE)                    1", false, "UNIT 6 IS THE LIST FILE"},
  };
  for (const refused_case& c : cases) {
    package(c.line + "\n");
    // No case supplies -1 as a value, so an unchanged array shows that nothing was stored before
    // the stop.
    std::vector<float> a(2, -1.0f);
    try {
      if (c.one_dimensional) {
        READ_ARRAY_REAL_1D(a, name24("RECHARGE"), 2, 0, in, list);
      } else {
        READ_ARRAY_REAL_LAYER(a, name24("RECHARGE"), 1, 2, 1, in, list);
      }
      ADD_FAILURE() << c.line << ": not refused";
    } catch (const simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.why), std::string::npos) << c.line << ": " << stop.what();
      EXPECT_NE(std::string(stop.what()).find("RECHARGE"), std::string::npos) << stop.what();
    }
    EXPECT_EQ(a, std::vector<float>(2, -1.0f)) << c.line;
    EXPECT_FALSE(unit_is_open(OPEN_CLOSE_UNIT)) << c.line;
    EXPECT_NE(listing().back().find(c.why), std::string::npos) << c.line;
    close_unit(in);
  }
  // The mark holds only while the marked file stays open on the unit.
  close_unit(40);
  // Unit 40 now holds another file that was not registered, so reading it must work. write_record
  // leaves no output mark, and the rewind is needed to read from the first record and not from
  // behind the one just written.
  open_unit(40, path("input40.txt"), unit_form::formatted, unit_status::replace, unit_action::readwrite);
  write_record(40, "1.0 2.0");
  rewind_unit(40);
  package("EXTERNAL 40 1.0 (FREE) -1\n");
  std::vector<float> a(2);
  READ_ARRAY_REAL_LAYER(a, name24("RECHARGE"), 1, 2, 1, in, list);
  EXPECT_EQ(a, (std::vector<float>{1.0f, 2.0f}));
}

// With an empty package the file ends where the control line should be, and the message must still
// carry the array name.
TEST_F(ArrayControlRecord, EndOfFileWhereTheRecordIsExpectedNamesTheArray) {
  package("");
  std::vector<float> a(1);
  try {
    READ_ARRAY_REAL_LAYER(a, name24("STRT"), 1, 1, 1, in, list);
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("END OF FILE"), std::string::npos) << stop.what();
    EXPECT_NE(std::string(stop.what()).find("STRT"), std::string::npos) << stop.what();
  }
}

}  // namespace
