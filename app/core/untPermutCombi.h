#pragma once
// Generator of all subsets of size r of the map numbers 1..n, written as combination codes
// (g01-g03-g07) to "combi.txt" in lexicographic order. One generator, one run at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/textio.h"

namespace untPermutCombi {

inline constexpr const char* COMBIFILE = "combi.txt";

extern int32_t NCOUNTPOSITION;  // n, set by the caller before a run
extern int32_t RCOUNTPOSITION;  // r, set by the caller before a run; lowered to n when larger
extern int32_t N;               // working copies of one run
extern int32_t R;
extern int64_t COUNT;           // lines of the run, C(N, R)
extern int32_t ACTUALCOUNT;     // lines written so far
extern std::vector<int32_t> X;  // current subset, X[0] < ... < X[R-1] in 1..N
extern rtl::TextWriter FOUT;    // "combi.txt" during a run

// Called with true once the first line is written and with false before the file is closed;
// the window shows the wait cursor meanwhile. Empty: nothing is shown.
extern std::function<void(bool busy)> WAITCURSOR;

// Writes every subset of size RCOUNTPOSITION of 1..NCOUNTPOSITION to "combi.txt".
// Expects r >= 1 and n <= 99.
void GENERATE_COMBINATIONS();

// The steps of a run: open the file and write the first subset; write the current subset; close.
void SETUP();
void ADDLISTENTRY();
void SHOWRESULTS();

// Code of a strictly ascending subset: "g" + two digits per member, joined by "-".
std::string combinationCode(const int32_t* members, int32_t count);

}  // namespace untPermutCombi

namespace untmain {

inline constexpr const char* COMBIGROUPSFILE = "combigroups.txt";

// Codes of every non-empty combination of NOAUX maps, by size and then lexicographically, as the
// run over all combinations walks them; also written to "combigroups.txt" (empty for no maps).
std::vector<std::string> PERMUTATIES(int32_t NOAUX);

}  // namespace untmain
