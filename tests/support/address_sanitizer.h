#pragma once

// Defined in a build with the address sanitizer, whose shadow memory takes
// an address space that a test must not limit.
#if defined(__SANITIZE_ADDRESS__)
#define KVTXI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVTXI_ADDRESS_SANITIZER 1
#endif
#endif
