// Marks for the thread checker (ThreadSanitizer) where one thread hands
// objects to another through a channel the checker cannot see, such as
// Qt's event queue, whose locks live in an uninstrumented library: the
// sender releases a token after it has built what it hands over, the
// receiver acquires the same token before it touches it.  Without the
// checker both are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NALO_HANDOFF_MARKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NALO_HANDOFF_MARKS 1
#endif
#endif

#ifdef NALO_HANDOFF_MARKS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

inline void HandOffRelease([[maybe_unused]] const void* token)
{
#ifdef NALO_HANDOFF_MARKS
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void HandOffAcquire([[maybe_unused]] const void* token)
{
#ifdef NALO_HANDOFF_MARKS
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace platform
