#pragma once
// A whole model folder packed into one input, for the targets that read a
// model the way a run does (many files, found through the name file).
//
// The input is a sequence of files, each after a line "@@ <name>" (text
// before the first such line is ignored); the first file is the name file.
// Names are plain file names (letters, digits, '.', '_', '-', at most 40
// characters, not starting with '.'); a file with another name is dropped.
// The files are written into a folder of the scratch folder that is emptied
// first, and the run takes place in it, so that what the readers write
// (list file, head and budget files) lands there too.

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "simulator/utilities/stop.h"
#include "support/basic_input_run.h"

namespace fuzz {

struct packed_file {
  std::string name;
  std::string content;
};

inline bool plain_file_name(const std::string& name) {
  if (name.empty() || name.size() > 40 || name.front() == '.') return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

inline constexpr const char* file_marker = "@@ ";

inline std::string pack_folder(const std::vector<packed_file>& files) {
  std::string packed;
  for (const packed_file& f : files) packed += file_marker + f.name + "\n" + f.content;
  return packed;
}

inline std::vector<packed_file> unpack_folder(const std::string& bytes) {
  std::vector<packed_file> files;
  const std::string marker = file_marker;
  std::size_t at = bytes.compare(0, marker.size(), marker) == 0 ? 0 : bytes.find("\n" + marker);
  if (at != std::string::npos && at != 0) ++at;
  while (at != std::string::npos && at < bytes.size()) {
    const std::size_t name_start = at + marker.size();
    const std::size_t name_end = bytes.find('\n', name_start);
    if (name_end == std::string::npos) break;
    const std::size_t next = bytes.find("\n" + marker, name_end);
    const std::size_t content_end = next == std::string::npos ? bytes.size() : next + 1;
    packed_file f{bytes.substr(name_start, name_end - name_start),
                  bytes.substr(name_end + 1, content_end - name_end - 1)};
    if (plain_file_name(f.name)) files.push_back(std::move(f));
    at = next == std::string::npos ? std::string::npos : next + 1;
  }
  return files;
}

// With KVTXI_FUZZ_VERBOSE set, a line on the process's standard error (the
// streams are silenced): how a run ended, when replaying a seed or a finding.
inline void note(const std::string& text) {
  static const bool verbose = std::getenv("KVTXI_FUZZ_VERBOSE") != nullptr;
  if (!verbose) return;
  const std::string line = text + "\n";
  if (::write(2, line.data(), line.size()) < 0) return;
}

// A name file that names a file outside the run's folder (a path) could
// make the run create or replace files elsewhere on the machine: such an
// input is skipped.
inline bool stays_in_folder(const packed_file& name_file) {
  return name_file.content.find('/') == std::string::npos && name_file.content.find('\\') == std::string::npos;
}

// Empties the model folder, writes the files into it and makes it the
// current folder for the life of the object (the previous one comes back
// afterwards).
class model_folder {
 public:
  explicit model_folder(const std::vector<packed_file>& files)
      : folder_(scratch() / "model_folder"), saved_(std::filesystem::current_path()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_);
    for (const packed_file& f : files) write_file(("model_folder" / std::filesystem::path(f.name)).string(), f.content);
    std::filesystem::current_path(folder_);
  }
  ~model_folder() { std::filesystem::current_path(saved_); }
  model_folder(const model_folder&) = delete;
  model_folder& operator=(const model_folder&) = delete;

 private:
  std::filesystem::path folder_;
  std::filesystem::path saved_;
};

// The body of a model target: unpacks the input, skips it (-1) when it has
// no file or its name file names a path, and otherwise runs `read` on the
// name file's name in the model folder (a stop is the expected end of a bad
// input), then `release`. The shared model state must then be as before the
// first input: a difference aborts, so that state carried from one model
// read into the next shows as a finding.
inline int read_model_folder(const std::uint8_t* data, std::size_t size,
                             const std::function<void(const std::string&)>& read,
                             const std::function<void()>& release) {
  scratch();
  static const std::string clean_state = sim_test::dump_model_state();
  const std::vector<packed_file> files = unpack_folder(std::string(reinterpret_cast<const char*>(data), size));
  if (files.empty() || !stays_in_folder(files.front())) return -1;
  {
    const model_folder here(files);
    try {
      read(files.front().name);
    } catch (const sim::simulator_stop& stop) {
      note(std::string("stop: ") + stop.what());
    }
    release();
  }
  if (sim_test::dump_model_state() != clean_state) {
    note("the shared model state differs after the release");
    std::abort();
  }
  return 0;
}

}  // namespace fuzz
