#pragma once

// The counters of the replaced global allocator (instrumented_allocator.h):
// allocation_count counts the requests made on the calling thread;
// fail_countdown set to n fails the n-th next request on that thread (0 the
// next one, -1, the start value, never). Set it back to -1 before any
// assertion, which may allocate itself.
extern thread_local long allocation_count;
extern thread_local long fail_countdown;
