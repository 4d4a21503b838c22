#pragma once

// A temporary folder for a stream benchmark's input files, with the list
// file open on `list_unit` while it lives; removed with every unit closed.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "simulator/utilities/units.h"

struct stream_bench_folder {
  std::filesystem::path folder;
  stream_bench_folder(const std::string& prefix, int list_unit) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    sim::open_unit(list_unit, (folder / "bench.lst").string(), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  ~stream_bench_folder() {
    sim::close_all_units();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string file(const std::string& name) const { return (folder / name).string(); }
};
