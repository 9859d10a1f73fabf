#include "QdbLock.h"

#include "CopyStaging.h"
#include "PreserveClient.h"
#include "QdbErrRecord.h"
#include "QdbSegmentName.h"
#include "QdbStartup.h"
#include "platform/NamedMutex.h"
#include "platform/OwnerEvent.h"
#include "platform/PollUntil.h"
#include "platform/StopSignals.h"
#include "platform/Win32Error.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>

using portlib::platform::NamedMutex;
using portlib::platform::OwnerEvent;

namespace {

// Kept for the life of the process.
std::mutex g_initMutex;
std::atomic<int> g_lockWaiters{0};
bool g_initDone = false;
NamedMutex g_mutex;
// Set once g_mutex is open: the lock functions read it, never g_mutex's own
// state, so that a stop signal's thread may ask while the start-up opens it.
std::atomic<bool> g_lockReady{false};
OwnerEvent g_event;  // the daemon's only

// The holds of the lock this thread has, and its signal mask from before the
// first: while it holds the lock, SIGINT, SIGTERM and SIGHUP wait. In a
// process of one thread that is enough to keep a stop out of a change; a
// threaded one blocks them everywhere from its start (StopSignalThread).
thread_local int t_holds = 0;
thread_local sigset_t t_maskBefore;

// The threads of this process that hold the lock now: a stop waits until
// none does (its own changes end), never for another process's change.
std::mutex g_holdersMutex;
std::condition_variable g_holdersGone;
int g_holdingThreads = 0;  // under g_holdersMutex

void FirstHold() {
    if (t_holds++ != 0) return;
    const sigset_t stops = portlib::platform::StopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &stops, &t_maskBefore);
    std::lock_guard<std::mutex> hold(g_holdersMutex);
    ++g_holdingThreads;
}

void DropHolds(int n) {
    if (t_holds == 0) return;
    t_holds = n >= t_holds ? 0 : t_holds - n;
    if (t_holds != 0) return;
    ::pthread_sigmask(SIG_SETMASK, &t_maskBefore, nullptr);
    std::lock_guard<std::mutex> hold(g_holdersMutex);
    if (--g_holdingThreads == 0) g_holdersGone.notify_all();
}

// Set once the process stops: a tries loop ends after the try it is in.
std::atomic<bool> g_stopRequested{false};
// Set by the thread that stops the process under the lock: no other thread
// of it starts a change any more (one that holds the lock already finishes).
std::atomic<bool> g_lockClosed{false};
thread_local bool t_stopper = false;

// A thread that would start a change while the process ends: it waits for
// the end.
[[noreturn]] void WaitForTheEnd() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}


void DealWithEvent(const std::string& eventName) {
    OwnerEvent::State st;
    int rc = OwnerEvent::Query(eventName, &st);
    if (rc == 0) {
        if (qdbtest()) hv_err(__FILE__, __LINE__, 22, 458, "QDB Daemon is already running");
        sleep_till_qdb_avail(eventName.c_str());
        return;
    }
    if (rc != ENOENT) {
        errno = rc;
        hv_err(__FILE__, __LINE__, 22, kMsgDatabaseLock, "Unable to access QDB synchronization object");
        return;
    }
    if (qdbtest()) {
        rc = g_event.Create(eventName);
        if (rc == EEXIST) hv_err(__FILE__, __LINE__, 22, 458, "QDB Daemon is already running");
        if (rc != 0) {
            errno = rc;
            hv_err(__FILE__, __LINE__, 22, 473, "Unknown error in QDB synchronization");
        }
        return;
    }
    if (mxrtest()) {
        // The manager may start before the daemon: wait for the event to
        // appear, at most INITTIMEOUT seconds, trying every second.
        std::int64_t waited = 0;
        bool stopped = false;
        bool appeared = portlib::platform::PollUntil(
            [&] { return (stopped = cfgstore::StartupStopDue()) || (rc = OwnerEvent::Query(eventName, &st)) != ENOENT; },
            static_cast<std::int64_t>(pQdb_inittimeout) * 1000, 1000, &waited);
        if (stopped) return;
        if (!appeared) {
            hv_err(__FILE__, __LINE__, 21, kMsgDatabaseLock,
                   "Wait period of %d seconds for QDB to become available has been exceeded",
                   static_cast<int>(waited / 1000));
            return;
        }
        sleep_till_qdb_avail(eventName.c_str());
        return;
    }
    hv_err(__FILE__, __LINE__, 22, 472, "Can't run this application without QDB Daemon running");
}

}  // namespace

std::string qdbLockName(const char* base) { return std::string(base ? base : "") + "-sem"; }

void qdbinitlocks(int, const char* name, int) {
    std::lock_guard<std::mutex> guard(g_initMutex);
    if (g_initDone) return;
    std::string base = name ? name : "";
    DealWithEvent(base + "QDB");
    // Stopped while it waited for the daemon: the start-up ends here.
    if (cfgstore::StartupStopDue()) return;
    if (!g_mutex.IsOpen()) {
        bool created = false;
        const std::string mutexName = qdbLockName(name);
        int rc = g_mutex.CreateOrOpen(mutexName, &created);
        if (rc != 0) {
            g_mutex.Close();
            errno = rc;
            hv_err(__FILE__, __LINE__, 22, 473, "Can't initialize semaphore set");
            return;
        }
        // The cluster service holds it too when it runs; without it nothing changes.
        if (created) (void)portlib::PreserveMutex(mutexName.c_str());
        cfgstore::AddCleanupStep(qdbrlsall);
        g_lockReady.store(true);
    }
    g_initDone = true;
}

namespace {

// A thread that got the lock as its first hold while the process stops
// (it was waiting when the stop closed the lock) gives it back unused.
void BackOutIfClosed(bool first) {
    if (!first || t_stopper || !g_lockClosed.load()) return;
    g_mutex.Unlock();
    DropHolds(1);
    WaitForTheEnd();
}

}  // namespace

int qdbgetlock(const char* file, int line, unsigned ms) {
    if (!g_lockReady.load()) return -1;
    if (g_lockClosed.load() && t_holds == 0 && !t_stopper) WaitForTheEnd();
    int err = 0;
    const bool first = t_holds == 0;
    g_lockWaiters.fetch_add(1);
    const NamedMutex::WaitResult got = g_mutex.Lock(ms == kQdbWaitForever ? -1 : static_cast<std::int64_t>(ms), &err);
    g_lockWaiters.fetch_sub(1);
    switch (got) {
    case NamedMutex::WaitResult::Acquired:
        FirstHold();
        BackOutIfClosed(first);
        return 0;
    case NamedMutex::WaitResult::Abandoned:
        FirstHold();
        pxm_err(5, kMsgDatabaseLock, file, line, PXM_EVENTLOG, 0,
                "the database lock was abandoned by a process that ended holding it; its last change may be "
                "incomplete");
        // What a dead holder may have left half-done is cleared and the
        // segment checked before anything reads it.
        cfgstore::RecoverAbandonedSegment();
        BackOutIfClosed(first);
        return 0;
    case NamedMutex::WaitResult::TimedOut: return 1;
    case NamedMutex::WaitResult::Failed: break;
    }
    // Going on as if the lock were held would change the segment unlocked.
    errno = err;
    hv_err(file, line, 24, kMsgDatabaseLock, "Unable to get locks: the wait on the database lock failed");
    return -1;
}

int qdbLockWaiters(void) { return g_lockWaiters.load(); }

int qdbrlslock(const char*, int) {
    if (!g_lockReady.load()) return -1;
    if (g_mutex.Unlock() != 0) return 1;
    DropHolds(1);
    return 0;
}

void qdbrlsall(void) {
    if (!g_lockReady.load()) return;
    while (g_mutex.Unlock() == 0) {
    }
    DropHolds(t_holds);
}

namespace cfgstore {

int LockHolds() { return t_holds; }

int ReleaseWholeLock() {
    if (!g_lockReady.load()) return 0;
    int depth = 0;
    while (g_mutex.Unlock() == 0) ++depth;
    DropHolds(t_holds);
    return depth;
}

namespace {
std::mutex g_stopMutex;
std::condition_variable g_stopCame;
}  // namespace

void RequestStop() {
    {
        std::lock_guard<std::mutex> hold(g_stopMutex);
        g_stopRequested.store(true);
    }
    g_stopCame.notify_all();
}

bool SleepUnlessStopped(unsigned ms) {
    std::unique_lock<std::mutex> hold(g_stopMutex);
    return !g_stopCame.wait_for(hold, std::chrono::milliseconds(ms), [] { return g_stopRequested.load(); });
}

bool StopRequested() { return g_stopRequested.load(); }

namespace {
std::atomic<bool> g_stopThread{false};
}  // namespace

void NoteStopThread() { g_stopThread.store(true); }

bool StartupStopDue() {
    if (g_stopRequested.load()) WaitForTheEnd();
    if (!portlib::platform::StopSignalPending()) return false;
    // The stop thread takes it at once and ends the process.
    if (g_stopThread.load()) WaitForTheEnd();
    return true;
}

namespace {
thread_local bool t_waitsEndOnStop = false;
}  // namespace

void EndLockWaitsOnStop() { t_waitsEndOnStop = true; }

bool LockWaitsEndOnStop() { return t_waitsEndOnStop; }

int CloseLockForStop(unsigned ms) {
    RequestStop();
    t_stopper = true;
    // Closed before the lock's readiness is read: a thread that finds the
    // lock ready after this has to find it closed too (both sequentially
    // consistent), so no thread takes a lock made during the stop.
    g_lockClosed.store(true);
    {
        // This process's own changes end first (a thread that gets the lock
        // from now on gives it back unused).
        std::unique_lock<std::mutex> hold(g_holdersMutex);
        g_holdersGone.wait(hold, [] { return g_holdingThreads == 0; });
    }
    return qdbgetlock(__FILE__, __LINE__, ms);
}

void RetakeLock(int depth) {
    for (int i = 0; i < depth; ++i)
        if (qdbgetlock(__FILE__, __LINE__, kQdbWaitForever) != 0) break;
}

}  // namespace cfgstore

int doDaemonAvail(void) {
    if (!g_event.IsOwner()) return portlib::platform::HV_ERROR_SEM_NOT_FOUND;
    return g_event.Signal();
}

void sleep_till_qdb_avail(const char* eventName) {
    // In slices: a stop that comes meanwhile ends the wait.
    constexpr std::int64_t kSliceMs = 250;
    std::int64_t start = portlib::platform::MonotonicNowMs();
    for (;;) {
        const std::int64_t limit = static_cast<std::int64_t>(pQdb_inittimeout) * 1000;
        const std::int64_t round = portlib::platform::MonotonicNowMs();
        int rc = ETIMEDOUT;
        for (std::int64_t waited = 0; rc == ETIMEDOUT && waited < limit;
             waited = portlib::platform::MonotonicNowMs() - round) {
            if (cfgstore::StartupStopDue()) return;
            rc = OwnerEvent::WaitSignalled(eventName, std::min(kSliceMs, limit - waited));
        }
        if (rc == 0) return;
        if (rc == ETIMEDOUT) {
            hv_err(__FILE__, __LINE__, 21, kMsgDatabaseLock,
                   "Wait period of %d seconds for QDB to become available has been exceeded",
                   static_cast<int>((portlib::platform::MonotonicNowMs() - start) / 1000));
        } else if (rc == ENOENT) {
            // The daemon ended before it had loaded the database.
            hv_err(__FILE__, __LINE__, 22, 472, "Can't run this application without QDB Daemon running");
        } else {
            errno = rc;
            hv_err(__FILE__, __LINE__, 22, kMsgDatabaseLock, "Unable to access QDB synchronization object");
        }
    }
}
