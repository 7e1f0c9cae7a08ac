/*
 * Forwards the end of a step's long work to the status line, and runs work on a worker thread
 * while the calling thread keeps calling a polling function. Any exception from the work reaches
 * the caller.
 */
#include "core/services.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ui {

void idle(Status& s) { s.idle(); }

void alongside(const std::function<void()>& work, const std::function<void()>& look) {
    std::mutex m;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr failure;
    look();
    {
        // The jthread joins when this block ends, so failure is read below only after the worker
        // has finished writing it.
        std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(m);
            finished = true;
            changed.notify_one();
        });
        for (;;) {
            {
                std::unique_lock lock(m);
                if (changed.wait_for(lock, std::chrono::milliseconds(40), [&] { return finished; })) break;
            }
            look();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ui
