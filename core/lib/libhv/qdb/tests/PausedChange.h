// A process held in the middle of a change at one of the library's pause
// places (HV_PAUSE_AT, HV_PAUSE_FILE): the environment names the place for
// the processes started while the object lives (until ClearEnv); the test
// waits for the file, signals the process while it holds the lock, and lets
// the change go on by removing the file. With it, the lock's own state: a
// handle opened by the test keeps the lock alive after every program ended.
#pragma once

#include "QdbDaemonFixture.h"
#include "platform/NamedMutex.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace stoptest {

class PausedChange {
public:
    PausedChange(const std::string& dir, const char* place) : file_(dir + "/paused-" + place) {
        std::remove(file_.c_str());
        ::setenv("HV_PAUSE_AT", place, 1);
        ::setenv("HV_PAUSE_FILE", file_.c_str(), 1);
    }
    ~PausedChange() {
        ClearEnv();
        Release();
    }
    PausedChange(const PausedChange&) = delete;
    PausedChange& operator=(const PausedChange&) = delete;

    static void ClearEnv() {
        ::unsetenv("HV_PAUSE_AT");
        ::unsetenv("HV_PAUSE_FILE");
    }
    // True once the process waits at the place (at most 20 s).
    bool Reached() const {
        return qdbfixture::Eventually([this] { return ::access(file_.c_str(), F_OK) == 0; }, 20000);
    }
    void Release() const { std::remove(file_.c_str()); }

private:
    std::string file_;
};

// "free", "held" (by another), "abandoned" (its holder died holding it) or
// "failed"; a lock taken here is given back at once.
inline std::string LockState(portlib::platform::NamedMutex& lock) {
    using W = portlib::platform::NamedMutex::WaitResult;
    const W got = lock.Lock(0);
    if (got == W::Acquired || got == W::Abandoned) lock.Unlock();
    switch (got) {
    case W::Acquired: return "free";
    case W::Abandoned: return "abandoned";
    case W::TimedOut: return "held";
    case W::Failed: break;
    }
    return "failed";
}

}  // namespace stoptest
