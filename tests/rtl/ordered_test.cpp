#include "rtl/ordered.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Items 0..n-1 through the ring, driven by runInOrder: each slot holds its item and the work's
// result. Uneven work makes slots finish out of order; the calling thread must still take them
// back in order. Item `bad` throws; everything before it comes back, and the run rethrows at it.
std::vector<int> through(size_t workers, int n, int bad, bool& threw) {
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
            [&](const Slot& s) { taken.push_back(s.result); });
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
    }
}

}  // namespace
