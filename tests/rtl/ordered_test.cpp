#include "rtl/ordered.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Items 0..n-1 through the ring: each slot holds its item and the work's result. Uneven work makes
// slots finish out of order; the calling thread must still take them back in order. Item `bad`
// throws; everything before it comes back, and await rethrows at it.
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
    int next = 0;
    for (size_t filled = 0, done = 0;;) {
        while (next < n && ring.canFill(filled)) {
            ring.slot(filled).item = next++;
            ring.submit(filled++);
        }
        ring.startWorkers();
        if (done == filled) break;
        try {
            const Slot& s = ring.await(done);
            taken.push_back(s.result);
        } catch (const std::runtime_error&) {
            threw = true;
            break;
        }
        ring.release(done++);
    }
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
