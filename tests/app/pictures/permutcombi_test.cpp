/*
 * Checks the lists of map combinations. PERMUTATIES returns every non-empty subset of the numbered
 * maps as codes such as g01-g03, writes them to combigroups.txt and leaves no combi.txt behind.
 * GENERATE_COMBINATIONS writes all subsets of one size to combi.txt, reading the globals
 * NCOUNTPOSITION and RCOUNTPOSITION and reporting busy through WAITCURSOR. writeCombinations
 * writes the same list on several threads, with a progress callback that can stop it.
 * CombinationWalker and combinationIndex map between positions in the list and combinations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/untPermutCombi.h"
#include "pictest.h"
#include "rtl/files.h"
#include "rtl/textio.h"

using namespace pictest;

namespace {

using CombiTest = PictureTest;

// Binomial coefficient by the multiplicative rule; each step divides exactly because its result is
// C(n-k+i, i). For example, choose(12, 2) goes to 11, then 11 * 12 / 2 = 66.
int64_t choose(int n, int k) {
    int64_t c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// Every line ends in CR LF, the last included, as in the file; an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

TEST_F(CombiTest, SmallListsInTheirOrder) {
    struct Case {
        int32_t maps;
        std::vector<std::string> codes;
    } const cases[] = {
        {0, {}},
        {1, {"g01"}},
        {2, {"g01", "g02", "g01-g02"}},
        {3, {"g01", "g02", "g03", "g01-g02", "g01-g03", "g02-g03", "g01-g02-g03"}},
    };
    // 0 maps must give an empty list and an empty file; the file is deleted after each case so the
    // next one starts without it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maps);
        EXPECT_EQ(untmain::PERMUTATIES(c.maps), c.codes);
        EXPECT_EQ(readBytes("combigroups.txt"), joined(c.codes));
        EXPECT_FALSE(rtl::fileExists("combi.txt"));
        rtl::deleteFile("combigroups.txt");
    }
}

// Twelve maps: two digits per map, every size in turn, lexicographic within a size.
TEST_F(CombiTest, TwelveMaps) {
    // Twelve maps have 2^12 - 1 = 4095 non-empty subsets.
    const auto list = untmain::PERMUTATIES(12);
    ASSERT_EQ(list.size(), 4095u);
    EXPECT_EQ(readBytes("combigroups.txt"), joined(list));
    // The 12 single maps come first, so position 9 holds g10 and the pairs start at position 12.
    EXPECT_EQ(list[9], "g10");
    EXPECT_EQ(list[11], "g12");
    EXPECT_EQ(list[12], "g01-g02");
    EXPECT_EQ(list.back(), "g01-g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12");
    const auto at = std::find(list.begin(), list.end(), "g09-g10-g11");
    ASSERT_NE(at, list.end());
    ASSERT_NE(at + 1, list.end());
    // Within a size the last member counts up first: g09-g10-g11 is followed by g09-g10-g12.
    EXPECT_EQ(*(at + 1), "g09-g10-g12");

    size_t first = 0;
    for (int k = 1; k <= 12; ++k) {
        // A code of k maps has k three-character parts and k - 1 dashes, so 4k - 1 characters: 11
        // for three maps.
        const size_t size = 4 * static_cast<size_t>(k) - 1;
        const size_t count = static_cast<size_t>(choose(12, k));
        ASSERT_LE(first + count, list.size());
        for (size_t i = first; i < first + count; ++i) {
            EXPECT_EQ(list[i].size(), size) << list[i];
            if (i > first) {
                EXPECT_LT(list[i - 1], list[i]);
            }
        }
        first += count;
    }
    EXPECT_EQ(first, list.size());
}

TEST_F(CombiTest, GeneratorRunsOfOneSize) {
    struct Case {
        int32_t n, r, rAfter;
        int64_t lines;
        const char* firstLine;
        const char* lastLine;
    } const cases[] = {
        {3, 5, 3, 1, "g01-g02-g03", "g01-g02-g03"},  // r larger than n: all n maps
        {21, 19, 19, 210, "g01-g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19",
         "g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20-g21"},
        {21, 20, 20, 21, "g01-g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20",
         "g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20-g21"},
        {21, 21, 21, 1, nullptr, nullptr},
        {30, 1, 1, 30, "g01", "g30"},
        {30, 2, 2, 435, "g01-g02", "g29-g30"},
    };
    // r above n is cut down to n, as the 3 choose 5 case shows through RCOUNTPOSITION afterwards;
    // 21 choose 19 gives 210 lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " choose " + std::to_string(c.r));
        std::vector<bool> cursor;
        untPermutCombi::WAITCURSOR = [&](bool busy) { cursor.push_back(busy); };
        untPermutCombi::NCOUNTPOSITION = c.n;
        untPermutCombi::RCOUNTPOSITION = c.r;
        untPermutCombi::GENERATE_COMBINATIONS();
        // The callback captures this iteration's local vector, so it is cleared before that vector
        // goes out of scope.
        untPermutCombi::WAITCURSOR = nullptr;

        EXPECT_EQ(untPermutCombi::RCOUNTPOSITION, c.rAfter);
        EXPECT_EQ(untPermutCombi::COUNT, c.lines);
        EXPECT_EQ(untPermutCombi::ACTUALCOUNT, c.lines);
        // Each run must make exactly one busy call and then one idle call.
        EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
        const auto lines = rtl::readAllLines("combi.txt");
        ASSERT_EQ(static_cast<int64_t>(lines.size()), c.lines);
        if (c.firstLine) {
            EXPECT_EQ(lines.front(), c.firstLine);
            EXPECT_EQ(lines.back(), c.lastLine);
        }
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
        EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
        EXPECT_EQ(readBytes("combi.txt").substr(readBytes("combi.txt").size() - 2), "\r\n");
    }
}

TEST(CombiCode, TwoDigitsPerMember) {
    const int32_t a[] = {1, 3, 7};
    const int32_t b[] = {10, 30, 99};
    // Each member is written as g and two digits, up to g99.
    EXPECT_EQ(untPermutCombi::combinationCode(a, 3), "g01-g03-g07");
    EXPECT_EQ(untPermutCombi::combinationCode(b, 3), "g10-g30-g99");
    EXPECT_EQ(untPermutCombi::combinationCode(b, 1), "g10");
}

}  // namespace

namespace {

// The list written in ranges on several threads: "combigroups.txt" byte for byte that of the
// generator, for 1 and 8 threads, with ranges that split a size (20 maps: 184 756 codes of 10
// maps), and no "combi.txt" left.
TEST_F(CombiTest, ListOnThreadsAsTheGenerator) {
    // The plain call gives the reference bytes. Each threaded run starts with the file deleted and
    // must reproduce those bytes exactly.
    for (int32_t maps : {0, 1, 3, 12, 20}) {
        SCOPED_TRACE(maps);
        ASSERT_EQ(untmain::writeCombinations(maps), untmain::combinationCount(maps));
        const std::string generated = readBytes("combigroups.txt");
        for (size_t threads : {size_t{1}, size_t{8}}) {
            SCOPED_TRACE(threads);
            rtl::deleteFile("combigroups.txt");
            int64_t last = 0;
            bool rising = true;
            // The callback returns true to go on, and each value it is given must exceed the one
            // before.
            ASSERT_EQ(untmain::writeCombinations(maps, threads, [&](int64_t done) {
                rising = rising && done > last;
                last = done;
                return true;
            }), untmain::combinationCount(maps));
            EXPECT_TRUE(readBytes("combigroups.txt") == generated);
            EXPECT_FALSE(rtl::fileExists("combi.txt"));
            EXPECT_TRUE(rising);
        }
        rtl::deleteFile("combigroups.txt");
    }
}

// A stop asked for while the list is written: no list, no work file, -1.
TEST_F(CombiTest, ListStoppedOnRequest) {
    for (size_t threads : {size_t{1}, size_t{8}}) {
        int asked = 0;
        // The callback returns false on its third call: the run must stop there, with no further
        // calls, and return -1.
        EXPECT_EQ(untmain::writeCombinations(20, threads, [&](int64_t) { return ++asked < 3; }), -1);
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(rtl::fileExists("combigroups.txt"));
        EXPECT_FALSE(rtl::fileExists("combi.txt"));
        EXPECT_TRUE(rtl::findFiles("", "*.tmp").empty());
    }
}

// Each combination's place in the list, and the walk from any place: as the list has them.
TEST_F(CombiTest, PlaceInTheListAndWalkFromIt) {
    for (int32_t maps : {1, 2, 5, 12}) {
        SCOPED_TRACE(maps);
        std::vector<uint32_t> list;
        untmain::CombinationWalker all(maps);
        // A walk from the start gives the full list, and combinationIndex must map each value back
        // to its position.
        for (uint32_t m; all.next(m);) list.push_back(m);
        ASSERT_EQ(static_cast<int64_t>(list.size()), untmain::combinationCount(maps));
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(untmain::combinationIndex(maps, list[i]), static_cast<int64_t>(i));
            untmain::CombinationWalker from(maps);
            // From every position the walk must match the following entries, up to 40 of them or
            // fewer where the list ends sooner, so k stops at the smaller of the two.
            from.startAt(static_cast<int64_t>(i));
            size_t k = i;
            for (uint32_t m; from.next(m) && k < i + 40; ++k) ASSERT_EQ(m, list[k]) << i;
            EXPECT_EQ(k, std::min(list.size(), i + 40));
        }
    }
}

}  // namespace
