// The shared range rules of physical input values and their checks over the
// nodes an equation uses.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

TEST(value_ranges, each_range_admits_what_its_meaning_allows_and_never_a_value_that_is_not_finite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    value_range range;
    double value;
    bool inside;
  };
  const std::vector<row> rows = {
      {value_range::zero_or_more, 0.0, true},       {value_range::zero_or_more, 1e30, true},
      {value_range::zero_or_more, -1e-30, false},   {value_range::zero_or_more, nan, false},
      {value_range::above_zero, 0.0, false},        {value_range::above_zero, 1e-30, true},
      {value_range::zero_to_one, 0.0, true},        {value_range::zero_to_one, 1.0, true},
      {value_range::zero_to_one, 1.0000001, false}, {value_range::zero_to_one, -0.1, false},
      {value_range::above_zero_to_one, 0.0, false}, {value_range::above_zero_to_one, 1.0, true},
      {value_range::above_zero_to_one, 5.0, false}, {value_range::above_zero_to_one, nan, false},
      // A product past the range of numbers is no value of any range.
      {value_range::zero_or_more, inf, false},      {value_range::above_zero, inf, false},
      {value_range::zero_or_more, -inf, false},     {value_range::zero_or_more, 1.7e308, true},
  };
  for (const row& r : rows) EXPECT_EQ(value_in_range(r.range, r.value), r.inside) << range_text(r.range) << " " << r.value;
  EXPECT_EQ(range_text(value_range::above_zero_to_one), "ABOVE 0 AND AT MOST 1");
}

class node_checks : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_model_state();
    global_dimensions.NLAY = 1;
    global_dimensions.NROW = 2;
    global_dimensions.NCOL = 3;
    global_dimensions.NODES = 6;
    global_cell_arrays.IBOUND.allocate(6, 1);
    global_cell_arrays.IBOUND(5) = 0;  // row 2, column 2 inactive
    set_console_stream(&console_);
  }
  void TearDown() override {
    set_console_stream(nullptr);
    reset_model_state();
  }
  std::ostringstream console_;
};

TEST_F(node_checks, an_inactive_node_may_hold_anything_an_active_one_stops_naming_its_cell) {
  constexpr value_rule HK{"HK", value_range::zero_or_more};
  std::vector<float> hk = {1, 2, 3, 4, -999, 6};
  check_node_values("LPF", HK, std::span<const float>(hk), 1);
  hk[5] = -10.0f;
  try {
    check_node_values("LPF", HK, std::span<const float>(hk), 1);
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()),
              "LPF INPUT: HK OF NODE 6 (LAYER 1, ROW 2, COLUMN 3) IS -10.0000; IT MUST BE 0 OR MORE");
  }
  // Given codes replace IBOUND: node 6 inactive there.
  const std::vector<int> codes = {1, 1, 1, 1, 1, 0};
  std::vector<double> porosity = {0.3, 0.3, 0.3, 0.3, 0.3, 5.0};
  check_node_values("BCT", {"PRSITY", value_range::above_zero_to_one}, std::span<const double>(porosity), 1,
                    std::span<const int>(codes));
  // A slice starting at node 4.
  const std::vector<double> slice = {0.3, 5.0, 0.3};  // node 5 active in the codes
  EXPECT_THROW(check_node_values("BCT", {"PRSITY", value_range::above_zero_to_one}, std::span<const double>(slice),
                                 4, std::span<const int>(codes)),
               simulator_stop);
}

TEST_F(node_checks, a_single_value_names_its_place) {
  try {
    check_value("RIV", {"COND", value_range::zero_or_more}, -1000.0, "ROW 3 OF THE LIST");
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()), "RIV INPUT: COND OF ROW 3 OF THE LIST IS -1000.00; IT MUST BE 0 OR MORE");
  }
  check_value("RIV", {"COND", value_range::zero_or_more}, 0.0, "ROW 3 OF THE LIST");
}

// Values kept for nodes a transient boundary array may turn on: several per
// node, each stopping only when the node's new IBOUND uses it, and a value
// that later input sets anew never stops.
class kept_values : public node_checks {
 protected:
  void SetUp() override {
    node_checks::SetUp();
    global_dimensions.NEQS = 6;
    PACKAGE_UNITS(TIB_ROW) = 30;
  }
  void TearDown() override {
    forget_values_until_used();
    PACKAGE_UNITS(TIB_ROW) = 0;
    node_checks::TearDown();
  }
  // The text of the stop when node 5 is given `ibound`, "" when none.
  static std::string stop_text(int ibound) {
    try {
      stop_on_value_of_node_turned_on(5, ibound, 2, read_position{"a.tib", 30, 3});
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
};

constexpr value_rule STORAGE{"SS", value_range::zero_or_more};
constexpr value_rule CONDUCTIVITY{"HK", value_range::zero_or_more};

TEST_F(kept_values, a_storage_waits_for_an_active_cell_and_a_conductivity_for_any_cell_turned_on) {
  const read_position storage_at{"a.sub", 60, 7}, conductivity_at{"a.tvm", 61, 3};
  keep_value_until_node_is_used("SUB", STORAGE, -1.0, 5, &storage_at, true);
  keep_value_until_node_is_used("TVM", CONDUCTIVITY, -5.0, 5, &conductivity_at);
  // Made prescribed-head: only the conductivity is used, though kept second.
  EXPECT_EQ(stop_text(-1),
            "TVM INPUT: HK OF NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -5.00000; IT MUST BE 0 OR MORE: THE TRANSIENT "
            "BOUNDARY ARRAY MAKES THE CELL PRESCRIBED-HEAD IN STRESS PERIOD 2 AT LINE 3 OF FILE \"a.tib\" (UNIT 30)");
  // Made active: the first kept of the two.
  EXPECT_NE(stop_text(1).find("SUB INPUT: SS OF NODE 5"), std::string::npos);
}

TEST_F(kept_values, a_value_set_anew_is_forgotten_and_the_node_s_other_values_stay) {
  keep_value_until_node_is_used("LPF", CONDUCTIVITY, -5.0, 5, nullptr);
  keep_stop_until_node_is_used("TVM", STORAGE, " TIMES THE CELL'S SIZE IS NO NUMBER", 5, nullptr, true);
  keep_value_until_node_is_used("TVM", CONDUCTIVITY, -7.0, 5, nullptr);
  forget_values_kept_for_node(5, "HK");
  // Both conductivities are gone; the storage's own text stays, for an
  // active cell only.
  EXPECT_EQ(stop_text(-1), "");
  EXPECT_EQ(stop_text(1).substr(0, 87),
            "TVM INPUT: SS OF NODE 5 (LAYER 1, ROW 2, COLUMN 2) TIMES THE CELL'S SIZE IS NO NUMBER: ");
  forget_values_kept_for_node(5, "SS");
  EXPECT_EQ(stop_text(1), "");
}

TEST_F(kept_values, nothing_is_kept_without_a_transient_boundary_array) {
  PACKAGE_UNITS(TIB_ROW) = 0;
  keep_value_until_node_is_used("LPF", CONDUCTIVITY, -5.0, 5, nullptr);
  EXPECT_EQ(stop_text(1), "");
}

}  // namespace
