#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cells/R-Tree/RTreeTemplate/RTree.h"

namespace {

using tree_type = RTree<int, double, 2, double, 8, 4>;

void insert_box(tree_type& tree, double x0, double y0, double x1, double y1, int id) {
  const double lo[2] = {x0, y0};
  const double hi[2] = {x1, y1};
  tree.insert(lo, hi, id);
}

std::vector<int> hits(const tree_type& tree, double x0, double y0, double x1, double y1) {
  const double lo[2] = {x0, y0};
  const double hi[2] = {x1, y1};
  std::vector<int> found;
  const int count = tree.search(lo, hi, rtree_collect_hit, &found);
  EXPECT_EQ(count, static_cast<int>(found.size()));
  return found;
}

bool stop_at_once(int, void* context) {
  ++*static_cast<int*>(context);
  return false;
}

TEST(RTree, EmptyTreeFindsNothing) {
  const tree_type tree;
  const double p[2] = {0, 0};
  int calls = 0;
  EXPECT_EQ(tree.search(p, p, stop_at_once, &calls), 0);
  EXPECT_EQ(calls, 0);
}

TEST(RTree, BordersAndCornersOverlap) {
  tree_type tree;
  insert_box(tree, 0, 0, 1, 1, 10);
  insert_box(tree, 1, 0, 2, 1, 11);
  insert_box(tree, 1, 1, 2, 2, 12);
  insert_box(tree, 5, 5, 6, 6, 13);
  struct Case {
    double x0, y0, x1, y1;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, 0.5, {10}},       // a point inside
      {1, 0.5, 1, 0.5, {10, 11}},       // a point on a shared side
      {1, 1, 1, 1, {10, 11, 12}},       // a point on a shared corner
      {2, 2, 3, 3, {12}},               // a box touching only at a corner
      {-1, -1, -0.001, 3, {}},          // beside every box
      {6, 6, 6, 6, {13}},               // the far corner of a box
      {-10, -10, 10, 10, {10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    std::vector<int> found = hits(tree, c.x0, c.y0, c.x1, c.y1);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
  }
}

TEST(RTree, StoppingCallbackCountsTheLastEntry) {
  tree_type tree;
  for (int i = 0; i < 20; ++i) insert_box(tree, 0, 0, 1, 1, i);
  const double p[2] = {0.5, 0.5};
  int calls = 0;
  EXPECT_EQ(tree.search(p, p, stop_at_once, &calls), 1);
  EXPECT_EQ(calls, 1);
}

TEST(RTree, DuplicatesAreAllKept) {
  tree_type tree;
  for (int i = 0; i < 12; ++i) insert_box(tree, 3, 3, 4, 4, i % 6);  // every id twice
  std::vector<int> found = hits(tree, 3.5, 3.5, 3.5, 3.5);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
}

TEST(RTree, NinthInsertionSplitsTheLeafByClusters) {
  // Even ids in a cluster near x = 0, odd ids near x = 100, inserted in turn.
  tree_type tree;
  for (int id = 0; id < 9; ++id) {
    const double x = (id % 2 == 0) ? id / 2 : 100 + id / 2;
    insert_box(tree, x, 0, x + 0.5, 0.5, id);
  }
  const tree_type::Node* root = *tree.root_slot();
  ASSERT_EQ(root->m_level, 1);
  ASSERT_EQ(root->m_count, 2);
  EXPECT_EQ(root->m_branch[0].m_child->m_count, 5);
  EXPECT_EQ(root->m_branch[1].m_child->m_count, 4);
  EXPECT_EQ(root->m_branch[0].m_child->m_level, 0);
  // The seeds are ids 0 and 7 (the pair wasting most); id 0's cluster refills
  // the old leaf, which stays the root's first branch: slot order, depth first.
  EXPECT_EQ(hits(tree, -1, -1, 200, 1), (std::vector<int>{0, 2, 4, 6, 8, 1, 3, 5, 7}));
  EXPECT_EQ(root->m_branch[0].m_rect.m_min[0], 0);
  EXPECT_EQ(root->m_branch[0].m_rect.m_max[0], 4.5);
  EXPECT_EQ(root->m_branch[1].m_rect.m_min[0], 100);
}

struct box {
  double lo[2], hi[2];
  int id;
};

bool overlaps(const box& a, const double lo[2], const double hi[2]) {
  for (int d = 0; d < 2; ++d)
    if (a.lo[d] > hi[d] || lo[d] > a.hi[d]) return false;
  return true;
}

void check_against_brute_force(const tree_type& tree, const std::vector<box>& boxes, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> where(-5.0, 105.0), size(0.0, 8.0);
  for (int q = 0; q < 300; ++q) {
    double lo[2], hi[2];
    for (int d = 0; d < 2; ++d) {
      lo[d] = where(rng);
      hi[d] = lo[d] + (q % 3 == 0 ? 0.0 : size(rng));  // a third are point queries
    }
    std::vector<int> expected;
    for (const box& b : boxes)
      if (overlaps(b, lo, hi)) expected.push_back(b.id);
    std::vector<int> found;
    const int count = tree.search(lo, hi, rtree_collect_hit, &found);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "query " << q;
    ASSERT_EQ(count, static_cast<int>(expected.size()));
  }
}

TEST(RTree, AgreesWithBruteForceBeforeAndAfterRemovals) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> where(0.0, 100.0), size(0.0, 3.0);
  std::vector<box> boxes;
  tree_type tree;
  for (int id = 0; id < 4000; ++id) {
    box b;
    for (int d = 0; d < 2; ++d) {
      b.lo[d] = where(rng);
      b.hi[d] = b.lo[d] + size(rng);
    }
    b.id = id;
    boxes.push_back(b);
    tree.insert(b.lo, b.hi, b.id);
  }
  check_against_brute_force(tree, boxes, rng);

  // Remove a random two thirds, then check again; removing twice fails.
  std::shuffle(boxes.begin(), boxes.end(), rng);
  const std::size_t keep = boxes.size() / 3;
  for (std::size_t k = keep; k < boxes.size(); ++k)
    ASSERT_TRUE(tree.remove(boxes[k].lo, boxes[k].hi, boxes[k].id)) << boxes[k].id;
  EXPECT_FALSE(tree.remove(boxes.back().lo, boxes.back().hi, boxes.back().id));
  boxes.resize(keep);
  check_against_brute_force(tree, boxes, rng);

  // Fill again and empty completely.
  for (const box& b : boxes) ASSERT_TRUE(tree.remove(b.lo, b.hi, b.id));
  EXPECT_TRUE(hits(tree, -1e9, -1e9, 1e9, 1e9).empty());
  EXPECT_EQ((*tree.root_slot())->m_level, 0);
}

// The cells' boxes of an irregular grid (corners moved at random, so that
// neighbouring boxes overlap), queried at random points and small boxes: a
// tree whose nodes come from reserved room, one whose room runs out half-way
// and one without any give the same hits in the same order, and those are
// the boxes a linear scan finds. The same holds after removals (whose freed
// nodes the reserved trees take again) and new insertions.
TEST(RTree, ReservedRoomKeepsTheHitsAndTheirOrder) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> jitter(-0.45, 0.45);
  constexpr int rows = 60, cols = 70;
  std::vector<double> corner_x((rows + 1) * (cols + 1)), corner_y(corner_x.size());
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= cols; ++j) {
      corner_x[static_cast<std::size_t>(i * (cols + 1) + j)] = j + jitter(rng);
      corner_y[static_cast<std::size_t>(i * (cols + 1) + j)] = rows - i + jitter(rng);
    }
  std::vector<box> boxes;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      box b{{1e9, 1e9}, {-1e9, -1e9}, i * cols + j};
      for (const int c : {i * (cols + 1) + j, i * (cols + 1) + j + 1, (i + 1) * (cols + 1) + j,
                          (i + 1) * (cols + 1) + j + 1}) {
        const double x = corner_x[static_cast<std::size_t>(c)], y = corner_y[static_cast<std::size_t>(c)];
        b.lo[0] = std::min(b.lo[0], x);
        b.hi[0] = std::max(b.hi[0], x);
        b.lo[1] = std::min(b.lo[1], y);
        b.hi[1] = std::max(b.hi[1], y);
      }
      boxes.push_back(b);
    }
  tree_type plain, reserved, short_of_room;
  reserved.reserve(boxes.size());
  short_of_room.reserve(boxes.size() / 2);
  for (tree_type* tree : {&plain, &reserved, &short_of_room})
    for (const box& b : boxes) tree->insert(b.lo, b.hi, b.id);

  std::uniform_real_distribution<double> where_x(-1.0, cols + 1.0), where_y(-1.0, rows + 1.0), size(0.0, 2.0);
  const auto compare = [&](const std::vector<box>& stored) {
    for (int q = 0; q < 2000; ++q) {
      double lo[2] = {where_x(rng), where_y(rng)};
      double hi[2] = {lo[0], lo[1]};
      if (q % 4 == 3) {
        hi[0] += size(rng);
        hi[1] += size(rng);
      }
      std::vector<int> expected;
      for (const box& b : stored)
        if (overlaps(b, lo, hi)) expected.push_back(b.id);
      std::vector<int> found[3];
      plain.search(lo, hi, rtree_collect_hit, &found[0]);
      reserved.search(lo, hi, rtree_collect_hit, &found[1]);
      short_of_room.search(lo, hi, rtree_collect_hit, &found[2]);
      ASSERT_EQ(found[1], found[0]) << "query " << q;
      ASSERT_EQ(found[2], found[0]) << "query " << q;
      std::sort(expected.begin(), expected.end());
      std::sort(found[0].begin(), found[0].end());
      ASSERT_EQ(found[0], expected) << "query " << q;
    }
  };
  compare(boxes);

  std::vector<box> kept;
  std::vector<box> removed;
  for (const box& b : boxes) (b.id % 3 == 0 ? removed : kept).push_back(b);
  for (const box& b : removed)
    for (tree_type* tree : {&plain, &reserved, &short_of_room}) ASSERT_TRUE(tree->remove(b.lo, b.hi, b.id));
  compare(kept);
  for (box b : removed) {
    b.id += rows * cols;
    for (tree_type* tree : {&plain, &reserved, &short_of_room}) tree->insert(b.lo, b.hi, b.id);
    kept.push_back(b);
  }
  compare(kept);
}

TEST(RTree, SearchWithACallable) {
  tree_type tree;
  for (int i = 0; i < 50; ++i) insert_box(tree, i, i, i + 1, i + 1, i);
  const double lo[2] = {10, 10}, hi[2] = {12, 12};
  int sum = 0;
  EXPECT_EQ(tree.search(lo, hi, [&sum](int id) {
    sum += id;
    return true;
  }), 4);
  EXPECT_EQ(sum, 9 + 10 + 11 + 12);
}

}  // namespace
