#include "Holders.h"

#include "AutoQdbLock.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "dependency.h"
#include "hvresource.h"
#include "qdberr.h"
#include "systems.h"
#include "platform/ActionSession.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <unistd.h>

using portlib::platform::Presence;
using portlib::platform::ProcessIdentity;

namespace cfgstore {

ProcessIdentity Unpack(std::int32_t pid, const std::uint32_t start[2]) {
    return {static_cast<pid_t>(pid), static_cast<std::uint64_t>(start[0]) << 32 | start[1]};
}

void Pack(const ProcessIdentity& id, std::int32_t* pid, std::uint32_t start[2]) {
    *pid = static_cast<std::int32_t>(id.pid);
    start[0] = static_cast<std::uint32_t>(id.startTicks >> 32);
    start[1] = static_cast<std::uint32_t>(id.startTicks);
}

Holder ReservationHolder(const hvresource* r) {
    return {Unpack(r->resrvpid, r->resrvstart), Unpack(r->actionpid, r->actionstart)};
}

Holder RecoveryHolder(const systems* s) {
    return {Unpack(s->recoveryPid, s->recoveryStart), Unpack(s->actionPid, s->actionStart)};
}

void ResetReservation(hvresource* r) {
    r->resrvpid = r->resrvpgid = 0;
    r->resrvtype = QDBRESRV_NONE;
    std::memset(r->resrvstart, 0, sizeof r->resrvstart);
    r->actionpid = 0;
    std::memset(r->actionstart, 0, sizeof r->actionstart);
}

void ClearReservation(hvresource* r) {
    ResetReservation(r);
    if (pQdb_shgp != nullptr) pQdb_shgp->changed[qdbshm::kChangedInstances] = 1;
}

namespace {

// A process that cannot be read is reported once per pid in a process (a
// wait asks every two seconds); the pids told are kept up to a bound.
constexpr std::size_t kToldMax = 1024;
void ReportUnknown(pid_t pid, int error) {
    static std::mutex m;
    static std::set<pid_t> told;
    {
        std::lock_guard<std::mutex> g(m);
        if (told.size() >= kToldMax) told.clear();
        if (!told.insert(pid).second) return;
    }
    SavedError keep;
    hv_err(__FILE__, __LINE__, 3, 0, "cannot tell whether process %d still runs (%s): it counts as running\n",
           static_cast<int>(pid), std::strerror(error));
}

bool Runs(const ProcessIdentity& id) {
    int error = 0;
    switch (id.Check(&error)) {
    case Presence::Ended: return false;
    case Presence::Lives: return true;
    case Presence::Unknown: ReportUnknown(id.pid, error); return true;
    }
    return true;
}

// Whether a recorded action still runs: its program, or any process left
// in the session it leads. A pid that now names a later process means the
// session has emptied: its id is not given out while it has a member. A
// group of that number is never asked about: every process of the action's
// group is in its session, and a group that a later process with the pid
// made (its leader ended, its members not) is a stranger's.
bool ActionRuns(const ProcessIdentity& action) {
    if (action.pid <= 0) return false;
    if (Runs(action)) return true;
    ProcessIdentity now;
    const int rc = ProcessIdentity::Of(action.pid, &now);
    if (rc == 0) return false;
    if (rc != ENOENT) {
        ReportUnknown(action.pid, rc);
        return true;
    }
    return portlib::platform::SessionHasProcesses(action);
}

}  // namespace

bool HolderLives(const Holder& h) {
    return Runs(h.process) || ActionRuns(h.action);
}

bool EachHold(DbMgr* db,
              const std::function<bool(const Holder&, std::int32_t* actionPid, std::uint32_t actionStart[2])>& visit) {
    for (hvresource* r : AllInstances(db))
        if (visit(ReservationHolder(r), &r->actionpid, r->actionstart)) return true;
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
        if (visit(RecoveryHolder(s), &s->actionPid, s->actionStart)) return true;
    return false;
}

void ForgetEndedActions(DbMgr* db) {
    EachHold(db, [](const Holder& h, std::int32_t* actionPid, std::uint32_t actionStart[2]) {
        if (h.action.pid != 0 && !ActionRuns(h.action)) Pack({}, actionPid, actionStart);
        return false;
    });
}

void ForgetEndedActions() {
    AUTO_QDB_LOCK(lk);
    if (DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0); db != nullptr) ForgetEndedActions(db);
    qdberrclr();
}

bool ActsAs(const Holder& h) {
    for (const ProcessIdentity& id : {h.process, h.action})
        if (id.pid > 0 && portlib::platform::IsSelfOrAncestor(id)) return true;
    return false;
}

bool InsideRunningAction() {
    const pid_t sid = ::getsid(0);
    ProcessIdentity leader;
    if (sid <= 0 || sid == ::getpid() || ProcessIdentity::Of(sid, &leader) != 0) return false;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) {
        qdberrclr();
        return false;
    }
    return EachHold(db, [&leader](const Holder& h, std::int32_t*, std::uint32_t*) {
        return h.process.pid != 0 && h.action == leader;
    });
}

bool IsSelf(const Holder& h) {
    ProcessIdentity me;
    return h.process.pid > 0 && ProcessIdentity::Self(&me) == 0 && me == h.process;
}

int SelfIdentity(ProcessIdentity* out) {
    const int rc = ProcessIdentity::Self(out);
    if (rc != 0) {
        SavedError keep;
        hv_err(__FILE__, __LINE__, 3, 0, "cannot read the identity of this process (%d): %s\n",
               static_cast<int>(::getpid()), std::strerror(rc));
    }
    return rc;
}

}  // namespace cfgstore
