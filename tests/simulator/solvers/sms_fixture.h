#pragma once
// A temporary working folder (the solver looks for its override file in the
// working directory), a list file, a captured console, and a clean solver and
// model state before and after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms.h"
#include "simulator/utilities/records.h"
#include "support/sms_outer_loop.h"

class sms_test_base : public ::testing::Test {
 protected:
  static constexpr int LIST = 7;
  static constexpr int SMS_UNIT = 13;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtxi_sms_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    sim::set_console_stream(&console_);
    sim::SMS_DEALLOCATE();
    sim::reset_model_state();
    sim::open_unit(LIST, "sms.lst", sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::global_dimensions.LIST_UNIT = LIST;
    sim::set_list_unit(LIST);
  }
  void TearDown() override {
    sim::SMS_DEALLOCATE();
    sim::close_all_units();
    sim::set_console_stream(nullptr);
    sim::set_list_unit(0);
    sim::reset_model_state();
    sim::bcf_flow_properties = sim::bcf_flow_properties_record{};
    std::filesystem::current_path(previous_dir_);
    std::filesystem::remove_all(dir_);
  }

  void write_file(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // Reads an SMS file of this content on SMS_UNIT; "" or the stop's message.
  std::string read_sms(const std::string& content) {
    write_file("model.sms", content);
    sim::open_unit(SMS_UNIT, "model.sms", sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    std::string stop;
    try {
      sim::SMS_ALLOCATE_READ(SMS_UNIT);
    } catch (const sim::simulator_stop& s) {
      stop = s.what();
    }
    return stop;
  }

  // The list file's lines so far.
  std::vector<std::string> list_lines() const {
    sim::flush_all_units();
    std::ifstream in(dir_ / "sms.lst", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The list file's lines from the first one equal to `first`.
  std::vector<std::string> list_lines_from(const std::string& first) const {
    std::vector<std::string> all = list_lines();
    auto at = std::find(all.begin(), all.end(), first);
    return std::vector<std::string>(at, all.end());
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_dir_;
  std::ostringstream console_;
};
