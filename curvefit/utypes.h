#pragma once
// Vectors and matrices of the curve-fitting library, its numeric constants, procedure types
// and its single error state.
#include <cstdint>
#include <memory>
#include <vector>

namespace utypes {

// Handle on a reference-counted array of 64-bit floats, indices 0..Ub. Copying the handle shares
// the elements; element access through a const handle still writes the shared elements.
class TVector {
public:
    TVector() = default;
    double& operator[](int32_t i) const { return (*p_)[static_cast<size_t>(i)]; }
    int32_t Ub() const { return p_ ? static_cast<int32_t>(p_->size()) - 1 : -1; }
    bool empty() const { return !p_ || p_->empty(); }
    bool sharesWith(const TVector& o) const { return p_ && p_ == o.p_; }

private:
    friend void DIMVECTOR(TVector& V, int32_t Ub);
    std::shared_ptr<std::vector<double>> p_;
};

class TIntVector {
public:
    TIntVector() = default;
    int32_t& operator[](int32_t i) const { return (*p_)[static_cast<size_t>(i)]; }
    int32_t Ub() const { return p_ ? static_cast<int32_t>(p_->size()) - 1 : -1; }
    bool empty() const { return !p_ || p_->empty(); }

private:
    friend void DIMINTVECTOR(TIntVector& V, int32_t Ub);
    std::shared_ptr<std::vector<int32_t>> p_;
};

// Rows of TVector, indexed [row][column].
class TMatrix {
public:
    TMatrix() = default;
    TVector& operator[](int32_t i) const { return (*p_)[static_cast<size_t>(i)]; }
    int32_t Ub() const { return p_ ? static_cast<int32_t>(p_->size()) - 1 : -1; }
    bool empty() const { return !p_ || p_->empty(); }

private:
    friend void DIMMATRIX(TMatrix& A, int32_t Ub1, int32_t Ub2);
    std::shared_ptr<std::vector<TVector>> p_;
};

enum TREGMODE : uint8_t { OLS = 0, WLS = 1 };
enum TOPTALGO : uint8_t { NL_MARQ = 0, NL_SIMP = 1, NL_BFGS = 2, NL_SA = 3, NL_GA = 4 };

using TREGFUNC = double (*)(double X, const TVector& B);
using TDERIVPROC = void (*)(double X, double Y, const TVector& B, const TVector& D);
using TFUNCNVAR = double (*)(const TVector& X);
using TGRADIENT = void (*)(const TVector& X, const TVector& G);
using THESSGRAD = void (*)(const TVector& X, const TVector& G, const TMatrix& H);

inline constexpr double MACHEP = 2.220446049250313e-16;
inline constexpr double MAXNUM = 1.797693134862315e+308;
inline constexpr double MINNUM = 2.225073858507202e-308;
inline constexpr double MAXLOG = 709.782712893384;
inline constexpr double MINLOG = -708.3964185322641;
inline constexpr int32_t MAXSIZE = 32767;

// Elementary functions.
inline constexpr int32_t FOK = 0, FDOMAIN = -1, FSING = -2, FOVERFLOW = -3, FUNDERFLOW = -4,
                         FTLOSS = -5, FPLOSS = -6;
// Matrices and linear systems.
inline constexpr int32_t MATOK = 0, MATNONCONV = -1, MATSING = -2, MATERRDIM = -3, MATNOTPD = -4;
// Optimisers.
inline constexpr int32_t OPTOK = 0, OPTNONCONV = -1, OPTSING = -2, OPTBIGLAMBDA = -5;
// Nonlinear regression.
inline constexpr int32_t NLMAXPAR = -6, NLNULLPAR = -7;

extern int32_t GERRCODE;
extern bool GAUTOINIT;

void SETERRCODE(int32_t ErrCode);
double DEFAULTVAL(int32_t ErrCode, double DefaultValue);
int32_t MATHERR();

// A bound outside 0..MAXSIZE leaves the handle empty. Old elements are kept, new ones are 0.
void DIMVECTOR(TVector& V, int32_t Ub);
void DIMINTVECTOR(TIntVector& V, int32_t Ub);
void DIMMATRIX(TMatrix& A, int32_t Ub1, int32_t Ub2);

}  // namespace utypes
