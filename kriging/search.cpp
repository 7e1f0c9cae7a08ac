// Super-block search: data sorted by super block, the offsets worth visiting, and the search
// around one location.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kriging/engine.h"

namespace untbk3d {

// Maps a coordinate to its cell. Cell i spans min + (i - 1.5)*siz to min + (i - 0.5)*siz, so
// adding 1.5 and truncating gives i. For example, min 0, siz 10 and loc 12 give t 2.7 and index 2,
// the cell centred at 10. Outside the grid INFLAG is false and INDEX is the nearer edge cell.
void GETINDX(int32_t n, double min, double siz, double loc, int32_t& index, bool& inflag) {
    const double t = (loc - min) / siz + 1.5;
    // Integer part toward zero, clamped to 1..n; compared in reals so that no conversion overflows.
    if (!(t >= 1.0)) {
        // A NaN location fails every comparison and lands here, in cell 1.
        index = 1;
        inflag = false;
    } else if (t >= static_cast<double>(n) + 1.0) {
        index = n;
        inflag = false;
    } else {
        index = static_cast<int32_t>(t);
        inflag = true;
    }
}

namespace {

// Quicksort state shared by the recursion: the key array, up to seven companion arrays that get
// every exchange made on the keys, and the bound past which right-hand ranges are not sorted.
struct Sorter {
    double* a;
    double* comp[7];
    int32_t nperm;
    int64_t last;  // a range that starts beyond it is left unsorted

    // Hoare-style partition around the middle element's value. After the loop, l..j holds keys no
    // greater than the pivot and i..r keys no smaller, and each side is sorted, left first. The
    // sequence of exchanges decides the order among equal keys.
    void sort(int64_t l, int64_t r) {
        int64_t i = l, j = r;
        const double x = a[(l + r) / 2];
        do {
            while (a[i] < x) ++i;
            while (x < a[j]) --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                for (int32_t k = 0; k < nperm; ++k) std::swap(comp[k][i], comp[k][j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) sort(l, j);
        // A right part is skipped only when it starts past LAST. With LAST at the range end, as
        // SORTEM sets it, every part is sorted.
        if (i < r && i <= last) sort(i, r);
    }
};

}  // namespace

void SORTEM(int64_t ib, int64_t ie, double* a, int32_t iperm, double* b, double* c, double* d,
            double* e, double* f, double* g, double* h) {
    // Empty and one-element ranges need no work, and IB beyond IE also returns.
    if (ib >= ie) return;
    // An IPERM outside 1..7 carries no companions. Only the first IPERM pointers are touched, so
    // the rest may be null.
    Sorter s{a, {b, c, d, e, f, g, h}, (iperm >= 1 && iperm <= 7) ? iperm : 0, ie};
    s.sort(ib, ie);
}

namespace {

// The exchanges of SORTEM on A[1..n] and B, except the sorts of ranges that lie wholly beyond
// position m: A[1..m] and B[1..m] end as the whole sort leaves them.
void sortFirst(int64_t n, double* a, double* b, int64_t m) {
    if (n <= 1) return;
    // Every partition that touches positions up to M is still made, and only ranges starting past
    // M are cut, so those positions and their tie order match the full sort.
    Sorter s{a, {b}, 1, m};
    s.sort(1, n);
}

}  // namespace

void SETSUPR(int32_t nx, double xmn, double xsiz, int32_t ny, double ymn, double ysiz, int32_t nz,
             double zmn, double zsiz, int32_t nd, double* x, double* y, double* z, double* vr,
             double* tmp, int32_t nsec, double* sec1, double* sec2, double* sec3, int32_t maxsbx,
             int32_t maxsby, int32_t maxsbz, int32_t* nisb, SuperBlocks& sb) {
    // There are at most MAXSB* super blocks per axis and never more than grid cells, and they
    // split the grid's extent evenly. For example, 100 cells of 10 with MAXSBX 20 give 20 super
    // blocks of 50.
    sb.nxsup = std::min(nx, maxsbx);
    sb.nysup = std::min(ny, maxsby);
    sb.nzsup = std::min(nz, maxsbz);
    sb.xsizsup = static_cast<double>(nx) * xsiz / static_cast<double>(sb.nxsup);
    sb.ysizsup = static_cast<double>(ny) * ysiz / static_cast<double>(sb.nysup);
    sb.zsizsup = static_cast<double>(nz) * zsiz / static_cast<double>(sb.nzsup);
    // The first super-block centre lies half a super block inside the grid's lower edge. With XMN
    // 5, XSIZ 10 and XSIZSUP 50 the edge is 0 and XMNSUP is 25.
    sb.xmnsup = (xmn - 0.5 * xsiz) + 0.5 * sb.xsizsup;
    sb.ymnsup = (ymn - 0.5 * ysiz) + 0.5 * sb.ysizsup;
    sb.zmnsup = (zmn - 0.5 * zsiz) + 0.5 * sb.zsizsup;

    // Block numbers run x fastest: block (ix, iy, iz) is ix + (iy-1)*nxsup + (iz-1)*nxsup*nysup,
    // from 1 to nblocks.
    const int64_t nblocks = static_cast<int64_t>(sb.nxsup) * sb.nysup * sb.nzsup;
    for (int64_t b = 1; b <= nblocks; ++b) nisb[b] = 0;
    // Data outside the grid count in the edge block that GETINDX clamps them to. TMP holds each
    // datum's block number as the sort key.
    for (int32_t i = 1; i <= nd; ++i) {
        int32_t ix, iy, iz;
        bool inflag;
        GETINDX(sb.nxsup, sb.xmnsup, sb.xsizsup, x[i], ix, inflag);
        GETINDX(sb.nysup, sb.ymnsup, sb.ysizsup, y[i], iy, inflag);
        GETINDX(sb.nzsup, sb.zmnsup, sb.zsizsup, z[i], iz, inflag);
        const int64_t ii = ix + static_cast<int64_t>(iy - 1) * sb.nxsup +
                           static_cast<int64_t>(iz - 1) * sb.nxsup * sb.nysup;
        tmp[i] = static_cast<double>(ii);
        nisb[ii] += 1;
    }
    // Secondary arrays past the third are not carried, and a negative count carries none.
    const int32_t ns = std::max(0, std::min(nsec, 3));
    double* secs[3] = {sec1, sec2, sec3};
    double* c5 = ns >= 1 ? secs[0] : nullptr;
    double* c6 = ns >= 2 ? secs[1] : nullptr;
    double* c7 = ns >= 3 ? secs[2] : nullptr;
    // Sorting by block number moves coordinates, values and the chosen secondary arrays together,
    // so each block's data become one contiguous run.
    SORTEM(1, nd, tmp, 4 + ns, x, y, z, vr, c5, c6, c7);
    // After this running sum, block b's data are positions NISB[b-1]+1..NISB[b], from 1 for block
    // 1, and NISB[nblocks] is ND.
    for (int64_t b = 1; b < nblocks; ++b) nisb[b + 1] = nisb[b] + nisb[b + 1];
}

void PICKSUP(const SuperBlocks& sb, int32_t irot, int32_t maxrot, const ROTMAT& rotmat, double radsqd,
             int32_t& nsbtosr, int32_t* ixsbtosr, int32_t* iysbtosr, int32_t* izsbtosr) {
    nsbtosr = 0;
    // Offsets are tried with i outermost and k innermost. SRCHSUPR and NearestSearch both rely on
    // this list order. At most (2nx-1)(2ny-1)(2nz-1) offsets can be stored.
    for (int32_t i = -(sb.nxsup - 1); i <= sb.nxsup - 1; ++i) {
        for (int32_t j = -(sb.nysup - 1); j <= sb.nysup - 1; ++j) {
            for (int32_t k = -(sb.nzsup - 1); k <= sb.nzsup - 1; ++k) {
                const double xo = i * sb.xsizsup;
                const double yo = j * sb.ysizsup;
                const double zo = k * sb.zsizsup;
                // The shortest distance between the blocks' corners (at most 1e21) within the
                // radius: the corner pairs give three distinct offsets per axis, and one offset
                // within the radius is enough.
                bool reached = 1.0e21 <= radsqd;
                // For an offset of i blocks the x separations tried are (i-1), i and (i+1)
                // super-block widths; with width 50 and i 2 these are 50, 100 and 150. Each of the
                // 27 combinations goes through the rotated, scaled distance.
                for (int di = -2; di <= 2 && !reached; di += 2)
                    for (int dj = -2; dj <= 2 && !reached; dj += 2)
                        for (int dk = -2; dk <= 2 && !reached; dk += 2) {
                            const double xdis = di * 0.5 * sb.xsizsup + xo;
                            const double ydis = dj * 0.5 * sb.ysizsup + yo;
                            const double zdis = dk * 0.5 * sb.zsizsup + zo;
                            reached = SQDIST(0.0, 0.0, 0.0, xdis, ydis, zdis, irot, maxrot, rotmat) <= radsqd;
                        }
                if (reached) {
                    ++nsbtosr;
                    ixsbtosr[nsbtosr] = i;
                    iysbtosr[nsbtosr] = j;
                    izsbtosr[nsbtosr] = k;
                }
            }
        }
    }
}

void SRCHSUPR(double xloc, double yloc, double zloc, double radsqd, int32_t irot, int32_t maxrot,
              const ROTMAT& rotmat, int32_t nsbtosr, const int32_t* ixsbtosr, const int32_t* iysbtosr,
              const int32_t* izsbtosr, int32_t noct, const double* x, const double* y, const double* z,
              double* tmp, const int32_t* nisb, const SuperBlocks& sb, int32_t& nclose, double* closeby,
              int32_t& infoct) {
    int32_t ix, iy, iz;
    bool inflag;
    // This is the location's own super block; a location outside the grid is searched from the
    // nearest edge block.
    GETINDX(sb.nxsup, sb.xmnsup, sb.xsizsup, xloc, ix, inflag);
    GETINDX(sb.nysup, sb.ymnsup, sb.ysizsup, yloc, iy, inflag);
    GETINDX(sb.nzsup, sb.zmnsup, sb.zsizsup, zloc, iz, inflag);

    nclose = 0;
    // Offsets whose block leaves the grid are skipped. The others are visited in list order and
    // each block's data in stored order, which is the order the sort receives and so settles how
    // equal distances end up.
    for (int32_t isup = 1; isup <= nsbtosr; ++isup) {
        const int32_t ixsup = ix + ixsbtosr[isup];
        const int32_t iysup = iy + iysbtosr[isup];
        const int32_t izsup = iz + izsbtosr[isup];
        if (ixsup <= 0 || ixsup > sb.nxsup || iysup <= 0 || iysup > sb.nysup || izsup <= 0 || izsup > sb.nzsup)
            continue;
        const int64_t ii = ixsup + static_cast<int64_t>(iysup - 1) * sb.nxsup +
                           static_cast<int64_t>(izsup - 1) * sb.nxsup * sb.nysup;
        // Block 1's data start at position 1, and every other block's start right after the
        // previous block's last.
        const int32_t first = ii == 1 ? 1 : nisb[ii - 1] + 1;
        const int32_t last = nisb[ii];
        for (int32_t i = first; i <= last; ++i) {
            const double hsqd = SQDIST(xloc, yloc, zloc, x[i], y[i], z[i], irot, maxrot, rotmat);
            if (hsqd > radsqd) continue;
            ++nclose;
            closeby[nclose] = static_cast<double>(i);
            tmp[nclose] = hsqd;
        }
    }
    // Sorts nearest first, with CLOSEBY (data positions as reals) moved along with the distances.
    SORTEM(1, nclose, tmp, 1, closeby, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // A NOCT of zero or less keeps every datum found and leaves INFOCT as it was.
    if (noct <= 0) return;
    int32_t inoct[9] = {};
    // Once all eight octants hold NOCT data no later datum can be kept, so the scan stops at
    // 8*NOCT.
    const int64_t nlimit = 8 * static_cast<int64_t>(noct);
    int32_t kept = 0;
    for (int32_t j = 1; j <= nclose; ++j) {
        const int32_t i = static_cast<int32_t>(closeby[j]);
        const double h = tmp[j];
        const double dx = x[i] - xloc, dy = y[i] - yloc, dz = z[i] - zloc;
        int iq;
        // Octants 1-4 lie at or above the location and 5-8 below, each quartered by the signs of
        // dx and dy. A datum at the location itself, with dx and dy zero, falls in 4 (or 8).
        if (dz < 0.0) {
            iq = 8;
            if (dx <= 0.0 && dy > 0.0) iq = 5;
            if (dx > 0.0 && dy >= 0.0) iq = 6;
            if (dx < 0.0 && dy <= 0.0) iq = 7;
        } else {
            iq = 4;
            if (dx <= 0.0 && dy > 0.0) iq = 1;
            if (dx > 0.0 && dy >= 0.0) iq = 2;
            if (dx < 0.0 && dy <= 0.0) iq = 3;
        }
        inoct[iq] += 1;
        // Data come in distance order, so each octant keeps its NOCT nearest, packed to the front
        // of CLOSEBY and TMP.
        if (inoct[iq] <= noct) {
            ++kept;
            closeby[kept] = static_cast<double>(i);
            tmp[kept] = h;
            if (kept >= nlimit) break;
        }
    }
    nclose = kept;
    // INFOCT counts the octants met by the data examined before the scan ended.
    infoct = 0;
    for (int q = 1; q <= 8; ++q)
        if (inoct[q] > 0) ++infoct;
}


// ---- Nearest-first search with early stop (grid mode) ----------------------------------------

namespace {
// One setting for the whole process: useExactSearch sets it and exactSearchForced reads it.
bool g_exactSearch = false;
}

void useExactSearch(bool on) { g_exactSearch = on; }
bool exactSearchForced() { return g_exactSearch; }

// Prepares the search for one super-block grid and one rotation slot. ROT is kept by pointer, so
// it must outlive later calls to find. K is one more than NDMAX so that a tie at the NDMAX-th
// place can be seen. Clearing columnStart makes the next tie rebuild the arrangement.
void NearestSearch::setup(const SuperBlocks& sblocks, const ROTMAT& rot, int32_t slot, int32_t nsbtosr,
                          const int32_t* ixs, const int32_t* iys, const int32_t* izs, int32_t ndmax) {
    sb = sblocks;
    rotmat = &rot;
    irot = slot;
    k = ndmax + 1;
    best.assign(static_cast<size_t>(std::max(k, 1)), Cand{});
    // The list cut into runs of offsets whose blocks follow one another in column order (x, then
    // y, then z): along y in a one-layer grid, along z otherwise.
    runs.clear();
    // PICKSUP lists k innermost, so consecutive entries with equal i and j and k rising by one
    // form a run along z. In a one-layer grid every k is 0, so runs follow j instead.
    const bool alongY = sb.nzsup == 1;
    for (int32_t s = 1; s <= nsbtosr; ++s) {
        if (!runs.empty()) {
            Run& r = runs.back();
            if (alongY && ixs[s] == r.i && iys[s] == r.j1 + 1 && izs[s] == r.k0) {
                r.j1 = iys[s];
                continue;
            }
            if (!alongY && ixs[s] == r.i && iys[s] == r.j0 && izs[s] == r.k1 + 1) {
                r.k1 = izs[s];
                continue;
            }
        }
        runs.push_back(Run{ixs[s], iys[s], iys[s], izs[s], izs[s]});
    }
    columnStart.clear();
    // Offsets grouped by their ring (Chebyshev distance), each ring in list order.
    int32_t maxRing = 0;
    for (int32_t s = 1; s <= nsbtosr; ++s)
        maxRing = std::max({maxRing, std::abs(ixs[s]), std::abs(iys[s]), std::abs(izs[s])});
    // Counting sort by ring. ringStart[r+1] first counts ring r, the prefix sum turns it into
    // slots ringStart[r]..ringStart[r+1]-1, and fill keeps list order within each ring.
    ringStart.assign(static_cast<size_t>(maxRing) + 2, 0);
    for (int32_t s = 1; s <= nsbtosr; ++s)
        ++ringStart[static_cast<size_t>(std::max({std::abs(ixs[s]), std::abs(iys[s]), std::abs(izs[s])})) + 1];
    for (size_t r = 1; r < ringStart.size(); ++r) ringStart[r] += ringStart[r - 1];
    offsets.assign(static_cast<size_t>(nsbtosr), Offset{});
    std::vector<int32_t> fill(ringStart.begin(), ringStart.end() - 1);
    for (int32_t s = 1; s <= nsbtosr; ++s) {
        const int32_t r = std::max({std::abs(ixs[s]), std::abs(iys[s]), std::abs(izs[s])});
        offsets[static_cast<size_t>(fill[static_cast<size_t>(r)]++)] = Offset{ixs[s], iys[s], izs[s]};
    }
    // The slot's rows are orthogonal: its smallest singular value is its shortest row.
    double minRow = 1e300;
    // sigma2 times a squared Euclidean separation bounds the slot's squared distance from below.
    // The factor 1 - 1e-9 stops rounding from lifting that bound.
    for (int r = 0; r < 3; ++r) {
        const double* m = rot.m[slot][r];
        minRow = std::min(minRow, m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    }
    sigma2 = minRow * (1.0 - 1e-9);
}

bool NearestSearch::find(double xloc, double yloc, double zloc, double radsqd, const double* x, const double* y,
                         const double* z, const int32_t* nisb, int32_t& nclose, double* closeby) {
    // With NDMAX below 1 there is nothing to choose; false leaves the search to the caller.
    if (k < 2) return false;
    int32_t ix, iy, iz;
    bool inflag;
    GETINDX(sb.nxsup, sb.xmnsup, sb.xsizsup, xloc, ix, inflag);
    GETINDX(sb.nysup, sb.ymnsup, sb.ysizsup, yloc, iy, inflag);
    GETINDX(sb.nzsup, sb.zmnsup, sb.zsizsup, zloc, iz, inflag);

    // Distance from the location to the nearest face of its own block along the axes that have
    // more than one block; ring r lies at least (r - 1) blocks beyond that face.
    struct Axis {
        double gap, siz;
    } axes[3];
    int naxes = 0;
    // Axes with one block are skipped, since every offset is zero along them. Block i's lower face
    // is mn + (i - 1.5)*siz. A location outside the grid sits in a clamped edge block and gets gap
    // 0.
    auto addAxis = [&](int32_t n, double mn, double siz, int32_t i, double loc) {
        if (n <= 1) return;
        const double lo = mn + (static_cast<double>(i) - 1.5) * siz;
        const double gap = std::max(0.0, std::min(loc - lo, lo + siz - loc));
        axes[naxes++] = Axis{gap, siz};
    };
    addAxis(sb.nxsup, sb.xmnsup, sb.xsizsup, ix, xloc);
    addAxis(sb.nysup, sb.ymnsup, sb.ysizsup, iy, yloc);
    addAxis(sb.nzsup, sb.zmnsup, sb.zsizsup, iz, zloc);

    const Rotated rot(rotmat->m[irot]);
    int32_t count = 0;
    const size_t rings = ringStart.size() - 1;
    for (size_t r = 0; r < rings; ++r) {
        // This check runs before each ring after the first, once K candidates are held. Every
        // block of ring r lies at least lb away along some axis, so when sigma2*lb*lb exceeds the
        // K-th best distance, no datum there or in later rings can enter. For example, siz 50, gap
        // 10 and ring 3 give lb 110.
        if (r >= 1 && count >= k) {
            double lb = 1e300;
            for (int a = 0; a < naxes; ++a)
                lb = std::min(lb, static_cast<double>(r - 1) * axes[a].siz + axes[a].gap);
            lb = std::max(0.0, lb * (1.0 - 1e-9));
            if (sigma2 * lb * lb > best[static_cast<size_t>(k - 1)].d) break;
        }
        for (int32_t s = ringStart[r]; s < ringStart[r + 1]; ++s) {
            const Offset& o = offsets[static_cast<size_t>(s)];
            const int32_t bx = ix + o.i, by = iy + o.j, bz = iz + o.k;
            if (bx <= 0 || bx > sb.nxsup || by <= 0 || by > sb.nysup || bz <= 0 || bz > sb.nzsup) continue;
            const int64_t b = bx + static_cast<int64_t>(by - 1) * sb.nxsup +
                              static_cast<int64_t>(bz - 1) * sb.nxsup * sb.nysup;
            const int32_t first = b == 1 ? 1 : nisb[b - 1] + 1;
            const int32_t last = nisb[b];
            for (int32_t i = first; i <= last; ++i) {
                const double hsqd = rot.sqdist(xloc - x[i], yloc - y[i], zloc - z[i]);
                if (hsqd > radsqd) continue;
                // A datum no nearer than the current K-th is skipped, and so is one at an equal
                // distance.
                if (count >= k && !(hsqd < best[static_cast<size_t>(k - 1)].d)) continue;
                // The datum is inserted into the sorted list, and a full list drops its last
                // entry. Shifting only past strictly larger distances puts equal ones after those
                // found earlier.
                int32_t p = count < k ? count++ : k - 1;
                while (p > 0 && best[static_cast<size_t>(p - 1)].d > hsqd) {
                    best[static_cast<size_t>(p)] = best[static_cast<size_t>(p - 1)];
                    --p;
                }
                best[static_cast<size_t>(p)] = Cand{hsqd, i};
            }
        }
    }
    // The K-th candidate serves only to reveal a tie at the NDMAX-th place.
    nclose = std::min(count, k - 1);
    // The quick answer is used only when all K distances differ; then the first K-1 are the same
    // data in the same order as the full sort.
    bool tied = false;
    for (int32_t p = 1; p < count && !tied; ++p)
        tied = !(best[static_cast<size_t>(p - 1)].d < best[static_cast<size_t>(p)].d);
    if (!tied) {
        for (int32_t p = 0; p < nclose; ++p) closeby[p + 1] = static_cast<double>(best[static_cast<size_t>(p)].i);
        return true;
    }
    // Equal distances among the first NDMAX + 1: their order is the one the quicksort of every
    // datum within the radius gives them, and so depends on all of those data; but only the
    // sorts of ranges that reach the first NDMAX positions have to be made. The scan visits the
    // blocks and their data in SRCHSUPR's order, a run of blocks at a time.
    if (columnStart.empty()) arrange(x, y, z, nisb);
    const int32_t ny = sb.nysup, nz = sb.nzsup;
    int32_t all = 0;
    // Each run is one contiguous slice of the column-ordered copy. It is clipped to the grid just
    // as SRCHSUPR skips blocks outside it.
    for (const Run& r : runs) {
        const int32_t bx = ix + r.i;
        if (bx <= 0 || bx > sb.nxsup) continue;
        const int32_t y0 = std::max(1, iy + r.j0), y1 = std::min(ny, iy + r.j1);
        const int32_t z0 = std::max(1, iz + r.k0), z1 = std::min(nz, iz + r.k1);
        if (y0 > y1 || z0 > z1) continue;
        const int64_t column = static_cast<int64_t>(bx - 1) * ny;
        const int32_t from = columnStart[static_cast<size_t>((column + y0 - 1) * nz + z0 - 1)];
        const int32_t to = columnStart[static_cast<size_t>((column + y1 - 1) * nz + z1)];
        pointDistances(rot, xloc, yloc, zloc, cx.data(), cy.data(), cz.data(), hs.data(), from, to - 1);
        // Each datum is stored in the next place, which the next one takes unless it is kept.
        for (int32_t d = from; d < to; ++d) {
            const double hsqd = hs[static_cast<size_t>(d)];
            closeby[all + 1] = cindex[static_cast<size_t>(d)];
            dist[static_cast<size_t>(all) + 1] = hsqd;
            // A datum beyond the radius does not advance ALL, so the next datum overwrites it.
            // DIST is indexed from 1 like SORTEM's keys.
            all += hsqd <= radsqd ? 1 : 0;
        }
    }
    // This makes SORTEM's exchanges on every datum within the radius but leaves right ranges past
    // K-1 unsorted, so the first NDMAX entries match SRCHSUPR's.
    sortFirst(all, dist.data(), closeby, k - 1);
    nclose = std::min(all, k - 1);
    return true;
}

// Copies coordinates and positions into block order with z fastest, then y, then x, so a run along
// z, or along y in a one-layer grid, is one slice. columnStart[t] is where block t's data begin,
// and its last entry holds the total.
void NearestSearch::arrange(const double* x, const double* y, const double* z, const int32_t* nisb) {
    const int32_t nx = sb.nxsup, ny = sb.nysup, nz = sb.nzsup;
    const int64_t nblocks = static_cast<int64_t>(nx) * ny * nz;
    // After SETSUPR, NISB's last entry is the total number of data.
    const size_t nd = static_cast<size_t>(nisb[nblocks]);
    dist.assign(nd + 1, 0.0);
    hs.assign(nd, 0.0);
    for (auto* v : {&cx, &cy, &cz, &cindex}) {
        v->clear();
        v->reserve(nd);
    }
    columnStart.assign(static_cast<size_t>(nblocks) + 1, 0);
    for (int32_t bx = 1; bx <= nx; ++bx)
        for (int32_t by = 1; by <= ny; ++by)
            for (int32_t bz = 1; bz <= nz; ++bz) {
                const int64_t b = bx + static_cast<int64_t>(by - 1) * nx + static_cast<int64_t>(bz - 1) * nx * ny;
                // t numbers blocks z fastest, unlike b, which numbers them x fastest as NISB does.
                const int64_t t = (static_cast<int64_t>(bx - 1) * ny + by - 1) * nz + bz - 1;
                columnStart[static_cast<size_t>(t)] = static_cast<int32_t>(cx.size());
                for (int32_t i = b == 1 ? 1 : nisb[b - 1] + 1; i <= nisb[b]; ++i) {
                    cx.push_back(x[i]);
                    cy.push_back(y[i]);
                    cz.push_back(z[i]);
                    cindex.push_back(static_cast<double>(i));
                }
            }
    columnStart[static_cast<size_t>(nblocks)] = static_cast<int32_t>(cx.size());
}

}  // namespace untbk3d
