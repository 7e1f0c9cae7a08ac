// The example data with two points given twice, through the whole workflow as a user meets it:
// the batch run at the first start, then "b. Prepare Kriging" and "c. Kriging of residuals".
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <filesystem>
#include <regex>

#include "../testutil.h"
#include "rtl/files.h"
#include "rtl/random.h"
#include "rtl/textio.h"
#include "untmain.h"

namespace {

namespace fs = std::filesystem;

// The lines of the log after the first n.
std::vector<std::string> logAfter(size_t n) {
    const std::vector<std::string> log = rtl::readAllLines("QV.log");
    return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end());
}

TEST(RepeatedPoints, SaidAtTheImportAndCountedByTheKriging) {
    apptest::WorkDir wd;
    fs::copy(fs::path(KALVENOR_EXAMPLES) / "demo", wd.path(), fs::copy_options::recursive);
    // A repeat sample at the place of line 2 and one at that of line 77, each with its own value.
    std::vector<std::string> points = rtl::readAllLines("points.csv");
    ASSERT_EQ(points.size(), 151u);
    for (size_t line : {2u, 77u}) {
        const std::string& p = points[line - 1];
        points.push_back(p.substr(0, p.rfind(';')) + ";33.3");
    }
    rtl::writeAllLines("points.csv", points);

    // The generator as a program run starts it: the jitter of the kriging preparation does not
    // depend on the tests run before in this process.
    rtl::randSeed(0);
    apptest::Recorder rec;
    int tabWhenShown = -1;
    TfrmMain w(&rec);
    rec.onMessage = [&](const std::string&) { tabWhenShown = w.tbcntrlSTEPS->currentIndex(); };
    w.FormActivate();

    // The batch goes on to the hand-over; the note is logged at once and shown once it has ended.
    const std::string note =
        "4 points of the point file points.csv share a place with another point (the same X and Y), at 2 places: "
        "lines 2 and 152; lines 77 and 153";
    const std::string todo =
        "Kriging cannot tell such points apart and leaves the blocks near them unestimated. Remove the repeated "
        "points, or average each group into one point, in the point file and import it again.";
    ASSERT_EQ(rec.warnings, std::vector<std::string>{note + ".\r\n" + todo});
    EXPECT_EQ(rec.messages, rec.warnings);
    EXPECT_EQ(tabWhenShown, 4);
    const std::vector<std::string> batchLog = logAfter(0);
    const auto at = std::find(batchLog.begin(), batchLog.end(), note + ".");
    ASSERT_NE(at, batchLog.end());
    ASSERT_NE(at + 1, batchLog.end());
    EXPECT_EQ(*(at + 1), todo);
    EXPECT_LT(at - batchLog.begin(),
              std::find(batchLog.begin(), batchLog.end(), "This was the final configuration for mapping:") -
                  batchLog.begin());
    // the user's data as they are
    EXPECT_EQ(rtl::readAllLines("XYZ.txt").size(), 152u);

    rec.warnings.clear();
    rec.messages.clear();
    w.bttnBK3DprepClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    const size_t logged = rtl::readAllLines("QV.log").size();
    w.bttnKrigingClick();

    // The maps are made; the count says how many blocks kriging left out, why, and the likely cause.
    int64_t unestimated = 0;
    {
        rtl::TextReader out("bk3d.out");
        for (int i = 0; i < 3; ++i) out.skipLine();
        while (!out.seekEof()) {
            const double est = out.readReal();
            out.readReal();
            unestimated += est == -999.0;
        }
    }
    ASSERT_GT(unestimated, 0);
    const std::vector<std::string> count = {
        "Estimated " + std::to_string(30000 - unestimated) + " of 30000 blocks",
        "Not estimated: " + std::to_string(unestimated) + " blocks (" + std::to_string(unestimated) +
            " with a singular kriging system); there QVMap.asc holds the regression map alone.",
        "Likely cause of the singular systems: 4 points with a residual share a place with another point (the same X "
        "and Y), and kriging cannot tell them apart. Remove the repeated points, or average each group into one "
        "point, in the point file and map again."};
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], count[0] + "\r\n" + count[1] + "\r\n" + count[2]);
    EXPECT_EQ(rec.messages, rec.warnings);
    const std::vector<std::string> log = logAfter(logged);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), count);
    EXPECT_NE(std::find(log.begin(), log.end(), "Kriging residuals of regression has finished."), log.end());
    EXPECT_TRUE(rtl::fileExists("QVMap.asc"));
}

}  // namespace
