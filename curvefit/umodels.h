#pragma once
// The model record and its formula and parameter-name texts.
#include <cstdint>
#include <string>

namespace umodels {

enum TREGTYPE : uint8_t {
    REG_LIN = 0, REG_MULT = 1, REG_POL = 2, REG_FRAC = 3, REG_EXPO = 4, REG_IEXPO = 5, REG_EXLIN = 6,
    REG_LOGIS = 7, REG_POWER = 8, REG_GAMMA = 9, REG_MICH = 10, REG_MINT = 11, REG_HILL = 12, REG_PK = 13,
    REG_EVAL = 14
};

enum TMINTVAR : uint8_t { VAR_T = 0, VAR_S = 1, VAR_E = 2 };

// The fields that belong to REGTYPE are read; the others are ignored.
struct TMODEL {
    TREGTYPE REGTYPE = REG_LIN;
    bool MULT_CONSTERM = false;  int32_t NVAR = 0;                 // REG_MULT
    int32_t DEG = 0;                                               // REG_POL
    bool FRAC_CONSTERM = false;  int32_t DEG1 = 0, DEG2 = 0;       // REG_FRAC
    bool EXPO_CONSTERM = false;  int32_t NEXP = 0;                 // REG_EXPO
    bool IEXPO_CONSTERM = false;                                   // REG_IEXPO
    bool LOGIS_CONSTERM = false; bool LOGIS_GENERAL = false;       // REG_LOGIS
    TMINTVAR MINTVAR = VAR_T;    bool FIT_S0 = false;              // REG_MINT
    bool HILL_CONSTERM = false;                                    // REG_HILL
};

std::string FUNCNAME(const TMODEL& Model);
std::string PARAMNAME(const TMODEL& Model, int32_t I);

}  // namespace umodels
