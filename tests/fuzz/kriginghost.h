#pragma once
// A host that drops everything the engine reports.
#include "kriging/untbk3d.h"

namespace fuzz {
struct QuietHost : untbk3d::Host {
    void status(const std::string&) override {}
    void progress(int p) override { shown = p; }
    int progressShown() const override { return shown; }
    void repaint() override {}
    void log(const std::string&) override {}
    void node(int32_t, int32_t, float, float, float) override {}
    int shown = 0;
};
}  // namespace fuzz
