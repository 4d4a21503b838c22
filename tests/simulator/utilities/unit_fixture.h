/*
 * Tests reach files through path(), which the write and read helpers also use, so input, units and
 * checks share one fresh folder per test.
 */
#pragma once
// A temporary folder for unit files, a captured console, and every unit
// closed after each test so that tests cannot leak units into each other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

class unit_test_base : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtxi_units_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so dir_ can take the name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    sim::set_console_stream(&console_);
  }
  void TearDown() override {
    sim::close_all_units();
    // console_ dies with the fixture, so the pointer given in SetUp must be dropped here.
    sim::set_console_stream(nullptr);
    sim::set_list_unit(0);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write_file(const std::string& name, const std::string& content) const {
    // The temporary stream closes when this statement ends, so a unit opened next sees the whole
    // content.
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    // A missing file and an empty one both give "".
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> read_lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(name));
    // A final line feed adds no empty entry: "a\nb\n" gives two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::filesystem::path dir_;
  std::ostringstream console_;
};
