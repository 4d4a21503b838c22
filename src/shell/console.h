#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

// Console text attributes: foreground bits blue 1, green 2, red 4, intensity 8.
enum console_attribute : std::uint16_t {
  attr_grey = 7,
  attr_blue = 9,
  attr_green = 10,
  attr_cyan = 11,
  attr_red = 12,
  attr_magenta = 13,
  attr_yellow = 14,
  attr_white = 15,
};

// Width of every justified or centred console line (each line is preceded by
// one blank besides).
inline constexpr int console_width = 62;

// The console handle of standard output, taken once at start-up. This
// platform has no console attribute call, so an attribute is set by writing
// the matching ANSI SGR escape into the handle's stream.
struct console_handle_t {
  std::ostream* stream;
};
extern console_handle_t console_handle;

// Sets the console's text attribute on its handle when written into a stream
// (os << apply_console_colour(7)). It does not test colour_enabled: callers
// that colour on their own test it first.
struct console_colour {
  std::uint16_t attribute;
  console_handle_t handle;
};
std::ostream& operator<<(std::ostream& os, const console_colour& c);
console_colour apply_console_colour(std::uint16_t attribute, console_handle_t handle = console_handle);

// The escape that selects the attribute's foreground colour and intensity.
std::string console_attribute_escape(std::uint16_t attribute);

// Printers: justified over as many 62-column lines as the text needs, or
// centred on one line, in the printer's colour when colour_enabled is set,
// the attribute going back to bright white (15) afterwards.
void print_justified_white(std::ostream& os, std::string text);
void print_justified_red(std::ostream& os, std::string text);
void print_justified_yellow(std::ostream& os, std::string text);
void print_justified_green(std::ostream& os, std::string text);
void print_centred_red(std::ostream& os, std::string text);
void print_centred_yellow(std::ostream& os, std::string text);
void print_centred_green(std::ostream& os, std::string text);
void print_centred_grey(std::ostream& os, std::string text);
void print_centred_white(std::ostream& os, std::string text);
void print_centred_magenta(std::ostream& os, std::string text);
void print_centred_cyan(std::ostream& os, std::string text);
// The text unchanged, without a line end.
void print_plain_magenta(std::ostream& os, std::string text);

// For the simulator side: prints the first `length` characters of `text` to
// standard output like print_justified_red; the text need not be
// zero-terminated.
void print_simulator_error(const char* text, int length);

// Block-justifies the text: words (cut at blanks) are filled greedily into
// lines of `width` columns; every line but the last is exactly `width` wide,
// its extra blanks spread over its gaps (the remainder in random gaps); the
// last line is left-aligned and padded. A line with a single word, or a word
// wider than the line, is written as it is. Each line is framed by prefix and
// suffix; lines are separated by line feeds; no words give "".
std::string justify_text(std::string text, int width, const std::string& prefix,
                         const std::string& suffix);
// The same with the caller's random engine (the other form seeds its own
// engine from the platform's random source at every call).
std::string justify_text(std::string text, int width, const std::string& prefix,
                         const std::string& suffix, std::mt19937& engine);
// The text padded with blanks, alternately in front and behind (the front
// first), to `width` bytes; a text at least that long is returned unchanged.
std::string centre_text(std::string text, int width);

// The start-up logo, to standard output or to the given stream.
void print_logo();
void print_logo(std::ostream& os);

// Characters before the first zero byte.
std::string chars_to_string(const char* text);
// Without leading and trailing blanks, line feeds, carriage returns and tabs.
std::string trim(std::string text);
