// Runs on one and on many threads give the very same files, log, hand-over and totals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "recorder.h"

using namespace untbk3d;
using kriging_test::NodeCall;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

// The demo points as a GeoEAS file: x, y, clay, and a drill hole that pairs neighbouring rows.
std::string demoData() {
    // The first line of the CSV is its header, which the following getline discards.
    std::ifstream in(KALVENOR_TEST_DATA "/../../examples/demo/points.csv");
    std::string line;
    std::getline(in, line);
    std::ostringstream s;
    // Writes a GeoEAS header: the title, 4 variables, and one name per line.
    s << "demo\r\n4\r\nx\r\ny\r\nclay\r\nhole\r\n";
    int row = 0;
    while (std::getline(in, line)) {
        // Strips a trailing CR so data written with Windows line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        for (char& c : line)
            if (c == ';') c = ' ';
        // row / 2 numbers the holes 0, 0, 1, 1, …, putting each two neighbouring rows in one hole.
        s << line << ' ' << (row++ / 2) << "\r\n";
    }
    return s.str();
}

// Data on a 2-unit lattice with a duplicated location: many equal distances.
std::string lattice() {
    std::ostringstream s;
    s << "lattice\r\n4\r\nx\r\ny\r\nv\r\nhole\r\n";
    // The 21 x 16 points sit at even coordinates. The final two rows share the odd location (20,
    // 15) with different values and holes.
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 16; ++j) s << i * 2 << ' ' << j * 2 << ' ' << ((i * 7 + j * 3) % 11) * 0.25 << ' ' << i << "\r\n";
    s << "20 15 9.5 99\r\n20 15 -3.5 98\r\n";
    return s.str();
}

struct Setting {
    const char* name;
    std::string option, grid, disc, nd, radii, ktype, model, debug = "3";
};

// Setting fills the variable lines. The fixed lines keep the file names data.dat, xvk.dat,
// bk3d-debug.txt and bk3d.out that run writes and reads back.
std::string par(const Setting& s) {
    return "P\r\nSTART\r\ndata.dat  -f\r\n4 1 2 0 3 0\r\n-1e21 1e21\r\n" + s.option + "\r\nxvk.dat  -f\r\n1 2 0 3 0\r\n" +
           s.debug + "\r\nbk3d-debug.txt  -f\r\nbk3d.out  -f\r\n" + s.grid + "\r\n1 0.5 1.0\r\n" + s.disc + "\r\n" +
           s.nd + "\r\n0\r\n" + s.radii + "\r\n0 0 0\r\n" + s.ktype + "\r\n1 0 0 0 0 0 0 0 0\r\n0\r\next.dat  -f\r\n4\r\n" +
           s.model + "\r\n";
}

struct Result {
    Outcome out;
    std::string file, debug, log;
    std::vector<std::string> lines;
    std::vector<NodeCall> nodes;
};

Result run(const Setting& s, const std::string& data, const std::string& jack, int threads) {
    // Each run gets its own fresh folder, so no files from an earlier run can be read back by
    // mistake.
    Workdir wd;
    writeFile("bk3d.par", par(s));
    writeFile("data.dat", data);
    // The jackknife file is written only for cases that name one.
    if (!jack.empty()) writeFile("xvk.dat", jack);
    Recorder h;
    h.threadCount = threads;
    Result r;
    r.out = MAIN(h);
    r.file = readFile("bk3d.out");
    r.debug = readFile("bk3d-debug.txt");
    r.log = readFile("bk3dlog.txt");
    r.lines = h.lines;
    r.nodes = h.nodes;
    return r;
}

void expectSame(const Result& a, const Result& b) {
    EXPECT_EQ(a.out.result, b.out.result);
    EXPECT_EQ(a.out.nodes, b.out.nodes);
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.debug, b.debug);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.lines, b.lines);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t k = 0; k < a.nodes.size(); ++k) {
        EXPECT_EQ(a.nodes[k].col, b.nodes[k].col);
        EXPECT_EQ(a.nodes[k].row, b.nodes[k].row);
        // memcmp compares the float bits, so differences in NaN or in the sign of zero, which
        // EXPECT_EQ on values would miss or misreport, still fail.
        EXPECT_EQ(std::memcmp(&a.nodes[k].est, &b.nodes[k].est, sizeof(float)), 0) << k;
        EXPECT_EQ(std::memcmp(&a.nodes[k].var, &b.nodes[k].var, sizeof(float)), 0) << k;
    }
}

}  // namespace

TEST(KrigingThreads, SameBytesForAnyNumberOfThreads) {
    const std::string demo = demoData(), lat = lattice();
    // 60 by 50 nodes give the 3000 nodes counted in the stop message below.
    const std::string demoGrid = "60 150000 100\r\n50 419000 100";
    struct Case {
        Setting s;
        const std::string* data;
        const std::string* jack;
    } cases[] = {
        {{"demo, blocks", "0", demoGrid, "4 4 1", "4 8", "3000 3000 3000", "1 0", "1 2\r\n1 60 0 0 0\r\n2500 2500 2500"},
         &demo, nullptr},
        {{"demo, drift and debug level 2", "0", demoGrid, "2 2 1", "3 12", "2500 2500 2500", "1 0",
          "1 1\r\n2 60 0 0 0\r\n1500 1500 1500", "2"},
         &demo, nullptr},
        {{"lattice", "0", "45 -1 1.0\r\n35 -1 1.0", "3 3 1", "4 8", "5 5 5", "1 0", "1 0.1\r\n1 0.9 0 0 0\r\n9 9 9"},
         &lat, nullptr},
        {{"lattice, simple kriging", "0", "45 -1 1.0\r\n35 -1 1.0", "1 1 1", "1 6", "3 3 3", "0 1.2",
          "1 0.2\r\n2 0.8 0 0 0\r\n6 6 6"},
         &lat, nullptr},
        {{"demo, cross-validation", "1", demoGrid, "1 1 1", "4 8", "3000 3000 3000", "1 0", "1 2\r\n1 60 0 0 0\r\n2500 2500 2500"},
         &demo, nullptr},
        {{"lattice, jackknife", "2", "45 -1 1.0\r\n35 -1 1.0", "2 2 1", "4 8", "5 5 5", "1 0", "1 0.1\r\n1 0.9 0 0 0\r\n9 9 9"},
         &lat, &lat},
        {{"lattice, indicator cross-validation", "-1\r\n2\r\n0.5 1.5", "45 -1 1.0\r\n35 -1 1.0", "1 1 1", "4 8", "5 5 5",
          "1 0", "1 0.1\r\n1 0.9 0 0 0\r\n9 9 9"},
         &lat, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.name);
        // The single-thread run is the reference that the runs on 2, 3 and 8 threads must
        // reproduce byte for byte.
        const Result one = run(c.s, *c.data, c.jack ? *c.jack : "", 1);
        ASSERT_EQ(one.out.result, RunResult::Finished) << one.out.message;
        // More than 1000 bytes of output shows the run estimated real nodes rather than producing
        // an empty file.
        EXPECT_GT(one.file.size(), 1000u);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            expectSame(one, run(c.s, *c.data, c.jack ? *c.jack : "", threads));
        }
    }
}

// A stop request while many threads estimate ends the run at once with its message; every node
// before it was written and handed over in order.
TEST(KrigingThreads, StopRequestDuringAManyThreadRun) {
    struct Stopper : Recorder {
        // Asks to stop as soon as 777 nodes have been handed over.
        bool stopRequested() override { return nodes.size() == 777; }
    };
    Workdir wd;
    const Setting s{"demo", "0", "60 150000 100\r\n50 419000 100", "4 4 1", "4 8", "3000 3000 3000", "1 0",
                    "1 2\r\n1 60 0 0 0\r\n2500 2500 2500", "0"};
    writeFile("bk3d.par", par(s));
    writeFile("data.dat", demoData());
    Stopper h;
    h.threadCount = 8;
    const Outcome o = MAIN(h);
    EXPECT_EQ(o.result, RunResult::Stopped);
    EXPECT_EQ(o.message, "Kriging stopped on request after 777 of 3000 nodes.");
    EXPECT_EQ(o.nodes, 777);
    ASSERT_EQ(h.nodes.size(), 777u);
    // With 60 columns and columns counted first, 777 = 12 × 60 + 57, so the last node is column 57
    // of row 13. Nodes were therefore handed over in grid order.
    EXPECT_EQ(h.nodes.back().col, 57);
    EXPECT_EQ(h.nodes.back().row, 13);
    EXPECT_EQ(h.tail(2), (std::vector<std::string>{o.message, "Returning to calling program."}));
}
