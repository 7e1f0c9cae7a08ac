#pragma once
// The variogram model types and each of their numbers: the item in the window's lists, the
// fit's shape, the kriging engine's structure type in "bk3d.par", and where the state keeps the
// type's nugget, sill part and R.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "core/workflow.h"

namespace untmain {

enum class VariogramModel { Exponential, Gaussian, Spherical };

struct VariogramModelType {
    VariogramModel model;
    const char* name;     // the item's text
    bool fitted;          // offered by the fit (rdgrpVariogramType); else the values are typed in
    bool gauss;           // fitted on squared lags
    int32_t it;           // the engine's structure type (IT1)
    double rangeFactor;   // the engine's range a = rangeFactor x R (same curve, other scale)
    double searchFactor;  // the model part of the search radius = searchFactor x R
    const char* formula;  // shown in step 5
    float VariogramState::*ymin;
    float VariogramState::*a;
    float VariogramState::*r;
};

// In item order: the index is the item in cmbbxVariogramType and, for the fitted types (which
// come first), in rdgrpVariogramType too.
inline constexpr VariogramModelType kVariogramModels[] = {
    {VariogramModel::Exponential, "Exponential", true, false, 2, 3.0, 6.0, "gamma=C0 + (Sill-C0)*(1-exp(-h/R))",
     &State::EXP_YMIN, &State::EXP_A, &State::EXP_R},
    {VariogramModel::Gaussian, "Gaussian", true, true, 3, 1.7320508075688772, 3.4641016151377544,
     "gamma=C0 + (Sill-C0)*(1-exp(-sqr(h)/sqr(R)))", &State::GAU_YMIN, &State::GAU_A, &State::GAU_R},
    {VariogramModel::Spherical, "Spherical", false, false, 1, 1.0, 2.0,
     "gamma=C0 + (Sill-C0)*((3h/2r)-(h*sqr(h)/(2*R*sqr(R)))", &State::SPH_YMIN, &State::SPH_A, &State::SPH_R},
};

// Each type at the index of its enumerator, the fitted ones first.
constexpr bool inItemOrder() {
    bool fittedPart = true;
    for (size_t i = 0; i < std::size(kVariogramModels); ++i) {
        if (static_cast<size_t>(kVariogramModels[i].model) != i) return false;
        if (kVariogramModels[i].fitted && !fittedPart) return false;
        fittedPart = kVariogramModels[i].fitted;
    }
    return true;
}
static_assert(inItemOrder());

// The type of an item; nullptr when the item is none.
inline const VariogramModelType* variogramModelOfItem(int item) {
    const std::span<const VariogramModelType> all(kVariogramModels);
    return item >= 0 && static_cast<size_t>(item) < all.size() ? &all[static_cast<size_t>(item)] : nullptr;
}

// The type of the engine's structure type; nullptr when it is none of them.
inline const VariogramModelType* variogramModelOfIt(int32_t it) {
    for (const VariogramModelType& t : kVariogramModels)
        if (t.it == it) return &t;
    return nullptr;
}

inline const VariogramModelType& variogramModel(VariogramModel m) {
    return kVariogramModels[static_cast<size_t>(m)];
}

// The item of a type.
inline int variogramModelItem(VariogramModel m) { return static_cast<int>(m); }

}  // namespace untmain
