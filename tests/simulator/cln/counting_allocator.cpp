// The global allocator of this test program counts requests (see
// instrumented_allocator.h); kept in its own file so that no test inlines it.
#include "support/instrumented_allocator.h"
