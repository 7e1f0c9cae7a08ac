#pragma once
// What the workflow needs from the window: modal messages, the file-open dialog and event
// processing (Services), and the status line (Status). The window answers with Qt; tests answer
// with a recorder.
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/error.h"

namespace ui {

struct Services {
    virtual void showMessage(const std::string& text) = 0;  // information
    // An error or a refusal; the window marks it as a warning.
    virtual void showWarning(const std::string& text) { showMessage(text); }
    // A question with two or more answers: the index of the one taken. The last answer cancels;
    // a box closed without an answer gives it too.
    virtual size_t ask(const std::string& question, const std::vector<std::string>& answers) = 0;
    // filters: "name (*.x)|*.x|..."; filterIndex is 1-based, read and updated by the dialog.
    virtual std::optional<std::string> openFile(const std::string& filters, int& filterIndex) = 0;
    virtual void processEvents() = 0;
    virtual ~Services() = default;
};

struct Status {
    virtual void status(const std::string& text) = 0;  // activity text, repainted
    virtual void progress(int percent) = 0;            // 0..100, repainted
    // A step's long work has ended: status "Idle", progress 0, unless more work of a whole run
    // follows at once.
    virtual void idle() {
        status("Idle");
        progress(0);
    }
    virtual ~Status() = default;
};

// The end of a step's long work (Status::idle).
void idle(Status& s);

// Runs work on a thread of its own while the calling (window's) thread calls look at once and then
// every 40 ms until the work is done, so that a write the disk holds up holds no event. An
// exception of the work is thrown here.
void alongside(const std::function<void()>& work, const std::function<void()>& look);

// Runs fn; an exception becomes the message shown, so none leaves an event handler.
template <class F>
void guarded(Services& s, F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        try { s.showWarning(rtl::shownMessage(e)); } catch (...) {}
    } catch (...) {
        try { s.showWarning("Unknown error"); } catch (...) {}
    }
}

// One step at a time: while a step runs (and lets events through), other steps are refused.
class Busy {
public:
    bool active() const { return depth_ > 0; }

    // Holds the step for its lifetime; enter() is false when another step already runs.
    class Scope {
    public:
        explicit Scope(Busy& b) : b_(b), entered_(b.depth_ == 0) {
            if (entered_) ++b_.depth_;
        }
        ~Scope() {
            if (entered_) --b_.depth_;
        }
        bool entered() const { return entered_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Busy& b_;
        bool entered_;
    };

private:
    int depth_ = 0;
};

}  // namespace ui
