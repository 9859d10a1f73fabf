#include "ReplyDeadline.h"

#include <limits>

#include "ProxyPostOffice.h"
#include "SharedManagerPipe.h"

#include <chrono>
#include <utility>

ReplyDeadline::ReplyDeadline(std::string mailbox, unsigned ms)
    : mailbox_(std::move(mailbox)), ms_(ms), until_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {
    watcher_ = std::thread([this] { Watch(); });
}

ReplyDeadline::~ReplyDeadline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    wake_.notify_one();
    watcher_.join();
}

unsigned ReplyDeadline::MsOfSeconds(long long seconds) {
    constexpr long long kMaxMs = std::numeric_limits<unsigned>::max();
    if (seconds <= 0) return 0;
    if (seconds > kMaxMs / 1000) return static_cast<unsigned>(kMaxMs);
    return static_cast<unsigned>(seconds * 1000);
}

bool ReplyDeadline::Expired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return expired_;
}

bool ReplyDeadline::Renew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (expired_ || ended_) return false;
        until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms_);
    }
    wake_.notify_one();
    return true;
}

void ReplyDeadline::Watch() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A renewal moves the limit on: the wait starts again from it.
        for (;;) {
            const std::chrono::steady_clock::time_point until = until_;
            if (wake_.wait_until(lock, until, [this, until] { return ended_ || until_ != until; })) {
                if (ended_) return;
                continue;
            }
            break;
        }
        expired_ = true;
    }
    // A connection of its own: the waiting thread's one is busy with the
    // receive. It is made only now, so a watch that ends in time costs none.
    // The waiting thread may hold the database lock and joins this one: a
    // manager that is gone is not waited for longer than the watch.
    SharedManagerPipe::Bound managerWait(ms_);
    ProxyPostOffice own(1);
    own.RemoveMailBox(mailbox_.c_str());
}
