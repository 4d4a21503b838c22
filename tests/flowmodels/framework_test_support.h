#pragma once

#include <filesystem>
#include <string>

#include "support/flow_files.h"

// A test's own directory, made the working directory for the test's scope:
// the FRAMEWORK reader writes its list file into the working directory, and
// tests of one suite may run at the same time.
class framework_dir {
 public:
  explicit framework_dir(const std::string& name)
      : dir_(name), saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~framework_dir() { std::filesystem::current_path(saved_); }
  framework_dir(const framework_dir&) = delete;
  framework_dir& operator=(const framework_dir&) = delete;
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  flow_files::temp_dir dir_;
  std::filesystem::path saved_;
};
