#pragma once
// The state of one engine run, shared by the engine's source files. Not part of the face.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kriging/routines.h"
#include "rtl/textio.h"

namespace untbk3d {

inline constexpr const char* PARFILENAME = "bk3d.par";
inline constexpr const char* LOGFILENAME = "bk3dlog.txt";

// Squared distance in the rotated and scaled frame of one slot, in SQDIST's order of operations;
// the loops that use it keep the nine factors in registers.
struct Rotated {
    double m00, m01, m02, m10, m11, m12, m20, m21, m22;
    explicit Rotated(const double (&m)[3][3])
        : m00(m[0][0]), m01(m[0][1]), m02(m[0][2]), m10(m[1][0]), m11(m[1][1]), m12(m[1][2]), m20(m[2][0]),
          m21(m[2][1]), m22(m[2][2]) {}
    double sqdist(double dx, double dy, double dz) const {
        const double c1 = m00 * dx + m01 * dy + m02 * dz;
        const double c2 = m10 * dx + m11 * dy + m12 * dz;
        const double c3 = m20 * dx + m21 * dy + m22 * dz;
        double sqd = 0.0;
        sqd = sqd + c1 * c1;
        sqd = sqd + c2 * c2;
        sqd = sqd + c3 * c3;
        return sqd;
    }
};

// Rotated squared distances from a point to the points from..to (vectorised where the processor
// allows).
void pointDistances(const Rotated& rot, double x, double y, double z, const double* __restrict px,
                    const double* __restrict py, const double* __restrict pz, double* __restrict hs, int32_t from,
                    int32_t to);

// Nearest-first search of the NDMAX nearest data through the super blocks, ring by ring, with an
// early stop once no closer datum can remain: the first NDMAX of SRCHSUPR (without octants), in
// its order. Where equal distances leave that order to the quicksort, it scans the radius and
// sorts only as far as the first NDMAX. false (NDMAX below 1): SRCHSUPR decides.
class NearestSearch {
public:
    void setup(const SuperBlocks& sb, const ROTMAT& rot, int32_t slot, int32_t nsbtosr, const int32_t* ixs,
               const int32_t* iys, const int32_t* izs, int32_t ndmax);
    bool find(double xloc, double yloc, double zloc, double radsqd, const double* x, const double* y,
              const double* z, const int32_t* nisb, int32_t& nclose, double* closeby);

private:
    struct Offset {
        int32_t i = 0, j = 0, k = 0;
    };
    struct Cand {
        double d = 0;
        int32_t i = 0;
    };
    SuperBlocks sb;
    const ROTMAT* rotmat = nullptr;
    int32_t irot = 0, k = 0;
    double sigma2 = 0;
    std::vector<Offset> offsets;     // grouped by ring
    std::vector<int32_t> ringStart;  // offsets of ring r: ringStart[r] .. ringStart[r + 1] - 1
    std::vector<Cand> best;          // the k nearest so far, ascending
    // For equal distances: the offset list cut into runs (offset i; j0..j1 or k0..k1), and the
    // data in column order of their blocks (x, then y, then z; each block's data in their own
    // order), made at the first need, so that a run's data lie together.
    struct Run {
        int32_t i, j0, j1, k0, k1;
    };
    void arrange(const double* x, const double* y, const double* z, const int32_t* nisb);
    std::vector<Run> runs;
    std::vector<double> cx, cy, cz, cindex;  // from 0; cindex: the datum's index
    std::vector<int32_t> columnStart;        // block (x, y, z) from 0: its first datum at [(x * NY + y) * NZ + z]
    std::vector<double> hs, dist;            // the scan's distances: per datum, and of the data found
};

bool exactSearchForced();

// The covariance model of a run, prepared once: the same values as COVA3 (slot i for structure
// i), faster, and the average over the block's discretisation points.
class CovModel {
public:
    // cellSize: the grid's cell size. Two points count as one when their squared distance is
    // below 1e-5 (the nugget then counts in their covariance) and, for the block average, when
    // it is below 1e-6; on a grid whose cells are below sqrt(10) units both limits shrink with
    // the square of the cell size (a millionth and a ten-millionth of its square), so the same
    // points coincide whatever the units of the coordinates.
    void setup(int32_t nst, double c0, const int32_t* it, const double* cc, const double* aa, const ROTMAT& rotmat,
               double cellSize = 0.0);
    double point(double x1, double y1, double z1, double x2, double y2, double z2) const;
    // Covariance of a datum with the block: the mean over the points, the nugget left out for a
    // point that the datum coincides with. scratch grows to what it needs once.
    double block(double xa, double ya, double za, const double* xdb, const double* ydb, const double* zdb,
                 int32_t ndb, std::vector<double>& scratch) const;
    // The data-to-data part of a kriging matrix of order neq (stored by columns, from 1).
    void matrix(const double* xa, const double* ya, const double* za, int32_t na, double* a, int32_t neq,
                std::vector<double>& scratch) const;

private:
    int32_t nst_ = 0;
    double c0_ = 0, cmax_ = 0;
    int32_t it_[MAXNST + 1] = {};
    double cc_[MAXNST + 1] = {}, aa_[MAXNST + 1] = {};
    const ROTMAT* rot_ = nullptr;
    bool single_ = false;
    double coincident_ = 1e-5, samePoint_ = EPSLON;
};

// A value of bk3d.par as read: its field, the line it stands on and its text as written.
struct ParItem {
    std::string field;
    int64_t line = 0;
    std::string text;
};

// An output or debugging file of a run, written under its temporary name, which is made afresh:
// nothing already at that name is followed or reused. A failure names the file the user named
// and its cause ("Disk write error: bk3d.out (No space left on device)").
class ResultWriter {
public:
    ResultWriter() = default;
    ResultWriter(const ResultWriter&) = delete;
    ResultWriter& operator=(const ResultWriter&) = delete;
    ~ResultWriter();

    void create(const std::string& temp, const std::string& shownName);
    void write(const std::string& s);
    void writeln(const std::string& s = std::string());  // s + CR LF
    void close();  // flushes and checks; nothing when not open

private:
    std::FILE* f_ = nullptr;
    std::string name_;
};

// Thrown by Engine::stop() after the message is logged: ends the run, MAIN releases and returns.
struct StopRun {};

struct Engine {
    explicit Engine(Host& h) : host(h) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Host& host;

    // ---- parameters (reset per run: each run has its own Engine) ----
    double TMIN = 0, TMAX = 0;
    int32_t KOPTION = 0, IKTYPE = 0;
    int32_t NCUT = 0;
    int64_t MAXCUT = 0;
    int32_t IXLJ = 0, IYLJ = 0, IZLJ = 0, IVRLJ = 0, IEXTVJ = 0, IDHLJ = 0;
    int32_t NVARIJ = 0;
    int32_t IDBG = 0;
    int32_t NX = 0, NY = 0, NZ = 0;
    double XMN = 0, YMN = 0, ZMN = 0, XSIZ = 0, YSIZ = 0, ZSIZ = 0;
    int32_t NXDIS = 0, NYDIS = 0, NZDIS = 0;
    int32_t NDMIN = 0, NDMAX = 0;
    int32_t NOCT = 0;
    double RADIUS = 0, SANG1 = 0, SANG2 = 0, SANG3 = 0, SANIS1 = 0, SANIS2 = 0;
    int32_t KTYPE = 0;
    double SKMEAN = 0;
    int32_t IDRIF[MAXDT + 1] = {};
    int32_t ITREND = 0;
    int32_t IEXTVE = 0;
    int32_t NST = 0;
    double C0 = 0;
    int32_t IT[MAXNST + 1] = {};
    double CC[MAXNST + 1] = {}, ANG1[MAXNST + 1] = {}, ANG2[MAXNST + 1] = {},
           ANG3[MAXNST + 1] = {}, AA[MAXNST + 1] = {}, ANIS1[MAXNST + 1] = {},
           ANIS2[MAXNST + 1] = {};
    int32_t ND = 0;

    // Data file columns and names (local to the reading in spirit, kept for the loop's messages).
    int32_t IDHL = 0, IXL = 0, IYL = 0, IZL = 0, IVRL = 0, IEXTV = 0;
    std::string datafl, jackfl, dbgfl, outfl, extfl;  // as cut: trailing blanks included
    // Items checked after the reading, kept for their messages.
    ParItem outItem, dbgItem, extColumnItem;
    ParItem columnItems[6];      // DH, X, Y, Z, var, sec var
    ParItem jackColumnItems[5];  // X, Y, Z, vr, sec var
    std::string title;                                 // first line of the data file
    std::string dbgPath, outPath;  // the debugging and output files, once their names are checked

    // ---- derived sizes ----
    int64_t MAXDAT = 0, MAXSAM = 0, MAXEQ = 0, MAXSB = 0, MAXDIS = 0;
    int32_t MAXSBX = 0, MAXSBY = 0, MAXSBZ = 0;

    // ---- work vectors ----
    PVECTOR CUT, CDF;
    PVECTOR XA, YA, ZA, VRA, VEA;
    PVECTOR XDB, YDB, ZDB;
    PVECTOR R, RR, S;
    PVECTOR A;
    PVECTOR X, Y, Z, VR, VE, DH, TMP, CLOSEBY;
    PINTVECTOR NISB;
    PINTVECTOR IXSBTOSR, IYSBTOSR, IZSBTOSR;

    // ---- files ----
    ResultWriter LDBG, LOUT;
    rtl::TextReader LEXT, LJACK;

    // ---- covariance model and block ----
    ROTMAT rotmat;
    int32_t NDB = 0;     // discretisation points
    double UNBIAS = 0;   // covariance at distance 0
    double CBB = 0;      // average covariance within the block
    double BV[MAXDT + 1] = {};  // rescaled block means of the drift terms
    CovModel covModel;
    double cova(double x1, double y1, double z1, double x2, double y2, double z2) const;

    // ---- outcome ----
    int64_t nodesHandedOver = 0;
    int64_t errorRows = 0;
    double meanAbsoluteError = 0, meanSignedError = 0, meanSquaredError = 0;
    Outcome count;  // its estimated, worked, the counts by cause and notEstimated
    std::string stopMessage;

    // ---- operations (run.cpp) ----
    void ADDLOG(const std::string& txt);
    // Logs the lines, remembers them as the run's message and ends the run.
    [[noreturn]] void fatal(std::initializer_list<std::string> lines);
    // A value of bk3d.par refused: "ERROR in parameter file bk3d.par, line N: <field> must be
    // <what>, it is <text>".
    [[noreturn]] void refuse(const ParItem& item, const std::string& what);
    void releaseVectors();  // in the release order of the run's end

    // ---- parameter file and data (params.cpp) ----
    void READPARM();  // the four steps below, in turn
    void readParameters();
    void prepareOutputs();
    void allocateWorkSpace();
    void readData();
    void openSideFiles();
    // The output and debugging files in place of the previous ones, at the end of a run; or,
    // when a run did not finish, their temporary files removed and the previous ones kept.
    void commitOutputs();
    void discardOutputs() noexcept;
    // Allocates a work vector, or logs the failure under its name and ends the run.
    void dimOrStop(PVECTOR& v, int64_t ub, const char* name);
    void dimIntOrStop(PINTVECTOR& v, int64_t ub, const char* name);

    // ---- kriging loop (bk3d.cpp, the next stage) ----
    void BK3D();
};

// Opening name of a file-name parameter: trailing blanks and tabs are not part of a path.
std::string pathOf(const std::string& cutName);

// The name an output file is written under until the run has finished.
std::string tempOutName(const std::string& path);

}  // namespace untbk3d
