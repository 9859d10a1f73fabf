#include "RunningAction.h"

#include "AutoQdbLock.h"
#include "CommonCopiesLater.h"
#include "CrashPoint.h"
#include "DbMgr.h"
#include "Holders.h"
#include "QdbLock.h"
#include "RecoveryOwner.h"
#include "StopSignalThread.h"
#include "TableRecord.h"
#include "dependency.h"
#include "hvresource.h"
#include "qdberr.h"
#include "systems.h"
#include "platform/ActionSession.h"
#include "platform/TestTimeScale.h"

#include <atomic>
#include <map>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

using portlib::platform::Presence;
using portlib::platform::ProcessIdentity;

namespace cfgstore {

namespace {

std::atomic<bool> g_holding{false};

// The action running now, and what it serves.
struct Running {
    ProcessIdentity id;
    std::string command;  // what the event log names it by
    std::string tag;
    std::string action;
    // Run inside the holder's action whose hold it serves (a command of
    // that action's script acting on it): a part of that session, not a
    // session of its own.
    bool inside = false;
};

// The command of spec as the event log shows it: a shell's "-c" text
// alone, anything else its words; at most kCommandShown characters.
constexpr std::size_t kCommandShown = 300;
std::string CommandOf(const portlib::platform::SpawnSpec& spec) {
    std::string out;
    if (spec.argv.size() >= 3 && spec.argv[1] == "-c")
        out = spec.argv[2];
    else
        for (const std::string& a : spec.argv) out.append(out.empty() ? "" : " ").append(a);
    if (out.size() > kCommandShown) out.resize(kCommandShown);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
std::mutex g_mutex;
Running g_running;

// Under the lock: records action (pid 0: none) beside every hold of this
// process.
void RecordBesideHolds(DbMgr* db, const ProcessIdentity& action) {
    ProcessIdentity me;
    if (ProcessIdentity::Self(&me) != 0) return;
    EachHold(db, [&](const Holder& h, std::int32_t* actionPid, std::uint32_t actionStart[2]) {
        if (h.process.pid != 0 && h.process == me) Pack(action, actionPid, actionStart);
        return false;
    });
}

void Record(const ProcessIdentity& action) {
    AUTO_QDB_LOCK(lk);
    if (DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0); db != nullptr) RecordBesideHolds(db, action);
    else qdberrclr();
}

// What this process holds, by name: a record found naming another holder
// means it was taken over.
std::set<std::string> g_reserved;
std::set<std::string> g_claimed;
std::map<std::string, ProcessIdentity> g_actingFor;
std::atomic<bool> g_fenced{false};

// Who holds a hold now: " (now process <pid>)", or " (now released)" when
// no process holds it (cleared by a take-over or a clean-up).
std::string NowHeldBy(long pid) {
    return pid != 0 ? " (now process " + std::to_string(pid) + ")" : std::string(" (now released)");
}

// Under the lock: the first hold that no longer names this process, as
// "<what> (now process <pid>)" or "<what> (now released)"; "" when all are
// still its own.
std::string LostHold(DbMgr* db, const ProcessIdentity& me) {
    std::set<std::string> reserved, claimed;
    std::map<std::string, ProcessIdentity> actingFor;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        reserved = g_reserved;
        claimed = g_claimed;
        actingFor = g_actingFor;
    }
    for (const std::string& tag : reserved) {
        const hvresource* r = hvresource::findres(db, tag.c_str(), nullptr);
        if (r != nullptr && ReservationHolder(r).process != me)
            return "reservation of resource \"" + tag + "\"" + NowHeldBy(r->resrvpid);
    }
    for (const auto& [tag, holder] : actingFor) {
        const hvresource* r = hvresource::findres(db, tag.c_str(), nullptr);
        if (r != nullptr && r->resrvpid != 0 && ReservationHolder(r).process != holder)
            return "reservation of resource \"" + tag + "\" held by process " + std::to_string(holder.pid) +
                   ", whose script this process is part of," + NowHeldBy(r->resrvpid);
    }
    for (const std::string& name : claimed) {
        const systems* s = systems::find(db, name.c_str());
        if (s != nullptr && RecoveryHolder(s).process != me)
            return "recovery of machine \"" + name + "\"" + NowHeldBy(s->recoveryPid);
    }
    return "";
}

// Under the lock: the ownership check before a start; then the child is
// recorded as what this process runs, and beside its own holds: by itself,
// or, run inside another holder's action, by the session it is a part of
// (what it leaves there is counted until that session ends).
bool RecordIfOwner(const ProcessIdentity& child, const std::string& command, bool inside) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) {
        qdberrcheck();
        return false;
    }
    if (StopRequested() || !StillOwner()) return false;
    ProcessIdentity recorded = child;
    if (inside && ProcessIdentity::Of(::getsid(0), &recorded) != 0) return false;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        g_running.id = child;
        g_running.command = command;
        g_running.inside = inside;
    }
    RecordBesideHolds(db, recorded);
    return true;
}

// Whether the action about to start serves an instance whose hold this
// process acts on for another holder.
bool ServesActedForHold() {
    std::lock_guard<std::mutex> g(g_mutex);
    return !g_running.tag.empty() && g_actingFor.count(g_running.tag) != 0;
}

// Whether pid is the action running now as a part of this process's session.
bool RunsInside(pid_t pid) {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_running.id.pid == pid && g_running.inside;
}

// Under the lock: whether r's reservation is this process's, or the
// holder's it acts for, or nobody's.
bool HeldHere(const hvresource* r, const ProcessIdentity& me) {
    if (r->resrvpid == 0) return true;
    const ProcessIdentity holder = ReservationHolder(r).process;
    if (holder == me) return true;
    std::lock_guard<std::mutex> g(g_mutex);
    const auto it = g_actingFor.find(r->tag());
    return it != g_actingFor.end() && it->second == holder;
}

// Under the lock: the stopped action's instance is OSF (an action that
// serves none is named in the event log, and no state changes), and
// this process's reservations and recoveries are given up.
void RecordStopped(const Running& now) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) {
        qdberrcheck();
        return;
    }
    ProcessIdentity me;
    if (ProcessIdentity::Self(&me) != 0) return;
    if (now.id.pid > 0) {
        hvresource* r = now.tag.empty() ? nullptr : hvresource::findres(db, now.tag.c_str(), nullptr);
        if (r != nullptr && !HeldHere(r, me)) {
            // Taken over meanwhile: the instance is its new holder's to record.
            hv_err(__FILE__, __LINE__, 3, 0,
                   "the %s action of resource \"%s\" was stopped; the resource is left to process %d, which holds it now\n",
                   now.action.c_str(), now.tag.c_str(), static_cast<int>(r->resrvpid));
        } else if (r != nullptr) {
            const std::string why = now.action + " action was stopped";
            if (r->privset_state(nullptr, nullptr, OSF, why.c_str()) != 0) qdberrcheck();
            hv_err(__FILE__, __LINE__, 3, 0, "the %s action of resource \"%s\" was stopped: it is OSF\n",
                   now.action.c_str(), now.tag.c_str());
        } else {
            hv_err(__FILE__, __LINE__, 3, 0,
                   "the script \"%s\" (process %d) was stopped; it acts on no instance here: no instance state was "
                   "changed\n",
                   now.command.c_str(), static_cast<int>(now.id.pid));
        }
    }
    for (hvresource* r : AllInstances(db))
        if (r->resrvpid != 0 && ReservationHolder(r).process == me) ClearReservation(r);
    GiveUpRecoveries(db);
}

}  // namespace

void NoteHolding() { g_holding.store(true); }

void NoteReserved(const char* tag) {
    NoteHolding();
    std::lock_guard<std::mutex> g(g_mutex);
    g_reserved.insert(tag ? tag : "");
}

void NoteCleared(const char* tag) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_reserved.erase(tag ? tag : "");
}

void NoteClaimed(const char* system) {
    NoteHolding();
    std::lock_guard<std::mutex> g(g_mutex);
    g_claimed.insert(system ? system : "");
}

void NoteActingFor(const char* tag, const ProcessIdentity& holder) {
    NoteHolding();
    std::lock_guard<std::mutex> g(g_mutex);
    g_actingFor.emplace(tag ? tag : "", holder);
}

void NoteUnclaimed(const char* system) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_claimed.erase(system ? system : "");
}

void ForgetClearedHolds() {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    ProcessIdentity me;
    if (db == nullptr || ProcessIdentity::Self(&me) != 0) {
        qdberrclr();
        return;
    }
    std::lock_guard<std::mutex> g(g_mutex);
    // What it acted on for another holder ended with its own action.
    g_actingFor.clear();
    for (auto it = g_reserved.begin(); it != g_reserved.end();) {
        const hvresource* r = hvresource::findres(db, it->c_str(), nullptr);
        it = r == nullptr || ReservationHolder(r).process != me ? g_reserved.erase(it) : std::next(it);
    }
    if (g_reserved.empty() && g_claimed.empty()) g_fenced.store(false);
}

bool Fenced() { return g_fenced.load(); }

bool StillOwner() {
    if (!g_holding.load()) return true;
    if (g_fenced.load()) return false;
    ProcessIdentity me;
    if (ProcessIdentity::Self(&me) != 0) return true;  // nothing it holds names it otherwise
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) {
        qdberrclr();
        return true;
    }
    const std::string lost = LostHold(db, me);
    if (lost.empty()) return true;
    if (!g_fenced.exchange(true)) {
        SavedError keep;
        hv_err(__FILE__, __LINE__, 3, 0,
               "process %d has lost its %s: it runs no further script and records nothing on what it held\n",
               static_cast<int>(me.pid), lost.c_str());
    }
    return false;
}

int StartAction(portlib::platform::SpawnSpec& spec, pid_t* pid) {
    if (!g_holding.load()) return portlib::platform::SpawnChild(spec, pid);
    // The action is the session it leads; what a dead parent in it leaves
    // comes back to this process (a subreaper from before it runs), so
    // nothing of it runs on unwaited. A command of a holder's script that
    // acts on that holder's hold runs its action inside that session: the
    // holder's action waits for it, and a stop of it stops it, even after
    // this process has died.
    const bool inside = ServesActedForHold() && InsideRunningAction();
    spec.newSession = !inside;
    // Started held: recorded (or refused) before it can run, so that no
    // moment exists in which it runs unrecorded.
    portlib::platform::HeldChild held;
    if (const int rc = held.Start(spec, pid); rc != 0) return rc;
    portlib::platform::NoteSessionLeader(*pid);
    PausePoint("action-spawned");
    // Recorded by pid and start time, or not run: a pid alone would name
    // any later process given it, and a stop would signal that one.
    ProcessIdentity child;
    if (ProcessIdentity::Of(*pid, &child) != 0 || !RecordIfOwner(child, CommandOf(spec), inside)) {
        held.Drop();
        (void)WaitForAction(*pid);
        return ECANCELED;
    }
    PausePoint("action-recorded");
    held.Release();
    return 0;
}

portlib::platform::ChildEnd WaitForAction(pid_t pid) {
    // A part of this process's session by the record of its start: one
    // that leads a session by now has left it as a daemon.
    if (RunsInside(pid)) return portlib::platform::WaitForPart(pid);
    // Not reaped yet: whether it leads a session is its own answer.
    if (pid > 0 && ::getsid(pid) == pid) return portlib::platform::WaitForSession(pid);
    return portlib::platform::WaitWithin(pid, portlib::platform::kNoBound);
}

void ActionEnded(pid_t pid) {
    {
        std::lock_guard<std::mutex> g(g_mutex);
        if (g_running.id.pid != pid) return;
        g_running.id = {};
        g_running.command.clear();
        g_running.inside = false;
    }
    Record({});
}

ActionOn::ActionOn(const char* tag, const char* action) {
    std::lock_guard<std::mutex> g(g_mutex);
    tag_ = std::exchange(g_running.tag, tag ? tag : "");
    action_ = std::exchange(g_running.action, action ? action : "");
}

ActionOn::~ActionOn() {
    std::lock_guard<std::mutex> g(g_mutex);
    g_running.tag = std::move(tag_);
    g_running.action = std::move(action_);
}

void StopHolding() {
    if (!g_holding.load()) return;
    Running now;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        now = g_running;
    }
    // Other processes are not kept waiting meanwhile: the lock goes while
    // the script ends (it stays closed to this process's other threads).
    const int depth = ReleaseWholeLock();
    // The action is its session: the stop waits until every process of it
    // has ended, not only the program it started.
    const portlib::platform::GroupStopBounds bounds{kActionTermMs, kActionKillMs};
    if (now.id.pid > 0 && !(now.inside ? portlib::platform::StopPart(now.id, bounds)
                                       : portlib::platform::StopSession(now.id, bounds)))
        hv_err(__FILE__, __LINE__, 3, 0,
               "the %s action of session %d did not end within %d ms of its stop\n", now.action.c_str(),
               static_cast<int>(now.id.pid), kActionTermMs + kActionKillMs);
    // Taken again within the stop's own bound: a stop never waits for ever
    // for another process. Unrecorded, the outcome is still safe: the holds
    // of an ended process whose action has ended count for nobody, and its
    // recovery is run again.
    const unsigned boundMs = portlib::platform::ScaledMs(StopSignalThread::kLockWaitMs);
    if (qdbgetlock(__FILE__, __LINE__, boundMs) != 0) {
        hv_err(__FILE__, __LINE__, 3, 0,
               "the outcome of the stopped %s action is not recorded: the database lock stayed held for %u ms\n",
               now.action.c_str(), boundMs);
        return;
    }
    // The stopped state is recorded here under the lock; a COMMON partner
    // is told after it is let go, its answer waited for within the stop's
    // bound.
    CommonCopiesLater partners;
    RetakeLock(depth - 1);  // the holds the stop had, as they were
    RecordStopped(now);
    if (depth == 0) (void)qdbrlslock(__FILE__, __LINE__);
    partners.Send(portlib::platform::ScaledMs(kStopPartnerReplyMs));
}

}  // namespace cfgstore
