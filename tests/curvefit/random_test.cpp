#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "curvefit/umedian.h"
#include "curvefit/uqsort.h"
#include "curvefit/urandom.h"
#include "curvefit/uranmt.h"
#include "curvefit/uranmwc.h"
#include "curvefit/uranuvag.h"
#include "curvefit/utypes.h"
#include "rtl/files.h"
#include "rtl/random.h"
#include "tests/support/arrays.h"

using namespace utypes;

namespace {

TVector vec(std::initializer_list<double> v) { return testsupport::vectorOf<TVector>(v); }

std::vector<double> slice(const TVector& v, int32_t lb, int32_t ub) {
    std::vector<double> r;
    for (int32_t i = lb; i <= ub; ++i) r.push_back(v[i]);
    return r;
}

class GeneratorTest : public ::testing::Test {
protected:
    void TearDown() override {
        urandom::GRNG = urandom::RNG_MWC;
        rtl::setTickSource(nullptr);
    }
};

}  // namespace

TEST_F(GeneratorTest, MersenneTwisterPublishedSequence) {
    // Published MT19937 outputs for seed 5489 (the 10000th is the C++ standard's check value).
    const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u,
                              4161255391u, 3922919429u, 949333985u,  2715962298u, 1323567403u};
    uranmt::INITMT(5489);
    for (uint32_t want : first) EXPECT_EQ(static_cast<uint32_t>(uranmt::IRANMT()), want);
    for (int n = 11; n < 10000; ++n) uranmt::IRANMT();
    EXPECT_EQ(uranmt::IRANMT(), static_cast<int32_t>(4123659995u));  // same bits, signed

    // Never seeded: the first draw seeds with 5489.
    uranmt::MTI = 625;
    EXPECT_EQ(static_cast<uint32_t>(uranmt::IRANMT()), 3499211612u);

    // Other seeds, negative ones included, against the standard library's MT19937.
    for (int32_t seed : {0, 1, -1, 19650218, -2147483647 - 1}) {
        std::mt19937 ref(static_cast<uint32_t>(seed));
        urandom::GRNG = urandom::RNG_MT;
        urandom::INITGEN(seed);
        for (int n = 0; n < 1500; ++n) ASSERT_EQ(static_cast<uint32_t>(urandom::IRANGEN()), ref()) << seed;
    }
}

TEST_F(GeneratorTest, MultiplyWithCarry) {
    // Seed 0x00010001: both lanes 1; worked by hand from 18000 and 30903 with 16-bit carries.
    uranmwc::INITMWC(0x00010001);
    EXPECT_EQ(uranmwc::IRANMWC(), 1179678903);  // 18000 << 16 | 30903
    EXPECT_EQ(uranmwc::IRANMWC(), -654306607);  // 55552 << 16 | 4817, upper bit set
    EXPECT_EQ(uranmwc::C1, 4943);
    EXPECT_EQ(uranmwc::C2, 14572);

    // Zero lanes stay zero: seed 0, a seed below 65536, a seed with zero low half.
    struct Case {
        int32_t seed;
        uint32_t zeroMask;
    };
    for (const Case& c : {Case{0, 0xFFFFFFFFu}, Case{65535, 0xFFFF0000u}, Case{0x7FFF0000, 0x0000FFFFu},
                          Case{-65536, 0x0000FFFFu}}) {
        uranmwc::INITMWC(c.seed);
        uint32_t seen = 0;
        for (int n = 0; n < 2000; ++n) seen |= static_cast<uint32_t>(uranmwc::IRANMWC());
        EXPECT_EQ(seen & c.zeroMask, 0u) << c.seed;
        EXPECT_EQ(seen | c.zeroMask, 0xFFFFFFFFu) << c.seed;  // the other lane does run
    }
}

TEST_F(GeneratorTest, UvagKeyAndDraw) {
    // Key "1": TOT steps by 49; S[0] ends as the 46 that step 46 moved into S[255] and step 255
    // swapped back into S[0].
    uranuvag::INITUVAG(1);
    EXPECT_EQ(uranuvag::SINDEX, 46);
    EXPECT_EQ(uranuvag::RNDINT, 0);
    // Only swaps: the table still holds 0..255 and 0..3.
    std::vector<uint8_t> all(uranuvag::S.begin(), uranuvag::S.end()), want;
    for (int i = 0; i < 256; ++i) want.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(i));
    std::sort(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want);

    uranuvag::INITUVAGBYSTRING("-12");
    auto Sk = uranuvag::S;
    uranuvag::INITUVAG(-12);
    EXPECT_EQ(uranuvag::S, Sk);

    // A draw reads the little-endian word at S[k], adds RNDINT, writes it back and adds RNDINT again.
    uranuvag::S.fill(0);
    uranuvag::S[1] = 10;
    uranuvag::S[10] = 0x78;
    uranuvag::S[11] = 0x56;
    uranuvag::S[12] = 0x34;
    uranuvag::S[13] = 0x12;
    uranuvag::SINDEX = 0;
    uranuvag::RNDINT = 5;
    EXPECT_EQ(uranuvag::IRANUVAG(), 0x12345682);
    EXPECT_EQ(uranuvag::S[10], 0x7D);
    EXPECT_EQ(uranuvag::S[13], 0x12);
    // SINDEX wraps from 255 to 0; the sum wraps modulo 2^32.
    uranuvag::S.fill(0);
    uranuvag::SINDEX = 255;
    uranuvag::RNDINT = static_cast<int32_t>(0xC0000000u);
    EXPECT_EQ(uranuvag::IRANUVAG(), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(uranuvag::SINDEX, 0);
    EXPECT_EQ(uranuvag::S[3], 0xC0);
}

TEST_F(GeneratorTest, UniformRealNeverHitsTheEnds) {
    // UVAG state crafted so that the draw is the extreme integer wanted.
    urandom::GRNG = urandom::RNG_UVAG;
    uranuvag::S.fill(0);
    uranuvag::SINDEX = 0;
    uranuvag::RNDINT = 0x40000000;  // 0 + 2.RNDINT = -2^31
    EXPECT_EQ(urandom::RANGEN3(), 0.5 / 4294967296.0);
    uranuvag::S.fill(0);
    uranuvag::S[1] = 4;
    uranuvag::S[4] = uranuvag::S[5] = uranuvag::S[6] = 0xFF;
    uranuvag::S[7] = 0x7F;
    uranuvag::SINDEX = 0;
    uranuvag::RNDINT = 0;
    EXPECT_EQ(urandom::RANGEN3(), 1.0 - 0.5 / 4294967296.0);

    // The default generator is the multiply-with-carry one.
    urandom::GRNG = urandom::RNG_MWC;
    urandom::INITGEN(0x00010001);
    EXPECT_EQ(urandom::RANGEN3(), (1179678903.0 + 2147483648.5) / 4294967296.0);
}

TEST_F(GeneratorTest, ClockSeedAvoidsDeadLanes) {
    // A tick whose first run-time number gives a seed below 65536 (upper lane 0).
    uint32_t tick = 0;
    for (;; ++tick) {
        std::mt19937 g(tick);
        if (g() / 4294967296.0 * 1e8 < 65536.0) break;
    }
    rtl::setTickSource([tick] { return tick; });
    urandom::INITGENFROMTICK();
    EXPECT_NE(uranmwc::X1, 0);
    EXPECT_NE(uranmwc::X2, 0);
    uint32_t seen = 0;
    for (int n = 0; n < 100; ++n) seen |= static_cast<uint32_t>(urandom::IRANGEN());
    EXPECT_NE(seen & 0xFFFF0000u, 0u);

    // An ordinary tick seeds with Trunc(u.1e8) as it is; the run-time generator was re-seeded.
    rtl::setTickSource([] { return 777u; });
    urandom::INITGENFROMTICK();
    std::mt19937 g(777u);
    const int32_t seed = static_cast<int32_t>(g() / 4294967296.0 * 1e8);
    EXPECT_EQ(uranmwc::X1, seed >> 16);
    EXPECT_EQ(uranmwc::X2, seed & 0xFFFF);
    EXPECT_EQ(rtl::randomU32(), g());
}

TEST(Median, OddEvenAndTies) {
    struct Case {
        std::vector<double> x;
        int32_t lb;
        double median;
    };
    const Case cases[] = {
        {{7}, 0, 7},
        {{9, 4}, 0, 6.5},
        {{3, 1, 2}, 0, 2},
        {{2, 2, 1, 3}, 0, 2},
        {{5, 5, 5, 1, 1}, 0, 5},
        {{-99, 4, 1, 3, 2}, 1, 2.5},      // slice 1..4
        {{-99, -99, 8, 6, 7}, 2, 7},      // slice 2..4
    };
    for (const Case& c : cases) {
        TVector x;
        DIMVECTOR(x, static_cast<int32_t>(c.x.size()) - 1);
        for (size_t i = 0; i < c.x.size(); ++i) x[static_cast<int32_t>(i)] = c.x[i];
        const int32_t ub = x.Ub();
        EXPECT_EQ(umedian::MEDIAN(x, c.lb, ub, false), c.median);
        std::vector<double> want(c.x.begin() + c.lb, c.x.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(slice(x, c.lb, ub), want);  // left sorted
        for (int32_t i = 0; i < c.lb; ++i) EXPECT_EQ(x[i], -99.0);
    }
    // Told it is sorted, it takes the middle as it stands.
    TVector x = vec({3, 1, 2});
    EXPECT_EQ(umedian::MEDIAN(x, 0, 2, true), 1.0);
    EXPECT_EQ(slice(x, 0, 2), (std::vector<double>{3, 1, 2}));
}

TEST(Qsort, OrdersAndSlices) {
    const std::vector<std::vector<double>> cases = {
        {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {2, 2, 2, 2}, {3, 1, 3, 1, 3, 1, 2},
        {0.5, -0.0, 0.0, -1e300, 1e300}, {42},
    };
    for (const auto& c : cases) {
        TVector x;
        DIMVECTOR(x, static_cast<int32_t>(c.size()) - 1);
        for (size_t i = 0; i < c.size(); ++i) x[static_cast<int32_t>(i)] = c[i];
        uqsort::QSORT(x, 0, x.Ub());
        auto want = c;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(slice(x, 0, x.Ub()), want);
    }
    // Longer random input, only the slice 10..989 moves.
    std::mt19937 g(7);
    TVector x;
    DIMVECTOR(x, 999);
    for (int32_t i = 0; i <= 999; ++i) x[i] = static_cast<double>(g() % 50);
    const std::vector<double> before = slice(x, 0, 999);
    uqsort::QSORT(x, 10, 989);
    std::vector<double> want(before.begin() + 10, before.begin() + 990);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(slice(x, 10, 989), want);
    EXPECT_EQ(slice(x, 0, 9), std::vector<double>(before.begin(), before.begin() + 10));
    EXPECT_EQ(slice(x, 990, 999), std::vector<double>(before.begin() + 990, before.end()));
    // An empty slice touches nothing.
    uqsort::QSORT(x, 5, 4);
    EXPECT_EQ(x[4], before[4]);
}
