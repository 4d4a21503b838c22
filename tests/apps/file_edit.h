#pragma once

// One edit of a copied example file, as the variant harnesses make them:
// the first occurrence of `from` replaced by `to`, or the whole file by `to`
// when `from` is "" (a file that does not exist is created).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sim_test {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "" when the edit was made, else what went wrong, for the test's report.
inline std::string apply_file_edit(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  std::string text = std::filesystem::exists(file) ? read_whole_file(file) : std::string();
  if (from.empty()) {
    text = to;
  } else {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return "\"" + from + "\" is not in " + file.filename().string() + "; ";
    text.replace(at, from.size(), to);
  }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return {};
}

}  // namespace sim_test
