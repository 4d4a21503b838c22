/*
 * Gives a test its own directory: the constructor makes it, the methods take names relative to it,
 * and the destructor deletes the tree.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder under the system's temporary folder, removed with its
// content when the test ends.
class temp_folder {
 public:
  temp_folder() {
    // mkdtemp overwrites the six X characters in place, so path_ is taken from pattern only after
    // the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtxi_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~temp_folder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file_path = path_ / name;
    std::filesystem::create_directories(file_path.parent_path());
    std::ofstream(file_path, std::ios::binary) << content;
    return file_path.string();
  }

  // A missing file reads as an empty string, just like an empty one.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};
