// A run up to the end of its set-up: parameter file, template, data files, messages and log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <sys/stat.h>

#include "kriging/routines.h"
#include "recorder.h"

using namespace untbk3d;
using kriging_test::crlf;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

using Lines = std::vector<std::string>;

// Ordinary kriging of a 3 x 2 grid from "data.dat"; line indices below are 0-based.
const Lines kBase = {
    "                  Parameters for BK3D",
    "                  *******************",
    "",
    "START OF PARAMETERS:",
    "data.dat                         -file with data",                           // 4
    "0  1  2  0  3  0                 -   columns for DH,X,Y,Z,var,sec var",      // 5
    "-1.0e21   1.0e21                 -   trimming limits",                       // 6
    "0                                -option: 0=grid, 1=cross, 2=jackknife",     // 7
    "xvk.dat                          -file with jackknife data",                 // 8
    "1   2   0    3    0              -   columns for X,Y,Z,vr and sec var",      // 9
    "1                                -debugging level: 0,1,2,3",                 // 10
    "bk3d-debug.txt                   -file for debugging output",                // 11
    "bk3d.out                         -file for kriged output",                   // 12
    "3    0.5    1.0                  -nx,xmn,xsiz",                              // 13
    "2    0.5    1.0                  -ny,ymn,ysiz",                              // 14
    "1    0.5    1.0                  -nz,zmn,zsiz",                              // 15
    "1    1      1                    -x,y and z block discretization",           // 16
    "4    8                           -min, max data for kriging",                // 17
    "0                                -max per octant (0-> not used)",            // 18
    "20.0  20.0  20.0                 -maximum search radii",                     // 19
    " 0.0   0.0   0.0                 -angles for search ellipsoid",              // 20
    "1     0.0                        -0=SK,1=OK,2=non-st SK,3=exdrift",          // 21
    "0 0 0 0 0 0 0 0 0                -drift: x,y,z,xx,yy,zz,xy,xz,zy",           // 22
    "0                                -0, variable; 1, estimate trend",           // 23
    "extdrift.dat                     -gridded file with drift/mean",             // 24
    "4                                -  column number in gridded file",          // 25
    "1    0.2                         -nst, nugget effect",                       // 26
    "1    0.8  0.0   0.0   0.0        -it,cc,ang1,ang2,ang3",                     // 27
    "         10.0  10.0  10.0        -a_hmax, a_hmin, a_vert",                   // 28
};

const Lines kData = {"Test data", "3", "x", "y", "value", "1.0 1.0 1.0", "2.0 1.0 2.0", "1.0 2.0 3.0",
                     "2.0 2.0 4.0"};

// With an external-drift column (4) that equals the value.
const Lines kData4 = {"Test data", "4", "x", "y", "value", "drift", "1.0 1.0 1.0 1.0", "2.0 1.0 2.0 2.0",
                      "1.0 2.0 3.0 3.0", "2.0 2.0 4.0 4.0"};

// A name cut from its line: the name and blanks up to the line's length.
std::string cut(const std::string& name, size_t lineLength) { return name + std::string(lineLength - name.size(), ' '); }

const std::string kReturn = "Returning to calling program.";

// A refusal of bk3d.par: the file, the line and the text.
std::string parError(int line, const std::string& text) {
    return "ERROR in parameter file bk3d.par, line " + std::to_string(line) + ": " + text;
}

struct EngineRun {
    Recorder host;
    Outcome out;
};

// Extra entries named "!dir NAME" make a folder (holding one file), "!link NAME" a symbolic link to
// the entry's text, "!fifo NAME" a FIFO.
void writeSetup(const Lines& par, const Lines& data, const std::map<std::string, std::string>& extra = {}) {
    writeFile("bk3d.par", crlf(par));
    writeFile("data.dat", crlf(data));
    for (const auto& [name, bytes] : extra) {
        if (name.rfind("!dir ", 0) == 0) {
            std::filesystem::remove(name.substr(5));
            std::filesystem::create_directories(name.substr(5));
            writeFile(name.substr(5) + "/inside.txt", "x");
        } else if (name.rfind("!link ", 0) == 0) {
            std::filesystem::create_symlink(bytes, name.substr(6));
        } else if (name.rfind("!fifo ", 0) == 0) {
            std::filesystem::remove(name.substr(6));
            ASSERT_EQ(::mkfifo(name.substr(6).c_str(), 0600), 0);
        } else {
            writeFile(name, bytes);
        }
    }
}

void runIn(EngineRun& r) { r.out = MAIN(r.host); }

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool logHas(const Recorder& h, const std::string& line) {
    return std::find(h.lines.begin(), h.lines.end(), line) != h.lines.end();
}

Lines with(Lines l, std::initializer_list<std::pair<int, std::string>> edits) {
    for (const auto& [i, s] : edits) l[static_cast<size_t>(i)] = s;
    return l;
}

}  // namespace

// MAKEPAR writes the blank template as bk3d.par in the working directory, and it must match the
// stored template file byte for byte.
TEST(KrigingSetup, TemplateIsByteForByte) {
    Workdir wd;
    MAKEPAR();
    EXPECT_EQ(readFile("bk3d.par"), readFile(KALVENOR_TEST_DATA "/kriging/template-bk3d.par"));
}

// bk3d.par is a symbolic link to a path that does not exist, so no parameter file is found. The
// run must stop with its own message rather than write the template through the link, which would
// create outside/made.par. The link itself must be left in place.
TEST(KrigingSetup, NoTemplateThroughADanglingLink) {
    Workdir wd;
    std::filesystem::create_directory("outside");
    std::filesystem::create_symlink("outside/made.par", "bk3d.par");
    EngineRun run;
    runIn(run);
    EXPECT_EQ(run.out.result, RunResult::Stopped);
    EXPECT_TRUE(logHas(run.host, "ERROR - the parameter file bk3d.par is a symbolic link to nothing, not a file"));
    EXPECT_FALSE(std::filesystem::exists("outside/made.par"));
    EXPECT_TRUE(std::filesystem::is_symlink("bk3d.par"));
}

// With no bk3d.par, the first run writes the template and stops after the fixed lines of messages.
// Nothing reaches the recorder's nodes, and only one status is set.
TEST(KrigingSetup, MissingParameterFileTwoRuns) {
    Workdir wd;
    EngineRun first;
    runIn(first);
    EXPECT_EQ(first.out.result, RunResult::Stopped);
    EXPECT_EQ(first.host.lines, (Lines{"", " BK3D Version: 3.0", "ERROR - the parameter file does not exist,",
                                       "        check for the file and try again  ", "",
                                       "        creating a blank parameter file", "", kReturn}));
    EXPECT_EQ(readFile("bk3d.par"), readFile(KALVENOR_TEST_DATA "/kriging/template-bk3d.par"));
    // A run stopped during set-up hands no grid nodes to the host.
    EXPECT_TRUE(first.host.nodes.empty());
    EXPECT_EQ(first.host.statuses, Lines{"Block-Kriging residuals"});
    // A run that did not finish leaves the log as it was: here none.
    EXPECT_FALSE(std::filesystem::exists("bk3dlog.txt"));

    // The second run reads the template just written. It gets past the parameters and stops at the
    // data file the template names, which does not exist here.
    EngineRun second;
    runIn(second);
    EXPECT_EQ(second.out.result, RunResult::Stopped);
    EXPECT_EQ(second.host.tail(2),
              (Lines{"ERROR data file ../data/samples.dat does not exist!", kReturn}));
    EXPECT_FALSE(std::filesystem::exists("bk3dlog.txt"));
}

TEST(KrigingSetup, EchoOfAFullParameterFile) {
    Workdir wd;
    Lines par = with(kBase, {{5, "0  1  2  0  3  0  rest of line ignored"},
                             {6, "-5.0   1.0e21"},
                             {13, "3    0.5    1.0"},
                             {16, "4    3      1"},
                             {17, "2 12"},
                             {18, "2"},
                             {19, "20.0  10.0  5.0"},
                             {20, "30.0  -10.0   0.0"},
                             {21, "1     2.302"},
                             {22, "1 0 0 0 0 0 1 0 0"},
                             {26, "2    0.2"},
                             {27, "1    0.8  0.0   0.0   0.0"},
                             {28, "         10.0  10.0  10.0"}});
    // Second structure: type 2, sill 0.35, first angle 45. Its ranges are on the next line.
    par.push_back("2    0.35 45.0  0.0   0.0        -it,cc,ang1,ang2,ang3");
    par.push_back("   25.0  12.5  2.0        -a_hmax, a_hmin, a_vert");
    par.push_back("lines after the last structure are not read");
    writeSetup(par, kData);
    EngineRun r;
    runIn(r);
    ASSERT_EQ(r.out.result, RunResult::Finished) << r.out.message;
    // Worked numbers in the echo: skmean 2.302 shows as 2.3E+000 and a_hmin 12.5 as 1.3E+001, both
    // at two significant digits. The data statistics use column 3 of kData (1, 2, 3, 4): average
    // 2.5 and variance (2.25+0.25+0.25+2.25)/4 = 1.25, shown as 1.3E+000. File names are echoed
    // padded with blanks to the length of their kBase line, which is what cut rebuilds.
    const Lines expected = {
        "",
        " BK3D Version: 3.0",
        " data file = " + cut("data.dat", kBase[4].size()),
        " columns = 0 1 2 0 3 0 ",
        " trimming limits = -5.0E+000  1.0E+021",
        " kriging option = 0",
        " jackknife data file = " + cut("xvk.dat", kBase[8].size()),
        " columns = 1 2 0 3 0 ",
        " debugging level = 1",
        " debugging file = " + cut("bk3d-debug.txt", kBase[11].size()),
        " output file = " + cut("bk3d.out", kBase[12].size()),
        " nx, xmn, xsiz = 3  5.0000000000000000E-001  1.0000000000000000E+000 ",
        " ny, ymn, ysiz = 2  5.0000000000000000E-001  1.0000000000000000E+000 ",
        " nz, zmn, zsiz = 1  5.0000000000000000E-001  1.0000000000000000E+000 ",
        " block discretization:4 3 1 ",
        " ndmin,ndmax = 2 12 ",
        " max per octant = 2",
        " search radii =  2.0E+001  1.0E+001  5.0E+000 ",
        " search anisotropy angles =  3.0E+001 -1.0E+001  0.0E+000 ",
        " ktype, skmean =1  2.3E+000",
        " drift terms =  1 0 0 0 0 0 1 0 0",
        " itrend = 0",
        " external drift file = " + cut("extdrift.dat", kBase[24].size()),
        " variable in external drift file = 4",
        " nst, c0 = 2  2.0E-001",
        " it,cc,ang[1,2,3]; 1  8.0E-001  0.0E+000  0.0E+000  0.0E+000",
        " a1 a2 a3:  1.0E+001  1.0E+001  1.0E+001",
        " it,cc,ang[1,2,3]; 2  3.5E-001  4.5E+001  0.0E+000  0.0E+000",
        " a1 a2 a3:  2.5E+001  1.3E+001  2.0E+000",
        "Data for BK3D: Variable number 3",
        "  Number   = 4",
        "  Average  =  2.5E+000",
        "  Variance =  1.3E+000",
        "Setting up rotation matrices for variogram and search",
    };
    // Guards the slice below: the log must hold at least the echoed lines before its first
    // expected.size() lines are taken.
    ASSERT_GE(r.host.lines.size(), expected.size());
    EXPECT_EQ(Lines(r.host.lines.begin(), r.host.lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    // A finished run ends with a blank line, the finished notice and kReturn.
    EXPECT_EQ(r.host.tail(3), (Lines{"", " BK3D Version: 3.0 finished.", kReturn}));
    // The log file holds exactly the recorder's lines, each ended with CRLF.
    EXPECT_EQ(readFile("bk3dlog.txt"), crlf(r.host.lines));
    // The kriged output opens in GeoEAS style: the data file's title, then a line with 2 columns
    // and the grid counts 3 2 1, then the two column names.
    EXPECT_TRUE(startsWith(readFile("bk3d.out"),
                           crlf({"Test data", " 2       3    2    1", "Estimate       EstimationVariance"})));
}

// Option -1 selects indicator kriging, which reads two more lines right after the option: the
// number of cutoffs and the cutoffs.
TEST(KrigingSetup, IndicatorEchoAndOutputHeaders) {
    Workdir wd;
    // par[17] is edited before the insert, so it still addresses the min/max line; after the
    // insert that line sits at index 19.
    Lines par = kBase;
    par[7] = "-1                               -option: 0=grid, 1=cross, 2=jackknife";
    par[17] = "3    8                           -min, max data for kriging";  // each row has 3 others
    par.insert(par.begin() + 8, {"2", "1.5  3.5"});
    writeSetup(par, kData);
    EngineRun r;
    runIn(r);
    ASSERT_EQ(r.out.result, RunResult::Finished) << r.out.message;
    EXPECT_EQ(Lines(r.host.lines.begin() + 5, r.host.lines.begin() + 8),
              (Lines{" kriging option = -1", " number of cutoffs = 2", " cutoffs =   1.5E+000  3.5E+000"}));
    // The indicator header counts 3 columns: one per threshold, printed to five decimals, plus the
    // true value.
    EXPECT_TRUE(startsWith(readFile("bk3d.out"), crlf({"Test data", " 3", "Threshold:  1 =      1.50000",
                                                       "Threshold:  2 =      3.50000", "true value"})));

    // Jackknife without indicators: the seven-column header.
    Workdir wd2;
    // Option 2 is jackknife, reading xvk.dat, here a copy of the data. ndmin is 3 for the same
    // reason as in the indicator run above. With no indicators, the output header has 7 named
    // columns.
    writeSetup(with(kBase, {{7, "2"}, {17, "3 8"}}), kData, {{"xvk.dat", crlf(kData)}});
    EngineRun j;
    runIn(j);
    ASSERT_EQ(j.out.result, RunResult::Finished) << j.out.message;
    EXPECT_TRUE(startsWith(readFile("bk3d.out"),
                           crlf({"Test data", " 7",
                                 "X              Y              Z              True           Estimate   "
                                 "EstimationVariance Error: est-true"})));
}

// ktype 3 with sec var in column 4 of kData4 and debug level 3. The drift grid's one column holds
// six values, one per node of the 3 x 2 x 1 grid. The debug file must open with the note on the
// external drift and its column.
TEST(KrigingSetup, ExternalDriftNoteInTheDebugFile) {
    Workdir wd;
    writeSetup(with(kBase, {{5, "0 1 2 0 3 4"}, {10, "3"}, {21, "3 0.0"}, {25, "1"}}), kData4,
               {{"extdrift.dat", crlf({"drift grid", "1", "drift", "1.0", "2.0", "1.5", "2.5", "3.0", "3.5"})}});
    EngineRun r;
    runIn(r);
    ASSERT_EQ(r.out.result, RunResult::Finished) << r.out.message;
    EXPECT_TRUE(startsWith(readFile("bk3d-debug.txt"),
              crlf({"A secondary variable is being used.  The gridded file",
                    "must have the same grid specifications as the grid you are kriging.",
                    "The external drift variable was taken from column  1"})));
}

// CHKNAM cuts a file name in place. Blanks replace everything from the end of the name, so the
// string keeps its length. The cases show the rules: a double blank, or a single blank followed by
// '-', ends the name. A hyphen or backslash inside the name stays. Once a double blank has cut the
// line, an earlier " -" stays. A leading double blank leaves an empty name.
TEST(KrigingSetup, NameCutting) {
    struct Case {
        std::string line, name;
    } cases[] = {
        {"residuals_GeoEAS.txt             -file with data", "residuals_GeoEAS.txt"},
        {"data.dat -file with data", "data.dat"},          // single blank before the comment
        {"my-file.dat   -file with data", "my-file.dat"},  // "-fi" inside the name stays
        {"C:\\files\\a.dat  -file", "C:\\files\\a.dat"},    // "\fi" inside the name stays
        {"a -b.dat  -file with data", "a -b.dat"},        // " -" stays when a double blank cut the comment
        {"dir/name with blank.dat  -x", "dir/name with blank.dat"},
        {"a  b", "a"},
        {"plain.dat", "plain.dat"},
        {"  lead.dat", ""},  // a leading double blank leaves nothing
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.line;
        // CHKNAM takes the length as a 32-bit int. The empty case passes 0.
        CHKNAM(s, static_cast<int32_t>(s.size()));
        EXPECT_EQ(s.size(), c.line.size()) << c.line;
        // Strips the trailing blanks CHKNAM left before comparing with the expected name. For an
        // all-blank or empty string, find_last_not_of gives npos, and npos + 1 wraps to 0, giving
        // "".
        EXPECT_EQ(s.substr(0, s.find_last_not_of(' ') + 1), c.name) << c.line;
    }
}

// One row of the refusal table. The name is used as the gtest case name, so it must hold only
// letters, digits and underscores. edit changes copies of kBase, kData and the map of extra files
// before they are written. tail is compared with the last tail.size() log lines.
struct BrokenCase {
    const char* name;
    std::function<void(Lines& par, Lines& data, std::map<std::string, std::string>& files)> edit;
    RunResult result;
    Lines tail;  // the last log lines
};

// Parameterised fixture over kBroken. Each case runs in its own Workdir.
class KrigingBrokenInput : public ::testing::TestWithParam<BrokenCase> {};

// Every refusal must end with its expected log lines and hand over no nodes. It must leave neither
// the log nor its temporary name behind.
TEST_P(KrigingBrokenInput, EndsWithItsMessage) {
    const BrokenCase& c = GetParam();
    Workdir wd;
    Lines par = kBase, data = kData;
    std::map<std::string, std::string> files;
    c.edit(par, data, files);
    writeSetup(par, data, files);
    EngineRun r;
    runIn(r);
    EXPECT_EQ(r.out.result, c.result) << r.out.message;
    // tail(n) is compared whole, so any echo line listed in c.tail must come right before the
    // error.
    EXPECT_EQ(r.host.tail(c.tail.size()), c.tail);
    EXPECT_TRUE(r.host.nodes.empty());
    // The log of a run that did not finish is not put in place (the folder had none).
    EXPECT_FALSE(std::filesystem::exists("bk3dlog.txt"));
    EXPECT_FALSE(std::filesystem::exists("bk3dlog.txt.tmp"));
}

namespace {

// Builds a 3-variable data file with n rows of value 1.5. Each row sits at x = i % 90, y = i / 90,
// so no two rows share a location. For example, row 8189 lies at x 89, y 90.
Lines manyRows(int n) {
    Lines d = {"Many", "3", "x", "y", "v"};
    for (int i = 0; i < n; ++i) d.push_back(std::to_string(i % 90) + " " + std::to_string(i / 90) + " 1.5");
    return d;
}

const BrokenCase kBroken[] = {
    {"NoStartLine", [](Lines& p, Lines&, auto&) { p.erase(p.begin() + 3); }, RunResult::Stopped,
     {parError(29, "the line holding STAR (START OF PARAMETERS) is missing: the file ends at line 28"), kReturn}},
    {"StartLineLast", [](Lines& p, Lines&, auto&) { p.resize(4); }, RunResult::Stopped,
     {parError(5, "the file with data is missing: the file ends at line 4"), kReturn}},
    {"TruncatedFile", [](Lines& p, Lines&, auto&) { p.resize(27); }, RunResult::Stopped,
     {" nst, c0 = 1  2.0E-001", parError(28, "the type (it) of structure 1 is missing: the file ends at line 27"), kReturn}},
    {"FileEndsInTheMiddleOfALine", [](Lines& p, Lines&, auto&) { p.resize(28); p[27] = "1 0.8"; }, RunResult::Stopped,
     {parError(28, "ang1 of structure 1 is missing: the file ends at line 28"), kReturn}},
    {"OptionOutOfRange", [](Lines& p, Lines&, auto&) { p[7] = "3"; }, RunResult::Stopped,
     {" kriging option = 3",
      parError(8, "the kriging option must be 0, 1 or 2 (negative for indicator kriging), it is 3"), kReturn}},
    {"OptionLowestInteger", [](Lines& p, Lines&, auto&) { p[7] = "-2147483648"; }, RunResult::Stopped,
     {parError(8, "the kriging option must be 0, 1 or 2 (negative for indicator kriging), it is -2147483648"), kReturn}},
    {"NegativeCutoffCount", [](Lines& p, Lines&, auto&) { p[7] = "-1"; p.insert(p.begin() + 8, {"-1", ""}); },
     RunResult::Stopped, {" number of cutoffs = -1", parError(9, "the number of cutoffs must be 0 to 8190, it is -1"), kReturn}},
    {"CutoffCountBeyondTheVectors", [](Lines& p, Lines&, auto&) { p[7] = "-1"; p.insert(p.begin() + 8, {"8191", ""}); },
     RunResult::Stopped, {parError(9, "the number of cutoffs must be 0 to 8190, it is 8191"), kReturn}},
    {"GridCountZero", [](Lines& p, Lines&, auto&) { p[13] = "0 0.5 1.0"; }, RunResult::Stopped,
     {" nx, xmn, xsiz = 0  5.0000000000000000E-001  1.0000000000000000E+000 ", parError(14, "nx must be 1 or more, it is 0"),
      kReturn}},
    {"CellSizeZero", [](Lines& p, Lines&, auto&) { p[14] = "2 0.5 0.0"; }, RunResult::Stopped,
     {" ny, ymn, ysiz = 2  5.0000000000000000E-001  0.0000000000000000E+000 ",
      parError(15, "ysiz must be greater than zero, it is 0.0"), kReturn}},
    {"CellSizeNegative", [](Lines& p, Lines&, auto&) { p[15] = "1 0.5 -1.0"; }, RunResult::Stopped,
     {parError(16, "zsiz must be greater than zero, it is -1.0"), kReturn}},
    // Each discretisation count 1 or more, and at most as many points as the vectors hold.
    {"DiscretisationZero", [](Lines& p, Lines&, auto&) { p[16] = "10 0 1"; }, RunResult::Stopped,
     {" block discretization:10 0 1 ", parError(17, "the y block discretization must be 1 to 8190, it is 0"), kReturn}},
    {"DiscretisationProductNegative", [](Lines& p, Lines&, auto&) { p[16] = "-2 2 1"; }, RunResult::Stopped,
     {parError(17, "the x block discretization must be 1 to 8190, it is -2"), kReturn}},
    {"DiscretisationTwoNegativeCounts", [](Lines& p, Lines&, auto&) { p[16] = "-10 -10 1"; }, RunResult::Stopped,
     {parError(17, "the x block discretization must be 1 to 8190, it is -10"), kReturn}},
    {"DiscretisationZNegative", [](Lines& p, Lines&, auto&) { p[16] = "1 1 -1"; }, RunResult::Stopped,
     {parError(17, "the z block discretization must be 1 to 8190, it is -1"), kReturn}},
    {"DiscretisationTooManyPoints", [](Lines& p, Lines&, auto&) { p[16] = "1000 1000 1"; }, RunResult::Stopped,
     {parError(17, "the block discretization (x * y * z points) must be at most 8190 "
      "points, it is 1000 * 1000 * 1 = 1000000"),
      kReturn}},
    {"DiscretisationProductAboveTheMost", [](Lines& p, Lines&, auto&) { p[16] = "92 90 1"; }, RunResult::Stopped,
     {parError(17, "the block discretization (x * y * z points) must be at most 8190 "
      "points, it is 92 * 90 * 1 = 8280"),
      kReturn}},
    {"RadiusTooSmall", [](Lines& p, Lines&, auto&) { p[19] = "0.0000005 20 20"; }, RunResult::Stopped,
     {" search radii =  5.0E-007  2.0E+001  2.0E+001 ",
      parError(20, "the first search radius must be greater than zero (at least 1e-6), it is 0.0000005"), kReturn}},
    // Every search radius, not the first alone.
    {"SecondRadiusZero", [](Lines& p, Lines&, auto&) { p[19] = "20 0 20"; }, RunResult::Stopped,
     {parError(20, "the second search radius must be greater than zero, it is 0"), kReturn}},
    {"ThirdRadiusNegative", [](Lines& p, Lines&, auto&) { p[19] = "20 20 -5.0"; }, RunResult::Stopped,
     {parError(20, "the third search radius must be greater than zero, it is -5.0"), kReturn}},
    {"NoStructure", [](Lines& p, Lines&, auto&) { p[26] = "0 0.2"; p.resize(27); }, RunResult::Stopped,
     {" nst, c0 = 0  2.0E-001", parError(27, "nst must be 1 to 4, it is 0"), kReturn}},
    {"TooManyStructures", [](Lines& p, Lines&, auto&) { p[26] = "5 0.2"; }, RunResult::Stopped,
     {" nst, c0 = 5  2.0E-001", parError(27, "nst must be 1 to 4, it is 5"), kReturn}},
    {"PowerExponentTooLarge", [](Lines& p, Lines&, auto&) { p[27] = "4 0.8 0 0 0"; p[28] = "2.5 10 10"; },
     RunResult::Stopped,
     {" a1 a2 a3:  2.5E+000  1.0E+001  1.0E+001",
      parError(29, "the exponent (a_hmax) of structure 1 must be above 0 and below 2, it is 2.5"), kReturn}},
    {"PowerExponentNegative", [](Lines& p, Lines&, auto&) { p[27] = "4 0.8 0 0 0"; p[28] = "-0.5 10 10"; },
     RunResult::Stopped,
     {parError(29, "the exponent (a_hmax) of structure 1 must be above 0 and below 2, it is -0.5"), kReturn}},
    // The bounds themselves make every kriging system singular.
    {"PowerExponentTwo", [](Lines& p, Lines&, auto&) { p[27] = "4 0.8 0 0 0"; p[28] = "2.0 10 10"; },
     RunResult::Stopped,
     {parError(29, "the exponent (a_hmax) of structure 1 must be above 0 and below 2, it is 2.0"), kReturn}},
    {"PowerExponentZero", [](Lines& p, Lines&, auto&) { p[27] = "4 0.8 0 0 0"; p[28] = "0 10 10"; },
     RunResult::Stopped,
     {parError(29, "the exponent (a_hmax) of structure 1 must be above 0 and below 2, it is 0"), kReturn}},
    {"NuggetAndSillZero", [](Lines& p, Lines&, auto&) { p[26] = "1 0.0"; p[27] = "3 0.0 0 0 0"; },
     RunResult::Stopped,
     {parError(27, "the nugget effect (c0) must be greater than zero when every sill (cc) is 0, it is 0.0"),
      kReturn}},
    {"NuggetAndEverySillZero",
     [](Lines& p, Lines&, auto&) {
         p[26] = "2    0";
         p[27] = "1    0  0.0   0.0   0.0";
         p.push_back("4    0.0  0.0   0.0   0.0");
         p.push_back("   1.5  1  1");
     },
     RunResult::Stopped,
     {" a1 a2 a3:  1.5E+000  1.0E+000  1.0E+000",
      parError(27, "the nugget effect (c0) must be greater than zero when every sill (cc) is 0, it is 0"), kReturn}},
    {"RangeZero", [](Lines& p, Lines&, auto&) { p[27] = "2 0.8 0 0 0"; p[28] = "0.0 10 10"; }, RunResult::Stopped,
     {" a1 a2 a3:  0.0E+000  1.0E+001  1.0E+001", parError(29, "a_hmax of structure 1 must be greater than zero, it is 0.0"),
      kReturn}},
    // Every range of every structure, not the largest alone.
    {"MinorRangeZero", [](Lines& p, Lines&, auto&) { p[28] = "1899 0 1899"; }, RunResult::Stopped,
     {parError(29, "a_hmin of structure 1 must be greater than zero, it is 0"), kReturn}},
    {"VerticalRangeNegative", [](Lines& p, Lines&, auto&) { p[28] = "10 10 -1"; }, RunResult::Stopped,
     {parError(29, "a_vert of structure 1 must be greater than zero, it is -1"), kReturn}},
    {"MinorRangeOfThePowerModelZero", [](Lines& p, Lines&, auto&) { p[27] = "4 0.8 0 0 0"; p[28] = "1.5 0 10"; },
     RunResult::Stopped, {parError(29, "a_hmin of structure 1 must be greater than zero, it is 0"), kReturn}},
    {"VerticalRangeOfTheSecondStructureZero",
     [](Lines& p, Lines&, auto&) {
         p[26] = "2    0.2";
         p.push_back("2    0.1  0.0   0.0   0.0");
         p.push_back("   25.0  12.5  0.0");
     },
     RunResult::Stopped, {parError(31, "a_vert of structure 2 must be greater than zero, it is 0.0"), kReturn}},
    {"DriftTermTwo", [](Lines& p, Lines&, auto&) { p[22] = "0 0 2 0 0 0 0 0 0"; }, RunResult::Stopped,
     {" drift terms =  0 0 2 0 0 0 0 0 0", parError(23, "the drift term z must be 0 or 1, it is 2"), kReturn}},
    // The kriging matrix holds 8190 values: 90 x 90, ndmax + 12 equations.
    {"TooManyDataPerEstimate", [](Lines& p, Lines&, auto&) { p[17] = "4 79"; }, RunResult::Stopped,
     {" ndmin,ndmax = 4 79 ", parError(18, "ndmax must be at most 78, the most the kriging matrix holds, it is 79"),
      kReturn}},
    {"CommonNdmaxOfOneHundred", [](Lines& p, Lines&, auto&) { p[17] = "4 100"; }, RunResult::Stopped,
     {parError(18, "ndmax must be at most 78, the most the kriging matrix holds, it is 100"), kReturn}},
    // The super-block search holds 5000 blocks, at most 50 x 50 per layer and half a block per node.
    {"TooManySuperBlocks",
     [](Lines& p, Lines&, auto&) {
         p[13] = "101 0.5 1.0";
         p[14] = "101 0.5 1.0";
         p[15] = "6 0.5 1.0";
     },
     RunResult::Stopped,
     {" nz, zmn, zsiz = 6  5.0000000000000000E-001  1.0000000000000000E+000 ",
      parError(16, "nz must be at most 5 with nx 101 and ny 101 (the super-block search holds 5000 blocks), it is 6"),
      kReturn}},
    {"TooManySuperBlocksInASmallerLayer",
     [](Lines& p, Lines&, auto&) {
         // A smaller layer of 80 x 81 allows up to 7 layers, so nz 8 is refused. The limit depends
         // on nx and ny together, not on nz alone.
         p[13] = "80 0.5 1.0";
         p[14] = "81 0.5 1.0";
         p[15] = "8 0.5 1.0";
     },
     RunResult::Stopped,
     {parError(16, "nz must be at most 7 with nx 80 and ny 81 (the super-block search holds 5000 blocks), it is 8"),
      kReturn}},
    // A FIFO would hold the run until something writes to it.
    {"ParameterFileIsAFifo", [](Lines&, Lines&, auto& f) { f["!fifo bk3d.par"] = ""; }, RunResult::Stopped,
     {"ERROR - the parameter file bk3d.par is a FIFO, not a file", kReturn}},
    {"DataFileIsAFifo", [](Lines&, Lines&, auto& f) { f["!fifo data.dat"] = ""; }, RunResult::Stopped,
     {"ERROR data file data.dat is a FIFO, not a file", kReturn}},
    {"ExternalDriftWithoutColumn", [](Lines& p, Lines&, auto&) { p[21] = "3 0.0"; }, RunResult::Stopped,
     {parError(6, "the column for sec var must be 1 or more with ktype 2 or 3, it is 0"), kReturn}},
    {"LocallyVaryingMeanWithoutColumn", [](Lines& p, Lines&, auto&) { p[21] = "2 0.0"; }, RunResult::Stopped,
     {parError(6, "the column for sec var must be 1 or more with ktype 2 or 3, it is 0"), kReturn}},
    {"DataFileMissing", [](Lines& p, Lines&, auto&) { p[4] = "nodata.dat   -file with data"; }, RunResult::Stopped,
     {"ERROR data file nodata.dat does not exist!", kReturn}},
    {"ColumnBeyondData", [](Lines& p, Lines&, auto&) { p[5] = "0 1 2 0 4 0"; }, RunResult::Stopped,
     {parError(6, "the column for var must be at most 3, the number of columns in data.dat, it is 4"), kReturn}},
    {"DrillHoleColumnBeyondData", [](Lines& p, Lines&, auto&) { p[5] = "5 1 2 0 3 0"; }, RunResult::Stopped,
     {parError(6, "the column for DH must be at most 3, the number of columns in data.dat, it is 5"), kReturn}},
    {"ValueColumnZero", [](Lines& p, Lines&, auto&) { p[5] = "0 1 2 0 0 0"; }, RunResult::Stopped,
     {parError(6, "the column for var must be 1 or more, it is 0"), kReturn}},
    {"BadVariableCount", [](Lines&, Lines& d, auto&) { d[1] = "three"; }, RunResult::Stopped,
     {"ERROR data file data.dat: line 2 must hold the number of variables (1 or more)", kReturn}},
    {"ShortRow", [](Lines&, Lines& d, auto&) { d[7] = "1.0 2.0"; }, RunResult::Stopped,
     {"ERROR data file data.dat: row 3 (line 8) holds 2 values, 3 expected", kReturn}},
    {"NonNumericValue", [](Lines&, Lines& d, auto&) { d[6] = "2.0 1.0 abc"; }, RunResult::Stopped,
     {"ERROR data file data.dat: row 2 (line 7): \"abc\" is not a number", kReturn}},
    {"RowNumberCountsPastBlankLines", [](Lines&, Lines& d, auto&) { d.insert(d.begin() + 6, ""); d[9] = "x 1 1"; },
     RunResult::Stopped, {"ERROR data file data.dat: row 4 (line 10): \"x\" is not a number", kReturn}},
    {"NoDataWithinLimits", [](Lines& p, Lines&, auto&) { p[6] = "10 20"; }, RunResult::Stopped,
     {"Data for BK3D: Variable number 3", "  Number   = 0", "  Average  =  0.0E+000", "  Variance =  0.0E+000",
      " ERROR: there are no data", kReturn}},
    {"TooManyData", [](Lines&, Lines& d, auto&) { d = manyRows(8191); }, RunResult::Stopped,
     {"ERROR data file data.dat holds more than 8190 data within the trimming limits: the engine's limit is 8190 "
      "points",
      kReturn}},
    {"RealBeyondTheFloatRange", [](Lines& p, Lines&, auto&) { p[19] = "1e300 20 20"; }, RunResult::Stopped,
     {" block discretization:1 1 1 ", " ndmin,ndmax = 4 8 ", " max per octant = 0",
      parError(20, "the first search radius must be a number within the 32-bit float range, it is 1e300"), kReturn}},
    {"NegativeRealBeyondTheFloatRangeOnAContinuedLine",
     [](Lines& p, Lines&, auto&) { p[19] = "20.0"; p.insert(p.begin() + 20, "20.0 -3.5e38"); }, RunResult::Stopped,
     {parError(21, "the third search radius must be a number within the 32-bit float range, it is -3.5e38"), kReturn}},
    {"GridTooLarge",
     [](Lines& p, Lines&, auto&) {
         p[13] = "2000000000 0.5 1.0";
         p[14] = "2000000000 0.5 1.0";
         p[15] = "2000000000 0.5 1.0";
     },
     RunResult::Stopped,
     {parError(14, "the grid (nx x ny x nz) must be at most 64000000 nodes, it is 2000000000 x 2000000000 x 2000000000"),
      kReturn}},
    // Values outside their fields' ranges: refused with the field and its line in bk3d.par.
    {"GridBeyondTheWindowsLargest", [](Lines& p, Lines&, auto&) { p[13] = "8000 0.5 1.0"; p[14] = "8001 0.5 1.0"; },
     RunResult::Stopped,
     {" nz, zmn, zsiz = 1  5.0000000000000000E-001  1.0000000000000000E+000 ",
      parError(14, "the grid (nx x ny x nz) must be at most 64000000 nodes, it is 8000 x 8001 x 1"), kReturn}},
    {"GridLayersBeyondTheWindowsLargest",
     [](Lines& p, Lines&, auto&) { p[13] = "4000 0.5 1.0"; p[14] = "4000 0.5 1.0"; p[15] = "5 0.5 1.0"; },
     RunResult::Stopped,
     {parError(14, "the grid (nx x ny x nz) must be at most 64000000 nodes, it is 4000 x 4000 x 5"), kReturn}},
    {"StructureTypeZero", [](Lines& p, Lines&, auto&) { p[27] = "0    0.8  0.0   0.0   0.0"; }, RunResult::Stopped,
     {" it,cc,ang[1,2,3]; 0  8.0E-001  0.0E+000  0.0E+000  0.0E+000",
      parError(28, "the type (it) of structure 1 must be 1 to 5, it is 0"), kReturn}},
    {"StructureTypeNine", [](Lines& p, Lines&, auto&) { p[27] = "9    0.8  0.0   0.0   0.0"; }, RunResult::Stopped,
     {parError(28, "the type (it) of structure 1 must be 1 to 5, it is 9"), kReturn}},
    {"SillNegative", [](Lines& p, Lines&, auto&) { p[27] = "1    -0.8  0.0   0.0   0.0"; }, RunResult::Stopped,
     {parError(28, "the sill (cc) of structure 1 must be 0 or more, it is -0.8"),
      kReturn}},
    {"SillOfTheSecondStructureNegative",
     [](Lines& p, Lines&, auto&) {
         p[26] = "2    0.2";
         p.push_back("2    -0.001  0.0   0.0   0.0");
         p.push_back("   25.0  12.5  2.0");
     },
     RunResult::Stopped,
     {parError(30, "the sill (cc) of structure 2 must be 0 or more, it is -0.001"),
      kReturn}},
    {"PowerSlopeNegative", [](Lines& p, Lines&, auto&) { p[27] = "4 -0.8 0 0 0"; p[28] = "1.5 10 10"; },
     RunResult::Stopped,
     {parError(28, "the sill (cc) of structure 1 must be 0 or more, it is -0.8"),
      kReturn}},
    {"NuggetNegative", [](Lines& p, Lines&, auto&) { p[26] = "1    -0.2"; }, RunResult::Stopped,
     {" nst, c0 = 1 -2.0E-001",
      parError(27, "the nugget effect (c0) must be 0 or more, it is -0.2"), kReturn}},
    {"NdminAboveNdmax", [](Lines& p, Lines&, auto&) { p[17] = "9    8"; }, RunResult::Stopped,
     {" ndmin,ndmax = 9 8 ", parError(18, "ndmin must be 0 to ndmax (8), it is 9"),
      kReturn}},
    {"NdminNegative", [](Lines& p, Lines&, auto&) { p[17] = "-1   8"; }, RunResult::Stopped,
     {parError(18, "ndmin must be 0 to ndmax (8), it is -1"), kReturn}},
    {"NdmaxZero", [](Lines& p, Lines&, auto&) { p[17] = "0    0"; }, RunResult::Stopped,
     {parError(18, "ndmax must be 1 or more, it is 0"), kReturn}},
    {"NdmaxOnTheNextLine", [](Lines& p, Lines&, auto&) { p[17] = "4"; p.insert(p.begin() + 18, "-3"); },
     RunResult::Stopped, {parError(19, "ndmax must be 1 or more, it is -3"), kReturn}},
    {"XColumnNegative", [](Lines& p, Lines&, auto&) { p[5] = "0 -1 2 0 3 0"; }, RunResult::Stopped,
     {parError(6, "the column for X must be 1 or more (0: absent), it is -1"),
      kReturn}},
    {"YColumnNegativeOnAContinuedLine", [](Lines& p, Lines&, auto&) { p[5] = "0 1"; p.insert(p.begin() + 6, "-2 0 3 0"); },
     RunResult::Stopped,
     {parError(7, "the column for Y must be 1 or more (0: absent), it is -2"),
      kReturn}},
    {"ZColumnNegativeInALayeredGrid", [](Lines& p, Lines&, auto&) { p[5] = "0 1 2 -1 3 0"; p[15] = "2 0.5 1.0"; },
     RunResult::Stopped,
     {parError(6, "the column for Z must be 1 or more (0: absent), it is -1"),
      kReturn}},
    {"JackknifeXColumnNegative",
     [](Lines& p, Lines&, auto& f) {
         p[7] = "2";
         p[9] = "-1   2   0    3    0";
         f["xvk.dat"] = crlf(kData);
     },
     RunResult::Stopped,
     {parError(10, "the jackknife column for X must be 1 or more (0: absent), it is -1"),
      kReturn}},
    {"TrendFlagTwo", [](Lines& p, Lines&, auto&) { p[23] = "2"; }, RunResult::Stopped,
     {" itrend = 2", parError(24, "itrend must be 0 or 1, it is 2"), kReturn}},
    {"TrendFlagNegative", [](Lines& p, Lines&, auto&) { p[23] = "-1"; }, RunResult::Stopped,
     {parError(24, "itrend must be 0 or 1, it is -1"), kReturn}},
    {"DiscretisationProductBeyond64Bits", [](Lines& p, Lines&, auto&) { p[16] = "2000000000 2000000000 2000000000"; },
     RunResult::Stopped, {parError(17, "the x block discretization must be 1 to 8190, it is 2000000000"), kReturn}},
    {"DataFileIsAFolder",
     [](Lines&, Lines&, auto& f) { f["!dir data.dat"] = ""; }, RunResult::Stopped,
     {"ERROR data file data.dat is a folder, not a file", kReturn}},
    {"JackknifeFileIsAFolder", [](Lines& p, Lines&, auto& f) { p[7] = "2"; f["!dir xvk.dat"] = ""; },
     RunResult::Stopped, {"ERROR file xvk.dat is a folder, not a file", kReturn}},
    {"VariableCountBeyondTheFile", [](Lines&, Lines& d, auto&) { d[1] = "2000000000"; }, RunResult::Stopped,
     {" ERROR: there are no data", kReturn}},
    {"JackknifeVariableCountBeyondTheFile",
     [](Lines& p, Lines&, auto& f) { p[7] = "2"; f["xvk.dat"] = crlf({"jk", "2000000000", "x", "y", "v", "1 1 1"}); },
     RunResult::Stopped, {"ERROR in jackknife file!", kReturn}},
    {"DriftColumnBeyondTheDriftFile",
     [](Lines& p, Lines& d, auto& f) {
         p[5] = "0 1 2 0 3 4";
         p[21] = "3 0";
         p[25] = "2000000000";
         d = kData4;
         f["extdrift.dat"] = crlf({"grid", "1", "a", "1", "2", "3", "4", "5", "6"});
     },
     RunResult::Stopped,
     {parError(26, "the column number in gridded file must be at most 1, the number of columns in extdrift.dat, it is "
      "2000000000"),
      kReturn}},
    {"OutputIsTheParameterFile", [](Lines& p, Lines&, auto&) { p[12] = "bk3d.par   -file for kriged output"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than the parameter file, it is bk3d.par"), kReturn}},
    {"DebugIsTheLog", [](Lines& p, Lines&, auto&) { p[11] = "./bk3dlog.txt  -file for debugging output"; },
     RunResult::Stopped,
     {parError(12, "the file for debugging output must be another file than the log file, it is ./bk3dlog.txt"), kReturn}},
    {"OutputIsALinkToTheData",
     [](Lines& p, Lines&, auto& f) { p[12] = "link.dat   -file for kriged output"; f["!link link.dat"] = "data.dat"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be a regular file or a new name, it is link.dat, a symbolic link"),
      kReturn}},
    {"DriftValueOutsideLimits",
     [](Lines& p, Lines& d, auto&) {
         // Cross validation (option 1) with ktype 2 reading the drift from data column 4. Row 2
         // has drift 1.0e21, equal to the upper trimming limit, which is excluded. The run stops
         // naming data number 2.
         p[5] = "0 1 2 0 3 4";
         p[6] = "-1.0e21 1.0e21";
         p[7] = "1";
         p[21] = "2 0.0";
         d = kData4;
         d[7] = "2.0 1.0 2.0 1.0e21";
     },
     RunResult::Stopped,
     {" External drift variable must be present at all data locations!", " Encountered at data number 2",
      kReturn}},
    {"ExternalDriftFileMissing", [](Lines& p, Lines& d, auto&) { p[5] = "0 1 2 0 3 4"; p[21] = "3 0"; d = kData4; },
     RunResult::Stopped, {"ERROR file extdrift.dat does not exist!", kReturn}},
    {"ExternalDriftBadHeader",
     [](Lines& p, Lines& d, auto& f) {
         // The drift file's second line must be the column count, and "two" cannot be read as one.
         p[5] = "0 1 2 0 3 4";
         p[21] = "3 0";
         d = kData4;
         f["extdrift.dat"] = crlf({"grid", "two", "a", "b"});
     },
     RunResult::Stopped, {"ERROR in external drift file!", kReturn}},
    {"JackknifeFileMissing", [](Lines& p, Lines&, auto&) { p[7] = "2"; }, RunResult::Stopped,
     {"ERROR file xvk.dat does not exist!", kReturn}},
    {"JackknifeBadHeader", [](Lines& p, Lines&, auto& f) { p[7] = "2"; f["xvk.dat"] = crlf({"jk", "n/a"}); },
     RunResult::Stopped, {"ERROR in jackknife file!", kReturn}},
    {"JackknifeColumnBeyondFile", [](Lines& p, Lines&, auto& f) { p[7] = "2"; f["xvk.dat"] = crlf({"jk", "2", "x", "y", "1 1"}); },
     RunResult::Stopped,
     {parError(10, "the jackknife column for vr must be at most 2, the number of columns in xvk.dat, it is 3"), kReturn}},
    {"OutputIsTheDataFile", [](Lines& p, Lines&, auto&) { p[12] = "data.dat   -file for kriged output"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than the data file, it is data.dat"), kReturn}},
    {"OutputIsTheDataFileByAnotherPath", [](Lines& p, Lines&, auto&) { p[12] = "./sub/../data.dat"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than the data file, it is ./sub/../data.dat"), kReturn}},
    {"DebugIsTheJackknifeFile",
     [](Lines& p, Lines&, auto& f) {
         p[7] = "2";
         p[11] = "xvk.dat  -file for debugging output";
         f["xvk.dat"] = crlf(kData);
     },
     RunResult::Stopped,
     {parError(12, "the file for debugging output must be another file than the jackknife file, it is xvk.dat"), kReturn}},
    {"OutputIsTheDriftFile",
     [](Lines& p, Lines& d, auto& f) {
         p[5] = "0 1 2 0 3 4";
         p[21] = "3 0";
         p[12] = "extdrift.dat";
         d = kData4;
         f["extdrift.dat"] = crlf({"grid", "1", "a", "1"});
     },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than the external drift file, it is extdrift.dat"),
      kReturn}},
    // Both files are written under their names + ".tmp" until the run has finished.
    {"OutputsTemporaryNameIsTheDataFile",
     [](Lines& p, Lines& d, auto& f) {
         // The data file is named bk3d.out.tmp, the temporary name of the output bk3d.out. The
         // data file's contents are written under that name.
         p[4] = "bk3d.out.tmp   -file with data";
         f["bk3d.out.tmp"] = crlf(d);
     },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be a name whose temporary name bk3d.out.tmp is not the data file, it is "
      "bk3d.out"),
      kReturn}},
    {"DebugIsTheOutputsTemporaryName", [](Lines& p, Lines&, auto&) { p[11] = "bk3d.out.tmp  -file for debugging output"; },
     RunResult::Stopped,
     {parError(12, "the file for debugging output must be another file than bk3d.out.tmp, the temporary name of the file "
      "for kriged output, it is bk3d.out.tmp"),
      kReturn}},
    {"OutputIsTheDebugsTemporaryName", [](Lines& p, Lines&, auto&) { p[12] = "bk3d-debug.txt.tmp  -file for kriged output"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than bk3d-debug.txt.tmp, the temporary name of the "
      "file for debugging output, it is bk3d-debug.txt.tmp"),
      kReturn}},
    {"OutputIsTheLogsTemporaryName", [](Lines& p, Lines&, auto&) { p[12] = "bk3dlog.txt.tmp  -file for kriged output"; },
     RunResult::Stopped,
     {parError(13, "the file for kriged output must be another file than the log file's temporary name "
      "bk3dlog.txt.tmp, it is bk3dlog.txt.tmp"),
      kReturn}},
    {"OutputIsAFolder", [](Lines&, Lines&, auto& f) { f["!dir bk3d.out"] = ""; }, RunResult::Stopped,
     {parError(13, "the file for kriged output must be a regular file or a new name, it is bk3d.out, a folder"), kReturn}},
    {"OutputNameEmpty", [](Lines& p, Lines&, auto&) { p[12] = "  -file for kriged output"; }, RunResult::Stopped,
     {parError(13, "the file for kriged output must be a file name, it is empty"), kReturn}},
    {"DebugIsTheOutput", [](Lines& p, Lines&, auto&) { p[11] = "bk3d.out  -file for debugging output"; },
     RunResult::Stopped,
     {parError(12, "the file for debugging output must be another file than the file for kriged output, it is bk3d.out"),
      kReturn}},
    // Values that cannot be read: the field, its line and the text as written.
    {"NonNumericParameter", [](Lines& p, Lines&, auto&) { p[17] = "four 8"; }, RunResult::Stopped,
     {" block discretization:1 1 1 ", parError(18, "ndmin must be a whole number, it is four"), kReturn}},
    {"RealMissingAtTheEnd", [](Lines& p, Lines&, auto&) { p[28] = "10.0"; }, RunResult::Stopped,
     {" it,cc,ang[1,2,3]; 1  8.0E-001  0.0E+000  0.0E+000  0.0E+000",
      parError(29, "a_hmin of structure 1 is missing: the file ends at line 29"), kReturn}},
    {"NotANumber", [](Lines& p, Lines&, auto&) { p[13] = "3 nan 1.0"; }, RunResult::Stopped,
     {parError(14, "xmn must be a number, it is nan"), kReturn}},
    {"Infinity", [](Lines& p, Lines&, auto&) { p[21] = "1 inf"; }, RunResult::Stopped,
     {parError(22, "skmean must be a number, it is inf"), kReturn}},
    {"DecimalWhereAnIntegerIsRead", [](Lines& p, Lines&, auto&) { p[18] = "0.5   -max per octant"; },
     RunResult::Stopped, {parError(19, "the max per octant must be a whole number, it is 0.5"), kReturn}},
    {"IntegerBeyond32Bits", [](Lines& p, Lines&, auto&) { p[10] = "3000000000"; }, RunResult::Stopped,
     {parError(11, "the debugging level must be a whole number from -2147483648 to 2147483647, it is 3000000000"), kReturn}},
    {"LineEndsEarly", [](Lines& p, Lines&, auto&) { p[19] = "20.0  20.0      -maximum search radii"; },
     RunResult::Stopped, {parError(20, "the third search radius must be a number, it is -maximum"), kReturn}},
    {"EmptyValueLine", [](Lines& p, Lines&, auto&) { p[6] = ""; }, RunResult::Stopped,
     {parError(8, "the upper trimming limit must be a number, it is -option:"), kReturn}},
    {"MissingLine", [](Lines& p, Lines&, auto&) { p.erase(p.begin() + 8); }, RunResult::Stopped,
     {" jackknife data file = 1" + std::string(kBase[9].size() - 1, ' '),
      parError(10, "the jackknife column for Y must be a whole number, it is -debugging"), kReturn}},
    {"OverlongText", [](Lines& p, Lines&, auto&) { p[13] = std::string(300, '7') + "x 0.5 1.0"; }, RunResult::Stopped,
     {parError(14, "nx must be a whole number, it is " + std::string(200, '7') + "..."), kReturn}},
};

// Uses the case's own name as the test name suffix, instead of an index.
std::string caseName(const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; }

}  // namespace

// Each kBroken entry becomes one instance, Table/KrigingBrokenInput.EndsWithItsMessage/<name>.
INSTANTIATE_TEST_SUITE_P(Table, KrigingBrokenInput, ::testing::ValuesIn(kBroken), caseName);

TEST(KrigingSetup, AcceptedVariants) {
    // Each case edits copies of kBase, kData and the extra files, then must run to Finished. An
    // empty check means finishing is the whole test. These are bounds and variants just inside
    // what kBroken refuses: ndmax 78, 5 super-block layers, 91 x 90 discretisation points, 8190
    // data.
    struct Case {
        const char* name;
        std::function<void(Lines&, Lines&, std::map<std::string, std::string>&)> edit;
        std::function<void(const Recorder&)> check;
    } cases[] = {
        {"BlankLinesInAndAfterTheData",
         [](Lines&, Lines& d, auto&) {
             // A blank line among the rows and blank or tab-only lines after them are skipped, so
             // all 4 data still count.
             d.insert(d.begin() + 7, "   ");
             d.push_back("");
             d.push_back("  \t ");
         },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, "  Number   = 4")); }},
        {"TrimmingLimitsLowerIncludedUpperExcluded", [](Lines& p, Lines&, auto&) { p[6] = "1.0 4.0"; p[17] = "3 8"; },
         [](const Recorder& h) {
             // Limits 1.0 to 4.0 keep the values 1, 2 and 3 and drop 4, since the lower bound is
             // included and the upper excluded. That gives average 2 and variance (1+0+1)/3 =
             // 0.667, shown as 6.7E-001. ndmin drops to 3 because only 3 data remain.
             EXPECT_TRUE(logHas(h, "  Number   = 3"));
             EXPECT_TRUE(logHas(h, "  Average  =  2.0E+000"));
             EXPECT_TRUE(logHas(h, "  Variance =  6.7E-001"));
         }},
        {"HyphenatedFileName",
         [](Lines& p, Lines& d, auto& f) {
             // The data line is 27 characters: the 11-character name, then a blank and '-file with
             // data'. The echo keeps that length, giving the name plus 16 blanks.
             p[4] = "my-file.dat -file with data";
             f["my-file.dat"] = crlf(d);
         },
         [](const Recorder& h) { EXPECT_EQ(h.lines[2], " data file = my-file.dat" + std::string(16, ' ')); }},
        // The data on one column (x absent) at distinct y: not two at one place.
        {"AbsentXColumnWarns",
         [](Lines& p, Lines& d, auto&) {
             // x is absent (column 0) while nx is 3, so the data lie on one column. Each row gets
             // y and value i + 1, so no two data share a location.
             p[5] = "0 0 2 0 3 0";
             for (int i = 0; i < 4; ++i) d[5 + i] = "1.0 " + std::to_string(i + 1) + " " + std::to_string(i + 1);
         },
         [](const Recorder& h) {
             EXPECT_TRUE(logHas(h, " WARNING: ixl=0 and nx>1 ! "));
         }},
        {"MostDataPerEstimate", [](Lines& p, Lines&, auto&) { p[17] = "4 78"; }, [](const Recorder&) {}},
        {"NdminZero", [](Lines& p, Lines&, auto&) { p[17] = "0 8"; }, [](const Recorder&) {}},
        {"NdminEqualToNdmax", [](Lines& p, Lines&, auto&) { p[17] = "4 4"; }, [](const Recorder&) {}},
        {"SillZeroWithANugget", [](Lines& p, Lines&, auto&) { p[26] = "1 0.2"; p[27] = "3 0.0 0 0 0"; },
         [](const Recorder&) {}},
        {"PowerExponentsNearTheBounds",
         [](Lines& p, Lines&, auto&) {
             // nst 2 with two power structures whose exponents are 1.99 and 0.01, just inside the
             // open interval (0, 2) that PowerExponentTwo and PowerExponentZero refuse.
             p[26] = "2 0.1";
             p[27] = "4 0.01 0 0 0";
             p[28] = "1.99 1 1";
             p.push_back("4 0.01 0 0 0");
             p.push_back("0.01 1 1");
         },
         [](const Recorder&) {}},
        {"MostLayersOfSuperBlocks",
         [](Lines& p, Lines&, auto&) {
             // The largest layer count the super-block limit allows for a 101 x 101 grid. 6 is
             // refused in kBroken.
             p[13] = "101 0.5 1.0";
             p[14] = "101 0.5 1.0";
             p[15] = "5 0.5 1.0";
         },
         [](const Recorder&) {}},
        {"EveryStructureType",
         [](Lines& p, Lines&, auto&) {
             // Four structures of types 2, 3, 4 and 5, each with a range line. Type 4 is given the
             // in-range exponent 1.5. The check looks for the echo of the type 5 structure.
             p[26] = "4 0.1";
             p[27] = "2 0.3 0 0 0";
             p.push_back("3 0.3 0 0 0");
             p.push_back("15 15 15");
             p.push_back("4 0.01 0 0 0");
             p.push_back("1.5 1 1");
             p.push_back("5 0.3 0 0 0");
             p.push_back("12 12 12");
         },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, " it,cc,ang[1,2,3]; 5  3.0E-001  0.0E+000  0.0E+000  0.0E+000")); }},
        {"TrendFlagOne", [](Lines& p, Lines&, auto&) { p[23] = "1"; }, [](const Recorder&) {}},
        // A location column below 0 along an axis of one node is not needed: it stays absent.
        {"NegativeZColumnInAOneLayerGrid", [](Lines& p, Lines&, auto&) { p[5] = "0 1 2 -1 3 0"; },
         [](const Recorder&) {}},
        {"NegativeDrillHoleColumn", [](Lines& p, Lines&, auto&) { p[5] = "-1 1 2 0 3 0"; }, [](const Recorder&) {}},
        {"NegativeJackknifeColumnsOutsideJackknife", [](Lines& p, Lines&, auto&) { p[9] = "-1 -2 -3 -4 -5"; },
         [](const Recorder&) {}},
        {"MostDiscretisationPoints", [](Lines& p, Lines&, auto&) { p[16] = "91 90 1"; },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, " block discretization:91 90 1 ")); }},
        // Simple kriging uses no drift terms: theirs are not looked at.
        {"DriftTermTwoInSimpleKriging", [](Lines& p, Lines&, auto&) { p[21] = "0 2.5"; p[22] = "2 0 0 0 0 0 0 0 0"; },
         [](const Recorder&) {}},
        // A tab ends a name as blanks do.
        {"NamesFollowedByATab",
         [](Lines& p, Lines& d, auto& f) {
             // A tab ends a name even where no '-' follows, as on the output line. The blank
             // inside "my data.dat" stays part of the name. The echo is padded to the 27-character
             // line, giving 16 blanks.
             p[4] = "my data.dat\t-file with data";
             p[12] = "result.out\tfile for kriged output";
             f["my data.dat"] = crlf(d);
         },
         [](const Recorder& h) {
             EXPECT_EQ(h.lines[2], " data file = my data.dat" + std::string(16, ' '));
             // The output exists under its cut name once the run has finished.
             EXPECT_TRUE(std::filesystem::is_regular_file("result.out"));
         }},
        {"DriftColumnHugeWhereNoDriftIsUsed", [](Lines& p, Lines&, auto&) { p[25] = "2000000000"; },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, " variable in external drift file = 2000000000")); }},
        {"NumbersFillingTheFloatRange", [](Lines& p, Lines&, auto&) { p[6] = "-3.4e38 3.4e38"; },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, " trimming limits = -3.4E+038  3.4E+038")); }},
        {"MostData", [](Lines&, Lines& d, auto&) { d = manyRows(8190); },
         [](const Recorder& h) { EXPECT_TRUE(logHas(h, "  Number   = 8190")); }},
        {"NumbersRunOntoTheNextLine", [](Lines& p, Lines&, auto&) { p[19] = "20.0"; p.insert(p.begin() + 20, "20.0 20.0"); },
         [](const Recorder& h) {
             EXPECT_TRUE(logHas(h, " search radii =  2.0E+001  2.0E+001  2.0E+001 "));
         }},
    };
    // Each case runs in its own Workdir. SCOPED_TRACE puts the case name on any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir wd;
        Lines par = kBase, data = kData;
        std::map<std::string, std::string> files;
        c.edit(par, data, files);
        writeSetup(par, data, files);
        EngineRun r;
        runIn(r);
        EXPECT_EQ(r.out.result, RunResult::Finished) << r.out.message;
        c.check(r.host);
    }
}

// A kriging type outside 0..3 is ordinary kriging, said once in the log.
TEST(KrigingSetup, KrigingTypeOutsideItsRangeIsOrdinaryKriging) {
    // Holds the output and debug file of a run with ktype 1 at debug level 2. Each out-of-range
    // ktype must reproduce it exactly.
    std::string ordinary;
    {
        Workdir wd;
        writeSetup(with(kBase, {{21, "1 0.0"}, {10, "2"}}), kData);
        EngineRun r;
        runIn(r);
        ASSERT_EQ(r.out.result, RunResult::Finished) << r.out.message;
        ordinary = readFile("bk3d.out") + readFile("bk3d-debug.txt");
    }
    for (const char* type : {"-1", "4", "7"}) {
        SCOPED_TRACE(type);
        Workdir wd;
        writeSetup(with(kBase, {{21, std::string(type) + " 0.0"}, {10, "2"}}), kData);
        EngineRun r;
        runIn(r);
        ASSERT_EQ(r.out.result, RunResult::Finished) << r.out.message;
        // The echo prints ktype as written. The warning must be the very next log line.
        const auto at = std::find(r.host.lines.begin(), r.host.lines.end(), " ktype, skmean =" + std::string(type) + "  0.0E+000");
        ASSERT_NE(at, r.host.lines.end());
        EXPECT_EQ(*(at + 1), " WARNING: ktype " + std::string(type) + " is not 0, 1, 2 or 3: ordinary kriging is done");
        EXPECT_EQ(readFile("bk3d.out") + readFile("bk3d-debug.txt"), ordinary);
    }
}

// A number that cannot be read in a file of the loop: the file and its line.
TEST(KrigingSetup, RunTimeErrorReachesTheCallerAsFailure) {
    // The drift file's sixth line holds "x", so the failure comes while the kriging loop reads the
    // grid, not at set-up. The run ends Failed, with the file and line in the message, and without
    // kReturn as its last log line.
    Workdir wd;
    writeSetup(with(kBase, {{5, "0 1 2 0 3 4"}, {21, "3 0.0"}, {25, "1"}}), kData4,
               {{"extdrift.dat", crlf({"drift grid", "1", "drift", "1.0", "2.0", "x", "2.5", "3.0", "3.5"})}});
    EngineRun r;
    runIn(r);
    EXPECT_EQ(r.out.result, RunResult::Failed);
    EXPECT_EQ(r.out.message, "Invalid input: extdrift.dat, line 6");
    EXPECT_NE(r.host.lines.back(), kReturn);
}

// An integer item written as a huge number is refused, never a value cut to 32 bits.
TEST(KrigingSetup, HugeIntegersAreRefused) {
    // 1e10 is refused only as not a whole number. The two integers just beyond 32 bits also name
    // the 32-bit range. Each run stops with that text as the outcome's message and hands over no
    // nodes.
    const std::string e = parError(14, "nx must be a whole number");
    const std::pair<const char*, std::string> cases[] = {
        {"1e10 0.5 1.0", e + ", it is 1e10"},
        {"10000000000 0.5 1.0", e + " from -2147483648 to 2147483647, it is 10000000000"},
        {"-2147483649 0.5 1.0", e + " from -2147483648 to 2147483647, it is -2147483649"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        Workdir wd;
        writeSetup(with(kBase, {{13, text}}), kData);
        EngineRun r;
        runIn(r);
        EXPECT_EQ(r.out.result, RunResult::Stopped);
        EXPECT_EQ(r.out.message, message);
        EXPECT_TRUE(r.host.nodes.empty());
    }
}

// The caller's files are never an output of the run, whatever the spelling of the name.
TEST(KrigingSetup, OutputIsACallersFile) {
    // The host reports grid1.asc and later.tmp as files it has open. Output names are compared
    // after resolving the path, so ./grid1.asc and sub/../grid1.asc both reach grid1.asc. The
    // folder sub is made so that path can resolve.
    struct Caller : Recorder {
        std::vector<std::string> filesInUse() const override { return {"grid1.asc", "later.tmp"}; }
    };
    for (const char* out : {"./grid1.asc", "sub/../grid1.asc", "later.tmp"}) {
        SCOPED_TRACE(out);
        Workdir wd;
        std::filesystem::create_directories("sub");
        writeSetup(with(kBase, {{12, std::string(out) + "  -file for kriged output"}}), kData,
                   {{"grid1.asc", "the user's grid"}});
        Caller host;
        const Outcome o = MAIN(host);
        EXPECT_EQ(o.result, RunResult::Stopped);
        EXPECT_EQ(host.tail(2), (Lines{parError(13, "the file for kriged output must be "
                                       "another file than the window's file " +
                                           std::string(std::string(out) == "later.tmp" ? "later.tmp" : "grid1.asc") +
                                           ", it is " + out),
                                       kReturn}));
        // The host's file keeps its contents, and later.tmp is not created by the refused run.
        EXPECT_EQ(readFile("grid1.asc"), "the user's grid");
        EXPECT_FALSE(std::filesystem::exists("later.tmp"));
    }
    // Nor is the temporary name an output is written under until the run has finished.
    Workdir wd;
    // The output name later is not in use, but its temporary name later.tmp is. The run must stop
    // and leave that file as it was.
    writeSetup(with(kBase, {{12, "later  -file for kriged output"}}), kData, {{"later.tmp", "the window's file"}});
    Caller host;
    EXPECT_EQ(MAIN(host).result, RunResult::Stopped);
    EXPECT_EQ(host.tail(2), (Lines{parError(13, "the file for kriged output must be a "
                                   "name whose temporary name later.tmp is not the window's file later.tmp, it is later"),
                                   kReturn}));
    EXPECT_EQ(readFile("later.tmp"), "the window's file");
}

// The first line the engine logs makes the host start a second MAIN on the same recorder, while
// the outer run is still going. The inner call must return Refused and the outer one must still
// finish. A fresh Recorder then runs to Finished, so the refusal lasts only while a run is active.
TEST(KrigingSetup, NestedRunIsRefused) {
    struct Nesting : Recorder {
        Outcome inner;
        bool tried = false;
        void log(const std::string& line) override {
            Recorder::log(line);
            // tried limits the nested attempt to the first log line. Otherwise every logged line
            // would start another run.
            if (!tried) {
                tried = true;
                inner = MAIN(*this);
            }
        }
    };
    Workdir wd;
    writeSetup(kBase, kData);
    Nesting host;
    Outcome out = MAIN(host);
    EXPECT_EQ(out.result, RunResult::Finished) << out.message;
    EXPECT_EQ(host.inner.result, RunResult::Refused);
    // After the run a new one may start.
    Recorder again;
    EXPECT_EQ(MAIN(again).result, RunResult::Finished);
}
