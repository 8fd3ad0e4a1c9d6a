// Whether the tests run under the thread checker (ThreadSanitizer, the
// tsan preset).  Its runtime keeps a thread of its own that wakes about ten
// times a second, so tests that count the process's wake-ups to prove that
// idle threads sleep cannot tell under it.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NALO_TEST_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NALO_TEST_THREAD_CHECKER 1
#endif
#endif

constexpr bool kUnderThreadChecker =
#ifdef NALO_TEST_THREAD_CHECKER
    true;
#else
    false;
#endif
