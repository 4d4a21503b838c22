#pragma once
// Shared by the fuzz targets: each process works in a scratch folder of its
// own (files the readers write, such as list files, land there), with every
// console stream silenced, and takes option bytes off the front of an input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "shell/console.h"
#include "simulator/utilities/units.h"

namespace fuzz {

// A stream buffer that takes everything and keeps nothing, and reads as an
// empty stream (a wait for a key ends at once).
class null_buffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& null_stream() {
  static null_buffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

// The process's scratch folder: $KVTXI_FUZZ_SCRATCH (or the system's
// temporary folder) / kvtxi_fuzz_<pid>. The first call creates it and
// silences the consoles.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    const char* base = std::getenv("KVTXI_FUZZ_SCRATCH");
    const std::filesystem::path parent = base != nullptr && *base != '\0' ? std::filesystem::path(base)
                                                                         : std::filesystem::temp_directory_path();
    std::filesystem::path own = parent / ("kvtxi_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(own);
    static null_buffer silent;
    std::cout.rdbuf(&silent);
    std::cerr.rdbuf(&silent);
    std::cin.rdbuf(&silent);
    sim::set_console_stream(&null_stream());
    console_handle = console_handle_t{&null_stream()};
    return own;
  }();
  return folder;
}

// The scratch folder as the current folder for one input, so that files a
// reader writes or opens by a relative name stay there. The folder goes back
// afterwards: libFuzzer resolves its own relative paths against it.
class in_scratch_folder {
 public:
  in_scratch_folder() : saved_(std::filesystem::current_path()) { std::filesystem::current_path(scratch()); }
  ~in_scratch_folder() { std::filesystem::current_path(saved_); }
  in_scratch_folder(const in_scratch_folder&) = delete;
  in_scratch_folder& operator=(const in_scratch_folder&) = delete;

 private:
  std::filesystem::path saved_;
};

// Writes the bytes to a file of the scratch folder and returns its path.
inline std::string write_file(const std::string& name, const void* data, std::size_t size) {
  const std::string path = (scratch() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}
inline std::string write_file(const std::string& name, const std::string& text) {
  return write_file(name, text.data(), text.size());
}

// The units of the simulator-side targets' input and list files.
inline constexpr int input_unit = 15;
inline constexpr int list_unit = 16;

// Opens the file on the input unit for reading and a fresh list file of the
// scratch folder on the list unit, as the simulator's readers expect them.
inline void open_input_and_list(const std::string& input_file, int input_unit, int list_unit) {
  sim::open_unit(input_unit, input_file, sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
  sim::open_unit(list_unit, (scratch() / "input.lst").string(), sim::unit_form::formatted, sim::unit_status::replace,
                 sim::unit_action::write);
}

// An input read from the front: option bytes first, then the rest.
class input {
 public:
  input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The next byte, 0 once the input is used up.
  std::uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::string rest() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace fuzz
