/*
 * Warns in the event log about processes that hold a recovery or a reservation and have stayed
 * stopped past that hold's time-out, and logs when such a process is no longer stopped. Holders
 * reads who holds what under the database lock, and Stopped reads each process's state.
 * ReportStalledHolders, called again and again, remembers across calls when each holder was first
 * seen stopped.
 */
#include "StalledHolders.h"

#include "AutoQdbLock.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "Holders.h"
#include "Reservations.h"
#include "dependency.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbpaths.h"
#include "systems.h"
#include "platform/EventLogLimiter.h"
#include "platform/ProcessIdentity.h"
#include "platform/TestTimeScale.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using portlib::platform::ProcessIdentity;

namespace cfgstore {

namespace {

struct Held {
    ProcessIdentity holder;
    std::string what;     // "the recovery of machine \"X\"", "resource \"T\" (restore to service)"
    int timeoutSeconds;
};

// Every holder once, with the first thing it holds.
std::vector<Held> Holders() {
    std::vector<Held> out;
    // A process with several holds keeps its first entry, with recoveries before reservations, and
    // that entry's time-out.
    auto add = [&out](const ProcessIdentity& id, std::string what, int timeout) {
        for (const Held& h : out)
            if (h.holder == id) return;
        out.push_back({id, std::move(what), timeout});
    };
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    // With no database, the list is empty and the lock's error is cleared.
    if (db == nullptr) {
        qdberrclr();
        return out;
    }
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
        if (s->recoveryPid > 0)
            add(RecoveryHolder(s).process, std::string("the recovery of machine \"") + s->sysName() + "\"",
                pQdb_resrvrectimeout);
    for (hvresource* r : AllInstances(db))
        if (r->resrvpid > 0)
            add(ReservationHolder(r).process,
                std::string("resource \"") + r->tag() + "\" (" + hvresource::convresrv(r->resrvtype) + ")",
                ReservationTimeoutSeconds(r->resrvtype));
    return out;
}

// Start ticks of 0 match any process with that pid; otherwise a later process on a reused pid does
// not match. 'T' and 't' are the stopped and traced-stop states.
bool Stopped(const ProcessIdentity& id) {
    portlib::platform::ProcessStat st;
    return portlib::platform::ReadProcessStat(id.pid, &st) == 0 && (id.startTicks == 0 || st.startTicks == id.startTicks) &&
           (st.state == 'T' || st.state == 't');
}

// Pid and start time both go in the key, so a new process on a reused pid is tracked apart; the
// ended message cuts the pid back out ("stalled 123/456" gives "123").
std::string KeyOf(const ProcessIdentity& id) { return "stalled " + std::to_string(id.pid) + "/" + std::to_string(id.startTicks); }

}  // namespace

void ReportStalledHolders() {
    using Clock = std::chrono::steady_clock;
    static std::mutex m;
    static std::map<std::string, Clock::time_point> since;  // stopped holders, from when seen stopped
    static portlib::platform::EventLogLimiter log("qdb");
    // Read before m is taken, so no call waits for the database lock while holding m.
    const std::vector<Held> held = Holders();
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> g(m);
    std::map<std::string, Clock::time_point> still;
    for (const Held& h : held) {
        // A running holder, or one whose time-out is negative, is not kept in since.
        if (!Stopped(h.holder) || h.timeoutSeconds < 0) continue;
        const std::string key = KeyOf(h.holder);
        const auto found = since.find(key);
        const Clock::time_point first = found != since.end() ? found->second : now;
        still[key] = first;
        // The bound is counted from the first call that saw this holder stopped, not from when it
        // stopped.
        const auto bound = std::chrono::milliseconds(portlib::platform::ScaledMs(static_cast<unsigned>(h.timeoutSeconds) * 1000U));
        if (now - first < bound) continue;
        log.Report(key, portlib::platform::EventType::Warning, 0, 0,
                   "process " + std::to_string(h.holder.pid) + ", which holds " + h.what + ", has been stopped for more than " +
                       std::to_string(h.timeoutSeconds) +
                       " seconds: nothing takes its work over until another process waits for it past its time-out");
    }
    // Those no longer stopped (running again, ended, or holding nothing).
    for (const auto& [key, first] : since)
        if (still.count(key) == 0 && log.Open(key))
            log.Ended(key, portlib::platform::EventType::Information, 0, 0,
                      "the stalled process " + key.substr(key.find(' ') + 1, key.find('/') - key.find(' ') - 1) +
                          " runs again, has ended or holds nothing any more");
    // Only holders still stopped carry their first-seen time forward, so one that runs and then
    // stops again starts its count anew.
    since = std::move(still);
}

}  // namespace cfgstore
