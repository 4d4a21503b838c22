#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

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

// Every cell's face flows lie in the model's one face-flow block, in key
// order, cells in index order one after the other: a face-flow array in
// connection order walks the block forward. Gaps are allowed (a FRAMEWORK
// row keeps room for its diagonal entry).
template <class Model>
void expect_face_flows_in_one_block(const Model& model) {
  ASSERT_NE(model.face_flow_storage, nullptr);
  const auto* previous_end = model.face_flow_storage.get();
  for (const auto* cell : model.cells) {
    SCOPED_TRACE("node " + std::to_string(cell->node));
    EXPECT_TRUE(cell->face_flow.is_placed() || cell->face_flow.empty());
    if (cell->face_flow.empty()) continue;
    EXPECT_GE(cell->face_flow.begin(), previous_end);
    EXPECT_TRUE(std::is_sorted(cell->face_flow.begin(), cell->face_flow.end(),
                               [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); }));
    previous_end = cell->face_flow.end();
  }
}
