#pragma once
// Function table of the expression evaluator: names and routines, all empty.
#include <array>
#include <string>

namespace ueval {

using TFUNC = double (*)(double X);

struct TFUNCENTRY {
    std::string NAME;
    TFUNC FUNC = nullptr;
};

inline constexpr int NFUNC = 50;

extern std::array<TFUNCENTRY, NFUNC> FUNCTABLE;
extern std::string SOURCE;
extern std::string CURRENTFUNCTION;
extern std::string ERRORTAG;

}  // namespace ueval
