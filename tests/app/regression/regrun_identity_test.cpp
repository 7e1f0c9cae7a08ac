// The whole folder of step 3a, byte for byte, on data sets whose designs range from easy to
// hopeless: the demo, twelve maps with holes, the NIST linear sets turned into maps (Filip and
// Wampler are famously ill-conditioned polynomial designs), twin maps, maps like a user's, and a
// model that sits exactly on the Cp threshold. With KALVENOR_REGRUN_SNAPSHOT set to a folder, every run's folder
// is also copied there, for a comparison across builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/qvlog.h"
#include "core/regrun.h"
#include "core/reportfile.h"
#include "core/selection.h"
#include "regtest.h"
#include "rtl/files.h"

using namespace untmain;
using namespace regtest;

namespace {

// The data rows of a NIST StRD linear set (y first, then x...).
std::vector<std::vector<double>> nistRows(const std::string& name) {
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/regression/nist/" + name + ".dat");
    std::vector<std::vector<double>> rows;
    int line = 0;
    for (std::string l; std::getline(in, l);) {
        if (++line <= 60) continue;  // the header of every set ends at line 60
        std::istringstream s(l);
        std::vector<double> r;
        for (double v; s >> v;) r.push_back(v);
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

// One map per explanatory column of a NIST set (powers of x for the polynomial sets): a grid of
// one row with a cell per observation, the point of observation i at the centre of cell i.
void nistFixture(State& s, const std::string& name, int degree) {
    const auto rows = nistRows(name);
    ASSERT_FALSE(rows.empty()) << name;
    const size_t n = rows.size();
    const int maps = degree > 0 ? degree : static_cast<int>(rows[0].size()) - 1;
    auto value = [&](size_t i, int k) { return degree > 0 ? std::pow(rows[i][1], k) : rows[i][static_cast<size_t>(k)]; };
    std::vector<std::string> grids;
    for (int k = 1; k <= maps; ++k) {
        std::string t = "ncols " + std::to_string(n) + "\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -99999\r\n";
        char b[40];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%.9g%s", value(i, k), i + 1 == n ? "\r\n" : " ");
            t += b;
        }
        const std::string file = "x" + std::to_string(k) + ".asc";
        writeBytes(file, t);
        grids.push_back(file);
    }
    std::string xyz;
    char b[80];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%g 0.5 %.9g\r\n", static_cast<double>(i) + 0.5, rows[i][0]);
        xyz += b;
    }
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, grids, static_cast<int32_t>(n));
}

// The three small maps and a twin of the first: the models with both twins are collinear.
void twinFixture(State& s) {
    rtl::copyFile(fixture("XYZ.txt"), "XYZ.txt");
    rtl::copyFile(fixture("elev.asc"), "elevcopy.asc");
    loadGrids(s, {fixture("elev.asc"), fixture("slope.asc"), "elevcopy.asc", fixture("soil.asc")}, 15);
}

// The twelve maps and a thirteenth made of maps 1 and 2 (a, b) cell by cell.
void twelvePlusFixture(State& s, const std::function<double(double a, double b, size_t cell)>& value) {
    twelveMapFixture(s);
    auto cells = [](const std::string& file) {
        std::istringstream in(readBytes(file));
        std::string line;
        for (int i = 0; i < 6; ++i) std::getline(in, line);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    };
    const auto a = cells("m1.asc"), b = cells("m2.asc");
    std::string t = "ncols 8\r\nnrows 8\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n";
    char num[40];
    for (size_t i = 0; i < a.size(); ++i) {
        std::snprintf(num, sizeof num, "%.6f%s", value(a[i], b[i], i), i % 8 == 7 ? "\r\n" : " ");
        t += num;
    }
    writeBytes("m13.asc", t);
    std::vector<std::string> grids;
    for (int k = 1; k <= 13; ++k) grids.push_back("m" + std::to_string(k) + ".asc");
    loadGrids(s, grids, 60);
}

// The twelve maps and a thirteenth, the sum of maps 1 and 2 and a share of a pattern of its own:
// with a small share the models with maps 1, 2 and 13 are badly but not hopelessly conditioned.
void twelvePlusSumFixture(State& s, double share) {
    twelvePlusFixture(s, [share](double a, double b, size_t i) {
        return a + b + share * static_cast<double>(static_cast<int>(i * 37 % 11) - 5);
    });
}

// Step 3a with the screen on or off; KALVENOR_REGRUN_SNAPSHOT names a folder that keeps a copy of
// each screened run's folder under its tag.
StepRun runIn(const std::function<void(State&)>& fixture, const std::string& tolerance, int threads, const std::string& tag,
              bool screen = true) {
    return runStepIn(fixture, tolerance, threads, "Z", screen, [&] {
        if (const char* snap = std::getenv("KALVENOR_REGRUN_SNAPSHOT"); snap && screen && !tag.empty()) {
            const std::filesystem::path to = std::filesystem::path(snap) / tag;
            std::filesystem::remove_all(to);
            std::filesystem::create_directories(to);
            std::filesystem::copy(".", to, std::filesystem::copy_options::recursive);
        }
    });
}

struct Case {
    std::string what;
    std::function<void(State&)> fixture;
    std::vector<std::string> tolerances;
    double ruledOut = 0;  // the least share of the models the screen rules out, at every tolerance
};

std::vector<Case> cases() {
    std::vector<Case> c = {
        {"demo", demoFixture, {"1.7", "2000"}},
        {"twelve", twelveMapFixture, {"3", "2000"}},
        {"twins", twinFixture, {"1.7", "2000"}},
        {"twelve and a near sum", [](State& s) { twelvePlusSumFixture(s, 1e-3); }, {"3", "2000"}},
        {"twelve and a sum", [](State& s) { twelvePlusSumFixture(s, 0.3); }, {"3", "2000"}},
        // the models with the constant map are collinear and fitted; most of the others are not
        {"twelve and a constant",
         [](State& s) { twelvePlusFixture(s, [](double, double, size_t) { return 7.25; }); },
         {"3"},
         0.4},
    };
    const struct {
        const char* name;
        int degree;
    } nist[] = {{"Longley", 0}, {"Filip", 10}, {"Wampler1", 5}, {"Wampler4", 5}, {"Wampler5", 5}, {"Pontius", 2}, {"Norris", 1}};
    for (const auto& n : nist)
        c.push_back({n.name, [n](State& s) { nistFixture(s, n.name, n.degree); }, {"1.7", "-0.5", "2000"}});
    // maps like a user's: smooth and correlated, a band of outliers in three of them, a map far from
    // zero, a duplicate, a full set of indicators, one common factor
    const struct {
        const char* name;
        usermaps::Kind kind;
        int maps;
        double ruledOut;
    } user[] = {{"smooth", usermaps::Kind::Smooth, 11, 0.9},
                {"offset", usermaps::Kind::Offset, 11, 0.9},
                // a quarter of the models hold both twins, an eighth the whole indicator set: fitted
                {"duplicate", usermaps::Kind::Duplicate, 11, 0.6},
                {"indicators", usermaps::Kind::Indicators, 11, 0.75},
                {"common factor", usermaps::Kind::CommonFactor, 11, 0.85}};
    for (const auto& u : user)
        c.push_back({u.name, [u](State& s) { userMapFixture(s, u.kind, u.maps, 300); }, {"1.7", "-0.5"}, u.ruledOut});
    return c;
}

void expectSameFolder(const StepRun& a, const StepRun& b) {
    EXPECT_EQ(a.best, b.best);
    EXPECT_EQ(a.out.selection, b.out.selection);
    EXPECT_EQ(a.out.models, b.out.models);
    EXPECT_EQ(a.out.skipped, b.out.skipped);
    EXPECT_EQ(a.out.failed, b.out.failed);
    ASSERT_EQ(a.files.size(), b.files.size());
    for (const auto& [name, bytes] : a.files) {
        const auto other = b.files.find(name);
        ASSERT_NE(other, b.files.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name;
    }
}

// The screen that fits only the models it cannot rule out leaves the folder of fitting every
// model, for one thread and eight, with reports only for the models kept. It rules out most of
// the models whose own columns are well conditioned, also beside a duplicate, a full indicator
// set, a near sum or a map far from zero; on the ill-conditioned NIST designs it may rule out none.
TEST(RegRunIdentity, ScreenedAsFittedForOneAndEightThreads) {
    GuiApp::ensure();
    for (const Case& c : cases())
        for (const std::string& tol : c.tolerances) {
            SCOPED_TRACE(c.what + " " + tol);
            const StepRun all = runIn(c.fixture, tol, 1, "", false);
            EXPECT_EQ(all.out.unfitted, 0);
            for (int threads : {1, 8}) {
                SCOPED_TRACE(threads);
                const StepRun r = runIn(c.fixture, tol, threads, c.what + "-" + tol + "-" + std::to_string(threads));
                expectSameFolder(all, r);
                size_t reports = 0;
                for (const auto& [name, bytes] : r.files) reports += isRegressionReport(name) && bytes != "<folder>";
                EXPECT_EQ(reports, r.out.selection.size());
                // the well-conditioned designs with holes and without: most models need no fit
                if (c.what == "twelve" || c.what == "twelve and a sum" || (c.what == "demo" && tol == "1.7")) {
                    EXPECT_GT(r.out.unfitted, r.out.models / 2);
                }
                EXPECT_GE(static_cast<double>(r.out.unfitted), c.ruledOut * static_cast<double>(r.out.models));
            }
        }
}

// A model whose Cp lies exactly on the threshold p + tolerance passes, and fails with the next
// tolerance below: both with and without the screen, with the same folder.
TEST(RegRunIdentity, ModelExactlyOnTheCpThreshold) {
    GuiApp::ensure();
    // every report of the demo, read as the selection reads them
    struct Numbers {
        std::string name;
        ReportNumbers q;
    };
    std::vector<Numbers> reports;
    {
        apptest::WorkDir dir;
        apptest::Recorder rec;
        auto s = std::make_unique<State>();
        demoFixture(*s);
        RegressionSettings set;
        set.logit = false;
        set.cpcrit = untmain::cpTolerance("2000");
        set.screen = false;
        runRegressions(*s, *s, *s, set, rec, rec);
        for (const auto& name : rtl::findFiles("", "*.out")) {
            ReportFile f(name);
            reports.push_back({name, readReportNumbers(f)});
        }
    }
    ASSERT_EQ(reports.size(), 15u);
    float sigma2 = 0;
    for (const auto& r : reports)
        if (mapCodeCount(r.name) == 4) sigma2 = r.q.s2;
    ASSERT_GT(sigma2, 0.0f);
    int tried = 0;
    for (const auto& r : reports) {
        const float cp = mallowsCp(r.q, sigma2);
        const float p = static_cast<float>(r.q.p);
        float tol = cp - p;
        if (!(tol > 0.0f) || p + tol != cp) continue;  // a tolerance that lands on the Cp exactly
        float below = tol;
        while (p + below == cp) below = std::nextafter(below, 0.0f);
        ++tried;
        for (const float c : {tol, below}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(c));
            SCOPED_TRACE(r.name + " " + text);
            const StepRun all = runIn(demoFixture, text, 1, "", false);
            const StepRun screened = runIn(demoFixture, text, 8, "");
            expectSameFolder(all, screened);
            EXPECT_EQ(all.files.count(r.name), c == tol ? 1u : 0u);
        }
    }
    EXPECT_GE(tried, 3);
}

// The reports of the passing models are written best first (the order of "Selectie.txt") while
// together they stay within the budget; the chosen report is written whatever the budget.
// "Selectie.txt" lists every passing model, each written report is the one of an unbounded run,
// and the log and a warning (the log only in a batch run) say how many got none, why and what to
// change. Within the budget the folder is that of an unbounded run.
TEST(RegRunIdentity, ReportsWithinTheDiskBudget) {
    GuiApp::ensure();
    const StepRun all = runIn(demoFixture, "2000", 1, "");  // every model passes
    ASSERT_EQ(all.out.selection.size(), 15u);
    EXPECT_EQ(all.out.reports, 15);
    EXPECT_TRUE(all.warnings.empty());
    std::vector<std::string> sorted;  // report names, best first
    for (const auto& row : all.out.selection) sorted.push_back(row.substr(row.find_last_of(' ') + 1));
    ASSERT_EQ(sorted.size(), 15u);
    ASSERT_EQ(all.best, sorted[0]);  // one map, the smallest s2 sorts first
    uint64_t total = 0;
    std::vector<uint64_t> upTo{0};  // bytes of the first k reports
    for (const auto& name : sorted) upTo.push_back(total += all.files.at(name).size());
    EXPECT_EQ(all.out.reportBytes, total);

    const struct {
        const char* what;
        uint64_t bytes, keepFree;
        bool batch;
        size_t written;    // reports on disk
        const char* why;   // in the note
    } cases[] = {
        {"exactly the whole", total, 0, false, 15, ""},
        {"one byte short of the whole", total - 1, 0, false, 14, "take more than "},
        {"the first five", upTo[5], 0, false, 5, "take more than "},
        {"one byte short of five", upTo[5] - 1, 0, false, 4, "take more than "},
        {"none but the chosen", 0, 0, false, 1, "take more than 0 bytes together"},
        {"a batch run", upTo[3], 0, true, 3, "take more than "},
        {"a disk that never has the free space", total, UINT64_MAX, false, 1,
         "leave less than 18446744073709551615 bytes free on the disk of the working folder"},
    };
    // reports held from the walk, some of them, or none (all made again)
    for (const auto& c : cases)
        for (const uint64_t held : {uint64_t{1} << 30, upTo[2], uint64_t{0}})
            for (int threads : {1, 8}) {
                SCOPED_TRACE(std::string(c.what) + " " + std::to_string(held) + " " + std::to_string(threads));
                const StepRun r = runStepIn(demoFixture, "2000", threads, "Z", true, {}, [&](RegressionSettings& set) {
                    set.budget.bytes = c.bytes;
                    set.budget.keepFree = c.keepFree;
                    set.budget.held = held;
                    set.batch = c.batch;
                });
                EXPECT_EQ(r.best, all.best);
                EXPECT_EQ(r.out.selection, all.out.selection);
                EXPECT_EQ(r.files.at(SELECTIEFILE), all.files.at(SELECTIEFILE));
                EXPECT_EQ(r.out.reports, static_cast<int64_t>(c.written));
                // the count runs to the reports written, not to those that passed
                std::vector<std::string> counted;
                for (const auto& t : r.statuses)
                    if (t.find(" regression reports written.") != std::string::npos) counted.push_back(t);
                const std::string of = " of " + std::to_string(c.written) + " regression reports written.";
                ASSERT_FALSE(counted.empty());
                EXPECT_EQ(counted.front(), "0" + of);
                EXPECT_EQ(counted.back(), std::to_string(c.written) + of);
                for (size_t k = 0; k < sorted.size(); ++k) {
                    const auto f = r.files.find(sorted[k]);
                    EXPECT_EQ(f != r.files.end(), k < c.written) << sorted[k];
                    if (f != r.files.end()) {
                        EXPECT_EQ(f->second, all.files.at(sorted[k])) << sorted[k];
                    }
                }
                const std::string& text = r.files.at(LOGFILENAME);
                if (c.written == sorted.size()) {
                    EXPECT_EQ(r.files, all.files);
                    continue;
                }
                const std::string note = "Only the best " + std::to_string(c.written) + " of the 15 models that passed the selection with Cp<=(p+2000) got a report; " +
                                         std::to_string(15 - c.written) + " got none: more reports would ";
                const size_t at = text.find(note);
                ASSERT_NE(at, std::string::npos) << text;
                EXPECT_NE(text.find(c.why, at), std::string::npos);
                EXPECT_NE(text.find(". Selectie.txt lists every passing model. For a report of each, use a lower Cp tolerance or fewer grids.\r\n", at),
                          std::string::npos);
                if (c.batch) {
                    EXPECT_TRUE(r.warnings.empty());
                } else {
                    ASSERT_EQ(r.warnings.size(), 1u);
                    EXPECT_EQ(r.warnings[0].rfind(note, 0), 0u) << r.warnings[0];
                }
            }
}

}  // namespace
