/*
 * Checks that a ThreadAffinity binds to the first thread that asks, that a copy or Detach lets
 * another thread bind, and that without NALO_THREAD_CHECKS two threads both pass.
 */
#include "core/threadaffinity.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef NALO_THREAD_CHECKS

namespace {

bool OnBoundThreadFromAnotherThread(const ThreadAffinity& checker)
{
    bool result = true;
    std::thread other([&] { result = checker.OnBoundThread(); });
    // The join makes the other thread's write to result visible before it is read.
    other.join();
    return result;
}

}  // namespace

TEST(ThreadAffinityTest, BindsToTheFirstThreadThatAsks)
{
    ThreadAffinity checker;
    EXPECT_TRUE(checker.OnBoundThread());
    EXPECT_TRUE(checker.OnBoundThread()) << "the same thread again";
    EXPECT_FALSE(OnBoundThreadFromAnotherThread(checker));

    ThreadAffinity copy(checker);
    EXPECT_TRUE(OnBoundThreadFromAnotherThread(copy)) << "a copy binds anew";
    EXPECT_FALSE(copy.OnBoundThread());

    checker.Detach();
    EXPECT_TRUE(OnBoundThreadFromAnotherThread(checker)) << "after Detach the next thread binds";
    EXPECT_FALSE(checker.OnBoundThread());
}

TEST(ThreadAffinityDeathTest, CheckAbortsOnAnotherThread)
{
    // Runs the child as a fresh process instead of a bare fork, since the statement starts a
    // thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ThreadAffinity checker;
    // Binds the checker here; otherwise the thread below would ask first, bind it and not abort.
    NALO_CHECK_THREAD(checker);
    EXPECT_DEATH(
        {
            std::thread other([&] { NALO_CHECK_THREAD(checker); });
            other.join();
        },
        "used from thread");
}

#else

TEST(ThreadAffinityTest, IsNothingWithoutTheChecks)
{
    ThreadAffinity checker;
    std::thread other([&] { EXPECT_TRUE(checker.OnBoundThread()); });
    other.join();
    EXPECT_TRUE(checker.OnBoundThread());
}

#endif
