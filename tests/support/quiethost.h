#pragma once
// A kriging host that drops everything the engine reports.
#include <string>

#include "kriging/untbk3d.h"

namespace testsupport {
struct QuietHost : untbk3d::Host {
    void status(const std::string&) override {}
    void progress(int p) override { shown = p; }
    int progressShown() const override { return shown; }
    void repaint() override {}
    void log(const std::string&) override {}
    void node(int32_t, int32_t, float, float, float) override {}
    int threads() const override { return threadCount; }
    int shown = 0;
    int threadCount = 0;  // the run's threads; 0: one per core
};
}  // namespace testsupport
