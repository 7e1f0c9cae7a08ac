#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/reportfile.h"
#include "core/selection.h"
#include "regtest.h"
#include "rtl/error.h"
#include "rtl/files.h"

using namespace untmain;
using namespace regtest;

namespace {

TEST(ReportFile, KeysAtTheStartOfALine) {
    apptest::WorkDir wd;
    writeBytes("r.out",
               "Study name : van: Function.asc + Residual error.asc naar: z\r\n"
               "  Function   : y = b0 + b1.x1\r\n"
               "Residual error : s = 2.5\r\n"
               "last key = 7");
    ReportFile r("r.out");
    struct Case {
        const char* key;
        const char* line;
        double value;
    } const cases[] = {
        {"Function", "  Function   : y = b0 + b1.x1", 0},
        {"Residual error", "Residual error : s = 2.5", 2.5},
        {"last key", "last key = 7", 7},
        {"Study name", "Study name : van: Function.asc + Residual error.asc naar: z", 0},
        {"Adjusted coeff.", MISSINGLINE, 0},
        {"naar", MISSINGLINE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string line;
        SKIP_UNTIL_LINE(r, c.key, line);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(keyNumber(line), c.value);
    }
    EXPECT_EQ(std::string(MISSINGLINE).size(), 79u);
    // the search starts again from the top and the report reads on after the line found
    r.skipUntilLine("Function");
    std::string next;
    ASSERT_TRUE(r.readLine(next));
    EXPECT_EQ(next, "Residual error : s = 2.5");
    r.skipUntilLine("none");
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.readLine(next));
}

TEST(ReportFile, NumbersOfAReport) {
    apptest::WorkDir wd;
    FakeReport f;
    f.p = 3;
    f.n = 12;
    f.s = "1.25000000";
    f.study = "van: Function.asc + Number of observations.asc naar: z (ongewogen)";
    writeBytes("a.out", reportText(f));
    f.r2a.clear();
    writeBytes("b.out", reportText(f));
    for (const char* name : {"a.out", "b.out"}) {
        SCOPED_TRACE(name);
        ReportFile r(name);
        const ReportNumbers n = readReportNumbers(r);
        EXPECT_EQ(n.p, 3);
        EXPECT_EQ(n.n, 12);
        EXPECT_EQ(n.s2, 1.5625f);
        EXPECT_EQ(n.sse, 9 * 1.5625f);
        EXPECT_EQ(n.r2a, name[0] == 'a' ? 0.5f : 0.0f);
    }
}

TEST(Selection, RowTextAndTolerance) {
    EXPECT_EQ(selectionRow(2, 1.5625f, 2.0f, 10, 12.5f, 0.5f, "g01-unw.out"),
              " 2      1.563      2.000    10       12.500  0.500000000  g01-unw.out");
    EXPECT_EQ(selectionRow(12, 1234567.0f, -3.5f, 123456, 0.0f, 0.0f, "g01-unw.out", true),
              "12 1234567.000     -3.500 123456        0.000  0.000000000 g01-unw.out");
    struct Case {
        const char* text;
        bool ok;
        float value;
    } const cases[] = {{"1.7", true, 1.7f}, {" 2.5 ", true, 2.5f}, {"1e1", true, 10.0f}, {"-1", true, -1.0f},
                       {"abc", false, 0}, {"-", false, 0}, {"", false, 0}, {"1,5", false, 0}};
    for (const auto& c : cases) {
        float v = 0;
        EXPECT_EQ(cpcritValue(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Many passing models, most of them alike in their first columns, are sorted on any number of
// threads, a part at a time, as their texts sort without regard to case: the calls between the
// parts count the rows in their final place up to all of them, and a false answer stops the sort
// at once. When more rows are held than kept, the best are kept.
TEST(Selection, PassingRowsSortedInPartsOnEveryThread) {
    struct Case {
        const char* what;
        size_t models, most;
    } const cases[] = {{"all kept", 200000, size_t{1} << 21}, {"the best kept", 300000, 200000}, {"a few", 700, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t seed = 7u;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % range;
        };
        std::vector<PassingModel> models;
        std::vector<std::string> texts;
        for (size_t i = 0; i < c.models; ++i) {
            PassingModel m;
            m.maps = static_cast<uint32_t>(i + 1) << 1;
            m.p = 2 + static_cast<int32_t>(next(3));
            m.n = 100 + static_cast<int32_t>(next(900));
            m.s2 = 1.0f + 0.25f * static_cast<float>(next(64));  // few values: rows share their heads by hundreds
            m.cp = static_cast<float>(m.p) - 0.5f * static_cast<float>(next(3));
            m.sse = static_cast<float>(next(100000)) / 8.0f;
            m.r2a = static_cast<float>(next(1000)) / 1024.0f;
            models.push_back(m);
            std::string name;
            modelName(name, m.maps, ".out");
            texts.push_back(selectionRow(m.p, m.s2, m.cp, m.n, m.sse, m.r2a, name));
        }
        SelectionRows expected(texts);
        expected.truncate(c.most);
        PassingRows added(c.most);
        for (const PassingModel& m : models) added.add(m);
        for (size_t threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            PassingRows rows = added;
            const int64_t held = rows.held();
            std::vector<int64_t> counts;
            ASSERT_TRUE(rows.sort(threads, [&](int64_t sorted) {
                counts.push_back(sorted);
                return true;
            }));
            ASSERT_FALSE(counts.empty());
            EXPECT_EQ(counts.front(), 0);
            EXPECT_EQ(counts.back(), held);
            EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
            if (c.models > 100000) {  // also between the ends
                EXPECT_GT(std::count_if(counts.begin(), counts.end(), [&](int64_t n) { return n > 0 && n < held; }), 0);
            }
            const SelectionRows got = rows.rows();
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(got.passing(), static_cast<int64_t>(c.models));
            for (size_t k = 0; k < got.size(); ++k) {
                ASSERT_EQ(got[k], expected[k]) << k;
                ASSERT_EQ(got.rowSize(k), expected[k].size()) << k;
            }

            // stopped at the second call: no call after it
            PassingRows again = added;
            int calls = 0;
            EXPECT_FALSE(again.sort(threads, [&](int64_t) { return ++calls < 2; }));
            EXPECT_EQ(calls, 2);
        }
    }
}

// When more models pass than are kept, a row that comes after every row held once they have been
// trimmed is not held at all (so the trims are few, each one pass over the rows); in any order of
// the walk the rows kept are the best, as their texts sort without regard to case, and no more
// rows are held than the bound above those kept.
TEST(Selection, PassingRowsWorseThanTheHeldOnesAreNotHeld) {
    constexpr size_t kMost = 1000, kModels = 12000;
    const struct {
        const char* what;
        int order;  // 0: as drawn, 1: best first, -1: worst first
    } cases[] = {{"as drawn", 0}, {"best first", 1}, {"worst first", -1}};
    std::vector<std::pair<std::string, PassingModel>> drawn;
    uint32_t seed = 11u;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (size_t i = 0; i < kModels; ++i) {
        PassingModel m;
        m.maps = static_cast<uint32_t>(i + 1) << 1;
        m.p = 2 + static_cast<int32_t>(next(3));
        m.n = 100 + static_cast<int32_t>(next(900));
        m.s2 = 1.0f + 0.25f * static_cast<float>(next(16));  // rows share their heads by hundreds
        m.cp = static_cast<float>(m.p) - 0.5f * static_cast<float>(next(3));
        m.sse = static_cast<float>(next(100000)) / 8.0f;
        m.r2a = static_cast<float>(next(1000)) / 1024.0f;
        std::string name;
        modelName(name, m.maps, ".out");
        drawn.emplace_back(selectionRow(m.p, m.s2, m.cp, m.n, m.sse, m.r2a, name), m);
    }
    std::vector<std::string> texts;
    for (const auto& d : drawn) texts.push_back(d.first);
    SelectionRows expected(texts);
    expected.truncate(kMost);
    const auto worst = [&] {  // a row after every drawn one
        PassingModel m;
        m.maps = 1u << 20;
        m.p = 9;
        m.n = 9999;
        m.s2 = m.cp = m.sse = m.r2a = 9999.0f;
        return m;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto walk = drawn;
        if (c.order != 0)
            std::stable_sort(walk.begin(), walk.end(), [&](const auto& a, const auto& b) {
                const int r = rtl::compareTextNoCase(a.first, b.first);
                return c.order > 0 ? r < 0 : r > 0;
            });
        PassingRows rows(kMost);
        int64_t most = 0;
        for (const auto& w : walk) {
            rows.add(w.second);
            most = std::max(most, rows.held());
        }
        EXPECT_LE(most, static_cast<int64_t>(kMost + std::max(kMost / 4, size_t{1024})));
        const int64_t held = rows.held();
        ASSERT_GE(held, static_cast<int64_t>(kMost));
        rows.add(worst);
        EXPECT_EQ(rows.held(), held);
        const SelectionRows got = rows.rows();
        EXPECT_EQ(got.passing(), static_cast<int64_t>(kModels) + 1);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], expected[k]) << k;
    }
}

// "Selectie.txt" is written a part at a time, with the rows written so far between the parts: a
// stop there leaves the file of the previous selection as it was, and no part of the new one.
TEST(Selection, SelectieWrittenInPartsAndStopped) {
    apptest::WorkDir wd;
    apptest::Recorder rec;
    State s;
    std::vector<std::string> texts;
    for (uint32_t i = 1; i <= 40000; ++i) {
        std::string name;
        modelName(name, i << 1, ".out");
        texts.push_back(selectionRow(2 + static_cast<int32_t>(i % 3), 1.0f + static_cast<float>(i % 7), 2.0f, 50, 10.0f, 0.5f, name));
    }
    const SelectionRows rows(texts);
    writeBytes(rows.name(0), reportText(FakeReport{}));  // the one chosen: the first row
    std::string whole;
    for (const auto& row : rows) whole += row + "\r\n";
    for (const size_t threads : {1, 2})
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (stop ? " stopped" : ""));
            writeBytes("Selectie.txt", "earlier\r\n");
            std::vector<std::pair<int64_t, int64_t>> calls;
            SelectieWriting how;
            how.threads = threads;
            how.goOn = [&](int64_t written, int64_t all) {
                calls.emplace_back(written, all);
                return !stop;
            };
            const SelectionOutcome out = selectFromRows(s, rows, 1.0f, false, rec, rec, {}, {}, {}, how);
            EXPECT_EQ(out.stopped, stop);
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front().second, 40000);
            if (stop) {
                EXPECT_EQ(calls.size(), 1u);
                EXPECT_LT(calls.front().first, 40000);
                EXPECT_EQ(readBytes("Selectie.txt"), "earlier\r\n");
            } else {
                EXPECT_GT(calls.size(), 1u);
                EXPECT_EQ(calls.back().first, 40000);
                EXPECT_TRUE(readBytes("Selectie.txt") == whole);
            }
            EXPECT_FALSE(rtl::fileExists("Selectie.txt.tmp"));
        }
}

struct Report {
    const char* name;
    int n;
    const char* s;
};

class Select : public ::testing::Test {
protected:
    std::vector<std::string> write(const std::vector<Report>& reports) {
        std::vector<std::string> names;
        for (const auto& r : reports) {
            FakeReport f;
            f.p = mapCodeCount(r.name) + 1;
            f.n = r.n;
            f.s = r.s;
            f.rows.clear();
            for (int k = 1; k <= r.n; ++k) f.rows.push_back({k, k + 0.5});
            writeBytes(r.name, reportText(f));
            names.push_back(r.name);
        }
        return names;
    }
    SelectionOutcome select(int32_t noaux, float cpcrit, const std::vector<Report>& reports, bool manual = false) {
        s.NOAUX = noaux;
        s.CPCRIT = cpcrit;
        return SELECTBEST(s, s, write(reports), manual, rec, rec);
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    State s;
};

// One map: sigma2 is the report's own s2, so its Cp is p and it passes a tolerance of 0.
TEST_F(Select, OneMapPassesWithToleranceZero) {
    const auto out = select(1, 0.0f, {{"g01-unw.out", 10, "1.25000000"}});
    EXPECT_EQ(out.sigma2, 1.5625f);
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0], " 2      1.563      2.000    10       12.500  0.500000000  g01-unw.out");
    EXPECT_EQ(s.BEST_NAME, "g01-unw.out");
    EXPECT_EQ(out.bestCp, 2.0f);
    EXPECT_EQ(readBytes(SELECTIEFILE), out.rows[0] + "\r\n");
    EXPECT_EQ(readBytes(SUBSELFILE), " 2      1.563      2.000    10       12.500  0.500000000 g01-unw.out\r\n");
    const auto pairs = lines(BESTFITFILE);
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EQ(pairs[0], " 1.000000000E+00  1.500000000E+00");
    EXPECT_EQ(pairs[9], " 1.000000000E+01  1.050000000E+01");
    EXPECT_EQ(rec.statuses.front(), "zoeken beste regressiemodel.");
    EXPECT_EQ(rec.statuses.back(), "Idle");
}

// No report of all three maps: sigma2 from the two-map reports. Failing reports are deleted.
TEST_F(Select, FullModelMissingAndFailingReportsDeleted) {
    const auto out = select(3, 1.7f, {{"g01-unw.out", 10, "3.00000000"},
                                      {"g01-g02-unw.out", 10, "2.00000000"},
                                      {"g01-g03-unw.out", 10, "1.50000000"}});
    EXPECT_EQ(out.sigma2, 2.25f);
    // Cp: g01 8*9/2.25-10+4 = 26, g01-g02 7*4/2.25-10+6 = 8.444, g01-g03 3
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_NE(out.rows[0].find("      3.000    10"), std::string::npos);
    EXPECT_EQ(s.BEST_NAME, "g01-g03-unw.out");
    EXPECT_FALSE(rtl::fileExists("g01-unw.out"));
    EXPECT_FALSE(rtl::fileExists("g01-g02-unw.out"));
    EXPECT_TRUE(rtl::fileExists("g01-g03-unw.out"));
}

// The best residual mean square starts at +infinity: a two-parameter model with s2 of 2e6 is
// still chosen over a three-parameter one.
TEST_F(Select, LargeResidualMeanSquareCanWin) {
    select(2, 1e9f, {{"g01-unw.out", 10, "1414.21356237"}, {"g01-g02-unw.out", 10, "1.22474487"}});
    EXPECT_EQ(s.BEST_NAME, "g01-unw.out");
}

// Same p and the same s2 to three decimals: the row that sorts first wins (here by its Cp text),
// even though its s2 is the larger one.
TEST_F(Select, TieGoesToTheFirstRow) {
    const auto out = select(2, 5.0f, {{"g02-unw.out", 20, "1.11089153"},  // s2 1.23408
                                      {"g01-unw.out", 10, "1.11103555"},  // s2 1.23440
                                      {"g01-g02-unw.out", 10, "1.00000000"}});
    ASSERT_EQ(out.rows.size(), 3u);
    EXPECT_NE(out.rows[0].find("g01-unw.out"), std::string::npos);
    EXPECT_NE(out.rows[1].find("g02-unw.out"), std::string::npos);
    EXPECT_EQ(s.BEST_NAME, "g01-unw.out");
    EXPECT_EQ(lines(SUBSELFILE).size(), 2u);
}

// A full model without residual error: no screen, a log line, choice by p and s2.
TEST_F(Select, ZeroFullModelVarianceSkipsTheScreen) {
    const auto out = select(2, -5.0f, {{"g01-unw.out", 10, "2.00000000"},
                                       {"g02-unw.out", 10, "1.00000000"},
                                       {"g01-g02-unw.out", 10, "0.00000000"}});
    EXPECT_FALSE(out.screened);
    EXPECT_EQ(out.rows.size(), 3u);
    EXPECT_EQ(s.BEST_NAME, "g02-unw.out");
    for (const auto& r : out.rows) EXPECT_NE(r.find("      0.000 "), std::string::npos) << r;
    EXPECT_EQ(lines(LOGFILENAME),
              std::vector<std::string>{"Residual error of the full model is 0: Cp is undefined, every model is kept and shown with Cp 0."});
}

// Reports whose residual errors Cp cannot use: a one-map model's residual sum of squares beyond the
// 32-bit range, or a full model's residual error that the 8 decimals give to a digit or two. The
// selection is refused: no report deleted, no "Selectie.txt", nothing chosen.
TEST_F(Select, ScaleBeyondWhatCpCanJudgeIsRefused) {
    struct Case {
        const char* what;
        std::vector<Report> reports;
        std::string refusal;  // "": judged
    } const cases[] = {
        {"a residual sum beyond 32 bits",
         {{"g01-unw.out", 200, "2000000000000000000.00000000"}, {"g01-g02-unw.out", 200, "1.00000000"}},
         "Residual error of g01-unw.out is too large: its residual sum of squares, 198 times its square, is beyond"},
        {"residual errors of a digit or two",
         {{"g01-unw.out", 200, "0.00000020"}, {"g01-g02-unw.out", 200, "0.00000010"}},
         "Residual error of the full model is too small for the 8 decimals of the regression reports: it is 0.00000010,"},
        {"residual errors of six digits", {{"g01-unw.out", 10, "0.02000000"}, {"g01-g02-unw.out", 10, "0.01000000"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir here;
        apptest::Recorder r;
        s.NOAUX = 2;
        s.CPCRIT = 1.7f;
        s.BEST_NAME.clear();
        const auto out = SELECTBEST(s, s, write(c.reports), false, r, r);
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.warnings.empty());
            EXPECT_FALSE(s.BEST_NAME.empty());
            continue;
        }
        EXPECT_EQ(r.warnings.size(), 1u);
        for (const auto& w : r.warnings) EXPECT_EQ(w.rfind(c.refusal, 0), 0u) << w;
        EXPECT_TRUE(out.rows.empty());
        EXPECT_TRUE(s.BEST_NAME.empty());
        EXPECT_FALSE(rtl::fileExists(SELECTIEFILE));
        for (const auto& report : c.reports) EXPECT_TRUE(rtl::fileExists(report.name)) << report.name;
    }
}

// Nothing passes: no name, no rows, no pair file; the failing report is gone.
TEST_F(Select, NothingPasses) {
    s.BEST_NAME = "earlier.out";
    const auto out = select(1, -1.0f, {{"g01-unw.out", 10, "1.25000000"}});
    EXPECT_TRUE(out.rows.empty());
    EXPECT_TRUE(s.BEST_NAME.empty());
    EXPECT_EQ(readBytes(SELECTIEFILE), "");
    EXPECT_FALSE(rtl::fileExists(BESTFITFILE));
    EXPECT_FALSE(rtl::fileExists("g01-unw.out"));
}

// Manual mode: the user copies a report to "ThisOne.out" while the message is open.
TEST_F(Select, ManualChoiceThroughThisOne) {
    std::vector<std::string> events;
    rec.onMessage = [&](const std::string&) {
        events.push_back("message");
        FakeReport f;
        f.rows = {{7, 6.5}, {8, 8.25}};
        f.n = 2;
        writeBytes(THISONEFILE, reportText(f));
    };
    s.NOAUX = 1;
    s.CPCRIT = 1.7f;
    SELECTBEST(
        s, s, write({{"g01-unw.out", 10, "1.25000000"}}), true, rec, rec,
        [&](bool on) { events.push_back(on ? "wait" : "default"); },
        [&](const std::string& f) { events.push_back("show " + f); });
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Evaluate all fitted regression models (*.out)\r\n"
                                                     "by opening these (text-)files in an editor.\r\n"
                                                     "Then copy the chosen model to <ThisOne.out> and thereafter\r\n"
                                                     "press the OK-button"});
    EXPECT_EQ(events, (std::vector<std::string>{"wait", "message", "default", "show ThisOne.out"}));
    EXPECT_EQ(s.BEST_NAME, THISONEFILE);
    EXPECT_EQ(readBytes(BESTFITFILE), " 7.000000000E+00  6.500000000E+00\r\n 8.000000000E+00  8.250000000E+00\r\n");
    EXPECT_FALSE(rtl::fileExists(SUBSELFILE));
}

// A manual choice whose file is missing fails as a missing file.
TEST_F(Select, ManualChoiceWithoutFile) {
    s.NOAUX = 1;
    EXPECT_THROW(SELECTBEST(s, s, write({{"g01-unw.out", 10, "1.25000000"}}), true, rec, rec), rtl::RunError);
}

// A hand-picked report that cannot be read leaves bestfit.txt as it was; a count or value beyond
// its storage is "Invalid input" naming the report and its line.
TEST_F(Select, FailedManualChoiceKeepsBestFit) {
    writeBytes(BESTFITFILE, "previous\r\n");
    FakeReport good;
    good.rows = {{7, 6.5}, {8, 8.25}};
    good.n = 2;
    const std::string text = reportText(good);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string report;  // "" for a folder
        bool withLine;
    } const cases[] = {
        {"observations beyond 32 bits", replaced("n   =     2", "n   = 1e10"), true},
        {"observations negative beyond 32 bits", replaced("n   =     2", "n   = -1e10"), true},
        {"more observations than rows", replaced("n   =     2", "n   =     3"), true},
        {"a value beyond the float range", replaced("8.25", "8.25e300"), true},
        {"a value with a huge exponent", replaced("6.5", "6.5e9223372036854775807"), false},
        {"a folder", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(THISONEFILE);
        if (c.report.empty())
            std::filesystem::create_directory(THISONEFILE);
        else
            writeBytes(THISONEFILE, c.report);
        try {
            writeBestFit(THISONEFILE);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            EXPECT_STREQ(e.what(), c.report.empty() ? rtl::kIsFolder : rtl::kInvalidInput);
            EXPECT_EQ(e.file(), THISONEFILE);
            if (c.withLine) {
                EXPECT_EQ(e.where().rfind("line ", 0), 0u) << e.where();
            }
        }
        EXPECT_EQ(readBytes(BESTFITFILE), "previous\r\n");
        EXPECT_FALSE(rtl::fileExists(std::string(BESTFITFILE) + ".tmp"));
    }
    std::filesystem::remove_all(THISONEFILE);
    writeBytes(THISONEFILE, replaced("n   =     2", "n   = 1e10"));
    ReportFile r(THISONEFILE);
    EXPECT_THROW(readReportNumbers(r), rtl::RunError);
}

// A best-fit file that cannot be written is named as the user knows it, with the reason.
TEST_F(Select, BestFitFailureNamesTheFile) {
    FakeReport good;
    good.rows = {{7, 6.5}, {8, 8.25}};
    good.n = 2;
    writeBytes(THISONEFILE, reportText(good));
    std::filesystem::create_directories(std::string(BESTFITFILE) + ".tmp/in");
    try {
        writeBestFit(THISONEFILE);
        ADD_FAILURE() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_EQ(e.message(), std::string("Access denied: ") + BESTFITFILE + " (" + BESTFITFILE + ".tmp: Is a directory)");
    }
}

}  // namespace
