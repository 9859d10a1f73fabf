// Reserving hierarchies for an action, clearing reservations and telling
// who holds one. A reservation belongs to the process that made it, known
// by its pid and start time (Holders.h), and to the script it runs: another
// process waits while the holder lives or its script runs, and takes the
// reservation over after the time-out of its code; what a holder that has
// ended left is free. A process that the holder or its script started acts
// as the holder in its scope (a script's own restore does not wait for the
// process that runs the script). The reserving process leads a group of its
// own (a new session unless it led its group already), recorded beside the
// pid as the listing shows it; what
// counts for the wait is the holder and its running action's session. A
// take-over past the time-out fences the holder first (its reservations
// become the taker's under the lock), then stops that session.
#include "AutoQdbLock.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "Holders.h"
#include "RunningAction.h"
#include "Reservations.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "UnixStubs.h"
#include "dependency.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"
#include "platform/ActionSession.h"
#include "platform/ProcessIdentity.h"
#include "platform/TestTimeScale.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cfgstore {

namespace {

int PlatformGroup() { return portlib::getpgid(0); }
// A process that leads its group already (a shell's job) keeps its session
// and group, so that a terminal's Ctrl-C still reaches an administrator's
// command; any other one leads a session of its own.
int PlatformLeader() { return ::getpgrp() == ::getpid() ? 0 : portlib::setsid(); }
// A test build may shorten the pause (HV_TEST_TIME_SCALE); the waiting time
// counts it whole, so a time-out takes as many pauses either way.
void RealPause(unsigned seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(portlib::platform::ScaledMs(seconds * 1000)));
}

ReservationHooks g_hooks{PlatformGroup, PlatformLeader, RealPause};

}  // namespace

const ReservationHooks& Reservation() { return g_hooks; }

int ReservationTimeoutSeconds(char type) {
    switch (type) {
    case 'F':
    case 'D': return pQdb_resrvaudtimeout;
    case 'M':
    case 'S': return pQdb_resrvtimeout;
    case 'R': return pQdb_resrvrectimeout;
    default: return -1;
    }
}

void SetReservationHooks(const ReservationHooks& h) {
    if (h.processGroup) g_hooks.processGroup = h.processGroup;
    if (h.makeGroupLeader) g_hooks.makeGroupLeader = h.makeGroupLeader;
    if (h.pause) g_hooks.pause = h.pause;
}

}  // namespace cfgstore

namespace {

constexpr unsigned kPauseSeconds = 2;
// A round waits for the time-out and ends with a take-over; more than this
// many fail the reservation.
constexpr int kMaxRounds = 4;

// The scope in a fixed order: the stop instances (with what lies below
// them, unless the code is 'M' or 'R'), or everything without stop tags;
// and every instance above something in it.
std::vector<hvresource*> Scope(DbMgr* db, const std::vector<hvresource*>& stops, qdbresrv_t type) {
    if (stops.empty()) return cfgstore::AllInstances(db);
    std::unordered_set<hvresource*> in;
    std::vector<hvresource*> order;
    const bool through = type != 'M' && type != 'R';
    std::vector<hvresource*> todo(stops.rbegin(), stops.rend());
    while (!todo.empty()) {
        hvresource* r = todo.back();
        todo.pop_back();
        if (!in.insert(r).second) continue;
        order.push_back(r);
        if (!through) continue;
        const std::vector<hvresource*> below = r->below();
        todo.insert(todo.end(), below.rbegin(), below.rend());
    }
    // Upward: every instance above something in the scope is in it. The
    // dependency records name each instance's parents.
    std::unordered_map<hvresource*, std::vector<hvresource*>> parents;
    DbIter it;
    it.iterInit(DEPEND, db);
    for (auto* d = static_cast<dependency*>(it.current()); d != nullptr; d = static_cast<dependency*>(it.next()))
        if (d->childRes() != nullptr && d->parentRes() != nullptr) parents[d->childRes()].push_back(d->parentRes());
    for (std::size_t i = 0; i < order.size(); ++i)
        for (hvresource* p : parents[order[i]])
            if (in.insert(p).second) order.push_back(p);
    return order;
}

// A process whose holds were taken over reserves nothing more.
int RefuseFenced(int pid) {
    return hv_err(__FILE__, __LINE__, 23, 900, QDB_EXIST,
                  "Process %d lost what it held to another process: it reserves nothing more.", pid);
}

// Under the lock: the instances that stopText names (blank-separated tags);
// false, with the error reported, when one is not found.
bool StopInstances(const char* stopText, std::vector<hvresource*>* out) {
    std::string tags = stopText;
    for (char* p = tags.data(); p != nullptr;) {
        char* t = nullptr;
        p = qdbstrscan(p, &t, nullptr);
        if (*t == '\0') continue;
        hvresource* r = hvresource::findins(1, t, nullptr, nullptr);
        if (r == nullptr) return false;
        out->push_back(r);
    }
    return true;
}

// Under the lock: the reservations of every holder in scope that has ended
// (its process and its script) are cleared, each holder reported once.
void ClearEndedHolders(DbMgr* db, const std::vector<hvresource*>& scope, int pid, int pgid) {
    std::vector<portlib::platform::ProcessIdentity> ended;
    for (hvresource* r : scope) {
        if (r->resrvpid == 0) continue;
        const cfgstore::Holder h = cfgstore::ReservationHolder(r);
        if (!cfgstore::IsSelf(h) && std::find(ended.begin(), ended.end(), h.process) == ended.end() &&
            !cfgstore::HolderLives(h))
            ended.push_back(h.process);
    }
    for (const auto& gone : ended) {
        int gonePgid = 0;
        for (hvresource* r : cfgstore::AllInstances(db))
            if (r->resrvpid != 0 && cfgstore::ReservationHolder(r).process == gone) {
                gonePgid = r->resrvpgid;
                cfgstore::ClearReservation(r);
            }
        hv_err(__FILE__, __LINE__, 6, 0,
               "Process %d in process group %d clears the reservations of process %d in process group %d, which has "
               "ended.\n",
               pid, pgid, static_cast<int>(gone.pid), gonePgid);
    }
}

// Under the lock: the fence of a take-over. Every reservation of holder
// becomes this process's (its type and group), with the holder's running
// action recorded beside it, so that it counts until it has ended even if
// this process dies; the holder, which asks before each script whether its
// holds are its own, starts nothing more. The action to stop (pid 0: none
// runs), or false when holder no longer holds tag.
bool FenceHolder(DbMgr* db, const portlib::platform::ProcessIdentity& holder, const std::string& tag,
                 const portlib::platform::ProcessIdentity& me, int pgid, qdbresrv_t type,
                 portlib::platform::ProcessIdentity* action, std::vector<std::string>* taken) {
    const hvresource* named = hvresource::findres(db, tag.c_str(), nullptr);
    if (named == nullptr || named->resrvpid == 0 || cfgstore::ReservationHolder(named).process != holder) return false;
    *action = {};
    for (hvresource* r : cfgstore::AllInstances(db)) {
        if (r->resrvpid == 0) continue;
        const cfgstore::Holder h = cfgstore::ReservationHolder(r);
        if (h.process != holder) continue;
        if (h.action.pid > 0 && action->pid == 0 && cfgstore::HolderLives({{}, h.action})) *action = h.action;
        taken->push_back(r->tag());
    }
    for (hvresource* r : cfgstore::AllInstances(db)) {
        if (r->resrvpid == 0 || cfgstore::ReservationHolder(r).process != holder) continue;
        r->resrvpgid = pgid;
        r->resrvtype = type;
        cfgstore::Pack(me, &r->resrvpid, r->resrvstart);
        cfgstore::Pack(*action, &r->actionpid, r->actionstart);
        cfgstore::NoteReserved(r->tag());
    }
    pQdb_shgp->changed[qdbshm::kChangedInstances] = 1;
    return true;
}

// Under the lock, once the fenced holder's action has ended: what was
// taken over outside scope is let go, and no action is recorded beside
// the rest any more.
void SettleTakenOver(DbMgr* db, const std::vector<std::string>& taken, const std::vector<std::string>& scope,
                     const portlib::platform::ProcessIdentity& me) {
    for (const std::string& tag : taken) {
        hvresource* r = hvresource::findres(db, tag.c_str(), nullptr);
        if (r == nullptr || r->resrvpid == 0 || cfgstore::ReservationHolder(r).process != me) continue;
        if (std::find(scope.begin(), scope.end(), tag) == scope.end()) {
            cfgstore::ClearReservation(r);
            cfgstore::NoteCleared(r->tag());
        } else {
            cfgstore::Pack({}, &r->actionpid, r->actionstart);
        }
    }
    pQdb_shgp->changed[qdbshm::kChangedInstances] = 1;
}

}  // namespace

const char* hvresource::convresrv(qdbresrv_t type) {
    switch (type) {
    case QDBRESRV_NONE: return "unreserved";
    case 'F': return "audit file system";
    case 'D': return "audit device";
    case 'M': return "remove from service";
    case 'S': return "restore to service";
    case 'R': return "recover from event";
    default: {
        thread_local char unknown[40];
        std::snprintf(unknown, sizeof unknown, "unknown reason (%d)", type);
        return unknown;
    }
    }
}

int hvresource::reserve_status(char* buf) const {
    if (resrvpid == 0) return 1;
    std::sprintf(buf, "RESERVED to %s by process %d in process group %d", convresrv(resrvtype), resrvpid, resrvpgid);
    return 0;
}

int hvresource::reserve_resources(const char* stoptags, qdbresrv_t type, const std::function<bool()>& goOn) {
    const int pid = static_cast<int>(::getpid());
    const char* stopText = stoptags ? stoptags : "";
    if (cfgstore::Fenced()) return RefuseFenced(pid);
    // The process leads a group of its own before anything names its group
    // (inside a pid namespace the group it was started in may show as 0):
    // already one ("not permitted") is no failure. A command of a holder's
    // script stays in the script's session: what it runs is part of that
    // action, stopped and waited for with it.
    errno = 0;
    if (!cfgstore::InsideRunningAction() && cfgstore::Reservation().makeGroupLeader() < 0 && errno != EPERM) {
        cfgstore::SavedError keep;
        hv_err(__FILE__, __LINE__, 24, 885, "reserve_resources(%s,%s): setsid() FAIL", stopText, convresrv(type));
    }
    const int pgid = cfgstore::Reservation().processGroup();
    if (pgid < 0)
        return hv_err(__FILE__, __LINE__, 23, 897, QDB_UNIX, "reserve_resources(%s,%s): getpgid FAIL", stopText,
                      convresrv(type));
    if (type == QDBRESRV_NONE) return hv_err(__FILE__, __LINE__, 23, 899, QDB_ARGS, "reserve type set to QDBRESRV_NONE");
    const int timeout = cfgstore::ReservationTimeoutSeconds(type);
    if (timeout < 0) return hv_err(__FILE__, __LINE__, 23, 899, QDB_ARGS, "reserve type %d is unknown", type);
    // A reservation names its holder by pid and start time: without them
    // nobody could tell it from a later process with the same pid.
    portlib::platform::ProcessIdentity me;
    if (cfgstore::SelfIdentity(&me) != 0)
        return hv_err(__FILE__, __LINE__, 23, 897, QDB_UNIX, "reserve_resources(%s,%s): cannot read this process's identity",
                      stopText, convresrv(type));
    unsigned waited = 0;
    bool announced = false;
    for (int round = 1;;) {
        cfgstore::Holder other;
        int otherPgid = 0;
        std::string otherTag;
        {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            if (db == nullptr) return -1;
            if (db->roots < 0) return hv_err(__FILE__, __LINE__, 23, 898, QDB_NOEXIST, "Qdb_shgp->roots is NULL");
            std::vector<hvresource*> stops;
            if (!StopInstances(stopText, &stops)) return -1;
            const std::vector<hvresource*> scope = Scope(db, stops, type);
            // A reservation is another process's while that process or its
            // script runs; one left by a process that has ended is free.
            ClearEndedHolders(db, scope, pid, pgid);
            hvresource* blocker = nullptr;
            for (hvresource* r : scope)
                if (r->resrvpid != 0 && !cfgstore::ActsAs(cfgstore::ReservationHolder(r))) {
                    blocker = r;
                    break;
                }
            if (blocker == nullptr) {
                if (scope.empty()) {
                    hv_err(__FILE__, __LINE__, 6, 0,
                           "Process %d in process group %d attempted to reserve a resource but no matching resources were "
                           "found to reserve.",
                           pid, pgid);
                    return 0;
                }
                // What this process or the holder it acts for holds already
                // stays as it is (the holder's is acted on only while it
                // names that holder); the rest is this process's now.
                for (hvresource* r : scope) {
                    if (r->resrvpid != 0) {
                        if (const cfgstore::Holder h = cfgstore::ReservationHolder(r); !cfgstore::IsSelf(h))
                            cfgstore::NoteActingFor(r->tag(), h.process);
                        continue;
                    }
                    r->resrvpid = pid;
                    r->resrvpgid = pgid;
                    r->resrvtype = type;
                    cfgstore::Pack(me, &r->resrvpid, r->resrvstart);
                    cfgstore::NoteReserved(r->tag());
                }
                cfgstore::NoteHolding();
                pQdb_shgp->changed[qdbshm::kChangedInstances] = 1;
                return 0;
            }
            other = cfgstore::ReservationHolder(blocker);
            otherPgid = blocker->resrvpgid;
            otherTag = blocker->tag();
            if (!announced) {
                hv_err(__FILE__, __LINE__, 6, 0,
                       "Process %d in process group %d tried to reserve resource \"%s\" for %s but resource was already "
                       "reserved by process %d in process group %d for %s.  Process %d will wait for %u seconds before it "
                       "will remove reserve.\n",
                       pid, pgid, blocker->tag(), convresrv(type), static_cast<int>(other.process.pid), otherPgid,
                       convresrv(blocker->resrvtype), pid, static_cast<unsigned>(timeout));
                announced = true;
            }
        }
        cfgstore::Reservation().pause(kPauseSeconds);
        waited += kPauseSeconds;
        if (waited < static_cast<unsigned>(timeout)) continue;
        // The round has waited its time-out: it ends with a take-over, or,
        // after more than kMaxRounds of them, the reservation fails.
        if (round > kMaxRounds)
            return hv_err(__FILE__, __LINE__, 23, 900, QDB_EXIST,
                          "Process %d in process group %d tried %d times to reserve resources but failed.", pid, pgid, round);
        // Nothing of the holder is stopped for a request nobody waits for.
        if (goOn && !goOn())
            return hv_err(__FILE__, __LINE__, 23, 900, QDB_EXIST,
                          "Process %d in process group %d gave up reserving resource \"%s\", held by process %d: the "
                          "request it serves was given up, and the holder runs on.",
                          pid, pgid, otherTag.c_str(), static_cast<int>(other.process.pid));
        // A holder past its time-out is fenced before anything of it is
        // stopped: its reservations become this process's in one hold of
        // the lock, then its running action (every process of its session)
        // is stopped and waited for. One that cannot be stopped stays
        // recorded beside what was taken over: it counts as running.
        portlib::platform::ProcessIdentity action;
        std::vector<std::string> taken;
        {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            if (db == nullptr) return -1;
            if (cfgstore::Fenced()) return RefuseFenced(pid);
            if (!FenceHolder(db, other.process, otherTag, me, pgid, type, &action, &taken)) {
                // It let go (or another process holds it now) meanwhile: a new round.
                waited = 0;
                announced = false;
                continue;
            }
            const std::string stopping =
                action.pid > 0 ? "  Its running action (session " + std::to_string(action.pid) + ") is stopped now." : "";
            hv_err(__FILE__, __LINE__, 6, 0,
                   "Process %d in process group %d wishes to reserve resource \"%s\" but resource has been reserved by "
                   "process %d in process group %d for longer than %u seconds.  Process %d will now remove reservation so "
                   "it can reserve the resource.%s\n",
                   pid, pgid, otherTag.c_str(), static_cast<int>(other.process.pid), otherPgid,
                   static_cast<unsigned>(timeout), pid, stopping.c_str());
        }
        if (action.pid > 0 &&
            !portlib::platform::StopSession(action, {cfgstore::kActionTermMs, cfgstore::kActionKillMs}))
            return hv_err(__FILE__, __LINE__, 23, 900, QDB_EXIST,
                          "Process %d in process group %d took resource \"%s\" over from process %d but cannot stop its "
                          "running action (session %d): it counts as running until it ends.",
                          pid, pgid, otherTag.c_str(), static_cast<int>(other.process.pid), static_cast<int>(action.pid));
        {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            if (db == nullptr) return -1;
            std::vector<std::string> scopeTags;
            std::vector<hvresource*> stops;
            if (StopInstances(stopText, &stops))
                for (const hvresource* r : Scope(db, stops, type)) scopeTags.emplace_back(r->tag());
            SettleTakenOver(db, taken, scopeTags, me);
        }
        waited = 0;
        announced = false;
        ++round;
    }
}

int hvresource::check_reservation(long pid) const {
    const int pgid = cfgstore::Reservation().processGroup();
    if (pgid < 0) return hv_err(__FILE__, __LINE__, 22, 871, "clr_res(%ld): getpgid FAIL", pid);
    if (resrvpid == 0) return 0;
    const cfgstore::Holder h = cfgstore::ReservationHolder(this);
    if (!cfgstore::ActsAs(h) && cfgstore::HolderLives(h))
        return hv_err(__FILE__, __LINE__, 23, 901, QDB_ARGS,
                      "Process %d in process group %d attempted to clear reservation on resource \"%s\" by process %d in "
                      "group %d expecting it to be reserved by process %ld.",
                      static_cast<int>(::getpid()), pgid, tag(), resrvpid, resrvpgid, pid);
    return 0;
}

int hvresource::clear_reservation(long pid) {
    if (check_reservation(pid) != 0) return -1;
    // The reservation of a holder this process acts for stays its holder's.
    if (resrvpid != 0) {
        const cfgstore::Holder h = cfgstore::ReservationHolder(this);
        if (cfgstore::IsSelf(h)) cfgstore::NoteCleared(tag());
        if (cfgstore::IsSelf(h) || !cfgstore::HolderLives(h)) cfgstore::ClearReservation(this);
    }
    return 0;
}

int hvresource::clear_reservations(long pid) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) return -1;
    int rc = 0;
    for (hvresource* r : cfgstore::AllInstances(db))
        if (r->resrvpid == pid && r->clear_reservation(pid) != 0) rc = -1;
    cfgstore::ForgetClearedHolds();
    return rc;
}
