// The XML block pool, built into this test without AddressSanitizer (which
// turns the pool off): trees built on one thread and freed on another give
// their memory back to the pool, so repeated loads keep its size flat.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/xml.h"
#include "core/xml_pool.h"
#include "tests/support/watchdog.h"

namespace {

// About half a megabyte of project-shaped text.
std::string HalfMegabyte()
{
    std::string text = "<R>";
    for (int i = 0; text.size() < 512 * 1024; ++i)
        text += "<E k=\"" + std::to_string(i) + "\"><V _=\"a value &amp; more\"/><W _=\"x\"/></E>";
    return text + "</R>";
}

struct Case {
    const char* name;
    bool freedElsewhere;  // a second thread frees each tree
};

class XmlPoolRounds : public ::testing::TestWithParam<Case> { };

TEST_P(XmlPoolRounds, TwentyLoadsKeepThePoolFlat)
{
    ASSERT_TRUE(XmlPoolGetStats().enabled);
    TestWatchdog dog("twenty parse rounds");
    const std::string text = HalfMegabyte();
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<xmlistream> handed;  // a parsed tree waiting to be freed
    bool done = false;

    // The builder parses a tree once the previous one is gone; the freer
    // (or the builder itself) deletes it.
    std::thread freer;
    if (GetParam().freedElsewhere)
        freer = std::thread([&] {
            std::unique_lock<std::mutex> g(lock);
            for (;;) {
                changed.wait(g, [&] { return handed || done; });
                if (!handed)
                    return;
                handed.reset();
                changed.notify_all();
            }
        });
    size_t afterFirst = 0;
    size_t afterSecond = 0;
    std::thread builder([&] {
        for (int round = 0; round < 20; ++round) {
            auto doc = std::make_unique<xmlistream>(text);
            ASSERT_EQ(doc->GetValue("/R/E/V/_"), "a value & more");
            std::unique_lock<std::mutex> g(lock);
            if (GetParam().freedElsewhere) {
                handed = std::move(doc);
                changed.notify_all();
                changed.wait(g, [&] { return !handed; });
            }
            doc.reset();
            if (round == 0)
                afterFirst = XmlPoolGetStats().peakBytes;
            if (round == 1)
                afterSecond = XmlPoolGetStats().peakBytes;
        }
    });
    builder.join();
    {
        std::lock_guard<std::mutex> g(lock);
        done = true;
        changed.notify_all();
    }
    if (freer.joinable())
        freer.join();

    XmlPoolStats stats = XmlPoolGetStats();
    ASSERT_GT(afterFirst, 0u);
    // The second load may still find the first one's last slabs held by the
    // builder; after that, every load reuses what the one before gave back.
    EXPECT_LE(afterSecond, 2 * afterFirst);
    // (A quarter of one load's size allows for where the slabs in use happen to end.)
    EXPECT_LE(stats.peakBytes, afterSecond + afterFirst / 4) << "the pool grew after the second load";
    // Both threads have ended: everything is empty and goes back to the system.
    EXPECT_EQ(stats.cachedBytes, stats.slabBytes);
    XmlPoolRelease();
    EXPECT_EQ(XmlPoolGetStats().slabBytes, 0u);
    XmlPoolResetPeak();
}

INSTANTIATE_TEST_SUITE_P(Threads, XmlPoolRounds,
                         ::testing::Values(Case{"SameThread", false}, Case{"OtherThread", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlPool, BlocksComeInAddressOrderAndEmptySlabsServeAnyThread)
{
    ASSERT_TRUE(XmlPoolGetStats().enabled);
    TestWatchdog dog("slab reuse");
    XmlPoolRelease();
    XmlPoolResetPeak();
    void* blocks[1000];
    std::thread maker([&] {
        for (void*& b : blocks)
            b = XmlPoolAllocate(48);
    });
    maker.join();
    // Cut one after the other from one slab while it lasts.
    int ascending = 0;
    for (int i = 1; i < 1000; ++i)
        ascending += static_cast<char*>(blocks[i]) == static_cast<char*>(blocks[i - 1]) + 48;
    EXPECT_EQ(ascending, 999);
    // The maker has ended, but its slab is not empty while one block lives.
    size_t held = XmlPoolGetStats().slabBytes;
    EXPECT_GT(held, 0u);
    for (int i = 0; i < 999; ++i)
        XmlPoolFree(blocks[i], 48);
    EXPECT_EQ(XmlPoolGetStats().cachedBytes, 0u);
    XmlPoolFree(blocks[999], 48);
    EXPECT_EQ(XmlPoolGetStats().cachedBytes, held);
    // Another thread and another block size take the same slab again.
    std::thread taker([&] { XmlPoolFree(XmlPoolAllocate(100), 100); });
    taker.join();
    EXPECT_EQ(XmlPoolGetStats().slabBytes, held);
    XmlPoolRelease();
    EXPECT_EQ(XmlPoolGetStats().slabBytes, 0u);
}

TEST(XmlPool, ATreeFreedOnALivingThreadLeavesNoSlabPinned)
{
    // Frees inside a tree's deletion are counted in batches; once the
    // deletion ends every slab of the tree must be empty again, though this
    // thread goes on living.
    ASSERT_TRUE(XmlPoolGetStats().enabled);
    TestWatchdog dog("tree freed on a living thread");
    XmlPoolRelease();
    const std::string text = HalfMegabyte();
    std::unique_ptr<xmlistream> doc;
    std::thread builder([&] { doc = std::make_unique<xmlistream>(text); });
    builder.join();
    ASSERT_GT(XmlPoolGetStats().slabBytes, 0u);
    doc.reset();
    XmlPoolStats stats = XmlPoolGetStats();
    EXPECT_EQ(stats.cachedBytes, stats.slabBytes);
    XmlPoolRelease();
}

}  // namespace
