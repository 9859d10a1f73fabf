#include "StopSignals.h"

#include <initializer_list>
#include <pthread.h>

namespace portlib::platform {

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A blocked signal is queued even while ignored: one the process was
        // started to ignore (SIGHUP under nohup) is left out, or a watch
        // would take it.
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

bool StopSignalPending() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    const sigset_t stops = StopSignalSet();
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&stops, sig) == 1 && sigismember(&pending, sig) == 1) return true;
    return false;
}

int BlockStopSignals() {
    const sigset_t set = StopSignalSet();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace portlib::platform
