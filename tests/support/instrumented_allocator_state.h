#pragma once

// The counters of the replaced global allocator (instrumented_allocator.h):
// allocation_count counts the requests made on the calling thread;
// fail_countdown set to n fails the n-th next request on that thread (0 the
// next one, -1, the start value, never). Set it back to -1 before any
// assertion, which may allocate itself.
extern thread_local long allocation_count;
extern thread_local long fail_countdown;

// Sets fail_countdown through a call into the file that defines it. Other
// files should set it this way: they reach the variable through the
// initial-exec thread-local model, and under -fsanitize=undefined GCC tests
// that address for null with the flags of an addition that the linker's
// thread-local relaxation turns into an lea, which sets no flags, so the
// test can report a store to a null pointer that never happens.
void set_fail_countdown(long n);
