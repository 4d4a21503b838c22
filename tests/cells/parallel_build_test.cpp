#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cells/parallel_build.h"

namespace {

// Every task runs exactly once, whatever the thread count, including more
// threads than tasks and no tasks at all.
TEST(ParallelBuild, EachTaskRunsOnce) {
  for (const std::size_t threads : {1, 2, 4, 9}) {
    for (const std::size_t count : {0, 1, 3, 7, 40}) {
      std::vector<std::atomic<int>> runs(count);
      for_each_task(threads, count, [&](std::size_t k) { ++runs[k]; });
      for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << threads << " threads, task " << k;
    }
  }
}

// Tasks run side by side: two tasks that each wait for the other finish only
// when they run on two threads at once.
TEST(ParallelBuild, TasksRunSideBySide) {
  std::atomic<int> arrived{0};
  for_each_task(2, 2, [&](std::size_t) {
    ++arrived;
    while (arrived.load() < 2) std::this_thread::yield();
  });
  EXPECT_EQ(arrived.load(), 2);
}

// A task's exception reaches the caller after the other tasks have run.
TEST(ParallelBuild, TaskFailureIsRethrownAfterTheOthers) {
  std::atomic<int> done{0};
  EXPECT_THROW(for_each_task(3, 6,
                             [&](std::size_t k) {
                               if (k == 2) throw std::runtime_error("task 2");
                               ++done;
                             }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 5);
}

}  // namespace
