/*
 * Pins down the exact characters the console code produces: justified and centred text, colour
 * escapes, the logo and the trimming helpers. Where justification places blanks at random, the
 * tests pass seeded engines and either check what holds for every seed or collect the layouts of
 * many seeds in a set. Colour escapes go to the stream of the global console_handle while text
 * goes to the stream passed in, so the fixture points the handle at its own capture to see both in
 * the order written. Tests that change the handle or the colour switch rely on the fixture to
 * reset them.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/switches.h"

namespace {

// A newline at the end of the text adds no empty last line, but an empty line at the start or in
// the middle is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits at any run of white space, so two texts compare equal whatever blanks justification put
// between their words.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Console output captured with the colour switch and the console handle
// pointing at the capture; both are put back afterwards.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_handle_ = console_handle;
    console_handle = console_handle_t{&out_};
  }
  void TearDown() override {
    console_handle = saved_handle_;
    // Switched off whatever the test body left it at, so the next test starts without colour.
    colour_enabled = false;
  }
  std::ostringstream out_;

 private:
  console_handle_t saved_handle_{};
};

// The width counts the characters between the two edge strings. The expected text has newlines
// between lines but none after the last.
struct layout_case {
  const char* label;
  const char* text;
  int width;
  const char* expected;
};

// In these cases chance has no say: a full line has at most one gap, which takes every spare
// blank, and the last line is padded on the right. "abc def" is 7 wide, so at width 10 its gap
// grows from 1 to 4 blanks.
TEST(JustifyText, LayoutsWithoutRandomChoice) {
  const layout_case cases[] = {
      {"one short line is padded", "The format of the supplied KVTXI input file is OK.", 62,
       ">The format of the supplied KVTXI input file is OK.            <"},
      {"one gap takes all spare blanks", "abc def ghijk", 10, ">abc    def<\n>ghijk     <"},
      {"a line of a single word is padded", "abcdefgh ijklmnop", 10, ">abcdefgh  <\n>ijklmnop  <"},
      {"a word wider than the line stands alone", "abcdefghij xy", 5, ">abcdefghij<\n>xy   <"},
      {"a last word wider than the line", "xy abcdefghij", 5, ">xy   <\n>abcdefghij<"},
      {"double blanks and tab-led pieces are dropped", "a  b \tc ", 6, ">a b   <"},
      {"no words at all", "  \t ", 10, ""},
      {"empty text", "", 10, ""},
  };
  for (const auto& c : cases) {
    std::mt19937 engine(1);
    EXPECT_EQ(justify_text(c.text, c.width, ">", "<", engine), c.expected) << c.label;
  }
}

TEST(JustifyText, AWordOfAnyLengthIsKeptWhole) {
  // Far wider than the 62 columns asked for, so the path can neither share a line nor be broken.
  const std::string path(300, 'p');
  const std::string text = "Cannot read " + path + " now.";
  const std::string result = justify_text(text, 62, " ", "");
  EXPECT_EQ(words_of(result), (std::vector<std::string>{"Cannot", "read", path, "now."}));
  EXPECT_NE(result.find(" " + path + "\n"), std::string::npos);
}

// At width 62 the first line takes nine words, 59 characters with single blanks; "more" would make
// it 64. That leaves three spare blanks for its eight gaps.
TEST(JustifyText, FullLinesSpreadSpareBlanksOverRandomGaps) {
  const std::string text = "There was an error executing kor-VANTEXI. See KVTXI.log for more details.";
  std::set<std::string> first_lines;
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 engine(seed);
    const std::vector<std::string> lines = lines_of(justify_text(text, 62, " ", "", engine));
    ASSERT_EQ(lines.size(), 2u);
    // 62 columns plus the one-blank left edge.
    EXPECT_EQ(lines[0].size(), 63u);
    EXPECT_EQ(lines[0].front(), ' ');
    EXPECT_EQ(lines[0].back(), 'r');  // "for" ends at the right edge
    EXPECT_EQ(words_of(lines[0]), words_of("There was an error executing kor-VANTEXI. See KVTXI.log for"));
    // Eight gaps of one blank, plus three spare blanks in random gaps.
    EXPECT_EQ(std::count(lines[0].begin() + 1, lines[0].end(), ' '), 11);
    EXPECT_EQ(lines[1], " more details." + std::string(49, ' '));
    first_lines.insert(lines[0]);
  }
  // Three blanks over eight gaps, repeats allowed, can fall in 120 ways; more than ten of them
  // among 200 seeds shows that the choice does vary.
  EXPECT_GT(first_lines.size(), 10u);
}

TEST(JustifyText, SpareEqualToGapsIsAllRandom) {
  // Two gaps, two spare blanks: no pass of one blank per gap, so a gap may
  // receive both.
  std::set<std::string> layouts;
  for (unsigned seed = 0; seed < 100; ++seed) {
    std::mt19937 engine(seed);
    // The last word is 11 wide and cannot join the first line, which is therefore a full line to
    // be spread and not a last line to be padded.
    layouts.insert(lines_of(justify_text("ab cd ef ghijklmnopq", 10, "", "", engine))[0]);
  }
  // The two spare blanks go both to the first gap, one to each, or both to the second.
  EXPECT_EQ(layouts, (std::set<std::string>{"ab   cd ef", "ab  cd  ef", "ab cd   ef"}));
}

TEST(JustifyText, PassesOfOneBlankPerGapComeFirst) {
  // Width 20, line "a b c" (5): spare 15, gaps 2: seven passes, then one
  // blank at random.
  std::set<std::string> layouts;
  for (unsigned seed = 0; seed < 50; ++seed) {
    std::mt19937 engine(seed);
    layouts.insert(lines_of(justify_text("a b c zzzzzzzzzzzzzzzz", 20, "", "", engine))[0]);
  }
  // Seven passes bring both gaps from 1 to 8 blanks, and the last blank makes one of them 9: 3
  // letters + 8 + 9 = 20.
  EXPECT_EQ(layouts, (std::set<std::string>{"a         b        c", "a        b         c"}));
}

// An odd spare blank goes in front: 59 characters in 62 leave three, two before and one after.
// Text wider than the line comes back unchanged, and a newline counts as a character, so "abc\n"
// in 7 is also padded by two and one.
TEST(CentreText, PadsFrontFirst) {
  const struct {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {std::string(59, 'x'), 62, "  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "},
      {std::string(60, 'x'), 62, " xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "},
      {std::string(62, 'x'), 62, std::string(62, 'x')},
      {"Error executing this simulation. Check KVTXI.log for more details.", 62,
       "Error executing this simulation. Check KVTXI.log for more details."},
      {"", 62, std::string(62, ' ')},
      {"abc\n", 7, "  abc\n "},
  };
  for (const auto& c : cases) EXPECT_EQ(centre_text(c.text, c.width), c.expected) << c.text;
}

// In the table the attribute's bit 8 selects the 90s over the 30s, and bits 1 and 4 change places
// in the last digit: 12 = 8 + 4 becomes 91, 9 = 8 + 1 becomes 94, while 7 stays 37.
TEST(ConsoleColour, AttributesBecomeSgrEscapes) {
  const struct {
    std::uint16_t attribute;
    const char* escape;
  } cases[] = {{15, "\x1b[97m"}, {12, "\x1b[91m"}, {14, "\x1b[93m"}, {10, "\x1b[92m"},
               {13, "\x1b[95m"}, {11, "\x1b[96m"}, {7, "\x1b[37m"},  {9, "\x1b[94m"}};
  for (const auto& c : cases) {
    std::ostringstream handle_stream;
    std::ostringstream other;
    // The colour is inserted into one stream, but its escape must come out on the handle's stream
    // and leave this one with the text alone.
    other << apply_console_colour(c.attribute, console_handle_t{&handle_stream}) << "text";
    EXPECT_EQ(handle_stream.str(), c.escape) << c.attribute;
    EXPECT_EQ(other.str(), "text");
  }
}

using printer = void (*)(std::ostream&, std::string);

TEST_F(ConsoleTest, PrintersColourOnlyWhenSwitchedOn) {
  const struct {
    const char* label;
    printer print;
    const char* escape;
    bool justified;
  } cases[] = {
      {"justified white", print_justified_white, "\x1b[97m", true},
      {"justified red", print_justified_red, "\x1b[91m", true},
      {"justified yellow", print_justified_yellow, "\x1b[93m", true},
      {"justified green", print_justified_green, "\x1b[92m", true},
      {"centred red", print_centred_red, "\x1b[91m", false},
      {"centred yellow", print_centred_yellow, "\x1b[93m", false},
      {"centred green", print_centred_green, "\x1b[92m", false},
      {"centred grey", print_centred_grey, "\x1b[37m", false},
      {"centred white", print_centred_white, "\x1b[97m", false},
      {"centred magenta", print_centred_magenta, "\x1b[95m", false},
      {"centred cyan", print_centred_cyan, "\x1b[96m", false},
  };
  const std::string text(60, 'x');
  for (const auto& c : cases) {
    // Both forms are 63 columns, a left edge of one blank and 62 of text. The 60 characters leave
    // two spare blanks: justified text has them behind, centred text one on each side.
    const std::string plain = c.justified ? " " + text + "  \n" : "  " + text + " \n";
    colour_enabled = false;
    out_.str("");
    c.print(out_, text);
    EXPECT_EQ(out_.str(), plain) << c.label;
    colour_enabled = true;
    out_.str("");
    c.print(out_, text);
    // Each printer sets its colour first and goes back to white after the newline, the white ones
    // included.
    EXPECT_EQ(out_.str(), c.escape + plain + "\x1b[97m") << c.label;
  }
  colour_enabled = true;
  out_.str("");
  // The plain printer adds neither edge, padding nor newline, which leaves the cursor behind the
  // prompt.
  print_plain_magenta(out_, "\n Prompt: ");
  EXPECT_EQ(out_.str(), "\x1b[95m\n Prompt: \x1b[97m");
}

TEST_F(ConsoleTest, SimulatorErrorPrintsTheGivenLengthInRed) {
  // It goes to the run's console, wherever the run has put it.
  std::ostringstream captured;
  const console_handle_t saved = console_handle;
  console_handle = console_handle_t{&captured};
  const char message[] = {'B', 'a', 'd', ' ', 'g', 'r', 'i', 'd', '!', '!'};  // no zero byte
  // The length decides where the message ends, as there is no terminator: 8 gives "Bad grid"
  // without the exclamation marks, padded by 54 blanks to 62. The call with length 0 must not add
  // a padded line.
  print_simulator_error(message, 8);
  print_simulator_error(message, 0);
  // Put back before captured goes out of scope, so that the handle does not keep pointing at a
  // destroyed stream.
  console_handle = saved;
  EXPECT_EQ(captured.str(), " Bad grid" + std::string(54, ' ') + "\n\n");
}

TEST_F(ConsoleTest, LogoShowsTheLettersOnABand) {
  // The full block takes three bytes in UTF-8; counting it as one '#' below makes the string
  // positions equal to screen columns.
  const std::string block = "\xE2\x96\x88";
  for (const bool colour : {false, true}) {
    colour_enabled = colour;
    // The colour escapes go to the console handle, here the same capture.
    out_.str("");
    print_logo(out_);
    const std::string text = out_.str();
    // Count cells: a block or a blank, escapes removed.
    std::string cells;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '\x1b') {
        // A colour escape ends at its 'm', and none of it takes up a column.
        i = text.find('m', i) + 1;
      } else if (text.compare(i, block.size(), block) == 0) {
        cells += '#';
        i += block.size();
      } else {
        cells += text[i];
        ++i;
      }
    }
    const std::vector<std::string> rows = lines_of(cells);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "");
    for (int r = 1; r <= 9; ++r) {
      const std::string& row = rows[static_cast<std::size_t>(r)];
      // 9 blanks, a band of 46 and 8 blanks make 63 columns. The letters lie in rows 3 to 7, with
      // two band rows above and two below.
      ASSERT_EQ(row.size(), 63u) << r;
      EXPECT_EQ(row.substr(0, 9), std::string(9, ' ')) << r;
      EXPECT_EQ(row.substr(55), std::string(8, ' ')) << r;
      const std::string band = row.substr(9, 46);
      const bool letter_row = r >= 3 && r <= 7;
      if (colour) {
        // With colour the whole band is blocks, so the letters differ from it by colour alone;
        // without colour the letters are blocks on a blank band.
        EXPECT_EQ(band, std::string(46, '#')) << r;
      } else if (letter_row) {
        EXPECT_NE(band.find('#'), std::string::npos) << r;
      } else {
        EXPECT_EQ(band, std::string(46, ' ')) << r;
      }
    }
    EXPECT_EQ(text.find('\x1b') != std::string::npos, colour);
  }
}

// Trimming takes blanks, tabs, carriage returns and newlines off both ends and leaves those inside
// the text.
TEST(TextHelpers, TrimAndCharsToString) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"   \t", ""}, {"", ""}, {"  HEAD  ", "HEAD"}, {"\r\n FLOW RIGHT FACE\t\n", "FLOW RIGHT FACE"},
      {"a \t b", "a \t b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
  // A 16-character label and its terminator, with a zero byte after the seventh character: the
  // conversion stops at that first zero and ignores what follows.
  const char label[17] = {'S', 'T', 'O', 'R', 'A', 'G', 'E', '\0', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', '\0'};
  EXPECT_EQ(chars_to_string(label), "STORAGE");
}

}  // namespace
