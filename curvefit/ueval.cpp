/*
 * Defines the evaluator table and text globals with empty names and null routines.
 */
#include "curvefit/ueval.h"

namespace ueval {

std::array<TFUNCENTRY, NFUNC> FUNCTABLE;
std::string SOURCE;
std::string CURRENTFUNCTION;
std::string ERRORTAG;

}  // namespace ueval
