// FPI_TEST_UNDER_SANITIZER is defined when AddressSanitizer or
// ThreadSanitizer is compiled in (gcc says so with a macro, clang through
// __has_feature): their runtimes reserve terabytes of address space, and
// make the program many times slower, so tests that limit the address space
// or take many seconds leave themselves out then.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FPI_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FPI_TEST_UNDER_SANITIZER 1
#endif
#endif
