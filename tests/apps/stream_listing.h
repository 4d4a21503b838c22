#pragma once

// The stream listing a list file prints, read back as words.

#include <sstream>
#include <string>
#include <vector>

namespace sim_test {

// The words of each line after the first "STREAM LISTING" heading of a
// list file, to the file's end (none when the file has no listing).
inline std::vector<std::vector<std::string>> stream_listing_lines(const std::string& list) {
  std::vector<std::vector<std::string>> lines;
  const std::size_t at = list.find("STREAM LISTING");
  if (at == std::string::npos) return lines;
  std::istringstream in(list.substr(at));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string>& w = lines.emplace_back();
    for (std::string x; words >> x;) w.push_back(x);
  }
  return lines;
}

}  // namespace sim_test
