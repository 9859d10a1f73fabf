#include "RunningAction.h"

#include "AutoQdbLock.h"
#include "CommonCopiesLater.h"
#include "DbIter.h"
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
#include "platform/PollUntil.h"
#include "platform/TestTimeScale.h"

#include <atomic>
#include <csignal>
#include <mutex>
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
    for (hvresource* r : AllInstances(db))
        if (r->resrvpid != 0 && ReservationHolder(r).process == me) Pack(action, &r->actionpid, r->actionstart);
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
        if (s->recoveryPid != 0 && RecoveryHolder(s).process == me) Pack(action, &s->actionPid, s->actionStart);
}

void Record(const ProcessIdentity& action) {
    AUTO_QDB_LOCK(lk);
    if (DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0); db != nullptr) RecordBesideHolds(db, action);
    else qdberrclr();
}

bool Ends(const ProcessIdentity& id, int ms) {
    return portlib::platform::PollUntil([&id] { return id.Check() == Presence::Ended; }, ms, 20);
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
    if (now.id.pid > 0) {
        hvresource* r = now.tag.empty() ? nullptr : hvresource::findres(db, now.tag.c_str(), nullptr);
        if (r != nullptr) {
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
    ProcessIdentity me;
    if (ProcessIdentity::Self(&me) != 0) return;
    for (hvresource* r : AllInstances(db))
        if (r->resrvpid != 0 && ReservationHolder(r).process == me) ClearReservation(r);
    GiveUpRecoveries(db);
}

}  // namespace

void NoteHolding() { g_holding.store(true); }

int StartAction(portlib::platform::SpawnSpec& spec, pid_t* pid) {
    if (!g_holding.load()) return portlib::platform::SpawnChild(spec, pid);
    spec.newGroup = true;
    // Announced before the start (a holder killed between the start and the
    // record leaves its action counted by its session), recorded after it.
    Record({kActionStarting, static_cast<std::uint64_t>(::getsid(0))});
    if (const int rc = portlib::platform::SpawnChild(spec, pid); rc != 0) {
        Record({});
        return rc;
    }
    ProcessIdentity child;
    if (ProcessIdentity::Of(*pid, &child) != 0) child = {*pid, 0};  // lives while its pid does
    {
        std::lock_guard<std::mutex> g(g_mutex);
        g_running.id = child;
        g_running.command = CommandOf(spec);
    }
    Record(child);
    return 0;
}

void ActionEnded(pid_t pid) {
    {
        std::lock_guard<std::mutex> g(g_mutex);
        if (g_running.id.pid != pid) return;
        g_running.id = {};
        g_running.command.clear();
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
    if (now.id.pid > 0) {
        ::kill(-now.id.pid, SIGTERM);
        if (!Ends(now.id, kActionTermMs)) {
            ::kill(-now.id.pid, SIGKILL);
            if (!Ends(now.id, kActionKillMs))
                hv_err(__FILE__, __LINE__, 3, 0, "the %s action of process %d did not end within %d ms of its stop\n",
                       now.action.c_str(), static_cast<int>(now.id.pid), kActionTermMs + kActionKillMs);
        }
    }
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
