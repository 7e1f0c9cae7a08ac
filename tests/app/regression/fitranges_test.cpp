#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/fitranges.h"
#include "core/untPermutCombi.h"

using untmain::FitRanges;

namespace {

// The ranges of the list for each kind of model set: they cover the list in order, the first
// model alone; no range walks more than kMost models or holds more work than kWork, save one fit
// alone that is more; a range ends early only before a fit that would pass kWork. maxFits: the
// most fits a range may hold, from the cheapest fit of the set (2^20 / (points x ((k + 2)^2 + 64))).
TEST(FitRanges, SmallRangesOfWholeFitsForAnyModels) {
    const struct Case {
        const char* what;
        int32_t maps, points;
        std::function<bool(uint32_t maps)> fitted;  // nullptr: all, with no screen
        int64_t maxFits;
    } cases[] = {
        {"every model fitted, 1000 points", 12, 1000, nullptr, 14},
        {"heavy fits in a stretch, 8190 points", 20, 8190, [](uint32_t m) { return __builtin_popcount(m) >= 15; }, 1},
        {"the screen leaves the models with maps 1..8", 20, 1000, [](uint32_t m) { return (m & 0x1FEu) == 0x1FEu; }, 6},
        {"light fits, 30 points", 16, 30, nullptr, 478},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t m = untmain::combinationCount(c.maps);
        std::vector<uint8_t> unfitted;
        std::vector<uint8_t> isFit(static_cast<size_t>(m));  // by place in the list
        untmain::CombinationWalker walk(c.maps);
        std::vector<uint32_t> order;
        for (uint32_t maps; walk.next(maps);) order.push_back(maps);
        ASSERT_EQ(static_cast<int64_t>(order.size()), m);
        if (c.fitted) unfitted.assign(static_cast<size_t>(m) + 1, 0);
        for (size_t i = 0; i < order.size(); ++i) {
            isFit[i] = !c.fitted || c.fitted(order[i]);
            if (c.fitted && !isFit[i]) unfitted[order[i] >> 1] = 1;
        }
        const FitRanges ranges(c.maps, c.points, unfitted, 3);
        EXPECT_EQ(ranges.count(), m);
        EXPECT_EQ(ranges.endOf(0), 1);
        int64_t most = 0;
        for (int64_t first = 1; first < m;) {
            const int64_t end = ranges.endOf(first);
            ASSERT_GT(end, first);
            ASSERT_LE(end, m);
            ASSERT_LE(end - first, FitRanges::kMost) << first;
            uint64_t work = 0;
            int64_t fits = 0;
            for (int64_t i = first; i < end; ++i) {
                const size_t at = static_cast<size_t>(i);
                EXPECT_EQ(ranges.unfitted(order[at]), !isFit[at]);
                if (!isFit[at]) continue;
                ++fits;
                work += FitRanges::fitWork(c.points, __builtin_popcount(order[at]));
            }
            if (fits > 1) {
                ASSERT_LE(work, FitRanges::kWork) << first;
            }
            if (end < m && end - first < FitRanges::kMost) {
                const size_t at = static_cast<size_t>(end);
                ASSERT_TRUE(isFit[at]) << end;
                ASSERT_GT(work + FitRanges::fitWork(c.points, __builtin_popcount(order[at])), FitRanges::kWork) << end;
            }
            most = std::max(most, fits);
            first = end;
        }
        EXPECT_LE(most, c.maxFits);
        EXPECT_GT(most, 0);
    }
}

}  // namespace
