// The scoped holder of the database lock: released when it goes out of
// scope. getDbMgr also finds a database under the lock and tries again,
// with a random back-off, while that database is busy (being loaded).
#pragma once

class DbMgr;

class AutoQdbLock {
public:
    AutoQdbLock(const char* file, int line) : held(0), file_(file), line_(line) {}
    ~AutoQdbLock() { release(); }
    AutoQdbLock(const AutoQdbLock&) = delete;
    AutoQdbLock& operator=(const AutoQdbLock&) = delete;

    // How often a wait without end looks at the process's stop flag, on a
    // thread whose waits end on a stop (cfgstore::EndLockWaitsOnStop).
    static constexpr unsigned kStopCheckSliceMs = 250;

    // Waits seconds x 1024 ms; negative: without end. On a thread whose
    // waits end on a stop, without end until the process stops
    // (cfgstore::RequestStop), then 1 as for a time-out (once stopped, only
    // a free lock is taken). qdbgetlock's result.
    int lock(int seconds);
    void release();
    // The database of system `name` with the lock held, or null with the
    // lock released: not found, or still busy when the tries or the time
    // (tries x seconds; seconds < 0: no limit but the process's stop) are
    // used up. Between tries it sleeps a random 1 to 2000 ms times the
    // attempts so far, at most kMaxBackoffFactor of them. The caller's
    // error number and text are kept as they were, but for one case: called
    // while this thread holds the lock already, a copy whose system answers
    // busy kNestedBusyTries times is given up (null, QDB_RETRY with a text):
    // that outer hold keeps the lock however often this one lets go, so a
    // load of this system's copy over there, which makes it busy, may wait
    // for this very hold.
    DbMgr* getDbMgr(const char* name, int seconds, int tries, int load);
    static constexpr long kMaxBackoffFactor = 3;
    static constexpr int kNestedBusyTries = 3;

    int held;

private:
    const char* file_;
    int line_;
};

#define AUTO_QDB_LOCK(var) AutoQdbLock var(__FILE__, __LINE__)
