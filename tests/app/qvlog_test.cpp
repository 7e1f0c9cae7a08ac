/*
 * Checks the start-up and shut-down housekeeping around QV.log: which file names count as
 * regression reports, how the first start deletes them and rewrites the log, how log lines are
 * appended, and which work files removal keeps. Each test makes its own apptest::WorkDir.
 */
#include "core/qvlog.h"

#include <gtest/gtest.h>

#include "rtl/files.h"
#include "testutil.h"

namespace {

TEST(RegressionReportName, OnlyOurOwnReports) {
    // A match needs lowercase g with two digits, one or more such groups joined by hyphens, then
    // -unw.out. A change of case, digit count, prefix or ending breaks it.
    for (const char* yes : {"g01-unw.out", "g01-g03-unw.out", "g01-g02-g03-g30-unw.out"}) EXPECT_TRUE(untmain::isRegressionReport(yes)) << yes;
    for (const char* no : {"G01-unw.out", "g1-unw.out", "g01-unw.OUT", "g01.out", "g01-g3-unw.out", "gfoo.out",
                           "bk3d.out", "g01-unw.out.bak", "xg01-unw.out", "g01-wgt.out", "ThisOne.out"})
        EXPECT_FALSE(untmain::isRegressionReport(no)) << no;
}

struct StartCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> remaining;  // of files, after the first start
    std::string log;                     // "" = no QV.log afterwards
};

class FirstStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(FirstStart, DeletesOnlyOurReports) {
    const StartCase& c = GetParam();
    apptest::WorkDir wd;
    apptest::writeBytes("QV.log", "old run\r\n");
    for (const auto& f : c.files) apptest::writeBytes(f, "x");
    // QV.log already holds an old line, so the checks below show it is removed or replaced, never
    // appended to.
    untmain::clearOldFiles();
    for (const auto& f : c.files) {
        const bool kept = std::find(c.remaining.begin(), c.remaining.end(), f) != c.remaining.end();
        EXPECT_EQ(rtl::fileExists(f), kept) << f;
    }
    // When no report was deleted the log is gone. When at least one was, it holds only kLine.
    if (c.log.empty())
        EXPECT_FALSE(rtl::fileExists("QV.log"));
    else
        EXPECT_EQ(apptest::readBytes("QV.log"), c.log);
}

const std::string kLine = "Before starting: old regression outputfiles were deleted.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, FirstStart,
    ::testing::Values(StartCase{"no_out", {"a.txt"}, {"a.txt"}, ""},
                      StartCase{"others_only", {"bk3d.out", "G01-unw.out", "gfoo.out", "iexp1.out"},
                                {"bk3d.out", "G01-unw.out", "gfoo.out", "iexp1.out"}, ""},
                      StartCase{"reports", {"g01-unw.out", "g01-g02-unw.out", "bk3d.out", "gamma.out"},
                                {"bk3d.out", "gamma.out"}, kLine}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST(Log, AppendsLinesWithCrLf) {
    apptest::WorkDir wd;
    // Each call appends CRLF, so an empty message gives a blank line.
    untmain::ADDLOG("first");
    untmain::ADDLOG("");
    untmain::ADDLOG("third");
    EXPECT_EQ(apptest::readBytes("QV.log"), "first\r\n\r\nthird\r\n");
}

TEST(ShutDown, PointVariogramKeptOnlyWhenAsked) {
    apptest::WorkDir wd;
    apptest::writeBytes("exppointvariogram.txt", "1 2\r\n");
    untmain::removeWorkFiles(true);
    EXPECT_TRUE(rtl::fileExists("exppointvariogram.txt"));
    untmain::removeWorkFiles(false);
    EXPECT_FALSE(rtl::fileExists("exppointvariogram.txt"));
    // Removing an absent file must not throw.
    untmain::removeWorkFiles(false);  // absent: nothing happens
    untmain::logShutdown();
    // QV.log did not exist before, so these two lines are its whole content.
    EXPECT_EQ(apptest::readBytes("QV.log"), "***************************\r\nProgram terminated by user.\r\n");
}

}  // namespace
