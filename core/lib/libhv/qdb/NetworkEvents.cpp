// What the paths' coming up and going down do to the local database, the
// manager-available event, and the path queries. The lock is released
// before anything is reported, before the flag functions (which take it
// themselves) and before an event command runs.
#include "AutoQdbLock.h"
#include "CachedDb.h"
#include "CrashPoint.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "PathChangeLines.h"
#include "QdbLock.h"
#include "QdbStartup.h"
#include "RecoveryOwner.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "UnixPath.h"
#include "flg.h"
#include "network.h"
#include "qdberr.h"
#include "qdbexec.h"
#include "qdbpaths.h"
#include "systems.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kEventLine = 2000;

// The event log's line of a path's change (message 959 RESTORED, 960 FAILED).
void WritePathChange(std::uint32_t msgnum, std::string_view text) {
    hv_err(__FILE__, __LINE__, 9, static_cast<int>(msgnum), "%.*s\n", static_cast<int>(text.size()), text.data());
}

// The event log's path lines (PathChangeLines.h). The line that declares a
// system dead is not limited.
PathChangeLines& PathLines() {
    static PathChangeLines lines(WritePathChange, portlib::platform::EventLogLimiter::kDefaultInterval);
    return lines;
}

// changed: the notice changed the path's recorded state. One that did not
// is still written as this process's first line of the path.
void ReportPathState(bool restored, bool changed, const std::string& sys, const char* device) {
    if (changed)
        PathLines().Report(restored, sys, device ? device : "");
    else
        PathLines().ReportUnchanged(restored, sys, device ? device : "");
}

// Why a system whose every path failed is not declared dead: a line at
// once, then at most one an interval per system, with the count held back.
void ReportHeardOnly(const std::string& sys, const std::string& device) {
    using portlib::platform::EventLogLimiter;
    static EventLogLimiter limiter(
        [](portlib::platform::EventType, std::uint16_t, std::uint32_t msgnum, std::string_view text) {
            WritePathChange(msgnum, text);
        },
        EventLogLimiter::kDefaultInterval);
    limiter.Report("heard " + sys, portlib::platform::EventType::Information, 0, 960,
                   "Holdervane: every path to " + sys + " has FAILED, but " + sys + "'s agent is heard over " +
                       device + " (its heartbeats on a proven connection, a path that cannot carry messages): " +
                       sys + " is not declared dead");
}

std::string ProgramName() {
    std::string copy = pQdb_arg0 ? pQdb_arg0 : "";
    return portlib::basename(copy.data());
}

// Under the caller's lock: makes flag unless it is there. 0, or -1 with the
// thread's error record set.
int EnsureFlag(DbMgr* db, const std::string& flag) {
    if (flg::find(db, flag.c_str()) != nullptr) return 0;
    return flg_create(nullptr, flag.c_str());
}

// The comm_down event command for a lost system.
std::string CommDownCommand(const std::string& sys, const char* device) {
    char cmd[kEventLine];
    std::snprintf(cmd, sizeof cmd, "%s -C holdervane -E comm_down -s1 -m HV:MXR -O%s -n%s -d%s", gps(kPathSendEvent),
                  gps(kPathMxrLog), sys.c_str(), device ? device : "");
    return cmd;
}

// The lost systems whose recovery may start again (cfgstore::RecoveryMayStart:
// down since a loss, not marked recovered, no recovery process alive), and
// those whose recovery a live process still runs (the pid beside).
struct LostSystems {
    std::vector<std::string> due;
    std::vector<std::pair<std::string, int>> running;
};
// The due ones are recorded handed out in the same locked section, so the
// database's check does not take a loss found on disk at a boot (no owner
// yet in this segment) for one whose owner ended. The start-up pass ends
// there too (endStartupPass): the check runs only after it.
LostSystems UnrecoveredSystems(bool endStartupPass) {
    LostSystems out;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (endStartupPass && pQdb_shgp != nullptr && (db != nullptr || lk.lock(-1) == 0)) pQdb_shgp->startupPassDue = 0;
    if (db == nullptr) return out;
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next())) {
        if (cfgstore::RecoveryMayStart(db, s)) {
            cfgstore::RecordHandedOut(s);
            out.due.push_back(s->sysName());
        }
        else if (const auto owner = cfgstore::RecoveryOwner(s); owner.pid != 0 && s->get_state() == 'D')
            out.running.emplace_back(s->sysName(), static_cast<int>(owner.pid));
    }
    return out;
}

// Runs an event command: standard output and error appended to the
// manager's log (a child never starts with a standard descriptor closed).
int RunEvent(int wait, const char* line) {
    const char* log = gps(kPathMxrLog);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(log).parent_path(), ec);
    const redirection redirs[] = {{HV_REDIR_APPEND, 2, {log}}, {HV_REDIR_DUP, 1, {.source = 2}}};
    return hvexec(wait, 2, redirs, "%s", line);
}

// Each hand-out of a loss to a recovery process is one event-log line that
// says why, with the command that starts it.
void SayHandedOut(const std::string& system, const std::string& why, const std::string& cmd) {
    hv_err(__FILE__, __LINE__, 9, 968, "Holdervane: the recovery of %s is handed out: COMM_DOWN event (%s): %s\n",
           system.c_str(), why.c_str(), cmd.c_str());
}

bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// A path event whose lock wait ended because the process stops: said, and
// nothing recorded (the manager's next start finds the path's state again).
int NotRecordedOnStop(const char* event, const std::string& system) {
    hv_err(__FILE__, __LINE__, 3, 0, "%s: the process stops; the event of %s is not recorded\n", event, system.c_str());
    return -1;
}

// How long a refresh on a path event waits for the other's replies, and how
// often it asks while the other is busy: the database link's thread and the
// lock are held meanwhile, and a peer that answers does so at once.
constexpr unsigned kRefreshReplyWaitMs = 3000;
constexpr int kRefreshTries = 5;

// Loads the copy of system again; a failure is reported and leaves the copy
// to be loaded at its next use.
void RefreshCopy(const std::string& system) {
    if (cfgstore::ReloadCopy(system.c_str(), kRefreshReplyWaitMs, kRefreshTries) != 0) {
        hv_err(__FILE__, __LINE__, 3, 0, "mxr_comm_up: the copy of %s could not be loaded again\n", system.c_str());
        qdberrclr();
    }
}

// Writes the systems table after a system's state changed, so that a
// database loaded from the files again (a new segment) starts from the
// states last seen, not from those of the last full write.
void KeepSystemStates(const char* event) {
    if (sys_sync(nullptr) != 0) {
        hv_err(__FILE__, __LINE__, 3, 0, "%s: the systems table could not be written\n", event);
        qdberrclr();
    }
}

}  // namespace

void network::rerun_recoveries(bool endStartupPass) {
    const LostSystems lost = UnrecoveredSystems(endStartupPass);
    for (const auto& [name, pid] : lost.running)
        hv_err(__FILE__, __LINE__, 6, 968, "COMM_DOWN event of %s not run again: process %d still recovers it\n",
               name.c_str(), pid);
    for (const std::string& name : lost.due) {
        const std::string cmd = CommDownCommand(name, "");
        SayHandedOut(name, "again: no recovery of " + name + " ended", cmd);
        RunEvent(1, cmd.c_str());
    }
}

void network::mxr_flush_path_changes() { PathLines().Flush(); }

void network::rerun_abandoned_recoveries() {
    const unsigned unclaimedMs = cfgstore::UnclaimedLossMs();
    std::vector<cfgstore::LossToRun> losses;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        if (db == nullptr || pQdb_shgp == nullptr || pQdb_shgp->startupPassDue != 0) return;
        losses = cfgstore::TakeLossesToRun(db, cfgstore::LossClock(), unclaimedMs);
    }
    for (const cfgstore::LossToRun& loss : losses) {
        const std::string cmd = CommDownCommand(loss.system, "");
        if (loss.abandoned)
            SayHandedOut(loss.system, "again: the recovery of " + loss.system + " ended unfinished", cmd);
        else
            SayHandedOut(loss.system,
                         "again: no recovery process claimed the loss of " + loss.system + " within " +
                             std::to_string(unclaimedMs) + " ms",
                         cmd);
        RunEvent(1, cmd.c_str());
    }
}

int network::mxr_avail(int force) {
    qdbpinit();
    // A manager (or its database link) that died between a system's loss
    // and the end of its recovery left the event undone: it runs again. On a
    // segment whose start-up pass has not ended (a boot) the pass runs them,
    // once it has looked for the lost systems.
    if (pQdb_shgp != nullptr && pQdb_shgp->startupPassDue == 0) rerun_recoveries();
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1, 1);
        if (db == nullptr || pQdb_shgp == nullptr || pQdb_shgp->mgrEventPending == 0) return 0;
        if (force == 0) {
            DbIter it;
            it.iterInit(SYSTEM, db);
            for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
                if (!cfgstore::IsLocalSystem(s->sysName()) && s->get_state() == 'D') return 0;
        }
        pQdb_shgp->mgrEventPending = 0;
    }
    char cmd[kEventLine];
    std::snprintf(cmd, sizeof cmd, "%s -C holdervane -E mxr_avail -s 1 -m HV:%s -O%s -n%d", gps(kPathSendEvent),
                  ProgramName().c_str(), gps(kPathMxrLog), static_cast<int>(::getpid()));
    hv_err(__FILE__, __LINE__, 6, 961, "MXR_AVAIL event:\n\tnohup %s\n", cmd);
    char line[kEventLine + 256];
    std::snprintf(line, sizeof line, "%s %s", gps(kPathNohup), cmd);
    RunEvent(0, line);
    return 1;
}

int network::mxr_comm_up(const char* system, const char* device) {
    qdbpinit();
    const std::string now = qdbnow();
    const std::string sys = system ? system : "";
    int result = 0;
    int oldnetstat = MXRNET_FAILED;
    std::string cmd;
    bool stateSet = false;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        if (db == nullptr && cfgstore::StopRequested()) return NotRecordedOnStop("mxr_comm_up", sys);
        network* path = nullptr;
        DbIter it;
        it.iterInit(NETWORK, db);
        for (auto* n = static_cast<network*>(it.current()); n != nullptr && path == nullptr;
             n = static_cast<network*>(it.next()))
            if ((sys.empty() || sys == n->sysName()) && SameText(n->mydevice(), device)) path = n;
        if (path != nullptr && path->type == 'f') {
            result = hv_err(__FILE__, __LINE__, 23, 996, QDB_ARGS, "mxr_comm_up: illegal net type FDP sys=%s dev=%s",
                            sys.c_str(), device ? device : "");
            lk.release();
            qdberrcheck();
            return result;
        }
        if (path != nullptr) {
            oldnetstat = path->netstat;
            systems* s = systems::find(db, path->sysName());
            if (s == nullptr) {
                hv_err(__FILE__, __LINE__, 23, kMsgSystemUnknown, QDB_ARGS, "system \"%s\" unknown on machine \"%s\"",
                       path->sysName(), pQdb_uname ? pQdb_uname : "");
            } else {
                const bool doevent = s->get_state() == 'D' && oldnetstat == MXRNET_FAILED;
                path->set_netstat(MXRNET_ALIVE);
                hv_debug(__FILE__, __LINE__, "LD.mxr_comm_up",
                         "MXR_COMM_UP get_state=%s doevent=%d oldnetstat=%d MXRNET_FAILED=%d\n",
                         systems::convtype(s->get_state()), doevent ? 1 : 0, oldnetstat, MXRNET_FAILED);
                if (doevent) {
                    char line[kEventLine];
                    std::snprintf(line, sizeof line, "%s -w -C holdervane -E comm_up -s 1 -m HV:MXR -O%s -n%s -d%s",
                                  gps(kPathSendEvent), gps(kPathMxrLog), sys.c_str(), device ? device : "");
                    cmd = line;
                    char descr[kEventLine];
                    std::snprintf(descr, sizeof descr, "%s detected restored by %s at %s", ProgramName().c_str(),
                                  device ? device : "", now.c_str());
                    result = s->set_state('A', descr);
                    stateSet = result == 0;
                    hv_debug(__FILE__, __LINE__, "LD.mxr_comm_up", "MXR_COMM_UP b=%s\n", cmd.c_str());
                } else if (s->get_state() == 'U') {
                    // A system created before any path to it came up: it is
                    // reachable now, and is sent cache updates from here on.
                    char descr[kEventLine];
                    std::snprintf(descr, sizeof descr, "%s detected reachable by %s at %s", ProgramName().c_str(),
                                  device ? device : "", now.c_str());
                    result = s->set_state('A', descr);
                    stateSet = result == 0;
                }
            }
        }
    }
    qdberrcheck();
    if (stateSet) KeepSystemStates("mxr_comm_up");
    ReportPathState(true, oldnetstat == MXRNET_FAILED, sys, device);
    if (!cmd.empty()) {
        // The system was down: what the copy held of it is from before, and
        // it sent no updates meanwhile. The copy is loaded again now, before
        // the event, so that a recovery after its next failure reads the
        // states it has since it came back.
        RefreshCopy(sys);
        hv_debug(__FILE__, __LINE__, "LD.mxr_comm_up", "MXR_COMM_UP EVENT b=%s\n", cmd.c_str());
        const std::string flag = cfgstore::LossFlagOf(sys.c_str());
        if (flg_test(nullptr, flag.c_str(), 0) == 0 && flg_remove(nullptr, flag.c_str()) != 0)
            hv_err(__FILE__, __LINE__, 6, 963, "mxr_comm_up: flg_remove failed Qdb_errno=%d", Qdb_errno);
        const std::string mark = cfgstore::RecoveredMarkOf(sys.c_str());
        if (flg_test(nullptr, mark.c_str(), 0) == 0 && flg_remove(nullptr, mark.c_str()) != 0) qdberrcheck();
        RunEvent(0, cmd.c_str());
    }
    qdberrcheck();
    return result;
}

int network::mxr_comm_down(const char* system, const char* device, const char* heardOver) {
    qdbpinit();
    const std::string sys = system ? system : "";
    const std::string heard = heardOver ? heardOver : "";
    bool commFailed = false;
    bool heardOnly = false;
    int oldnetstat = MXRNET_FAILED;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        if (db == nullptr && cfgstore::StopRequested()) return NotRecordedOnStop("mxr_comm_down", sys);
        systems* s = systems::find(db, sys.c_str());
        if (s == nullptr) {
            // A path of a system no longer defined (one removed: its paths
            // left the table with it, then the manager let them go):
            // nothing to record, and no loss.
            hv_debug(__FILE__, __LINE__, "LD.mxr_comm_down", "MXR_COMM_DOWN of system %s, not defined: ignored\n",
                     sys.c_str());
            return 0;
        }
        network* match = nullptr;
        bool allDown = true;
        DbIter it;
        it.iterInit(NETWORK, db);
        for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
            if (sys != n->sysName()) continue;
            if (match == nullptr && SameText(n->mydevice(), device)) {
                match = n;
                hv_debug(__FILE__, __LINE__, "LD.mxr_comm_down", "MXR_COMM_DOWN found sys %s dev %s match\n",
                         sys.c_str(), device ? device : "");
            } else if (n->netstat != MXRNET_FAILED) {
                allDown = false;
            }
        }
        hv_debug(__FILE__, __LINE__, "LD.mxr_comm_down", "MXR_COMM_DOWN all_down=%d, objptr=0x%x\n", allDown ? 1 : 0,
                 match ? static_cast<unsigned>(QdbPages().offOf(match)) : 0u);
        // ALIVE with every path FAILED: a system that was still heard when
        // its last path failed. Kept in its record, so that a manager started
        // again meanwhile still declares it dead once it is not heard.
        const bool heldAlive = s->get_state() == 'A';
        // A system still heard is not dead: its state stays.
        if (allDown && heard.empty()) {
            char descr[kEventLine];
            std::snprintf(descr, sizeof descr, "%s detected failure at %s", ProgramName().c_str(), qdbnow());
            if (s->set_state('D', descr) == -1 || match == nullptr) {
                lk.release();
                return qdberrcheck();
            }
        }
        if (match == nullptr) {
            lk.release();
            return qdberrcheck();
        }
        oldnetstat = match->netstat;
        // The last path lost, or the system held ALIVE, every path FAILED,
        // no longer heard: what declares it dead.
        const bool lastLost = allDown && (oldnetstat != MXRNET_FAILED || heldAlive);
        commFailed = lastLost && heard.empty();
        heardOnly = lastLost && !heard.empty();
        hv_debug(__FILE__, __LINE__, "LD.mxr_comm_down", "MXR_COMM_DOWN comm_failed=%d oldnetstat=%d\n",
                 commFailed ? 1 : 0, oldnetstat);
        if (commFailed) {
            match->incstat(MXRSTAT_FAILURES);
            // The loss is recorded whole before the lock goes: the state
            // (set above), the flag, and no mark of a recovery done, so a
            // death before the event ends is found when the manager is
            // back.
            cfgstore::RecordLoss(db, s, cfgstore::LossStart::ByEvent);
            cfgstore::CrashPoint("comm-down-state");
            if (EnsureFlag(db, cfgstore::LossFlagOf(sys.c_str())) != 0) {
                hv_err(__FILE__, __LINE__, 3, 964, "mxr_comm_down: flg_create failed Qdb_errno=%d\n", Qdb_errno);
                qdberrclr();
            }
            // On disk in the same step, before any script runs: a machine
            // that dies during the recovery boots with the loss still open.
            if (flg_sync(nullptr) != 0) {
                hv_err(__FILE__, __LINE__, 3, 964, "mxr_comm_down: the flags table could not be written (Qdb_errno=%d)\n",
                       Qdb_errno);
                qdberrclr();
            }
        }
        match->set_netstat(MXRNET_FAILED);
    }
    ReportPathState(false, oldnetstat != MXRNET_FAILED, sys, device);
    if (heardOnly) ReportHeardOnly(sys, heard);
    if (!commFailed) return 0;
    KeepSystemStates("mxr_comm_down");
    hv_err(__FILE__, __LINE__, 9, 960,
           "Holdervane: every path to %s has FAILED: %s is declared dead; its hierarchies are restored here\n",
           sys.c_str(), sys.c_str());
    const std::string flag = cfgstore::LossFlagOf(sys.c_str());
    const std::string cmd = CommDownCommand(sys, device);
    SayHandedOut(sys, "first: every path to " + sys + " FAILED", cmd);
    cfgstore::CrashPoint("comm-down-event");
    RunEvent(1, cmd.c_str());
    return flg_test(nullptr, flag.c_str(), 0) == 0 ? 1 : 0;
}

int network::still_alive_conn(const char* system, const char* device) {
    qdbpinit();
    AUTO_QDB_LOCK(lk);
    const network* n = getnet(lk.getDbMgr(nullptr, -1, 1000, 0), system, device);
    return n != nullptr && n->type != 'f' && n->netstat != MXRNET_FAILED ? 1 : 0;
}

int network::are_any_alive(const char* system) {
    qdbpinit();
    if (cfgstore::IsLocalSystem(system)) return 1;
    AUTO_QDB_LOCK(lk);
    DbIter it;
    it.iterInit(NETWORK, lk.getDbMgr(nullptr, -1, 1000, 0));
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next()))
        if (n->type != 'f' && n->netstat != MXRNET_FAILED && std::strcmp(n->sysName(), system) == 0) return 1;
    return 0;
}

int network::get_alive_conn(const char* system, char* deviceOut, char (*excluded)[2000], int count) {
    qdbpinit();
    AUTO_QDB_LOCK(lk);
    DbIter it;
    it.iterInit(NETWORK, lk.getDbMgr(nullptr, -1, 1000, 0));
    network* best = nullptr;
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
        if (n->type != 'y' || n->netstat == MXRNET_FAILED || !SameText(n->sysName(), system)) continue;
        bool skip = false;
        for (int i = 0; excluded != nullptr && i < count && !skip; ++i)
            skip = SameText(excluded[i], n->mydevice());
        if (skip) continue;
        if (deviceOut == nullptr) return 1;
        if (best == nullptr || n->timeLastSent < best->timeLastSent) best = n;
    }
    if (best == nullptr) return 0;
    best->set_time_last_sent(static_cast<long>(std::time(nullptr)));
    std::strcpy(deviceOut, cfgstore::RecordText(best->device));
    return 1;
}
