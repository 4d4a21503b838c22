#pragma once

// Replaces the global allocator of one test program so that its tests can
// count the requests made on the calling thread and make the n-th one fail.
// Include this in exactly one source file of the program; other files of the
// same program reach the two counters through instrumented_allocator_state.h.

#include <cstdlib>
#include <new>

#include "instrumented_allocator_state.h"

thread_local long allocation_count = 0;
thread_local long fail_countdown = -1;

[[gnu::noinline]] void set_fail_countdown(long n) { fail_countdown = n; }

void* operator new(std::size_t size) {
  ++allocation_count;
  if (fail_countdown == 0) throw std::bad_alloc();
  if (fail_countdown > 0) --fail_countdown;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Every delete form releases through this one function. It is kept out of
// line: inlined into a caller, the compiler would see free() applied to what
// `new` returned and warn of a mismatch that the replacement set rules out.
[[gnu::noinline]] void instrumented_release(void* p) noexcept { std::free(p); }

void operator delete(void* p) noexcept { instrumented_release(p); }
void operator delete(void* p, std::size_t) noexcept { instrumented_release(p); }
// The nothrow and array forms go through the replacement above as well: a
// sanitizer that brings its own nothrow allocator would otherwise hand out
// blocks that the replaced delete frees with free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { instrumented_release(p); }
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete[](void* p) noexcept { instrumented_release(p); }
void operator delete[](void* p, std::size_t) noexcept { instrumented_release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { instrumented_release(p); }
