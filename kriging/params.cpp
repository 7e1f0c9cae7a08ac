// The parameter file "bk3d.par", its template, and the data, jackknife and external-drift files.
#include <cmath>
#include <algorithm>
#include <cstdlib>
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

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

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

// The parameter reader: free-format numbers with the rest of the line skipped, whole lines.
class ParReader {
public:
    ParReader(Engine& e, const std::string& path) : e_(e), in_(path) {}
    rtl::TextReader& in() { return in_; }

    // Refuses a file that ends before the item (rather than reading zeros for it).
    void need(const char* what) {
        if (in_.seekEof()) e_.fatal({"ERROR in parameter file!", " The file ends before: " + std::string(what)});
    }
    int32_t i32() { return toInt32(in_.readInt(), in_.path()); }
    // The values are kept within the 32-bit float range: larger ones are refused.
    double real() {
        const double v = in_.readReal();
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
            e_.fatal({"ERROR in parameter file " + in_.path() + ", line " + std::to_string(in_.lineNumber()) +
                      ": a number beyond the 32-bit float range"});
        return v;
    }
    void endLine() { in_.skipLine(); }
    // The line of the value read last: a number may run onto the next line.
    int64_t line() const { return in_.lineNumber(); }
    // A value outside its range: the field, its range and the value, with the file and line.
    [[noreturn]] void refuse(int64_t line, const std::string& what) {
        e_.fatal({"ERROR in parameter file " + in_.path() + ", line " + std::to_string(line) + ": " + what});
    }
    std::string name(const char* what) {
        if (in_.eof()) e_.fatal({"ERROR in parameter file!", " The file ends before: " + std::string(what)});
        std::string s = in_.readLine();
        CHKNAM(s, static_cast<int32_t>(s.size()));
        return s;
    }

private:
    Engine& e_;
    rtl::TextReader in_;
};

}  // namespace

std::string pathOf(const std::string& cutName) {
    size_t n = cutName.size();
    while (n > 0 && cutName[n - 1] == ' ') --n;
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

    if (isFolder(kParFile)) fatal({"ERROR - the parameter file " + std::string(kParFile) + " is a folder, not a file"});
    if (!rtl::fileExists(kParFile)) {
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
    rtl::TextReader& in = p.in();
    while (!in.eof()) {
        if (in.readLine().find("STAR") != std::string::npos) break;
    }
    if (in.eof()) fatal({"ERROR in parameter file!"});

    // 1-2: data file and its columns
    datafl = p.name("file with data");
    ADDLOG(" data file = " + datafl);
    p.need("columns for DH,X,Y,Z,var,sec var");
    int64_t xyzLines[3] = {};
    IDHL = p.i32();
    IXL = p.i32();
    xyzLines[0] = p.line();
    IYL = p.i32();
    xyzLines[1] = p.line();
    IZL = p.i32();
    xyzLines[2] = p.line();
    IVRL = p.i32();
    IEXTV = p.i32();
    p.endLine();
    ADDLOG(" columns = " + i2s(IDHL) + " " + i2s(IXL) + " " + i2s(IYL) + " " + i2s(IZL) + " " +
           i2s(IVRL) + " " + i2s(IEXTV) + " ");

    // 3: trimming limits
    p.need("trimming limits");
    TMIN = p.real();
    TMAX = p.real();
    p.endLine();
    ADDLOG(" trimming limits = " + r9(TMIN) + " " + r9(TMAX));

    // 4: kriging option, negative for indicator kriging
    p.need("kriging option");
    int32_t opt = p.i32();
    p.endLine();
    ADDLOG(" kriging option = " + i2s(opt));
    if (opt < 0) {
        IKTYPE = 1;
        KOPTION = -opt;
    } else {
        IKTYPE = 0;
        KOPTION = opt;
    }
    if (KOPTION > 2) fatal({"ERROR: kriging option must be 0, 1 or 2 (negative for indicator kriging)"});

    // 5: cutoffs (indicator mode)
    if (IKTYPE == 1) {
        p.need("number of cutoffs");
        NCUT = p.i32();
        p.endLine();
        MAXCUT = NCUT;
        ADDLOG(" number of cutoffs = " + i2s(NCUT));
        DIMVECTOR(CUT, MAXCUT);
        if (!CUT) fatal({"ERROR: Allocation cut failed due to insufficient memory."});
        DIMVECTOR(CDF, MAXCUT);
        if (!CDF) fatal({"ERROR: Allocation cdf failed due to insufficient memory."});
        p.need("cutoffs");
        std::string line = " cutoffs = ";
        for (int32_t i = 1; i <= NCUT; ++i) {
            CUT[i] = p.real();
            line += ' ';
            line += r9(CUT[i]);
        }
        p.endLine();
        ADDLOG(line);
    }

    // 6-7: jackknife file and its columns
    jackfl = p.name("file with jackknife data");
    ADDLOG(" jackknife data file = " + jackfl);
    p.need("columns for X,Y,Z,vr and sec var");
    int64_t xyzLinesJ[3] = {};
    IXLJ = p.i32();
    xyzLinesJ[0] = p.line();
    IYLJ = p.i32();
    xyzLinesJ[1] = p.line();
    IZLJ = p.i32();
    xyzLinesJ[2] = p.line();
    IVRLJ = p.i32();
    IEXTVJ = p.i32();
    p.endLine();
    ADDLOG(" columns = " + i2s(IXLJ) + " " + i2s(IYLJ) + " " + i2s(IZLJ) + " " + i2s(IVRLJ) + " " +
           i2s(IEXTVJ) + " ");

    // 8-10: debugging level and files
    p.need("debugging level");
    IDBG = p.i32();
    p.endLine();
    ADDLOG(" debugging level = " + i2s(IDBG));
    dbgfl = p.name("file for debugging output");
    ADDLOG(" debugging file = " + dbgfl);
    outfl = p.name("file for kriged output");
    ADDLOG(" output file = " + outfl);

    // 11-13: the grid
    auto gridLine = [&](const char* what, const char* label, const char* ax, int32_t& n, double& mn,
                        double& siz) {
        p.need(what);
        n = p.i32();
        mn = p.real();
        siz = p.real();
        p.endLine();
        ADDLOG(std::string(label) + i2s(n) + " " + rdef(mn) + " " + rdef(siz) + " ");
        if (n < 1) fatal({"ERROR: n" + std::string(ax) + " must be at least 1, it is " + i2s(n)});
        if (!(siz > 0))
            fatal({"ERROR: " + std::string(ax) + "siz must be greater than zero, it is " + r9(siz)});
    };
    gridLine("nx,xmn,xsiz", " nx, xmn, xsiz = ", "x", NX, XMN, XSIZ);
    gridLine("ny,ymn,ysiz", " ny, ymn, ysiz = ", "y", NY, YMN, YSIZ);
    gridLine("nz,zmn,zsiz", " nz, zmn, zsiz = ", "z", NZ, ZMN, ZSIZ);
    // A grid beyond the largest one the window maps is refused before anything is written: its
    // output would only fill the disk.
    int64_t nodes = 0;
    if (KOPTION == 0 && (__builtin_mul_overflow(static_cast<int64_t>(NX) * NY, static_cast<int64_t>(NZ), &nodes) ||
                         nodes > MAXNODES))
        fatal({"ERROR: a grid of " + i2s(NX) + " x " + i2s(NY) + " x " + i2s(NZ) + " nodes is too large: at most " +
               i2s(MAXNODES) + " nodes"});
    // A location column below 0 is no column: where the grid spreads along its axis the column
    // is needed (0 keeps its meaning, absent, with the warning of the data reading).
    {
        const int32_t counts[3] = {NX, NY, NZ};
        const char* const axes[3] = {"X", "Y", "Z"};
        const int32_t cols[3] = {IXL, IYL, IZL}, colsJ[3] = {IXLJ, IYLJ, IZLJ};
        for (int a = 0; a < 3; ++a) {
            if (counts[a] <= 1) continue;
            if (cols[a] < 0)
                p.refuse(xyzLines[a], "the column for " + std::string(axes[a]) +
                                          " must be 1 or more (0: absent), it is " + i2s(cols[a]));
            if (KOPTION == 2 && colsJ[a] < 0)
                p.refuse(xyzLinesJ[a], "the jackknife column for " + std::string(axes[a]) +
                                           " must be 1 or more (0: absent), it is " + i2s(colsJ[a]));
        }
    }

    // 14: block discretisation
    p.need("x,y and z block discretization");
    NXDIS = p.i32();
    NYDIS = p.i32();
    NZDIS = p.i32();
    p.endLine();
    ADDLOG(" block discretization:" + i2s(NXDIS) + " " + i2s(NYDIS) + " " + i2s(NZDIS) + " ");
    // A count of 0 ends the run at the loop's point count, a negative product at the allocation of XDB.

    // 15-16: data per estimate, octants
    p.need("min, max data for kriging");
    NDMIN = p.i32();
    const int64_t ndminLine = p.line();
    NDMAX = p.i32();
    const int64_t ndmaxLine = p.line();
    p.endLine();
    ADDLOG(" ndmin,ndmax = " + i2s(NDMIN) + " " + i2s(NDMAX) + " ");
    if (NDMAX < 1) p.refuse(ndmaxLine, "ndmax must be 1 or more, it is " + i2s(NDMAX));
    if (NDMIN < 0 || NDMIN > NDMAX)
        p.refuse(ndminLine, "ndmin must be 0 to ndmax (" + i2s(NDMAX) + "), it is " + i2s(NDMIN));
    p.need("max per octant");
    NOCT = p.i32();
    p.endLine();
    ADDLOG(" max per octant = " + i2s(NOCT));

    // 17-18: search ellipsoid
    p.need("maximum search radii");
    RADIUS = p.real();
    double radius1 = p.real();
    double radius2 = p.real();
    p.endLine();
    ADDLOG(" search radii = " + r9(RADIUS) + " " + r9(radius1) + " " + r9(radius2) + " ");
    if (RADIUS < EPSLON) fatal({"radius must be greater than zero"});
    SANIS1 = radius1 / RADIUS;
    SANIS2 = radius2 / RADIUS;
    p.need("angles for search ellipsoid");
    SANG1 = p.real();
    SANG2 = p.real();
    SANG3 = p.real();
    p.endLine();
    ADDLOG(" search anisotropy angles = " + r9(SANG1) + " " + r9(SANG2) + " " + r9(SANG3) + " ");

    // 19-23: kriging type, drift
    p.need("ktype, skmean");
    KTYPE = p.i32();
    SKMEAN = p.real();
    p.endLine();
    ADDLOG(" ktype, skmean =" + i2s(KTYPE) + " " + r9(SKMEAN));
    if (KTYPE < 0 || KTYPE > 3) ADDLOG(" WARNING: ktype " + i2s(KTYPE) + " is not 0, 1, 2 or 3: ordinary kriging is done");
    p.need("drift terms");
    std::string drift = " drift terms = ";
    for (int k = 1; k <= MAXDT; ++k) {
        IDRIF[k] = p.i32();
        drift += ' ';
        drift += i2s(IDRIF[k]);
    }
    p.endLine();
    ADDLOG(drift);
    p.need("0, variable; 1, estimate trend");
    ITREND = p.i32();
    const int64_t itrendLine = p.line();
    p.endLine();
    ADDLOG(" itrend = " + i2s(ITREND));
    if (ITREND < 0 || ITREND > 1) p.refuse(itrendLine, "itrend must be 0 or 1, it is " + i2s(ITREND));
    extfl = p.name("gridded file with drift/mean");
    ADDLOG(" external drift file = " + extfl);
    p.need("column number in gridded file");
    IEXTVE = p.i32();
    p.endLine();
    ADDLOG(" variable in external drift file = " + i2s(IEXTVE));

    // 24-26: variogram model
    p.need("nst, nugget effect");
    NST = p.i32();
    C0 = p.real();
    const int64_t c0Line = p.line();
    p.endLine();
    ADDLOG(" nst, c0 = " + i2s(NST) + " " + r9(C0));
    if (NST <= 0)
        fatal({" nst must be at least 1, it has been set to " + i2s(NST) + "\r\n" +
               " The c or a values can be set to zero"});
    if (NST > MAXNST) fatal({" nst must be at most " + i2s(MAXNST) + ", it has been set to " + i2s(NST)});
    if (!(C0 >= 0.0)) p.refuse(c0Line, "the nugget effect (c0) must be 0 or more, it is " + r9(C0));
    for (int32_t i = 1; i <= NST; ++i) {
        p.need("it,cc,ang1,ang2,ang3");
        IT[i] = p.i32();
        const int64_t itLine = p.line();
        CC[i] = p.real();
        const int64_t ccLine = p.line();
        ANG1[i] = p.real();
        ANG2[i] = p.real();
        ANG3[i] = p.real();
        p.endLine();
        ADDLOG(" it,cc,ang[1,2,3]; " + i2s(IT[i]) + " " + r9(CC[i]) + " " + r9(ANG1[i]) + " " +
               r9(ANG2[i]) + " " + r9(ANG3[i]));
        if (IT[i] < 1 || IT[i] > 5)
            p.refuse(itLine, "the type (it) of structure " + i2s(i) + " must be 1 to 5, it is " + i2s(IT[i]));
        if (!(CC[i] >= 0.0))
            p.refuse(ccLine, "the sill (cc) of structure " + i2s(i) + " must be 0 or more, it is " + r9(CC[i]));
        p.need("a_hmax, a_hmin, a_vert");
        AA[i] = p.real();
        double aa1 = p.real();
        double aa2 = p.real();
        p.endLine();
        ANIS1[i] = aa1 / std::max(AA[i], EPSLON);
        ANIS2[i] = aa2 / std::max(AA[i], EPSLON);
        ADDLOG(" a1 a2 a3: " + r9(AA[i]) + " " + r9(aa1) + " " + r9(aa2));
        if (IT[i] == 4) {
            if (AA[i] < 0.0 || AA[i] > 2.0) fatal({" INVALID power variogram"});
        } else if (!(AA[i] > 0.0)) {
            fatal({"ERROR: the range of structure " + i2s(i) + " must be greater than zero"});
        }
    }
    in.close();
}

// The work vectors whose sizes the parameters give.
void Engine::allocateWorkSpace() {
    // Beyond 64 bits the product is simply too many points for the vectors.
    if (__builtin_mul_overflow(static_cast<int64_t>(NXDIS) * NYDIS, static_cast<int64_t>(NZDIS), &MAXDIS))
        MAXDIS = std::numeric_limits<int64_t>::max();
    MAXSAM = static_cast<int64_t>(NDMAX) + 1;
    MAXEQ = MAXSAM + MAXDT + 2;
    auto superBlocks = [](int32_t n) -> int32_t {
        if (n <= 1) return 1;
        float half = static_cast<float>(n) * 0.5f;
        return std::min(static_cast<int32_t>(half), 50);
    };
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
    if (externalDrift && IEXTV <= 0) fatal({"must have external variable"});
    if (IXL <= 0 && NX > 1) ADDLOG(" WARNING: ixl=0 and nx>1 ! ");
    if (IYL <= 0 && NY > 1) ADDLOG(" WARNING: iyl=0 and ny>1 ! ");
    if (IZL <= 0 && NZ > 1) ADDLOG(" WARNING: izl=0 and nz>1 ! ");

    // The data file, GeoEAS form: title, number of variables, their names, one row per datum.
    const std::string dataPath = pathOf(datafl);
    if (isFolder(dataPath)) fatal({"ERROR data file " + datafl + " is a folder, not a file"});
    if (!rtl::fileExists(dataPath)) fatal({"ERROR data file " + datafl + " does not exist!"});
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

        if (IVRL < 1) fatal({"ERROR: the column of the variable must be 1 or more"});
        if (IXL > NVARI || IYL > NVARI || IZL > NVARI || IVRL > NVARI || IDHL > NVARI ||
            (externalDrift && IEXTV > NVARI))
            fatal({"There are only " + i2s(NVARI) + " columns in input data",
                   "  the column asked for in bk3d.par is out of range"});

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
// end of the run. Neither name may be one of the inputs, a file of the caller's, empty or the
// other file's; then what a killed run left under the temporary names goes.
void Engine::prepareOutputs() {
    const bool gridDrift = (KTYPE == 2 || KTYPE == 3) && KOPTION == 0;
    if (KOPTION == 1) jackfl = datafl;
    const std::vector<std::string> callerFiles = host.filesInUse();
    auto checkOutName = [&](const std::string& cut, const char* role) {
        const std::string path = pathOf(cut);
        if (path.empty()) fatal({"ERROR: the " + std::string(role) + " file name is empty"});
        if (isFolder(path)) fatal({"ERROR: the " + std::string(role) + " file " + path + " is a folder, not a file"});
        const std::string temp = tempOutName(path);
        // name: the file itself or its temporary name
        auto clash = [&](const std::string& name, const std::string& other, const std::string& otherRole) {
            if (!sameFile(name, other)) return;
            if (name == path)
                fatal({"ERROR: the " + std::string(role) + " file " + path + " is also the " + otherRole});
            fatal({"ERROR: the " + std::string(role) + " file " + path + " is written first as " + temp +
                   ", which is the " + otherRole});
        };
        for (const std::string& name : {path, temp}) {
            clash(name, pathOf(datafl), "data file");
            if (KOPTION == 2) clash(name, pathOf(jackfl), "jackknife file");
            if (gridDrift) clash(name, pathOf(extfl), "external drift file");
            clash(name, kParFile, "parameter file");
            clash(name, LOGFILENAME, "log file");
            for (const std::string& f : callerFiles) clash(name, f, "window's file " + f);
        }
    };
    checkOutName(dbgfl, "debugging");
    checkOutName(outfl, "output");
    const std::string dbg = pathOf(dbgfl), out = pathOf(outfl);
    if (sameFile(dbg, out)) fatal({"ERROR: the debugging file " + dbg + " is also the output file"});
    if (sameFile(dbg, tempOutName(out)))
        fatal({"ERROR: the debugging file " + dbg + " is also the temporary name of the output file " + out});
    if (sameFile(tempOutName(dbg), out))
        fatal({"ERROR: the output file " + out + " is also the temporary name of the debugging file " + dbg});
    if (sameFile(tempOutName(dbg), tempOutName(out)))
        fatal({"ERROR: the debugging file " + dbg + " and the output file " + out + " have one temporary name"});
    dbgPath = dbg;
    outPath = out;
    for (const std::string& f : {tempOutName(dbgPath), tempOutName(outPath)})
        if (rtl::fileExists(f) && !isFolder(f)) rtl::deleteFile(f);
}

void Engine::commitOutputs() {
    LDBG.close();
    LOUT.close();
    for (const std::string& f : {dbgPath, outPath})
        if (!rtl::renameFile(tempOutName(f), f)) fatal({"ERROR: " + tempOutName(f) + " could not be renamed to " + f});
}

void Engine::discardOutputs() noexcept {
    for (rtl::TextWriter* w : {&LDBG, &LOUT}) {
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
    LDBG.open(tempOutName(dbgPath));
    LOUT.open(tempOutName(outPath));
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
        if (IEXTVE < 1) fatal({"ERROR: the column in the external drift file must be 1 or more"});
        const std::string extPath = pathOf(extfl);
        if (isFolder(extPath)) fatal({"ERROR file " + extfl + " is a folder, not a file"});
        if (!rtl::fileExists(extPath)) fatal({"ERROR file " + extfl + " does not exist!"});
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
        if (IEXTVE > NVARI)
            fatal({"There are only " + i2s(NVARI) + " columns in external drift file",
                   "  the column asked for in bk3d.par is out of range"});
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
        if (isFolder(jackPath)) fatal({"ERROR file " + jackfl + " is a folder, not a file"});
        if (!rtl::fileExists(jackPath)) fatal({"ERROR file " + jackfl + " does not exist!"});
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
        if (externalDrift && IEXTVJ <= 0) fatal({"must have external variable"});
        if (IDHLJ > NVARIJ || IXLJ > NVARIJ || IYLJ > NVARIJ || IZLJ > NVARIJ || IVRLJ > NVARIJ ||
            IEXTVJ > NVARIJ)
            fatal({"There are only " + i2s(NVARIJ) + " columns in jackknife data",
                   "  the column asked for in bk3d.par is out of range"});
    }
}

}  // namespace untbk3d
