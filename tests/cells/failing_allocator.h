#pragma once

// The global allocator of the cells test program (memory_test.cpp) fails the
// n-th request made on the calling thread after this is set to n: 0 fails the
// next one, -1 (the start value) never fails. Set it back to -1 before any
// assertion, which may allocate itself.
extern thread_local long fail_countdown;
