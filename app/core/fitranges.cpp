/*
 * Splits the model list into blocks of 64 models in the walker's order and, on several threads,
 * records the summed fit work of the models in each block that take a fit. Threads take chunks of
 * 1024 blocks, and each chunk starts its own walker, so chunks write disjoint entries of work_.
 * endOf then grows a range from its start by taking whole blocks while their recorded work stays
 * within kWork and kMost. Where a block does not fit whole, it steps through that block model by
 * model.
 */
#include "core/fitranges.h"

#include <algorithm>

#include "core/untPermutCombi.h"
#include "rtl/ordered.h"

namespace untmain {

// Example: 100 points and k 3 give 5 columns, so 100 * (25 + 64) = 8900 units; points below 1
// count as 1 and a negative k as 0.
uint64_t FitRanges::fitWork(int32_t points, int32_t k) {
    const auto n = static_cast<uint64_t>(std::max(points, 1));
    const auto cols = static_cast<uint64_t>(std::max(k, 0)) + 2;  // the constant and the target
    return n * (cols * cols + 64);
}

FitRanges::FitRanges(int32_t maps, int32_t points, const std::vector<uint8_t>& unfitted, size_t threads)
    : maps_(maps), points_(points), m_(combinationCount(maps)) {
    bits_.assign((unfitted.size() + 63) / 64, 0);
    for (size_t i = 0; i < unfitted.size(); ++i) bits_[i >> 6] |= static_cast<uint64_t>(unfitted[i] != 0) << (i & 63);
    work_.assign(static_cast<size_t>((m_ + kBlock - 1) / kBlock), 0);
    constexpr size_t kChunk = 1024;  // blocks
    rtl::forEachIndex(std::max<size_t>(threads, 1), (work_.size() + kChunk - 1) / kChunk, [&](size_t c) {
        CombinationWalker walk(maps_);
        walk.startAt(static_cast<int64_t>(c * kChunk) * kBlock);
        uint32_t set;
        for (size_t b = c * kChunk; b < std::min(work_.size(), (c + 1) * kChunk); ++b) {
            uint64_t w = 0;
            for (int64_t i = 0; i < kBlock && walk.next(set); ++i)
                if (!this->unfitted(set)) w += fitWork(points_, __builtin_popcount(set));
            work_[b] = w;
        }
    });
}

int64_t FitRanges::endOf(int64_t first) const {
    if (first == 0) return std::min<int64_t>(m_, 1);
    const int64_t most = std::min(m_, first + kMost);
    int64_t end = first;
    uint64_t work = 0;
    while (end < most) {
        const int64_t b = end / kBlock, blockEnd = (b + 1) * kBlock;
        // A block goes in whole only when end sits on its first model, the block ends within most
        // and its work keeps the total within kWork.
        if (end == b * kBlock && blockEnd <= most && work + work_[static_cast<size_t>(b)] <= kWork) {
            work += work_[static_cast<size_t>(b)];
            end = blockEnd;
            continue;
        }
        // the block does not go in whole: model by model up to the first fit that does not
        CombinationWalker walk(maps_);
        walk.startAt(end);
        uint32_t set;
        for (const int64_t stop = std::min(most, blockEnd); end < stop && walk.next(set); ++end) {
            if (unfitted(set)) continue;
            const uint64_t w = fitWork(points_, __builtin_popcount(set));
            // The work > 0 test lets a range's first fit in even when that fit alone is over
            // kWork, so every range ends past its start.
            if (work > 0 && work + w > kWork) return end;
            work += w;
        }
    }
    return end;
}

}  // namespace untmain
