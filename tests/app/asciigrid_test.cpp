/*
 * Tests asciigrid against fixed texts: parseHeader over a table of six-line headers, GridReader
 * and readHeader on sample files and on files written into a WorkDir, and GridWriter and writeGrid
 * byte for byte, by read-back and, where installed, by gdalinfo. Reader errors are checked by
 * their RunError message, which names the file and, for cells, the row and column. The large round
 * trips cross the reader's chunks and compare floats bit for bit.
 */
#include "core/asciigrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "testutil.h"

using asciigrid::HeaderError;
using untmain::AUXGRIDREC;

namespace {

// Expected fields, compared for None and Size results alike; a Format case gives only name, lines
// and result.
struct HeaderCase {
    const char* name;
    std::vector<std::string> lines;
    HeaderError result;
    int32_t ncols = 0, nrows = 0;
    float xll = 0, yll = 0, cell = 0, nodata = 0;
};

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, ParsesFields) {
    const HeaderCase& c = GetParam();
    AUXGRIDREC rec;  // no-data -9999 as after the reset
    EXPECT_EQ(asciigrid::parseHeader(c.lines, rec), c.result);
    if (c.result == HeaderError::Format) return;
    EXPECT_EQ(rec.NCOLS, c.ncols);
    EXPECT_EQ(rec.NROWS, c.nrows);
    EXPECT_FLOAT_EQ(rec.XLL, c.xll);
    EXPECT_FLOAT_EQ(rec.YLL, c.yll);
    EXPECT_FLOAT_EQ(rec.CELLSIZE, c.cell);
    EXPECT_FLOAT_EQ(rec.NO_DATA, c.nodata);
}

// The usual six lines in capitals; the first case expects exactly these values.
const std::vector<std::string> kStd = {"NCOLS 400", "NROWS 300", "XLLCORNER 1000.5", "YLLCORNER 2000.25",
                                       "CELLSIZE 10", "NODATA_VALUE -9999"};

// Each case is named by its name field. Worked numbers: centre 1005 with cell 10 gives corner 1005
// - 10 / 2 = 1000, and too_many_columns has 8001 = MAXDIM + 1 while limits_ok passes with 8000.
// Format covers keys given twice (also where the doubled key hides a missing one), a tab as the
// only separator, bad or real integers, comma decimals, unknown keywords and five-line headers
// lacking a corner. Size covers too many columns, zero rows and a negative cell.
INSTANTIATE_TEST_SUITE_P(
    Grid, HeaderTable,
    ::testing::Values(
        HeaderCase{"upper", kStd, HeaderError::None, 400, 300, 1000.5f, 2000.25f, 10, -9999},
        HeaderCase{"lower",
                   {"ncols 400", "nrows 300", "xllcorner 1000.5", "yllcorner 2000.25", "cellsize 10", "nodata_value -32768"},
                   HeaderError::None, 400, 300, 1000.5f, 2000.25f, 10, -32768},
        HeaderCase{"any_order_padded",
                   {"cellsize    10  ", "NoData_Value -1", "ncols 400", "yllcorner 2000.25", "nrows 300", "xllcorner 1000.5"},
                   HeaderError::None, 400, 300, 1000.5f, 2000.25f, 10, -1},
        // centre registered: stored as the corner, half a cell lower
        HeaderCase{"centre",
                   {"ncols 400", "nrows 300", "xllcenter 1005", "yllcenter 2005", "cellsize 10", "nodata_value -9999"},
                   HeaderError::None, 400, 300, 1000, 2000, 10, -9999},
        // one line holding two keywords feeds both
        HeaderCase{"two_keywords",
                   {"ncols 400", "nrows 300", "xllcorner 1000.5", "yllcorner 2000.25", "cellsize_nodata 25", "1 2 3"},
                   HeaderError::None, 400, 300, 1000.5f, 2000.25f, 25, 25},
        // a key given twice: one reader takes the first value, another the last
        HeaderCase{"no_nodata_nrows_twice",
                   {"ncols 400", "nrows 300", "xllcorner 1000.5", "yllcorner 2000.25", "cellsize 10", "nrows 300"},
                   HeaderError::Format},
        HeaderCase{"yllcorner_first_and_again",
                   {"yllcorner 420500", "ncols 400", "nrows 300", "xllcorner 150000", "yllcorner 420000", "cellsize 25"},
                   HeaderError::Format},
        HeaderCase{"cellsize_twice",
                   {"ncols 400", "cellsize 10", "nrows 300", "xllcorner 1", "yllcorner 2", "CELLSIZE 10"}, HeaderError::Format},
        HeaderCase{"centre_and_corner",
                   {"ncols 400", "nrows 300", "xllcenter 5", "yllcorner 2", "cellsize 10", "xllcorner 0"}, HeaderError::Format},
        HeaderCase{"nodata_twice",
                   {"ncols 400", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize_nodata 10", "nodata_value -9999"},
                   HeaderError::Format},
        HeaderCase{"limits_ok",
                   {"ncols 8000", "nrows 1", "xllcorner -5", "yllcorner 0", "cellsize 0.5", "nodata_value 0"},
                   HeaderError::None, 8000, 1, -5, 0, 0.5f, 0},
        HeaderCase{"tab_separated",
                   {"ncols\t400", "nrows 300", "xllcorner 1000.5", "yllcorner 2000.25", "cellsize 10", "nodata_value -9999"},
                   HeaderError::Format},
        HeaderCase{"bad_number", {"ncols 4OO", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize 10", "nodata_value -9999"},
                   HeaderError::Format},
        HeaderCase{"real_for_integer", {"ncols 400.0", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize 10", "nodata_value -9"},
                   HeaderError::Format},
        HeaderCase{"comma_decimal", {"ncols 400", "nrows 300", "xllcorner 1,5", "yllcorner 2", "cellsize 10", "nodata_value -9"},
                   HeaderError::Format},
        HeaderCase{"line_without_keyword", {"ncols 400", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize 10", "value 4"},
                   HeaderError::Format},
        // the no-data line is optional: then the sixth line is the first row of values
        HeaderCase{"five_lines", {"ncols 400", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize 10"}, HeaderError::None,
                   400, 300, 1, 2, 10, -9999},
        HeaderCase{"five_lines_and_a_row", {"NCOLS 400", "NROWS 300", "XLLCORNER 1", "YLLCORNER 2", "CELLSIZE 10", " -1 2 3 4"},
                   HeaderError::None, 400, 300, 1, 2, 10, -9999},
        HeaderCase{"five_lines_without_a_corner", {"ncols 400", "nrows 300", "yllcorner 2", "cellsize 10", "1 2 3 4", "5 6 7 8"},
                   HeaderError::Format},
        HeaderCase{"five_lines_with_nodata_without_a_corner",
                   {"ncols 400", "nrows 300", "yllcorner 2", "cellsize 10", "nodata_value 0", "5 6 7 8"}, HeaderError::Format},
        // a key named twice stands in for one that is missing, which must not keep the slot's value
        HeaderCase{"corner_twice_no_yll",
                   {"ncols 400", "nrows 300", "xllcorner 1", "xllcorner 2", "cellsize 10", "nodata_value -9999"},
                   HeaderError::Format},
        HeaderCase{"nodata_line_no_yll",
                   {"ncols 400", "nrows 300", "xllcorner 1", "cellsize 10", "NODATA_value -9999", "nrows 300"},
                   HeaderError::Format},
        HeaderCase{"no_cellsize", {"ncols 400", "nrows 300", "xllcorner 1", "yllcorner 2", "nrows 300", "nodata_value -9"},
                   HeaderError::Format},
        HeaderCase{"too_many_columns", {"ncols 8001", "nrows 300", "xllcorner 1", "yllcorner 2", "cellsize 10", "nodata_value -9"},
                   HeaderError::Size, untmain::MAXDIM + 1, 300, 1, 2, 10, -9},
        HeaderCase{"zero_rows", {"ncols 400", "nrows 0", "xllcorner 1", "yllcorner 2", "cellsize 10", "nodata_value -9"},
                   HeaderError::Size, 400, 0, 1, 2, 10, -9},
        HeaderCase{"negative_cell", {"ncols 400", "nrows 30", "xllcorner 1", "yllcorner 2", "cellsize -10", "nodata_value -9"},
                   HeaderError::Size, 400, 30, 1, 2, -10, -9}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(GridReader, RowsSpanLinesAndSkipTheRestOfTheLastOne) {
    asciigrid::GridReader r(apptest::dataFile("cr_spanning.asc"));  // CR line ends
    r.skipHeader();
    float row[3];
    // Three values are taken across a line end; the rest of the line holding the third is skipped,
    // so the next row starts on the following line.
    r.readRow(row, 3);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 2);
    EXPECT_EQ(row[2], 3);  // on the next line; 99 after it is skipped
    r.readRow(row, 3);
    EXPECT_EQ(row[0], 4);
    EXPECT_EQ(row[2], 6);
}

// Without the no-data line the header is five lines: the first row of values stays a row.
TEST(GridReader, FiveLineHeader) {
    AUXGRIDREC rec;
    rec.NO_DATA = 0;  // as a slot after a removal
    const std::string path = apptest::dataFile("five_line_header.asc");
    ASSERT_EQ(asciigrid::readHeader(path, rec), HeaderError::None);
    // A missing no-data line gives -9999, replacing what the record held.
    EXPECT_EQ(rec.NO_DATA, -9999.0f);
    asciigrid::GridReader r(path);
    r.skipHeader();
    untmain::CellArray cells;
    // Three columns by two rows, read back as at(column, row) from 1, so at(3, 2) is the last
    // cell.
    r.readBody(cells, 3, 2);
    EXPECT_EQ(cells.at(1, 1), 1.0f);
    EXPECT_EQ(cells.at(3, 2), 6.0f);
}

TEST(GridReader, HeaderOfCentreFileIsStoredAsCorner) {
    AUXGRIDREC rec;
    ASSERT_EQ(asciigrid::readHeader(apptest::dataFile("centre.asc"), rec), HeaderError::None);
    EXPECT_FLOAT_EQ(rec.XLL, 100);
    EXPECT_FLOAT_EQ(rec.YLL, 200);
}

// Every malformed body gives a message that names the file.
TEST(GridReader, BadBodiesNameTheFile) {
    for (const char* name : {"bad_cell.asc", "short_body.asc"}) {
        SCOPED_TRACE(name);
        const std::string path = apptest::dataFile(name);
        asciigrid::GridReader r(path);
        r.skipHeader();
        untmain::CellArray cells;
        try {
            r.readBody(cells, 3, 2);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            const std::string what = e.what();
            // Only parts of the message are checked: its kind and the full path.
            EXPECT_NE(what.find("Invalid input"), std::string::npos) << what;
            EXPECT_NE(what.find(path), std::string::npos) << what;
        }
    }
}

// A cell beyond the 32-bit float range or with an exponent beyond any integer: "Invalid input"
// with the file, the row and the column, in either path of the reader.
TEST(GridReader, CellsBeyondTheirStorageNameRowAndColumn) {
    apptest::WorkDir wd;
    struct Case {
        std::string body;
        const char* where;
    } const cases[] = {
        {"1 2 3\r\n4 1e300 6\r\n", "row 2, column 2"},
        {"1 2 -3.4028236E+38\r\n4 5 6\r\n", "row 1, column 3"},
        {"1 2 3\r\n4 5 9.999999999E+99\r\n", "row 2, column 3"},
        {"12e9223372036854775807 2 3\r\n4 5 6\r\n", "row 1, column 1"},
        {"1 2 3\r\n4 5 12e-9223372036854775807", "row 2, column 3"},
        {"1 2 3\r\n4 5 1e999", "row 2, column 3"},
    };
    // Each body follows a full six-line header. 1e300 and -3.4028236E+38 (just past the largest
    // float) overflow a float, and 9.999999999E+99 is in the 10-digit written form. The two
    // 19-digit exponents exceed 32 bits whatever their sign, and 1e999 exceeds even a double. The
    // last three end the file with no line end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        apptest::writeBytes("g.asc", "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n" + c.body);
        asciigrid::GridReader r("g.asc");
        r.skipHeader();
        untmain::CellArray cells;
        try {
            r.readBody(cells, 3, 2);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            // The whole message must match, e.g. "Invalid input: g.asc, row 2, column 2" for the
            // 1e300 cell.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid input: g.asc, ") + c.where);
        }
    }
}

TEST(GridReader, OpenFailuresNameTheFile) {
    struct Case {
        std::string path;
        const char* text;
    };
    const std::vector<Case> cases = {{apptest::dataFile("no_such_grid.asc"), "File not found"},
                                     {std::string(KALVENOR_TEST_DATA) + "/app", rtl::kIsFolder},
                                     {"", "File not found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            AUXGRIDREC rec;
            asciigrid::readHeader(c.path, rec);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            // Each message is the kind, ": " and the path as given, also for the folder and the
            // empty name.
            EXPECT_EQ(std::string(e.what()), std::string(c.text) + ": " + c.path);
        }
    }
}

TEST(GridWriter, CommonFormByteForByte) {
    apptest::WorkDir wd;
    // LF source: its first five lines are copied as text, the ends become CR LF
    apptest::writeBytes("src.asc", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 25\nNODATA_value -9999\n");
    {
        // The no-data line is rewritten as NODATA_VALUE with -9999 in the 16-character float form;
        // each cell is that form plus one blank, so rows end in " \r\n".
        asciigrid::GridWriter w("out.asc", "src.asc", -9999.0, asciigrid::NoDataForm::Float);
        // 0.1f is written as 1.000000015E-01 and, below, -25.04f as -2.504000092E+01: the stored
        // float to 10 digits, not the literal.
        const float r1[] = {1.5f, 0.1f, -9999.0f};
        const float r2[] = {0.0f, -25.04f, 1e-7f};
        w.writeRow(r1, 3);
        w.writeRow(r2, 3);
        w.close();
    }
    EXPECT_EQ(apptest::readBytes("out.asc"),
              "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 25\r\n"
              "NODATA_VALUE -9.999000000E+03\r\n"
              " 1.500000000E+00  1.000000015E-01 -9.999000000E+03 \r\n"
              " 0.000000000E+00 -2.504000092E+01  1.000000012E-07 \r\n");
    {
        // The indicator form writes integers with one blank after each, and the no-data value
        // right-aligned in 12 characters after the keyword.
        asciigrid::GridWriter w("ind.asc", "src.asc", -9999.0, asciigrid::NoDataForm::Indicator);
        const int32_t r1[] = {1, 0, -9999};
        w.writeRow(r1, 3);
        w.close();
    }
    EXPECT_EQ(apptest::readBytes("ind.asc"),
              "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 25\r\n"
              "NODATA_VALUE       -9999\r\n"
              "1 0 -9999 \r\n");
}

// The written header is made from the source's parsed header: the usual order and keywords, no
// byte-order mark, the number texts as the source wrote them. Read back (and by GDAL where it is
// installed) it gives the source's size, origin and cell size.
TEST(GridWriter, HeaderKeepsTheSourcesGeoreference) {
    const std::string usual = "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 25\r\n";
    const std::string centre = "ncols 3\r\nnrows 2\r\nxllcenter 112.5\r\nyllcenter 212.5\r\ncellsize 25\r\n";
    const struct {
        const char* name;
        std::string source;  // header lines
        std::string written;  // lines 1 to 5 of the result
    } cases[] = {
        {"usual order, as it stands", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 25\nNODATA_value -9999\n",
         usual},
        {"reordered", "cellsize 25\nyllcorner 200\nnrows 2\nncols 3\nNODATA_value -9999\nxllcorner 100\n", usual},
        {"byte-order mark", "\xEF\xBB\xBFncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 25\r\nNODATA_value -9999\r\n",
         usual},
        {"mark and reordered", "\xEF\xBB\xBFxllcorner 100\nyllcorner 200\ncellsize 25\nncols 3\nnrows 2\n", usual},
        {"five lines reordered", "yllcorner 200\nxllcorner 100\ncellsize 25\nnrows 2\nncols 3\n", usual},
        {"centres", "ncols 3\nnrows 2\nxllcenter 112.5\nyllcenter 212.5\ncellsize 25\nNODATA_value -9999\n", centre},
        {"centres reordered", "NODATA_value -9999\nyllcenter 212.5\nxllcenter 112.5\ncellsize 25\nnrows 2\nncols 3\n",
         centre},
        {"letter cases kept", "NCOLS 3\nNRows 2\nXLLCorner 100\nyllCORNER 200\nCellSize 25\nnodata_value -9999\n",
         "NCOLS 3\r\nNRows 2\r\nXLLCorner 100\r\nyllCORNER 200\r\nCellSize 25\r\n"},
        {"number texts kept", "ncols  3\nnrows 0002\nxllcorner 1.0E+02\nyllcorner 2e2 \ncellsize 25.000\nNODATA_value -9999\n",
         "ncols  3\r\nnrows 0002\r\nxllcorner 1.0E+02\r\nyllcorner 2e2 \r\ncellsize 25.000\r\n"},
        {"other keywords", "NCOL 3\nnrow 2\nxll 100\nYLL_CORNER 200\nCELL 25\nDATA -9999\n", usual},
        {"tab before the blank", "ncols\t 3\nnrows 2\nxllcenter\t 112.5\nyllcenter 212.5\ncellsize 25\nNODATA_value -9999\n",
         centre},
        // readers take both as corners or both as centres: a mix is written as corners
        {"a corner and a centre", "ncols 3\nnrows 2\nxllcorner 100\nyllcenter 212.5\ncellsize 25\nNODATA_value -9999\n",
         usual},
        {"a centre and a corner", "ncols 3\nnrows 2\nXLLCENTER 112.5\nYLLCORNER 200\ncellsize 25\nNODATA_value -9999\n",
         "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nYLLCORNER 200\r\ncellsize 25\r\n"},
    };
    // For each case the source gets two body rows, and writeGrid makes out.asc from its parsed
    // header over a 3 by 2 grid. Sources in any order, with a byte-order mark or other keywords,
    // come out in the usual order with CR LF. Letter cases and number texts of usual keyword lines
    // are kept; tabs and marks are not. A corner and a centre mixed are both written as corners:
    // xllcenter 112.5 with cell 25 gives xllcorner 100.
    const bool gdal = apptest::haveGdal();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::WorkDir wd;
        apptest::writeBytes("src.asc", c.source + "1 2 3\n4 5 6\n");
        AUXGRIDREC src;
        src.FILENAME = "src.asc";
        ASSERT_EQ(asciigrid::readHeader("src.asc", src), HeaderError::None);
        untmain::CellArray cells;
        cells.resize(3, 2);
        asciigrid::writeGrid("out.asc", src, cells);
        const std::string out = apptest::readBytes("out.asc");
        EXPECT_EQ(out.substr(0, c.written.size()), c.written);
        // 32 bytes: the no-data line in the float form and the blank that starts the first cell's
        // text.
        EXPECT_EQ(out.substr(c.written.size(), 32), "NODATA_VALUE -9.999000000E+03\r\n ");

        AUXGRIDREC back;
        ASSERT_EQ(asciigrid::readHeader("out.asc", back), HeaderError::None);
        EXPECT_EQ(back.NCOLS, 3);
        EXPECT_EQ(back.NROWS, 2);
        // Every case reads back as corner 100, 200; for centres that is 112.5 - 25 / 2 = 100 and
        // 212.5 - 12.5 = 200.
        EXPECT_EQ(back.XLL, 100.0f);
        EXPECT_EQ(back.YLL, 200.0f);
        EXPECT_EQ(back.CELLSIZE, 25.0f);
        EXPECT_EQ(back.NO_DATA, -9999.0f);

        if (!gdal) continue;
        const std::string info = apptest::gdalinfo("out.asc");
        // the origin is the north-west corner
        EXPECT_NE(info.find("Size is 3, 2"), std::string::npos) << info;
        // The origin's y is the top edge: 200 + 2 rows * 25 = 250; the negative pixel height runs
        // downward.
        EXPECT_NE(info.find("Origin = (100.000000000000000,250.000000000000000)"), std::string::npos) << info;
        EXPECT_NE(info.find("Pixel Size = (25.000000000000000,-25.000000000000000)"), std::string::npos) << info;
    }
    // Skipped only after every read-back check has run.
    if (!gdal) GTEST_SKIP() << "gdalinfo not installed: read back by the import only";
}

// A source whose header no longer reads gives no grid.
TEST(GridWriter, UnreadableSourceHeaderIsRefused) {
    apptest::WorkDir wd;
    apptest::writeBytes("src.asc", "ncols 3\nnrows x\nxllcorner 100\nyllcorner 200\ncellsize 25\nNODATA_value -9999\n");
    try {
        asciigrid::GridWriter w("out.asc", "src.asc", -9999.0, asciigrid::NoDataForm::Float);
        ADD_FAILURE() << "written";
    } catch (const rtl::RunError& e) {
        // The writer reads the source's header first and refuses it with a message naming the
        // line, the field and its text.
        EXPECT_EQ(std::string(e.what()), "Format error in header of src.asc, line 2: nrows \"x\" is not a whole number");
    }
    // A refused source leaves no output file.
    EXPECT_FALSE(rtl::fileExists("out.asc"));
}

// A grid larger than the reader's chunk reads back exactly what was written.
TEST(GridWriter, RoundTripAcrossChunks) {
    apptest::WorkDir wd;
    const int32_t nc = 300, nr = 250;  // about 1.3 MB of text
    apptest::writeBytes("src.asc", "ncols 300\r\nnrows 250\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n");
    untmain::AUXGRIDREC g1;
    g1.FILENAME = "src.asc";
    untmain::CellArray cells;
    cells.resize(nc, nr);
    for (int32_t r = 1; r <= nr; ++r)
        for (int32_t c = 1; c <= nc; ++c)
            cells.at(c, r) = std::ldexp(static_cast<float>(r * 1000 + c), (c % 40) - 20) * (c % 2 ? 1.0f : -1.0f);
    asciigrid::writeGrid("grid.asc", g1, cells);

    AUXGRIDREC rec;
    ASSERT_EQ(asciigrid::readHeader("grid.asc", rec), HeaderError::None);
    EXPECT_EQ(rec.NO_DATA, -9999.0f);
    asciigrid::GridReader r("grid.asc");
    r.skipHeader();
    untmain::CellArray back;
    r.readBody(back, nc, nr);
    // Exact equality: every written cell must read back as the same float.
    for (int32_t row = 1; row <= nr; ++row)
        for (int32_t c = 1; c <= nc; ++c) ASSERT_EQ(back.at(c, row), cells.at(c, row)) << c << "," << row;
}

// Every finite float, as a grid's cell, reads back from its written text bit for bit (subnormals,
// the ends of the range and of each binade, random bit patterns), but for the sign of a zero,
// which the text does not carry. So what a step keeps of a grid it wrote is what the file holds.
// An infinity or NaN is written but does not read back: the reader refuses it, naming its row and
// column.
TEST(GridWriter, FiniteCellsReadBackBitForBit) {
    apptest::WorkDir wd;
    std::vector<uint32_t> bits;
    // For each sign and each exponent field 0 to 254: mantissas 0, 1, 2, the middle bit and the
    // two highest values. These are binade ends, subnormals at exponent 0 and the largest finite
    // floats at 254.
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t e = 0; e < 255; ++e)
            for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x7ffffeu, 0x7fffffu}) bits.push_back(sign | e << 23 | m);
    std::mt19937 g(11);
    while (bits.size() < 1000000) {
        const uint32_t b = g();
        // A pattern with every exponent bit set is an infinity or NaN and is left out.
        if ((b & 0x7f800000u) != 0x7f800000u) bits.push_back(b);
    }
    // 3060 fixed patterns plus random ones make exactly 1000000, so nr = 1000, as the header's
    // nrows says.
    const int32_t nc = 1000, nr = static_cast<int32_t>((bits.size() + nc - 1) / nc);
    // The last row would be padded with one finite pattern if the count were not a multiple of
    // 1000.
    bits.resize(static_cast<size_t>(nc * nr), 0x3f800000u);
    std::vector<float> cells(bits.size());
    std::memcpy(cells.data(), bits.data(), bits.size() * 4);
    apptest::writeBytes("src.asc", "ncols 1000\r\nnrows 1000\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n");
    {
        asciigrid::GridWriter w("grid.asc", "src.asc", -9999.0, asciigrid::NoDataForm::Float);
        // Rows of 1000 cells are written in order from the flat buffer.
        for (int32_t r = 0; r < nr; ++r) w.writeRow(cells.data() + static_cast<size_t>(r) * nc, nc);
        w.close();
    }
    untmain::CellArray cellsBack;
    {
        asciigrid::GridReader in("grid.asc");
        in.skipHeader();
        in.readBody(cellsBack, nc, nr);
    }
    std::vector<uint32_t> back(bits.size());
    std::memcpy(back.data(), cellsBack.row(1), back.size() * 4);  // the rows stand one after another
    size_t bad = 0;
    for (size_t k = 0; k < bits.size(); ++k)
        if (back[k] != (bits[k] == 0x80000000u ? 0u : bits[k]) && ++bad < 10)
            ADD_FAILURE() << std::hex << bits[k] << " came back as " << back[k];
    EXPECT_EQ(bad, 0u);

    float row[2];
    // Each odd value goes last in a 2 by 2 grid; writing it works, and reading stops at row 2,
    // column 2.
    for (const float v : {INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(v);
        {
            asciigrid::GridWriter w("odd.asc", "src.asc", -9999.0, asciigrid::NoDataForm::Float);
            const float r1[] = {1, 2}, r2[] = {3, v};
            w.writeRow(r1, 2);
            w.writeRow(r2, 2);
            w.close();
        }
        asciigrid::GridReader odd("odd.asc");
        odd.skipHeader();
        try {
            odd.readRow(row, 2);
            odd.readRow(row, 2);
            ADD_FAILURE() << "read back as " << row[1];
        } catch (const rtl::RunError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid input: odd.asc, row 2, column 2");
        }
    }
}

// Cells in the written float form (and a few others) read as rtl::parseReal gives them, also where
// tokens straddle the reader's 1 MiB chunks, with varied separators, split rows and skipped tails.
TEST(GridReader, ValuesMatchParseRealAcrossChunks) {
    apptest::WorkDir wd;
    const int32_t nc = 500, nr = 300;  // about 2.6 MB of text
    std::mt19937_64 g(5);
    // Digits 0 and 9 come twice as often: k = 10 gives (10 - 10) * 9 = 0, and k = 11 gives 9.
    auto dig = [&] { const unsigned k = g() % 12; return static_cast<char>('0' + (k >= 10 ? (k - 10) * 9 : k)); };
    auto token = [&] {
        std::string t;
        // One token in 20 is a fixed other form, one a written float with its sign blank cut, and
        // the rest a d.dddddddddE±xx text.
        const unsigned kind = g() % 20;
        if (kind == 0) return std::string(g() & 1 ? "-9999" : "1.5e3");  // other forms
        if (kind == 1) {  // a written float from random bits: tiny, huge, subnormal
            uint32_t b = static_cast<uint32_t>(g());
            float f;
            std::memcpy(&f, &b, 4);
            if (!std::isfinite(f)) f = 0.0f;
            t = rtl::fmtF32(f);
            return t[0] == ' ' ? t.substr(1) : t;
        }
        if (g() % 3 == 0) t += '-';
        t += dig();
        t += '.';
        for (int d = 0; d < 9; ++d) t += dig();
        t += 'E';
        t += (g() & 1) ? '-' : '+';
        // exponents mostly where floats live, sometimes anywhere
        int ex = g() % 4 ? static_cast<int>(g() % 40) : static_cast<int>(g() % 100);
        // A positive exponent stops at 37, so 9.999999999E+37 is the largest value, under the
        // largest float; negative ones may reach -99 and round to subnormals or zero.
        if (t.back() == '+') ex = std::min(ex, 37);  // beyond the float range is refused
        t += static_cast<char>('0' + ex / 10);
        t += static_cast<char>('0' + ex % 10);
        return t;
    };
    std::string text = "ncols 500\r\nnrows 300\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    std::vector<float> want;
    for (int32_t r = 0; r < nr; ++r) {
        for (int32_t c = 0; c < nc; ++c) {
            const std::string t = token();
            double v = 0;
            ASSERT_TRUE(rtl::parseReal(t, v)) << t;
            // The expectation is parseReal's double narrowed to float.
            want.push_back(static_cast<float>(v));
            text += t;
            const unsigned sep = g() % 50;
            // One separator in 50 is a tab, one three blanks, one a line end inside the row (never
            // after its last cell); the rest are one blank.
            text += sep == 0 ? "\t" : sep == 1 ? "   " : sep == 2 && c + 1 < nc ? " \r\n" : " ";
        }
        // Row 0 and every 7th row carry extra tokens after the last cell; other multiples of 5 end
        // in LF alone.
        text += r % 7 == 0 ? "99 1.0E+00\r\n" : r % 5 == 0 ? "\n" : "\r\n";  // the tail is skipped
    }
    apptest::writeBytes("grid.asc", text);
    asciigrid::GridReader r("grid.asc");
    r.skipHeader();
    untmain::CellArray back;
    r.readBody(back, nc, nr);
    for (int32_t row = 1; row <= nr; ++row)
        for (int32_t c = 1; c <= nc; ++c) {
            const float a = back.at(c, row), b = want[static_cast<size_t>((row - 1) * nc + (c - 1))];
            uint32_t ba, bb;
            std::memcpy(&ba, &a, 4);
            std::memcpy(&bb, &b, 4);
            // Bits are compared so that a zero's sign and each rounding must agree.
            ASSERT_EQ(ba, bb) << c << "," << row;
        }
}

// A bad value in the written form, also right at a chunk end, is still an error naming the row.
TEST(GridReader, BadWrittenFormValueNamesTheRow) {
    apptest::WorkDir wd;
    const std::string head = "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    // A bad exponent digit, a bad mantissa digit, and the written form followed by an extra
    // character in the same token.
    for (const char* bad : {"1.234567890E+0x", "1.2345678x0E+02", "-1.234567890E+02x"}) {
        SCOPED_TRACE(bad);
        apptest::writeBytes("bad.asc", head + " 1.000000000E+00  2.000000000E+00  3.000000000E+00 \r\n" +
                                           " 1.000000000E+00 " + bad + "  3.000000000E+00 \r\n");
        asciigrid::GridReader r("bad.asc");
        r.skipHeader();
        untmain::CellArray cells;
        try {
            r.readBody(cells, 3, 2);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            // Only the message's prefix up to the row is checked.
            EXPECT_NE(std::string(e.what()).find("Invalid input: bad.asc, row 2"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
