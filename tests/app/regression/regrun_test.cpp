#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "core/gridgeom.h"
#include "core/qvlog.h"
#include "core/regreports.h"
#include "core/regrun.h"
#include "core/reportfile.h"
#include "core/untPermutCombi.h"
#include "core/selection.h"
#include "regression/DRegmult.h"
#include "regtest.h"
#include "rtl/numtext.h"
#include "tests/support/collinear.h"

using namespace untmain;
using namespace regtest;

namespace {

class RegRun : public ::testing::Test {
protected:
    void SetUp() override { GuiApp::ensure(); }
    RegressionSettings settings(bool logit = false) {
        RegressionSettings set;
        set.logit = logit;
        set.xTitle = "X";
        set.yTitle = "Y";
        set.targetTitle = "Clay";
        return set;
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    State s;
};

std::vector<std::string> suffixed(const std::vector<std::string>& all, const std::string& tail) {
    std::vector<std::string> r;
    for (const auto& t : all)
        if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0) r.push_back(t);
    return r;
}

// Grid of 4 x 3 cells of 10 from (100, 200): cells by the rounding of the cell-centre offset,
// halves to even, so edges between cells 1|2 and 2|3 both fall to cell 2.
TEST(PointCell, EdgesAndOutside) {
    AUXGRIDREC g;
    g.NCOLS = 4;
    g.NROWS = 3;
    g.XLL = 100;
    g.YLL = 200;
    g.CELLSIZE = 10;
    struct Case {
        float x, y;
        bool inside;
        int32_t col, row;
    } const cases[] = {
        {115, 225, true, 2, 1},  {110, 225, true, 2, 1},  {120, 225, true, 2, 1},  {130, 225, true, 4, 1},
        {140, 225, true, 4, 1},  {105, 220, true, 1, 2},  {105, 210, true, 1, 2},  {105, 201, true, 1, 3},
        {100, 225, false, 0, 0}, {145, 225, false, 0, 0}, {99, 225, false, 0, 0},  {105, 230, false, 0, 0},
        {105, 200, false, 0, 0}, {105, 199, false, 0, 0}, {1e30f, 225, false, 0, 0}, {NAN, 225, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int32_t col = 0, row = 0;
        ASSERT_EQ(pointCell(g, c.x, c.y, col, row), c.inside);
        if (c.inside) {
            EXPECT_EQ(col, c.col);
            EXPECT_EQ(row, c.row);
        }
    }
}

// The point table of the fixture: points on cell edges, outside the grid on every side, with a
// missing target and on no-data cells; "alldata.txt", one input file and "XY.txt" golden.
TEST_F(RegRun, PointTableAndInputFileGolden) {
    smallFixture(s);
    preparePointTable(s, s, false, rec);
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Looking up values Auxiliary map [elev.asc] at data points",
                                                      "Looking up values Auxiliary map [slope.asc] at data points",
                                                      "Looking up values Auxiliary map [soil.asc] at data points"}));
    EXPECT_EQ(rec.progresses, (std::vector<int>{33, 67, 100}));
    writeAllData(s, s);
    EXPECT_EQ(readBytes(ALLDATAFILE), readBytes(fixture("alldata.txt")));

    RegressionInput input(s, s, s, settings());
    input.SUBSELECTIE("g01-g02-unw.dat");
    EXPECT_EQ(input.NOPAR(), 2);
    EXPECT_EQ(input.WEIGHTTXT(), "unw");
    EXPECT_EQ(s.PARS[1], "g01");
    EXPECT_EQ(s.PARS[2], "g02");
    EXPECT_TRUE(s.PARS[3].empty());
    EXPECT_TRUE(s.KOLSUSED[1] && s.KOLSUSED[2] && !s.KOLSUSED[3]);
    std::vector<int> used;
    for (int i = 1; i <= MAXNODATA; ++i)
        if (s.ROWSUSED[static_cast<size_t>(i)]) used.push_back(i);
    EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 12}));
    EXPECT_EQ(input.SCHRIJFSELECTIE("g01-g02-unw.dat"), 8);
    EXPECT_EQ(readBytes("g01-g02-unw.dat"), readBytes(fixture("g01-g02-unw.dat")));
    EXPECT_EQ(readBytes(XYFILE), readBytes(fixture("XY.txt")));
}

// Usable points per model: missing target, outside the grid, no data of a used map (also a
// no-data value of 0) leave a point out; an unused map's no data does not.
TEST_F(RegRun, UsablePointsPerModel) {
    smallFixture(s);
    preparePointTable(s, s, false, rec);
    RegressionInput input(s, s, s, settings());
    struct Case {
        const char* name;
        std::vector<int> points;
    } const cases[] = {
        {"g01-unw.dat", {1, 2, 3, 7, 8, 9, 10, 11, 12}},
        {"g02-unw.dat", {1, 2, 3, 8, 9, 10, 11, 12}},
        {"g03-unw.dat", {1, 2, 3, 7, 8, 9, 10, 12}},
        {"g01-g03-unw.dat", {1, 2, 3, 7, 8, 9, 10, 12}},
        {"g02-g03-unw.dat", {1, 2, 3, 8, 9, 10, 12}},
        {"g01-g02-g03-unw.dat", {1, 2, 3, 8, 9, 10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.SUBSELECTIE(c.name);
        std::vector<int> used;
        for (int i = 1; i <= MAXNODATA; ++i)
            if (s.ROWSUSED[static_cast<size_t>(i)]) used.push_back(i);
        EXPECT_EQ(used, c.points);
        EXPECT_EQ(input.SCHRIJFSELECTIE(c.name), static_cast<int32_t>(c.points.size()));
        const auto xy = lines(XYFILE);
        EXPECT_EQ(xy.size(), c.points.size() + 1);
    }
    EXPECT_EQ(input.mostUsablePoints(), 9);
    // outside points keep -999 in every map row
    for (int i : {4, 5, 13, 14, 15})
        for (int k = 4; k <= 6; ++k) EXPECT_EQ(s.ALLDATA(k, i), -999.0f) << i << " " << k;
}

// Logit switch: target from "logitXYZ.txt", target line "logit-" + title; the title names the
// used maps from the first on, " + " between them.
TEST_F(RegRun, LogitInputFile) {
    smallFixture(s);
    std::string logit;
    for (const auto& l : lines("XYZ.txt"))  // the missing target stays missing
        logit += l.substr(0, l.rfind(' ')) + (l.substr(l.rfind(' ')) == " -999" ? " -999\r\n" : " -0.5\r\n");
    writeBytes("logitXYZ.txt", logit);
    preparePointTable(s, s, true, rec);
    RegressionInput input(s, s, s, settings(true));
    input.SUBSELECTIE("g02-g03-unw.dat");
    ASSERT_EQ(input.SCHRIJFSELECTIE("g02-g03-unw.dat"), 7);
    const auto l = lines("g02-g03-unw.dat");
    ASSERT_EQ(l.size(), 6u + 7u);
    EXPECT_EQ(l[0], "van: slope.asc + soil.asc naar: logit-Clay (ongewogen)");
    EXPECT_EQ(l[1], "3 variabelen");
    EXPECT_EQ(l[2], "slope.asc");
    EXPECT_EQ(l[3], "soil.asc");
    EXPECT_EQ(l[4], "logit-Clay");
    EXPECT_EQ(l[5], "7 observaties");
    EXPECT_EQ(l[6], " 1.500000000E+00  3.000000000E+00 -5.000000000E-01 ");
}

// The weight tag of the name: any tag but "unw" says "gewogen)" in the title; only "gew" would
// add the weight text to the rows; a tag shorter than three characters reads as "unw".
TEST_F(RegRun, WeightTagTexts) {
    smallFixture(s);
    preparePointTable(s, s, false, rec);
    RegressionInput input(s, s, s, settings());
    struct Case {
        const char* name;
        const char* tag;
        const char* titleEnd;
    } const cases[] = {{"g01-unw.dat", "unw", "(ongewogen)"}, {"g01-xyz.dat", "xyz", "(gewogen)"},
                       {"g01-u.dat", "unw", "(ongewogen)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.SUBSELECTIE(c.name);
        EXPECT_EQ(input.WEIGHTTXT(), c.tag);
        const int32_t n = input.SCHRIJFSELECTIE(c.name);
        const auto l = lines(c.name);
        ASSERT_EQ(l.size(), 5u + static_cast<size_t>(n));
        EXPECT_EQ(l[0], std::string("van: elev.asc naar: Clay ") + c.titleEnd);
        for (size_t k = 5; k < l.size(); ++k) EXPECT_EQ(l[k].find("weight"), std::string::npos) << l[k];
        std::filesystem::remove(c.name);
    }
}

// A combination without usable points: count 0, no rows; "XY.txt" holds its title line only.
TEST_F(RegRun, NoUsablePoint) {
    smallFixture(s);
    std::string xyz;
    for (const auto& l : lines("XYZ.txt")) xyz += l.substr(0, l.rfind(' ')) + " -999\r\n";
    writeBytes("XYZ.txt", xyz);
    preparePointTable(s, s, false, rec);
    RegressionInput input(s, s, s, settings());
    input.SUBSELECTIE("g01-unw.dat");
    EXPECT_EQ(input.SCHRIJFSELECTIE("g01-unw.dat"), 0);
    EXPECT_EQ(lines("g01-unw.dat").back(), "0 observaties");
    EXPECT_EQ(readBytes(XYFILE), "X Y \r\n");
}

// The report gains the X and Y titles on its table header, the coordinates on each table row
// and one blank on its closing line; every other line stays as the driver wrote it.
TEST_F(RegRun, ReportRewriteAddsCoordinates) {
    smallFixture(s);
    preparePointTable(s, s, false, rec);
    RegressionInput input(s, s, s, settings());
    input.SUBSELECTIE("g01-g02-unw.dat");
    ASSERT_EQ(input.SCHRIJFSELECTIE("g01-g02-unw.dat"), 8);
    DRegmult::INFNAME = "g01-g02-unw.dat";
    DRegmult::PARAMI = 1;
    DRegmult::INTERACTIEF = false;
    DRegmult::VARIANCEMODEL = 0;
    ASSERT_EQ(DRegmult::MAIN(), DRegmult::RUN_OK);
    const auto before = lines("g01-g02-unw.out");
    input.ADDXY2OUTFILE("g01-g02-unw.dat");
    EXPECT_FALSE(rtl::fileExists("AddXY.txt"));
    const auto after = lines("g01-g02-unw.out");
    const auto xy = lines(fixture("XY.txt"));
    ASSERT_EQ(after.size(), before.size());
    size_t header = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i].find("Y obs.") != std::string::npos) header = i;
    ASSERT_GT(header, 0u);
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == header)
            EXPECT_EQ(after[i], before[i] + " X Y ");
        else if (i > header + 1 && i <= header + 9)
            EXPECT_EQ(after[i], before[i] + " " + xy[i - header - 1]);
        else if (i == header + 10)
            EXPECT_EQ(after[i], before[i] + " ");
        else
            EXPECT_EQ(after[i], before[i]);
    }
    EXPECT_EQ(after.back(), std::string(73, '=') + " ");
    // no report: nothing happens
    input.ADDXY2OUTFILE("g03-unw.dat");
    EXPECT_FALSE(rtl::fileExists("g03-unw.out"));
}

// The window's list makes each code from its position: the same codes in the same order as the
// generator's list, nothing past its end.
TEST_F(RegRun, CombinationAtEachPositionAsTheList) {
    for (int32_t n = 0; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string> list = PERMUTATIES(n);
        ASSERT_EQ(combinationCount(n), static_cast<int64_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(combinationAt(n, static_cast<int64_t>(i)), list[i]) << i;
        EXPECT_EQ(combinationAt(n, static_cast<int64_t>(list.size())), "");
        EXPECT_EQ(combinationAt(n, -1), "");
    }
    // 21 maps: the sizes 19, 20 and 21 hold 210, 21 and 1 codes
    const int64_t m = combinationCount(21);
    EXPECT_EQ(m, 2097151);
    EXPECT_EQ(combinationAt(21, m - 1), "g01-g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20-g21");
    EXPECT_EQ(combinationAt(21, m - 22), "g01-g02-g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20");
    EXPECT_EQ(combinationAt(21, m - 23), "g03-g04-g05-g06-g07-g08-g09-g10-g11-g12-g13-g14-g15-g16-g17-g18-g19-g20-g21");
}

// The whole step on the fixture: seven combinations, the status per fit, the log lines, the
// files that stay and those that go.
TEST_F(RegRun, WholeStepOnThreeMaps) {
    smallFixture(s);
    writeBytes("g09-unw.out", "stale");  // a report of an earlier press
    writeBytes("gfoo.out", "not ours");
    RegressionSettings set = settings();
    set.cpcrit = untmain::cpTolerance("1.7");
    RegressionHooks hooks;
    std::vector<std::string> codes;
    hooks.combination = [&codes](const std::string& code) { codes.push_back(code); };
    const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec, hooks);
    ASSERT_FALSE(out.refused);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(out.combinations, 7);
    EXPECT_EQ(codes, (std::vector<std::string>{"g01", "g02", "g03", "g01-g02", "g01-g03", "g02-g03", "g01-g02-g03"}));
    EXPECT_EQ(out.models, 7);
    EXPECT_EQ(out.skipped, 0);
    EXPECT_EQ(out.failed, 0);
    EXPECT_FLOAT_EQ(s.CPCRIT, 1.7f);
    // shown by the clock, not per model: the first and the last at least, in order
    const std::vector<std::string> fits = suffixed(rec.statuses, " regression fits done.");
    ASSERT_GE(fits.size(), 2u);
    EXPECT_EQ(fits.front(), "1 of 7 regression fits done.");
    EXPECT_EQ(fits.back(), "7 of 7 regression fits done.");
    for (size_t k = 1; k < fits.size(); ++k) EXPECT_LT(std::stoi(fits[k - 1]), std::stoi(fits[k]));
    EXPECT_EQ(rec.statuses.back(), "Idle");

    EXPECT_EQ(readBytes(ALLDATAFILE), readBytes(fixture("alldata.txt")));
    for (const char* gone : {"combi.txt", "combigroups.txt", "subsel.txt", "AddXY.txt", "regression-input.tmp", "g09-unw.out", "g01-unw.dat",
                             "g01-g02-g03-unw.dat"})
        EXPECT_FALSE(rtl::fileExists(gone)) << gone;
    for (const char* stays : {"XY.txt", "Selectie.txt", "bestfit.txt", "BestFit.bmp", "gfoo.out"})
        EXPECT_TRUE(rtl::fileExists(stays)) << stays;
    EXPECT_EQ(lines(XYFILE).size(), 8u);  // of the last combination: 7 points

    ASSERT_TRUE(out.chosen);
    EXPECT_FALSE(s.BEST_NAME.empty());
    EXPECT_FALSE(s.BESTLOGIT);
    for (const auto& row : out.selection) EXPECT_EQ(row.find("gfoo"), std::string::npos);
    const auto log = lines(LOGFILENAME);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], "In total 7 regression models: 3 were fitted, 4 were ruled out by the screen without a fit.");
    EXPECT_EQ(log[2], "");
    EXPECT_EQ(log[3], "File " + s.BEST_NAME + " contains the best regression model.");
    EXPECT_EQ(log.back(), "Best fitted regression model scattergram was saved to BestFit.bmp");
    // the observed and fitted values of the chosen report
    const auto best = lines("bestfit.txt");
    ReportFile chosen(s.BEST_NAME);
    EXPECT_EQ(static_cast<size_t>(keyNumber(chosen.skipUntilLine("Number of observations"))), best.size());
}

// A close request while the models are screened (after the list, before the first fit) stops the
// step there, at its first look or inside its work (one thread, so the models screened between two
// looks are those of one part of the work): nothing of the press stays, the screen counts no
// further, and the message says what the folder holds.
TEST_F(RegRun, CloseRequestDuringTheScreen) {
    const struct {
        const char* what;
        bool inside;  // once the screen has counted some but not all models; else at its first count, 0
    } cases[] = {{"at its first look", false}, {"inside its work", true}};
    const std::string suffix = " of 4095 models screened.";
    auto screenedSoFar = [&suffix](const std::string& t) {
        return t.size() > suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0
                   ? std::stoll(t)
                   : -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        apptest::Recorder r;
        State st;
        twelveMapFixture(st);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance("3");
        set.threads = 1;
        RegressionHooks hooks;
        int asked = 0;
        size_t stoppedAt = 0;  // statuses shown when the close was taken
        hooks.stopRequested = [&] {
            ++asked;
            bool now;
            if (c.inside) {
                const long long n = r.statuses.empty() ? -1 : screenedSoFar(r.statuses.back());
                now = n > 0 && n < 4095;
            } else {
                now = !r.statuses.empty() && r.statuses.back() == "0" + suffix;
            }
            if (now && stoppedAt == 0) stoppedAt = r.statuses.size();
            return stoppedAt > 0;
        };
        const RegressionOutcome out = runRegressions(st, st, st, set, r, r, hooks);
        EXPECT_TRUE(out.stopped);
        EXPECT_GT(asked, 1);
        EXPECT_EQ(out.models, 0);
        ASSERT_GT(stoppedAt, 0u);
        for (size_t k = stoppedAt; k < r.statuses.size(); ++k) EXPECT_LT(screenedSoFar(r.statuses[k]), 0) << r.statuses[k];
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0], "Fit of all combinations stopped on request after 0 of 4095 regression models. "
                                 "No results of a previous fit are in the working folder.");
        EXPECT_TRUE(rtl::findFiles("", "*.out").empty());
        for (const char* gone : {"combigroups.txt", "combi.txt", "Selectie.txt", "alldata.txt", "subsel.txt"})
            EXPECT_FALSE(rtl::fileExists(gone)) << gone;
    }
}

// A close request at the first count of a phase of the selection (the passing models sorted, the
// reports written) stops the step there, on one thread and eight, and the message gives the count
// it has; a second press stopped so keeps the first press's files as they were.
TEST_F(RegRun, CloseRequestInThePhasesOfTheSelection) {
    const struct {
        const char* phase;    // the status the close comes at: "0 of M" and this
        const char* message;  // the warning's head, M for M
    } cases[] = {
        {" passing models sorted.", "Selecting the best regression model stopped on request after 0 of M passing models sorted."},
        {" regression reports written.", "Writing the regression reports stopped on request after 0 of M reports."},
    };
    for (const auto& c : cases)
        for (int threads : {1, 8})
            for (bool second : {false, true}) {
                SCOPED_TRACE(std::string(c.phase) + " " + std::to_string(threads) + (second ? " second press" : ""));
                apptest::WorkDir dir;
                apptest::Recorder r;
                State st;
                twelveMapFixture(st);
                RegressionSettings set = settings();
                set.cpcrit = untmain::cpTolerance("2000");
                set.threads = threads;
                std::map<std::string, std::string> before;
                if (second) {
                    set.cpcrit = untmain::cpTolerance("3");
                    ASSERT_TRUE(runRegressions(st, st, st, set, r, r).chosen);
                    before = folder();
                    set.cpcrit = untmain::cpTolerance("2000");
                    r.warnings.clear();
                }
                RegressionHooks hooks;
                int askedAfter = 0;
                std::string m;  // the count's M
                hooks.stopRequested = [&] {
                    if (!m.empty()) ++askedAfter;
                    const std::string at = r.statuses.empty() ? "" : r.statuses.back();
                    const std::string tail = std::string(c.phase);
                    if (m.empty() && at.rfind("0 of ", 0) == 0 && at.size() > tail.size() &&
                        at.compare(at.size() - tail.size(), tail.size(), tail) == 0)
                        m = at.substr(5, at.size() - 5 - tail.size());
                    return !m.empty();
                };
                std::vector<std::string> events;  // the status at each event let through
                r.onProcessEvents = [&] { events.push_back(r.statuses.empty() ? "" : r.statuses.back()); };
                const RegressionOutcome out = runRegressions(st, st, st, set, r, r, hooks);
                EXPECT_TRUE(out.stopped);
                EXPECT_EQ(askedAfter, 0);  // taken at once
                ASSERT_FALSE(m.empty());
                // events are let through at the phase's first count, before the close is taken
                EXPECT_NE(std::find(events.begin(), events.end(), "0 of " + m + c.phase), events.end());
                EXPECT_GT(std::stoll(m), 1000);
                std::string message = c.message;
                message.replace(message.find(" M "), 3, " " + m + " ");
                ASSERT_EQ(r.warnings.size(), 1u);
                EXPECT_EQ(r.warnings[0], message + (second ? " The results of the previous fit were kept."
                                                                            : " No results of a previous fit are in the working folder."));
                if (second) {
                    std::map<std::string, std::string> after = folder();
                    after.erase(LOGFILENAME);
                    before.erase(LOGFILENAME);
                    EXPECT_EQ(after, before);
                } else {
                    EXPECT_TRUE(rtl::findFiles("", "*.out").empty());
                    EXPECT_FALSE(rtl::fileExists("Selectie.txt"));
                }
            }
}

// Each report written is made once, sized by the text written, also where the budget cuts the
// reports and none is held from the walk: the texts made after the walk are the reports written and
// at most a few made ahead of their turn on each thread, past the limit.
TEST_F(RegRun, EachReportIsMadeOnce) {
    const struct {
        const char* what;
        uint64_t budget;  // bytes of the reports
        uint64_t held;    // memory for the reports made in the walk
    } cases[] = {{"all within the budget", 2000000000, 0}, {"cut by the budget", 2000000, 0}, {"some held", 2000000, 200000}};
    for (const auto& c : cases)
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(threads));
            apptest::WorkDir dir;
            apptest::Recorder r;
            State st;
            twelveMapFixture(st);
            RegressionSettings set = settings();
            set.cpcrit = untmain::cpTolerance("2000");
            set.threads = threads;
            set.budget.bytes = c.budget;
            set.budget.keepFree = 0;
            set.budget.held = c.held;
            const RegressionOutcome out = runRegressions(st, st, st, set, r, r);
            ASSERT_TRUE(out.chosen);
            EXPECT_EQ(out.reports < static_cast<int64_t>(out.selection.size()), c.budget < 2000000000);
            EXPECT_GT(out.reports, 10);
            EXPECT_LE(out.reportTexts, out.reports + 16 * threads);
            if (c.held == 0) {
                EXPECT_GE(out.reportTexts, out.reports);
            }
        }
}

// A close request during the fits is taken where the fits shown so far end, even when each fit
// is heavy (8000 points): the first model comes back alone, then each range of the list holds no
// more fits than a few milliseconds' work, here one. A close asked at the second look thus stops
// the step after 2 models, not after a whole block of fits.
TEST_F(RegRun, CloseRequestDuringHeavyFitsIsTakenAfterFewModels) {
    apptest::WorkDir dir;
    apptest::Recorder r;
    State st;
    userMapFixture(st, usermaps::Kind::Smooth, 10, 8000);
    RegressionSettings set = settings();
    set.screen = false;  // every model is fitted
    set.threads = 2;
    RegressionHooks hooks;
    int looks = 0;  // looks since the fits were first shown
    hooks.stopRequested = [&] {
        if (!suffixed(r.statuses, " regression fits done.").empty()) ++looks;
        return looks >= 2;
    };
    const RegressionOutcome out = runRegressions(st, st, st, set, r, r, hooks);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.models, 2);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "Fit of all combinations stopped on request after 2 of 1023 regression models. "
                             "No results of a previous fit are in the working folder.");
    EXPECT_TRUE(rtl::findFiles("", "*.out").empty());
}

// What the status line and the bar show, in order: each text with the bar as it stands once the
// text's own value (set right after it) is in.
struct StatusLine : apptest::Recorder {
    std::vector<std::pair<std::string, int>> shown;
    int bar = 0;
    void status(const std::string& text) override {
        Recorder::status(text);
        shown.emplace_back(text, bar);
    }
    void progress(int p) override {
        Recorder::progress(p);
        bar = p;
        if (!shown.empty()) shown.back().second = p;
    }
};

// Every phase of step 3a shows its count "N of M ..." with the bar at N of M: the list, the screen
// (also inside its work), the fits, the passing models sorted, the reports, whose M is the number
// of passing models that may get one (the count ends at those the budget lets be written), and the
// rows of Selectie.txt. The status is "Idle" only once the step has ended.
TEST_F(RegRun, EveryPhaseShowsItsCountAndItsBar) {
    const struct {
        const char* tolerance;
        uint64_t budget;  // bytes of the reports
    } cases[] = {{"3", 2000000000}, {"2000", 1000000}};  // the second: room for Selectie.txt and a few reports
    const char* const phases[] = {" combinations listed.", " models screened.", " regression fits done.",
                                  " regression reports written.", " passing models sorted.", " rows of Selectie.txt written."};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        apptest::WorkDir dir;
        StatusLine line;
        State st;
        twelveMapFixture(st);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance(c.tolerance);
        set.threads = 1;
        set.budget.bytes = c.budget;
        set.budget.keepFree = 0;
        const RegressionOutcome out = runRegressions(st, st, st, set, line, line);
        ASSERT_TRUE(out.chosen);
        ASSERT_FALSE(line.shown.empty());
        EXPECT_EQ(line.shown.back(), (std::pair<std::string, int>{"Idle", 0}));
        for (size_t k = 0; k + 1 < line.shown.size(); ++k) EXPECT_NE(line.shown[k].first, "Idle") << k;

        // the selection has no count: the bar does not stay full from the fits
        const auto selecting = std::find_if(line.shown.begin(), line.shown.end(),
                                            [](const auto& e) { return e.first == "Selecting the best regression model"; });
        ASSERT_NE(selecting, line.shown.end());
        EXPECT_EQ(selecting->second, 0);
        const int64_t reports = out.reports;
        EXPECT_EQ(reports < static_cast<int64_t>(out.selection.size()), c.budget < 2000000000);
        EXPECT_EQ(static_cast<int64_t>(out.selection.size()), out.selection.passing());
        for (const char* phase : phases) {
            SCOPED_TRACE(phase);
            std::vector<std::pair<long long, long long>> counts;
            for (const auto& [text, bar] : line.shown) {
                const size_t of = text.find(" of ");
                if (of == std::string::npos || text.size() < std::strlen(phase) ||
                    text.compare(text.size() - std::strlen(phase), std::strlen(phase), phase) != 0)
                    continue;
                const long long n = std::stoll(text), m = std::stoll(text.substr(of + 4));
                counts.emplace_back(n, m);
                EXPECT_EQ(bar, static_cast<int>(std::lround(100.0 * static_cast<double>(n) / static_cast<double>(m)))) << text;
            }
            ASSERT_GE(counts.size(), 2u);
            const long long m = phase == phases[3] || phase == phases[4] || phase == phases[5]
                                    ? static_cast<long long>(out.selection.size())
                                    : 4095;
            const long long first = phase == phases[2] ? 1 : 0;
            EXPECT_EQ(counts.front(), (std::pair<long long, long long>{first, m}));
            EXPECT_EQ(counts.back(), (std::pair<long long, long long>{phase == phases[3] ? reports : m, m}));
            for (size_t k = 1; k < counts.size(); ++k) {
                EXPECT_EQ(counts[k].second, m);
                EXPECT_LE(counts[k - 1].first, counts[k].first);
            }
            if (phase == phases[1]) {  // inside its work, not only at its ends
                const auto inside = std::count_if(counts.begin(), counts.end(), [m](const auto& n) { return n.first > 0 && n.first < m; });
                EXPECT_GT(inside, 0);
            }
        }
    }
}

// The log's total is written once the walk is through and gives the true counts: the models
// fitted, those the screen ruled out without a fit, those with too few points; a stopped walk
// writes no total.
TEST_F(RegRun, LogTellsTheTrueCounts) {
    struct Case {
        const char* what;
        std::function<void(State&)> fixture;
        bool screen;
        bool stop;       // stopped after the first fits
        std::string total;  // "" for none; {U} stands for the count the screen ruled out
    } const cases[] = {
        {"every model fitted", twelveMapFixture, false, false, "In total 4095 regression models were fitted."},
        {"screened", twelveMapFixture, true, false,
         "In total 4095 regression models: {F} were fitted, {U} were ruled out by the screen without a fit."},
        {"too few points", [](State& st) { smallFixture(st, 3); }, false, false, "In total 7 regression models: 3 were fitted."},
        {"stopped", twelveMapFixture, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        apptest::Recorder r;
        c.fixture(s);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance("3");
        set.screen = c.screen;
        RegressionHooks hooks;
        if (c.stop) hooks.stopRequested = [&r] { return !suffixed(r.statuses, " regression fits done.").empty(); };
        const RegressionOutcome out = runRegressions(s, s, s, set, r, r, hooks);
        EXPECT_EQ(out.stopped, c.stop);
        std::vector<std::string> totals;
        for (const auto& line : lines(LOGFILENAME))
            if (line.rfind("In total ", 0) == 0) totals.push_back(line);
        if (c.total.empty()) {
            EXPECT_TRUE(totals.empty()) << totals[0];
            continue;
        }
        std::string total = c.total;
        if (const size_t u = total.find("{U}"); u != std::string::npos) {
            ASSERT_GT(out.unfitted, 0);
            total.replace(u, 3, std::to_string(out.unfitted));
            total.replace(total.find("{F}"), 3, std::to_string(4095 - out.unfitted));
        }
        EXPECT_EQ(totals, std::vector<std::string>{total});
    }
}

// The step hands the numbers to the driver in memory and writes each report once; the reports are
// byte for byte those of the input file, the driver's report file and its rewrite.
TEST_F(RegRun, ReportsInMemoryAsThroughFiles) {
    smallFixture(s);
    writeBytes("g01-g02-unw.dat", "stale input");  // an input file of an earlier run
    RegressionSettings set = settings();
    set.cpcrit = untmain::cpTolerance("2000");  // every report stays
    const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec);
    ASSERT_EQ(out.models, 7);
    EXPECT_FALSE(rtl::fileExists("g01-g02-unw.dat"));
    RegressionInput input(s, s, s, set);
    for (const auto& combination : PERMUTATIES(s.NOAUX)) {
        SCOPED_TRACE(combination);
        const std::string name = combination + "-unw.dat", report = combination + "-unw.out";
        ASSERT_TRUE(rtl::fileExists(report));
        const std::string inMemory = readBytes(report);
        std::filesystem::remove(report);
        input.SUBSELECTIE(name);
        input.SCHRIJFSELECTIE(name);
        DRegmult::INFNAME = name;
        DRegmult::PARAMI = 1;
        DRegmult::INTERACTIEF = false;
        DRegmult::VARIANCEMODEL = 0;
        ASSERT_EQ(DRegmult::MAIN(), DRegmult::RUN_OK);
        input.ADDXY2OUTFILE(name);
        EXPECT_EQ(readBytes(report), inMemory);
        input.releaseInput(name);
    }
}

// Too few observations: a one-map model needs 3 points, two maps 4, three maps 5.
TEST_F(RegRun, TooFewPointsAreSkippedAndCounted) {
    struct Case {
        int32_t points;
        int32_t skipped;
        bool chosen;
    } const cases[] = {{3, 4, true}, {2, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        apptest::WorkDir dir;
        apptest::Recorder r;
        smallFixture(s, c.points);
        const RegressionOutcome out = runRegressions(s, s, s, settings(), r, r);
        EXPECT_EQ(out.skipped, c.skipped);
        EXPECT_EQ(out.chosen, c.chosen);
        const auto log = lines(LOGFILENAME);
        const std::string skipped = "No regression could be done on " + std::to_string(c.skipped) +
                                    " combinations of auxiliary data: ";
        const auto at = std::find(log.begin(), log.end(), skipped);
        ASSERT_NE(at, log.end());
        ASSERT_NE(at + 1, log.end());
        EXPECT_EQ(*(at + 1), "(too few datapoints).");
        if (!c.chosen) {
            // nothing to choose: said once, no name, no picture
            const std::string text = "No regression model passed the selection with Cp<=(p+1.7): no best model was chosen.";
            EXPECT_EQ(r.messages, std::vector<std::string>{text});
            EXPECT_EQ(log.back(), text);
            EXPECT_TRUE(s.BEST_NAME.empty());
            EXPECT_FALSE(rtl::fileExists("BestFit.bmp"));
        }
    }
}

// Refused before any file is written: no maps, or more usable points than the driver takes.
TEST_F(RegRun, RefusedBeforeAnyFile) {
    {
        loadGrids(s, {}, 3);
        const RegressionOutcome out = runRegressions(s, s, s, settings(), rec, rec);
        EXPECT_TRUE(out.refused);
        EXPECT_EQ(rec.messages, std::vector<std::string>{"No auxiliary maps are loaded: step 3a needs at least one map."});
    }
    {
        std::string xyz;
        for (int i = 0; i < 8191; ++i) xyz += "115 225 " + std::to_string(i % 7) + "\r\n";
        writeBytes("XYZ.txt", xyz);
        loadGrids(s, {fixture("elev.asc")}, 8191);
        rec.messages.clear();
        const RegressionOutcome out = runRegressions(s, s, s, settings(), rec, rec);
        EXPECT_TRUE(out.refused);
        EXPECT_EQ(rec.messages, std::vector<std::string>{
                                    "More than 8190 usable points for one regression model: the regression takes at most 8190 observations."});
    }
    for (const char* none : {"alldata.txt", "combigroups.txt", "XY.txt", "QV.log", "g01-unw.dat"})
        EXPECT_FALSE(rtl::fileExists(none)) << none;
}

// "XYZ.txt" with the target of point i (from 0) times scale(i); the missing value stays.
void scaleTargets(const std::function<double(size_t)>& scale) {
    std::string xyz;
    size_t i = 0;
    for (const std::string& row : lines("XYZ.txt")) {
        double x, y, z;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf %lf %lf", &x, &y, &z), 3);
        const double target = z == -999 ? z : z * scale(i++);
        xyz += std::to_string(x) + " " + std::to_string(y) + " " + rtl::fmtF64(target) + "\r\n";
    }
    writeBytes("XYZ.txt", xyz);
}

// Two maps of 4 x 3 cells and a point at each cell centre whose target is 5 + a / 2 exactly, or
// with noise of about 0.1 that neither map explains.
void exactFixture(State& s, bool noise) {
    std::string a = "ncols 4\r\nnrows 3\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n", b = a, xyz;
    const int bv[12] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    const int nv[12] = {2, -3, 1, 4, -2, 0, -4, 3, -1, 2, 1, -3};
    for (int c = 0; c < 12; ++c) {
        const char* end = c % 4 == 3 ? "\r\n" : " ";
        a += std::to_string(c + 1) + end;
        b += std::to_string(bv[c]) + end;
        const double z = 5 + (c + 1) / 2.0 + (noise ? nv[c] / 40.0 : 0.0);
        xyz += std::to_string(5 + 10 * (c % 4)) + " " + std::to_string(25 - 10 * (c / 4)) + " " + rtl::fmtF64(z) + "\r\n";
    }
    writeBytes("a.asc", a);
    writeBytes("b.asc", b);
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, {"a.asc", "b.asc"}, 12);
}

// A target of any scale is judged as in its own units or refused with the reason, the earlier
// results kept. Too large: a Cp term beyond the 32-bit range, the full model's residual variance
// (1e20) or, long before it, a one-map model's residual sum of squares (the demo near 1e18, or
// every other point times 1e17: the selection passed no model and emptied Selectie.txt). Too
// small: the reports' 8 decimals of the residual error cannot carry Cp (the demo times 1e-8
// chose another model, from 1e-9 on every model was kept as if the fit were exact). A full model
// that fits exactly keeps every model, as before.
TEST_F(RegRun, TargetOfAnyScaleIsJudgedOrRefusedWithTheReason) {
    const std::string tooLarge = "Residual error of the full model is too large: ";
    const std::string sumTooLarge = "Residual error of g0";  // a one-map model's
    const std::string tooSmall = "Residual error of the full model is too small for the 8 decimals";
    const std::string exactFit = "Residual error of the full model is 0: Cp is undefined, every model is kept and shown with Cp 0.";
    const std::function<void(State&)> demo = [](State& st) { demoFixture(st); };
    const std::function<void(State&)> small = [](State& st) { smallFixture(st); };
    const std::function<void(State&)> exact = [](State& st) { exactFixture(st, false); };
    const std::function<void(State&)> noisy = [](State& st) { exactFixture(st, true); };
    struct Case {
        const char* what;
        const std::function<void(State&)>& fixture;
        std::function<double(size_t)> scale;
        std::string refusal;  // "": judged, with the choice of the unscaled target, or as an exact fit
    } const cases[] = {
        {"small times 1e17", small, [](size_t) { return 1e17; }, ""},
        {"small times 1e20", small, [](size_t) { return 1e20; }, tooLarge},
        {"demo", demo, [](size_t) { return 1.0; }, ""},
        {"demo times 1e15", demo, [](size_t) { return 1e15; }, ""},
        {"demo times 1e18", demo, [](size_t) { return 1e18; }, sumTooLarge},
        {"demo times 5e18", demo, [](size_t) { return 5e18; }, sumTooLarge},
        {"demo, every other point times 1e17", demo, [](size_t i) { return i % 2 ? 1e17 : 1.0; }, sumTooLarge},
        {"demo times 1e-3", demo, [](size_t) { return 1e-3; }, ""},
        {"demo times 1e-8", demo, [](size_t) { return 1e-8; }, tooSmall},
        {"demo times 1e-9", demo, [](size_t) { return 1e-9; }, tooSmall},
        {"demo times 1e-30", demo, [](size_t) { return 1e-30; }, tooSmall},
        {"exact fit", exact, [](size_t) { return 1.0; }, exactFit},
        {"exact fit times 1e-9", exact, [](size_t) { return 1e-9; }, exactFit},
        {"near-exact fit times 1e-9", noisy, [](size_t) { return 1e-9; }, tooSmall},
    };
    std::map<const void*, std::string> unscaled;  // best model of each fixture in its own units
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir here;
        State st;
        c.fixture(st);
        if (c.refusal != exactFit && !unscaled.count(&c.fixture)) {
            apptest::Recorder r;
            ASSERT_TRUE(runRegressions(st, st, st, settings(), r, r).chosen);
            unscaled[&c.fixture] = st.BEST_NAME;
        }
        scaleTargets(c.scale);
        writeBytes("g01-unw.out", "earlier report");
        const std::string earlier = selectionRow(2, 1, 2, 10, 8, 0.5f, "g01-unw.out") + "\r\n";
        writeBytes(SELECTIEFILE, earlier);
        apptest::Recorder r;
        const RegressionOutcome out = runRegressions(st, st, st, settings(), r, r);
        const auto log = lines(LOGFILENAME);
        for (const auto& line : log) EXPECT_EQ(line.find("No regression model passed"), std::string::npos) << line;
        if (c.refusal == exactFit) {
            EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
            EXPECT_TRUE(out.chosen);
            EXPECT_EQ(out.selection.size(), 3u);
            EXPECT_NE(std::find(log.begin(), log.end(), exactFit), log.end());
        } else if (!c.refusal.empty()) {
            EXPECT_TRUE(out.refused);
            EXPECT_FALSE(out.chosen);
            EXPECT_EQ(r.warnings.size(), 1u);
            const std::string why = r.warnings.empty() ? std::string() : r.warnings[0];
            EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << why;
            const std::string end = " No model was chosen. The results of the previous fit were kept.";
            EXPECT_EQ(why.substr(why.size() - std::min(why.size(), end.size())), end) << why;
            EXPECT_NE(std::find(log.begin(), log.end(), why), log.end());
            EXPECT_EQ(readBytes("g01-unw.out"), "earlier report");
            EXPECT_EQ(readBytes(SELECTIEFILE), earlier);
        } else {
            EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
            EXPECT_TRUE(out.chosen);
            EXPECT_EQ(st.BEST_NAME, unscaled[&c.fixture]);
        }
    }
}

// The refusal says what of the previous fit the folder holds: a batch run's start deleted its
// reports, and without Selectie.txt there is none.
TEST_F(RegRun, RefusalSaysWhatThePreviousFitLeft) {
    struct Case {
        const char* what;
        std::vector<std::string> reports;  // left in the folder
        bool selection;                    // Selectie.txt lists g01 and g02
        std::string kept;
    } const cases[] = {
        {"all kept", {"g01-unw.out", "g02-unw.out"}, true, "The results of the previous fit were kept."},
        {"reports deleted at the start", {}, true,
         "Selectie.txt of the previous fit was kept, but only 0 of the 2 reports it lists are in the working folder."},
        {"one report left", {"g02-unw.out"}, true,
         "Selectie.txt of the previous fit was kept, but only 1 of the 2 reports it lists are in the working folder."},
        {"nothing", {}, false, "No results of a previous fit are in the working folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir here;
        State st;
        smallFixture(st);
        scaleTargets([](size_t) { return 1e20; });
        for (const auto& name : c.reports) writeBytes(name, "earlier report");
        if (c.selection)
            writeBytes(SELECTIEFILE, selectionRow(2, 1, 2, 10, 8, 0.5f, "g01-unw.out") + "\r\n" +
                                         selectionRow(2, 1.5f, 2, 10, 8, 0.5f, "g02-unw.out") + "\r\n");
        apptest::Recorder r;
        EXPECT_TRUE(runRegressions(st, st, st, settings(), r, r).refused);
        ASSERT_EQ(r.warnings.size(), 1u);
        const std::string& why = r.warnings[0];
        EXPECT_EQ(why.substr(why.size() - std::min(why.size(), c.kept.size())), c.kept) << why;
        for (const auto& name : c.reports) EXPECT_EQ(readBytes(name), "earlier report");
        EXPECT_EQ(rtl::fileExists(SELECTIEFILE), c.selection);
    }
}

// A driver call that fails is logged for its combination and counted; the step goes on.
TEST_F(RegRun, FailedDriverCallIsLoggedAndCounted) {
    smallFixture(s);
    std::filesystem::create_directory("g02-unw.out");  // the report cannot be written
    writeBytes("g02-unw.out/keep", "x");                 // nor the folder removed
    const RegressionOutcome out = runRegressions(s, s, s, settings(), rec, rec);
    EXPECT_EQ(out.failed, 1);
    EXPECT_TRUE(out.chosen);
    const auto log = lines(LOGFILENAME);
    EXPECT_NE(std::find(log.begin(), log.end(), "No regression report for g02-unw.dat: Access denied"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "The regression driver wrote no report for 1 combinations."), log.end());
    for (const auto& row : out.selection) EXPECT_EQ(row.find(" g02-unw.out"), std::string::npos);
}

// The demo data set against R: lm() over the same 150 points, map values as 32-bit floats.
// Per combination: p, residual error s, Mallows' Cp against the full model, adjusted r2 and the
// coefficients b0..bq.
struct RModel {
    const char* code;
    int p;
    double s, cp, r2a;
    std::vector<double> b;
};
const RModel kR[] = {
    {"g01", 2, 8.610239029, 1034.62133, 0.04998101273, {33.7351819002, -0.0386899850144}},
    {"g02", 2, 7.169117001, 672.4865466, 0.3413825919, {37.8589835057, -0.00884527442791}},
    {"g03", 2, 6.3266584, 491.4248358, 0.4870788103, {8.99687985871, 6.44300214292}},
    {"g04", 2, 4.071353748, 117.9720141, 0.7875877563, {18.5750737776, 2.4007850074}},
    {"g01-g02", 3, 6.623680125, 549.9601472, 0.4377874043, {44.0138253982, -0.0518455292439, -0.00945945843592}},
    {"g01-g03", 3, 6.315971509, 486.9808124, 0.4888101833, {6.59349665006, 0.0129648745659, 6.75870973852}},
    {"g01-g04", 3, 3.328148876, 31.20291137, 0.8580591638, {11.0717072643, 0.0509278641739, 2.84239450133}},
    {"g02-g03", 3, 4.877656346, 232.3208026, 0.6951232775, {18.3168451514, -0.00701411213057, 5.58239802664}},
    {"g02-g04", 3, 3.76240037, 79.90605864, 0.8186022541, {22.6924462098, -0.00307983408624, 2.13186137228}},
    {"g03-g04", 3, 3.975661682, 106.0084389, 0.7974553813, {15.5016048745, 1.36845280457, 2.11773802945}},
    {"g01-g02-g03", 4, 4.880950226, 232.2657686, 0.6947113722,
     {19.9233362288, -0.0075480161396, -0.00717009857487, 5.379457397}},
    {"g01-g02-g04", 4, 3.31055109, 30.17573214, 0.8595562367,
     {13.2193446029, 0.0453021467843, -0.000986461775456, 2.70747691386}},
    {"g01-g03-g04", 4, 3.117291464, 10.66032057, 0.87547496, {6.7475615865, 0.0536259772598, 1.74831753895, 2.50417343601}},
    {"g02-g03-g04", 4, 3.528627368, 53.60634837, 0.8404438805,
     {19.0088347766, -0.00368582580376, 2.00082887647, 1.66510175819}},
    {"g01-g02-g03-g04", 5, 3.048531966, 5, 0.8809077842,
     {9.71166006041, 0.0448122759098, -0.00160300008622, 1.96091110645, 2.24380507269}},
};

std::vector<double> coefficients(const std::string& report, int p) {
    ReportFile r(report);
    r.skipUntilLine("Parameter    Est.value");
    std::string line;
    r.readLine(line);
    std::vector<double> b;
    for (int i = 0; i < p; ++i) {
        r.readLine(line);
        double v[1];
        lineNumbers(line.substr(5), v, 1, report);
        b.push_back(v[0]);
    }
    return b;
}

// Every model passes a wide tolerance: Cp and s2 of each row against R, 3 decimals.
TEST_F(RegRun, DemoCpOfEveryModelAgainstR) {
    demoFixture(s);
    RegressionSettings set = settings();
    set.cpcrit = untmain::cpTolerance("2000");
    const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec);
    ASSERT_EQ(out.selection.size(), 15u);
    for (const auto& m : kR) {
        SCOPED_TRACE(m.code);
        const std::string name = std::string(m.code) + "-unw.out";
        const auto row = std::find_if(out.selection.begin(), out.selection.end(),
                                      [&](const std::string& r) { return r.size() > name.size() && r.compare(r.size() - name.size(), name.size(), name) == 0; });
        ASSERT_NE(row, out.selection.end());
        double v[6];
        lineNumbers(*row, v, 6, "Selectie.txt");
        EXPECT_EQ(v[0], m.p);
        EXPECT_NEAR(v[1], m.s * m.s, 1.5e-3);
        EXPECT_NEAR(v[2], m.cp, 2e-3 + 2e-6 * m.cp);
        EXPECT_EQ(v[3], 150);
        EXPECT_NEAR(v[4], (150 - m.p) * m.s * m.s, 2e-3 + 1e-6 * v[4]);
        EXPECT_NEAR(v[5], m.r2a, 1e-7);  // 8 decimals in the report, a 32-bit float here
        const auto b = coefficients(name, m.p);
        ASSERT_EQ(b.size(), m.b.size());
        for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], m.b[i], 1e-7 * std::fabs(m.b[i]) + 1e-12) << "b" << i;
    }
    // fewest parameters, then smallest residual mean square
    EXPECT_EQ(s.BEST_NAME, "g04-unw.out");
}

// The default tolerance passes only the full model; a wider one adds g01-g03-g04 (Cp 10.66 <= 4 + 7),
// which then wins by its parameter count.
TEST_F(RegRun, DemoChoiceAgainstR) {
    struct Case {
        const char* tolerance;
        const char* best;
        size_t rows;
    } const cases[] = {{"1.7", "g01-g02-g03-g04-unw.out", 1}, {"7", "g01-g03-g04-unw.out", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        apptest::WorkDir dir;
        demoFixture(s);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance(c.tolerance);
        const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec);
        EXPECT_EQ(out.selection.size(), c.rows);
        EXPECT_EQ(s.BEST_NAME, c.best);
        const auto log = lines(LOGFILENAME);
        const std::string tol = std::string("Cp<=(p+") + c.tolerance + ")";
        if (c.rows == 1) {
            EXPECT_NE(std::find(log.begin(), log.end(), "But: no regressions fitted the criterium with " + tol + " !"), log.end());
        } else {
            const auto at = std::find(log.begin(), log.end(), "All reasonable regression results with " + tol + " are in the files:");
            ASSERT_NE(at, log.end());
            ASSERT_GE(log.end() - at, 3);
            EXPECT_EQ(*(at + 1), "g01-g03-g04-unw.out");  // rows sorted by p first
            EXPECT_EQ(*(at + 2), "g01-g02-g03-g04-unw.out");
        }
        for (const auto& r : kR)
            if (std::string(r.code) + "-unw.out" == c.best) {
                const auto b = coefficients(c.best, r.p);
                for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], r.b[i], 1e-7 * std::fabs(r.b[i])) << "b" << i;
            }
        // the scattergram pairs are the chosen report's observed and fitted values
        EXPECT_EQ(lines("bestfit.txt").size(), 150u);
    }
}

// Two maps with the same values: the model with both has one direction less; the fit goes on
// with coefficients of smallest norm and the log names the model once. The models of one map
// each say nothing.
TEST_F(RegRun, CollinearMapsAreLogged) {
    rtl::copyFile(fixture("XYZ.txt"), "XYZ.txt");
    rtl::copyFile(fixture("elev.asc"), "elevcopy.asc");
    loadGrids(s, {fixture("elev.asc"), "elevcopy.asc"}, 15);
    RegressionSettings set = settings();
    set.cpcrit = untmain::cpTolerance("2000");  // every report stays
    const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec);
    ASSERT_EQ(out.models, 3);
    EXPECT_EQ(out.failed, 0);
    const auto log = lines(LOGFILENAME);
    std::vector<std::string> collinear;
    for (const auto& l : log)
        if (l.find("collinear") != std::string::npos) collinear.push_back(l);
    EXPECT_EQ(collinear, std::vector<std::string>{"g01-g02-unw.out: maps collinear: minimum-norm coefficients"});
    // the twins share the slope of the one-map model
    const auto one = coefficients("g01-unw.out", 2), both = coefficients("g01-g02-unw.out", 3);
    EXPECT_NEAR(both[0], one[0], 1e-9 * std::fabs(one[0]));
    EXPECT_NEAR(both[1], one[1] / 2, 1e-9 * std::fabs(one[1]));
    EXPECT_NEAR(both[2], one[1] / 2, 1e-9 * std::fabs(one[1]));
}

// The collinear fixture on the step: maps g01..g03 are the indicators of one categorical map, g04
// a continuous map, on a grid of 5 x 6 cells with a point at the centre of each.
void collinearFixture(State& s) {
    const auto points = testsupport::collinearPoints();
    ASSERT_EQ(points.size(), 30u);
    const std::string header = "ncols 5\r\nnrows 6\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n";
    char text[64];
    std::vector<std::string> grids;
    for (int k = 0; k < 4; ++k) {
        std::vector<std::string> cells(30);
        for (const auto& pt : points) {
            const auto col = static_cast<int>(pt.x + 5) / 10, row = static_cast<int>(65 - pt.y) / 10;
            std::snprintf(text, sizeof text, "%g", pt.maps[k]);
            cells[static_cast<size_t>((row - 1) * 5 + col - 1)] = text;
        }
        std::string t = header;
        for (size_t c = 0; c < cells.size(); ++c) t += cells[c] + (c % 5 == 4 ? "\r\n" : " ");
        grids.push_back("m" + std::to_string(k + 1) + ".asc");
        writeBytes(grids.back(), t);
    }
    std::string xyz;
    for (const auto& pt : points) {
        std::snprintf(text, sizeof text, "%g %g %g\r\n", pt.x, pt.y, pt.z);
        xyz += text;
    }
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, grids, 30);
}

// A model that holds all three indicator maps counts its rank: every row's p, residual mean
// square and Cp (against the full model, itself rank-deficient) are R's lm values, and the
// default tolerance keeps R's models (p counted as columns would keep five more). The choice is
// the model of fewest parameters, then smallest residual mean square.
TEST_F(RegRun, CollinearIndicatorMapsCountTheRankAgainstR) {
    const auto lm = testsupport::collinearLm();
    ASSERT_EQ(lm.size(), 15u);
    struct Case {
        const char* tolerance;
        bool all;  // every model passes
        const char* best;
    } const cases[] = {{"2000", true, "g02-unw.out"}, {"1.7", false, "g01-g04-unw.out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        apptest::WorkDir dir;
        collinearFixture(s);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance(c.tolerance);
        const RegressionOutcome out = runRegressions(s, s, s, set, rec, rec);
        ASSERT_EQ(out.models, 15);
        std::map<std::string, std::string> rows;  // by report name
        std::set<std::string> kept, expected;
        for (const auto& row : out.selection) {
            kept.insert(row.substr(row.find('g')));
            rows[row.substr(row.find('g'))] = row;
        }
        for (const auto& m : lm) {
            SCOPED_TRACE(m.code);
            const std::string name = m.code + "-unw.out";
            if (c.all || m.kept) expected.insert(name);
            EXPECT_EQ(rtl::fileExists(name), c.all || m.kept);
            const auto row = rows.find(name);
            if (row == rows.end()) continue;
            double v[6];
            lineNumbers(row->second, v, 6, "Selectie.txt");
            EXPECT_EQ(v[0], m.rank);
            EXPECT_NEAR(v[1], m.sigma2, 5e-4);
            EXPECT_NEAR(v[2], m.cp, 1e-3);
            EXPECT_EQ(v[3], 30);
            EXPECT_NEAR(v[4], m.rss, 1e-3);
            EXPECT_NEAR(v[5], m.r2a > 0 ? m.r2a : 0.0, 1e-7);
        }
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(s.BEST_NAME, c.best);
    }
}

}  // namespace

namespace {

// The twelve-map fixture with a run that fails in the middle: map 3 holds a value without a
// readable text (1e39 is no 32-bit number) under point 1, and a folder stands under the report
// name of g02.
void failingFixture(State& s) {
    twelveMapFixture(s);
    std::string t = readBytes("m3.asc");
    const size_t at = t.find("\r\n", t.find("NODATA")) + 2;
    t.replace(at, t.find(' ', at) - at, "1e39");
    writeBytes("m3.asc", t);
    std::vector<std::string> grids;
    for (int k = 1; k <= 12; ++k) grids.push_back("m" + std::to_string(k) + ".asc");
    loadGrids(s, grids, 60);
    std::filesystem::create_directory("g02-unw.out");
    writeBytes("g02-unw.out/keep", "x");
}

StepRun runIn(void (*fixture)(State&), const char* tolerance, int threads) {
    return runStepIn(fixture, tolerance, threads, "Clay");
}

// The status texts without those the walk shows by the clock (all but its first and last) and
// those of the list, the screen and the reports (all by the clock), and the bar without its
// values during the walk (nor repeats).
std::vector<std::string> outsideTheWalk(const std::vector<std::string>& statuses) {
    std::vector<std::string> r;
    for (const auto& t : statuses) {
        if (t.find(" combinations listed.") != std::string::npos || t.find(" models screened.") != std::string::npos ||
            t.find(" regression reports written.") != std::string::npos)
            continue;
        const size_t of = t.find(" of ");
        if (of != std::string::npos && t.find(" regression fits done.") != std::string::npos && t.compare(0, 2, "1 ") != 0 &&
            t.compare(0, of, t, of + 4, t.find(' ', of + 4) - of - 4) != 0)
            continue;
        r.push_back(t);
    }
    return r;
}
std::vector<int> outsideTheWalk(const std::vector<int>& progresses) {
    std::vector<int> r;
    bool walk = false;
    for (int v : progresses) {
        walk = walk || v == 0;
        if ((!walk || v == 0 || v == 100) && (r.empty() || r.back() != v)) r.push_back(v);
    }
    return r;
}

// One thread and eight: the same files with the same bytes (reports, "Selectie.txt", the log,
// the picture), the same status texts and the same choice.
TEST(RegRunThreads, OneAndEightThreadsLeaveTheSameFolder) {
    GuiApp::ensure();
    struct Case {
        const char* what;
        void (*fixture)(State&);
        const char* tolerance;
    } const cases[] = {
        {"demo", demoFixture, "1.7"},          {"demo", demoFixture, "2000"},
        {"twelve maps", twelveMapFixture, "3"}, {"twelve maps", twelveMapFixture, "2000"},
        {"twelve maps, failures", failingFixture, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.tolerance);
        const StepRun one = runIn(c.fixture, c.tolerance, 1);
        const StepRun many = runIn(c.fixture, c.tolerance, 8);
        EXPECT_FALSE(one.best.empty());
        EXPECT_EQ(one.best, many.best);
        EXPECT_EQ(one.out.selection, many.out.selection);
        EXPECT_EQ(one.out.failed, many.out.failed);
        // the walk's status and bar follow the clock; the rest is the same
        EXPECT_EQ(outsideTheWalk(one.statuses), outsideTheWalk(many.statuses));
        EXPECT_EQ(outsideTheWalk(one.progresses), outsideTheWalk(many.progresses));
        ASSERT_EQ(one.files.size(), many.files.size());
        for (const auto& [name, bytes] : one.files) {
            const auto other = many.files.find(name);
            ASSERT_NE(other, many.files.end()) << name;
            EXPECT_TRUE(other->second == bytes) << name;
        }
        // only the reports of the models kept are on disk
        size_t reports = 0;
        for (const auto& [name, bytes] : one.files) reports += isRegressionReport(name) && bytes != "<folder>";
        EXPECT_EQ(reports, one.out.selection.size());
    }
}

// The demo's list of passing models and its choice are those of the step as it was, when every
// report was written and read back.
TEST(RegRunThreads, DemoSelectionAsBefore) {
    GuiApp::ensure();
    struct Case {
        const char* tolerance;
        const char* best;
    } const cases[] = {{"1.7", "g01-g02-g03-g04-unw.out"}, {"2000", "g04-unw.out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        const StepRun r = runIn(demoFixture, c.tolerance, 4);
        EXPECT_EQ(r.best, c.best);
        EXPECT_EQ(r.files.at("Selectie.txt"), readBytes(fixture(std::string("demo-Selectie-") + c.tolerance + ".txt")));
    }
}

// A report that cannot be written is logged under its combination, counted, and the run goes on
// to a choice. The grid whose cell lies beyond the 32-bit range is refused at its import, so the
// models are those of the eleven other maps.
TEST(RegRunThreads, FailuresInTheMiddleAreLoggedAndTheRunGoesOn) {
    GuiApp::ensure();
    const StepRun r = runIn(failingFixture, "3", 8);
    EXPECT_EQ(r.out.models, 2047);
    EXPECT_EQ(r.out.failed, 1);  // g02
    EXPECT_FALSE(r.best.empty());
    std::vector<std::string> lines;
    {
        const std::string& text = r.files.at("QV.log");
        size_t b = 0;
        for (size_t e; (e = text.find("\r\n", b)) != std::string::npos; b = e + 2) lines.push_back(text.substr(b, e - b));
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "No regression report for g02-unw.dat: Access denied");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("In total 2047 regression models", 0), 0u) << lines[2];  // once the walk is through
    EXPECT_EQ(lines[3], "The regression driver wrote no report for 1 combinations.");
    EXPECT_EQ(r.files.at("g02-unw.out"), "<folder>");
}

}  // namespace

namespace {

// A disk that removes or moves a file only once the window has let events through since the last
// one: the work goes on only while events go through.
struct EventPacedRemover {
    std::atomic<int64_t> events{0};   // looks of the work so far
    std::atomic<int64_t> removed{0};
    std::atomic<int64_t> moved{0};
    std::atomic<bool> starved{false};  // a file waited in vain (events stopped)
    void pace() {
        const int64_t k = removed.load() + moved.load();
        for (int i = 0; events.load() <= k; ++i) {
            if (i == 20000) {  // 20 s without a look: the window holds no events through
                starved = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool operator()(const std::string& path) {
        pace();
        ++removed;
        return rtl::deleteFile(path);
    }
    bool move(const std::string& from, const std::string& to) {
        pace();
        ++moved;
        return rtl::renameFile(from, to);
    }
};

const char* const kRemoving = "Removing the ";

}  // namespace

// The previous fit's reports go on a thread of their own: the window lets events through while
// they go, under a count of its own with the bar at its share; a press's end and the first start
// alike.
TEST_F(RegRun, PreviousFitsReportsGoWhileEventsGoThrough) {
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "at the first start" : "at a press's end");
        apptest::WorkDir dir;
        StatusLine line;
        State st;
        smallFixture(st);
        RegressionSettings set = settings();
        ASSERT_TRUE(runRegressions(st, st, st, set, line, line).chosen);
        const std::vector<std::string> before = rtl::findFiles("", "g*.out");
        const auto n = static_cast<int64_t>(before.size());
        ASSERT_GE(n, 2);
        line.shown.clear();

        auto pace = std::make_shared<EventPacedRemover>();
        line.onProcessEvents = [&] {
            if (!line.shown.empty() && line.shown.back().first.rfind(kRemoving, 0) == 0) ++pace->events;
        };
        const RemoveFile remove = [pace](const std::string& path) { return (*pace)(path); };
        if (atStart) {
            const std::vector<std::string> old = clearOldLog();
            ASSERT_EQ(old.size(), before.size());
            const Removal r = removeOldReports(old, line, line, {}, remove);
            EXPECT_EQ(r.removed, n);
            EXPECT_FALSE(r.stopped);
            EXPECT_TRUE(rtl::findFiles("", "g*.out").empty());
        } else {
            set.removeFile = remove;
            ASSERT_TRUE(runRegressions(st, st, st, set, line, line).chosen);
            EXPECT_EQ(rtl::findFiles("", "g*.out"), before);  // the new press's reports
        }
        EXPECT_FALSE(std::filesystem::exists(ASIDEFOLDER));
        EXPECT_FALSE(pace->starved);
        EXPECT_EQ(pace->removed, n);
        EXPECT_GE(pace->events, n);
        std::vector<std::pair<std::string, int>> counts;
        for (const auto& e : line.shown)
            if (e.first.rfind(kRemoving, 0) == 0) counts.push_back(e);
        const std::string head = kRemoving + std::to_string(n) + " reports of the previous fit: ";
        ASSERT_GE(counts.size(), static_cast<size_t>(n));
        EXPECT_EQ(counts.front(), (std::pair<std::string, int>{head + "0 of " + std::to_string(n), 0}));
        EXPECT_EQ(counts.back(), (std::pair<std::string, int>{head + std::to_string(n) + " of " + std::to_string(n), 100}));
        for (const auto& [text, bar] : counts) {
            ASSERT_EQ(text.rfind(head, 0), 0u) << text;
            const long long k = std::stoll(text.substr(head.size()));
            EXPECT_EQ(bar, static_cast<int>(std::lround(100.0 * static_cast<double>(k) / static_cast<double>(n)))) << text;
        }
    }
}

// A press sets the previous fit's reports aside, and when stopped in its list, while its reports
// are written or while they are set aside, puts them back, each on a thread of its own: the window
// lets events through under a count of its own with the bar at its share, and the close that
// stopped the press, still asked, does not cut the putting back short: the previous results are
// whole again before the message.
TEST_F(RegRun, StoppedPressPutsThePreviousReportsBackWhileEventsGoThrough) {
    enum When { AtOnce, OneWritten, OneAside };
    const char* const listStopped = "Fit of all combinations stopped on request after 0 of 7 regression models.";
    const struct {
        const char* what;
        const char* phase;    // the close comes once the status line holds this
        When when;            // and then
        const char* message;  // the warning's head
    } cases[] = {
        {"in the list", " combinations listed.", AtOnce, listStopped},
        {"while the reports are written", " regression reports written.", OneWritten,
         "Writing the regression reports stopped on request after "},
        {"while they are set aside", "Setting aside the ", OneAside, listStopped},
    };
    const char* const putting = "Putting back the ";
    const char* const aside = "Setting aside the ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        StatusLine line;
        State st;
        smallFixture(st);
        RegressionSettings set = settings();
        set.threads = 1;
        ASSERT_TRUE(runRegressions(st, st, st, set, line, line).chosen);
        const auto n = static_cast<int64_t>(rtl::findFiles("", "g*.out").size());
        ASSERT_GE(n, 2);
        auto files = [] {
            std::map<std::string, std::string> f;
            for (const auto& e : std::filesystem::directory_iterator("."))
                if (e.path().filename() != "QV.log")
                    f[e.path().filename().string()] = e.is_directory() ? "<folder>" : readBytes(e.path().string());
            return f;
        };
        const auto before = files();
        line.shown.clear();
        line.warnings.clear();

        auto pace = std::make_shared<EventPacedRemover>();
        line.onProcessEvents = [&] {
            if (line.shown.empty()) return;
            const std::string& text = line.shown.back().first;
            if (text.rfind(putting, 0) == 0 || text.rfind(aside, 0) == 0) ++pace->events;
        };
        set.removeFile = [pace](const std::string& path) { return (*pace)(path); };
        set.renameFile = [pace](const std::string& from, const std::string& to) { return pace->move(from, to); };
        bool closed = false;  // asked on: a close stays
        int64_t written = 0;  // the press's reports on the disk when it came
        RegressionHooks hooks;
        hooks.stopRequested = [&] {
            if (!closed && !line.shown.empty()) {
                const bool inPhase = line.shown.back().first.find(c.phase) != std::string::npos;
                written = c.when == OneAside ? 0 : static_cast<int64_t>(rtl::findFiles("", "g*.out").size());
                closed = inPhase && (c.when == AtOnce || (c.when == OneWritten && written > 0) ||
                                     (c.when == OneAside && pace->moved > 0));
            }
            return closed;
        };
        ASSERT_TRUE(runRegressions(st, st, st, set, line, line, hooks).stopped);
        ASSERT_TRUE(closed);
        EXPECT_EQ(written > 0, c.when == OneWritten);
        EXPECT_TRUE(files() == before);  // the previous results whole
        EXPECT_FALSE(std::filesystem::exists(ASIDEFOLDER));
        EXPECT_FALSE(pace->starved);
        EXPECT_EQ(pace->removed, written);  // this press's reports
        // aside and back: every one, or those set aside before the close
        const int64_t back = pace->moved / 2;
        EXPECT_EQ(pace->moved % 2, 0);
        if (c.when == OneAside) {
            EXPECT_GE(back, 1);
            EXPECT_LE(back, n);
        } else {
            EXPECT_EQ(back, n);
        }
        EXPECT_GE(pace->events, pace->removed + pace->moved);
        ASSERT_EQ(line.warnings.size(), 1u);
        EXPECT_EQ(line.warnings[0].rfind(c.message, 0), 0u) << line.warnings[0];
        const std::string kept = "The results of the previous fit were kept.";
        EXPECT_EQ(line.warnings[0].substr(line.warnings[0].size() - std::min(line.warnings[0].size(), kept.size())), kept);

        // each count from 0 with the bar at its share; the setting aside whole unless stopped
        for (const bool putBack : {false, true}) {
            SCOPED_TRACE(putBack ? putting : aside);
            std::vector<std::pair<std::string, int>> counts;
            for (const auto& e : line.shown)
                if (e.first.rfind(putBack ? putting : aside, 0) == 0) counts.push_back(e);
            const int64_t total = putBack ? written + back : n;
            const std::string head =
                (putBack ? putting : aside) + std::to_string(putBack ? back : n) + " reports of the previous fit: ";
            const std::string of = " of " + std::to_string(total);
            ASSERT_FALSE(counts.empty());
            ASSERT_GE(counts.size(), static_cast<size_t>(putBack ? total : back));
            EXPECT_EQ(counts.front(), (std::pair<std::string, int>{head + "0" + of, 0}));
            if (putBack || c.when != OneAside) {
                EXPECT_EQ(counts.back(), (std::pair<std::string, int>{head + std::to_string(total) + of, 100}));
            }
            for (const auto& [text, bar] : counts) {
                ASSERT_EQ(text.rfind(head, 0), 0u) << text;
                const long long k = std::stoll(text.substr(head.size()));
                EXPECT_EQ(bar, static_cast<int>(std::lround(100.0 * static_cast<double>(k) / static_cast<double>(total)))) << text;
            }
        }
        EXPECT_EQ(line.shown.back().first, "Idle");
    }
}

// The first thing a press shows is its first phase, the lookup of the first map with the bar at 0,
// and the window lets events through with it.
TEST_F(RegRun, FirstPhaseShowsAtOnce) {
    StatusLine line;
    smallFixture(s);
    std::vector<std::pair<std::string, int>> atEvents;
    line.onProcessEvents = [&] { atEvents.push_back(line.shown.empty() ? std::pair<std::string, int>{} : line.shown.back()); };
    ASSERT_TRUE(runRegressions(s, s, s, settings(), line, line).chosen);
    ASSERT_FALSE(line.shown.empty());
    ASSERT_FALSE(atEvents.empty());
    const std::pair<std::string, int> first{
        "Looking up values Auxiliary map [" + rtl::extractFileName(s.AUXGRIDDATA[1].FILENAME) + "] at data points", 0};
    EXPECT_EQ(line.shown.front().first, first.first);
    EXPECT_EQ(atEvents.front(), first);
}

// A stopped press says what the previous one left: its results, and when the budget left some of
// its passing models without a report, how many and by what.
TEST_F(RegRun, StopSaysWhatThePreviousFitLeft) {
    auto smallDisk = [] {  // 1 MB above the 1 GB kept free
        rtl::DiskSpace d;
        d.known = true;
        d.available = 1001000000;
        d.block = 4096;
        return d;
    };
    const struct {
        const char* what;
        uint64_t bytes;
        bool disk;          // the small disk, 1 GB kept free
        size_t rows;        // rows the step holds
        bool oneGone;       // a report of the previous fit deleted since
        std::string tail;   // "": kept whole; else after "(R reports; P-R of its passing models had none, "
    } cases[] = {
        {"every report", 2000000000, false, size_t{1} << 21, false, ""},
        {"by the budget", 1000000, false, size_t{1} << 21, false, "by the 1 MB budget)."},
        {"by the free space", 2000000000, true, size_t{1} << 21, false,
         "by the 1 GB kept free on the disk of the working folder)."},
        {"by the rows held", 2000000000, false, 5, false, "as the step holds the rows of the best 5 models only)."},
        {"one gone since", 1000000, false, size_t{1} << 21, true, ""},
    };
    const std::string stopped = "Fit of all combinations stopped on request after 0 of 4095 regression models. ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        apptest::Recorder r;
        State st;
        twelveMapFixture(st);
        RegressionSettings set = settings();
        set.cpcrit = untmain::cpTolerance("2000");
        set.budget.bytes = c.bytes;
        set.budget.keepFree = c.disk ? 1000000000 : 0;
        if (c.disk) set.budget.disk = smallDisk;
        set.budget.rows = c.rows;
        set.batch = true;  // the note in the log only
        const RegressionOutcome first = runRegressions(st, st, st, set, r, r);
        ASSERT_TRUE(first.chosen);
        const int64_t reports = static_cast<int64_t>(rtl::findFiles("", "g*.out").size());
        const int64_t passing = first.selection.passing();
        ASSERT_EQ(reports, first.reports);
        ASSERT_EQ(c.tail.empty() && !c.oneGone, reports == passing);
        if (c.oneGone) rtl::deleteFile(rtl::findFiles("", "g*.out").front());

        RegressionHooks hooks;
        hooks.stopRequested = [] { return true; };
        ASSERT_TRUE(runRegressions(st, st, st, set, r, r, hooks).stopped);
        ASSERT_EQ(r.warnings.size(), 1u);
        std::string expected = "The results of the previous fit were kept.";
        if (!c.tail.empty())
            expected = "The results of the previous fit were kept (" + std::to_string(reports) + " reports; " +
                       std::to_string(passing - reports) + " of its passing models had none, " + c.tail;
        if (c.oneGone)
            expected = "Selectie.txt of the previous fit was kept, but only " + std::to_string(reports - 1) + " of the " +
                       std::to_string(reports) + " reports it wrote are in the working folder.";
        EXPECT_EQ(r.warnings[0], stopped + expected);
    }
}
