// The parameter file "bk3d.par", its template, and the data, jackknife and external-drift files.
#include <cmath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "kriging/engine.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untbk3d {

namespace {

const char* const kParFile = PARFILENAME;

std::string r9(double v) { return rtl::fmtF64(v, 9); }
std::string rdef(double v) { return rtl::fmtF64(v); }
std::string i2s(int64_t v) { return std::to_string(v); }

int32_t toInt32(int64_t v, const std::string& file) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        rtl::fail(rtl::kInvalidInput, file);
    return static_cast<int32_t>(v);
}

bool isBlankLine(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// Splits a line into blank/tab separated tokens (offsets into s).
void tokens(const std::string& s, std::vector<std::pair<size_t, size_t>>& out) {
    out.clear();
    size_t i = 0, n = s.size();
    while (i < n) {
        while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
        if (i == n) break;
        size_t b = i;
        while (i < n && static_cast<unsigned char>(s[i]) > ' ') ++i;
        out.emplace_back(b, i);
    }
}

// The kriging system has ndmax + 1 + 9 drift + 2 equations, and its matrix, their square, must
// fit a float vector (8190 values): 90 equations at most.
constexpr int32_t mostEquations() {
    int32_t n = 1;
    while ((n + 1) * (n + 1) <= MAX_FLT) ++n;
    return n;
}
constexpr int32_t kMostDataPerEstimate = mostEquations() - 1 - MAXDT - 2;
static_assert(kMostDataPerEstimate == 78);

// Eight offsets per super block must fit an integer vector (40000 values).
constexpr int64_t kMostSuperBlocks = MAX_INT / 8;

// Super blocks along an axis of n nodes: half the nodes (in 32-bit floats), 1 to 50.
int32_t superBlocks(int32_t n) {
    if (n <= 1) return 1;
    const float half = static_cast<float>(n) * 0.5f;
    return std::min(static_cast<int32_t>(half), 50);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// What stands at a name when it is neither a regular file nor nothing: "a folder", "a FIFO", ...;
// else null. An output name is judged without following a link; an input name with it.
const char* otherKind(const std::string& path, bool followLinks = false) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch ((followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec)).type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::unknown: return "not a regular file";
    default: return nullptr;  // a regular file, nothing, or a name that cannot be looked at
    }
}

// An input that is there but no regular file is refused before it is opened: a FIFO would hold
// the run until a writer comes.
const char* inputKind(const std::string& path) { return otherKind(path, true); }

// True when the folder ignores the case of names: one of its entries is found again under the
// name with its letters' case swapped.
bool foldsCase(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string swapped = name;
        for (char& c : swapped) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (swapped == name) continue;
        std::error_code e2;
        return fs::exists(dir / swapped, e2) && fs::equivalent(dir / swapped, it->path(), e2) && !e2;
    }
    return false;
}

// The same file under two names: existing files are compared themselves (links, another spelling
// of the path, another case where the file system ignores it); names of files not there yet by
// their resolved paths.
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a.empty() || b.empty()) return false;
    std::error_code l1, l2;
    if (fs::absolute(a, l1).lexically_normal() == fs::absolute(b, l2).lexically_normal() && !l1 && !l2) return true;
    std::error_code ea, eb;
    const bool hasA = fs::exists(a, ea), hasB = fs::exists(b, eb);
    if (hasA && hasB) {
        std::error_code ec;
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    if (hasA != hasB) return false;
    std::error_code e1, e2;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, e1), e1);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, e2), e2);
    if (e1 || e2) return false;
    if (pa == pb) return true;
    if (pa.parent_path() != pb.parent_path() || !foldsCase(pa.parent_path())) return false;
    return rtl::upperAscii(pa.filename().string()) == rtl::upperAscii(pb.filename().string());
}

// The parameter reader: free-format values, which may run onto the next line, with the rest of
// the line skipped; whole lines for names. Every value is read under its field's name, so that a
// value that cannot be read, or a file that ends before it, is refused naming the field and line.
class ParReader {
public:
    ParReader(Engine& e, const std::string& path) : e_(e), lines_(rtl::readAllLines(path)) {}

    // Moves past the first line holding "STAR"; refused when there is none.
    void findStart() {
        while (row_ < lines_.size() && lines_[row_].find("STAR") == std::string::npos) ++row_;
        if (row_ == lines_.size()) missing("the line holding STAR (START OF PARAMETERS)");
        ++row_;
    }
    int32_t integer(const std::string& field) {
        token(field);
        const std::string& t = last_.text;
        int64_t v = 0;
        int32_t v32 = 0;
        if (!rtl::parseInt(t.data(), t.data() + t.size(), v)) e_.refuse(last_, "a whole number");
        if (!rtl::toInt32(v, v32)) e_.refuse(last_, "a whole number from -2147483648 to 2147483647");
        return v32;
    }
    // The values are kept within the 32-bit float range.
    double real(const std::string& field) {
        token(field);
        const std::string& t = last_.text;
        double v = 0;
        if (!rtl::parseReal(t.data(), t.data() + t.size(), v)) e_.refuse(last_, "a number");
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
            e_.refuse(last_, "a number within the 32-bit float range");
        return v;
    }
    // The rest of the line, cut by CHKNAM; last() holds the name without its padding.
    std::string name(const std::string& field) {
        if (row_ >= lines_.size()) missing(field);
        std::string s = lines_[row_].substr(std::min(col_, lines_[row_].size()));
        CHKNAM(s, static_cast<int32_t>(s.size()));
        last_ = {field, static_cast<int64_t>(row_) + 1, pathOf(s)};
        nextLine();
        return s;
    }
    void endLine() {
        if (row_ < lines_.size()) nextLine();
    }
    // The value read last: its field, line and text.
    const ParItem& last() const { return last_; }

private:
    void nextLine() {
        ++row_;
        col_ = 0;
    }
    // The next blank-separated token, on this line or a later one.
    void token(const std::string& field) {
        const size_t startRow = row_;
        for (;; nextLine()) {
            if (row_ >= lines_.size()) {
                row_ = startRow;
                missing(field);
            }
            const std::string& l = lines_[row_];
            while (col_ < l.size() && static_cast<unsigned char>(l[col_]) <= ' ') ++col_;
            if (col_ == l.size()) continue;
            const size_t b = col_;
            while (col_ < l.size() && static_cast<unsigned char>(l[col_]) > ' ') ++col_;
            last_ = {field, static_cast<int64_t>(row_) + 1, l.substr(b, col_ - b)};
            return;
        }
    }
    // The file ends before the field: the line it was expected on and the file's last line.
    [[noreturn]] void missing(const std::string& field) {
        const std::string end =
            lines_.empty() ? "the file is empty" : "the file ends at line " + i2s(static_cast<int64_t>(lines_.size()));
        e_.fatal({"ERROR in parameter file " + std::string(kParFile) + ", line " +
                  i2s(static_cast<int64_t>(row_) + 1) + ": " + field + " is missing: " + end});
    }

    Engine& e_;
    std::vector<std::string> lines_;
    size_t row_ = 0, col_ = 0;  // the next character to read
    ParItem last_;
};

}  // namespace

std::string pathOf(const std::string& cutName) {
    size_t n = cutName.size();
    while (n > 0 && (cutName[n - 1] == ' ' || cutName[n - 1] == '\t')) --n;
    return cutName.substr(0, n);
}

// Pass 1 keeps the comment cut at the first double blank. The cuts at "-fi" and "\fi" would also
// cut names such as "my-file.dat" or "C:\files\a.dat"; a line without a double blank is cut
// instead at the comment's separator, a blank followed by '-'.
void CHKNAM(std::string& stri, int32_t len) {
    const size_t n = std::min(stri.size(), static_cast<size_t>(std::max(len, 0)));
    auto blankFrom = [&](size_t from) {
        for (size_t k = from; k < n; ++k) stri[k] = ' ';
    };
    // A tab ends the name as blanks do: it and the comment behind it become blanks.
    const size_t tab = stri.find('\t');
    if (tab < n) blankFrom(tab);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (stri[i] == ' ' && stri[i + 1] == ' ') {
            blankFrom(i + 1);
            return;  // the comment is gone; a " -" left belongs to the name
        }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (stri[i] == ' ' && stri[i + 1] == '-') {
            blankFrom(i + 1);
            break;
        }
    }
}

void MAKEPAR() {
    rtl::TextWriter w(kParFile);
    w.writeln("                  Parameters for BK3D");
    w.writeln("                  *******************");
    w.writeln("");
    w.writeln("START OF PARAMETERS:");
    w.writeln("../data/samples.dat              -file with data");
    w.writeln("0  1  2  0  3  0                 -   columns for DH,X,Y,Z,var,sec var");
    w.writeln("-1.0e21   1.0e21                 -   trimming limits");
    w.writeln("0                                -option: 0=grid, 1=cross, 2=jackknife");
    w.writeln("xvk.dat                          -file with jackknife data");
    w.writeln("1   2   0    3    0              -   columns for X,Y,Z,vr and sec var");
    w.writeln("3                                -debugging level: 0,1,2,3");
    w.writeln("bk3d-debug.txt                   -file for debugging output");
    w.writeln("bk3d.out                         -file for kriged output");
    w.writeln("50   0.5    1.0                  -nx,xmn,xsiz");
    w.writeln("50   0.5    1.0                  -ny,ymn,ysiz");
    w.writeln("1    0.5    1.0                  -nz,zmn,zsiz");
    w.writeln("1    1      1                    -x,y and z block discretization");
    w.writeln("4    8                           -min, max data for kriging");
    w.writeln("0                                -max per octant (0-> not used)");
    w.writeln("20.0  20.0  20.0                 -maximum search radii");
    w.writeln(" 0.0   0.0   0.0                 -angles for search ellipsoid");
    w.writeln("0     2.302                      -0=SK,1=OK,2=non-st SK,3=exdrift");
    w.writeln("0 0 0 0 0 0 0 0 0                -drift: x,y,z,xx,yy,zz,xy,xz,zy");
    w.writeln("0                                -0, variable; 1, estimate trend");
    w.writeln("extdrift.dat                     -gridded file with drift/mean");
    w.writeln("4                                -  column number in gridded file");
    w.writeln("1    0.2                         -nst, nugget effect");
    w.writeln("1    0.8  0.0   0.0   0.0        -it,cc,ang1,ang2,ang3");
    w.writeln("         10.0  10.0  10.0        -a_hmax, a_hmin, a_vert");
    w.close();
}

void Engine::READPARM() {
    readParameters();
    prepareOutputs();
    allocateWorkSpace();
    readData();
    openSideFiles();
}

void Engine::dimOrStop(PVECTOR& v, int64_t ub, const char* name) {
    DIMVECTOR(v, ub);
    if (!v) fatal({"ERROR: Allocation " + std::string(name) + " failed due to insufficient memory."});
}

void Engine::dimIntOrStop(PINTVECTOR& v, int64_t ub, const char* name) {
    DIMINTVECTOR(v, ub);
    if (!v) fatal({"ERROR: Allocation " + std::string(name) + " failed due to insufficient memory."});
}

// The parameter file, item by item, each logged as read.
void Engine::readParameters() {
    ADDLOG("");
    ADDLOG(" BK3D Version: " + rtl::fmtFixed32(VERSION, 1, 1));

    if (const char* kind = inputKind(kParFile))
        fatal({"ERROR - the parameter file " + std::string(kParFile) + " is " + kind + ", not a file"});
    if (!rtl::fileExists(kParFile)) {
        // The template is not written through a link that leads nowhere: it could name any place.
        if (otherKind(kParFile))
            fatal({"ERROR - the parameter file " + std::string(kParFile) + " is a symbolic link to nothing, not a file"});
        ADDLOG("ERROR - the parameter file does not exist,");
        ADDLOG("        check for the file and try again  ");
        ADDLOG("");
        ADDLOG("        creating a blank parameter file");
        MAKEPAR();
        ADDLOG("");
        stopMessage = "ERROR - the parameter file does not exist,";
        throw StopRun{};
    }

    ParReader p(*this, kParFile);
    p.findStart();
    // Reads an integer item that is checked after the reading: its value, and the item in `item`.
    auto kept = [&](const std::string& field, ParItem& item) {
        const int32_t v = p.integer(field);
        item = p.last();
        return v;
    };

    // 1-2: data file and its columns
    datafl = p.name("the file with data");
    ADDLOG(" data file = " + datafl);
    int32_t* const columns[6] = {&IDHL, &IXL, &IYL, &IZL, &IVRL, &IEXTV};
    const char* const columnNames[6] = {"DH", "X", "Y", "Z", "var", "sec var"};
    for (int c = 0; c < 6; ++c) *columns[c] = kept("the column for " + std::string(columnNames[c]), columnItems[c]);
    p.endLine();
    ADDLOG(" columns = " + i2s(IDHL) + " " + i2s(IXL) + " " + i2s(IYL) + " " + i2s(IZL) + " " +
           i2s(IVRL) + " " + i2s(IEXTV) + " ");

    // 3: trimming limits
    TMIN = p.real("the lower trimming limit");
    TMAX = p.real("the upper trimming limit");
    p.endLine();
    ADDLOG(" trimming limits = " + r9(TMIN) + " " + r9(TMAX));

    // 4: kriging option, negative for indicator kriging
    const int32_t opt = p.integer("the kriging option");
    const ParItem optItem = p.last();
    p.endLine();
    ADDLOG(" kriging option = " + i2s(opt));
    if (opt < -2 || opt > 2) refuse(optItem, "0, 1 or 2 (negative for indicator kriging)");
    IKTYPE = opt < 0 ? 1 : 0;
    KOPTION = opt < 0 ? -opt : opt;

    // 5: cutoffs (indicator mode)
    if (IKTYPE == 1) {
        NCUT = p.integer("the number of cutoffs");
        const ParItem ncutItem = p.last();
        p.endLine();
        MAXCUT = NCUT;
        ADDLOG(" number of cutoffs = " + i2s(NCUT));
        if (NCUT < 0 || NCUT > MAX_FLT) refuse(ncutItem, "0 to " + i2s(MAX_FLT));
        DIMVECTOR(CUT, MAXCUT);
        if (!CUT) fatal({"ERROR: Allocation cut failed due to insufficient memory."});
        DIMVECTOR(CDF, MAXCUT);
        if (!CDF) fatal({"ERROR: Allocation cdf failed due to insufficient memory."});
        std::string line = " cutoffs = ";
        for (int32_t i = 1; i <= NCUT; ++i) {
            CUT[i] = p.real("cutoff " + i2s(i));
            line += ' ';
            line += r9(CUT[i]);
        }
        p.endLine();
        ADDLOG(line);
    }

    // 6-7: jackknife file and its columns
    jackfl = p.name("the file with jackknife data");
    ADDLOG(" jackknife data file = " + jackfl);
    int32_t* const jackColumns[5] = {&IXLJ, &IYLJ, &IZLJ, &IVRLJ, &IEXTVJ};
    const char* const jackColumnNames[5] = {"X", "Y", "Z", "vr", "sec var"};
    for (int c = 0; c < 5; ++c)
        *jackColumns[c] = kept("the jackknife column for " + std::string(jackColumnNames[c]), jackColumnItems[c]);
    p.endLine();
    ADDLOG(" columns = " + i2s(IXLJ) + " " + i2s(IYLJ) + " " + i2s(IZLJ) + " " + i2s(IVRLJ) + " " +
           i2s(IEXTVJ) + " ");

    // 8-10: debugging level and files
    IDBG = p.integer("the debugging level");
    p.endLine();
    ADDLOG(" debugging level = " + i2s(IDBG));
    dbgfl = p.name("the file for debugging output");
    dbgItem = p.last();
    ADDLOG(" debugging file = " + dbgfl);
    outfl = p.name("the file for kriged output");
    outItem = p.last();
    ADDLOG(" output file = " + outfl);

    // 11-13: the grid
    auto gridLine = [&](const char* label, const char* ax, int32_t& n, double& mn, double& siz) {
        n = p.integer("n" + std::string(ax));
        const ParItem nItem = p.last();
        mn = p.real(std::string(ax) + "mn");
        siz = p.real(std::string(ax) + "siz");
        const ParItem sizItem = p.last();
        p.endLine();
        ADDLOG(std::string(label) + i2s(n) + " " + rdef(mn) + " " + rdef(siz) + " ");
        if (n < 1) refuse(nItem, "1 or more");
        if (!(siz > 0)) refuse(sizItem, "greater than zero");
        return nItem;
    };
    const ParItem nxItem = gridLine(" nx, xmn, xsiz = ", "x", NX, XMN, XSIZ);
    gridLine(" ny, ymn, ysiz = ", "y", NY, YMN, YSIZ);
    const ParItem nzItem = gridLine(" nz, zmn, zsiz = ", "z", NZ, ZMN, ZSIZ);
    // A grid beyond the largest one the window maps is refused before anything is written: its
    // output would only fill the disk.
    int64_t nodes = 0;
    if (KOPTION == 0 && (__builtin_mul_overflow(static_cast<int64_t>(NX) * NY, static_cast<int64_t>(NZ), &nodes) ||
                         nodes > MAXNODES))
        refuse({"the grid (nx x ny x nz)", nxItem.line, i2s(NX) + " x " + i2s(NY) + " x " + i2s(NZ)},
               "at most " + i2s(MAXNODES) + " nodes");
    // The super-block search's offset lists hold 8 entries per super block in the integer
    // vectors: nx and ny give at most 50 x 50 blocks per layer, so nz alone can pass the limit.
    {
        const int64_t perLayer = static_cast<int64_t>(superBlocks(NX)) * superBlocks(NY);
        const int32_t layers = static_cast<int32_t>(std::min<int64_t>(kMostSuperBlocks / perLayer, 50));
        if (superBlocks(NZ) > layers)
            refuse(nzItem, "at most " + i2s(2 * int64_t{layers} + 1) + " with nx " + i2s(NX) + " and ny " + i2s(NY) +
                               " (the super-block search holds " + i2s(kMostSuperBlocks) + " blocks)");
    }
    // A location column below 0 is no column: where the grid spreads along its axis the column
    // is needed (0 keeps its meaning, absent, with the warning of the data reading).
    {
        const int32_t counts[3] = {NX, NY, NZ};
        for (int a = 0; a < 3; ++a) {
            if (counts[a] <= 1) continue;
            if (*columns[a + 1] < 0) refuse(columnItems[a + 1], "1 or more (0: absent)");
            if (KOPTION == 2 && *jackColumns[a] < 0) refuse(jackColumnItems[a], "1 or more (0: absent)");
        }
    }

    // 14: block discretisation, within the engine's most points per block
    {
        int32_t* const dis[3] = {&NXDIS, &NYDIS, &NZDIS};
        const char* const axes[3] = {"x", "y", "z"};
        ParItem items[3];
        for (int a = 0; a < 3; ++a)
            *dis[a] = kept("the " + std::string(axes[a]) + " block discretization", items[a]);
        p.endLine();
        ADDLOG(" block discretization:" + i2s(NXDIS) + " " + i2s(NYDIS) + " " + i2s(NZDIS) + " ");
        for (int a = 0; a < 3; ++a)
            if (*dis[a] < 1 || *dis[a] > MAX_FLT) refuse(items[a], "1 to " + i2s(MAX_FLT));
        const int64_t points = static_cast<int64_t>(NXDIS) * NYDIS * NZDIS;
        if (points > MAX_FLT)
            refuse({"the block discretization (x * y * z points)", items[0].line,
                    i2s(NXDIS) + " * " + i2s(NYDIS) + " * " + i2s(NZDIS) + " = " + i2s(points)},
                   "at most " + i2s(MAX_FLT) + " points");
    }

    // 15-16: data per estimate, octants
    ParItem ndminItem, ndmaxItem;
    NDMIN = kept("ndmin", ndminItem);
    NDMAX = kept("ndmax", ndmaxItem);
    p.endLine();
    ADDLOG(" ndmin,ndmax = " + i2s(NDMIN) + " " + i2s(NDMAX) + " ");
    if (NDMAX < 1) refuse(ndmaxItem, "1 or more");
    if (NDMAX > kMostDataPerEstimate)
        refuse(ndmaxItem, "at most " + i2s(kMostDataPerEstimate) + ", the most the kriging matrix holds");
    if (NDMIN < 0 || NDMIN > NDMAX) refuse(ndminItem, "0 to ndmax (" + i2s(NDMAX) + ")");
    NOCT = p.integer("the max per octant");
    p.endLine();
    ADDLOG(" max per octant = " + i2s(NOCT));

    // 17-18: search ellipsoid
    double radii[3];
    ParItem radiusItems[3];
    const char* const ordinals[3] = {"first", "second", "third"};
    for (int k = 0; k < 3; ++k) {
        radii[k] = p.real("the " + std::string(ordinals[k]) + " search radius");
        radiusItems[k] = p.last();
    }
    p.endLine();
    RADIUS = radii[0];
    ADDLOG(" search radii = " + r9(RADIUS) + " " + r9(radii[1]) + " " + r9(radii[2]) + " ");
    if (RADIUS < EPSLON) refuse(radiusItems[0], "greater than zero (at least 1e-6)");
    for (int k = 1; k < 3; ++k)
        if (!(radii[k] > 0.0)) refuse(radiusItems[k], "greater than zero");
    SANIS1 = radii[1] / RADIUS;
    SANIS2 = radii[2] / RADIUS;
    SANG1 = p.real("the first search angle");
    SANG2 = p.real("the second search angle");
    SANG3 = p.real("the third search angle");
    p.endLine();
    ADDLOG(" search anisotropy angles = " + r9(SANG1) + " " + r9(SANG2) + " " + r9(SANG3) + " ");

    // 19-23: kriging type, drift
    KTYPE = p.integer("ktype");
    SKMEAN = p.real("skmean");
    p.endLine();
    ADDLOG(" ktype, skmean =" + i2s(KTYPE) + " " + r9(SKMEAN));
    if (KTYPE < 0 || KTYPE > 3) ADDLOG(" WARNING: ktype " + i2s(KTYPE) + " is not 0, 1, 2 or 3: ordinary kriging is done");
    // Simple kriging (types 0 and 2) uses no drift terms: theirs are not looked at.
    const bool usesDrift = KTYPE != 0 && KTYPE != 2;
    const char* const driftNames[MAXDT] = {"x", "y", "z", "xx", "yy", "zz", "xy", "xz", "yz"};
    std::string drift = " drift terms = ";
    ParItem driftItems[MAXDT + 1];
    for (int k = 1; k <= MAXDT; ++k) {
        IDRIF[k] = kept("the drift term " + std::string(driftNames[k - 1]), driftItems[k]);
        drift += ' ';
        drift += i2s(IDRIF[k]);
    }
    p.endLine();
    ADDLOG(drift);
    if (usesDrift)
        for (int k = 1; k <= MAXDT; ++k)
            if (IDRIF[k] < 0 || IDRIF[k] > 1) refuse(driftItems[k], "0 or 1");
    ParItem itrendItem;
    ITREND = kept("itrend", itrendItem);
    p.endLine();
    ADDLOG(" itrend = " + i2s(ITREND));
    if (ITREND < 0 || ITREND > 1) refuse(itrendItem, "0 or 1");
    extfl = p.name("the gridded file with drift/mean");
    ADDLOG(" external drift file = " + extfl);
    IEXTVE = kept("the column number in gridded file", extColumnItem);
    p.endLine();
    ADDLOG(" variable in external drift file = " + i2s(IEXTVE));

    // 24-26: variogram model
    ParItem nstItem, c0Item;
    NST = kept("nst", nstItem);
    C0 = p.real("the nugget effect (c0)");
    c0Item = p.last();
    p.endLine();
    ADDLOG(" nst, c0 = " + i2s(NST) + " " + r9(C0));
    if (NST < 1 || NST > MAXNST) refuse(nstItem, "1 to " + i2s(MAXNST));
    if (!(C0 >= 0.0)) refuse(c0Item, "0 or more");
    for (int32_t i = 1; i <= NST; ++i) {
        const std::string of = " of structure " + i2s(i);
        ParItem itItem, ccItem;
        IT[i] = kept("the type (it)" + of, itItem);
        CC[i] = p.real("the sill (cc)" + of);
        ccItem = p.last();
        ANG1[i] = p.real("ang1" + of);
        ANG2[i] = p.real("ang2" + of);
        ANG3[i] = p.real("ang3" + of);
        p.endLine();
        ADDLOG(" it,cc,ang[1,2,3]; " + i2s(IT[i]) + " " + r9(CC[i]) + " " + r9(ANG1[i]) + " " +
               r9(ANG2[i]) + " " + r9(ANG3[i]));
        if (IT[i] < 1 || IT[i] > 5) refuse(itItem, "1 to 5");
        if (!(CC[i] >= 0.0)) refuse(ccItem, "0 or more");
        // The power model's first value is its exponent; the ranges give the anisotropy.
        const bool power = IT[i] == 4;
        const char* const rangeNames[3] = {power ? "the exponent (a_hmax)" : "a_hmax", "a_hmin", "a_vert"};
        double aa[3];
        ParItem aaItems[3];
        for (int k = 0; k < 3; ++k) {
            aa[k] = p.real(rangeNames[k] + of);
            aaItems[k] = p.last();
        }
        p.endLine();
        AA[i] = aa[0];
        ANIS1[i] = aa[1] / std::max(AA[i], EPSLON);
        ANIS2[i] = aa[2] / std::max(AA[i], EPSLON);
        ADDLOG(" a1 a2 a3: " + r9(AA[i]) + " " + r9(aa[1]) + " " + r9(aa[2]));
        if (power) {
            // 0 is a nugget in disguise (every distance alike); 2 is no valid variogram: singular systems.
            if (!(AA[i] > 0.0 && AA[i] < 2.0)) refuse(aaItems[0], "above 0 and below 2");
        } else if (!(AA[i] > 0.0)) {
            refuse(aaItems[0], "greater than zero");
        }
        for (int k = 1; k < 3; ++k)
            if (!(aa[k] > 0.0)) refuse(aaItems[k], "greater than zero");
    }
    // Without a nugget or a sill every covariance is alike: no kriging system can be solved.
    if (C0 == 0.0 && std::all_of(CC + 1, CC + NST + 1, [](double c) { return c == 0.0; }))
        refuse(c0Item, "greater than zero when every sill (cc) is 0");
}

// The work vectors whose sizes the parameters give.
void Engine::allocateWorkSpace() {
    MAXDIS = static_cast<int64_t>(NXDIS) * NYDIS * NZDIS;
    MAXSAM = static_cast<int64_t>(NDMAX) + 1;
    MAXEQ = MAXSAM + MAXDT + 2;
    MAXSBX = superBlocks(NX);
    MAXSBY = superBlocks(NY);
    MAXSBZ = superBlocks(NZ);
    MAXSB = static_cast<int64_t>(MAXSBX) * MAXSBY * MAXSBZ;

    dimIntOrStop(NISB, MAXSB, "nisb");
    dimIntOrStop(IXSBTOSR, 8 * MAXSB, "ixsbtosr");
    dimIntOrStop(IYSBTOSR, 8 * MAXSB, "iysbtosr");
    dimIntOrStop(IZSBTOSR, 8 * MAXSB, "izsbtosr");
    dimOrStop(XA, MAXSAM, "xa");
    dimOrStop(YA, MAXSAM, "ya");
    dimOrStop(ZA, MAXSAM, "za");
    dimOrStop(VRA, MAXSAM, "vra");
    dimOrStop(VEA, MAXSAM, "vea");
    dimOrStop(XDB, MAXDIS, "xdb");
    dimOrStop(YDB, MAXDIS, "ydb");
    dimOrStop(ZDB, MAXDIS, "zdb");
    dimOrStop(R, MAXEQ, "r");
    dimOrStop(RR, MAXEQ, "rr");
    dimOrStop(S, MAXEQ, "s");
    dimOrStop(A, MAXEQ * MAXEQ, "a");
}

// The data file into the data vectors, which it sizes; its summary logged.
void Engine::readData() {
    const bool externalDrift = KTYPE == 2 || KTYPE == 3;
    if (externalDrift && IEXTV <= 0) refuse(columnItems[5], "1 or more with ktype 2 or 3");
    if (IXL <= 0 && NX > 1) ADDLOG(" WARNING: ixl=0 and nx>1 ! ");
    if (IYL <= 0 && NY > 1) ADDLOG(" WARNING: iyl=0 and ny>1 ! ");
    if (IZL <= 0 && NZ > 1) ADDLOG(" WARNING: izl=0 and nz>1 ! ");

    // The data file, GeoEAS form: title, number of variables, their names, one row per datum.
    const std::string dataPath = pathOf(datafl);
    if (const char* kind = inputKind(dataPath)) fatal({"ERROR data file " + dataPath + " is " + kind + ", not a file"});
    if (!rtl::fileExists(dataPath)) fatal({"ERROR data file " + dataPath + " does not exist!"});
    struct Row {
        double dh, x, y, z, ve, v;
    };
    std::vector<Row> rows;
    int32_t NVARI = 0;
    {
        rtl::TextReader din(dataPath);
        title = din.readLine();
        std::string nvLine = din.readLine();
        std::vector<std::pair<size_t, size_t>> tok;
        tokens(nvLine, tok);
        int64_t nv = 0;
        if (tok.empty() || !rtl::parseInt(nvLine.data() + tok[0].first, nvLine.data() + tok[0].second, nv) ||
            nv < 1 || nv > std::numeric_limits<int32_t>::max())
            fatal({"ERROR data file " + dataPath + ": line 2 must hold the number of variables (1 or more)"});
        NVARI = static_cast<int32_t>(nv);
        for (int32_t i = 0; i < NVARI && !din.eof(); ++i) din.skipLine();

        if (IVRL < 1) refuse(columnItems[4], "1 or more");
        const int32_t columns[6] = {IDHL, IXL, IYL, IZL, IVRL, externalDrift ? IEXTV : 0};
        for (int c = 0; c < 6; ++c)
            if (columns[c] > NVARI)
                refuse(columnItems[c], "at most " + i2s(NVARI) + ", the number of columns in " + dataPath);

        // Only the columns used are kept: the buffer is sized by them, never by the count read.
        const int32_t lastUsed =
            std::max({IDHL, IXL, IYL, IZL, IVRL, externalDrift ? IEXTV : 0});
        std::vector<double> buf(static_cast<size_t>(lastUsed) + 1);
        double skipped = 0;
        int64_t lineNo = 2 + NVARI, rowNo = 0;
        while (!din.eof()) {
            std::string line = din.readLine();
            ++lineNo;
            if (isBlankLine(line)) continue;
            ++rowNo;
            tokens(line, tok);
            auto where = [&] {
                return "ERROR data file " + dataPath + ": row " + i2s(rowNo) + " (line " + i2s(lineNo) + ")";
            };
            if (tok.size() < static_cast<size_t>(NVARI))
                fatal({where() + " holds " + i2s(static_cast<int64_t>(tok.size())) + " values, " + i2s(NVARI) +
                       " expected"});
            for (int32_t c = 1; c <= NVARI; ++c) {
                const auto& t = tok[static_cast<size_t>(c - 1)];
                double& slot = c <= lastUsed ? buf[static_cast<size_t>(c)] : skipped;
                if (!rtl::parseReal(line.data() + t.first, line.data() + t.second, slot))
                    fatal({where() + ": \"" + line.substr(t.first, t.second - t.first) + "\" is not a number"});
            }
            const double v = buf[static_cast<size_t>(IVRL)];
            if (v < TMIN || v >= TMAX) continue;
            if (rows.size() == static_cast<size_t>(MAX_FLT))
                fatal({"ERROR data file " + dataPath + " holds more than " + i2s(MAX_FLT) +
                       " data within the trimming limits: the engine's limit is " + i2s(MAX_FLT) + " points"});
            Row r;
            r.dh = IDHL > 0 ? buf[static_cast<size_t>(IDHL)] : -99.0;
            r.x = IXL > 0 ? buf[static_cast<size_t>(IXL)] : XMN;
            r.y = IYL > 0 ? buf[static_cast<size_t>(IYL)] : YMN;
            r.z = IZL > 0 ? buf[static_cast<size_t>(IZL)] : ZMN;
            r.ve = externalDrift ? buf[static_cast<size_t>(IEXTV)] : 1.0;
            r.v = v;
            rows.push_back(r);
        }
    }
    MAXDAT = static_cast<int64_t>(rows.size());
    dimOrStop(X, MAXDAT, "x");
    dimOrStop(Y, MAXDAT, "y");
    dimOrStop(Z, MAXDAT, "z");
    dimOrStop(VR, MAXDAT, "vr");
    dimOrStop(VE, MAXDAT, "ve");
    dimOrStop(DH, MAXDAT, "dh");
    DIMVECTOR(TMP, MAXDAT);
    if (!TMP) fatal({"ERROR: Allocation tmp failed due to insufficient memory.)"});
    dimOrStop(CLOSEBY, MAXDAT, "closeby");

    ND = 0;
    double sum = 0, ssq = 0;
    for (const Row& r : rows) {
        ++ND;
        DH[ND] = r.dh;
        X[ND] = r.x;
        Y[ND] = r.y;
        Z[ND] = r.z;
        VE[ND] = r.ve;
        if (externalDrift && (r.ve < TMIN || r.ve >= TMAX))
            fatal({" External drift variable must be present at all data locations!",
                   " Encountered at data number " + i2s(ND)});
        VR[ND] = r.v;
        sum += r.v;
        ssq += r.v * r.v;
    }
    const double xd = static_cast<double>(static_cast<float>(std::max<int32_t>(ND, 1)));
    const double av = sum / xd;
    const double ss = ssq / xd - av * av;
    ADDLOG("Data for BK3D: Variable number " + i2s(IVRL));
    ADDLOG("  Number   = " + i2s(ND));
    ADDLOG("  Average  = " + r9(av));
    ADDLOG("  Variance = " + r9(ss));
    if (ND == 0) fatal({" ERROR: there are no data"});

}

std::string tempOutName(const std::string& path) { return path + ".tmp"; }

// The output and debugging files are written under their temporary names and put in place at the
// end of the run. Each name must be a regular file or a new name, and neither one of the inputs,
// a file of the caller's or the other file's; then what a killed run left under the temporary
// names goes, whatever it is (a link is removed, not followed).
void Engine::prepareOutputs() {
    const bool gridDrift = (KTYPE == 2 || KTYPE == 3) && KOPTION == 0;
    if (KOPTION == 1) jackfl = datafl;
    const std::vector<std::string> callerFiles = host.filesInUse();
    auto checkOutName = [&](const ParItem& item) {
        const std::string& path = item.text;
        if (path.empty()) refuse(item, "a file name");
        if (const char* kind = otherKind(path))
            refuse({item.field, item.line, path + ", " + kind}, "a regular file or a new name");
        const std::string temp = tempOutName(path);
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(temp, ec)))
            refuse(item, "a name whose temporary name " + temp + " is not a folder");
        // name: the file itself or its temporary name
        auto clash = [&](const std::string& name, const std::string& other, const std::string& otherRole) {
            if (!sameFile(name, other)) return;
            if (name == path) refuse(item, "another file than the " + otherRole);
            refuse(item, "a name whose temporary name " + temp + " is not the " + otherRole);
        };
        for (const std::string& name : {path, temp}) {
            clash(name, pathOf(datafl), "data file");
            if (KOPTION == 2) clash(name, pathOf(jackfl), "jackknife file");
            if (gridDrift) clash(name, pathOf(extfl), "external drift file");
            clash(name, kParFile, "parameter file");
            clash(name, LOGFILENAME, "log file");
            clash(name, tempOutName(LOGFILENAME), "log file's temporary name " + tempOutName(LOGFILENAME));
            for (const std::string& f : callerFiles) clash(name, f, "window's file " + f);
        }
    };
    checkOutName(dbgItem);
    checkOutName(outItem);
    const std::string &dbg = dbgItem.text, &out = outItem.text;
    if (sameFile(dbg, out)) refuse(dbgItem, "another file than the file for kriged output");
    if (sameFile(dbg, tempOutName(out)))
        refuse(dbgItem, "another file than " + tempOutName(out) + ", the temporary name of the file for kriged output");
    if (sameFile(tempOutName(dbg), out))
        refuse(outItem,
               "another file than " + tempOutName(dbg) + ", the temporary name of the file for debugging output");
    if (sameFile(tempOutName(dbg), tempOutName(out)))
        refuse(dbgItem, "a name whose temporary name is not that of the file for kriged output");
    dbgPath = dbg;
    outPath = out;
    for (const std::string& f : {tempOutName(dbgPath), tempOutName(outPath)}) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
    }
}

void Engine::commitOutputs() {
    LDBG.close();
    LOUT.close();
    for (const std::string& f : {dbgPath, outPath})
        if (std::rename(tempOutName(f).c_str(), f.c_str()) != 0) {
            const int err = errno;
            fatal({"ERROR: " + f + " could not be replaced (" + std::strerror(err) + ")"});
        }
}

void Engine::discardOutputs() noexcept {
    for (ResultWriter* w : {&LDBG, &LOUT}) {
        try {
            w->close();
        } catch (...) {
        }
    }
    for (const std::string& f : {dbgPath, outPath})
        if (!f.empty() && !isFolder(tempOutName(f))) rtl::deleteFile(tempOutName(f));
}

// The output and debugging files, and the external drift or jackknife file of the mode.
void Engine::openSideFiles() {
    const bool externalDrift = KTYPE == 2 || KTYPE == 3;
    const bool gridDrift = externalDrift && KOPTION == 0;
    int32_t NVARI = 0;
    LDBG.create(tempOutName(dbgPath), dbgPath);
    LOUT.create(tempOutName(outPath), outPath);
    LOUT.writeln(title);
    if (KOPTION == 0) {
        LOUT.writeln(" 2    " + rtl::fmtInt(NX, 4) + " " + rtl::fmtInt(NY, 4) + " " + rtl::fmtInt(NZ, 4));
        LOUT.writeln("Estimate       EstimationVariance");
    } else if (IKTYPE == 1) {
        LOUT.writeln(" " + i2s(static_cast<int64_t>(NCUT) + 1));
        for (int32_t c = 1; c <= NCUT; ++c)
            LOUT.writeln("Threshold: " + rtl::fmtInt(c, 2) + " = " + rtl::fmtFixed64(CUT[c], 12, 5));
        if (KOPTION == 1) LOUT.writeln("true value");
    } else {
        LOUT.writeln(" 7");
        LOUT.writeln("X              Y              Z              True           Estimate   EstimationVariance "
                     "Error: est-true");
    }

    // External drift in grid mode: one row of the gridded file per node.
    if (gridDrift) {
        if (IEXTVE < 1) refuse(extColumnItem, "1 or more");
        const std::string extPath = pathOf(extfl);
        if (const char* kind = inputKind(extPath)) fatal({"ERROR file " + extPath + " is " + kind + ", not a file"});
        if (!rtl::fileExists(extPath)) fatal({"ERROR file " + extPath + " does not exist!"});
        try {
            LEXT.open(extPath);
            LEXT.skipLine();
            NVARI = toInt32(LEXT.readInt(), extPath);
            LEXT.skipLine();
            for (int32_t i = 0; i < NVARI; ++i) {
                if (LEXT.eof()) rtl::fail(rtl::kInvalidInput, extPath);  // fewer names than the count
                LEXT.skipLine();
            }
        } catch (const rtl::RunError&) {
            LEXT.close();
            fatal({"ERROR in external drift file!"});
        }
        if (IEXTVE > NVARI) refuse(extColumnItem, "at most " + i2s(NVARI) + ", the number of columns in " + extPath);
        if (IDBG >= 3) {
            LDBG.writeln("A secondary variable is being used.  The gridded file");
            LDBG.writeln("must have the same grid specifications as the grid you are kriging.");
            LDBG.writeln("The external drift variable was taken from column " + rtl::fmtInt(IEXTVE, 2));
        }
    }

    // Cross-validation reads the data file itself; jackknife its own file.
    if (KOPTION == 1) {
        IDHLJ = IDHL;
        IXLJ = IXL;
        IYLJ = IYL;
        IZLJ = IZL;
        IVRLJ = IVRL;
        IEXTVJ = IEXTV;
    }
    if (KOPTION == 1 || KOPTION == 2) {
        const std::string jackPath = pathOf(jackfl);
        if (const char* kind = inputKind(jackPath)) fatal({"ERROR file " + jackPath + " is " + kind + ", not a file"});
        if (!rtl::fileExists(jackPath)) fatal({"ERROR file " + jackPath + " does not exist!"});
        try {
            LJACK.open(jackPath);
            LJACK.skipLine();
            NVARIJ = toInt32(LJACK.readInt(), jackPath);
            LJACK.skipLine();
            for (int32_t i = 0; i < NVARIJ; ++i) {
                if (LJACK.eof()) rtl::fail(rtl::kInvalidInput, jackPath);  // fewer names than the count
                LJACK.skipLine();
            }
        } catch (const rtl::RunError&) {
            LJACK.close();
            fatal({"ERROR in jackknife file!"});
        }
        if (NVARIJ < 1) fatal({"ERROR in jackknife file!"});
        // Cross-validation takes the data file's columns (DH, X, Y, Z, var, sec var); jackknife its
        // own, without a DH column.
        const bool cross = KOPTION == 1;
        if (externalDrift && IEXTVJ <= 0)
            refuse(cross ? columnItems[5] : jackColumnItems[4], "1 or more with ktype 2 or 3");
        const int32_t columns[6] = {IDHLJ, IXLJ, IYLJ, IZLJ, IVRLJ, IEXTVJ};
        for (int c = cross ? 0 : 1; c < 6; ++c)
            if (columns[c] > NVARIJ)
                refuse(cross ? columnItems[c] : jackColumnItems[c - 1],
                       "at most " + i2s(NVARIJ) + ", the number of columns in " + jackPath);
    }
}

}  // namespace untbk3d
