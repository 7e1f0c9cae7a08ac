/*
 * Holds the library's single error code and sizes its vectors and matrices. DIMVECTOR and
 * DIMINTVECTOR give a handle new storage of Ub+1 elements through redim. DIMMATRIX builds a new
 * row table that first shares the old rows, then re-dimensions each row. An out-of-range bound
 * empties the handle instead.
 */
#include "curvefit/utypes.h"

#include <algorithm>

namespace utypes {

int32_t GERRCODE = 0;
bool GAUTOINIT = false;

void SETERRCODE(int32_t ErrCode) { GERRCODE = ErrCode; }

double DEFAULTVAL(int32_t ErrCode, double DefaultValue) {
    SETERRCODE(ErrCode);
    return DefaultValue;
}

int32_t MATHERR() { return GERRCODE; }

namespace {

// Re-creation gives the handle storage of its own (other handles keep the old elements),
// carrying over the elements that fit.
template <class T>
std::shared_ptr<std::vector<T>> redim(const std::shared_ptr<std::vector<T>>& old, int32_t Ub) {
    // The vector constructor value-initialises, so new elements start at 0 whether or not
    // GAUTOINIT is set.
    auto fresh = std::make_shared<std::vector<T>>(static_cast<size_t>(Ub) + 1);
    if (old) {
        const size_t n = std::min(old->size(), fresh->size());
        std::copy_n(old->begin(), n, fresh->begin());
    }
    if (GAUTOINIT) std::fill(fresh->begin(), fresh->end(), T{});
    return fresh;
}

}  // namespace

void DIMVECTOR(TVector& V, int32_t Ub) {
    if (Ub < 0 || Ub > MAXSIZE) {
        V.p_.reset();
        return;
    }
    V.p_ = redim(V.p_, Ub);
}

void DIMINTVECTOR(TIntVector& V, int32_t Ub) {
    if (Ub < 0 || Ub > MAXSIZE) {
        V.p_.reset();
        return;
    }
    V.p_ = redim(V.p_, Ub);
}

void DIMMATRIX(TMatrix& A, int32_t Ub1, int32_t Ub2) {
    if (Ub1 < 0 || Ub1 > MAXSIZE || Ub2 < 0 || Ub2 > MAXSIZE) {
        A.p_.reset();
        return;
    }
    auto rows = std::make_shared<std::vector<TVector>>(static_cast<size_t>(Ub1) + 1);
    for (int32_t i = 0; i <= Ub1; ++i) {
        // A row copied from the old table gets fresh storage from DIMVECTOR below, so other
        // handles on the old rows keep their elements.
        if (A.p_ && static_cast<size_t>(i) < A.p_->size()) (*rows)[static_cast<size_t>(i)] = (*A.p_)[static_cast<size_t>(i)];
        DIMVECTOR((*rows)[static_cast<size_t>(i)], Ub2);
    }
    A.p_ = rows;
}

}  // namespace utypes
