// Estimates and variances against gstat (R) with the same model and neighbourhood; the reference
// values and the script that makes them are in tests/data/kriging/gstat.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "recorder.h"

using namespace untbk3d;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

// The reference files come from the folder named by the build's test-data macro.
const std::string kDir = KALVENOR_TEST_DATA "/kriging/gstat/";

// The first line is taken as a header and skipped; every other line must be numbers separated by
// commas, since std::stod throws on a cell that is not one.
std::vector<std::vector<double>> readCsv(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);  // header
    std::vector<std::vector<double>> rows;
    while (std::getline(f, line)) {
        std::vector<double> r;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) r.push_back(std::stod(cell));
        rows.push_back(r);
    }
    return rows;
}

// Skips the first headerLines lines of bk3d.out and splits each remaining line on whitespace into
// numbers; a blank line becomes an empty row.
std::vector<std::vector<double>> outputRows(size_t headerLines) {
    std::stringstream s(readFile("bk3d.out"));
    std::string line;
    for (size_t i = 0; i < headerLines; ++i) std::getline(s, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(s, line)) {
        std::stringstream ls(line);
        std::vector<double> r;
        double v;
        while (ls >> v) r.push_back(v);
        rows.push_back(r);
    }
    return rows;
}

// The grid of the references: 10 x 8 nodes from (1, 1), spacing 2.
const std::string kGrid = "10 1.0 2.0\r\n8 1.0 2.0\r\n";

// The radius is repeated for all three search directions and the search angles are 0 0 0. Option
// "0" gives a grid run, and "1" gives the cross-validation run below.
std::string par(const std::string& option, const std::string& disc, const std::string& nd, const std::string& radius,
                const std::string& ktype, const std::string& nst, const std::string& it, const std::string& aa,
                const std::string& grid = kGrid) {
    const std::string r = radius + " " + radius + " " + radius;
    return "Parameters for BK3D\r\nSTART OF PARAMETERS:\r\n"
           "data.dat  -file with data\r\n0 1 2 0 3 0\r\n-1.0e21 1.0e21\r\n" + option + "\r\n"
           "data.dat  -file with jackknife data\r\n1 2 0 3 0\r\n0\r\nbk3d-debug.txt\r\nbk3d.out\r\n" +
           grid + "1 0.5 1.0\r\n" + disc + "\r\n" + nd + "\r\n0\r\n" + r + "\r\n0 0 0\r\n" +
           ktype + "\r\n0 0 0 0 0 0 0 0 0\r\n0\r\nextdrift.dat\r\n4\r\n" + nst + "\r\n" + it + "\r\n" + aa + "\r\n";
}

// The name also picks the reference file, name.csv. The defaults are the metre-unit data and grid.
struct GridCase {
    const char* name;
    std::string disc, nd, radius, ktype, nst, it, aa;
    std::string data = "points.dat", grid = kGrid;
    double x0 = 1.0, dx = 2.0;  // the grid's first node and spacing
};

// The output has 3 header lines before the node rows. Reference columns are x, y, estimate and
// variance, and output columns are estimate and variance, both checked to 1e-6.
void compareGrid(const GridCase& c) {
    SCOPED_TRACE(c.name);
    Workdir wd;
    writeFile("data.dat", readFile(kDir + c.data));
    writeFile("bk3d.par", par("0", c.disc, c.nd, c.radius, c.ktype, c.nst, c.it, c.aa, c.grid));
    Recorder h;
    Outcome out = MAIN(h);
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    const auto ref = readCsv(kDir + c.name + ".csv");
    const auto got = outputRows(3);
    ASSERT_EQ(got.size(), ref.size());
    // 80 nodes is the 10 x 8 reference grid.
    ASSERT_EQ(ref.size(), 80u);
    for (size_t k = 0; k < ref.size(); ++k) {
        // Node order: x fastest, then y, as in the reference.
        EXPECT_EQ(h.nodes[k].col, static_cast<int32_t>(k % 10) + 1);
        // For example, k = 13 is column 4, row 2: x = 1 + 2 * 3 = 7 and y = 1 + 2 * 1 = 3.
        EXPECT_NEAR(ref[k][0], c.x0 + c.dx * static_cast<double>(k % 10), 1e-12);
        EXPECT_NEAR(ref[k][1], c.x0 + c.dx * static_cast<double>(k / 10), 1e-12);
        EXPECT_NEAR(got[k][0], ref[k][2], 1e-6) << "node " << k;
        EXPECT_NEAR(got[k][1], ref[k][3], 1e-6) << "node " << k;
    }
}

}  // namespace

// Engine ranges are gstat's times 3 (exponential) and times sqrt(3) (Gaussian).
TEST(KrigingAgainstGstat, OrdinaryPointKrigingExponential) {
    // Range 6 here stands for gstat's exponential range of 2, and "1 1 1" is a single
    // discretisation point, so this is point kriging.
    compareGrid({"ok_point_exp", "1 1 1", "4 8", "5", "1 0", "1 0.2", "2 0.8 0 0 0", "6 6 6"});
}

TEST(KrigingAgainstGstat, OrdinaryBlockKrigingSpherical) {
    // A 4 x 4 x 1 discretisation makes this block kriging, with a spherical range of 7 and no
    // nugget.
    compareGrid({"ok_block_sph", "4 4 1", "4 12", "6", "1 0", "1 0.0", "1 1.0 0 0 0", "7 7 7"});
}

TEST(KrigingAgainstGstat, OrdinaryBlockKrigingWithNugget) {
    compareGrid({"ok_block_exp", "3 3 1", "4 8", "6", "1 0", "1 0.2", "2 0.8 0 0 0", "6 6 6"});
}

TEST(KrigingAgainstGstat, SimplePointKrigingGaussian) {
    compareGrid({"sk_point_gau", "1 1 1", "1 6", "4.5", "0 0.5", "1 0.1", "3 0.9 0 0 0", "5 5 5"});
}

// A power structure with a nugget: the nugget counts at every distance above 0.
TEST(KrigingAgainstGstat, OrdinaryKrigingPowerModelWithNugget) {
    compareGrid({"ok_point_pow", "1 1 1", "4 8", "5", "1 0", "1 0.2", "4 0.5 0 0 0", "1.5 1.5 1.5"});
    compareGrid({"ok_block_pow", "3 3 1", "4 8", "6", "1 0", "1 0.2", "4 0.5 0 0 0", "1.5 1.5 1.5"});
}

// The same points, grid and model in units of 1/240 (a 1/120-degree grid): data a fraction of a
// cell from a node or a discretisation point stay distinct points.
TEST(KrigingAgainstGstat, CoordinatesInSmallUnits) {
    // The grid's origin and spacing are 1/240 and 1/120, written to 17 digits so that they match
    // x0 and dx below.
    const std::string grid = "10 0.0041666666666666667 0.0083333333333333333\r\n"
                             "8 0.0041666666666666667 0.0083333333333333333\r\n";
    const double x0 = 1.0 / 240, dx = 1.0 / 120;
    // The radius 0.0208333 is 5/240 and the ranges 0.025 are 6/240, the metre-unit case scaled
    // down.
    compareGrid({"ok_point_exp_deg", "1 1 1", "4 8", "0.020833333333333333", "1 0", "1 0.2", "2 0.8 0 0 0",
                 "0.025 0.025 0.025", "points_deg.dat", grid, x0, dx});
    compareGrid({"ok_block_exp_deg", "3 3 1", "4 8", "0.025", "1 0", "1 0.2", "2 0.8 0 0 0", "0.025 0.025 0.025",
                 "points_deg.dat", grid, x0, dx});
}

// Each datum is estimated from the others with the same exponential model as the point grid case.
TEST(KrigingAgainstGstat, LeaveOneOutCrossValidation) {
    Workdir wd;
    writeFile("data.dat", readFile(kDir + "points.dat"));
    writeFile("bk3d.par", par("1", "1 1 1", "4 8", "5", "1 0", "1 0.2", "2 0.8 0 0 0", "6 6 6"));
    Recorder h;
    Outcome out = MAIN(h);
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    const auto ref = readCsv(kDir + "cv_ok_exp.csv");
    const auto got = outputRows(3);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t k = 0; k < ref.size(); ++k) {
        EXPECT_NEAR(got[k][0], ref[k][0], 1e-8);
        EXPECT_NEAR(got[k][1], ref[k][1], 1e-8);
        // Output column 2 is not compared: output columns 3, 4 and 5 line up with reference
        // columns 2, 3 and 4.
        EXPECT_NEAR(got[k][3], ref[k][2], 1e-8);
        EXPECT_NEAR(got[k][4], ref[k][3], 1e-6) << "row " << k;
        EXPECT_NEAR(got[k][5], ref[k][4], 1e-6) << "row " << k;
    }
}
