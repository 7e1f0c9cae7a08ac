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

// The log without its total line, which tells how many models the screen ruled out.
std::string logWithoutTotal(const std::string& log) {
    const size_t at = log.find("\r\nIn total ");
    if (at == std::string::npos) return log;
    return log.substr(0, at) + log.substr(log.find("\r\n", at + 2));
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
        if (name == LOGFILENAME) {
            EXPECT_EQ(logWithoutTotal(other->second), logWithoutTotal(bytes));
        } else {
            EXPECT_TRUE(other->second == bytes) << name;
        }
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
// together with "Selectie.txt" and the log's list of them they stay within the budget, each file
// counted in the whole disk blocks it takes; the chosen report is written whatever the budget.
// "Selectie.txt" lists every passing model, each written report is the one of an unbounded run,
// and the log and a warning (the log only in a batch run) say how many got none, why, what was
// counted and what to change. Within the budget the folder is that of an unbounded run.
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
    constexpr uint64_t kBlock = 4096;
    const auto blocks = [](uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; };
    uint64_t text = 0;  // the reports' bytes
    // the room of Selectie.txt and of the first k reports, a log line each and a block for the list's head and note
    std::vector<uint64_t> upTo{blocks(all.files.at(SELECTIEFILE).size()) + kBlock};
    for (const auto& name : sorted) {
        text += all.files.at(name).size();
        upTo.push_back(upTo.back() + blocks(all.files.at(name).size()) + name.size() + 2);
    }
    EXPECT_EQ(all.out.reportBytes, text);
    size_t inText = 0;  // reports within the room of the reports' bytes alone
    while (inText < 15 && upTo[inText + 1] <= text) ++inText;
    ASSERT_LT(inText, 15u);

    constexpr uint64_t kVast = uint64_t{1} << 60;
    // Selectie.txt's rows as the unbounded run wrote them
    std::vector<std::string> selectie;
    for (size_t b = 0, e; (e = all.files.at(SELECTIEFILE).find("\r\n", b)) != std::string::npos; b = e + 2)
        selectie.push_back(all.files.at(SELECTIEFILE).substr(b, e - b + 2));
    ASSERT_EQ(selectie.size(), 15u);
    const struct {
        const char* what;
        uint64_t bytes, available, keepFree;
        size_t rows;       // most rows held (0: as set)
        bool batch;
        size_t written;    // reports on disk
        size_t listed;     // rows of Selectie.txt
        const char* why;   // in the note
    } cases[] = {
        {"exactly the whole", upTo[15], kVast, 0, 0, false, 15, 15, ""},
        {"one byte short of the whole", upTo[15] - 1, kVast, 0, 0, false, 14, 15, "more reports would take more than "},
        {"the reports' bytes, not their blocks", text, kVast, 0, 0, false, inText, 15, "more reports would take more than "},
        {"the first five", upTo[5], kVast, 0, 0, false, 5, 15, "more reports would take more than "},
        {"one byte short of five", upTo[5] - 1, kVast, 0, 0, false, 4, 15, "more reports would take more than "},
        {"Selectie.txt and the chosen", upTo[0], kVast, 0, 0, false, 1, 15, "more reports would take more than "},
        // Selectie.txt too is cut: the best rows, the chosen one's at least
        {"one byte short of Selectie.txt", upTo[0] - 1, kVast, 0, 0, false, 1, 1, "more reports would take more than "},
        {"none but the chosen", 0, kVast, 0, 0, false, 1, 1, "more reports would take more than 0 bytes together"},
        {"a batch run", upTo[3], kVast, 0, 0, true, 3, 15, "more reports would take more than "},
        {"a disk that never has the free space", upTo[15], kVast, UINT64_MAX, 0, false, 1, 1,
         "more reports would leave less than 18446744073709551615 bytes free on the disk of the working folder"},
        // the step holds the rows of the best models only, whatever passes
        {"the rows of the best five held", kVast, kVast, 0, 5, false, 5, 5, "the step holds the rows of the best 5 models only"},
    };
    // reports held from the walk, some of them, or none (all made again)
    for (const auto& c : cases)
        for (const uint64_t held : {uint64_t{1} << 30, upTo[2] - upTo[0], uint64_t{0}})
            for (int threads : {1, 8}) {
                SCOPED_TRACE(std::string(c.what) + " " + std::to_string(held) + " " + std::to_string(threads));
                const StepRun r = runStepIn(demoFixture, "2000",
                                            threads, "Z", true, {}, [&](RegressionSettings& set) {
                    set.budget.bytes = c.bytes;
                    set.budget.keepFree = c.keepFree;
                    set.budget.held = held;
                    if (c.rows > 0) set.budget.rows = c.rows;
                    set.budget.disk = [&] {
                        rtl::DiskSpace d;
                        d.known = true;
                        d.block = kBlock;
                        d.available = c.available;
                        return d;
                    };
                    set.batch = c.batch;
                });
                EXPECT_EQ(r.best, all.best);
                std::string listed;
                for (size_t k = 0; k < c.listed; ++k) listed += selectie[k];
                EXPECT_EQ(r.files.at(SELECTIEFILE), listed);
                ASSERT_EQ(r.out.selection.size(), c.listed);
                for (size_t k = 0; k < c.listed; ++k) EXPECT_EQ(r.out.selection[k] + "\r\n", selectie[k]);
                EXPECT_EQ(r.out.reports, static_cast<int64_t>(c.written));
                // the count runs over the rows that may get a report (the chosen one's at least) and
                // ends at the reports written
                std::vector<std::string> counted;
                for (const auto& t : r.statuses)
                    if (t.find(" regression reports written.") != std::string::npos) counted.push_back(t);
                const std::string of = " of " + std::to_string(c.listed) + " regression reports written.";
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
                // the log's list names the reports that exist, best first, after the note
                const std::string head = "All reasonable regression results with Cp<=(p+2000) are in the files:\r\n";
                const size_t list = text.rfind(head);
                ASSERT_NE(list, std::string::npos) << text;
                std::string named;
                for (size_t k = 0; k < c.written; ++k) named += sorted[k] + "\r\n";
                EXPECT_EQ(text.substr(list + head.size(), named.size() + 1), named + "B") << text;
                if (c.written == sorted.size()) {
                    EXPECT_EQ(r.files, all.files);
                    EXPECT_TRUE(r.warnings.empty());
                    continue;
                }
                const std::string note = "Only the best " + std::to_string(c.written) + " of the 15 models that passed the selection with Cp<=(p+2000) got a report; " +
                                         std::to_string(15 - c.written) + " got none: " + c.why;
                const size_t at = text.find(note);
                ASSERT_NE(at, std::string::npos) << text;
                EXPECT_LT(at, list);
                std::string tail;
                if (c.rows == 0) {
                    tail = ". Counted: the reports and Selectie.txt in the whole disk blocks of 4096 bytes they take, "
                           "and the log's list of the reports";
                    if (c.keepFree > 0) tail += "; the previous fit's files count as used until this fit is through";
                }
                tail += c.listed == 15 ? ". Selectie.txt lists every passing model."
                                       : ". Selectie.txt lists the best " + std::to_string(c.listed) + " of them" +
                                             (c.rows == 0 ? ": more rows would pass the same limit." : ".");
                tail += " For a report of each, use a lower Cp tolerance or fewer grids.\r\n";
                EXPECT_NE(text.find(tail, at), std::string::npos) << tail << "\n" << text.substr(at, 700);
                if (c.batch) {
                    EXPECT_TRUE(r.warnings.empty());
                } else {
                    ASSERT_EQ(r.warnings.size(), 1u);
                    EXPECT_EQ(r.warnings[0].rfind(note, 0), 0u) << r.warnings[0];
                }
            }
}

// A small disk whose free space is what its capacity leaves beside every file of the working
// folder (the set-aside reports of the previous fit too), in the room the files take; the least
// free space is looked at whenever the step asks for it and whenever it lets events through.
struct SmallDisk {
    uint64_t capacity = 0;
    uint64_t least = UINT64_MAX;
    uint64_t look() {
        const uint64_t used = rtl::diskUsage(".");
        const uint64_t free = capacity > used ? capacity - used : 0;
        least = std::min(least, free);
        return free;
    }
};

// The room the files of a fit take: its reports, Selectie.txt and the other files a press replaces.
uint64_t fitRoom() {
    uint64_t room = 0;
    for (const auto& name : rtl::findFiles("", "*.out")) room += rtl::diskUsage(name);
    for (const char* name : {"Selectie.txt", "alldata.txt", "XY.txt", "bestfit.txt", "BestFit.bmp"}) room += rtl::diskUsage(name);
    return room;
}

// What a press left: "Selectie.txt" and the reports, with their bytes.
std::map<std::string, std::string> fitFiles() {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : folder())
        if (name == "Selectie.txt" || isRegressionReport(name)) files[name] = bytes;
    return files;
}

// On a small disk the budget counts what stands on it at every moment: the previous fit's reports
// (set aside until the press is through), its Selectie.txt and the work files. Each press of
// the same data on the same disk writes the same Selectie.txt and the same reports, the free space
// never falls below what is kept free (neither where the step looks nor as the sum of the previous
// fit's files and what the press leaves), and a Selectie.txt that cannot be whole holds the best
// rows that fit, as the note says, not one row while room remains.
TEST(RegRunIdentity, BudgetCountsWhatStandsOnTheDisk) {
    GuiApp::ensure();
    constexpr uint64_t kKeep = 1000000;
    // an unbounded press: the room its files take, beyond the folder it starts in
    uint64_t start = 0, whole = 0, reports = 0;
    std::map<std::string, std::string> unbounded;
    {
        apptest::WorkDir dir;
        apptest::Recorder rec;
        auto st = std::make_unique<State>();
        twelveMapFixture(*st);
        start = rtl::diskUsage(".");
        RegressionSettings set;
        set.logit = false;
        set.cpcrit = untmain::cpTolerance("2000");
        ASSERT_TRUE(runRegressions(*st, *st, *st, set, rec, rec).chosen);
        whole = rtl::diskUsage(".") - start;
        for (const auto& name : rtl::findFiles("", "*.out")) reports += rtl::diskUsage(name);
        unbounded = fitFiles();
    }
    const size_t passing = unbounded.size() - 1;
    ASSERT_GT(passing, 1000u);
    const uint64_t selectie = rtl::onDisk(unbounded.at("Selectie.txt").size(), 4096);
    const struct {
        const char* what;
        uint64_t room;          // the capacity beyond the starting folder and what is kept free
        const char* earlier;    // a fit of this tolerance in the folder first ("": none)
        bool workFile;          // a work file of a killed run stands at the first press (it removes it)
        bool all;               // every passing model gets its report
        bool cut;               // Selectie.txt cannot be whole
    } cases[] = {
        {"room for two whole fits", 2 * whole + (4 << 20), "", false, true, false},
        {"room for about one fit", whole, "", false, false, false},
        // the log keeps room of its own, a megabyte
        {"room for half a Selectie.txt twice", 2 * (whole - reports) - selectie + (1 << 20), "", false, false, true},
        {"another fit's reports and Selectie.txt standing", whole, "3", false, false, false},
        {"a work file standing", whole, "", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        auto st = std::make_unique<State>();
        twelveMapFixture(*st);
        SmallDisk disk;
        disk.capacity = rtl::diskUsage(".") + kKeep + c.room;
        ASSERT_EQ(rtl::diskUsage("."), start);
        if (*c.earlier) {
            apptest::Recorder rec;
            RegressionSettings set;
            set.logit = false;
            set.cpcrit = untmain::cpTolerance(c.earlier);
            ASSERT_TRUE(runRegressions(*st, *st, *st, set, rec, rec).chosen);
        }
        if (c.workFile) writeBytes(INPUTWORKFILE, std::string(3 << 20, 'x'));
        std::vector<std::map<std::string, std::string>> presses;
        for (int press = 1; press <= 3; ++press) {
            SCOPED_TRACE(press);
            apptest::Recorder rec;
            rec.onProcessEvents = [&disk] { disk.look(); };
            RegressionSettings set;
            set.logit = false;
            set.cpcrit = untmain::cpTolerance("2000");
            set.threads = press == 2 ? 1 : 8;
            set.budget.keepFree = kKeep;
            set.budget.disk = [&disk] {
                rtl::DiskSpace d;
                d.known = true;
                d.block = 4096;
                d.available = disk.look();
                return d;
            };
            const uint64_t previous = fitRoom();
            disk.least = UINT64_MAX;
            const RegressionOutcome out = runRegressions(*st, *st, *st, set, rec, rec);
            ASSERT_TRUE(out.chosen);
            EXPECT_GE(disk.least, kKeep);
            EXPECT_LT(disk.least, UINT64_MAX);
            EXPECT_GE(disk.capacity, rtl::diskUsage(".") + previous + kKeep);
            presses.push_back(fitFiles());
            const std::map<std::string, std::string>& files = presses.back();
            const std::string& rows = files.at("Selectie.txt");
            const auto listed = static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n'));
            EXPECT_TRUE(rows == unbounded.at("Selectie.txt").substr(0, rows.size()));  // the best rows
            for (const auto& [name, bytes] : files) {
                if (name != "Selectie.txt") {
                    EXPECT_TRUE(bytes == unbounded.at(name)) << name;
                }
            }
            EXPECT_EQ(static_cast<int64_t>(files.size()) - 1, out.reports);
            if (c.all) {
                EXPECT_TRUE(files == unbounded);
                EXPECT_TRUE(rec.warnings.empty());
                continue;
            }
            EXPECT_LT(out.reports, static_cast<int64_t>(passing));
            EXPECT_EQ(listed < passing, c.cut);
            if (c.cut) {
                EXPECT_EQ(out.reports, 1);
                EXPECT_GT(listed, passing / 4);  // as many as fit, not one
            } else {
                EXPECT_GT(out.reports, 1);
            }
            EXPECT_EQ(rec.warnings.size(), 1u);
            if (rec.warnings.size() != 1) continue;
            const std::string& note = rec.warnings[0];
            EXPECT_NE(note.find("Only the best " + std::to_string(out.reports) + " of the " + std::to_string(passing) +
                                " models that passed"),
                      std::string::npos)
                << note;
            EXPECT_NE(note.find("more reports would leave less than 1 MB free on the disk of the working folder"),
                      std::string::npos)
                << note;
            EXPECT_NE(note.find(c.cut ? " Selectie.txt lists the best " + std::to_string(listed) + " of them"
                                      : std::string(" Selectie.txt lists every passing model.")),
                      std::string::npos)
                << note;
        }
        // the same on every press (after the first, when another fit's files stood before it)
        EXPECT_TRUE(presses[1] == presses[2]);
        if (!*c.earlier && !c.workFile) {
            EXPECT_TRUE(presses[0] == presses[1]);
        }
        EXPECT_FALSE(rtl::fileExists(INPUTWORKFILE));
    }
}

}  // namespace
