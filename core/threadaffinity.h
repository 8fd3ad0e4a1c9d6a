// A debug check that an object is used by one thread only.
//
// The checker binds to the first thread that asks and from then on reports
// every other thread as wrong. NALO_CHECK_THREAD(checker) aborts the program
// with the place and both threads when it is called from another thread; it
// is compiled in where NALO_THREAD_CHECKS is defined (the test and dev
// presets) and is nothing at all otherwise. Detach lets the next thread that
// asks bind again (an object handed over to a new owner, a thread started
// anew).
#pragma once

#ifdef NALO_THREAD_CHECKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#endif

class ThreadAffinity {
public:
    ThreadAffinity() = default;
    // A copy belongs to nobody yet; an assignment keeps the binding.
    ThreadAffinity(const ThreadAffinity&) { }
    ThreadAffinity& operator=(const ThreadAffinity&) { return *this; }

#ifdef NALO_THREAD_CHECKS
    // True on the bound thread; the first thread that asks becomes bound.
    bool OnBoundThread() const
    {
        const std::size_t self = Self();
        std::size_t expected = 0;
        if (m_bound.compare_exchange_strong(expected, self))
            return true;
        return expected == self;
    }
    void Detach() { m_bound.store(0); }

    void Check(const char* what, const char* file, int line) const
    {
        if (OnBoundThread())
            return;
        std::fprintf(stderr, "%s:%d: %s used from thread %zx, bound to thread %zx\n", file, line, what, Self(),
                     m_bound.load());
        std::fflush(stderr);
        std::abort();
    }

private:
    static std::size_t Self()
    {
        std::size_t id = std::hash<std::thread::id>{}(std::this_thread::get_id());
        return id == 0 ? 1 : id;  // 0 means "not bound"
    }
    mutable std::atomic<std::size_t> m_bound{0};
#else
    bool OnBoundThread() const { return true; }
    void Detach() { }
#endif
};

#ifdef NALO_THREAD_CHECKS
#define NALO_CHECK_THREAD(checker) (checker).Check(#checker, __FILE__, __LINE__)
#else
#define NALO_CHECK_THREAD(checker) ((void)0)
#endif
