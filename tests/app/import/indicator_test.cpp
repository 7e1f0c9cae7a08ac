/*
 * Tests the path from a categorical auxiliary grid to indicator grids. findCategories scans a
 * loaded grid for its distinct rounded values, and newCategoryLines and checkCategoryName take the
 * user's new names. groupAssignments turns "new_old" rows into one group per new category, and
 * writeIndicatorGrids writes one 0/1 grid per group beside the source. Each test loads grids into
 * a State with addGrid, mostly inside a fresh WorkDir, and passes one Recorder for both sink
 * parameters so that statuses and messages can be checked afterwards.
 */
#include "core/indicator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../testutil.h"
#include "core/gridimport.h"
#include "rtl/error.h"
#include "rtl/files.h"

using namespace untmain;
using apptest::Recorder;

namespace {

// Writes an ASCII grid with origin 0,0 and cell size 1, then returns the name so the call can sit
// inside addGrid; the no-data line can be replaced so a test can vary its spelling.
std::string grid(const std::string& name, int ncols, int nrows, const std::string& body,
                 const std::string& noDataLine = "NODATA_value -9999") {
    // Header lines end in a bare "\n" here, while the indicator grids checked below end in "\r\n",
    // so the output line endings come from the writer and not from the source.
    apptest::writeBytes(name, "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
                                  "\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + noDataLine + "\n" + body);
    return name;
}

TEST(Categories, FoundOnceRoundedHalfToEvenWithoutNoData) {
    apptest::WorkDir wd;
    Recorder rec;
    State s;
    // The row of -9999 and -9999.4 shows that both cells are left out of the categories, not only
    // the exact no-data value.
    ASSERT_TRUE(addGrid(s, grid("cat.asc", 4, 3, "1 2 10 -9999\n2.5 3.5 -9999.4 0.5\n-0.5 -1.5 1 1\n"), rec));
    const CategoryScan scan = findCategories(s, 1, rec, rec);
    ASSERT_TRUE(scan.ok);
    // Categories come in order of first appearance with repeats dropped: 1, 2, 10 from row one,
    // then 3.5 gives 4, 0.5 gives 0 and -1.5 gives -2, while 2.5, -0.5 and the trailing 1s repeat
    // earlier values.
    EXPECT_EQ(scan.categories, (std::vector<int64_t>{1, 2, 10, 4, 0, -2}));  // 2.5->2, 3.5->4, 0.5->0, -0.5->0, -1.5->-2
    // The sort is by text, so "10" comes before "2".
    EXPECT_EQ(sortedCategoryTexts(scan.categories), (std::vector<std::string>{"-2", "0", "1", "10", "2", "4"}));
    EXPECT_EQ(rec.statuses.front(), "Finding unique categories...");
    EXPECT_EQ(rec.statuses.back(), "Idle");
    EXPECT_TRUE(rec.messages.empty());
}

// MAXNOSTRATA distinct values 0 to MAXNOSTRATA-1 pass; appending 100 gives one value too many, and
// the refusal names the file.
TEST(Categories, MoreThanTheLimitRefused) {
    apptest::WorkDir wd;
    Recorder rec;
    State s;
    std::string body;
    for (int i = 0; i < MAXNOSTRATA; ++i) body += std::to_string(i) + "\n";
    ASSERT_TRUE(addGrid(s, grid("hundred.asc", 1, MAXNOSTRATA, body), rec));
    EXPECT_TRUE(findCategories(s, 1, rec, rec).ok);
    ASSERT_TRUE(addGrid(s, grid("more.asc", 1, MAXNOSTRATA + 1, body + "100\n"), rec));
    // addGrid appends, so the second grid sits in slot 2.
    const CategoryScan scan = findCategories(s, 2, rec, rec);
    EXPECT_FALSE(scan.ok);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "More than 100 categories in more.asc. Choose a map with at most 100 categories.");
}

TEST(Categories, NewCategoryLinesAndNames) {
    // Empty text gives no lines, a trailing newline adds no empty last name, and an empty line in
    // the middle is kept as an empty name.
    EXPECT_EQ(newCategoryLines(""), std::vector<std::string>{});
    EXPECT_EQ(newCategoryLines("forest\nopen\n"), (std::vector<std::string>{"forest", "open"}));
    EXPECT_EQ(newCategoryLines("forest\n\nopen"), (std::vector<std::string>{"forest", "", "open"}));
    struct Case {
        const char* name;
        bool ok;
    } const cases[] = {{"forest", true}, {"", true}, {"1", true}, {"a.b", true}, {"a_b", false}, {"a/b", false},
                       {"a\\b", false}, {"c:", false},  {"..", false},  {"x..y", false}};
    // An empty result means the name is accepted; an empty name, digits and a single dot pass.
    for (const auto& c : cases) EXPECT_EQ(checkCategoryName(c.name).empty(), c.ok) << c.name;
    EXPECT_EQ(checkCategoryName("a_b"), "The category name \"a_b\" may not hold /, \\, :, .. or _ !");
    // In the message a long name is cut to 200 characters followed by "...".
    EXPECT_EQ(checkCategoryName(std::string(1'000'000, 'c') + "_"),
              "The category name \"" + std::string(200, 'c') + "...\" may not hold /, \\, :, .. or _ !");
}

TEST(Indicator, GroupedByNewCategoryInOrderOfFirstRow) {
    Recorder rec;
    const std::vector<std::string> rows = {"1_5", "11_6", "1_7", "open_x", "_3", "11_8"};
    // Each row is new category, underscore, old category. Groups follow the first appearance of
    // their new category ("1", "11", "open", ""), and each file is named IND_<category>_<source
    // name> in the source's folder, whichever separator that folder uses.
    const auto grids = groupAssignments(rows, "C:\\maps\\land.asc", rec);
    ASSERT_EQ(grids.size(), 4u);
    EXPECT_EQ(grids[0].category, "1");
    EXPECT_EQ(grids[0].oldCategories, (std::vector<int64_t>{5, 7}));
    EXPECT_EQ(grids[0].fileName, "C:\\maps\\IND_1_land.asc");
    EXPECT_EQ(grids[1].category, "11");
    EXPECT_EQ(grids[1].oldCategories, (std::vector<int64_t>{6, 8}));
    // An old class that is no number becomes 0; one message is recorded (checked below) and
    // grouping goes on.
    EXPECT_EQ(grids[2].oldCategories, (std::vector<int64_t>{0}));  // "x" is no number
    EXPECT_EQ(grids[3].category, "");
    EXPECT_EQ(grids[3].fileName, "C:\\maps\\IND__land.asc");
    EXPECT_EQ(rec.messages, std::vector<std::string>{"error converting old class into a number (bttnIndicatormapsClick)"});
    EXPECT_EQ(groupAssignments({"a_1"}, "maps/land.asc", rec)[0].fileName, "maps/IND_a_land.asc");
}

// Source no-data from line 6 in any letter case; cells of the no-data category keep it.
TEST(Indicator, WrittenBesideTheSource) {
    apptest::WorkDir wd;
    std::filesystem::create_directory("maps");
    Recorder rec;
    State s;
    // The no-data keyword is written in mixed case to show that the reader does not depend on its
    // spelling.
    ASSERT_TRUE(addGrid(s, grid("maps/c.asc", 3, 2, "1 2 -9999\n3.4 2.5 1\n", "NoData_Value -9999"), rec));
    const auto grids = groupAssignments({"a_1", "a_3", "b_2"}, "maps/c.asc", rec);
    ASSERT_TRUE(writeIndicatorGrids(s, "maps/c.asc", 1, grids, rec, rec));
    const std::string head = "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_VALUE       -9999\r\n";
    // Grid "a" joins old classes 1 and 3: 3.4 rounds to 3 and gives 1, while 2.5 rounds to 2 and
    // gives 0 in "a" and 1 in "b". No-data cells stay -9999, and each row ends with a blank before
    // CRLF.
    EXPECT_EQ(apptest::readBytes("maps/IND_a_c.asc"), head + "1 0 -9999 \r\n1 0 1 \r\n");
    EXPECT_EQ(apptest::readBytes("maps/IND_b_c.asc"), head + "0 1 -9999 \r\n0 1 0 \r\n");

    // The written grids read back as ordinary grids with their no-data value.
    appendGrid(s, "maps/IND_a_c.asc");
    // The appended indicator grid lands in slot 2, right after the source, and reads back with the
    // no-data value from the padded header line.
    EXPECT_EQ(s.NOAUX, 2);
    EXPECT_EQ(s.AUXGRIDDATA[2].NCOLS, 3);
    EXPECT_EQ(s.AUXGRIDDATA[2].NO_DATA, -9999.0f);
    EXPECT_TRUE(rec.messages.empty());
}

// A grid that cannot be written is named as the user knows it, with the reason.
TEST(Indicator, FailureNamesTheGrid) {
    apptest::WorkDir wd;
    Recorder rec;
    State s;
    ASSERT_TRUE(addGrid(s, grid("c.asc", 2, 1, "1 2\n"), rec));
    // A non-empty folder stands where grid b's temporary file would go, so writing b fails after a
    // has been handled.
    std::filesystem::create_directories("IND_b_c.asc.tmp/in");
    try {
        writeIndicatorGrids(s, "c.asc", 1, groupAssignments({"a_1", "b_2"}, "c.asc", rec), rec, rec);
        ADD_FAILURE() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_EQ(e.message(), "Access denied: IND_b_c.asc (IND_b_c.asc.tmp: Is a directory)");
    }
    // Grid a's temporary file does not outlive the failed run.
    EXPECT_FALSE(std::filesystem::exists("IND_a_c.asc.tmp"));
}

// A categorical grid with a byte-order mark and its header in another order: the indicator grids
// get the usual header, no mark, one no-data line.
TEST(Indicator, SourceHeaderReorderedWithAMark) {
    apptest::WorkDir wd;
    Recorder rec;
    State s;
    apptest::writeBytes("c.asc", "\xEF\xBB\xBF" "NODATA_value -9999\nCELLSIZE 1\nyllcenter 0.5\nNROWS 2\nxllcenter 0.5\nNCOLS 3\n"
                                 "1 2 -9999\n3 2 1\n");
    ASSERT_TRUE(addGrid(s, "c.asc", rec));
    ASSERT_TRUE(writeIndicatorGrids(s, "c.asc", 1, groupAssignments({"a_1"}, "c.asc", rec), rec, rec));
    // The header comes out in the usual order, but each keyword keeps its source spelling and the
    // center form, and the byte-order mark is dropped.
    EXPECT_EQ(apptest::readBytes("IND_a_c.asc"),
              "NCOLS 3\r\nNROWS 2\r\nxllcenter 0.5\r\nyllcenter 0.5\r\nCELLSIZE 1\r\nNODATA_VALUE       -9999\r\n"
              "1 0 -9999 \r\n0 0 1 \r\n");
    EXPECT_TRUE(rec.messages.empty());
}

// A GIS reader, where one is installed, sees the no-data cells as such.
TEST(Indicator, ReadByGdal) {
    // Skipped, not failed, on machines without gdalinfo.
    if (!apptest::haveGdal()) GTEST_SKIP() << "gdalinfo not installed";
    apptest::WorkDir wd;
    std::filesystem::copy_file(apptest::dataFile("import/IND_forest_landcat.golden"), "forest.asc");
    const std::string out = apptest::gdalinfo("-stats forest.asc");
    EXPECT_NE(out.find("Size is 5, 4"), std::string::npos) << out;
    EXPECT_NE(out.find("NoData Value=-9999"), std::string::npos) << out;
    // The golden grid is 5 by 4 with 2 no-data cells, so 10 ones among 18 valid cells give a mean
    // of 0.556.
    EXPECT_NE(out.find("Minimum=0.000, Maximum=1.000, Mean=0.556"), std::string::npos) << out;  // 10 of 18 cells
}

TEST(Indicator, LimitsRefusedBeforeWriting) {
    apptest::WorkDir wd;
    Recorder rec;
    State s;
    // Twenty-eight grids are loaded; with g1 as the source, 27 of them count as other maps.
    for (int i = 1; i <= 28; ++i) ASSERT_TRUE(addGrid(s, grid("g" + std::to_string(i) + ".asc", 2, 1, "1 2\n"), rec));
    // 27 other grids + 3 indicator grids fit; 4 do not.
    auto named = [](int n) {
        std::vector<std::string> rows;
        for (int i = 0; i < n; ++i) rows.push_back("n" + std::to_string(i) + "_" + std::to_string(i));
        return rows;
    };
    EXPECT_TRUE(writeIndicatorGrids(s, "g1.asc", 1, groupAssignments(named(3), "g1.asc", rec), rec, rec));
    // With four groups the write is refused before anything is written, so IND_n3_g1.asc never
    // appears.
    EXPECT_FALSE(writeIndicatorGrids(s, "g1.asc", 1, groupAssignments(named(4), "g1.asc", rec), rec, rec));
    EXPECT_FALSE(rtl::fileExists("IND_n3_g1.asc"));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "4 indicator maps and 27 other auxiliary maps are more than 30 auxiliary maps. Combine more categories.");

    std::vector<std::string> many;
    // MAXNOSTRATA+1 old classes all join the one category "all", which the per-category limit
    // refuses with its own message.
    for (int i = 0; i <= MAXNOSTRATA; ++i) many.push_back("all_" + std::to_string(i));
    rec.messages.clear();
    EXPECT_FALSE(writeIndicatorGrids(s, "g1.asc", 1, groupAssignments(many, "g1.asc", rec), rec, rec));
    EXPECT_EQ(rec.messages, std::vector<std::string>{"More than 100 categories combined into all"});
    EXPECT_FALSE(rtl::fileExists("IND_all_g1.asc"));
}

TEST(Indicator, SlotOfGrid) {
    State s;
    s.NOAUX = 3;
    s.AUXGRIDDATA[1].FILENAME = "a.asc";
    s.AUXGRIDDATA[2].FILENAME = "b.asc";
    s.AUXGRIDDATA[3].FILENAME = "a.asc";
    // Slot 1 still holds a.asc and is returned as it stands.
    EXPECT_EQ(slotOfGrid(s, "a.asc", 1), 1);
    EXPECT_EQ(slotOfGrid(s, "a.asc", 2), 3);  // moved: the last one holding it
    // A name held by no slot gives 0.
    EXPECT_EQ(slotOfGrid(s, "c.asc", 1), 0);
}

}  // namespace
