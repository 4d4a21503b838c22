// The network tests' program counts allocations (cln_allocation_test).
#include "support/instrumented_allocator.h"
