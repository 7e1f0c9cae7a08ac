#pragma once
// A Host that records what the engine reports, and a scratch working folder per test.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kriging/untbk3d.h"
#include "tests/support/workdir.h"

namespace kriging_test {

struct NodeCall {
    int32_t col, row;
    float est, var, missing;
};

class Recorder : public untbk3d::Host {
public:
    void status(const std::string& text) override { statuses.push_back(text); }
    void progress(int percent) override { progressValue = percent; }
    int progressShown() const override { return progressValue; }
    void repaint() override { ++repaints; }
    void log(const std::string& line) override { lines.push_back(line); }
    void node(int32_t col, int32_t row, float est, float var, float missing) override {
        nodes.push_back({col, row, est, var, missing});
    }
    int threads() const override { return threadCount; }

    // The last n log lines (fewer when there are fewer).
    std::vector<std::string> tail(size_t n) const {
        return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())),
                                        lines.end());
    }

    std::vector<std::string> statuses, lines;
    std::vector<NodeCall> nodes;
    int progressValue = 0;
    int repaints = 0;
    int threadCount = 0;  // the run's threads; 0: one per core
};

// Makes a fresh folder, enters it, and returns to the previous folder at the end.
using Workdir = testsupport::WorkDir;

inline void writeFile(const std::string& name, const std::string& bytes) { testsupport::writeBytes(name, bytes); }
inline std::string readFile(const std::string& name) { return testsupport::readBytes(name); }

// Lines joined with CR LF, one after each.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

}  // namespace kriging_test
