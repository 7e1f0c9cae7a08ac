#pragma once
// Work handed out in order by the calling thread, done on a pool of threads, and taken back in
// the same order, so that what the calling thread makes of it does not depend on the count.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace rtl {

// A ring of slots. The calling thread fills slot c and submits it, for c = 0, 1, ... in turn; the
// workers (threads 0 .. workers - 1) do the work on submitted slots; the calling thread takes slot
// c back with await(c), doing the next untaken work itself (as thread `workers`) while slot c is
// not done, and releases it for slot c + size(). An exception of the work is rethrown by await.
template <class Slot>
class OrderedRing {
public:
    using Work = std::function<void(Slot&, size_t thread)>;
    // A worker's set-up on its own thread; false: it takes no part (the others do its share).
    using Start = std::function<bool(size_t thread)>;

    OrderedRing(size_t workers, size_t count, Work work, Start start = {})
        : workers_(workers), slots_(count > 0 ? count : 1), state_(slots_.size()), work_(std::move(work)),
          start_(std::move(start)) {}
    ~OrderedRing() {
        {
            std::lock_guard<std::mutex> g(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : pool_) t.join();
    }
    OrderedRing(const OrderedRing&) = delete;
    OrderedRing& operator=(const OrderedRing&) = delete;

    size_t size() const { return slots_.size(); }
    // Slot c may be filled: slot c - size() is released.
    bool canFill(size_t c) const { return c < released_ + slots_.size(); }
    Slot& slot(size_t c) { return slots_[c % slots_.size()]; }

    void submit(size_t c) {
        State& st = state_[c % state_.size()];
        st.ready = false;
        st.error = nullptr;
        {
            std::lock_guard<std::mutex> g(mu_);
            submitted_ = c + 1;
        }
        if (workers_ > 0) wake_.notify_one();
    }
    // Starts the workers; best called once the ring holds work, so each starts on it at once.
    void startWorkers() {
        if (started_) return;
        started_ = true;
        pool_.reserve(workers_);
        for (size_t t = 0; t < workers_; ++t) pool_.emplace_back([this, t] { worker(t); });
    }
    Slot& await(size_t c) {
        State& want = state_[c % state_.size()];
        {
            std::unique_lock<std::mutex> lk(mu_);
            while (!want.ready) {
                if (next_ < submitted_) {
                    const size_t k = next_++;
                    lk.unlock();
                    run(k, workers_);
                    lk.lock();
                    state_[k % state_.size()].ready = true;
                } else {
                    done_.wait(lk);
                }
            }
        }
        if (want.error) std::rethrow_exception(want.error);
        return slot(c);
    }
    void release(size_t c) { released_ = c + 1; }

private:
    struct State {
        bool ready = false;
        std::exception_ptr error;
    };
    void run(size_t k, size_t thread) {
        try {
            work_(slot(k), thread);
        } catch (...) {
            state_[k % state_.size()].error = std::current_exception();
        }
    }
    void worker(size_t t) {
        try {
            if (start_ && !start_(t)) return;
        } catch (...) {
            return;
        }
        std::unique_lock<std::mutex> lk(mu_);
        for (;;) {
            wake_.wait(lk, [&] { return stop_ || next_ < submitted_; });
            if (stop_) return;
            const size_t k = next_++;
            lk.unlock();
            run(k, t);
            lk.lock();
            state_[k % state_.size()].ready = true;
            done_.notify_one();
        }
    }

    const size_t workers_;
    std::vector<Slot> slots_;
    std::vector<State> state_;
    Work work_;
    Start start_;
    std::vector<std::thread> pool_;
    std::mutex mu_;
    std::condition_variable wake_, done_;
    size_t submitted_ = 0, next_ = 0, released_ = 0;
    bool stop_ = false, started_ = false;
};

// Drives a ring from the calling thread: fill(slot) readies the next work in order, false when
// there is none left (it is not asked again); take(slot) then has each slot back, done, in the
// same order, and may end the run by returning false (the ring finishes what it holds). An
// exception of the work or of take ends the run there.
template <class Slot, class Fill, class Take>
void runInOrder(OrderedRing<Slot>& ring, Fill&& fill, Take&& take) {
    bool more = true;
    for (size_t filled = 0, taken = 0;;) {
        while (more && ring.canFill(filled)) {
            more = fill(ring.slot(filled));
            if (more) ring.submit(filled++);
        }
        ring.startWorkers();
        if (taken == filled) break;
        const Slot& done = ring.await(taken);
        if constexpr (std::is_void_v<decltype(take(done))>) {
            take(done);
        } else if (!take(done)) {
            return;
        }
        ring.release(taken++);
    }
}

// body(i) for every i in 0..count-1, on up to `threads` threads, the calling one among them, in
// no set order: for work whose every result has a place of its own. The first exception stops
// the handing out and is passed on once every thread has ended.
template <class Body>
void forEachIndex(size_t threads, size_t count, Body&& body) {
    std::atomic<size_t> next{0};
    std::mutex mu;
    std::exception_ptr error;
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> g(mu);
                if (!error) error = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < std::min(threads, count); ++t) {
        try {
            pool.emplace_back(work);
        } catch (...) {
            break;  // fewer threads: the others share the work
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

// The threads of a run from its setting: the setting when above 0, else one per core.
inline size_t threadCount(int setting) {
    if (setting > 0) return static_cast<size_t>(setting);
    return std::max<size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace rtl
