#pragma once

// Runs the independent parts of a model build on several threads: the
// range [0, count) in contiguous blocks, one block per thread, the calling
// thread taking the first. Each index is handled exactly once and the work
// of an index never depends on the thread, so the build's result is the same
// for any thread count. The first exception thrown by a block is rethrown
// here after every thread has finished.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Below this many indices per thread, starting a thread costs more than it
// saves.
inline constexpr std::size_t smallest_parallel_block = 4096;

template <class Body>
void for_each_block(std::size_t threads, std::size_t count, Body&& body) {
  threads = std::max<std::size_t>(1, std::min(threads, count / smallest_parallel_block));
  if (threads == 1) {
    if (count > 0) body(std::size_t{0}, count);
    return;
  }
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto run = [&](std::size_t begin, std::size_t end) {
    try {
      body(begin, end);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  const std::size_t block = (count + threads - 1) / threads;
  // A block whose thread cannot be started runs on the calling thread: a
  // build (or a release, which runs in a destructor) must not end with
  // threads left unjoined.
  std::vector<std::size_t> inline_blocks;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t begin = std::min(count, t * block);
    const std::size_t end = std::min(count, begin + block);
    try {
      helpers.emplace_back(run, begin, end);
    } catch (const std::system_error&) {
      inline_blocks.push_back(begin);
    }
  }
  run(0, std::min(count, block));
  for (const std::size_t begin : inline_blocks) run(begin, std::min(count, begin + block));
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs task(0) to task(count - 1), each once, on up to `threads` threads
// that take the next task as they become free: for a few independent pieces
// of work of uneven size (the arrays of a model, each copied or filled by
// one thread). As with for_each_block, the work of a task never depends on
// the thread that runs it, and the first exception is rethrown after every
// thread has finished.
template <class Task>
void for_each_task(std::size_t threads, std::size_t count, Task&& task) {
  threads = std::max<std::size_t>(1, std::min(threads, count));
  std::atomic<std::size_t> next{0};
  // Each thread stands for one block of for_each_block: its "block" takes
  // tasks until none are left.
  for_each_block(threads, threads * smallest_parallel_block, [&](std::size_t, std::size_t) {
    for (std::size_t k = next++; k < count; k = next++) task(k);
  });
}
