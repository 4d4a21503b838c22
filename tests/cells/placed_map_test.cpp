// The sorted map over placed storage behind a cell's face flows and its
// links to the cells above and below: it must answer as the ordered tree
// map it replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cells/placed_list.h"

namespace {

using flat_map = placed_map<std::pair<int, double>, int>;

// The same scrambled sequence of inserts and erases on both containers
// leaves the same entries in the same (key) order, with the same answers to
// insert, erase, count and find on the way.
TEST(PlacedMap, AnswersAsAnOrderedMap) {
  flat_map flat;
  std::map<int, double> tree;
  struct op {
    bool erase;
    int key;
    double value;
  };
  const std::vector<op> ops = {{false, 5, 1.0},  {false, 2, 2.0}, {false, 9, 3.0},  {false, 5, 4.0},
                               {true, 2, 0.0},   {true, 7, 0.0},  {false, -3, 5.0}, {false, 7, 6.0},
                               {false, 0, 7.0},  {true, 9, 0.0},  {false, 2, 8.0},  {true, -3, 0.0}};
  for (const op& o : ops) {
    SCOPED_TRACE(testing::Message() << (o.erase ? "erase " : "insert ") << o.key);
    if (o.erase) {
      EXPECT_EQ(flat.erase(o.key), tree.erase(o.key));
    } else {
      // An insert keeps the value of a key that is there, as the tree's does.
      const auto made = flat.insert(o.key);
      if (made.second) made.first->second = o.value;
      const auto expected = tree.insert({o.key, o.value});
      EXPECT_EQ(made.second, expected.second);
      EXPECT_EQ(made.first->first, o.key);
      EXPECT_EQ(made.first->second, expected.first->second);
    }
    ASSERT_EQ(flat.size(), tree.size());
    EXPECT_TRUE(std::equal(flat.begin(), flat.end(), tree.begin(), tree.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
    for (int k = -4; k <= 10; ++k) {
      EXPECT_EQ(flat.count(k), tree.count(k)) << k;
      EXPECT_EQ(flat.find(k) == flat.end(), tree.find(k) == tree.end()) << k;
    }
  }
}

TEST(PlacedMap, IndexMakesZeroEntryAndAtThrowsForMissingKey) {
  flat_map flat;
  EXPECT_TRUE(flat.empty());
  EXPECT_EQ(flat[4], 0.0);
  flat[4] += 2.5;
  flat[1] = -1.0;
  EXPECT_EQ(flat.at(4), 2.5);
  EXPECT_EQ(flat.at(1), -1.0);
  EXPECT_EQ(flat.begin()->first, 1);
  EXPECT_THROW(flat.at(3), std::out_of_range);
  const auto& read_only = flat;
  EXPECT_THROW(read_only.at(3), std::out_of_range);
  flat.clear();
  EXPECT_TRUE(flat.empty());
}

}  // namespace
