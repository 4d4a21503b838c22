#pragma once
// The small valid FRAMEWORK model that several targets start from.

#include <filesystem>
#include <string>

#include "fuzz_support.h"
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

}  // namespace fuzz
