#include "StopSignalThread.h"

#include "QdbLock.h"
#include "RunningAction.h"
#include "qdberr.h"
#include "platform/StopSignals.h"
#include "platform/TestTimeScale.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace cfgstore {

namespace {

std::once_flag g_started;

[[noreturn]] void EndBy(int sig, int exitCode) {
    if (exitCode != StopSignalThread::kEndBySignal) std::_Exit(exitCode);
    // The default action, taken on this thread: nothing else of the process
    // runs a handler or a clean-up any more.
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::raise(sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + sig);
}

void TakeStop(const std::string& program, int exitCode) {
    const sigset_t stops = portlib::platform::StopSignalSet();
    int sig = 0;
    while (::sigwait(&stops, &sig) != 0) {
    }
    const std::string line = program + ": stopping on signal " + std::to_string(sig) + "\n";
    (void)!::write(2, line.data(), line.size());
    // This process's change in progress finishes first, none starts after;
    // another process's change is waited for only so long.
    const unsigned boundMs = portlib::platform::ScaledMs(StopSignalThread::kLockWaitMs);
    if (CloseLockForStop(boundMs) == 1) {
        pxm_err(5, kMsgDatabaseLock, __FILE__, __LINE__, PXM_EVENTLOG, 0,
                "%s: stopping on signal %d without the database lock: another process has held it for %u ms",
                program.c_str(), sig, boundMs);
    }
    // A script this process runs for what it holds is stopped and its
    // outcome recorded (nothing in a process that holds nothing).
    StopHolding();
    qdbcleanup();
    EndBy(sig, exitCode);
}

}  // namespace

int StopSignalThread::Block() { return portlib::platform::BlockStopSignals(); }

int StopSignalThread::Start(const char* program, int exitCode) {
    if (const int rc = Block(); rc != 0) return rc;
    int result = 0;
    std::call_once(g_started, [&] {
        try {
            std::thread(TakeStop, std::string(program ? program : "holdervane"), exitCode).detach();
            NoteStopThread();
        } catch (const std::system_error& e) {
            result = e.code().value() != 0 ? e.code().value() : EAGAIN;
        }
    });
    return result;
}

}  // namespace cfgstore
