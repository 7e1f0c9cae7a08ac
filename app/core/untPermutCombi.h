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
// The same code appended to out.
void appendCode(std::string& out, const int32_t* members, int32_t count);
// The code of a set of maps (bit k: map k) appended to out.
void appendMapsCode(std::string& out, uint32_t maps);

}  // namespace untPermutCombi

namespace untmain {

inline constexpr const char* COMBIGROUPSFILE = "combigroups.txt";

// Every non-empty combination of NOAUX maps, by size and then lexicographically, as the run over
// all combinations walks them: "combi.txt" is generated for each size and read back, and each
// code is handed to each (when set) and written to "combigroups.txt" (empty for no maps) as it
// comes. Nothing of the list is kept; the number of codes.
int64_t writeCombinations(int32_t NOAUX, const std::function<void(const std::string&)>& each = {});
// The same files on up to `threads` threads, without handing the codes out. goOn(codes written)
// is asked on the calling thread between ranges of the list; false stops the writing: both files
// are removed and the result is -1.
int64_t writeCombinations(int32_t NOAUX, size_t threads, const std::function<bool(int64_t done)>& goOn = {});
// The code at position index (from 0) of the list of writeCombinations for NOAUX maps, made
// without the list; "" outside the list.
std::string combinationAt(int32_t NOAUX, int64_t index);
// The position of a set of maps (bit k for map k, 1..NOAUX) in that list.
int64_t combinationIndex(int32_t NOAUX, uint32_t maps);
// The length of that list, 2^NOAUX - 1 (0 for no maps).
int64_t combinationCount(int32_t NOAUX);
// The codes of writeCombinations as a list.
std::vector<std::string> PERMUTATIES(int32_t NOAUX);

// The same combinations in the same order, one at a time, as sets of map numbers (bit k for
// map k, 1..31).
class CombinationWalker {
public:
    explicit CombinationWalker(int32_t n) : n_(n) {}
    // The next combination; false after the last.
    bool next(uint32_t& maps);
    // Only the combinations of r maps, from the first.
    void startSize(int32_t r);
    // All combinations from the one at position index (from 0) of the list.
    void startAt(int64_t index);
    int32_t size() const { return r_; }

private:
    int32_t n_, r_ = 0;
    std::vector<int32_t> x_;
    bool fresh_ = false;  // x_ holds a subset not yet handed out
    bool oneSize_ = false;
};

}  // namespace untmain
