#include "flowmodels/vava_grid_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <string_view>
#include <system_error>

namespace {

// A number word: decimal or exponent notation, an optional sign, finite.
bool parse_number(const std::string& word, double& value) {
  std::string_view text(word);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value, std::chars_format::general);
  return ec == std::errc() && ptr == last && std::isfinite(value);
}

std::string value_name(std::size_t k, std::size_t count) {
  return "value " + std::to_string(k + 1) + " of " + std::to_string(count);
}

// No number or header line of a grid comes near these lengths: a longer run
// is a file that is not a text grid (a binary file, a device that never
// ends), refused before it fills the memory or holds the run forever.
constexpr std::size_t longest_word = 1024;
constexpr std::size_t longest_header_line = 65536;

// The next blank-separated word, at most longest_word + 1 characters long
// (a longer word is cut there, for the caller to refuse).
bool read_word(std::istream& in, std::string& word) {
  return static_cast<bool>(in >> std::setw(static_cast<int>(longest_word + 1)) >> word);
}

std::string word_too_long(const std::string& where) {
  return where + " runs on for more than " + std::to_string(longest_word) +
         " characters without a blank; is it a text grid?";
}

}  // namespace

std::string read_grid_numbers(std::istream& in, std::size_t count, std::vector<double>& values) {
  values.clear();
  // Grows with the file, so that a grid larger than its file costs no memory
  // before the shortage is found.
  values.reserve(std::min<std::size_t>(count, std::size_t{1} << 20));
  std::string word;
  for (std::size_t k = 0; k < count; ++k) {
    if (!read_word(in, word))
      return "it ends before " + value_name(k, count) + "; it holds only " + std::to_string(k) + ".";
    if (word.size() > longest_word) return word_too_long(value_name(k, count));
    double value = 0.0;
    if (!parse_number(word, value))
      return value_name(k, count) + " (\"" + word.substr(0, 64) + "\") is not a finite number.";
    values.push_back(value);
  }
  return {};
}

std::string read_property_grid(const std::string& file_name, std::size_t ncols, std::size_t nrows,
                               grid_row_order order, std::vector<double>& cell_values) {
  std::ifstream in(file_name);
  if (!in.is_open()) return "The grid file (" + file_name + ") cannot be opened. It does not exist or cannot be read.";
  std::vector<double> in_file_order;
  const std::string problem = read_grid_numbers(in, ncols * nrows, in_file_order);
  if (!problem.empty()) return "The grid file (" + file_name + ") of " + std::to_string(ncols) + " x " +
                               std::to_string(nrows) + " values cannot be read: " + problem;
  cell_values.assign(in_file_order.size(), 0.0);
  for (std::size_t k = 0; k < in_file_order.size(); ++k)
    cell_values[grid_value_cell(k, ncols, nrows, order)] = in_file_order[k];
  return {};
}

head_grid_form head_grid_form_of(const std::string& file_name) {
  std::string extension = std::filesystem::path(file_name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".grd") return {5, grid_row_order::first_row_first};
  return {6, grid_row_order::last_row_first};
}

std::string header_lines_problem(std::istream& in, int lines) {
  const std::string ends = "it ends within its " + std::to_string(lines) + " header lines.";
  for (int i = 0; i < lines; ++i) {
    for (std::size_t length = 0;; ++length) {
      const int c = in.get();
      if (c == std::char_traits<char>::eof()) return ends;
      if (c == '\n') break;
      if (length >= longest_header_line)
        return "header line " + std::to_string(i + 1) + " runs on for more than " +
               std::to_string(longest_header_line) + " characters without a line end; is it a text grid?";
    }
  }
  return {};
}

std::string head_grid_problem(std::istream& in, const head_grid_form& form) {
  const std::string no_values = "holds no head values: it is empty or ends within its header lines.";
  in.clear();
  in.seekg(0);
  std::string problem;
  std::string word;
  if (!in.good()) {
    problem = no_values;
  } else if (const std::string header = header_lines_problem(in, form.header_lines); !header.empty()) {
    problem = in.eof() ? no_values : "cannot be read: " + header;
  } else if (!read_word(in, word)) {
    problem = no_values;
  } else if (word.size() > longest_word) {
    problem = "cannot be read: " + word_too_long("its first value");
  }
  in.clear();
  in.seekg(0);
  in.clear();
  return problem;
}
