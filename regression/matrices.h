#pragma once
// Vectors and matrices of the regression library and its dense linear algebra.
//
// PVECTOR, PINTVECTOR and PMATRIX are owning handles that behave like the pointers they
// stand for: null until allocated by DIMVECTOR / DIMINTVECTOR / DIMMATRIX, indexed from 0,
// zero-filled, released by the DEL routines (or when they go out of scope). Unlike a bare
// pointer they know their bounds, so every routine checks its index range against them and
// refuses a range that does not fit instead of reading or writing outside.
#include <cstdint>
#include <memory>
#include <utility>

namespace matrices {

inline constexpr int32_t MAX_FLT = 8190;   // largest upper bound of a float vector / matrix row
inline constexpr int32_t MAX_INT = 40000;  // largest upper bound of an integer vector
inline constexpr int32_t MAX_VEC = 40000;  // largest upper bound of a matrix's row index

// Result codes of the linear algebra.
inline constexpr int32_t MAT_OK = 0;
inline constexpr int32_t MAT_SINGUL = -1;
inline constexpr int32_t MAT_NON_CONV = -2;
inline constexpr int32_t MAT_NOT_PD = -3;
// Refused before any work: a bound outside the vectors or matrices given (or null ones),
// or fewer rows than columns for the decomposition. The outputs are left untouched.
inline constexpr int32_t MAT_BAD_ARG = -4;

class PMATRIX;

// Owning, bound-aware vector handle; T is double (PVECTOR) or int32_t (PINTVECTOR). The rows
// of a matrix are handles of this type that view the matrix's storage.
template <typename T>
class PArray {
public:
    PArray() = default;
    PArray(std::nullptr_t) {}
    PArray(PArray&& o) noexcept
        : own_(std::move(o.own_)), p_(std::exchange(o.p_, nullptr)), ub_(std::exchange(o.ub_, -1)) {}
    PArray& operator=(PArray&& o) noexcept {
        own_ = std::move(o.own_);
        p_ = std::exchange(o.p_, nullptr);
        ub_ = std::exchange(o.ub_, -1);
        return *this;
    }
    PArray(const PArray&) = delete;
    PArray& operator=(const PArray&) = delete;

    // Pointer semantics: a const handle still gives writable elements.
    T& operator[](int32_t i) const { return p_[i]; }
    T* data() const { return p_; }
    // Upper bound it was allocated with; -1 when null.
    int32_t ubound() const { return ub_; }
    bool isNull() const { return p_ == nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const PArray& a, std::nullptr_t) { return a.isNull(); }

    // Allocation with the library's bound rule: 0 <= ubound <= maxBound, else null.
    void allocate(int32_t ubound, int32_t maxBound) {
        reset();
        if (ubound < 0 || ubound > maxBound) return;
        own_ = std::make_unique<T[]>(static_cast<size_t>(ubound) + 1);  // zero-filled
        p_ = own_.get();
        ub_ = ubound;
    }
    void reset() {
        own_.reset();
        p_ = nullptr;
        ub_ = -1;
    }
    // True when lo..hi lies inside the allocated range (an empty range always fits).
    bool holds(int32_t lo, int32_t hi) const { return hi < lo || (p_ && lo >= 0 && hi <= ub_); }

private:
    friend class PMATRIX;
    void view(T* p, int32_t ubound) {
        own_.reset();
        p_ = p;
        ub_ = ubound;
    }
    std::unique_ptr<T[]> own_;
    T* p_ = nullptr;
    int32_t ub_ = -1;
};

using PVECTOR = PArray<double>;
using PINTVECTOR = PArray<int32_t>;

// Owning matrix handle: A[i] is row i (a vector handle), A[i][j] its element j. The rows
// lie one after another in one block, so walking down a column stays in cache.
class PMATRIX {
public:
    PMATRIX() = default;
    PMATRIX(std::nullptr_t) {}
    PMATRIX(PMATRIX&& o) noexcept
        : store_(std::move(o.store_)), rows_(std::move(o.rows_)), ub1_(std::exchange(o.ub1_, -1)),
          ub2_(std::exchange(o.ub2_, -1)) {}
    PMATRIX& operator=(PMATRIX&& o) noexcept {
        store_ = std::move(o.store_);
        rows_ = std::move(o.rows_);
        ub1_ = std::exchange(o.ub1_, -1);
        ub2_ = std::exchange(o.ub2_, -1);
        return *this;
    }
    PMATRIX(const PMATRIX&) = delete;
    PMATRIX& operator=(const PMATRIX&) = delete;

    PVECTOR& operator[](int32_t i) const { return rows_[i]; }
    int32_t ubound1() const { return ub1_; }  // last row; -1 when null
    int32_t ubound2() const { return ub2_; }  // last column; -1 when null
    bool isNull() const { return !rows_; }
    explicit operator bool() const { return static_cast<bool>(rows_); }
    friend bool operator==(const PMATRIX& a, std::nullptr_t) { return a.isNull(); }

    void allocate(int32_t ubound1, int32_t ubound2);
    void reset() {
        rows_.reset();
        store_.reset();
        ub1_ = ub2_ = -1;
    }
    // True when rows lo1..hi1 and columns lo2..hi2 lie inside (an empty range always fits).
    bool holds(int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) const {
        if (hi1 < lo1 || hi2 < lo2) return true;
        return rows_ && lo1 >= 0 && hi1 <= ub1_ && lo2 >= 0 && hi2 <= ub2_;
    }

private:
    std::unique_ptr<double[]> store_;
    std::unique_ptr<PVECTOR[]> rows_;
    int32_t ub1_ = -1;
    int32_t ub2_ = -1;
};

// Allocation and release. A bound outside 0..MAX_FLT (vectors, matrix rows) or 0..MAX_INT /
// 0..MAX_VEC gives null. The release ignores the bounds it is given: each handle knows its size.
void DIMVECTOR(PVECTOR& V, int32_t Ubound);
void DIMINTVECTOR(PINTVECTOR& V, int32_t Ubound);
void DIMMATRIX(PMATRIX& A, int32_t Ubound1, int32_t Ubound2);
void DELVECTOR(PVECTOR& V, int32_t Ubound);
void DELINTVECTOR(PINTVECTOR& V, int32_t Ubound);
void DELMATRIX(PMATRIX& A, int32_t Ubound1, int32_t Ubound2);

// Helpers. A range that does not fit the vectors or matrices given is left alone.
void SWAPROWS(int32_t I, int32_t K, const PMATRIX& A, int32_t Lbound, int32_t Ubound);
void SWAPCOLS(int32_t J, int32_t K, const PMATRIX& A, int32_t Lbound, int32_t Ubound);
void COPYVECTOR(const PVECTOR& Dest, const PVECTOR& Source, int32_t Lbound, int32_t Ubound);
void COPYMATRIX(const PMATRIX& Dest, const PMATRIX& Source, int32_t Lbound1, int32_t Lbound2,
                int32_t Ubound1, int32_t Ubound2);
void COPYCOLFROMVECTOR(const PMATRIX& Dest, const PVECTOR& Source, int32_t Lbound, int32_t Ubound,
                       int32_t Col);
void COPYVECTORFROMCOL(const PVECTOR& Dest, const PMATRIX& Source, int32_t Lbound, int32_t Ubound,
                       int32_t Col);
// Smallest / largest of X[Lbound..Ubound]; the first of equal extremes wins, a NaN never
// replaces the running value. Ubound < Lbound gives X[Lbound]; an Lbound outside X gives 0.
double MIN(const PVECTOR& X, int32_t Lbound, int32_t Ubound);
double MAX(const PVECTOR& X, int32_t Lbound, int32_t Ubound);

// Gauss-Jordan with full pivoting: A_INV := A^-1, X := A^-1.B (A and B unchanged).
// MAT_SINGUL when a pivot is below 2^-52 in magnitude (or not a number).
int32_t GAUSSJORDAN(const PMATRIX& A, const PVECTOR& B, int32_t Lbound, int32_t Ubound,
                    const PMATRIX& A_INV, const PVECTOR& X);
int32_t INVMAT(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PMATRIX& A_INV);
// Lower Cholesky factor L (A = L.L'); only the lower triangle of A is read, only that of L written.
int32_t CHOLESKY(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PMATRIX& L);
// Singular value decomposition A = U.diag(S).V'; A (rows Lbound..Ubound1, columns
// Lbound..Ubound2, Ubound1 >= Ubound2) is replaced by U. Singular values unsorted.
int32_t SV_DECOMP(const PMATRIX& A, int32_t Lbound, int32_t Ubound1, int32_t Ubound2,
                  const PVECTOR& S, const PMATRIX& V);
// S[i] := 0 for every S[i] strictly below Tol times the largest.
void SV_SETZERO(const PVECTOR& S, int32_t Lbound, int32_t Ubound, double Tol);
// X := V.diag(1/S).U'.B, terms with S[j] = 0 left out. Returns MAT_OK or MAT_BAD_ARG.
int32_t SV_SOLVE(const PMATRIX& U, const PVECTOR& S, const PMATRIX& V, const PVECTOR& B,
                 int32_t Lbound, int32_t Ubound1, int32_t Ubound2, const PVECTOR& X);

}  // namespace matrices
