/*
 * Tests how ASCII grids are brought into an untmain::State. addGrid reads a grid's header and body
 * into the next slot of AUXGRIDDATA, which is numbered from 1 and counted by NOAUX, and reports
 * through a Recorder. A refused grid leaves NOAUX and every filled slot as they were, with one
 * message naming the file. gridColumn formats one slot for the grid table, testExtents compares
 * every grid's extent with grid 1, and removeGrid moves the later slots down. Each test builds its
 * grids with gridText in a WorkDir or takes fixed files from the test data.
 */
#include "core/gridimport.h"

#include <gtest/gtest.h>

#include "core/asciigrid.h"
#include "rtl/error.h"
#include "testutil.h"
#include "tests/support/fifo.h"

namespace {

using apptest::Recorder;
using apptest::dataFile;

// A grid file: the header and a body of zeros.
std::string gridText(int ncols, int nrows, const char* xll, const char* yll, const char* cell, const char* nodata = "-9999") {
    // Header keys always come in the order ncols, nrows, xllcorner, yllcorner, cellsize,
    // NODATA_value, each line ending in CRLF. Corner and cell size are passed as text so a test
    // can give values beyond float range, or values that print alike. Example: gridText(2, 1, "0",
    // "0", "1") gives six header lines and the single body line "0 0 \r\n".
    std::string t = "ncols " + std::to_string(ncols) + "\r\nnrows " + std::to_string(nrows) + "\r\nxllcorner " + xll +
                    "\r\nyllcorner " + yll + "\r\ncellsize " + cell + "\r\nNODATA_value " + nodata + "\r\n";
    // Each value is followed by a blank, so every row line ends in a blank before its CRLF; the
    // body always holds exactly ncols x nrows zeros.
    std::string row;
    for (int c = 0; c < ncols; ++c) row += "0 ";
    row += "\r\n";
    for (int r = 0; r < nrows; ++r) t += row;
    return t;
}

// Every malformed grid: a message naming the file, no slot taken, the earlier grid untouched.
TEST(AddGrid, MalformedFilesLeaveTheListIntact) {
    // "no_such_grid.asc" is not there, and "" is turned below into the test data folder itself, so
    // a missing file and a folder are refused too.
    const std::vector<std::string> bad = {"short_header.asc", "bad_cell.asc", "short_body.asc", "empty.asc", "bad_number.asc",
                                          "tab_header.asc", "unknown_line.asc", "huge.asc", "overflow.asc",
                                          "zero_cell.asc", "no_such_grid.asc", ""};
    for (const auto& name : bad) {
        // An empty name stands for the app data folder, a directory rather than a grid file.
        const std::string path = name.empty() ? std::string(KALVENOR_TEST_DATA) + "/app" : dataFile(name);
        SCOPED_TRACE(path);
        untmain::State s;
        Recorder rec;
        // Slot 1 is filled first, so the refusal can be shown to leave an earlier grid untouched.
        ASSERT_TRUE(untmain::addGrid(s, dataFile("small.asc"), rec));
        const untmain::AUXGRIDREC before = s.AUXGRIDDATA[1];
        // The call runs inside ui::guarded with the same recorder, and for every bad file exactly
        // one message must be recorded, whichever path the refusal takes.
        ui::guarded(rec, [&] { EXPECT_FALSE(untmain::addGrid(s, path, rec)); });
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_NE(rec.messages[0].find(path), std::string::npos) << rec.messages[0];
        EXPECT_EQ(s.NOAUX, 1);
        EXPECT_EQ(s.AUXGRIDDATA[1].FILENAME, before.FILENAME);
        EXPECT_EQ(s.AUXGRIDDATA[1].NCOLS, before.NCOLS);
        // Slot 2 still holds the defaults of an unused slot: the name "unknown" and no-data -9999.
        EXPECT_EQ(s.AUXGRIDDATA[2].FILENAME, "unknown");
        EXPECT_EQ(s.AUXGRIDDATA[2].NO_DATA, -9999.0f);
    }
}

// A header is whole or refused; the refusal names the line and the key that is missing or cannot be read.
TEST(AddGrid, FormatErrorNamesKeyAndLine) {
    apptest::WorkDir wd;
    const std::string head = "Format error in header of ";
    // Each written header gets this body, which fits ncols 2 by nrows 1, so only the header can be
    // at fault.
    const std::string body = "1 2\r\n";
    const struct {
        std::string file;  // in the test data, or a header written here
        std::string header;
        std::string message;  // after the file name
    } cases[] = {
        {dataFile("tab_header.asc"), "", ", line 1: \"ncols\t3\" has no blank between ncols and its value"},
        {dataFile("bad_number.asc"), "", ", line 1: ncols \"three\" is not a whole number"},
        {dataFile("unknown_line.asc"), "",
         ", line 6: \"this line names nothing\" is no header line: it names none of ncols, nrows, xllcorner, "
         "yllcorner, cellsize, NODATA_value"},
        {dataFile("short_header.asc"), "",
         ": the file ends after line 3, within the header (6 lines, 5 without NODATA_value)"},
        {dataFile("empty.asc"), "", ": the file is empty"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\nxllcorner 5\ncellsize 1\nNODATA_value -9999\n",
         ": yllcorner (or yllcenter) is missing: none of lines 1 to 6 names it"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\ncellsize 1\nNODATA_value -9999\n",
         ": yllcorner (or yllcenter) is missing: none of lines 1 to 5 names it"},
        {"g.asc", "ncols 2\nnrows 1\nyllcenter 0\ncellsize 1\nNODATA_value -9999\nnrows 1\n",
         ": xllcorner (or xllcenter) is missing: none of lines 1 to 6 names it"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\nNODATA_value -9999\nncols 2\n",
         ": cellsize is missing: none of lines 1 to 6 names it"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcenter 1,5\ncellsize 1\nNODATA_value -9999\n",
         ", line 4: yllcenter \"1,5\" is not a number"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value none\n",
         ", line 6: NODATA_value \"none\" is not a number"},
        // a key given twice: a GIS takes the first value, so the last would place the maps elsewhere
        {"g.asc", "yllcorner 420500\nncols 2\nnrows 1\nxllcorner 150000\nyllcorner 420000\ncellsize 25\n",
         ", line 5: yllcorner is given twice, in line 1 (\"yllcorner 420500\") and in line 5 (\"yllcorner 420000\")"},
        {"g.asc", "ncols 2\nnrows 1\ncellsize 10\nxllcorner 0\nyllcorner 0\ncellsize 25\n",
         ", line 6: cellsize is given twice, in line 3 (\"cellsize 10\") and in line 6 (\"cellsize 25\")"},
        {"g.asc", "xllcenter 5\nncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n",
         ", line 4: xllcorner (or xllcenter) is given twice, in line 1 (\"xllcenter 5\") and in line 4 (\"xllcorner 0\")"},
        {"g.asc", "NCOLS 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nncols 3\n",
         ", line 6: ncols is given twice, in line 1 (\"NCOLS 2\") and in line 6 (\"ncols 3\")"},
        {"g.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize_nodata 1\nNODATA_value -9999\n",
         ", line 6: NODATA_value is given twice, in line 5 (\"cellsize_nodata 1\") and in line 6 (\"NODATA_value -9999\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.header);
        if (!c.header.empty()) apptest::writeBytes(c.file, c.header + body);
        untmain::State s;
        Recorder rec;
        EXPECT_FALSE(untmain::addGrid(s, c.file, rec));
        // The warning is exactly the fixed head, the file name and the case's text, with nothing
        // after it.
        EXPECT_EQ(rec.warnings, std::vector<std::string>{head + c.file + c.message});
        EXPECT_EQ(s.NOAUX, 0);
    }
}

// A header value beyond the 32-bit float range: "Invalid input" naming the file and the line.
TEST(AddGrid, HeaderValueBeyondFloatNamesTheLine) {
    apptest::WorkDir wd;
    struct Case {
        std::string text;
        int line;
    } const cases[] = {
        {gridText(2, 1, "1e300", "0", "1"), 3},
        {gridText(2, 1, "0", "-1e39", "1"), 4},
        {gridText(2, 1, "0", "0", "3.5e38"), 5},
        {"ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1e300\n", 6},
        {"ncols 2\nnrows 1\nxllcenter -3.4e38\nyllcorner 0\ncellsize 1e38\nNODATA_value -9999\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // "1 2\r\n" fills the 2 x 1 body, so only the header value can be refused.
        apptest::writeBytes("g.asc", c.text + "1 2\r\n");
        untmain::State s;
        Recorder rec;
        EXPECT_FALSE(untmain::addGrid(s, "g.asc", rec));
        // These refusals go to messages, and the text carries no "The grid is not added." line.
        EXPECT_EQ(rec.messages, std::vector<std::string>{"Invalid input: g.asc, line " + std::to_string(c.line)});
        EXPECT_EQ(s.NOAUX, 0);
    }
}

// A body with more values than NCOLS x NROWS would shift the later cells of its row (the readers
// skip the rest of a row's last line): refused when added, naming the file and both counts. A row
// spread over lines, blanks and empty lines after the last row are fine.
TEST(AddGrid, ValuesBeyondNcolsTimesNrowsAreRefused) {
    apptest::WorkDir wd;
    // 3 x 2 = 6 cells are expected.
    const std::string head = "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    const std::string tooMany = "More values than NCOLS x NROWS in g.asc: 7 values for 3 x 2 = 6 cells";
    struct Case {
        const char* what;
        std::string body;
        std::string message;  // "" when the grid is added
    } const cases[] = {
        {"one value too many in row 1", "1 2 3 9\r\n4 5 6\r\n", tooMany},
        {"one value too many in the last row", "1 2 3\r\n4 5 6 9 \r\n", tooMany},
        {"NUL byte splitting a number", "1 2 3\r\n4 5" + std::string(1, '\0') + "6 7\r\n", tooMany},
        {"NUL byte in the middle of a row", "1 2" + std::string(1, '\0') + "5 3\r\n4 5 6\r\n", tooMany},
        {"a line after the last row", "1 2 3\r\n4 5 6\r\n7\r\n", tooMany},
        {"text after the body", "1 2 3\r\n4 5 6\r\nend\r\n", tooMany},
        {"two rows too many", "1 2 3\r\n4 5 6\r\n1 2 3\r\n4 5 6\r\n",
         "More values than NCOLS x NROWS in g.asc: 12 values for 3 x 2 = 6 cells"},
        {"rows spread over lines", "1 2\r\n3\r\n4\r\n5 6\r\n", ""},
        {"blanks and empty lines after the body", "1 2 3 \r\n4 5 6\t\r\n\r\n  \r\n", ""},
        {"no line end after the body", "1 2 3\r\n4 5 6", ""},
    };
    // A NUL byte ends a value as a blank does. "4 5\0" followed by "6 7" gives 4, 5, 6, 7, and
    // with 1 2 3 that is 7 values. A word after the body, such as "end", counts as a value too,
    // giving 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::writeBytes("g.asc", head + c.body);
        untmain::State s;
        Recorder rec;
        // small.asc fills slot 1 first, so an accepted grid makes NOAUX 2, while a refused one
        // keeps it at 1 and leaves slot 2 unused.
        ASSERT_TRUE(untmain::addGrid(s, dataFile("small.asc"), rec));
        const bool added = untmain::addGrid(s, "g.asc", rec);
        if (c.message.empty()) {
            EXPECT_TRUE(added);
            EXPECT_TRUE(rec.messages.empty()) << rec.messages[0];
            EXPECT_EQ(s.NOAUX, 2);
        } else {
            EXPECT_FALSE(added);
            // Refused bodies warn, and the message ends with "\nThe grid is not added.".
            EXPECT_EQ(rec.warnings, std::vector<std::string>{c.message + "\nThe grid is not added."});
            EXPECT_EQ(s.NOAUX, 1);
            EXPECT_EQ(s.AUXGRIDDATA[2].FILENAME, "unknown");
        }
    }
}

// A row whose line ends a value (or more) short takes the next row's first values and every later
// row is read out of step, so the body runs out in its last row: the message names the short row
// and the value its line lacks. A body that ends early without such a row names where it ends.
TEST(AddGrid, ShortRowIsNamed) {
    apptest::WorkDir wd;
    // 4 columns by 150 rows; every full row line "1 2 3 4 \r\n" is 10 bytes long, which the cuts
    // below rely on.
    const std::string head = "ncols 4\r\nnrows 150\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    // Every row except shortRow gets the text row; shortRow gets the values 1 to values on one
    // line.
    auto body = [](int shortRow, int values, const std::string& row = "1 2 3 4 \r\n") {
        std::string t;
        for (int r = 1; r <= 150; ++r) {
            if (r != shortRow) {
                t += row;
                continue;
            }
            for (int v = 1; v <= values; ++v) t += std::to_string(v) + " ";
            t += "\r\n";
        }
        return t;
    };
    const struct {
        const char* what;
        std::string body;
        std::string where;
    } cases[] = {
        {"row 10 a value short", body(10, 3), "row 10, column 4: the line ends before this value"},
        {"row 10 three values short", body(10, 1), "row 10, column 2: the line ends before this value"},
        {"row 1 a value short", body(1, 3), "row 1, column 4: the line ends before this value"},
        {"row 149 a value short", body(149, 3), "row 149, column 4: the line ends before this value"},
        {"rows spread over two lines, row 7 short", body(7, 3, "1 2\n3 4\n"), "row 7, column 4: the line ends before this value"},
        {"the last row short", body(150, 2), "row 150, column 3"},
        {"the last row missing", body(150, 2).substr(0, 149 * 10), "row 150, column 1"},
        // a row too long, then the body cut: the row of the long line is not called short
        {"row 10 too long, the body cut", body(10, 5).substr(0, 149 * 10 + 2), "row 150, column 1"},
    };
    // Worked cut: body(10, 5) has a 12-byte row 10, so 149 * 10 + 2 = 1492 bytes keep rows 1 to
    // 149 whole, the long one included. Only row 150 is missing, hence "row 150, column 1". For
    // the last row, only the place is named, without the note on the line's end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::writeBytes("g.asc", head + c.body);
        untmain::State s;
        Recorder rec;
        EXPECT_FALSE(untmain::addGrid(s, "g.asc", rec));
        // The place of the fault follows "Invalid input: g.asc, ", and the refusal note comes
        // last.
        EXPECT_EQ(rec.warnings, std::vector<std::string>{"Invalid input: g.asc, " + c.where + "\nThe grid is not added."});
        EXPECT_EQ(s.NOAUX, 0);
    }
}

// A pipe (or a device) given as a grid is refused at once, not waited on.
TEST(AddGrid, PipeIsRefusedAtOnce) {
    apptest::WorkDir wd;
    // A FIFO named like a grid; the guard below tells whether anything was left waiting on it.
    ASSERT_TRUE(testsupport::makeFifo("g.asc"));
    testsupport::PipeGuard guard("g.asc");
    // /dev/null is a device, not a regular file, and must be refused just as the pipe is.
    for (const std::string name : {"g.asc", "/dev/null"}) {
        untmain::State s;
        Recorder rec;
        ui::guarded(rec, [&] { EXPECT_FALSE(untmain::addGrid(s, name, rec)); });
        // The message is rtl::kNotAFile, then ": " and the name as given.
        EXPECT_EQ(rec.messages, std::vector<std::string>{std::string(rtl::kNotAFile) + ": " + name});
        EXPECT_EQ(s.NOAUX, 0);
    }
    EXPECT_FALSE(guard.released()) << "waited for a writer";
}

// All MAXNOAUX slots fill without a message; the next grid is refused, and NOAUX stays at 30.
TEST(AddGrid, ThirtyFirstIsRefused) {
    untmain::State s;
    Recorder rec;
    for (int i = 0; i < untmain::MAXNOAUX; ++i) ASSERT_TRUE(untmain::addGrid(s, dataFile("small.asc"), rec));
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(untmain::addGrid(s, dataFile("small.asc"), rec));
    EXPECT_EQ(rec.messages, std::vector<std::string>{"More than 30 auxiliary maps. Reduce to 30"});
    EXPECT_EQ(s.NOAUX, 30);
}

// A 400 x 300 grid with corners 100.004 and -20.125 and cell size 25.04. The cell size prints with
// one decimal as "  25.0", the corners with two as "    100.00" and "    -20.13", and the no-data
// value as "-9999.0". The second argument set false gives "unknown" and six "undef", in width 49.
TEST(GridTable, ColumnTexts) {
    untmain::State s;
    Recorder rec;
    apptest::WorkDir wd;
    apptest::writeBytes("a.asc", gridText(400, 300, "100.004", "-20.125", "25.04"));
    ASSERT_TRUE(untmain::addGrid(s, (wd.path() / "a.asc").string(), rec));
    const auto c = untmain::gridColumn(s, 1, true);
    EXPECT_EQ(c.cells, (std::array<std::string, 7>{"a.asc", "400", "300", "  25.0", "    100.00", "    -20.13", "-9999.0"}));
    EXPECT_EQ(c.width, 7 * 5);
    const auto f = untmain::gridColumn(s, 2, false);
    EXPECT_EQ(f.cells, (std::array<std::string, 7>{"unknown", "undef", "undef", "undef", "undef", "undef", "undef"}));
    EXPECT_EQ(f.width, 49);
    // both separators end the folder
    s.AUXGRIDDATA[1].FILENAME = "C:\\maps\\dem.asc";
    EXPECT_EQ(untmain::gridColumn(s, 1, true).cells[0], "dem.asc");
    s.AUXGRIDDATA[1].FILENAME = "/data/maps/soil.asc";
    EXPECT_EQ(untmain::gridColumn(s, 1, true).cells[0], "soil.asc");
}

// One row of the extent table: the headers are written as g1.asc, g2.asc and so on, in order, and
// message gives the one expected message.
struct ExtentCase {
    const char* name;
    std::vector<std::string> grids;  // header texts
    bool batch;
    bool same;
    std::string message;  // "" = none; "LIST" = the list of grids
};

class ExtentTable : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(ExtentTable, ComparesWithGridOne) {
    const ExtentCase& c = GetParam();
    apptest::WorkDir wd;
    untmain::State s;
    s.BATCHMODE = c.batch;
    Recorder rec;
    std::string list = "Grid files with auxiliary maps are:\n";
    for (size_t i = 0; i < c.grids.size(); ++i) {
        const std::string name = "g" + std::to_string(i + 1) + ".asc";
        apptest::writeBytes(name, c.grids[i]);
        ASSERT_TRUE(untmain::addGrid(s, name, rec));
        list += name + "\n";
    }
    // testExtents returns whether every grid agrees with grid 1.
    EXPECT_EQ(untmain::testExtents(s, s, rec, rec), c.same);
    if (c.message.empty())
        EXPECT_TRUE(rec.messages.empty());
    else
        EXPECT_EQ(rec.messages, std::vector<std::string>{c.message == "LIST" ? list : c.message});
    // When the grids agree, the list of grids goes out as a message only. A mismatch is also a
    // warning.
    EXPECT_EQ(rec.warnings.empty(), c.same);  // the list informs, a mismatch warns
    // The check reports its status at the start and sets "Idle" with progress 0 at the end.
    ASSERT_FALSE(rec.statuses.empty());
    EXPECT_EQ(rec.statuses.front(), "Checking grid extents of imported maps");
    EXPECT_EQ(rec.statuses.back(), "Idle");
    EXPECT_EQ(rec.progresses.back(), 0);
    EXPECT_EQ(s.NOAUX, static_cast<int>(c.grids.size()));
}

// The base grid that the cases vary: 400 x 300 cells of 25 at corner 100, 200.
const std::string kG = gridText(400, 300, "100", "200", "25");
// The expected mismatch text lists every parameter that differs, after the colon, then one line on
// the first difference found.
std::string mismatch(const char* names, const char* first) {
    return std::string("These parameters from the gridextent are not the same\nfor all ascii-grids: ") + names + "\n" +
           first + "\nRedo the import with matching grid extents.";
}

// "corner_close": 100.004 against 100.001 differs by 0.003, and 200 against 200.02 by 0.02, each
// within 25 / 1000 = 0.025, so they agree. The cell sizes 25.04 and 25.01 differ by 0.03, more
// than 0.025, so they do not. "one_batch" has no message, while a mismatch is reported in batch
// mode as well.
INSTANTIATE_TEST_SUITE_P(
    Grids, ExtentTable,
    ::testing::Values(
        ExtentCase{"none", {}, false, true, "Grid files with auxiliary maps are:\n"},
        ExtentCase{"one", {kG}, false, true, "LIST"},
        ExtentCase{"one_batch", {kG}, true, true, ""},
        ExtentCase{"rows_of_third", {kG, kG, gridText(400, 301, "100", "200", "25")}, false, false, mismatch(" NROWS", "g3.asc has NROWS 301, g1.asc has 300.")},
        ExtentCase{"rows_of_third_batch", {kG, kG, gridText(400, 301, "100", "200", "25")}, true, false, mismatch(" NROWS", "g3.asc has NROWS 301, g1.asc has 300.")},
        // corners within a thousandth of a cell agree
        ExtentCase{"corner_close", {gridText(400, 300, "100.004", "200", "25"), gridText(400, 300, "100.001", "200.02", "25")},
                   false, true, "LIST"},
        // cell sizes that would print alike but differ by more than a thousandth of a cell
        ExtentCase{"cellsize_25_04_25_01", {gridText(400, 300, "100", "200", "25.04"), gridText(400, 300, "100", "200", "25.01")},
                   false, false, mismatch(" CELLSIZE", "g2.asc has CELLSIZE 25.01, g1.asc has 25.04.")},
        ExtentCase{"all_differ", {kG, gridText(401, 299, "0", "0", "10")}, false, false,
                   mismatch(" NCOLS NROWS XLL YLL CELLSIZE", "g2.asc has NCOLS 401, g1.asc has 400.")},
        // the first value that differs may lie in a later grid and be a corner
        ExtentCase{"corner_of_third", {kG, kG, gridText(400, 300, "100", "212.5", "25")}, false, false,
                   mismatch(" YLL", "g3.asc has YLL 212.5, g1.asc has 200.")},
        // the no-data values are not compared
        ExtentCase{"nodata_differs", {kG, gridText(400, 300, "100", "200", "25", "0")},
                   false, true, "LIST"}),
    [](const ::testing::TestParamInfo<ExtentCase>& i) { return std::string(i.param.name); });

// Grids g1 to g4 have 10, 20, 30 and 40 columns, so the NCOLS 30 found in slot 2 after the removal
// shows that g3 moved down.
TEST(RemoveGrid, SecondOfFour) {
    apptest::WorkDir wd;
    untmain::State s;
    Recorder rec;
    for (int i = 1; i <= 4; ++i) {
        apptest::writeBytes("g" + std::to_string(i) + ".asc", gridText(10 * i, 5, "0", "0", "1"));
        ASSERT_TRUE(untmain::addGrid(s, "g" + std::to_string(i) + ".asc", rec));
    }
    EXPECT_TRUE(untmain::removeGrid(s, 2, rec));
    EXPECT_EQ(rec.messages, std::vector<std::string>{"g2.asc\nis no longer in list."});
    EXPECT_TRUE(rec.warnings.empty());
    EXPECT_EQ(s.NOAUX, 3);
    EXPECT_EQ(s.AUXGRIDDATA[2].FILENAME, "g3.asc");
    EXPECT_EQ(s.AUXGRIDDATA[2].NCOLS, 30);
    EXPECT_EQ(s.AUXGRIDDATA[3].FILENAME, "g4.asc");
    // With NOAUX now 3, slot 4 reads as unused.
    EXPECT_EQ(untmain::gridColumn(s, 4, s.NOAUX >= 4).cells[0], "unknown");
    EXPECT_EQ(s.AUXGRIDDATA[30].FILENAME, "unknown");
    // The freed last slot reads no-data 0, while an unused slot of a new State reads -9999.
    EXPECT_EQ(s.AUXGRIDDATA[30].NO_DATA, 0.0f);
}

TEST(RemoveGrid, OutsideTheListDoesNothing) {
    untmain::State s;
    Recorder rec;
    ASSERT_TRUE(untmain::addGrid(s, dataFile("small.asc"), rec));
    // -1 and 0 lie below the first slot, 2 lies past NOAUX and 31 past the 30 slots. Each is
    // refused with no change and no message.
    for (int c : {-1, 0, 2, 31}) EXPECT_FALSE(untmain::removeGrid(s, c, rec));
    EXPECT_EQ(s.NOAUX, 1);
    EXPECT_TRUE(rec.messages.empty());
}

TEST(RemoveGrid, BySlotWithoutMessage) {
    untmain::State s;
    Recorder rec;
    ASSERT_TRUE(untmain::addGrid(s, dataFile("small.asc"), rec));
    ASSERT_TRUE(untmain::addGrid(s, dataFile("centre.asc"), rec));
    // Without a recorder, slot 1 is removed with no message, and centre.asc moves up into it.
    EXPECT_TRUE(untmain::removeGrid(s, 1));
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(s.NOAUX, 1);
    EXPECT_EQ(s.AUXGRIDDATA[1].FILENAME, dataFile("centre.asc"));
}

}  // namespace
