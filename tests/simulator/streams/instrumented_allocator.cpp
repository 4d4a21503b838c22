// The counting allocator for this test program (see sfr_allocation_test.cpp).
#include "support/instrumented_allocator.h"
