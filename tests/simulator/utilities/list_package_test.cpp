// A small well-like list package read as a boundary package reads it: a list
// parameter with two instances defined once, then two stress periods, the
// first with an SFAC list and the parameter's first instance, the second with
// an EXTERNAL list (with its own SFAC) and the second instance. The stored
// rows are checked against values worked out by hand and the list file
// against a golden file (tests/data/simulator/lists/wells.golden.lst, trailing
// blanks of each line not significant).

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace {

const std::string data_dir = std::string(KVTXI_TEST_DATA_DIR) + "/simulator/lists/";

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class list_package_test : public array_reader_test {
 protected:
  static constexpr int external = 40;
  static constexpr int width = 5;  // layer, row, column, rate, IFACE
  const std::string label = "LAYER   ROW   COL   STRESS RATE";
  const std::vector<std::string> aux = {"IFACE"};

  void SetUp() override {
    array_reader_test::SetUp();
    sim::create_named_parameter_table();
    sim::global_dimensions.NLAY = 2;
    sim::global_dimensions.NROW = 2;
    sim::global_dimensions.NCOL = 3;
    sim::global_dimensions.UNSTRUCTURED_FLAG = 0;
    sim::open_unit(in, data_dir + "wells.wel", sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    sim::open_unit(external, data_dir + "wells_period2.txt", sim::unit_form::formatted,
                   sim::unit_status::old_file, sim::unit_action::read);
  }
  void TearDown() override {
    sim::release_named_parameter_table();
    array_reader_test::TearDown();
  }

  // Two integers from the line (the package's own items).
  static void two_integers(std::string& line, int& a, int& b) {
    int column = 1, start = 0, end = 0;
    float real = 0.0f;
    sim::PARSE_NEXT_WORD(line, column, start, end, 2, a, real, list, in);
    sim::PARSE_NEXT_WORD(line, column, start, end, 2, b, real, list, in);
  }
  std::vector<float> row(int r) const { return {rows.begin() + (r - 1) * width, rows.begin() + r * width}; }
  void read_list(int count, int first_row) {
    sim::READ_LIST_LAYER_ROW_COLUMN(count, rows, first_row, width, capacity, 0, in, list, label, aux, 5, 1, 1,
                                    3, 2, 2, 4, 4, 1);
  }

  std::vector<float> rows;
  int capacity = 0;
};

TEST_F(list_package_test, two_stress_periods_with_a_list_parameter_sfac_and_external) {
  std::string line(200, ' ');
  sim::READ_LINE_SKIP_COMMENTS(in, list, line);
  int parameters = 0, parameter_rows = 0;
  sim::READ_LIST_PARAMETER_COUNT(in, list, line, parameters, parameter_rows);
  ASSERT_EQ(parameters, 1);
  ASSERT_EQ(parameter_rows, 4);
  int max_active = 0, budget_unit = 0;
  two_integers(line, max_active, budget_unit);
  ASSERT_EQ(max_active, 4);
  capacity = max_active + parameter_rows;
  rows.assign(static_cast<std::size_t>(capacity * width), 0.0f);

  // Definitions: rows 5 to 8, two instances of two rows.
  int next_row = max_active + 1;
  for (int p = 0; p < parameters; ++p) {
    const int first = next_row;
    int index = 0, instances = 0;
    sim::UPARLSTRP(next_row, capacity, in, list, index, "WEL", "Q", 1, instances);
    ASSERT_EQ(instances, 2);
    const int per_instance = (next_row - first) / instances;
    for (int k = 1; k <= instances; ++k) {
      sim::UINSRP(k, in, list, index, 1);
      read_list(per_instance, first + (k - 1) * per_instance);
    }
  }
  const std::vector<std::vector<float>> definitions = {
      {1, 1, 1, -100, 11}, {1, 2, 3, -50, 12}, {1, 1, 1, -10, 21}, {2, 2, 2, -5, 22}};

  auto stress_period = [&]() {
    sim::READ_LINE_SKIP_COMMENTS(in, list, line);
    int entries = 0, named = 0;
    two_integers(line, entries, named);
    read_list(entries, 1);
    sim::RESET_PARAMETER_ACTIVE_FLAGS("Q");
    int active = entries;
    for (int n = 0; n < named; ++n) {
      sim::UPARLSTSUB(in, "WEL", list, "Q", rows, width, capacity, width, max_active, active, 4, 4, label,
                      aux, 5, 1);
    }
    return active;
  };

  // Period 1: SFAC 0.5 on the rate; instance spring times 2.0, with node
  // numbers 1 and ((1-1)*2 + 2-1)*3 + 3 = 6 in column 1.
  EXPECT_EQ(stress_period(), 4);
  EXPECT_EQ(row(1), (std::vector<float>{1, 1, 2, -20, 1}));
  EXPECT_EQ(row(2), (std::vector<float>{2, 2, 3, -30, 2}));
  EXPECT_EQ(row(3), (std::vector<float>{1, 1, 1, -200, 11}));
  EXPECT_EQ(row(4), (std::vector<float>{6, 2, 3, -100, 12}));

  // Period 2: the list on unit 40 with SFAC 3.0; instance fall, node
  // numbers 1 and ((2-1)*2 + 2-1)*3 + 2 = 11.
  EXPECT_EQ(stress_period(), 3);
  EXPECT_EQ(row(1), (std::vector<float>{2, 1, 1, -21, 5}));
  EXPECT_EQ(row(2), (std::vector<float>{1, 1, 1, -20, 21}));
  EXPECT_EQ(row(3), (std::vector<float>{11, 2, 2, -10, 22}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(row(5 + k), definitions[static_cast<std::size_t>(k)]);

  std::vector<std::string> golden;
  std::ifstream file(data_dir + "wells.golden.lst");
  for (std::string l; std::getline(file, l);) golden.push_back(l);
  std::vector<std::string> written;
  for (const std::string& l : listing()) written.push_back(rtrim(l));
  EXPECT_EQ(written, golden);
}

}  // namespace
