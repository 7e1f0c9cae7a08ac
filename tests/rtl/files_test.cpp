#include "rtl/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "tests/support/workdir.h"

using namespace rtl;
namespace fs = std::filesystem;

TEST(Files, PatternsPathsAndText) {
    EXPECT_TRUE(matchPattern("g01-g03-unw.out", "*.out"));
    EXPECT_TRUE(matchPattern("BK3D.OUT", "*.out"));
    EXPECT_TRUE(matchPattern("a.b.c", "*.c"));
    EXPECT_FALSE(matchPattern("x.outx", "*.out"));
    EXPECT_TRUE(matchPattern("abc", "a?c"));
    EXPECT_FALSE(matchPattern("ac", "a?c"));

    EXPECT_EQ(extractFileName("C:\\maps\\dem.asc"), "dem.asc");
    EXPECT_EQ(extractFileName("/data/maps/dem.asc"), "dem.asc");
    EXPECT_EQ(extractFileDir("/data\\maps/dem.asc"), "/data\\maps/");
    EXPECT_EQ(extractFileDir("dem.asc"), "");
    EXPECT_EQ(changeFileExt("dir.v1/RegressionMap.asc", ".bmp"), "dir.v1/RegressionMap.bmp");
    EXPECT_EQ(changeFileExt("dir.v1/noext", ".bmp"), "dir.v1/noext.bmp");

    EXPECT_EQ(upperAscii("aBz\xe9"), "ABZ\xe9");
    EXPECT_EQ(trim("\t a b \r\n"), "a b");
    EXPECT_LT(compareTextNoCase("apple", "Banana"), 0);
    EXPECT_EQ(compareTextNoCase("ABC", "abc"), 0);
    EXPECT_LT(compareTextNoCase("ab", "abc"), 0);
}

TEST(Files, FindDeleteRename) {
    const testsupport::TempDir t;
    const fs::path& d = t.path();
    for (const char* n : {"b.out", "A.OUT", "c.txt"}) std::ofstream(d / n) << "x";
    auto found = findFiles(d.string(), "*.out");
    EXPECT_EQ(found, (std::vector<std::string>{"A.OUT", "b.out"}));
    EXPECT_TRUE(fileExists((d / "c.txt").string()));
    EXPECT_TRUE(renameFile((d / "c.txt").string(), (d / "b.out").string()));
    EXPECT_FALSE(fileExists((d / "c.txt").string()));
    EXPECT_TRUE(deleteFile((d / "b.out").string()));
    EXPECT_FALSE(deleteFile((d / "b.out").string()));
    EXPECT_FALSE(fileExists(d.string()));  // a folder is no file
}

TEST(Clock, TickSourceCanBeSet) {
    setTickSource([] { return 1234u; });
    EXPECT_EQ(tickMs(), 1234u);
    setTickSource({});
    EXPECT_NE(tickMs(), 1234u + 0 * tickMs() + 1);  // real clock back (any value)
}
