#pragma once
// How step 3a's walk cuts the list of models into ranges for its threads. The calling thread
// takes the ranges back in order, shows the count and looks for a close between them, so no
// range may hold more than a few milliseconds of one core's work, whatever the models and the
// load; stretches the screen rules out go in ranges of many models.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace untmain {

class FitRanges {
public:
    static constexpr int64_t kMost = int64_t{1} << 16;  // models a range walks at most
    // The work a range holds at most, unless its one fit alone is more: some 5 ms of one core.
    static constexpr uint64_t kWork = uint64_t{1} << 20;

    // The work of fitting one model of k maps on n points and formatting its report, in units of
    // a few nanoseconds: the decomposition grows with the squared columns, the report with the rows.
    static uint64_t fitWork(int32_t points, int32_t k);

    // The list of maps 1..maps; points: the rows of the point table (each model uses at most
    // these); unfitted: per model (index maps >> 1), 1 when it takes no fit, empty when every
    // model is fitted. The work is counted on up to `threads` threads.
    FitRanges(int32_t maps, int32_t points, const std::vector<uint8_t>& unfitted, size_t threads);

    // Whether the model of these maps (bit k for map k) takes no fit.
    bool unfitted(uint32_t maps) const {
        return !bits_.empty() && (bits_[maps >> 7] >> ((maps >> 1) & 63) & 1);
    }
    // The end of the range that starts at first (0 <= first < the list's length): the first model
    // alone, so that its status shows at once; then as many models as keep within kWork and
    // kMost, and at least one fit.
    int64_t endOf(int64_t first) const;
    int64_t count() const { return m_; }

private:
    static constexpr int64_t kBlock = 64;
    int32_t maps_, points_;
    int64_t m_;
    std::vector<uint64_t> bits_;  // unfitted, as bits: looked up out of order
    std::vector<uint64_t> work_;  // per block of kBlock models of the list: the work of its fits
};

}  // namespace untmain
