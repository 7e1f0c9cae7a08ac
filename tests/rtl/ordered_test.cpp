#include "rtl/ordered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Items 0..n-1 through the ring, driven by runInOrder: each slot holds its item and the work's
// result. Uneven work makes slots finish out of order; the calling thread must still take them
// back in order. Item `bad` throws; everything before it comes back, and the run rethrows at it.
// stopAt >= 0: take ends the run after taking that item.
std::vector<int> through(size_t workers, int n, int bad, bool& threw, int stopAt = -1) {
    struct Slot {
        int item = 0, result = 0;
    };
    rtl::OrderedRing<Slot> ring(workers, 3, [bad](Slot& s, size_t) {
        if (s.item == bad) throw std::runtime_error("bad item");
        if (s.item % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        s.result = s.item * s.item;
    });
    std::vector<int> taken;
    threw = false;
    int next = 0, ends = 0;
    try {
        rtl::runInOrder(
            ring,
            [&](Slot& s) {
                if (next == n) {
                    ++ends;
                    return false;
                }
                s.item = next++;
                return true;
            },
            [&](const Slot& s) {
                taken.push_back(s.result);
                return s.item != stopAt;
            });
    } catch (const std::runtime_error&) {
        threw = true;
    }
    EXPECT_LE(ends, 1);  // the end of the work is not asked for again
    return taken;
}

TEST(OrderedRing, TakesSlotsBackInOrderAndRethrowsAtTheFailedOne) {
    for (const size_t workers : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        bool threw = false;
        const std::vector<int> all = through(workers, 40, -1, threw);
        EXPECT_FALSE(threw);
        ASSERT_EQ(all.size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(all[static_cast<size_t>(i)], i * i);

        const std::vector<int> cut = through(workers, 40, 17, threw);
        EXPECT_TRUE(threw);
        ASSERT_EQ(cut.size(), 17u);
        for (int i = 0; i < 17; ++i) EXPECT_EQ(cut[static_cast<size_t>(i)], i * i);

        // take ends the run: nothing after its item is taken, and the ring winds down cleanly
        const std::vector<int> stopped = through(workers, 40, -1, threw, 9);
        EXPECT_FALSE(threw);
        ASSERT_EQ(stopped.size(), 10u);
        EXPECT_EQ(stopped.back(), 81);
    }
}

// Every index once, on any number of threads; the first failure is passed on after all threads
// have ended, and no index is started once it is known.
TEST(ForEachIndex, EveryIndexOnceAndTheFailurePassedOn) {
    for (const size_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        std::vector<int> seen(1000, 0);
        rtl::forEachIndex(threads, seen.size(), [&](size_t i) { seen[i] += 1; });
        for (int v : seen) ASSERT_EQ(v, 1);
        rtl::forEachIndex(threads, 0, [&](size_t) { FAIL(); });

        std::atomic<int> after{0};
        EXPECT_THROW(rtl::forEachIndex(threads, 100000,
                                       [&](size_t i) {
                                           if (i == 10) throw std::runtime_error("bad index");
                                           if (i > 5000) ++after;
                                       }),
                     std::runtime_error);
        EXPECT_LT(after.load(), 95000);
    }
}

}  // namespace
