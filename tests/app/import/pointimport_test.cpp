/*
 * Tests the point-file import from raw lines to prepared values. guessSeparator proposes a
 * separator, checkSplitEntries checks the user's top-line and column entries, and splitLine and
 * splitPointLines cut lines into X, Y and target cells. tooManyPoints counts data rows before the
 * split, preparePoints converts the table to numbers and forms the logit transform of the target,
 * and closePointImport writes the result files. Checks and preparation return a message string,
 * where an empty string means accepted.
 */
#include "core/pointimport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../testutil.h"
#include "rtl/error.h"

using namespace untmain;

namespace {

// Drops status text and progress, so splitPointLines and closePointImport run with no window to
// report to.
struct NoStatus : ui::Status {
    void status(const std::string&) override {}
    void progress(int) override {}
};

// The cases show the rule: the last line holding more than one value decides the separator; a
// later single-value line keeps that guess, and with no such line there is no guess. Signs and
// exponents inside numbers are not taken as separators.
TEST(SeparatorGuess, LastLineWithARestWins) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::optional<char> sep;
    } const cases[] = {
        {"comma, header of names, exponents", {"Xcoord,Ycoord,Clay", "1.5E+03,-2.0e-1,+3"}, ','},
        {"blanks, several between values", {"x y z", "  1.0    2.0   3"}, ' '},
        {"tab", {"1\t2\t3"}, '\t'},
        {"semicolon header only counts when last", {"X;Y;Z", "1 2 3"}, ' '},
        {"quoted numbers give the quote mark", {"\"1\";\"2\";\"3\""}, '"'},
        {"one value per line: no guess", {"1", "2.5", "-3E2"}, std::nullopt},
        {"empty file: no guess", {}, std::nullopt},
        {"a later line without a rest keeps the guess", {"1;2;3", "4"}, ';'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SCOPED_TRACE puts each case's description into any failure message.
        EXPECT_EQ(guessSeparator(c.lines), c.sep);
    }
}

// cols gives the 1-based field numbers for X, Y and the target. A number past the last field, even
// 2000000000, leaves its cell empty.
TEST(Split, FieldsBetweenSeparators) {
    const std::array<int32_t, 3> xyz = {1, 2, 3};
    struct Case {
        const char* what;
        std::string line, sep;
        std::array<int32_t, 3> cols;
        std::array<std::string, 3> cells;
        bool blank;
    } const cases[] = {
        {"plain", "1;2;3", ";", xyz, {"1", "2", "3"}, false},
        {"trailing separator appends nothing", "1;2;3;", ";", xyz, {"1", "2", "3"}, false},
        {"separator then blanks: one more field", "1;2; ", ";", {1, 2, 4}, {"1", "2", ""}, false},
        {"blank runs count once", "1    2  3", " ", xyz, {"1", "2", "3"}, false},
        {"leading blanks give an empty first field", "  1 2 3", " ", xyz, {"", "1", "2"}, false},
        {"columns in any order, beyond ignored", "a;b;c;d;e", ";", {5, 1, 3}, {"e", "a", "c"}, false},
        {"fewer fields leave cells empty", "1;2", ";", xyz, {"1", "2", ""}, false},
        {"several-character separator", "1::2::3", "::", xyz, {"1", "2", "3"}, false},
        {"empty line", "", ";", xyz, {"", "", ""}, true},
        {"blanks only", "   ", ";", xyz, {"   ", "", ""}, true},
        {"empty separator fills nothing", "1;2;3", "", xyz, {"", "", ""}, false},
        {"huge column number", "1;2;3", ";", {1, 2, 2000000000}, {"1", "2", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // blank marks a line that is empty or holds only blanks; such a line still fills cells as
        // the two last cases show.
        const PointRow r = splitLine(c.line, c.sep, c.cols);
        EXPECT_EQ(r.cells, c.cells);
        EXPECT_EQ(r.blank, c.blank);
    }
}

TEST(Split, EntriesChecked) {
    struct Case {
        SplitEntries e;
        const char* message;
    } const cases[] = {
        {{";", "1", "1", "2", "3"}, ""},
        {{";", " 0 ", "3", "1", "2"}, ""},
        {{";", "one", "1", "2", "3"}, "Enter numbers to indicate columns of top lines !"},
        {{";", "1", "1", "2.0", "3"}, "Enter numbers to indicate columns of top lines !"},
        {{";", "1", "1", "2", ""}, "Enter numbers to indicate columns of top lines !"},
        {{";", "1", "1", "2", "99999999999"}, "Enter numbers to indicate columns of top lines !"},
        {{";", "1", "0", "2", "3"}, "Columns are counted from 1 and top lines from 0 !"},
        {{";", "-1", "1", "2", "3"}, "Columns are counted from 1 and top lines from 0 !"},
    };
    for (const auto& c : cases) {
        int32_t h = -5;
        std::array<int32_t, 3> cols{};
        // Blanks around numbers are allowed. A column must be a whole number of at least 1 that
        // fits 32 bits, and top lines must be at least 0.
        EXPECT_EQ(checkSplitEntries(c.e, h, cols), c.message) << c.e.header << " " << c.e.colY;
    }
    int32_t h = 0;
    std::array<int32_t, 3> cols{};
    // On success the outputs receive the top lines and the X, Y and target columns, here 2 and 3,
    // 1, 2.
    ASSERT_EQ(checkSplitEntries({" ", "2", "3", "1", "2"}, h, cols), "");
    EXPECT_EQ(h, 2);
    EXPECT_EQ(cols, (std::array<int32_t, 3>{3, 1, 2}));
}

// Splits at ";" with columns 1, 2 and 3 and one top line by default.
PointTable table(const std::vector<std::string>& lines, int32_t header = 1) {
    NoStatus st;
    return splitPointLines(lines, ";", header, {1, 2, 3}, st);
}

TEST(Prepare, RefusalsNameTheRow) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int32_t header;
        std::string message;
    } const cases[] = {
        {"no rows below the top lines", {"X;Y;Z"}, 1, "The point file holds no data below its top lines !"},
        {"only blank rows", {"X;Y;Z", "", "  "}, 1, "The point file holds no data below its top lines !"},
        {"more top lines than lines", {"1;2;3"}, 4, "The point file holds no data below its top lines !"},
        {"text in the target", {"X;Y;Z", "1;2;3", "1;2;abc"}, 1,
         "Line 3 of the point file: the value of the target variable (\"abc\") is not a number !"},
        {"missing column", {"X;Y;Z", "1;2"}, 1,
         "Line 2 of the point file: the value of the target variable (\"\") is not a number !"},
        {"header taken as data", {"X;Y;Z", "1;2;3"}, 0, "Line 1 of the point file: the value of X (\"X\") is not a number !"},
        {"comma decimal", {"X;Y;Z", "1,5;2;3"}, 1, "Line 2 of the point file: the value of X (\"1,5\") is not a number !"},
        {"beyond 32 bits", {"X;Y;Z", "1;1e39;3"}, 1, "Line 2 of the point file: the value of Y (\"1e39\") is not a number !"},
        {"exponent beyond 64 bits", {"X;Y;Z", "12e9223372036854775807;2;3"}, 1,
         "Line 2 of the point file: the value of X (\"12e9223372036854775807\") is not a number !"},
        {"negative exponent beyond 64 bits", {"X;Y;Z", "1;2;12e-9223372036854775807"}, 1,
         "Line 2 of the point file: the value of the target variable (\"12e-9223372036854775807\") is not a number !"},
        {"long cell quoted short", {"X;Y;Z", "1;2;" + std::string(100000, '7') + "x"}, 1,
         "Line 2 of the point file: the value of the target variable (\"" + std::string(200, '7') +
             "...\") is not a number !"},
        {"all targets equal", {"X;Y;Z", "1;2;5", "3;4;5"}, 1,
         "The logit transform cannot be formed: the target values are all equal, all missing (-999) or too close together."},
        {"all targets missing", {"X;Y;Z", "1;2;-999"}, 1,
         "The logit transform cannot be formed: the target values are all equal, all missing (-999) or too close together."},
        {"span lost in 32 bits", {"X;Y;Z", "1;2;100000000", "3;4;100000008"}, 1,
         "The logit transform cannot be formed: the target values are all equal, all missing (-999) or too close together."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreparedPoints p;
        EXPECT_EQ(preparePoints(table(c.lines, c.header), p), c.message);
    }
    PreparedPoints p;
    // A table that was never split reports the missing top-line entry first.
    EXPECT_EQ(preparePoints(PointTable{}, p), "Enter a number for the top lines !");  // no split
}

TEST(Prepare, TooManyRows) {
    std::vector<std::string> lines = {"X;Y;Z"};
    // Targets cycle through 0 to 6, so they differ and the logit can be formed.
    for (int i = 0; i < MAXNODATA; ++i) lines.push_back(std::to_string(i) + ";1;" + std::to_string(i % 7));
    PreparedPoints p;
    EXPECT_EQ(preparePoints(table(lines), p), "");
    EXPECT_EQ(p.rows.size(), static_cast<size_t>(MAXNODATA));
    lines.push_back("1;1;1");
    // One more row than MAXNODATA is refused, and the message gives the row count.
    EXPECT_EQ(preparePoints(table(lines), p), "More than 10000 points in the point file (10001 data rows). Reduce to 10000");
}

// The rows are counted before the split: the lines after the top lines that hold more than blanks.
TEST(SplitRefusal, TooManyRowsCountedFirst) {
    // Every line after the top lines that holds more than blanks or control characters is counted
    // as a row, even ";;".
    auto many = [](int rows) {
        return "More than 10000 points in the point file p.csv (" + std::to_string(rows) + " data rows). Reduce to 10000";
    };
    std::vector<std::string> lines = {"X;Y;Z"};
    for (int i = 0; i < MAXNODATA; ++i) lines.push_back("1;2;3");
    EXPECT_EQ(tooManyPoints(lines, 1, "p.csv"), "");
    EXPECT_EQ(tooManyPoints(lines, 0, "p.csv"), many(10001));  // the names line is a row too
    lines.push_back(" \t");
    lines.push_back("");
    EXPECT_EQ(tooManyPoints(lines, 1, "p.csv"), "");
    lines.push_back("\x01");  // a control character is not a value
    EXPECT_EQ(tooManyPoints(lines, 1, "p.csv"), "");
    lines.push_back(";;");
    EXPECT_EQ(tooManyPoints(lines, 1, "p.csv"), many(10001));
    // With two top lines the first data row becomes a top line, so 10000 rows remain and pass.
    EXPECT_EQ(tooManyPoints(lines, 2, "p.csv"), "");
    for (int i = 0; i < 5000; ++i) lines.push_back("1;2;3");
    EXPECT_EQ(tooManyPoints(lines, 1, "p.csv"), many(15001));  // every row counted, not the first past the limit
    EXPECT_EQ(tooManyPoints(lines, 1000000, "p.csv"), "");  // top lines beyond the file
    // An empty list with a negative top-line count gives no message.
    EXPECT_EQ(tooManyPoints({}, -1, "p.csv"), "");
}

// The range starts from the first value, not from +-999999, and leaves -999 out.
TEST(Prepare, LogitRange) {
    struct Case {
        std::vector<std::string> lines;
        float trueMin, trueMax;
    } const cases[] = {
        {{"h", "0;0;2000000", "0;0;3000000"}, 2000000.0f, 3000000.0f},
        {{"h", "0;0;-2000000", "0;0;-1500000"}, -2000000.0f, -1500000.0f},
        {{"h", "0;0;-999", "0;0;0.25", "0;0;-999", "0;0;0.75"}, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        PreparedPoints p;
        ASSERT_EQ(preparePoints(table(c.lines), p), "");
        EXPECT_EQ(p.trueMinZ, c.trueMin);
        EXPECT_EQ(p.trueMaxZ, c.trueMax);
        // minZ and maxZ lie strictly outside the observed range, so p stays between 0 and 1 and
        // every present target has a finite logit.
        EXPECT_LT(p.minZ, p.trueMinZ);
        EXPECT_GT(p.maxZ, p.trueMaxZ);
        for (size_t j = 0; j < p.z.size(); ++j) {
            // Missing targets (-999) keep MISSINGVALUE in the logit column instead of being
            // transformed.
            if (p.z[j] == MISSINGVALUE) {
                EXPECT_EQ(p.logit[j], MISSINGVALUE);
            } else {
                EXPECT_TRUE(std::isfinite(p.logit[j]));
            }
        }
    }
    // Symmetric values give symmetric logits: 0.25 and 0.75 are -l and +l within the widening.
    PreparedPoints p;
    ASSERT_EQ(preparePoints(table({"h", "0;0;0.25", "0;0;0.5", "0;0;0.75"}), p), "");
    // 0.5 lies midway between the widened ends, so its logit is 0.
    EXPECT_NEAR(p.logit[0], -p.logit[2], 1e-3);
    EXPECT_NEAR(p.logit[1], 0.0f, 1e-3);
    // With a widening of 0.0001 of the span, minZ is 0.24995 and 0.75 maps to p of about 0.9999, a
    // logit near ln(9999), about 9.21.
    EXPECT_NEAR(p.logit[2], std::log(1.0 / 0.0001) , 0.01);  // p = 1 - about 1e-4
}

// Exact values from an independent emulation: the spans high - low and high - MINZ in 32 bits,
// their products with 0.0001 and the sums in 64 bits, p and p / (1 - p) in 32 bits. The first case
// tells a 64-bit or an all-32-bit lowered minimum apart; the second one a widening of the maximum
// measured from the observed minimum instead of the lowered one.
TEST(Prepare, LogitRangeIn32Bits) {
    struct Case {
        std::vector<std::string> lines;
        float trueMin, trueMax, minZ, maxZ;
        std::vector<float> logit;
    } const cases[] = {
        {{"h", "0;0;712.5542602539062", "0;0;7289379", "0;0;3000000", "0;0;-999"},
         0x1.6446f2p+9f, 0x1.bce88cp+22f, -0x1.04ff8cp+4f, 0x1.bcf3f0p+22f,
         {-0x1.26bbeep+3f, 0x1.26b8eep+3f, -0x1.6e4764p-2f, -999.0f}},
        {{"h", "0;0;-75664.75", "0;0;-6.811066627502441", "0;0;-20000"},
         -0x1.2790c0p+16f, -0x1.b3e884p+2f, -0x1.279850p+16f, 0x1.82ceb8p-1f,
         {-0x1.26bf7ep+3f, 0x1.26b8eep+3f, 0x1.06120ap+0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        PreparedPoints p;
        // The hex float values are compared exactly, so any change to the order or width of the
        // arithmetic makes this test fail.
        ASSERT_EQ(preparePoints(table(c.lines), p), "");
        EXPECT_EQ(p.trueMinZ, c.trueMin);
        EXPECT_EQ(p.trueMaxZ, c.trueMax);
        EXPECT_EQ(p.minZ, c.minZ);
        // In the second case maxZ ends above zero: the span from the lowered minimum, about 75666,
        // times 0.0001 adds about 7.57 to -6.81.
        EXPECT_EQ(p.maxZ, c.maxZ);
        // The whole logit vector is compared, including -999 kept for the missing target in the
        // first case.
        EXPECT_EQ(p.logit, c.logit);
    }
}

// Closing the import again where one of its files cannot be written (a folder at its temporary
// name, as a full disk would stop it): that file keeps the earlier run's bytes, whole.
TEST(Close, FailedWriteKeepsTheEarlierFile) {
    apptest::GuiApp::ensure();
    // Each of the four output files is blocked on its own in a fresh WorkDir, so one failure
    // cannot hide another.
    for (const char* name : {XYZFILENAME, LOGITXYZFILENAME, DATACPDFFILENAME, LOGITDATACPDFFILENAME}) {
        SCOPED_TRACE(name);
        apptest::WorkDir wd;
        NoStatus st;
        State s;
        const PointTable first = table({"X;Y;Z", "1;2;3", "4;5;6", "7;8;10"});
        PreparedPoints p;
        ASSERT_EQ(preparePoints(first, p), "");
        // The first close writes every file from the three-row table and gives the bytes to
        // compare against.
        closePointImport(s, p, st);
        const std::string before = apptest::readBytes(name);

        const PointTable second = table({"X;Y;Z", "10;20;30", "40;50;60", "70;80;100", "1;1;1"});
        ASSERT_EQ(preparePoints(second, p), "");
        // A folder at the temporary name stops only that file's write.
        std::filesystem::create_directory(std::string(name) + ".tmp");
        EXPECT_THROW(closePointImport(s, p, st), rtl::RunError);
        // The failed file still holds the first run's bytes, so the output reaches the final name
        // only after a complete write.
        EXPECT_EQ(apptest::readBytes(name), before);
        EXPECT_TRUE(std::filesystem::is_directory(std::string(name) + ".tmp"));
    }
}

}  // namespace

