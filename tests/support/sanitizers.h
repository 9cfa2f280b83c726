// Which sanitizer a test program was built with, for the few tests that
// cannot run under one.
#ifndef TEST_SANITIZERS_H
#define TEST_SANITIZERS_H

// A sanitizer that replaces the allocator reserves shadow memory up front,
// so an address-space cap fails it before the code under test allocates.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define TEST_ALLOCATOR_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
	|| __has_feature(memory_sanitizer) || __has_feature(hwaddress_sanitizer)
#define TEST_ALLOCATOR_REPLACED 1
#endif
#endif

#endif
