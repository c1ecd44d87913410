// FPI_TEST_UNDER_SANITIZER is defined when AddressSanitizer is compiled in
// (gcc says so with a macro, clang through __has_feature): tests of many
// seconds, or that limit the address space, leave themselves out then.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FPI_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FPI_TEST_UNDER_SANITIZER 1
#endif
#endif
