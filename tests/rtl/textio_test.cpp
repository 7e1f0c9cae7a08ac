#include "rtl/textio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rtl/error.h"
#include "tests/support/fifo.h"
#include "tests/support/filesize.h"
#include "tests/support/workdir.h"

using namespace rtl;
namespace fs = std::filesystem;

namespace {
// A temporary folder whose files are written whole.
struct TempDir : testsupport::TempDir {
    std::string file(const std::string& name, const std::string& content) const {
        testsupport::writeBytes(path(name), content);
        return path(name);
    }
};
using testsupport::readBytes;
}  // namespace

TEST(TextReader, LineEndsOfEveryKind) {
    TempDir t;
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        std::string e(eol);
        TextReader r(t.file("a.txt", "one" + e + e + "three 3" + e + "4 5"));
        EXPECT_EQ(r.readLine(), "one");
        EXPECT_EQ(r.readLine(), "");
        EXPECT_EQ(r.readLine(), "three 3");
        EXPECT_EQ(r.readReal(), 4);
        EXPECT_FALSE(r.eoln());
        EXPECT_EQ(r.readLine(), " 5");
        EXPECT_TRUE(r.eof());
        EXPECT_EQ(r.readLine(), "");  // a missing line reads as empty
    }
}

TEST(TextReader, FreeFormatNumbersAndLineSkips) {
    TempDir t;
    TextReader r(t.file("g.txt", "1 2\t3 extra words\r\n  4\r\n5 6 7\r\n"));
    EXPECT_EQ(r.readReal(), 1);
    EXPECT_EQ(r.readReal(), 2);
    EXPECT_EQ(r.readReal(), 3);
    r.skipLine();
    EXPECT_EQ(r.readFloat(), 4.0f);
    r.skipLine();
    EXPECT_EQ(r.readInt(), 5);
    r.skipLine();
    EXPECT_TRUE(r.seekEof());
    EXPECT_EQ(r.readInt(), 0);                 // an integer at the end reads 0
    EXPECT_THROW(r.readReal(), RunError);      // a real at the end is invalid input
}

TEST(TextReader, BadInputAndMissingFile) {
    TempDir t;
    TextReader r(t.file("b.txt", "1.5 x 2,5"));
    EXPECT_EQ(r.readReal(), 1.5);
    try {
        r.readReal();
        FAIL();
    } catch (const RunError& e) {
        EXPECT_STREQ(e.what(), "Invalid input");
    }
    try {
        TextReader missing(t.path("none.txt"));
        FAIL();
    } catch (const RunError& e) {
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(e.file(), t.path("none.txt"));
    }
}

TEST(TextWriter, WritesCrLfAndAppends) {
    TempDir t;
    std::string p = t.path("w.txt");
    {
        TextWriter w(p);
        w.writeln("a").write("b").write('c').writeln();
        w.close();
    }
    TextWriter(p, true).writeln("d");
    EXPECT_EQ(readBytes(p), "a\r\nbc\r\nd\r\n");
    writeAllLines(p, {"x", "y"});
    EXPECT_EQ(readAllLines(p), (std::vector<std::string>{"x", "y"}));
    EXPECT_THROW(TextWriter(t.path("no/such/dir/f.txt")), RunError);
}

// Pieces written at their offsets from several threads in any order make the whole file, which
// replaces the old one only on commit; an uncommitted file leaves the old one and no trace.
TEST(BlockFile, PiecesAtOffsetsReplaceTheFileOnCommit) {
    TempDir t;
    const std::string name = t.file("out.txt", "old\r\n");
    std::string want;
    for (int i = 0; i < 400; ++i) want += std::to_string(1000 + i) + "\r\n";  // 6 bytes a line
    {
        BlockFile f(name);
        std::vector<std::thread> pool;
        for (int w = 0; w < 4; ++w)
            pool.emplace_back([&, w] {
                for (int i = 399 - w; i >= 0; i -= 4) f.writeAt(6 * static_cast<uint64_t>(i), want.data() + 6 * i, 6);
            });
        for (std::thread& th : pool) th.join();
        EXPECT_EQ(readBytes(name), "old\r\n");
        f.commit();
    }
    EXPECT_EQ(readBytes(name), want);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
    {
        BlockFile f(name);
        f.writeAt(0, "new", 3);
    }
    EXPECT_EQ(readBytes(name), want);
    EXPECT_FALSE(fs::exists(name + ".tmp"));

    // Writers that try and, when the file is busy, go on and try again later still make it whole.
    {
        BlockFile f(name);
        std::vector<std::thread> pool;
        for (int w = 0; w < 4; ++w)
            pool.emplace_back([&, w] {
                std::vector<int> left;
                for (int i = w; i < 400; i += 4) left.push_back(i);
                while (!left.empty()) {
                    const int i = left.back();
                    if (f.tryWriteAt(6 * static_cast<uint64_t>(i), want.data() + 6 * i, 6)) left.pop_back();
                    else std::rotate(left.begin(), left.end() - 1, left.end());
                }
            });
        for (std::thread& th : pool) th.join();
        f.commit();
    }
    EXPECT_EQ(readBytes(name), want);

    const std::string fresh = t.path("fresh.txt");  // no old file
    {
        BlockFile f(fresh);
        f.writeAt(3, "def", 3);
        f.writeAt(0, "abc", 3);
        f.commit();
    }
    EXPECT_EQ(readBytes(fresh), "abcdef");
    fs::create_directories(t.path("dir.txt.tmp/in"));  // the temporary name taken by a folder
    EXPECT_THROW(BlockFile{t.path("dir.txt")}, RunError);
}

// A block file's failures name the final file and the reason, never the temporary name.
TEST(BlockFile, FailuresNameTheFileAndTheReason) {
    const testsupport::WorkDir wd;
    fs::create_directories("blocked.txt.tmp/in");
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const RunError& e) {
            return e.message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { BlockFile f("blocked.txt"); }), "Access denied: blocked.txt (blocked.txt.tmp: Is a directory)");
    EXPECT_EQ(message([] { BlockFile f("nosuchdir/x.txt"); }), "File not found: nosuchdir/x.txt (No such file or directory)");
    {
        const testsupport::FileSizeLimit full(1000);
        EXPECT_EQ(message([] {
                      BlockFile f("full.txt");
                      f.writeAt(0, std::string(2000, 'x').data(), 2000);
                  }),
                  "Disk write error: full.txt (File too large)");
    }
    EXPECT_FALSE(fs::exists("full.txt.tmp"));

    // a text writer says why it could not write
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(message([] {
                      TextWriter w("/dev/full");
                      w.writeln("x");
                      w.close();
                  }),
                  "Disk write error: /dev/full (No space left on device)");
    }
}

// The line rule on texts whose ends stand before, at and after the scan's 4096-byte windows.
TEST(NextLine, EndsAnywhereInTheText) {
    const std::string a(4095, 'a'), b(5000, 'b');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"x\r\n\ny\rz\n", {"x", "", "y", "z"}},
        {"\r\r\n\n", {"", "", ""}},
        {a + "\r\nq", {a, "q"}},    // CR LF across the first window's end
        {a + "a\rq", {a + "a", "q"}},  // CR just past it
        {b + "\n" + b + "\r", {b, b}},
        {b + "\r" + b + "\r" + b, {b, b, b}},  // CR only, no LF in the whole text
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        const char* p = c.text.data();
        const char* const end = p + c.text.size();
        while (p < end) got.emplace_back(nextLine(p, end));
        EXPECT_EQ(got, c.lines) << c.text.size();
    }
}

// Bad numbers name the file and the line; a value beyond its storage is a bad number.
TEST(TextReader, BadNumbersNameFileAndLine) {
    TempDir t;
    struct Case {
        const char* what;
        std::string text;
        int kind;  // 0 readReal, 1 readFloat, 2 readInt32
        const char* where;
    } const cases[] = {
        {"overflow at the very end", "1\n2\n1e999", 0, "line 3"},
        {"huge exponent", "1\r\n12e9223372036854775807 5", 0, "line 2"},
        {"huge negative exponent", "\r\r12e-9223372036854775807", 0, "line 3"},
        {"beyond float", "7 1e300", 1, "line 1"},
        {"beyond float at the end", "\n\n-3.5e38", 1, "line 3"},
        {"count beyond int32", "\n 10000000000", 2, "line 2"},
        {"not a number", "\nabc", 0, "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = t.file("n.txt", c.text);
        TextReader r(path);
        try {
            if (c.text.rfind("7 ", 0) == 0) r.readReal();
            for (int k = 0; k < 3; ++k) {
                if (c.kind == 0) r.readReal();
                if (c.kind == 1) r.readFloat();
                if (c.kind == 2) r.readInt32();
            }
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_STREQ(e.what(), "Invalid input");
            EXPECT_EQ(e.file(), path);
            EXPECT_EQ(e.where(), c.where);
            EXPECT_EQ(e.message(), "Invalid input: " + path + ", " + c.where);
        }
    }
    TextReader ok(t.file("ok.txt", "3.4e38 -2147483648 1e-300"));
    EXPECT_EQ(ok.readFloat(), 3.4e38f);
    EXPECT_EQ(ok.readInt32(), INT32_MIN);
    EXPECT_EQ(ok.readFloat(), 0.0f);
}

TEST(TextReader, FolderIsNamedAsFolder) {
    TempDir t;
    const std::string dir = t.path("sub");
    fs::create_directories(dir);
    try {
        TextReader r(dir);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_STREQ(e.what(), kIsFolder);
        EXPECT_EQ(e.file(), dir);
    }
    EXPECT_THROW(readAllLines(dir), RunError);
}

// A pipe is refused at once, without waiting for a writer, and so is a device (such as /dev/zero,
// which would never end); the message names the file.
TEST(TextReader, PipeOrDeviceIsRefusedAtOnce) {
    TempDir t;
    const std::string fifo = t.path("pipe.txt");
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const std::function<void(const std::string&)> readers[] = {
        [](const std::string& p) { std::fclose(openForReading(p)); },
        [](const std::string& p) { TextReader r(p); },
        [](const std::string& p) { readAllLines(p); },
    };
    testsupport::PipeGuard guard(fifo);
    for (const auto& read : readers) {
        for (const std::string& name : {fifo, std::string("/dev/null")}) {
            SCOPED_TRACE(name);
            if (name != fifo && !fs::exists(name)) continue;
            try {
                read(name);
                ADD_FAILURE() << "read";
            } catch (const RunError& r) {
                EXPECT_STREQ(r.what(), kNotAFile);
                EXPECT_EQ(r.file(), name);
                EXPECT_EQ(r.message(), std::string(kNotAFile) + ": " + name);
            }
        }
    }
    EXPECT_FALSE(guard.released()) << "waited for a writer";
}

TEST(RunErrorText, MessagesAreCutAndNameTheFile) {
    EXPECT_EQ(RunError("File not found", "a.txt").message(), "File not found: a.txt");
    EXPECT_EQ(RunError("Invalid input", "a.txt", "row 2, column 3").message(), "Invalid input: a.txt, row 2, column 3");
    EXPECT_EQ(RunError("Invalid input: a.txt, row 2", "a.txt").message(), "Invalid input: a.txt, row 2");
    EXPECT_EQ(RunError("Invalid input").message(), "Invalid input");
    const std::string longText(10'000'000, 'x');
    const std::string m = shownMessage(std::runtime_error(longText));
    EXPECT_EQ(m, std::string(200, 'x') + "...");
    EXPECT_EQ(shownMessage(RunError(longText, "f.txt")), std::string(200, 'x') + "...: f.txt");
    EXPECT_EQ(quoteText(std::string(200, 'y')), std::string(200, 'y'));
}
