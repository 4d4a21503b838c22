#pragma once

// The binary flow files of the bundled tracker examples, edited in place by
// the tables of real-tracker runs: the records of a budget file found by
// their own layout, bytes and record texts changed, and the texts of the
// flow model's "Error(s)" in the run log.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/log_helpers.h"
#include "tracker_variant.h"

namespace sim_test {

// ---- The records of the examples' binary files, found by their own layout

inline std::int32_t i32_at(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Where each record of a compact budget file starts (w: the width of a real;
// `framework`: every header carries the method and the times). The layers
// of IMETH 3 and 4 hold `per_layer` cells.
inline std::vector<std::size_t> budget_record_starts(const std::string& bytes, std::size_t w, bool framework,
                                                     std::size_t per_layer) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 36 <= bytes.size()) {
    starts.push_back(at);
    const std::int64_t ncol = i32_at(bytes, at + 24), nrow = i32_at(bytes, at + 28), nlay = i32_at(bytes, at + 32);
    std::size_t data = at + 36;
    std::int32_t imeth = 0;
    if (framework || nlay < 0) {
      imeth = i32_at(bytes, data);
      data += 4 + 3 * w;
    }
    const std::size_t cells = static_cast<std::size_t>(std::llabs(ncol * nrow * nlay));
    switch (imeth) {
      case 0:
      case 1:
        data += (framework && imeth != 1 ? static_cast<std::size_t>(std::llabs(ncol)) : cells) * w;
        break;
      case 2:
        data += 4 + static_cast<std::size_t>(i32_at(bytes, data)) * (4 + w);
        break;
      case 3:
        data += per_layer * (4 + w);
        break;
      case 4:
        data += per_layer * w;
        break;
      case 5: {
        const std::size_t a = static_cast<std::size_t>(i32_at(bytes, data));
        data += 4 + 16 * (a - 1);
        data += 4 + static_cast<std::size_t>(i32_at(bytes, data)) * (4 + a * w);
        break;
      }
      case 6: {
        data += 64;
        const std::size_t d = static_cast<std::size_t>(i32_at(bytes, data));
        data += 4 + 16 * (d - 1);
        data += 4 + static_cast<std::size_t>(i32_at(bytes, data)) * (8 + d * w);
        break;
      }
      default:
        return {};
    }
    at = data;
  }
  return starts;
}

// The 16-character text of the budget record at `at`.
inline std::string budget_text(const std::string& bytes, std::size_t at) { return bytes.substr(at + 8, 16); }

// The examples' binary files: the FRAMEWORK budget (double precision, 7 x
// 20 cells) and the simulator's head and budget files (single precision,
// 20 x 30 cells) in "out".
inline constexpr const char* framework_budget = "model/example.cbc";
inline constexpr const char* framework_heads = "model/example.hds";
inline constexpr const char* simulator_budget = "out/example.cbb";
inline constexpr const char* simulator_heads = "out/example.hds";

inline std::vector<std::size_t> record_starts(const std::filesystem::path& folder, const char* file) {
  const bool framework = std::string(file) == framework_budget;
  return budget_record_starts(read_whole_file(folder / file), framework ? 8 : 4, framework, framework ? 140 : 600);
}

// Changes bytes of a file of the test folder in place.
using byte_change = std::function<void(std::string&)>;
inline std::function<void(const std::filesystem::path&)> change_bytes(const char* file, byte_change change) {
  return [file, change](const std::filesystem::path& folder) {
    std::string bytes = read_whole_file(folder / file);
    change(bytes);
    std::ofstream(folder / file, std::ios::binary | std::ios::trunc) << bytes;
  };
}

inline void put_i32(std::string& bytes, std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
inline void put_real(std::string& bytes, std::size_t at, double v, std::size_t w) {
  if (w == 4) {
    const float f = static_cast<float>(v);
    std::memcpy(bytes.data() + at, &f, 4);
  } else {
    std::memcpy(bytes.data() + at, &v, 8);
  }
}

// Every occurrence of a 16-character record text replaced.
inline void replace_texts(std::string& bytes, const std::string& from, const std::string& to) {
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
}

// ---- The flow model's error in the run log

// Every text under the flow model's "Error(s)", one after another.
inline std::string flow_model_errors(const tracker_run& run) {
  const Json::Value log = parse_json(run.log);
  std::string texts;
  const std::function<void(const Json::Value&)> gather = [&](const Json::Value& v) {
    if (v.isString()) texts += v.asString() + "\n";
    if (v.isArray() || v.isObject())
      for (const Json::Value& member : v) gather(member);
  };
  if (log.isArray() && log.size() > 2) gather(log[2]["Flow Model"]["Error(s)"]);
  return texts;
}

}  // namespace sim_test
