// Running out of memory inside the clipper or the R-tree must surface as std::bad_alloc, the
// program's memory-exhaustion path, and never end the process quietly. The
// global allocator of this test program can be told to fail the n-th request
// (support/instrumented_allocator.h).

#include <gtest/gtest.h>

#include <algorithm>

#include "cells/geometry.h"
#include "support/instrumented_allocator.h"

namespace {

TEST(ClipperMemory, EveryFailedAllocationThrowsBadAlloc) {
  // A U crossed by a bar: two pieces, so every stage of the clipper allocates.
  std::vector<point> u;
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}})
    u.emplace_back(x, y);
  std::vector<point*> ring;
  for (point& p : u) ring.push_back(&p);
  const polygon subject(ring);
  point s1(-1, 2), s2(4, 2), s3(4, 2.5), s4(-1, 2.5);
  const polygon bar(&s1, &s2, &s3, &s4);

  int failures = 0;
  for (long n = 0;; ++n) {
    bool threw = false;
    fail_countdown = n;
    try {
      const std::unique_ptr<polygon> piece = subject.intersect(bar);
      fail_countdown = -1;
      ASSERT_NE(piece, nullptr);
      EXPECT_DOUBLE_EQ(piece->area, 0.5);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    fail_countdown = -1;
    if (!threw) break;  // every allocation of the call has been failed once
    ++failures;
  }
  EXPECT_GT(failures, 10);
}

}  // namespace

#include "cells/R-Tree/RTreeTemplate/RTree.h"

namespace {

TEST(RTreeMemory, FailedInsertionLeavesTheTreeWhole) {
  RTree<int, double, 2, double, 8, 4> tree;
  int stored = 0;
  int failures = 0;
  for (int id = 0; id < 3000; ++id) {
    const double lo[2] = {static_cast<double>(id % 60), static_cast<double>(id / 60)};
    const double hi[2] = {lo[0] + 0.5, lo[1] + 0.5};
    fail_countdown = id % 3;  // fails whenever the insertion needs a node
    try {
      tree.insert(lo, hi, id);
      fail_countdown = -1;
      ++stored;
    } catch (const std::bad_alloc&) {
      fail_countdown = -1;
      ++failures;
      tree.insert(lo, hi, id);  // the same insertion succeeds afterwards
      ++stored;
    }
    const double all_lo[2] = {-1, -1}, all_hi[2] = {100, 100};
    if (id % 97 == 0) {
      ASSERT_EQ(tree.search(all_lo, all_hi, nullptr, nullptr), stored);
    }
  }
  const double all_lo[2] = {-1, -1}, all_hi[2] = {100, 100};
  std::vector<int> found;
  EXPECT_EQ(tree.search(all_lo, all_hi, rtree_collect_hit, &found), 3000);
  std::sort(found.begin(), found.end());
  for (int id = 0; id < 3000; ++id) ASSERT_EQ(found[static_cast<std::size_t>(id)], id);
  EXPECT_GT(failures, 100);
}

}  // namespace

namespace {

TEST(LookupMemory, ContainmentAndSearchAllocateNothing) {
  std::vector<point> outline;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.5}, {3.5, 4.0}, {0.5, 3.0}, {0.0, 0.0}}) outline.emplace_back(x, y);
  std::vector<point*> ring;
  for (point& p : outline) ring.push_back(&p);
  const polygon cell(ring);
  RTree<int, double, 2, double, 8, 4> tree;
  for (int id = 0; id < 500; ++id) {
    const double lo[2] = {static_cast<double>(id % 25), static_cast<double>(id / 25)};
    const double hi[2] = {lo[0] + 1, lo[1] + 1};
    tree.insert(lo, hi, id);
  }
  int inside = 0, found = 0;
  fail_countdown = 0;  // any allocation now throws
  auto lookups = [&] {
    for (int k = 0; k < 100; ++k) {
      inside += cell.contains(0.04 * k, 0.03 * k) ? 1 : 0;
      const double at[2] = {0.2 * k, 0.15 * k};
      found += tree.search(at, at, [](int) { return true; });
      found += tree.search(at, at, nullptr, nullptr);
    }
  };
  EXPECT_NO_THROW(lookups());
  fail_countdown = -1;
  EXPECT_GT(inside, 0);
  EXPECT_GT(found, 0);
}

}  // namespace
