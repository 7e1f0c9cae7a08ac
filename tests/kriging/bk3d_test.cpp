// Whole engine runs: node order and hand-over, output rows, cross-validation, special nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "recorder.h"

using namespace untbk3d;
using kriging_test::crlf;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

using Lines = std::vector<std::string>;

// A parameter file from named values, in the template's layout.
struct Par {
    // Each field is one parameter line's value; text() appends three blanks, a dash and the
    // comment.
    std::string datafl = "data.dat", jackfl = "xvk.dat", extfl = "extdrift.dat";
    // Columns are drill hole, x, y, z, value and external variable, with 0 for none; the tests
    // below use 4 for a drill hole and a repeated 3 for the value as its own mean.
    std::string columns = "0 1 2 0 3 0", trim = "-1.0e21 1.0e21", jackcols = "1 2 0 3 0";
    std::string option = "0", idbg = "1";
    // Each grid line holds a count, the first node's centre and the spacing: "3 0.5 1.0" puts
    // nodes at 0.5, 1.5 and 2.5.
    std::string gx = "3 0.5 1.0", gy = "2 0.5 1.0", gz = "1 0.5 1.0", disc = "1 1 1", nd = "1 8", noct = "0";
    // ktype 1 is used as ordinary kriging, 0 with a mean as simple kriging, and 2 as a locally
    // varying mean.
    std::string radii = "20 20 20", angles = "0 0 0", ktype = "1 0.0", drift = "0 0 0 0 0 0 0 0 0", itrend = "0";
    // With nst "1 0.0", it "2 1.0 ..." and aa "3 3 3", the tests below expect a covariance of
    // exp(-h) at distance h.
    std::string iextve = "4", nst = "1 0.2", it = "1 0.8 0 0 0", aa = "10 10 10";
    // Holds the count line and the thresholds line, already joined with CRLF.
    std::string indicator;  // lines of the indicator items, when the option is negative

    std::string text() const {
        auto l = [](const std::string& v, const char* comment) { return v + "   -" + comment; };
        Lines p = {"Parameters for BK3D", "*******************", "", "START OF PARAMETERS:",
                   l(datafl, "file with data"), l(columns, "columns"), l(trim, "trimming limits"),
                   l(option, "option")};
        // The indicator lines go straight after the option line, and only when set.
        if (!indicator.empty()) p.push_back(indicator);
        Lines rest = {l(jackfl, "file with jackknife data"), l(jackcols, "columns"), l(idbg, "debugging level"),
                      l("bk3d-debug.txt", "file for debugging output"), l("bk3d.out", "file for kriged output"),
                      l(gx, "nx"), l(gy, "ny"), l(gz, "nz"), l(disc, "discretization"), l(nd, "min, max data"),
                      l(noct, "max per octant"), l(radii, "radii"), l(angles, "angles"), l(ktype, "ktype"),
                      l(drift, "drift"), l(itrend, "trend"), l(extfl, "gridded file with drift/mean"),
                      l(iextve, "column"), l(nst, "nst, nugget"), l(it, "it,cc,ang"), l(aa, "a_hmax")};
        p.insert(p.end(), rest.begin(), rest.end());
        // Lines are joined with crlf, the ending that fileLines splits on.
        return crlf(p);
    }
};

// GEO-EAS layout: a title, the variable count and one name per variable, then one line per row.
// Values are written to 17 digits so doubles read back exactly. Each value is followed by a blank,
// and rows are not checked against nvar.
std::string geoeas(const std::vector<std::vector<double>>& rows, int nvar = 3) {
    Lines l = {"Test data", std::to_string(nvar)};
    for (int i = 0; i < nvar; ++i) l.push_back("v" + std::to_string(i + 1));
    for (const auto& r : rows) {
        std::ostringstream s;
        s.precision(17);
        for (double v : r) s << v << ' ';
        l.push_back(s.str());
    }
    return crlf(l);
}

// Splits on CRLF only: a lone CR or LF stays inside a line, and text after the last CRLF is
// dropped.
Lines fileLines(const std::string& name) {
    Lines out;
    std::string s = readFile(name), cur;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out.push_back(cur);
            cur.clear();
            ++i;
        } else {
            cur += s[i];
        }
    }
    return out;
}

// Data at the corners of the square from (1, 1) to (2, 2), with values 1 to 4, x running fastest.
const std::vector<std::vector<double>> kFour = {{1, 1, 1}, {2, 1, 2}, {1, 2, 3}, {2, 2, 4}};

// The extra files are written last, so one named bk3d.par or data.dat would replace it.
Outcome run(Recorder& h, const Par& p, const std::string& data, std::map<std::string, std::string> extra = {}) {
    writeFile("bk3d.par", p.text());
    writeFile("data.dat", data);
    for (const auto& [n, b] : extra) writeFile(n, b);
    return MAIN(h);
}

}  // namespace

TEST(KrigingLoop, NodeOrderAndOutputRows) {
    Workdir wd;
    Recorder h;
    Par p;
    // With gx "3 1.0 1.0" and gy "2 1.0 1.0", the nodes sit at x 1, 2, 3 and y 1, 2; four of them
    // coincide with data.
    p.gx = "3 1.0 1.0";  // nodes on the data
    p.gy = "2 1.0 1.0";
    Outcome out = run(h, p, geoeas(kFour));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    EXPECT_EQ(out.nodes, 6);
    ASSERT_EQ(h.nodes.size(), 6u);
    // Columns run fastest, then rows.
    const int32_t order[6][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};
    const Lines rows = fileLines("bk3d.out");
    // Three header lines, then one row per node.
    ASSERT_EQ(rows.size(), 3u + 6u);
    // The second header line gives the column count, 2, then nx, ny and nz.
    EXPECT_EQ(rows[1], " 2       3    2    1");
    EXPECT_EQ(rows[2], "Estimate       EstimationVariance");
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(h.nodes[k].col, order[k][0]);
        EXPECT_EQ(h.nodes[k].row, order[k][1]);
        EXPECT_EQ(h.nodes[k].missing, -999.0f);
        // The row written before the hand-over carries the same values.
        double est, var;
        std::istringstream(rows[3 + k]) >> est >> var;
        EXPECT_NEAR(h.nodes[k].est, est, 1e-6 * (1 + std::fabs(est)));
        EXPECT_NEAR(h.nodes[k].var, var, 1e-6 * (1 + std::fabs(var)));
        // Two 14-character fields joined by one blank, as in " -999.00000000  -999.00000000".
        EXPECT_EQ(rows[3 + k].size(), 29u);
    }
    // Point kriging at a datum reproduces it with no variance.
    EXPECT_NEAR(h.nodes[0].est, 1.0f, 1e-6);
    EXPECT_NEAR(h.nodes[0].var, 0.0f, 1e-6);
    EXPECT_NEAR(h.nodes[4].est, 4.0f, 1e-6);
    // With every node estimated, the summary is read as tail(4); a following not-estimated line
    // makes it tail(5).
    EXPECT_EQ(h.tail(4)[0], "Estimated 6 of 6 blocks");
    EXPECT_EQ(h.progressValue, 100);
    ASSERT_GE(h.statuses.size(), 2u);
    EXPECT_EQ(h.statuses[0], "Block-Kriging residuals");
    EXPECT_EQ(h.statuses.back().rfind("Block-Kriging residuals (", 0), 0u);
    EXPECT_EQ(h.statuses.back().substr(h.statuses.back().size() - 17), " hours remaining)");
    // "Block-Kriging residuals (" is 25 characters long, so the time estimate starts right after
    // the parenthesis with no leading blank.
    EXPECT_NE(h.statuses.back()[25], ' ');
}

TEST(KrigingLoop, UnestimatedCornersWithASmallRadius) {
    Workdir wd;
    Recorder h;
    Par p;
    // Nodes run from 0.5 to 4.5, so (3, 3) is at (2.5, 2.5).
    p.gx = "5 0.5 1.0";
    p.gy = "5 0.5 1.0";
    p.radii = "1.5 1.5 1.5";
    p.nd = "1 8";
    // Four data around the centre node (3, 3) at (2.5, 2.5).
    Outcome out = run(h, p, geoeas({{2, 2, 1}, {3, 2, 2}, {2, 3, 3}, {3, 3, 4}}));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    ASSERT_EQ(h.nodes.size(), 25u);
    // Indices 0, 4, 20 and 24 are the four grid corners.
    for (int k : {0, 4, 20, 24}) {
        EXPECT_EQ(h.nodes[k].est, -999.0f) << k;
        EXPECT_EQ(h.nodes[k].var, -999.0f) << k;
    }
    // All four data are about 0.707 away, so their weights are equal: (1 + 2 + 3 + 4) / 4 = 2.5.
    EXPECT_NEAR(h.nodes[12].est, 2.5f, 1e-6);  // symmetric neighbourhood: the mean
    EXPECT_EQ(fileLines("bk3d.out")[3], " -999.00000000  -999.00000000");
    // The outer ring is more than 1.5 from every datum; the four inner corners see one datum each,
    // too few beside the unbiasedness condition of ordinary kriging.
    EXPECT_EQ(std::count_if(h.nodes.begin(), h.nodes.end(), [](const auto& n) { return n.est == -999.0f; }), 20);
    EXPECT_EQ(h.tail(5)[0], "Estimated 5 of 25 blocks");
    EXPECT_EQ(h.tail(5)[1], "  not estimated: 16 with no data within the search, 4 with too few data for the drift terms");
}

// The count that ends the log reaches the caller, each cause with its number. A datum given twice
// makes every system it enters singular: on the 5 x 5 grid with four data around the centre, a
// copy of (2, 2) turns the nodes (1.5, 1.5), (2.5, 1.5), (1.5, 2.5) and (2.5, 2.5) singular; of the
// inner corners only (1.5, 1.5) saw one datum, so three stay with too few for the drift terms.
TEST(KrigingLoop, TheCountReachesTheCaller) {
    const std::vector<std::vector<double>> around = {{2, 2, 1}, {3, 2, 2}, {2, 3, 3}, {3, 3, 4}};
    auto twice = around;
    // A second value at (2, 2) that repeats an existing location.
    twice.push_back({2, 2, 5});
    const struct Case {
        const char* name;
        const char* radii;
        std::vector<std::vector<double>> data;
        int64_t estimated, fewData, fewForDrift, singular;
        std::string why;
    } cases[] = {
        {"every node", "20 20 20", around, 25, 0, 0, 0, ""},
        {"a small radius", "1.5 1.5 1.5", around, 5, 16, 4, 0,
         "16 with no data within the search, 4 with too few data for the drift terms"},
        {"a datum given twice", "1.5 1.5 1.5", twice, 2, 16, 3, 4,
         "16 with no data within the search, 3 with too few data for the drift terms, 4 with a singular kriging "
         "system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir wd;
        Recorder h;
        Par p;
        p.gx = "5 0.5 1.0";
        p.gy = "5 0.5 1.0";
        p.radii = c.radii;
        const Outcome out = run(h, p, geoeas(c.data));
        ASSERT_EQ(out.result, RunResult::Finished) << out.message;
        // worked counts every node visited, estimated or not.
        EXPECT_EQ(out.worked, 25);
        EXPECT_EQ(out.estimated, c.estimated);
        EXPECT_EQ(out.fewData, c.fewData);
        EXPECT_EQ(out.fewForDrift, c.fewForDrift);
        EXPECT_EQ(out.singular, c.singular);
        EXPECT_EQ(out.driftOutside, 0);
        EXPECT_EQ(out.notEstimated, c.why);
        EXPECT_EQ(std::count_if(h.nodes.begin(), h.nodes.end(), [](const auto& n) { return n.est == -999.0f; }),
                  25 - c.estimated);
        // A line naming the causes follows the count only when some node was left out.
        const Lines tail = h.tail(c.why.empty() ? 4 : 5);
        EXPECT_EQ(tail[0], "Estimated " + std::to_string(c.estimated) + " of 25 blocks");
        if (!c.why.empty()) {
            EXPECT_EQ(tail[1], "  not estimated: " + c.why);
        }
    }
}

TEST(KrigingLoop, TooFewDataForTheDriftTermsIsReportedOnce) {
    Workdir wd;
    Recorder h;
    Par p;
    p.gx = "3 1.0 1.0";
    p.gy = "2 1.0 1.0";
    // Node (3, 1) sees (3, 1) at 0 and (3.5, 1) at 0.5; node (3, 2) is 1 away from every datum,
    // which makes the single no-data node.
    p.radii = "0.7 0.7 0.7";  // each node sees at most its own datum, but (3, 1) two
    p.nd = "1 8";
    // At level 0 the debugging file still gets the warning about drift terms, and nothing else.
    p.idbg = "0";
    auto data = kFour;
    data.push_back({3, 1, 5});
    data.push_back({3.5, 1, 6});
    Outcome out = run(h, p, geoeas(data));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    for (int k : {0, 1, 3, 4, 5}) EXPECT_EQ(h.nodes[k].est, -999.0f) << k;
    EXPECT_NE(h.nodes[2].est, -999.0f);
    EXPECT_EQ(h.tail(5)[0], "Estimated 1 of 6 blocks");
    EXPECT_EQ(h.tail(5)[1], "  not estimated: 1 with no data within the search, 4 with too few data for the drift terms");
    // Four nodes hit this case, yet the whole file holds the message once.
    EXPECT_EQ(readFile("bk3d-debug.txt"),
              crlf({" Encountered a location where there were too few data ",
                    " to estimate all of the drift terms but there would be",
                    " enough data for OK or SK.   BK3D currently leaves ", " these locations unestimated.",
                    " This message is only written once - the first time."}));
}

TEST(KrigingLoop, SimpleKrigingWithOneDatum) {
    Workdir wd;
    Recorder h;
    Par p;
    p.gx = "1 1.5 1.0";
    p.gy = "1 1.5 1.0";
    // Simple kriging with a global mean of 2.0.
    p.ktype = "0 2.0";
    p.nd = "1 8";
    p.nst = "1 0.0";
    p.it = "2 1.0 0 0 0";
    p.aa = "3 3 3";
    // One datum at distance 1 from the node: WT = exp(-1), EST = (1 - WT) * 2 + WT * 5.
    Outcome out = run(h, p, geoeas({{1.5, 2.5, 5}}));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    ASSERT_EQ(h.nodes.size(), 1u);
    const double wt = std::exp(-1.0);
    EXPECT_FLOAT_EQ(h.nodes[0].est, static_cast<float>((1 - wt) * 2 + wt * 5));
    // With unit sill, the variance is 1 minus the weight times its covariance: 1 - wt * wt.
    EXPECT_FLOAT_EQ(h.nodes[0].var, static_cast<float>(1 - wt * wt));
}

TEST(KrigingLoop, CrossValidationLeavesEachRowOut) {
    Workdir wd;
    Recorder h;
    Par p;
    // Option 1 leaves each row of the data file out in turn and estimates it from the rest.
    p.option = "1";
    p.nd = "1 8";
    p.trim = "-1.0e21 3.5";  // the fourth value is trimmed: not a datum, its true value -999
    Outcome out = run(h, p, geoeas(kFour));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    // Cross-validation hands no nodes to the host.
    EXPECT_TRUE(h.nodes.empty());
    const Lines rows = fileLines("bk3d.out");
    ASSERT_EQ(rows.size(), 3u + 4u);
    // Seven columns per row.
    EXPECT_EQ(rows[1], " 7");
    std::vector<std::vector<double>> v;
    for (int k = 3; k < 7; ++k) {
        std::istringstream s(rows[k]);
        std::vector<double> r(7);
        for (auto& x : r) s >> x;
        v.push_back(r);
        // Seven 14-character fields with six blanks between them: 104 characters.
        EXPECT_EQ(rows[k].size(), 7u * 14 + 6);
    }
    // Row 1 at (1,1): the other two data (2 and 3) are equally far: their mean.
    EXPECT_NEAR(v[0][4], 2.5, 1e-12);
    // Column 6 is the estimate minus the true value: 2.5 - 1 = 1.5.
    EXPECT_NEAR(v[0][6], 1.5, 1e-12);
    // Row 4 is estimated from the three data, its true value trimmed.
    EXPECT_EQ(v[3][3], -999.0);
    EXPECT_NE(v[3][4], -999.0);
    // With no true value, the error is also -999.
    EXPECT_EQ(v[3][6], -999.0);
    // Statistics: 4 estimates; errors over the three rows with a true value.
    const double e1 = v[0][6], e2 = v[1][6], e3 = v[2][6];
    const Lines tail = h.tail(9);
    EXPECT_EQ(tail[0], "Estimated          4 blocks ");
    EXPECT_EQ(tail[5], "Estimated 4 of 4 rows");
    std::ostringstream mae;
    // Only the 12-character label is checked here; the number after it is checked next.
    EXPECT_EQ(tail[3], "  mean error" + std::string(tail[3].substr(12)));
    // The value is the mean of the absolute errors; the next line holds the mean squared error,
    // both over the three rows with a true value.
    EXPECT_NEAR(std::stod(tail[3].substr(12)), (std::fabs(e1) + std::fabs(e2) + std::fabs(e3)) / 3, 1e-8);
    EXPECT_NEAR(std::stod(tail[4].substr(12)), (e1 * e1 + e2 * e2 + e3 * e3) / 3, 1e-8);
}

TEST(KrigingLoop, CrossValidationSkipsTheSameDrillHole) {
    Workdir wd;
    Recorder h;
    Par p;
    p.option = "1";
    // Column 4 carries the drill hole.
    p.columns = "4 1 2 0 3 0";
    p.nd = "1 8";
    // Rows 1 and 2 share drill hole 7: row 1 is estimated from rows 3 and 4 only.
    Outcome out = run(h, p, geoeas({{1, 1, 1, 7}, {1, 1.1, 100, 7}, {1, 2, 3, 8}, {1, 3, 3, 9}}, 4));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    std::istringstream s(fileLines("bk3d.out")[3]);
    std::vector<double> r(7);
    for (auto& x : r) s >> x;
    // Rows 3 and 4 both hold 3, so any weights that sum to one give 3, whatever the distances.
    EXPECT_NEAR(r[4], 3.0, 1e-12);
}

TEST(KrigingLoop, IndicatorCrossValidationWritesDistributions) {
    Workdir wd;
    Recorder h;
    Par p;
    p.option = "-1";
    // Two thresholds, 1.5 and 3.5.
    p.indicator = "2\r\n1.5 3.5";
    p.nd = "1 8";
    Outcome out = run(h, p, geoeas(kFour));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    const Lines rows = fileLines("bk3d.out");
    // Five header lines: the title, the count 3 and three names, then four rows.
    ASSERT_EQ(rows.size(), 5u + 4u);
    // Row 1: data 2, 3 (equal weights) and 4: cdf at 1.5 is 0, at 3.5 covers 2 and 3.
    std::istringstream s(rows[5]);
    double c1, c2, t;
    s >> c1 >> c2 >> t;
    EXPECT_NEAR(c1, 0.0, 1e-4);
    EXPECT_GT(c2, 0.5);
    EXPECT_EQ(t, 1.0);
    // Three 8-character fields with two blanks between them.
    EXPECT_EQ(rows[5].size(), 3u * 8 + 2);
}

TEST(KrigingLoop, DebugFileAtLevelThree) {
    Workdir wd;
    Recorder h;
    Par p;
    p.gx = "1 1.0 1.0";
    p.gy = "1 1.0 1.0";
    p.idbg = "3";
    p.nd = "1 8";
    p.nst = "1 0.0";
    p.it = "2 1.0 0 0 0";
    p.aa = "3 3 3";
    // Data 1 and 1.5 away: covariances e^-1, e^-1.5 with the node, e^-2.5 between them.
    Outcome out = run(h, p, geoeas({{1, 2, 1}, {1, -0.5, 3}}));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    const double c1 = std::exp(-1.0), c2 = std::exp(-1.5), c12 = std::exp(-2.5);
    // Ordinary kriging of two data: w1 = (1 - c12 + c1 - c2) / (2 - 2 c12), w2 = 1 - w1.
    const double w1 = (1 - c12 + c1 - c2) / (2 - 2 * c12), w2 = 1 - w1;
    // From the first kriging equation, w1 + w2 * c12 + mu = c1.
    const double mu = c1 - w1 - w2 * c12;
    // The variance is the sill, 1, minus each weight times its covariance with the node, minus the
    // Lagrange multiplier.
    const double est = w1 * 1 + w2 * 3, var = 1 - w1 * c1 - w2 * c2 - mu;
    const Lines d = fileLines("bk3d-debug.txt");
    // Nineteen lines: the block covariance, the system, the block and its weights, then the
    // closing statistics.
    ASSERT_EQ(d.size(), 19u);
    EXPECT_EQ(d[0], "");
    // One discretisation point and no nugget give the full sill, 1.
    EXPECT_EQ(d[1], "Block Covariance:  1.0E+000");
    EXPECT_EQ(d[2], "");
    EXPECT_EQ(d[3], "Estimating node index : 1 1 1");
    auto f74 = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%7.4f", v);
        return std::string(b);
    };
    // Each row holds the right-hand side and then the matrix row; the final 1 is the unbiasedness
    // column.
    EXPECT_EQ(d[4], "    r( 1) =" + f74(c1) + "  a= " + f74(1) + " " + f74(c12) + " " + f74(1) + " ");
    EXPECT_EQ(d[5], "    r( 2) =" + f74(c2) + "  a= " + f74(c12) + " " + f74(1) + " " + f74(1) + " ");
    // The constraint row: ones under both data, 0 under itself, and a right-hand side of 1.
    EXPECT_EQ(d[6], "    r( 3) =" + f74(1) + "  a= " + f74(1) + " " + f74(1) + " " + f74(0) + " ");
    EXPECT_EQ(d[7], "       ");
    // gz "1 0.5 1.0" puts the single level at z 0.5.
    EXPECT_EQ(d[8], "BLOCK: 1 1 1 at  1.0000000000000000E+000  1.0000000000000000E+000  5.0000000000000000E-001");
    EXPECT_EQ(d[9], "       ");
    ASSERT_EQ(d[10].substr(0, 13), "  Lagrange : ");
    EXPECT_NEAR(std::stod(d[10].substr(13)), mu, 1e-12);
    EXPECT_EQ(d[11], "  BLOCK EST: x,y,z,vr,wt ");
    auto f123 = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%12.3f", v);
        return std::string(b);
    };
    EXPECT_EQ(d[12], f123(1) + f123(2) + f123(0.5) + f123(1) + f123(w1));
    EXPECT_EQ(d[13], f123(1) + f123(-0.5) + f123(0.5) + f123(3) + f123(w2));
    ASSERT_EQ(d[14].substr(0, 22), "  estimate, variance  ");
    std::istringstream ev(d[14].substr(22));
    double e, v;
    ev >> e >> v;
    EXPECT_NEAR(e, est, 1e-12);
    EXPECT_NEAR(v, var, 1e-12);
    EXPECT_EQ(d[15], "");
    EXPECT_EQ(d[16], "Estimated          1 blocks ");
    EXPECT_NEAR(std::stod(d[17].substr(12)), est, 1e-8);
    EXPECT_EQ(d[17].size(), 26u);
    // A single estimate has a variance of zero.
    EXPECT_EQ(d[18], "  variance      0.00000000");
}

TEST(KrigingLoop, NoDataWithNdminZeroIsUnestimated) {
    Workdir wd;
    Recorder h;
    Par p;
    // Nodes at x 10, 20 and 30 with radius 3, so only the first one is within reach of the datum
    // at (10, 0.5).
    p.gx = "3 10.0 10.0";
    p.gy = "1 0.5 1.0";
    p.nd = "0 8";
    p.ktype = "0 0.0";
    p.radii = "3 3 3";
    // Only the first node has a datum; the later ones would reuse it without the guard.
    Outcome out = run(h, p, geoeas({{10, 0.5, 7}}));
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    ASSERT_EQ(h.nodes.size(), 3u);
    EXPECT_NE(h.nodes[0].est, -999.0f);
    EXPECT_EQ(h.nodes[1].est, -999.0f);
    EXPECT_EQ(h.nodes[2].est, -999.0f);
}

TEST(KrigingLoop, DebugFileByLevel) {
    // Two data, one node, one solved system (as in DebugFileAtLevelThree); lines counted by kind.
    struct Case {
        const char* level;
        const char* ktype;
        size_t blockCov, system, singular, block, lagrange, stats;
    } cases[] = {
        {"0", "1 0.0", 0, 0, 0, 0, 0, 0},
        {"1", "1 0.0", 0, 0, 0, 0, 0, 1},
        {"2", "1 0.0", 1, 0, 0, 1, 1, 1},
        {"2", "0 2.0", 1, 0, 0, 1, 0, 1},  // simple kriging: no Lagrange line
        {"2", "2 2.0", 1, 0, 0, 1, 0, 1},  // locally varying mean: no Lagrange line
        {"3", "1 0.0", 1, 1, 0, 1, 1, 1},
        {"4", "1 0.0", 1, 0, 0, 1, 1, 1},  // the system lines belong to level 3 only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("level ") + c.level + ", ktype " + c.ktype);
        Workdir wd;
        Recorder h;
        Par p;
        p.gx = "1 1.0 1.0";
        p.gy = "1 1.0 1.0";
        p.idbg = c.level;
        p.ktype = c.ktype;
        // The sixth column is 3, the value column itself.
        p.columns = "0 1 2 0 3 3";  // the value doubles as the locally varying mean
        p.nd = "1 8";
        p.nst = "1 0.0";
        p.it = "2 1.0 0 0 0";
        p.aa = "3 3 3";
        p.iextve = "1";
        // One drift value, 2.0, for the single node.
        Outcome out = run(h, p, geoeas({{1, 2, 1}, {1, -0.5, 3}}), {{"extdrift.dat", crlf({"mean", "1", "m", "2.0"})}});
        ASSERT_EQ(out.result, RunResult::Finished) << out.message;
        size_t blockCov = 0, system = 0, singular = 0, block = 0, lagrange = 0, stats = 0;
        for (const auto& l : fileLines("bk3d-debug.txt")) {
            blockCov += l.rfind("Block Covariance: ", 0) == 0;
            system += l.rfind("Estimating node index : ", 0) == 0;
            singular += l.rfind(" Singular Matrix ", 0) == 0;
            block += l.rfind("BLOCK: ", 0) == 0;
            lagrange += l.rfind("  Lagrange : ", 0) == 0;
            stats += l.rfind("Estimated   ", 0) == 0;
        }
        EXPECT_EQ(blockCov, c.blockCov);
        EXPECT_EQ(system, c.system);
        EXPECT_EQ(singular, c.singular);
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(lagrange, c.lagrange);
        EXPECT_EQ(stats, c.stats);
        // Level 0 leaves the debugging file empty.
        if (std::string(c.level) == "0") {
            EXPECT_EQ(readFile("bk3d-debug.txt"), "");
        }
        EXPECT_EQ(h.nodes.size(), 1u);
    }
}

TEST(KrigingLoop, ExternalDriftValueAtTheTrimmingLimits) {
    Workdir wd;
    Recorder h;
    Par p;
    p.gx = "3 1.0 1.0";
    p.gy = "1 1.0 1.0";
    p.ktype = "2 0.0";
    p.columns = "0 1 2 0 3 3";
    p.iextve = "1";
    p.nd = "1 8";
    p.idbg = "0";
    // The upper limit itself is outside the limits, the lower one inside.
    Outcome out = run(h, p, geoeas(kFour),
                      {{"extdrift.dat", crlf({"mean", "1", "m", "2.0", "1.0e21", "-1.0e21"})}});
    ASSERT_EQ(out.result, RunResult::Finished) << out.message;
    ASSERT_EQ(h.nodes.size(), 3u);
    EXPECT_NE(h.nodes[0].est, -999.0f);
    EXPECT_EQ(h.nodes[1].est, -999.0f);
    EXPECT_EQ(h.nodes[1].var, -999.0f);
    EXPECT_NE(h.nodes[2].est, -999.0f);
    // rows[4] is the second node, the one whose drift value is at the upper limit.
    EXPECT_EQ(fileLines("bk3d.out")[4], " -999.00000000  -999.00000000");
}

// A run that estimates nothing has no result: it stops with the reason, after every node was
// handed over as unestimated, and the previous output and debugging files stay.
TEST(KrigingLoop, ARunThatEstimatesNothingStops) {
    struct Case {
        const char* name;
        std::function<void(Par&)> edit;
        std::string drift;  // the gridded drift file, when one is used
        std::string message;
    } cases[] = {
        // Every datum on one level: the z drift column repeats the unbiasedness column.
        {"DriftTermZUnderOrdinaryKriging", [](Par& p) { p.drift = "0 0 1 0 0 0 0 0 0"; }, "",
         "ERROR BK3D: none of the 6 blocks was estimated: 6 with a singular kriging system"},
        // Without a nugget, a range beyond every distance makes all covariances alike.
        {"HugeRangeWithoutNugget", [](Par& p) { p.nst = "1 0.0"; p.it = "2 1.0 0 0 0"; p.aa = "1e38 1e38 1e38"; }, "",
         "ERROR BK3D: none of the 6 blocks was estimated: 6 with a singular kriging system"},
        {"NoDataWithinTheSearch", [](Par& p) { p.radii = "0.1 0.1 0.1"; p.gx = "3 10.5 1.0"; }, "",
         "ERROR BK3D: none of the 6 blocks was estimated: 6 with no data within the search"},
        {"FewerThanNdmin", [](Par& p) { p.nd = "5 8"; }, "",
         "ERROR BK3D: none of the 6 blocks was estimated: 6 with fewer than 5 data (ndmin) within the search"},
        {"TooFewDataForTheDrift", [](Par& p) { p.radii = "0.3 0.3 0.3"; p.gx = "2 1.0 1.0"; p.gy = "2 1.0 1.0"; }, "",
         "ERROR BK3D: none of the 4 blocks was estimated: 4 with too few data for the drift terms"},
        {"DriftValuesOutsideTheLimits",
         [](Par& p) {
             p.ktype = "2 0.0";
             p.columns = "0 1 2 0 3 3";
             p.iextve = "1";
         },
         crlf({"mean", "1", "m", "1e21", "1e21", "1e21", "1e21", "1e21", "1e21"}),
         "ERROR BK3D: none of the 6 blocks was estimated: 6 with the external drift value outside the trimming "
         "limits"},
        {"CrossValidationWithFewerThanNdmin", [](Par& p) { p.option = "1"; p.nd = "4 8"; }, "",
         "ERROR BK3D: none of the 4 rows was estimated: 4 with fewer than 4 data (ndmin) within the search"},
        {"JackknifeFileWithoutRows", [](Par& p) { p.option = "2"; }, "",
         "ERROR BK3D: xvk.dat holds no rows to estimate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir wd;
        // These files are written first, so the checks below show that a stopped run leaves them
        // as they were.
        writeFile("bk3d.out", "previous output");
        writeFile("bk3d-debug.txt", "previous debugging");
        Recorder h;
        Par p;
        c.edit(p);
        // A jackknife file with a header and no rows; only option 2 reads it.
        std::map<std::string, std::string> extra = {{"xvk.dat", crlf({"jk", "3", "x", "y", "v"})}};
        if (!c.drift.empty()) extra["extdrift.dat"] = c.drift;
        const Outcome out = run(h, p, geoeas(kFour), extra);
        EXPECT_EQ(out.result, RunResult::Stopped);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(h.tail(2), (Lines{c.message, "Returning to calling program."}));
        // Even when the run stops, every visited node was handed to the host, and the count
        // matches.
        EXPECT_EQ(static_cast<int64_t>(h.nodes.size()), out.nodes);
        for (const auto& n : h.nodes) EXPECT_EQ(n.est, -999.0f);
        EXPECT_EQ(readFile("bk3d.out"), "previous output");
        EXPECT_EQ(readFile("bk3d-debug.txt"), "previous debugging");
    }
}
