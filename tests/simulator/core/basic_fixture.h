#pragma once
// Small fixture texts for the basic-input tests and helpers to look at a
// run's list file.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/basic_input_run.h"

namespace basic_fixture {

// The boundary array, no-flow head and starting heads of a one-layer grid,
// as they follow the option line of a basic-package file.
inline const std::string bas_arrays = "CONSTANT 1\n-999.0\nCONSTANT 0.0\n";
// A basic-package file with no headings and the FREE option.
inline const std::string bas = "FREE\n" + bas_arrays;
// A one-cell grid with one steady-state period.
inline const std::string dis_one_cell =
    "1 1 1 1\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool has_line(const std::string& text, const std::string& line) {
  const auto all = lines(text);
  return std::find(all.begin(), all.end(), line) != all.end();
}

// The value part of "NAME = ..." in a state dump ("" when absent).
inline std::string state_value(const std::string& state, const std::string& name) {
  for (const std::string& line : lines(state))
    if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
  return {};
}

// Entry `row` (1-based) of PACKAGE_UNITS in a state dump.
inline int package_unit(const std::string& state, int row) {
  std::istringstream in(state_value(state, "PACKAGE_UNITS"));
  int value = 0;
  for (int r = 1; r <= row; ++r) in >> value;
  return value;
}

}  // namespace basic_fixture
