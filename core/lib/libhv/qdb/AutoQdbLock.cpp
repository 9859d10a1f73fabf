#include "AutoQdbLock.h"

#include "QdbLock.h"
#include "ShmMgr.h"
#include "qdberr.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// One generator per thread, seeded once from the time, the process and the
// thread, so that processes that start waiting in the same second draw
// different sleeps.
std::mt19937& BackoffGenerator() {
    thread_local std::mt19937 gen = [] {
        std::seed_seq seq{static_cast<unsigned>(std::time(nullptr)), static_cast<unsigned>(::getpid()),
                          static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())),
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937(seq);
    }();
    return gen;
}

}  // namespace

int AutoQdbLock::lock(int seconds) {
    if (seconds >= 0) {
        const int rc = qdbgetlock(file_, line_, static_cast<unsigned>(seconds) * 1024u);
        if (rc == 0) held = 1;
        return rc;
    }
    if (!cfgstore::LockWaitsEndOnStop()) {
        const int rc = qdbgetlock(file_, line_, kQdbWaitForever);
        if (rc == 0) held = 1;
        return rc;
    }
    // Without end, in slices: this thread's process, once it stops, is not
    // held by a wait for another's change. After the stop a lock that is
    // free is still taken (a queued change is not lost), a busy one is not
    // waited for.
    for (;;) {
        const int rc = qdbgetlock(file_, line_, cfgstore::StopRequested() ? 0u : kStopCheckSliceMs);
        if (rc == 0) held = 1;
        if (rc != 1 || cfgstore::StopRequested()) return rc;
    }
}

void AutoQdbLock::release() {
    if (held) {
        qdbrlslock(file_, line_);
        held = 0;
    }
}

DbMgr* AutoQdbLock::getDbMgr(const char* name, int seconds, int tries, int load) {
    if (tries < 1) tries = 1;
    bool limited = seconds >= 0;
    // A hold this thread had before: releasing our own hold does not free the
    // lock, so a busy answer would come back for as long as that hold stays.
    const bool nested = cfgstore::LockHolds() > 0;
    // The deadline counts whole seconds: with seconds 0 the tries go on until
    // the clock's second changes.
    auto wholeSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    long long deadline = wholeSeconds() + static_cast<long long>(tries) * (limited ? seconds : 0);
    long attempts = 0;
    int nestedBusy = 0;
    for (;;) {
        int rc = lock(seconds);
        if (rc < 0) hv_err(file_, line_, 22, kMsgDatabaseLock, "Unable to get locks");
        if (held) {
            int savedErrno = Qdb_errno;
            char* savedText = Qdb_errbuf;
            Qdb_errbuf = nullptr;
            Qdb_errno = 0;
            DbMgr* db = ShmMgr::findDbMgr(name, load);
            bool busy = Qdb_errno == QDB_RETRY;
            qdberrclr();  // whatever text the lookup left
            Qdb_errno = savedErrno;
            Qdb_errbuf = savedText;
            if (db != nullptr && !busy) return db;
            release();
            if (db == nullptr && !busy) return nullptr;
            if (nested && ++nestedBusy >= kNestedBusyTries) {
                hv_err(file_, line_, 23, kMsgDatabaseLock, QDB_RETRY,
                       "the copy of \"%s\" cannot be loaded while this change holds the database lock: its "
                       "system's database stays busy",
                       name ? name : "");
                return nullptr;
            }
        }
        if (!limited) {
            if (cfgstore::StopRequested()) return nullptr;
            // Growing with the attempts up to a few seconds, and cut short by
            // the process's stop.
            attempts = attempts < kMaxBackoffFactor ? attempts + 1 : kMaxBackoffFactor;
            std::uniform_int_distribution<int> draw(1, 2000);
            if (!cfgstore::SleepUnlessStopped(static_cast<unsigned>(draw(BackoffGenerator()) * attempts)))
                return nullptr;
        } else {
            if (wholeSeconds() > deadline) return nullptr;
            if (--tries <= 0) return nullptr;
        }
    }
}
