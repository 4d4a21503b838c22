// The loader tests' program counts and fails allocations (release_test).
#include "support/instrumented_allocator.h"
