#include "curvefit/umodels.h"

#include <initializer_list>
#include <string_view>

#include "curvefit/uevalfit.h"

namespace umodels {

namespace {

std::string n(int32_t i) { return std::to_string(i); }

// Joins texts by appending (avoids temporaries of literal + string).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s.append(p);
    return s;
}

}  // namespace

std::string FUNCNAME(const TMODEL& Model) {
    std::string s;
    switch (Model.REGTYPE) {
        case REG_LIN:
            return "y = a + b.x";
        case REG_MULT:
            s = "y = ";
            if (Model.MULT_CONSTERM) s += "b0 + ";
            s += "b1.x1";
            // With NVAR = 3 and a constant term the text is "y = b0 + b1.x1 + b2.x2 + b3.x3".
            for (int32_t i = 2; i <= Model.NVAR; ++i) s += cat({" + b", n(i), ".x", n(i)});
            return s;
        case REG_POL:
            s = "y = b0 + b1.x";
            for (int32_t i = 2; i <= Model.DEG; ++i) s += cat({" + b", n(i), ".x^", n(i)});
            return s;
        case REG_FRAC:
            s = "y = (";
            if (Model.FRAC_CONSTERM) s += "p0 + ";
            s += "p1.x";
            for (int32_t i = 2; i <= Model.DEG1; ++i) s += cat({" + p", n(i), ".x^", n(i)});
            // The denominator always starts with a fixed 1, so q indices begin at 1.
            s += ") / (1 + q1.x";
            for (int32_t j = 2; j <= Model.DEG2; ++j) s += cat({" + q", n(j), ".x^", n(j)});
            return s + ")";
        case REG_EXPO:
            s = "y = ";
            if (Model.EXPO_CONSTERM) s += "Y0 + ";
            s += "A1.exp(-a1.x)";
            // Exponential terms are numbered from 1; an NEXP below 2 leaves only the first term.
            for (int32_t i = 2; i <= Model.NEXP; ++i) s += cat({" + A", n(i), ".exp(-a", n(i), ".x)"});
            return s;
        case REG_IEXPO:
            s = "y = ";
            if (Model.IEXPO_CONSTERM) s += "Ymin + ";
            return s + "A[1 - exp(-k.x)]";
        case REG_EXLIN:
            return "y = A.[1 - exp(-k.x)] + B.x";
        case REG_LOGIS:
            s = Model.LOGIS_CONSTERM ? "y = A + (B - A)" : "y = B";
            s += " / [1 + exp(-a.x + b)]";
            if (Model.LOGIS_GENERAL) s += "^n";
            return s;
        case REG_POWER:
            return "y = A.x^n";
        case REG_GAMMA:
            return "y = a (x - b)^c exp[- (x - b) / d]";
        case REG_MICH:
            return "y = Ymax x / (Km + x)";
        case REG_MINT:
            return Model.MINTVAR == VAR_E ? "y = s0 - Km W[(s0 / Km) exp((s0 - kcat * t * e0) / Km)]"
                                          : "y = s0 - Km W[(s0 / Km) exp((s0 - Vmax * t) / Km)]";
        case REG_HILL:
            s = Model.HILL_CONSTERM ? "y = A + (B - A)" : "y = B";
            return s + " / [1 + (K / x)^n]";
        case REG_PK:
            return "y = A + (B - A) / [1 + 10^(pKa - x)]";
        case REG_EVAL:
            return cat({"y = ", uevalfit::FUNCNAME()});
    }
    // Reached only for a REGTYPE outside the listed values, giving an empty text.
    return s;
}

std::string PARAMNAME(const TMODEL& Model, int32_t I) {
    auto pick = [I](std::initializer_list<const char*> names) -> std::string {
        // An out-of-range index gives an empty name instead of reading past the list.
        if (I < 0 || static_cast<size_t>(I) >= names.size()) return std::string();
        return *(names.begin() + I);
    };
    switch (Model.REGTYPE) {
        case REG_LIN:
            return pick({"a", "b"});
        case REG_MULT:
        case REG_POL:
            return cat({"b", n(I)});
        case REG_FRAC:
            // Indices 0..DEG1 are numerator coefficients and the rest are denominator ones: with
            // DEG1 = 2, I = 3 is "q1".
            return I <= Model.DEG1 ? cat({"p", n(I)}) : cat({"q", n(I - Model.DEG1)});
        case REG_EXPO:
            if (I == 0) return "Y0";
            // Amplitudes and rates alternate after Y0: I = 1 gives A1, 2 gives a1, 3 gives A2 and
            // 4 gives a2.
            if (I > 0 && I % 2 == 1) return cat({"A", n((I + 1) / 2)});
            if (I >= 2) return cat({"a", n(I / 2)});
            return std::string();
        case REG_IEXPO:
            return pick({"Ymin", "A", "k"});
        case REG_EXLIN:
            return pick({"A", "k", "B"});
        case REG_LOGIS:
            return pick({"A", "B", "a", "b", "n"});
        case REG_POWER:
            return pick({"A", "n"});
        case REG_GAMMA:
            // Index 0 has no name, and indices 1..4 are a, b, c and d.
            return I == 0 ? std::string() : pick({"", "a", "b", "c", "d"});
        case REG_MICH:
            return pick({"Ymax", "Km"});
        case REG_MINT:
            // The third parameter's name depends on the variable MINTVAR selects; indices 0 and 1
            // are s0 and Km, and any index above 2 is empty.
            if (I == 2) return Model.MINTVAR == VAR_T ? "Vmax" : Model.MINTVAR == VAR_S ? "Vmax * t" : "kcat * t";
            return pick({"s0", "Km"});
        case REG_HILL:
            return pick({"A", "B", "K", "n"});
        case REG_PK:
            return pick({"A", "B", "pKa"});
        case REG_EVAL:
            return uevalfit::PARAMNAME(I);
    }
    return std::string();
}

}  // namespace umodels
