#pragma once

#include <cstdint>
#include <ostream>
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

// The console handle of standard output, taken once at start-up.
struct console_handle_t {
  std::ostream* stream;
};
extern console_handle_t console_handle;

// Sets the console's text attribute on its handle when written into a stream.
struct console_colour {
  std::uint16_t attribute;
  console_handle_t handle;
};
std::ostream& operator<<(std::ostream& os, const console_colour& c);
console_colour apply_console_colour(std::uint16_t attribute, console_handle_t handle = console_handle);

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
void print_plain_magenta(std::ostream& os, std::string text);

// For the simulator side: prints the first `length` characters of `text`
// like print_justified_red; the text need not be zero-terminated.
void print_simulator_error(const char* text, int length);

std::string justify_text(std::string text, int width, const std::string& prefix,
                         const std::string& suffix);
std::string centre_text(std::string text, int width);
void print_logo();

// Characters before the first zero byte.
std::string chars_to_string(const char* text);
// Without leading and trailing blanks, line feeds, carriage returns and tabs.
std::string trim(std::string text);
