// Provisional console printer: the layout rules are filled in with the shell.
#include "shell/console.h"

#include <iostream>

#include "shell/switches.h"

bool colour_enabled = false;
bool verbose_log = false;
console_handle_t console_handle{&std::cout};

std::ostream& operator<<(std::ostream& os, const console_colour&) { return os; }
console_colour apply_console_colour(std::uint16_t attribute, console_handle_t handle) {
  return console_colour{attribute, handle};
}

std::string justify_text(std::string text, int, const std::string& prefix, const std::string& suffix) {
  return prefix + text + suffix;
}
std::string centre_text(std::string text, int) { return text; }

void print_justified_white(std::ostream& os, std::string t) { os << justify_text(t, 62, " ", "") << '\n'; }
void print_justified_red(std::ostream& os, std::string t) { print_justified_white(os, t); }
void print_justified_yellow(std::ostream& os, std::string t) { print_justified_white(os, t); }
void print_justified_green(std::ostream& os, std::string t) { print_justified_white(os, t); }
void print_centred_white(std::ostream& os, std::string t) { os << ' ' << centre_text(t, 62) << '\n'; }
void print_centred_red(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_centred_yellow(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_centred_green(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_centred_grey(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_centred_magenta(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_centred_cyan(std::ostream& os, std::string t) { print_centred_white(os, t); }
void print_plain_magenta(std::ostream& os, std::string t) { os << t; }
void print_simulator_error(const char* text, int length) {
  print_justified_red(std::cout, std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0));
}
void print_logo() {}

std::string chars_to_string(const char* text) { return std::string(text); }
std::string trim(std::string text) {
  const char* ws = " \n\r\t";
  auto b = text.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}
