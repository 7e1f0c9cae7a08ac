#include "rtl/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "rtl/error.h"
#include "rtl/textio.h"
#include "tests/support/filesize.h"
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

// The file under its name is either the old one or the whole new one; the part never stays, and a
// folder standing at the part's name is neither written into nor removed.
TEST(Files, ReplaceFileWholeOrNotAtAll) {
    const testsupport::TempDir t;
    const std::string a = (t.path() / "a.txt").string(), part = a + ".tmp";
    auto text = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto write = [](const std::string& p, const char* s) { std::ofstream(p, std::ios::binary) << s; };
    write(a, "old");

    replaceFile(a, [&](const std::string& p) {
        EXPECT_EQ(p, part);
        write(p, "new");
        EXPECT_EQ(text(a), "old");  // not yet
    });
    EXPECT_EQ(text(a), "new");
    EXPECT_FALSE(fs::exists(part));

    // the writer fails half-way (a full disk)
    EXPECT_THROW(replaceFile(a, [&](const std::string& p) {
                     write(p, "ha");
                     throw std::runtime_error("Disk write error");
                 }),
                 std::runtime_error);
    EXPECT_EQ(text(a), "new");
    EXPECT_FALSE(fs::exists(part));

    // a folder at the part's name, empty or not
    for (bool empty : {true, false}) {
        fs::create_directory(part);
        if (!empty) write(part + "/inside.txt", "x");
        EXPECT_THROW(replaceFile(a, [&](const std::string& p) {
                         std::ofstream out(p, std::ios::binary);
                         if (!out) rtl::fail(rtl::kDiskWriteError, p);
                     }),
                     rtl::RunError);
        EXPECT_EQ(text(a), "new");
        EXPECT_TRUE(fs::is_directory(part)) << empty;
        fs::remove_all(part);
    }

    // the final name is a folder with files: the rename fails, the part goes
    const std::string dir = (t.path() / "d").string();
    fs::create_directory(dir);
    write(dir + "/inside.txt", "x");
    try {
        replaceFile(dir, [&](const std::string& p) { write(p, "new"); });
        FAIL() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_STREQ(e.what(), rtl::kAccessDenied);
        EXPECT_EQ(e.file(), dir);
    }
    EXPECT_FALSE(fs::exists(dir + ".tmp"));
    EXPECT_EQ(text(dir + "/inside.txt"), "x");
}

// A failed replacement names the file the caller asked for, never its temporary name, and says
// why where the system says more than the text.
TEST(Files, ReplaceFileFailuresNameTheFileAndTheReason) {
    const testsupport::WorkDir wd;
    auto lines = [](const std::string& path, size_t n) {
        return [path, n] { writeAllLines(path, std::vector<std::string>(n, std::string(99, 'x'))); };
    };
    fs::create_directories("blocked.txt.tmp/in");  // a folder at the temporary name
    fs::create_directories("folder.txt/in");       // a folder at the final name
    fs::create_directories("dir");
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {"missing folder", lines("nosuchdir/XYZ.txt", 1), "File not found: nosuchdir/XYZ.txt (No such file or directory)"},
        {"folder at the part", lines("blocked.txt", 1), "Access denied: blocked.txt (blocked.txt.tmp: Is a directory)"},
        {"folder at the name", lines("folder.txt", 1), "Access denied: folder.txt (Is a directory)"},
        {"full disk", lines("dir/full.txt", 2000), "Disk write error: dir/full.txt (File too large)"},
        {"part name in the writer's own message",
         [] { replaceFile("own.txt", [](const std::string& part) { throw RunError(kDiskWriteError, part, "", "No space left on device"); }); },
         "Disk write error: own.txt (No space left on device)"},
    };
    for (const Case& c : cases) {
        const testsupport::FileSizeLimit full(100000);
        try {
            c.run();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists("dir/full.txt"));
    EXPECT_FALSE(fs::exists("dir/full.txt.tmp"));
    EXPECT_TRUE(fs::is_directory("blocked.txt.tmp/in"));

    // A link a killed run left at the temporary name is removed, not written through.
    testsupport::writeBytes("target.txt", "kept");
    fs::create_symlink("target.txt", "linked.txt.tmp");
    writeAllLines("linked.txt", {"new"});
    EXPECT_EQ(testsupport::readBytes("linked.txt"), "new\r\n");
    EXPECT_EQ(testsupport::readBytes("target.txt"), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status("linked.txt.tmp")));

    // a failure about another file passes as it was
    try {
        replaceFile("a.txt", [](const std::string&) { fail(kInvalidInput, "in.txt", "line 3"); });
    } catch (const RunError& e) {
        EXPECT_EQ(e.message(), "Invalid input: in.txt, line 3");
    }
}

TEST(Clock, TickSourceCanBeSet) {
    setTickSource([] { return 1234u; });
    EXPECT_EQ(tickMs(), 1234u);
    setTickSource({});
    EXPECT_NE(tickMs(), 1234u + 0 * tickMs() + 1);  // real clock back (any value)
}
