#pragma once

#include <sstream>
#include <string>

#include "shell/console.h"

// While it lives, everything printed to the console handle (the centred
// lines, the progress bar) goes into a string that the test can read.
class console_capture {
 public:
  console_capture() : saved(console_handle) { console_handle = console_handle_t{&text}; }
  ~console_capture() { console_handle = saved; }
  std::string str() const { return text.str(); }

 private:
  console_handle_t saved;
  std::ostringstream text;
};
