#pragma once
// A Host that records what the engine reports, and a scratch working folder per test.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kriging/untbk3d.h"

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

    // The last n log lines (fewer when there are fewer).
    std::vector<std::string> tail(size_t n) const {
        return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())),
                                        lines.end());
    }

    std::vector<std::string> statuses, lines;
    std::vector<NodeCall> nodes;
    int progressValue = 0;
    int repaints = 0;
};

// Makes a fresh folder, enters it, and returns to the previous folder at the end.
class Workdir {
public:
    Workdir() {
        old_ = std::filesystem::current_path();
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("kriging-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~Workdir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_, dir_;
};

inline void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
}

inline std::string readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Lines joined with CR LF, one after each.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

}  // namespace kriging_test
