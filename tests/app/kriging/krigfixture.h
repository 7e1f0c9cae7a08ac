#pragma once
// The kriging fixture: grid 1 of 20 x 15 cells with its regression map and variance, and 41
// points with residuals (one of them no-data).
#include <gtest/gtest.h>

#include "../testutil.h"
#include "core/asciigrid.h"
#include "core/workflow.h"
#include "rtl/textio.h"

namespace krigtest {

inline void loadFixture(untmain::State& s) {
    const std::string grid = apptest::dataFile("kriging/regr20x15.asc");
    EXPECT_EQ(asciigrid::readHeader(grid, s.AUXGRIDDATA[1]), asciigrid::HeaderError::None);
    s.NOAUX = 1;
    s.AUXGRIDDATA[1].FILENAME = grid;
    asciigrid::GridReader in(grid);
    in.skipHeader();
    in.readBody(s.REGR, 20, 15);
    s.REGR_SD2.resize(20, 15);
    for (int32_t r = 1; r <= 15; ++r)
        for (int32_t c = 1; c <= 20; ++c)
            s.REGR_SD2.at(c, r) = s.REGR.at(c, r) == -9999.0f ? -9999.0f : 0.1f + 0.01f * static_cast<float>(c);
    rtl::TextReader pts(apptest::dataFile("kriging/residuals40.txt"));
    while (!pts.seekEof()) {
        ++s.NRDATA;
        for (int k = 1; k <= 3; ++k) s.VARDATA(k, s.NRDATA) = pts.readFloat();
    }
    s.CORRNRDATA = s.NRDATA - 1;
    s.TRUEMINZ = 30;
    s.TRUEMAXZ = 60;
}

}  // namespace krigtest
