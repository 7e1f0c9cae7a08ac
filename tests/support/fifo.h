#pragma once
// A named pipe for the tests of readers that must refuse one at once. The test itself never
// waits for ever: while a PipeGuard lives, a reader still waiting on the pipe after a while is
// released by a writer that comes and goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

class PipeGuard {
public:
    explicit PipeGuard(std::string path) : path_(std::move(path)), t_([this] { run(); }) {}
    ~PipeGuard() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        t_.join();
    }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

    // True when a reader had to be released.
    bool released() {
        std::lock_guard<std::mutex> l(m_);
        return released_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> l(m_);
        auto wait = std::chrono::seconds(10);
        while (!cv_.wait_for(l, wait, [this] { return stop_; })) {
            // A writer opened without waiting succeeds only while a reader has the pipe open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                released_ = true;
            }
            wait = std::chrono::seconds(1);
        }
    }

    std::string path_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool released_ = false;
    std::thread t_;  // last: starts when the rest is ready
};

}  // namespace testsupport
