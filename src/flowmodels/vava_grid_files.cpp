#include "flowmodels/vava_grid_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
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

}  // namespace

std::string read_grid_numbers(std::istream& in, std::size_t count, std::vector<double>& values) {
  values.clear();
  // Grows with the file, so that a grid larger than its file costs no memory
  // before the shortage is found.
  values.reserve(std::min<std::size_t>(count, std::size_t{1} << 20));
  std::string word;
  for (std::size_t k = 0; k < count; ++k) {
    if (!(in >> word)) return "it ends before " + value_name(k, count) + "; it holds only " + std::to_string(k) + ".";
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

bool skip_header_lines(std::istream& in, int lines) {
  for (int i = 0; i < lines; ++i) {
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!in.good()) return false;
  }
  return true;
}

bool head_grid_has_values(std::istream& in, const head_grid_form& form) {
  in.clear();
  in.seekg(0);
  std::string word;
  const bool found = in.good() && skip_header_lines(in, form.header_lines) && static_cast<bool>(in >> word);
  in.clear();
  in.seekg(0);
  in.clear();
  return found;
}
