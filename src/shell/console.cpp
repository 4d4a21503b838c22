/*
 * Lays text out to a fixed console width, justified or centred, and writes it to the caller's
 * stream. The print functions share one pattern: when colour_enabled is set they send a colour
 * change, then the text, then a change back to white, so later output isn't left tinted. Colour
 * travels as a console_colour value whose insertion writes an escape sequence to the stream of its
 * own handle. Layout works on strings alone and counts bytes.
 */
#include "shell/console.h"

#include <cstring>
#include <iostream>
#include <vector>

#include "shell/switches.h"

bool colour_enabled = false;
bool verbose_log = false;
console_handle_t console_handle{&std::cout};

namespace {

// The full-block character of the logo, in UTF-8.
constexpr const char* full_block = "\xE2\x96\x88";

// The logo: "KVTXI" in block letters on a band. ' ' is a blank cell (code 0),
// '#' a letter cell (code 1), '=' a band cell (code 2).
constexpr int logo_rows = 9;
// logo_rows has to equal the number of strings: a larger value would leave null rows, which
// print_logo dereferences.
const char* const logo_table[logo_rows] = {
    "        ==============================================        ",
    "        ==============================================        ",
    "        =##====##==##====##==########==##====##==####=        ",
    "        =##==##====##====##=====##======##==##====##==        ",
    "        =####=======##==##======##========##======##==        ",
    "        =##==##=====##==##======##======##==##====##==        ",
    "        =##====##=====##========##=====##====##==####=        ",
    "        ==============================================        ",
    "        ==============================================        ",
};

void print_justified(std::ostream& os, const std::string& text, std::uint16_t attribute) {
  if (colour_enabled) os << apply_console_colour(attribute);
  os << justify_text(text, console_width, " ", "") << '\n';
  if (colour_enabled) os << apply_console_colour(attr_white);
}

void print_centred(std::ostream& os, std::string text, std::uint16_t attribute) {
  if (colour_enabled) os << apply_console_colour(attribute);
  // The blank in front comes on top of console_width, so a text that fits gives a line of
  // console_width + 1 bytes.
  os << ' ' << centre_text(std::move(text), console_width) << '\n';
  if (colour_enabled) os << apply_console_colour(attr_white);
}

}  // namespace

// Only the low four bits count. Attribute 12 (red 4 + intensity 8) gives 90 + 1 = 91, and 6 (red +
// green) gives 30 + 3 = 33.
std::string console_attribute_escape(std::uint16_t attribute) {
  // Attribute bits blue 1, green 2, red 4 against the SGR colour numbers
  // red 1, green 2, blue 4; intensity 8 selects the bright range (90-97).
  const int sgr_colour = ((attribute & 4) ? 1 : 0) | (attribute & 2) | ((attribute & 1) ? 4 : 0);
  const int base = (attribute & 8) ? 90 : 30;
  return "\x1b[" + std::to_string(base + sgr_colour) + "m";
}

std::ostream& operator<<(std::ostream& os, const console_colour& c) {
  // The escape goes to the handle's stream, not to `os`, which is only passed on for chaining. A
  // null stream drops the colour change.
  if (c.handle.stream != nullptr) *c.handle.stream << console_attribute_escape(c.attribute);
  return os;
}

console_colour apply_console_colour(std::uint16_t attribute, console_handle_t handle) {
  return console_colour{attribute, handle};
}

// Seeds a new engine on each call, so the gaps of the same text may differ between calls. Pass an
// engine with a fixed seed to the other overload for a repeatable layout.
std::string justify_text(std::string text, int width, const std::string& prefix, const std::string& suffix) {
  std::random_device source;
  std::mt19937 engine(source());
  return justify_text(std::move(text), width, prefix, suffix, engine);
}

std::string justify_text(std::string text, int width, const std::string& prefix, const std::string& suffix,
                         std::mt19937& engine) {
  // Words: the pieces between blanks that begin with a printable byte (an
  // empty piece or one that starts with a control character is dropped).
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // The cast keeps UTF-8 lead bytes: as a signed char they would be negative and the word would
    // be dropped.
    if (end > start && static_cast<unsigned char>(text[start]) > 32) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (words.empty()) return {};
  // The separating blank belongs to the word before it; justification widens a gap by appending to
  // that word. The last word of the text gets none.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) words[i] += ' ';

  const long long line_width = width;
  std::string result;
  std::size_t next = 0;
  while (next < words.size()) {
    // Greedy fill; a line always takes at least one word, so a word wider
    // than the line stands alone on its line instead of stopping the layout.
    const std::size_t first = next;
    long long length = static_cast<long long>(words[next].size());
    ++next;
    while (next < words.size() && length + static_cast<long long>(words[next].size()) <= line_width) {
      length += static_cast<long long>(words[next].size());
      ++next;
    }
    std::vector<std::string> line(words.begin() + static_cast<std::ptrdiff_t>(first),
                                  words.begin() + static_cast<std::ptrdiff_t>(next));
    // The last line isn't stretched, only padded on the right, and gets no newline;
    // print_justified adds that.
    if (next == words.size()) {
      result += prefix;
      for (const std::string& w : line) result += w;
      if (line_width > length) result.append(static_cast<std::size_t>(line_width - length), ' ');
      result += suffix;
      break;
    }
    // Without this the trailing blank would hold the last word off the right edge.
    line.back().pop_back();
    --length;
    // Negative only for a single word wider than the line. Two or more words fitted with the blank
    // just removed, so at least one blank is spare.
    long long spare = line_width - length;
    const long long gaps = static_cast<long long>(line.size()) - 1;
    if (gaps == 0) {
      // One word: it stands at the left edge, padded to the width when it
      // is narrower than the line, written whole when it is wider.
      if (spare > 0) line.back().append(static_cast<std::size_t>(spare), ' ');
    } else {
      // Whole rounds widen each gap equally, and the rest is scattered at random. With 5 spare
      // blanks and 2 gaps, two rounds leave 1 for a random gap.
      while (spare > gaps) {
        for (long long g = 0; g < gaps; ++g) line[static_cast<std::size_t>(g)] += ' ';
        spare -= gaps;
      }
      // Both bounds are inclusive, hence gaps - 1; the last word of the line is never picked.
      std::uniform_int_distribution<long long> pick(0, gaps - 1);
      for (; spare > 0; --spare) line[static_cast<std::size_t>(pick(engine))] += ' ';
    }
    result += prefix;
    for (const std::string& w : line) result += w;
    result += suffix;
    result += '\n';
  }
  return result;
}

std::string centre_text(std::string text, int width) {
  // The sign is tested before the cast, which would turn a negative width into a huge one.
  if (width < 0 || text.size() >= static_cast<std::size_t>(width)) return text;
  const std::size_t padding = static_cast<std::size_t>(width) - text.size();
  // An odd blank goes in front: 7 bytes in a width of 10 get 2 before and 1 after.
  const std::size_t front = (padding + 1) / 2;
  return std::string(front, ' ') + text + std::string(padding - front, ' ');
}

void print_justified_white(std::ostream& os, std::string t) { print_justified(os, t, attr_white); }
void print_justified_red(std::ostream& os, std::string t) { print_justified(os, t, attr_red); }
void print_justified_yellow(std::ostream& os, std::string t) { print_justified(os, t, attr_yellow); }
void print_justified_green(std::ostream& os, std::string t) { print_justified(os, t, attr_green); }
void print_centred_white(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_white); }
void print_centred_red(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_red); }
void print_centred_yellow(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_yellow); }
void print_centred_green(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_green); }
void print_centred_grey(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_grey); }
void print_centred_magenta(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_magenta); }
void print_centred_cyan(std::ostream& os, std::string t) { print_centred(os, std::move(t), attr_cyan); }

// Adds no layout and no newline, so the caller can continue the line.
void print_plain_magenta(std::ostream& os, std::string t) {
  if (colour_enabled) os << apply_console_colour(attr_magenta);
  os << t;
  if (colour_enabled) os << apply_console_colour(attr_white);
}

void print_simulator_error(const char* text, int length) {
  std::string message;
  // The length decides how much is read, so the text needs no terminating null. Null text or a
  // length of zero or less prints an empty line.
  if (text != nullptr && length > 0) message.assign(text, static_cast<std::size_t>(length));
  // The console of the run, which a shell or a test may have redirected.
  print_justified_red(*console_handle.stream, message);
}

void print_logo() { print_logo(std::cout); }

void print_logo(std::ostream& os) {
  os << '\n';
  for (const char* row : logo_table) {
    os << ' ';
    for (const char* cell = row; *cell != '\0'; ++cell) {
      if (*cell == '#') {
        if (colour_enabled) os << apply_console_colour(attr_white);
        os << full_block;
      } else if (*cell == '=' && colour_enabled) {
        // With colour off a band cell falls through to the blank below, so the letters still stand
        // out.
        os << apply_console_colour(attr_blue) << full_block;
      } else {
        os << ' ';
      }
    }
    os << '\n';
    if (colour_enabled) os << apply_console_colour(attr_white);
  }
}

std::string chars_to_string(const char* text) { return text == nullptr ? std::string() : std::string(text); }

std::string trim(std::string text) {
  const char* ws = " \n\r\t";
  const std::size_t b = text.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const std::size_t e = text.find_last_not_of(ws);
  // `e` is the index of the last kept character, hence the + 1.
  return text.substr(b, e - b + 1);
}
