// The engine's data files under a fixed small run: the first byte picks cross-validation,
// jackknife or external drift; the rest is the data file, then after a line "%%" the jackknife
// or drift file.
#include "fuzz.h"
#include "kriginghost.h"
#include "rtl/error.h"

namespace {
// Builds the fixed parameter text: option 1 cross-validates, 2 jackknifes against xvk.dat, 0 krigs
// the grid; ktype 1 is ordinary kriging, 3 external drift from extdrift.dat. The 4 by 3 by 1 grid
// (12 nodes) and at most 8 data per estimate keep each run short.
std::string par(int option, int ktype) {
    return "Parameters for BK3D\n*******************\n\nSTART OF PARAMETERS:\n"
           "data.dat                 -file with data\n"
           "0  1  2  0  3  4         -   columns for DH,X,Y,Z,var,sec var\n"
           "-1.0e21   1.0e21         -   trimming limits\n" +
           std::to_string(option) + "                        -option: 0=grid, 1=cross, 2=jackknife\n" +
           "xvk.dat                  -file with jackknife data\n"
           "1   2   0    3    4      -   columns for X,Y,Z,vr and sec var\n"
           "1                        -debugging level: 0,1,2,3\n"
           "bk3d-debug.txt           -file for debugging output\n"
           "bk3d.out                 -file for kriged output\n"
           "4   0.5    1.0           -nx,xmn,xsiz\n"
           "3   0.5    1.0           -ny,ymn,ysiz\n"
           "1    0.5    1.0          -nz,zmn,zsiz\n"
           "1    1      1            -x,y and z block discretization\n"
           "1    8                   -min, max data for kriging\n"
           "0                        -max per octant (0-> not used)\n"
           "20.0  20.0  20.0         -maximum search radii\n"
           " 0.0   0.0   0.0         -angles for search ellipsoid\n" +
           std::to_string(ktype) + "     2.302                -0=SK,1=OK,2=non-st SK,3=exdrift\n" +
           "0 0 0 0 0 0 0 0 0        -drift: x,y,z,xx,yy,zz,xy,xz,zy\n"
           "0                        -0, variable; 1, estimate trend\n"
           "extdrift.dat             -gridded file with drift/mean\n"
           "1                        -  column number in gridded file\n"
           "1    0.2                 -nst, nugget effect\n"
           "1    0.8  0.0   0.0   0.0 -it,cc,ang1,ang2,ang3\n"
           "         10.0  10.0  10.0 -a_hmax, a_hmin, a_vert\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    // An empty input has no byte to pick the run with, so it is skipped before any file is
    // written.
    if (size < 1) return 0;
    // For example a first byte of 5 gives 5 % 3 = 2, the external-drift grid run; 0, 3, 6 give
    // cross-validation and 1, 4, 7 the jackknife.
    const int pick = data[0] % 3;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::writeFile("data.dat", fuzz::cut(rest, "\n%%\n"));
    // Without a "%%" line, cut leaves rest empty, so this second file is written but holds
    // nothing.
    fuzz::writeFile(pick == 2 ? "extdrift.dat" : "xvk.dat", rest);
    fuzz::writeFile("bk3d.par", pick == 0 ? par(1, 1) : pick == 1 ? par(2, 1) : par(0, 3));
    fuzz::QuietHost host;
    // Runs the whole engine from bk3d.par; its outputs bk3d.out and bk3d-debug.txt land in the
    // work folder entered above.
    untbk3d::MAIN(host);
    return 0;
}
