#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/services.h"

namespace {

// Work held up (a slow disk, say) goes on while the calling thread is let through: the work below
// can only end once the caller has looked in while it ran; its failure reaches the caller.
TEST(Alongside, TheCallerLooksWhileTheWorkIsHeldUpAndGetsItsFailure) {
    const struct {
        const char* what;
        int looksNeeded;  // while the work runs, before it may end
        bool fails;
    } cases[] = {{"done at once", 0, false}, {"held up", 3, false}, {"held up, then failing", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> looks{0};
        std::atomic<bool> running{false};
        std::atomic<int> looksWhileRunning{0};
        auto work = [&] {
            running = true;
            while (looksWhileRunning < c.looksNeeded) std::this_thread::yield();
            running = false;
            if (c.fails) throw std::runtime_error("disk full");
        };
        auto look = [&] {
            ++looks;
            if (running) ++looksWhileRunning;
        };
        if (c.fails) {
            EXPECT_THROW(ui::alongside(work, look), std::runtime_error);
        } else {
            ui::alongside(work, look);
        }
        EXPECT_GE(looks.load(), 1);  // the first at once
        EXPECT_GE(looksWhileRunning.load(), c.looksNeeded);
        EXPECT_FALSE(running.load());  // never back before the work has ended
    }
}

}  // namespace
