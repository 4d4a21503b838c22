#pragma once
// The small valid models that several targets and the seeds start from.

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/basic_input_run.h"
#include "support/framework_files.h"

namespace fuzz {

// A one-row model of ten cells and three time steps (the test writers'
// uniform model), written once into the scratch folder's "model/".
inline const std::string& uniform_model_folder() {
  static const std::string folder = [] {
    const std::string dir = (scratch() / "model").string();
    std::filesystem::create_directories(dir);
    framework_files::write_uniform_model(dir, {});
    return dir;
  }();
  return folder;
}

// The files of a 1 x 3 x 3 simulator model whose name file lists the basic
// package, the discretization and the boundary packages WEL (unit 12), RIV
// (14), CHD (16) and RCH (18), each with one entry in period 1.
inline const std::vector<sim_test::fixture_file>& small_model_files() {
  static const std::vector<sim_test::fixture_file> files = {
      {"model.nam", "LIST 7 model.lst\nBAS6 8 model.bas\nDIS 9 model.dis\nWEL 12 m.wel\nRIV 14 m.riv\nCHD 16 m.chd\n"
                    "RCH 18 m.rch\n"},
      {"model.bas", "# one layer\nFREE\nCONSTANT 1\n-999.0\nCONSTANT 3.0\n"},
      {"model.dis", "1 3 3 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n10.0 4 1.0 TR\n"},
      {"m.wel", "3 0 AUTOFLOWREDUCE\n1 0\n1 3 1 -100.0\n"},
      {"m.riv", "3 0\n1\n1 3 3 5.0 2.0 4.0\n"},
      {"m.chd", "3\n1\n1 1 3 5.0 7.0\n"},
      {"m.rch", "1 0\n1\nCONSTANT 0.25\n"},
  };
  return files;
}

}  // namespace fuzz
