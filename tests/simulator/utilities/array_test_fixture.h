#pragma once

// Fixture of the array reader tests: a temporary folder as the working
// directory (so control records can name files as a user would), a list file
// on unit 6, package files opened on unit 11, and a clean model state.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

class array_reader_test : public unit_test_base {
 protected:
  static constexpr int list = 6;
  static constexpr int in = 11;

  void SetUp() override {
    unit_test_base::SetUp();
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    sim::reset_model_state();
    sim::clear_output_units();
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  void TearDown() override {
    sim::clear_output_units();
    sim::reset_model_state();
    std::filesystem::current_path(previous_directory_);
    unit_test_base::TearDown();
  }

  // Writes the package file and opens it on unit `in`.
  void package(const std::string& text, int unit = in) {
    const std::string name = "package" + std::to_string(unit) + ".txt";
    write_file(name, text);
    sim::open_unit(unit, path(name), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
  }

  // The list file as written so far.
  std::vector<std::string> listing() {
    sim::flush_all_units();
    return read_lines("model.lst");
  }

  // A 24-character array name, right-justified as the callers give it.
  static std::string name24(const std::string& name) { return std::string(24 - name.size(), ' ') + name; }

  std::filesystem::path previous_directory_;
};
