// The test that a value a large diagonal held kept it through a solve.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "simulator/transport/held_values.h"

namespace {

// A relative 1e-6 of the held value; a held value of 0 (or one tiny beside
// the column) against 1e-6 of the largest magnitude at the active nodes.
TEST(held_value_check, kept_within_a_millionth_of_the_value_or_of_the_column) {
  const std::vector<double> column = {2.0, -4.0, 0.0, 1.0e9};
  const std::vector<int> codes = {1, -1, 1, 0};  // node 4 inactive: 1e9 does not count
  struct row {
    const char* title;
    double held, value;
    bool kept;
  };
  const row rows[] = {
      {"exactly", 2.0, 2.0, true},
      {"within a relative 1e-6", 2.0, 2.0 + 1.9e-6, true},
      {"beyond it, and beyond the column's 4e-6", 2.0, 2.0 + 4.1e-6, false},
      {"beyond the value's 2e-6 but within the column's 4e-6", 2.0, 2.0 + 3.9e-6, true},
      {"0 held, a value within 1e-6 of the column's 4", 0.0, 3.9e-6, true},
      {"0 held, beyond it", 0.0, -4.1e-6, false},
      {"a value swamped to nothing", 1.0, -4.0e-12, false},
      {"not a number", 1.0, std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    sim::held_value_check held(column, codes);
    EXPECT_EQ(held.kept(r.held, r.value), r.kept);
  }
}

// A prescribed value against its own size alone: beside a column of 1e30 a
// prescribed 1.0 that came out 6e6 was not held, though 6e6 is nothing
// beside the column. Only a prescribed 0 is measured against the column.
TEST(held_value_check, a_prescribed_value_is_held_to_a_millionth_of_itself) {
  const std::vector<double> column = {6.0e6, 2.5e25, 1.0e30};
  const std::vector<int> codes = {-1, 1, 1};
  struct row {
    const char* title;
    double held, value;
    bool kept;
  };
  const row rows[] = {
      {"exactly", 1.0, 1.0, true},
      {"within a relative 1e-6", 1.0, 1.0 + 0.9e-6, true},
      {"beyond it", 1.0, 1.0 + 1.1e-6, false},
      {"swamped by concentrations 25 orders above it", 1.0, 6.0e6, false},
      {"a negative value, within", -2.0, -2.0 - 1.9e-6, true},
      {"0 held, against the column's 1e30", 0.0, 9.0e23, true},
      {"0 held, beyond even that", 0.0, 1.1e24, false},
      {"not a number", 1.0, std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    sim::held_value_check held(column, codes);
    EXPECT_EQ(held.kept_prescribed(r.held, r.value), r.kept);
  }
  // The general test measures the swamped value against the column.
  sim::held_value_check held(column, codes);
  EXPECT_TRUE(held.kept(1.0, 6.0e6));
}

// Without codes every node counts.
TEST(held_value_check, without_codes_every_node_counts) {
  const std::vector<double> column = {0.0, 1.0e3};
  sim::held_value_check held(column, {});
  EXPECT_TRUE(held.kept(0.0, 9.0e-4));
  EXPECT_FALSE(held.kept(0.0, 1.1e-3));
}

}  // namespace
