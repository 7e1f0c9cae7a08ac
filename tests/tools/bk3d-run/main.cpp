// bk3d-run: runs the block-kriging engine in the current folder with a console host.
// Usage: bk3d-run [--exact-search] [--threads N]   (--exact-search makes grid runs use the full sort
// of the search; --threads sets the run's thread count)
// Exit code: 0 finished, 1 stopped on a checked condition, 2 run-time error, 3 refused, 4 usage.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kriging/routines.h"

namespace {

class ConsoleHost : public untbk3d::Host {
public:
    void status(const std::string&) override {}
    void progress(int percent) override { progress_ = percent; }
    int progressShown() const override { return progress_; }
    void repaint() override {}
    void log(const std::string& line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void node(int32_t, int32_t, float, float, float) override {}
    int threads() const override { return threadCount; }

    int threadCount = 0;  // 0: one per core

private:
    int progress_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ConsoleHost host;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--exact-search") {
            untbk3d::useExactSearch(true);
        } else if (std::string(argv[i]) == "--threads" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            host.threadCount = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bk3d-run [--exact-search] [--threads N]\n");
            return 4;
        }
    }
    const untbk3d::Outcome out = untbk3d::MAIN(host);
    std::fflush(stdout);
    switch (out.result) {
    case untbk3d::RunResult::Finished:
        return 0;
    case untbk3d::RunResult::Stopped:
        return 1;
    case untbk3d::RunResult::Failed:
        std::fprintf(stderr, "bk3d-run: run-time error: %s\n", out.message.c_str());
        return 2;
    case untbk3d::RunResult::Refused:
        std::fprintf(stderr, "bk3d-run: %s\n", out.message.c_str());
        return 3;
    }
    return 2;
}
