// The grid search's fast path must give the very bytes of the full sort.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "kriging/routines.h"
#include "recorder.h"

using namespace untbk3d;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

// One search and model configuration; each string is pasted as is into its line of the parameter
// file, so it must hold the numbers that line expects, separated by spaces, with "\r\n" between
// the model's lines.
struct Setting {
    const char* name;
    std::string nd, radii, angles, disc, model;  // model: "nst c0\r\nit cc a1 a2 a3\r\naa a2 a3"
};

// Every setting shares a 40 x 30 x 1 grid, which is why each run must report exactly 1200 nodes;
// only the discretisation, data counts, radii, search angles and model change between settings.
std::string par(const Setting& s) {
    return "P\r\nSTART\r\ndata.dat  -f\r\n0 1 2 0 3 0\r\n-1e21 1e21\r\n0\r\nx.dat  -f\r\n1 2 0 3 0\r\n2\r\n"
           "bk3d-debug.txt  -f\r\nbk3d.out  -f\r\n40 0.5 1.0\r\n30 0.5 1.0\r\n1 0.5 1.0\r\n" +
           s.disc + "\r\n" + s.nd + "\r\n0\r\n" + s.radii + "\r\n" + s.angles + "\r\n1 0\r\n0 0 0 0 0 0 0 0 0\r\n0\r\n"
           "ext.dat  -f\r\n4\r\n" + s.model + "\r\n";
}

// A regular 21 x 16 lattice of spacing 2, with values from a fixed pattern, plus two data at the
// same location (20, 15) so that ties in distance and coincident data go through both searches.
std::string lattice() {
    std::ostringstream s;
    s << "lattice\r\n3\r\nx\r\ny\r\nv\r\n";
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 16; ++j) s << i * 2 << ' ' << j * 2 << ' ' << ((i * 7 + j * 3) % 11) * 0.25 << "\r\n";
    s << "20 15 9.5\r\n20 15 -3.5\r\n";  // a duplicated location
    return s.str();
}

// The fixed seed 99 gives both runs of a setting the same 500 points, and 17 significant digits
// let each coordinate read back as the same double.
std::string scattered() {
    std::mt19937 gen(99);
    std::uniform_real_distribution<double> u(-3, 43), v(-2, 1);
    std::ostringstream s;
    s.precision(17);
    s << "scattered\r\n3\r\nx\r\ny\r\nv\r\n";
    for (int i = 0; i < 500; ++i) s << u(gen) << ' ' << u(gen) * 0.75 << ' ' << v(gen) << "\r\n";
    return s.str();
}

struct Result {
    std::string out, debug;
    std::vector<kriging_test::NodeCall> nodes;
};

// Each run gets its own working folder. The exact search is switched back off after MAIN so that a
// failed run cannot leave the full sort on for the next one.
Result runOnce(const Setting& s, const std::string& data, bool exact) {
    Workdir wd;
    writeFile("bk3d.par", par(s));
    writeFile("data.dat", data);
    useExactSearch(exact);
    Recorder h;
    Outcome o = MAIN(h);
    useExactSearch(false);
    EXPECT_EQ(o.result, RunResult::Finished) << o.message;
    return {readFile("bk3d.out"), readFile("bk3d-debug.txt"), h.nodes};
}

}  // namespace

// Both data sets go through every setting, and the outputs, debugging text and recorded estimates
// and variances must be identical, not merely close.
TEST(KrigingFastSearch, SameBytesAsTheFullSort) {
    const Setting settings[] = {
        {"few data, wide radius", "4 8", "100 100 100", "0 0 0", "1 1 1", "1 0.2\r\n2 0.8 0 0 0\r\n12 12 12"},
        {"blocks", "4 8", "100 100 100", "0 0 0", "3 3 1", "1 0.1\r\n1 0.9 0 0 0\r\n9 9 9"},
        {"more data", "1 16", "7 7 7", "0 0 0", "2 2 1", "1 0.0\r\n3 1.0 0 0 0\r\n6 6 6"},
        {"rotated anisotropic search", "2 12", "9 4 4", "30 0 0", "1 1 1", "1 0.2\r\n2 0.8 30 0 0\r\n9 4 4"},
        {"small radius with unestimated nodes", "3 6", "2.5 2.5 2.5", "0 0 0", "1 1 1", "1 0.2\r\n2 0.8 0 0 0\r\n5 5 5"},
    };
    for (const auto* data : {"lattice", "scattered"}) {
        const std::string d = std::string(data) == "lattice" ? lattice() : scattered();
        for (const auto& s : settings) {
            SCOPED_TRACE(std::string(data) + ": " + s.name);
            const Result exact = runOnce(s, d, true);
            const Result fast = runOnce(s, d, false);
            EXPECT_EQ(fast.out, exact.out);
            EXPECT_EQ(fast.debug, exact.debug);
            // Asserting the counts first keeps the loop below from indexing past a short node
            // list.
            ASSERT_EQ(fast.nodes.size(), 1200u);
            ASSERT_EQ(exact.nodes.size(), 1200u);
            for (size_t k = 0; k < 1200; ++k) {
                EXPECT_EQ(fast.nodes[k].est, exact.nodes[k].est);
                EXPECT_EQ(fast.nodes[k].var, exact.nodes[k].var);
            }
        }
    }
}
