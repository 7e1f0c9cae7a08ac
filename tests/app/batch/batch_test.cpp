// Reading "autorun.txt" and the batch's lag size.
#include <gtest/gtest.h>

#include <cstdio>

#include "../testutil.h"
#include "core/batch.h"
#include "rtl/error.h"
#include "tests/support/fifo.h"

namespace {

using untmain::AutorunSettings;
using untmain::readAutorun;

AutorunSettings read(const std::string& text) {
    apptest::writeBytes("autorun.txt", text);
    return readAutorun("autorun.txt");
}

class Autorun : public ::testing::Test {
protected:
    apptest::WorkDir wd;
};

TEST_F(Autorun, MinimalTwoGridFile) {
    const AutorunSettings a =
        read("2\r\nmaps/dem.asc\r\n slope.asc \r\npoints.csv\r\n;\r\n1\r\n1\r\n2\r\n3\r\nTRUE\r\n1.7\r\nExponential\r\n");
    EXPECT_EQ(a.grids, (std::vector<std::string>{"maps/dem.asc", " slope.asc"}));  // but the blanks at the end
    EXPECT_EQ(a.pointFile, "points.csv");
    EXPECT_EQ(a.separator, ";");
    EXPECT_EQ(a.header, "1");
    EXPECT_EQ(a.xColumn, "1");
    EXPECT_EQ(a.yColumn, "2");
    EXPECT_EQ(a.zColumn, "3");
    EXPECT_TRUE(a.logit);
    EXPECT_EQ(a.cpText, "1.700");
    EXPECT_EQ(a.cpError, "");
    EXPECT_TRUE(a.exponential);
}

// Free-format numbers skip the rest of their lines; the column lines are trimmed; LF ends work too.
TEST_F(Autorun, NumbersAndTrimmedEntries) {
    const AutorunSettings a = read("1 grid follows\na.asc\n p.txt\n,\n 2 \n\t4\n5 \n 6\nFALSE\n  12.25 rest\nGaussian\nmore\n");
    EXPECT_EQ(a.grids, std::vector<std::string>{"a.asc"});
    EXPECT_EQ(a.pointFile, " p.txt");
    EXPECT_EQ(a.separator, ",");
    EXPECT_EQ(a.header, "2");
    EXPECT_EQ(a.xColumn, "4");
    EXPECT_EQ(a.yColumn, "5");
    EXPECT_EQ(a.zColumn, "6");
    EXPECT_FALSE(a.logit);
    EXPECT_EQ(a.cpText, "12.250");
    EXPECT_FALSE(a.exponential);
}

// Blanks an editor leaves unseen at the end of a grid or point file line are not part of the name.
TEST_F(Autorun, FileNamesWithoutTheBlanksAtTheirEnd) {
    const struct {
        const char* written;
        const char* name;
    } cases[] = {
        {"a.asc ", "a.asc"}, {"a.asc\t", "a.asc"}, {"my maps/a b.asc  \t ", "my maps/a b.asc"}, {" a.asc ", " a.asc"},
        {"a.asc", "a.asc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string w = c.written;
        const AutorunSettings a = read("2\r\n" + w + "\r\n" + w + "\r\n" + w + "\r\n;\r\n1\r\n1\r\n2\r\n3\r\nTRUE\r\n1.7\r\nGaussian\r\n");
        EXPECT_EQ(a.grids, (std::vector<std::string>{c.name, c.name}));
        EXPECT_EQ(a.pointFile, c.name);
    }
}

TEST(AutorunLines, Separator) {
    const struct {
        const char* line;
        const char* sep;
    } cases[] = {
        {" ", " "}, {"\t", "\t"}, {"  ", ""}, {"\t\t", ""}, {" ; ", ";"}, {"\t,", ","}, {"", ""}, {" :: ", "::"},
    };
    for (const auto& c : cases) EXPECT_EQ(untmain::batchSeparator(c.line), c.sep) << '[' << c.line << ']';
}

TEST(AutorunLines, Logit) {
    const struct {
        const char* line;
        bool on;
    } cases[] = {
        {"TRUE", true},          {"TRUE, use logit", true}, {"   TRUE", true},  // ends on the 7th character
        {"    TRUE", false},     {"logit: TRUE", false},    {"true", false},
        {"True", false},         {"FALSE", false},          {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(untmain::batchLogit(c.line), c.on) << '[' << c.line << ']';
}

// The variogram line must name one of the two models (exact case); anything else is refused naming
// the line, before any step has run.
TEST_F(Autorun, VariogramLine) {
    const struct {
        const char* line;
        bool exponential;
    } accepted[] = {{"Exponential", true}, {"model: Exponential!", true}, {"Gaussian", false}, {" Gaussian model", false}};
    for (const auto& c : accepted)
        EXPECT_EQ(read(std::string("1\ng.asc\nXYZ.csv\n;\n1\n1\n2\n3\nTRUE\n1.7\n") + c.line + "\n").exponential, c.exponential)
            << c.line;
    for (const char* line : {"exponential", "EXPONENTIAL", "gaussian", "Spherical", "", "  "}) {
        try {
            read(std::string("1\ng.asc\nXYZ.csv\n;\n1\n1\n2\n3\nTRUE\n1.7\n") + line + "\nGaussian\n");
            ADD_FAILURE() << "accepted: " << line;
        } catch (const rtl::RunError& e) {
            EXPECT_EQ(std::string(e.what()), "Line 11 of autorun.txt (\"" + std::string(line) +
                                                 "\") names no variogram model: write Exponential or Gaussian.");
        }
    }
}

TEST_F(Autorun, CpText) {
    const struct {
        const char* line;
        const char* text;
    } cases[] = {{"1.7", "1.700"}, {"2", "2.000"}, {"0.0005", "0.001"}, {"-0.5", "-0.500"}, {"123.4567", "123.457"}};
    for (const auto& c : cases) {
        const AutorunSettings a = read(std::string("1\ng.asc\np\n;\n1\n1\n2\n3\nTRUE\n") + c.line + "\nExponential\n");
        EXPECT_EQ(a.cpText, c.text) << c.line;
        EXPECT_EQ(a.cpError, "") << c.line;
    }
}

// An empty file, or one that ends before its variogram line (a grid count larger than the grid
// lines given, or lines missing), is refused before anything runs. A bad Cp value is kept as the
// error that ends the run when it gets there.
TEST_F(Autorun, MissingLinesAreRefused) {
    auto message = [this](const std::string& text) {
        try {
            read(text);
        } catch (const rtl::RunError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string empty = "autorun.txt is empty: its first line must give the number of grids";
    EXPECT_EQ(message(""), empty);
    EXPECT_EQ(message(" \r\n\t\r\n"), empty);
    const std::string tail = " grid lines come 9 lines (point file, separator, top lines, X, Y and target columns, logit, "
                             "Cp tolerance, variogram model), ";
    // the count one too large: the point file would be taken for the third grid
    EXPECT_EQ(message("3\ng1.asc\ng2.asc\np.csv\n;\n1\n1\n2\n3\nTRUE\n1.7\nExponential\n"),
              "autorun.txt has 12 lines, too few for the 3 grids of its line 1: after the 3" + tail + "13 lines in all.");
    EXPECT_EQ(message("\n\n5 grids\ng1.asc\n"),
              "autorun.txt has 4 lines, too few for the 5 grids of its line 3: after the 5" + tail + "17 lines in all.");
    EXPECT_EQ(message("1\na.asc\np.csv\n;\n1\n1\n2\n3\nTRUE\n1.7\n"),
              "autorun.txt has 10 lines, too few for the 1 grids of its line 1: after the 1" + tail + "11 lines in all.");
    EXPECT_EQ(message("1\na.asc\np.csv\n;\n1\n1\n2\n3\nTRUE\n").substr(0, 32), "autorun.txt has 9 lines, too few");

    // A Cp line that does not begin with a number (none, text, beyond any range) names its line.
    for (const char* cp : {"about 1.7", "", "  ", "1,7", "1e999", "12e9223372036854775807", "-12e-9223372036854775807"}) {
        const AutorunSettings a = read(std::string("1\na.asc\np.csv\n;\n1\n1\n2\n3\nTRUE\n") + cp + "\nGaussian");
        EXPECT_EQ(a.cpError, "Line 10 of autorun.txt (\"" + std::string(cp) + "\") gives no Cp tolerance: write a number such as 1.7.")
            << cp;
        EXPECT_EQ(a.cpText, "") << cp;
        EXPECT_EQ(a.pointFile, "p.csv");
        EXPECT_TRUE(a.logit);
    }
    // after blank lines and three grids
    const AutorunSettings a = read("\n\n3\na\nb\nc\np.csv\n;\n1\n1\n2\n3\nTRUE\nCp=1.7\nGaussian");
    EXPECT_EQ(a.cpError, "Line 14 of autorun.txt (\"Cp=1.7\") gives no Cp tolerance: write a number such as 1.7.");
}

// A grid count outside 1..30 is refused naming it and its line, before anything runs, whatever the
// lines after it (the lines of a huge count were once counted past the end of the numbers).
TEST_F(Autorun, GridCountOutsideItsRange) {
    const std::string rest = "g.asc\np.csv\n;\n1\n1\n2\n3\nTRUE\n1.7\nExponential\n";
    for (const char* count : {"0", "-1", "31", "9223372036854775807", "-9223372036854775808", "1000 grids"}) {
        SCOPED_TRACE(count);
        for (const std::string& before : {std::string(), std::string("\n \n")}) {
            try {
                read(before + count + "\n" + rest);
                ADD_FAILURE() << "accepted";
            } catch (const rtl::RunError& e) {
                const std::string n = std::string(count).substr(0, std::string(count).find(' '));
                EXPECT_EQ(std::string(e.what()), "Line " + std::to_string(before.empty() ? 1 : 3) + " of autorun.txt gives " + n +
                                                     " grids: write a number of grids within 1..30.");
            }
        }
    }
    std::string thirty = "30\n";
    for (int i = 1; i <= 30; ++i) thirty += "g" + std::to_string(i) + ".asc\n";
    EXPECT_EQ(read(thirty + rest.substr(6)).grids.size(), 30u);
}

TEST_F(Autorun, UnreadableFileOrCount) {
    EXPECT_THROW(readAutorun("autorun.txt"), rtl::RunError);  // not there
    {
        // a pipe: refused at once, not waited on
        ASSERT_TRUE(testsupport::makeFifo("autorun.txt"));
        testsupport::PipeGuard guard("autorun.txt");
        try {
            readAutorun("autorun.txt");
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            EXPECT_EQ(e.message(), std::string(rtl::kNotAFile) + ": autorun.txt");
        }
        EXPECT_FALSE(guard.released()) << "waited for a writer";
        std::remove("autorun.txt");
    }
    try {
        read("two\na.asc\n");
        FAIL() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_STREQ(e.what(), rtl::kInvalidInput);
    }
}

TEST(BatchLagSize, HalfTheShorterSideIn25Lags) {
    const struct {
        int32_t ncols, nrows;
        float cell, lag;
    } cases[] = {{400, 300, 10.0f, 60.0f}, {300, 400, 10.0f, 60.0f}, {200, 150, 25.0f, 75.0f}, {7, 9, 0.5f, 0.07f}};
    for (const auto& c : cases) {
        untmain::AUXGRIDREC g;
        g.NCOLS = c.ncols;
        g.NROWS = c.nrows;
        g.CELLSIZE = c.cell;
        EXPECT_EQ(untmain::batchLagSize(g), c.lag) << c.ncols << 'x' << c.nrows;
    }
}

}  // namespace
