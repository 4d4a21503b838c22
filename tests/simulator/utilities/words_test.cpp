// Line reader, word parser and stop routine.
#include <cctype>
#include <cstdlib>

#include "simulator/utilities/records.h"
#include "unit_fixture.h"

using namespace sim;

namespace {

// A line of L columns holding `text` from column 1.
std::string line_of(const std::string& text, int L) {
  std::string line = text;
  line.resize(static_cast<std::size_t>(L), ' ');
  return line;
}

struct scan_case {
  const char* name;
  std::string line;  // already L long
  int column;        // in
  int mode;
  // expected
  int column_after, start, end;
  int integer_value;  // checked in mode 2 (-99: untouched)
  float real_value;   // checked in mode 3
  bool marked;        // E in column L (error unit -1)
};

// L = 20 in every case unless the line says otherwise.
const scan_case scan_cases[] = {
    {"first word after blanks", line_of("  a,,b", 20), 1, 0, 5, 3, 3, -99, 0, false},
    {"second word after two commas", line_of("  a,,b", 20), 5, 0, 8, 6, 6, -99, 0, false},
    {"no word left", line_of("  a,,b", 20), 8, 2, 20, 20, 20, 0, 0, false},
    {"no word left, real", line_of("  a,,b", 20), 8, 3, 20, 20, 20, -99, 0.0f, false},
    {"quoted word with a blank", line_of("'ab cd' x", 20), 1, 0, 8, 2, 6, -99, 0, false},
    {"two adjacent apostrophes", line_of("''", 20), 1, 2, 3, 20, 20, 0, 0, false},
    {"unclosed apostrophe runs to L-1", line_of("'abc", 20), 1, 0, 21, 2, 19, -99, 0, false},
    {"word ending at L-1", line_of("       ab", 10), 1, 0, 11, 8, 9, -99, 0, false},
    {"column past L-1", line_of("       ab", 10), 11, 0, 11, 10, 10, -99, 0, false},
    {"column 0", line_of("ab", 10), 0, 0, 0, 10, 10, -99, 0, false},
    {"tab separates", line_of("\t7\t8", 20), 1, 2, 4, 2, 2, 7, 0, false},
    {"integer", line_of(" -42 x", 20), 1, 2, 6, 2, 4, -42, 0, false},
    {"real from integer text", line_of("12", 20), 1, 3, 4, 1, 2, -99, 12.0f, false},
    {"real with exponent", line_of("1.5E3", 20), 1, 3, 7, 1, 5, -99, 1500.0f, false},
    {"real with D exponent", line_of("2.5d-1,", 20), 1, 3, 8, 1, 6, -99, 0.25f, false},
    {"12.5 is not an integer", line_of("12.5", 20), 1, 2, 6, 1, 4, 0, 0, true},
    {"abc is not an integer", line_of("abc", 20), 1, 2, 5, 1, 3, 0, 0, true},
    {"31-character number", line_of(std::string(30, '0') + "1", 40), 1, 2, 33, 1, 31, 0, 0, true},
    {"30-character number", line_of(std::string(29, '0') + "1", 40), 1, 2, 32, 1, 30, 1, 0, false},
};

TEST(word_scan, table_of_column_arithmetic) {
  for (const scan_case& c : scan_cases) {
    std::string line = c.line;
    const int L = static_cast<int>(line.size());
    int column = c.column, start = -1, end = -1, n = -99;
    float r = -99.0f;
    PARSE_NEXT_WORD(line, column, start, end, c.mode, n, r, -1, 11);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(column, c.column_after);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(line[static_cast<std::size_t>(L - 1)], c.marked ? 'E' : ' ');
    if (c.mode == 2 || c.marked) {
      EXPECT_EQ(n, c.integer_value);
    } else {
      EXPECT_EQ(n, -99);  // untouched
    }
    if (c.mode == 3 || c.marked) {
      EXPECT_EQ(r, c.real_value);
    } else {
      EXPECT_EQ(r, -99.0f);
    }
  }
}

TEST(word_scan, mode_1_upper_cases_only_the_word_and_the_last_column_is_blanked) {
  std::string line = line_of("open/close file.dat", 30);
  line[29] = 'z';
  int column = 1, start, end, n = 0;
  float r = 0;
  PARSE_NEXT_WORD(line, column, start, end, 1, n, r, -1, 0);
  EXPECT_EQ(line, line_of("OPEN/CLOSE file.dat", 30));
  EXPECT_EQ(word_text(line, start, end), "OPEN/CLOSE");
  std::string text = "abc\xE9z";
  UPPER_CASE_TEXT(text, 4);
  EXPECT_EQ(text, "ABC\xE9z");
  UPPER_CASE_TEXT(text, -1);
  EXPECT_EQ(text, "ABC\xE9z");
}

class words : public unit_test_base {};

TEST_F(words, conversion_failure_reports_three_records_and_stops) {
  open_unit(6, path("x.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  std::string line = line_of(" 5 abc", 12);
  int column = 3, start, end, n = 0;
  float r = 0;
  try {
    PARSE_NEXT_WORD(line, column, start, end, 2, n, r, 6, 11);
    FAIL() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_NE(std::string(stop.what()).find("ERROR CONVERTING \"abc\""), std::string::npos);
  }
  close_unit(6);
  EXPECT_EQ(read_lines("x.lst"),
            (std::vector<std::string>{" ", " FILE UNIT   11 : ERROR CONVERTING \"abc\" TO AN INTEGER IN LINE:",
                                      "  5 abc      "}));
  // The report reaches the console too, without its blank record.
  EXPECT_EQ(console_.str(), " FILE UNIT   11 : ERROR CONVERTING \"abc\" TO AN INTEGER IN LINE:\n  5 abc\n");
  // Keyboard input on the console, as a real number: written there once.
  console_.str("");
  line = line_of("1.2.3", 8);
  column = 1;
  EXPECT_THROW(PARSE_NEXT_WORD(line, column, start, end, 3, n, r, 0, 0), simulator_stop);
  EXPECT_EQ(console_.str(),
            " \n KEYBOARD INPUT : ERROR CONVERTING \"1.2.3\" TO A REAL NUMBER IN LINE:\n 1.2.3   \n");
}

TEST_F(words, comments_are_echoed_and_skipped) {
  write_file("p.txt", "# first comment   \n#\n  # not a comment\n# after\n10 20\n");
  open_unit(11, path("p.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  open_unit(6, path("p.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(11, 6, line);
  EXPECT_EQ(line, line_of("  # not a comment", 200));
  READ_LINE_SKIP_COMMENTS(11, 0, line);  // no echo with list unit 0
  EXPECT_EQ(line, line_of("10 20", 200));
  close_unit(6);
  EXPECT_EQ(read_lines("p.lst"), (std::vector<std::string>{" # first comment", " #"}));
  EXPECT_FALSE(try_read_line_skip_comments(11, 0, line));
  try {
    READ_LINE_SKIP_COMMENTS(11, 0, line);
    FAIL() << "no stop at end of file";
  } catch (const simulator_io_error& e) {
    EXPECT_NE(std::string(e.what()).find("END OF FILE ON UNIT 11 (FILE " + path("p.txt") + ")"),
              std::string::npos)
        << e.what();
  }
}

// A record longer than its line is cut at the line's length L (column L
// being the parser's sentinel blank, text must lie in columns 1 to L-1). The
// cut is silent while no reader wants what it took; a word wanted from
// beyond it, or a word it split, stops naming the unit, the file and the
// lengths, since the value would otherwise be lost or halved.
struct cut_case {
  const char* name;
  std::string record;
  int parses;    // words asked for, each from where the last ended
  int stops_at;  // the parse (1-based) that stops; 0: none
};

// L = 10 in every case: columns 1 to 9 keep the text.
const cut_case cut_cases[] = {
    {"trailing blanks are no text", "123456789   ", 2, 0},
    {"a note after padding, read past the values", "12 45          note", 2, 0},
    {"a note after padding, wanted as a word", "12 45          note", 3, 3},
    {"a value the cut splits", "1 2 3 4 567", 5, 5},
    {"a value wholly beyond the cut", "1 2 3 4 5 6", 6, 6},
    {"the last kept value ends at the cut", "1 2 3 4 5 6", 5, 0},
    {"a quoted word the cut splits", "'ab cdefghij'", 1, 1},
    {"a record of exactly L characters loses its last", "123456789x", 1, 1},
    {"a comment line is cut, never stopped on", "# a comment longer than its line", 4, 0},
};

class cut_records : public unit_test_base, public ::testing::WithParamInterface<cut_case> {};

TEST_P(cut_records, a_record_is_cut_at_the_line_and_a_reader_that_wants_the_cut_stops) {
  const cut_case& c = GetParam();
  write_file("long.txt", c.record + "\n");
  open_unit(11, path("long.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string line(10, ' ');
  ASSERT_TRUE(read_fixed_record(11, line, 0));
  // Cut at L: column L keeps its character until the parser blanks it.
  EXPECT_EQ(line, line_of(c.record.substr(0, 10), 10));
  int column = 1, start = 0, end = 0, n = 0;
  float r = 0.0f;
  int stopped = 0;
  for (int k = 1; k <= c.parses && stopped == 0; ++k) {
    try {
      PARSE_NEXT_WORD(line, column, start, end, 0, n, r, 0, 11);
    } catch (const simulator_io_error& e) {
      stopped = k;
      const std::string text = c.record.substr(0, c.record.find_last_not_of(' ') + 1);
      EXPECT_EQ(std::string(e.what()), "RECORD TOO LONG ON UNIT 11 (FILE " + path("long.txt") + "): ITS TEXT HAS " +
                                            std::to_string(text.size()) +
                                            " CHARACTERS, BUT ONLY 9 ARE READ, AND A VALUE IS WANTED FROM BEYOND "
                                            "THEM: " + text);
      // The stop names the record's own line, not the line read last.
      EXPECT_NE(console_.str().find("THE VALUE WAS READ AT LINE 1 OF FILE \"" + path("long.txt") + "\" (UNIT 11)"),
                std::string::npos)
          << console_.str();
    }
  }
  EXPECT_EQ(stopped, c.stops_at);
}

INSTANTIATE_TEST_SUITE_P(records, cut_records, ::testing::ValuesIn(cut_cases),
                         [](const ::testing::TestParamInfo<cut_case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(words, a_cut_record_is_reported_in_the_list_file_and_forgotten_when_its_line_is_read_again) {
  // The comment is cut at the line's length before it is echoed.
  write_file("long.txt", "# a comment longer than its line\n12 45          note\n1 2\n12 45          note\n");
  open_unit(11, path("long.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  open_unit(6, path("long.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  std::string line(10, ' ');
  READ_LINE_SKIP_COMMENTS(11, 6, line);
  EXPECT_EQ(line, line_of("12 45", 10));
  // The next record in the same line: what was cut before is no concern of it.
  READ_LINE_SKIP_COMMENTS(11, 6, line);
  int column = 1, start = 0, end = 0, n = 0;
  float r = 0.0f;
  for (int k = 0; k < 3; ++k) PARSE_NEXT_WORD(line, column, start, end, 2, n, r, 6, 11);
  EXPECT_EQ(start, 10);
  // A copy of a cut line is known again (here upper-cased word by word).
  READ_LINE_SKIP_COMMENTS(11, 6, line);
  std::string copy = line;
  column = 1;
  PARSE_NEXT_WORD(copy, column, start, end, 1, n, r, 6, 11);
  PARSE_NEXT_WORD(copy, column, start, end, 1, n, r, 6, 11);
  EXPECT_THROW(PARSE_NEXT_WORD(copy, column, start, end, 1, n, r, 6, 11), simulator_io_error);
  close_unit(6);
  const auto lst = read_lines("long.lst");
  ASSERT_GE(lst.size(), 3u);
  EXPECT_EQ(lst[0], " # a commen");
  EXPECT_EQ(lst[1], " RECORD TOO LONG ON UNIT 11 (FILE " + path("long.txt") +
                        "): ITS TEXT HAS 19 CHARACTERS, BUT ONLY 9 ARE READ, AND A VALUE IS WANTED FROM BEYOND THEM:");
  EXPECT_EQ(lst[2], " 12 45          note");
}

TEST_F(words, stop_with_message_prints_the_text_and_throws_status_1) {
  try {
    STOP_WITH_MESSAGE("NEGATIVE HK");
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_STREQ(stop.what(), "NEGATIVE HK");
  }
  EXPECT_EQ(console_.str(), " NEGATIVE HK\n");
  console_.str("");
  EXPECT_THROW(STOP_WITH_MESSAGE("   "), simulator_stop);
  EXPECT_THROW(STOP_WITH_MESSAGE(""), simulator_stop);
  EXPECT_EQ(console_.str(), "");  // blank texts print nothing on the console
}

// The process ends with status 1 and the standard-error notice: the stop is
// never a silent success.
TEST(stop_process, guarded_entry_point_exits_with_status_1_and_a_notice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int status = run_simulator_guarded([] { STOP_WITH_MESSAGE(" "); });
        std::exit(status);
      },
      ::testing::ExitedWithCode(1), "ZEB-TRANSPORT stopped on an input error");
}

}  // namespace

namespace {

// The example in units.h, run as written.
TEST_F(words, header_example_reads_a_control_record_and_writes_a_line) {
  write_file("model.wel", "# wells of the model\n  25  0  AUX IFACE\n");
  open_unit(11, path("model.wel"), unit_form::formatted, unit_status::old_file, unit_action::read);
  open_unit(6, path("model.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(11, 6, line);
  int col = 1, start, end, mxwell;
  float r;
  PARSE_NEXT_WORD(line, col, start, end, 2, mxwell, r, 6, 11);
  write_formatted(6, "(1X,'MAXIMUM OF ',I6,' WELLS')", {mxwell});
  write_list(6, {"timing", 2.5f});
  close_unit(11);
  close_unit(6);
  EXPECT_EQ(read_lines("model.lst"),
            (std::vector<std::string>{" # wells of the model", " MAXIMUM OF     25 WELLS", " timing 2.5"}));
}

// A tab separates words as a blank does: a line of blanks and tabs holds no
// word.
TEST(word_scan, a_line_of_blanks_and_tabs_is_blank) {
  for (const char* blank : {"", " ", "\t", " \t  \t", "\t\t"}) EXPECT_TRUE(is_blank_line(blank)) << blank;
  for (const char* holds : {"\tx", " 0 ", "\t,", "#"}) EXPECT_FALSE(is_blank_line(holds)) << holds;
}

}  // namespace
