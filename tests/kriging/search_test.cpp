/*
 * Tests the super-block data search: cell lookup with GETINDX, the SORTEM quicksort that carries
 * companion arrays, the block offsets from PICKSUP, the block sorting in SETSUPR, the radius and
 * octant search of SRCHSUPR, and NearestSearch, whose picks must match the first NDMAX entries of
 * SRCHSUPR's full sort. All arrays are 1-based, and slot 0 is allocated but never read. A search
 * needs its setup in a fixed order: SETSUPR sorts the data into blocks, SETROT fills the rotation,
 * and PICKSUP lists the block offsets within the squared radius. Only after that can SRCHSUPR or
 * NearestSearch run. Field performs that sequence for several tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cmath>
#include <set>
#include <vector>

#include "kriging/engine.h"
#include "kriging/routines.h"

using namespace untbk3d;

// Fifty cells of width 1 with the first centre at 0.5 cover [0, 50). A location of 1.0 lands in
// cell 2, so a shared border belongs to the upper cell. Locations outside the grid, even ±1e30,
// are clamped to the nearest edge cell and report inflag false.
TEST(KrigingSearch, CellLookup) {
    struct Case {
        double loc;
        int32_t index;
        bool inflag;
    } cases[] = {{0.4, 1, true}, {-0.6, 1, false}, {50.5, 50, false}, {49.9, 50, true}, {0.99, 1, true},
                 {1.0, 2, true}, {-1e30, 1, false}, {1e30, 50, false}};
    for (const auto& c : cases) {
        // Both outputs are preset to values the call must overwrite, so a call that leaves them
        // alone fails the test.
        int32_t index = -1;
        bool inflag = !c.inflag;
        GETINDX(50, 0.5, 1.0, c.loc, index, inflag);
        EXPECT_EQ(index, c.index) << c.loc;
        EXPECT_EQ(inflag, c.inflag) << c.loc;
    }
}

TEST(KrigingSearch, QuicksortOrderAmongEqualKeys) {
    // Traced by hand through the exchanges: the two 1s and the two 2s swap their companions.
    std::vector<double> a = {0, 2, 1, 2, 1}, b = {0, 10, 20, 30, 40};
    // Sorts only positions 1 to 4 and carries the single companion b. Position 0 lies outside the
    // range and keeps its 0.
    SORTEM(1, 4, a.data(), 1, b.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, (std::vector<double>{0, 1, 1, 2, 2}));
    EXPECT_EQ(b, (std::vector<double>{0, 40, 20, 10, 30}));  // a stable sort would give 20, 40, 10, 30
}

TEST(KrigingSearch, QuicksortCarriesCompanions) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> key(0, 40);
    const int n = 3000;
    // Keys drawn from 0 to 40 give about 73 copies of each of the 3000 keys, so the partitioning
    // meets many equal keys.
    std::vector<double> a(n + 1), comp[7];
    for (auto& c : comp) c.assign(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        a[i] = key(gen);
        for (int k = 0; k < 7; ++k) comp[k][i] = a[i] * 10000 + i;  // key and original position
    }
    // Only the first five companions follow the exchanges.
    SORTEM(1, n, a.data(), 5, comp[0].data(), comp[1].data(), comp[2].data(), comp[3].data(), comp[4].data(),
           comp[5].data(), comp[6].data());
    // Position 0 is excluded because the sort covers only 1 to n.
    EXPECT_TRUE(std::is_sorted(a.begin() + 1, a.end()));
    std::set<double> positions;
    for (int i = 1; i <= n; ++i) {
        // The five carried companions began identical and must still be identical, so each swap
        // moved all of them together.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(comp[k][i], comp[0][i]);
        // The key part of a companion equals the key now at that position, so the companion
        // travelled with its key.
        EXPECT_EQ(std::floor(comp[0][i] / 10000), a[i]);
        positions.insert(comp[0][i]);
        // The two uncarried companions still encode their own index, which shows the sort left
        // them in place.
        EXPECT_EQ(std::fmod(comp[5][i], 10000.0), i);
        EXPECT_EQ(std::fmod(comp[6][i], 10000.0), i);
    }
    // The 3000 distinct original positions all survive, so the sort permuted the data and lost or
    // doubled none of them.
    EXPECT_EQ(positions.size(), static_cast<size_t>(n));
}

TEST(KrigingSearch, OffsetsOfASmallRadius) {
    // 10 x 10 nodes of size 1: 5 x 5 super blocks of size 2; a radius of 0.5 still lists every
    // touching block, in the order of i, then j.
    SuperBlocks sb;
    sb.nxsup = 5;
    sb.nysup = 5;
    sb.nzsup = 1;
    sb.xsizsup = sb.ysizsup = 2;
    sb.zsizsup = 1;
    ROTMAT rot;
    // Zero angles with both anisotropy factors at 1 give an unrotated, isotropic distance, stored
    // in rotation slot MAXROT.
    SETROT(0, 0, 0, 1, 1, MAXROT, MAXROT, rot);
    // Eight times the 25 blocks plus slot 0, the same sizing Field uses. A 5 x 5 grid needs at
    // most 81 offsets.
    std::vector<int32_t> ix(8 * 25 + 1), iy(8 * 25 + 1), iz(8 * 25 + 1);
    int32_t n = 0;
    // PICKSUP takes the squared radius: 0.25 is 0.5².
    PICKSUP(sb, MAXROT, MAXROT, rot, 0.25, n, ix.data(), iy.data(), iz.data());
    ASSERT_EQ(n, 9);
    int s = 1;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j, ++s) {
            EXPECT_EQ(ix[s], i);
            EXPECT_EQ(iy[s], j);
            EXPECT_EQ(iz[s], 0);
        }
    // A radius of 2.5 also reaches the blocks two away along one axis, not diagonally.
    PICKSUP(sb, MAXROT, MAXROT, rot, 2.5 * 2.5, n, ix.data(), iy.data(), iz.data());
    // Blocks 2 apart leave a gap of one 2-unit block, so offsets such as (2, 1) are 2 away and
    // within the radius. At (±2, ±2) the gap is √8 ≈ 2.83, which is outside. That gives 25 − 4 =
    // 21 offsets.
    EXPECT_EQ(n, 21);
    // One block along x: offsets along x are 0 only.
    sb.nxsup = 1;
    // With one column, the nine offsets come from y alone, running from −4 to 4 across the 5 block
    // rows.
    PICKSUP(sb, MAXROT, MAXROT, rot, 1e6, n, ix.data(), iy.data(), iz.data());
    EXPECT_EQ(n, 9);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(ix[k], 0);
}

namespace {

// Builds n data at height 0.5, either scattered uniformly over [−2, 22), which reaches past the
// grid's [0, 20), or on a 2-unit lattice of 12 columns. The data are sorted into super blocks
// about half as many as the nodes along each axis, capped at 50. The constructor then sets the
// identity rotation and lists the offsets within radius.
struct Field {
    int32_t nd;
    std::vector<double> x, y, z, vr, tmp, closeby, ve, dh;
    std::vector<int32_t> nisb, ixs, iys, izs;
    SuperBlocks sb;
    ROTMAT rot;
    int32_t nsbtosr = 0;
    // original position of each datum, carried along as the drill-hole value
    Field(int32_t n, int32_t nx, int32_t ny, double radius, unsigned seed, bool lattice)
        : nd(n), x(n + 1), y(n + 1), z(n + 1), vr(n + 1), tmp(n + 1), closeby(n + 1), ve(n + 1), dh(n + 1) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-2, 22);
        for (int i = 1; i <= n; ++i) {
            // Lattice positions start at i = 1, so row 0 holds 11 data and the 12th datum opens
            // row 1.
            x[i] = lattice ? (i % 12) * 2.0 : u(gen);
            y[i] = lattice ? (i / 12) * 2.0 : u(gen);
            z[i] = 0.5;
            vr[i] = i;
            // vr, ve and dh all derive from i, so after SETSUPR reorders the data the pairs ve =
            // 1000 + vr and dh = vr show whether the extras moved along with vr.
            ve[i] = 1000 + i;
            dh[i] = i;
        }
        const int32_t mx = std::min(nx / 2, 50), my = std::min(ny / 2, 50);
        nisb.assign(mx * my + 1, 0);
        ixs.assign(8 * mx * my + 1, 0);
        iys = ixs;
        izs = ixs;
        // The 2 is the count of extra arrays SETSUPR carries alongside vr, here ve and dh. The
        // third slot stays null.
        SETSUPR(nx, 0.5, 1.0, ny, 0.5, 1.0, 1, 0.5, 1.0, nd, x.data(), y.data(), z.data(), vr.data(), tmp.data(), 2,
                ve.data(), dh.data(), nullptr, mx, my, 1, nisb.data(), sb);
        SETROT(0, 0, 0, 1, 1, MAXROT, MAXROT, rot);
        // The search offsets come from the squared radius, matching what SRCHSUPR is later given.
        PICKSUP(sb, MAXROT, MAXROT, rot, radius * radius, nsbtosr, ixs.data(), iys.data(), izs.data());
    }
};

}  // namespace

TEST(KrigingSearch, SetupSortsDataByBlockAndCarriesThem) {
    Field f(300, 20, 20, 5.0, 3, false);
    // Twenty nodes give 10 super blocks of size 2, with the first centre at 1.0 covering [0, 2).
    EXPECT_EQ(f.sb.nxsup, 10);
    EXPECT_DOUBLE_EQ(f.sb.xsizsup, 2.0);
    EXPECT_DOUBLE_EQ(f.sb.xmnsup, 1.0);
    // nisb[b] holds the cumulative count of data up to and including block b, so the last block
    // ends at all 300.
    EXPECT_EQ(f.nisb[100], 300);
    for (int b = 1; b <= 100; ++b) {
        // Block b's data run from just after the previous block's end up to nisb[b].
        const int first = b == 1 ? 1 : f.nisb[b - 1] + 1;
        for (int i = first; i <= f.nisb[b]; ++i) {
            int32_t ix, iy;
            bool in;
            // GETINDX on the super-block grid (10 blocks, first centre 1.0, size 2) recomputes
            // each datum's block. The block number counts x fastest.
            GETINDX(10, 1.0, 2.0, f.x[i], ix, in);
            GETINDX(10, 1.0, 2.0, f.y[i], iy, in);
            EXPECT_EQ(ix + (iy - 1) * 10, b);  // data outside the grid sit in edge blocks
            EXPECT_EQ(f.ve[i], 1000 + f.vr[i]);
            EXPECT_EQ(f.dh[i], f.vr[i]);
        }
    }
}

TEST(KrigingSearch, FindsExactlyTheDataWithinTheRadiusNearestFirst) {
    for (bool lattice : {false, true}) {
        Field f(300, 20, 20, 4.5, 5, lattice);
        std::mt19937 gen(11);
        // Search points reach one unit past the grid on each side, so edge blocks holding clamped
        // outside data are also searched.
        std::uniform_real_distribution<double> u(-1, 21);
        for (int t = 0; t < 200; ++t) {
            const double xl = u(gen), yl = u(gen);
            // infoct is preset to −1 so the test catches a call that leaves it unwritten. The 0
            // passed below turns off the per-octant limit.
            int32_t nclose = 0, infoct = -1;
            SRCHSUPR(xl, yl, 0.5, 4.5 * 4.5, MAXROT, MAXROT, f.rot, f.nsbtosr, f.ixs.data(), f.iys.data(),
                     f.izs.data(), 0, f.x.data(), f.y.data(), f.z.data(), f.tmp.data(), f.nisb.data(), f.sb, nclose,
                     f.closeby.data(), infoct);
            std::multiset<double> expect, got;
            for (int i = 1; i <= f.nd; ++i) {
                const double d = (f.x[i] - xl) * (f.x[i] - xl) + (f.y[i] - yl) * (f.y[i] - yl);
                // The 1e-9 allowance keeps lattice data lying exactly on the circle from being
                // dropped by rounding in the brute-force distance.
                if (d <= 4.5 * 4.5 + 1e-9) expect.insert(f.vr[i]);
            }
            for (int k = 1; k <= nclose; ++k) {
                // closeby holds datum indices as doubles, and vr identifies the datum.
                got.insert(f.vr[static_cast<int>(f.closeby[k])]);
                if (k > 1) {
                    // tmp holds the squared distances of the data found, which must ascend.
                    EXPECT_LE(f.tmp[k - 1], f.tmp[k]);
                }
            }
            EXPECT_EQ(got, expect);
        }
    }
}

TEST(KrigingSearch, OctantsKeepTheNearestPerOctant) {
    // A radius of 30 covers the whole grid, so only the per-octant limit of 1 restricts what is
    // kept.
    Field f(300, 20, 20, 30.0, 9, false);
    const double xl = 10.3, yl = 9.7;
    int32_t nclose = 0, infoct = 0;
    SRCHSUPR(xl, yl, 0.5, 900.0, MAXROT, MAXROT, f.rot, f.nsbtosr, f.ixs.data(), f.iys.data(), f.izs.data(), 1,
             f.x.data(), f.y.data(), f.z.data(), f.tmp.data(), f.nisb.data(), f.sb, nclose, f.closeby.data(), infoct);
    // One layer (dz = 0): only octants 1..4 exist; one datum each, the nearest of its quadrant.
    EXPECT_EQ(nclose, 4);
    EXPECT_EQ(infoct, 4);
    // Assigns data on the axes to quadrants by the rules the test expects of the search's octants;
    // quadrant 4 takes whatever the other tests reject.
    auto quadrant = [&](int i) {
        const double dx = f.x[i] - xl, dy = f.y[i] - yl;
        int q = 4;
        if (dx <= 0 && dy > 0) q = 1;
        if (dx > 0 && dy >= 0) q = 2;
        if (dx < 0 && dy <= 0) q = 3;
        return q;
    };
    std::set<int> seen;
    for (int k = 1; k <= nclose; ++k) {
        const int i = static_cast<int>(f.closeby[k]);
        const int q = quadrant(i);
        // Each kept datum must occupy a quadrant no earlier datum used.
        EXPECT_TRUE(seen.insert(q).second);
        for (int j = 1; j <= f.nd; ++j) {
            if (quadrant(j) == q) {
                // The kept datum's squared distance may exceed no other datum's in its quadrant,
                // so it is the nearest there.
                EXPECT_LE(f.tmp[k], (f.x[j] - xl) * (f.x[j] - xl) + (f.y[j] - yl) * (f.y[j] - yl) + 1e-9);
            }
        }
    }
}

TEST(KrigingSearch, NearestSearchSettlesEqualDistancesAsTheFullSort) {
    // A 2-unit lattice: around a datum, between two and at a cell's centre, data lie at equal
    // distances; NDMAX puts such a group inside the data kept, across the cut after the last one
    // kept, or both. The nearest search must keep the same data in the same order as the full
    // sort, whose order among equal distances depends on every datum within the radius.
    struct Case {
        const char* what;
        double x, y;
        int32_t ndmax;
        bool inside, across;
    } cases[] = {
        {"on a datum, its 4 neighbours kept", 8, 8, 5, true, false},
        {"on a datum, 4 diagonals across the cut", 8, 8, 7, true, true},
        {"on a datum, one of its neighbours kept", 8, 8, 2, false, true},
        {"between two data, both kept", 9, 8, 2, true, false},
        {"between two data, one kept", 9, 8, 1, false, true},
        {"centre of a cell, its 4 corners and 8 next kept", 9, 9, 12, true, false},
        {"centre of a cell, 3 of its corners kept", 9, 9, 3, true, true},
    };
    // A radius of 40 covers all 144 lattice data, so the full sort lists every datum.
    Field f(144, 20, 20, 40.0, 1, true);
    std::vector<double> closeby(f.nd + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t nclose = 0, infoct = 0;
        SRCHSUPR(c.x, c.y, 0.5, 1600.0, MAXROT, MAXROT, f.rot, f.nsbtosr, f.ixs.data(), f.iys.data(), f.izs.data(),
                 0, f.x.data(), f.y.data(), f.z.data(), f.tmp.data(), f.nisb.data(), f.sb, nclose, f.closeby.data(),
                 infoct);
        // The full sort must find more than NDMAX data, so a cut after position NDMAX really
        // applies.
        ASSERT_GT(nclose, c.ndmax);
        bool inside = false;
        // Checks that the case has the tie layout its label claims before comparing. inside means
        // equal neighbours among the first NDMAX, and across means the NDMAX-th and next distances
        // are equal.
        for (int32_t p = 2; p <= c.ndmax; ++p) inside = inside || f.tmp[p - 1] == f.tmp[p];
        ASSERT_EQ(inside, c.inside);
        ASSERT_EQ(f.tmp[c.ndmax] == f.tmp[c.ndmax + 1], c.across);

        NearestSearch near;
        near.setup(f.sb, f.rot, MAXROT, f.nsbtosr, f.ixs.data(), f.iys.data(), f.izs.data(), c.ndmax);
        int32_t n = 0;
        const bool found = near.find(c.x, c.y, 0.5, 1600.0, f.x.data(), f.y.data(), f.z.data(), f.nisb.data(), n,
                                     closeby.data());
        EXPECT_TRUE(found);
        if (!found) continue;
        EXPECT_EQ(n, c.ndmax);
        // Only the first NDMAX entries of the full sort count. The nearest search must match them
        // position by position.
        for (int32_t p = 1; p <= std::min(n, c.ndmax); ++p) EXPECT_EQ(closeby[p], f.closeby[p]) << "position " << p;
    }
}

TEST(KrigingSearch, NearestSearchAgreesWithTheFullSortAtEveryNode) {
    // Every node of lattice grids, one layer and several (where the scan runs along z), each
    // NDMAX: the nearest search keeps what the full sort keeps, in its order.
    struct Setting {
        const char* what;
        int32_t nz;
        double radius, ang1, anis;
    } settings[] = {
        {"one layer, a radius over the whole grid", 1, 40.0, 0, 1.0},
        {"one layer, a radius of a few blocks", 1, 5.0, 0, 1.0},
        {"one layer, anisotropic search along x", 1, 40.0, 90, 0.5},
        {"four layers", 4, 40.0, 0, 1.0},
    };
    for (const Setting& st : settings) {
        SCOPED_TRACE(st.what);
        const int32_t nx = 14, ny = 12, nz = st.nz;
        std::vector<double> x(1), y(1), z(1), vr(1), tmp, closeby, mine;
        for (int32_t k = 0; k < nz; ++k)
            for (int32_t j = 0; j < 7; ++j)
                for (int32_t i = 0; i < 8; ++i) {
                    // The data form an 8 x 7 lattice of spacing 2 on each layer, reaching x = 14
                    // and y = 12. Nodes up to x = 13.5 therefore stay close to data.
                    x.push_back(i * 2.0);
                    y.push_back(j * 2.0);
                    z.push_back(k + 0.5);
                    vr.push_back(static_cast<double>(x.size()));
                }
        const int32_t nd = static_cast<int32_t>(x.size()) - 1;
        tmp.assign(nd + 1, 0.0);
        closeby.assign(nd + 1, 0.0);
        mine.assign(nd + 1, 0.0);
        // Super blocks number half the nodes per axis, but at least one layer when nz is 1.
        const int32_t mx = nx / 2, my = ny / 2, mz = std::max(1, nz / 2);
        std::vector<int32_t> nisb(mx * my * mz + 1), ixs(8 * mx * my * mz + 1), iys(ixs), izs(ixs);
        SuperBlocks sb;
        SETSUPR(nx, 0.5, 1.0, ny, 0.5, 1.0, nz, 0.5, 1.0, nd, x.data(), y.data(), z.data(), vr.data(), tmp.data(), 0,
                nullptr, nullptr, nullptr, mx, my, mz, nisb.data(), sb);
        ROTMAT rot;
        // The third case turns the search 90 degrees and halves one axis, so distances are
        // anisotropic.
        SETROT(st.ang1, 0, 0, st.anis, 1, MAXROT, MAXROT, rot);
        int32_t nsbtosr = 0;
        const double radsqd = st.radius * st.radius;
        PICKSUP(sb, MAXROT, MAXROT, rot, radsqd, nsbtosr, ixs.data(), iys.data(), izs.data());
        int tied = 0;
        for (int32_t ndmax : {1, 2, 3, 4, 5, 8, 12}) {
            NearestSearch near;
            near.setup(sb, rot, MAXROT, nsbtosr, ixs.data(), iys.data(), izs.data(), ndmax);
            for (int32_t iz = 0; iz < nz; ++iz)
                for (int32_t iy = 0; iy < ny; ++iy)
                    for (int32_t ix = 0; ix < nx; ++ix) {
                        const double xl = 0.5 + ix, yl = 0.5 + iy, zl = 0.5 + iz;
                        int32_t nclose = 0, infoct = 0, n = -1;
                        SRCHSUPR(xl, yl, zl, radsqd, MAXROT, MAXROT, rot, nsbtosr, ixs.data(), iys.data(), izs.data(),
                                 0, x.data(), y.data(), z.data(), tmp.data(), nisb.data(), sb, nclose, closeby.data(),
                                 infoct);
                        bool ties = false;
                        // Ties are counted only among the first NDMAX + 1 distances of the full
                        // sort, since only there can they change what is kept.
                        for (int32_t p = 2; p <= std::min(nclose, ndmax + 1); ++p) ties = ties || tmp[p - 1] == tmp[p];
                        tied += ties ? 1 : 0;
                        const bool found = near.find(xl, yl, zl, radsqd, x.data(), y.data(), z.data(), nisb.data(), n,
                                                     mine.data());
                        // When fewer than NDMAX data lie within the radius, the nearest search
                        // must return all of them.
                        const int32_t keep = std::min(nclose, ndmax);
                        bool same = found && n == keep;
                        for (int32_t p = 1; same && p <= keep; ++p) same = mine[p] == closeby[p];
                        EXPECT_TRUE(same) << "node " << ix + 1 << ' ' << iy + 1 << ' ' << iz + 1 << ", NDMAX " << ndmax;
                    }
        }
        EXPECT_GT(tied, 0);  // the lattice does make equal distances
    }
}
