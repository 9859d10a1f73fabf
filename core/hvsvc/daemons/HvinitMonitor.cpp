/*
 * Keeps the HV-init process table. A new table's header and slots are reset, the configuration
 * file fills slots and starts their processes, and each Pass walks the in-use slots by state.
 * Starts, restarts and kills go to the dispatcher as text requests whose replies carry a pid and
 * handle, while SlotHandles keeps the per-slot handle that Poll tests for liveness. Restart and
 * GroupKill work as a pair on fault-resilient groups: a failing member puts the other members into
 * the killed state, and Poll restarts them right after it. Pass holds the shutdown routine's lock,
 * so no pass overlaps a shutdown.
 */
#include "HvinitMonitor.h"

#include "qdbexec.h"
#include "HvinitConfigLine.h"
#include "HvinitTunables.h"
#include "ShutdownRoutine.h"
#include "libHVinit.h"
#include "qdberr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace hvsvc {

namespace {

constexpr const char* kFixLine = "Correct the config file entry and start the process using the hvi_addwatch command.\n";

// A text field in the shared table may fill its whole array with no terminator, so the copy stops
// at the first NUL or at the array size, whichever comes first.
std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// The request is the command number and the argument, each followed by a space. snprintf cuts an
// argument too long for kRequestBytes. The returned string ends at the reply's first NUL.
std::string HvinitMonitor::Request(int command, const char* argument) const {
    char request[HvinitDispatcher::kRequestBytes];
    std::snprintf(request, sizeof request, "%d %s ", command, argument);
    char reply[HvinitDispatcher::kReplyBytes];
    dispatcher_.Dispatch(request, reply);
    return reply;
}

void HvinitMonitor::FillNewTable(int serverPid, const char* systemName) {
    hvinit::HvinitHeader& h = table_->header;
    // Starts with every slot free; ReadConfiguration takes one away for each slot it fills.
    h.freeSlots = hvinit::kSlotCount;
    h.serverReady = 0;
    h.serverPid = serverPid;
    h.pipeHandle = hvinit::kNone;
    std::snprintf(h.systemName, sizeof h.systemName, "%s", systemName);
    HvinitTunables::Load(paths_.tunables, &h);
    // Every group number starts free, so automatic numbering in ReadConfiguration may take any of
    // them.
    for (std::int32_t& g : h.groupStates) g = hvinit::kGroupFree;
    for (hvinit::HvinitSlot& s : table_->slots) {
        s.inUse = 0;
        s.lastStartedPid = hvinit::kNone;
        s.exitValue = hvinit::kNone;
    }
    // Any held handles belonged to the slots that were just cleared.
    handles_.ClearTable();
}

void HvinitMonitor::AdoptTable(int serverPid) {
    table_->header.serverPid = serverPid;
    // The pass looks every process up again and holds a handle of its own.
    handles_.ClearTable();
}

// Sends the slot's command as a fork request and parses the reply as pid, then handle. A reply
// with no leading number, or with pid -2, is a failed start and leaves the slot as it was.
// Example: the reply "1234 7" stores pid 1234, holds handle 7 and moves the slot to monitoring; a
// reply of just "1234" holds handle 0.
bool HvinitMonitor::StartSlot(int n, const char* message) {
    hvinit::HvinitSlot& s = table_->slots[n];
    const std::string command = Text(s.command, sizeof s.command);
    const std::string reply = Request(hvinit::kCmdFork, command.c_str());
    long pid = -2;
    long handle = 0;
    if (std::sscanf(reply.c_str(), "%ld %ld", &pid, &handle) < 1 || pid == -2) return false;
    handles_.Hold(n, static_cast<int>(handle));
    s.pid = static_cast<std::int32_t>(pid);
    s.state = hvinit::kStateMonitoring;
    s.lastStartedPid = s.pid;
    // message is a format taking the command, the pid and the handle, in that order; every
    // caller's literal follows it.
    std::printf(message, command.c_str(), static_cast<int>(pid), static_cast<int>(handle));
    return true;
}

// A missing file is created empty and counts as success with no slots filled. Each non-comment,
// non-blank line takes the next slot index. Only a duplicate gives its index back, so a line that
// fails parsing, the slot limit or the length check leaves its slot unused.
bool HvinitMonitor::ReadConfiguration() {
    const std::string& path = paths_.config;
    std::ifstream in(path);
    if (!in.is_open()) {
        if (std::ofstream(path).is_open()) return true;
        pxm_err(2, 19031, __FILE__, __LINE__, 0, 0, "Config file, %s could not be created.\n", path.c_str());
        return false;
    }
    // Read once, so every slot configured here has the same first poll time.
    const std::int64_t now = system_.Now();
    // Marks the slots that took over a process already running before the read;
    // RestartPartlyAdoptedGroups uses it.
    std::vector<bool> adopted(hvinit::kSlotCount, false);
    int lineNumber = 0;
    int position = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (HvinitConfigLine::IsComment(line)) continue;
        const std::vector<std::string> fields = HvinitConfigLine::Split(line);
        if (fields.empty()) continue;  // a blank line: nothing to monitor, the next lines still count
        const int n = position++;
        ConfigEntry e;
        if (HvinitConfigLine::Parse(fields, table_->header, &e) != 0) {
            pxm_err(3, 19032, __FILE__, __LINE__, 0, 0, "Error encounterd in config file, %s at line %d.\n",
                    path.c_str(), lineNumber);
            pxm_err(6, 19033, __FILE__, __LINE__, 0, 0, kFixLine);
            continue;
        }
        if (dispatcher_.FindSlot(e.command.c_str()) >= 0) {
            pxm_err(3, 19034, __FILE__, __LINE__, 0, 0, "Error encounterd in config file, %s at line %d.\n",
                    path.c_str(), lineNumber);
            pxm_err(6, 19035, __FILE__, __LINE__, 0, 0,
                    "Duplicate process, %s found. HV-init cannot monitor the duplicate processes. The duplicate "
                    "process %s will be ignored.\n",
                    e.command.c_str(), e.command.c_str());
            // The index goes back to the next line. A CONFIGN reply that reads as -2 sends the
            // request once more, and the second reply is not checked.
            --position;
            if (std::atoi(Request(hvinit::kCmdConfign, e.command.c_str()).c_str()) == -2)
                (void)Request(hvinit::kCmdConfign, e.command.c_str());
            continue;
        }
        // Indices count from 0, so an index equal to kMostSlots is past the last slot; such lines
        // are reported and skipped.
        if (n >= kMostSlots) {
            pxm_err(3, 19042, __FILE__, __LINE__, 0, 0,
                    "Holdervane PXM HV-init can only monitor up to %d processes.\nProcess %s cannot be monitored.\n",
                    kMostSlots, e.command.c_str());
            continue;
        }
        // LengthError returns 0 when every length fits. Otherwise it returns a message id, which
        // picks the field name and limit shown here, and id + 1 is the follow-up message.
        if (const int id = HvinitConfigLine::LengthError(e)) {
            const char* what = id == 19036 ? "Process Name (including process arguments)" : id == 19038 ? "Ciname" : "File Name";
            const int limit = id == 19036 ? 256 : id == 19038 ? 30 : 128;
            pxm_err(3, id, __FILE__, __LINE__, 0, 0, "Error encounterd in config file, %s at line %d.\n%s must be < %d characters long.\n",
                    path.c_str(), lineNumber, what, limit);
            pxm_err(6, id + 1, __FILE__, __LINE__, 0, 0, kFixLine);
            continue;
        }
        hvinit::HvinitSlot& s = table_->slots[n];
        std::snprintf(s.command, sizeof s.command, "%s", e.command.c_str());
        s.pid = hvinit::kNone;
        int group = e.group;
        // Group 0 in the entry asks for a number: the lowest free group from 1 up is taken. If
        // none is free, the slot stays in group 0 and belongs to no group.
        if (group == 0) {
            for (int g = 1; g <= hvinit::kGroupCount && group == 0; ++g)
                if (table_->header.groupStates[g] == hvinit::kGroupFree) group = g;
        }
        // Marking the group used keeps later zero-group lines from getting the same number; an
        // explicit number is marked too.
        if (group > 0) table_->header.groupStates[group] = hvinit::kGroupUsed;
        s.groupNumber = group;
        std::snprintf(s.instanceName, sizeof s.instanceName, "%s", e.instance.c_str());
        s.pollTime = e.pollTime;
        s.restartCount = e.restartCount;
        s.restartInterval = e.restartInterval;
        s.restartTimeUnit = e.restartTimeUnit;
        std::snprintf(s.fileName, sizeof s.fileName, "%s", e.fileName.c_str());
        // The first poll is due at once.
        s.nextPollTime = static_cast<std::int32_t>(now);
        s.failCount = 0;
        s.windowEnd = 0;
        s.state = hvinit::kStateInitializing;
        s.registrationTag = hvinit::kRegistrationTag;
        // Drops any handle left behind by an earlier holder of this slot index.
        handles_.Drop(n);
        --table_->header.freeSlots;
        s.inUse = 1;
        // An instance of "X" starts the process at once. Any other instance starts only while
        // system_ reports it active; otherwise the slot waits until Pass sees the instance come
        // up.
        if (e.instance == "X" || system_.InstanceActive(s.instanceName)) {
            // The pid found by name before the start makes the slot count as adopted only when
            // StartSlot reports that same pid. Example: before = 500 and the fork reply is 500, so
            // it is adopted; before = 0 means a new start.
            const int before = system_.FindPid(e.command.c_str());
            adopted[n] = StartSlot(n, "Hvinit: process [%s] forked pid %d, handle %d\n") && before > 0 &&
                         s.pid == before;
        } else {
            s.pid = hvinit::kNone;
            s.state = hvinit::kStateWaiting;
        }
    }
    RestartPartlyAdoptedGroups(adopted);
    return true;
}

// For each group, the first in-use slot that is monitoring but not adopted marks the group as
// freshly started. Every adopted member of that group with a pid above 1 is then killed by request
// and started again through StartSlot; members that were not adopted are left alone.
void HvinitMonitor::RestartPartlyAdoptedGroups(const std::vector<bool>& adopted) {
    for (int group = 1; group <= hvinit::kGroupCount; ++group) {
        int fresh = -1;
        for (int n = 0; n < hvinit::kSlotCount && fresh < 0; ++n) {
            const hvinit::HvinitSlot& s = table_->slots[n];
            if (s.inUse == 1 && s.groupNumber == group && s.state == hvinit::kStateMonitoring && !adopted[n]) fresh = n;
        }
        if (fresh < 0) continue;
        const std::string started = Text(table_->slots[fresh].command, sizeof table_->slots[fresh].command);
        for (int n = 0; n < hvinit::kSlotCount; ++n) {
            hvinit::HvinitSlot& s = table_->slots[n];
            if (!adopted[n] || s.inUse != 1 || s.groupNumber != group || s.pid <= 1) continue;
            const std::string command = Text(s.command, sizeof s.command);
            pxm_err(6, 19114, __FILE__, __LINE__, 0, 0,
                    "Process %s is already running (pid=%d), but %s of its group %d was started anew - HV-init "
                    "ends it and starts it again with its group.\n",
                    command.c_str(), static_cast<int>(s.pid), started.c_str(), static_cast<int>(group));
            (void)Request(hvinit::kCmdKill, (std::to_string(s.pid) + " 5").c_str());
            (void)StartSlot(n, "Hvinit: process [%s] forked pid %d, handle %d\n");
        }
    }
}

void HvinitMonitor::Begin() {
    table_->header.serverReady = 1;
    pxm_err(6, 19064, __FILE__, __LINE__, 0, 0, "Holdervane PXM HV-init INITIALIZATION IS COMPLETED.\n");
    loopTime_ = system_.Now();
    // Equal to the loop time, so the first Pass ages the group numbers at once.
    nextAgeing_ = loopTime_;
}

void HvinitMonitor::Pass() {
    // The shutdown routine ends the monitored processes on purpose.
    std::lock_guard<std::mutex> pass(ShutdownRoutine::PassLock());
    if (ShutdownRoutine::Begun()) return;
    loopTime_ = system_.Now();
    if (nextAgeing_ > loopTime_ + kAgeingSeconds) nextAgeing_ = loopTime_;  // the clock was set back
    // Handed-out group numbers age in two steps: handed-out becomes ageing, and ageing becomes
    // free at the next step. A number is therefore reusable between one and two kAgeingSeconds
    // periods after it was handed out.
    if (loopTime_ >= nextAgeing_) {
        for (std::int32_t& g : table_->header.groupStates) {
            if (g == hvinit::kGroupHandedOut) g = hvinit::kGroupAgeing;
            else if (g == hvinit::kGroupAgeing) g = hvinit::kGroupFree;
        }
        // Steps the deadline by one period. If passes fell more than a period behind, the deadline
        // is set one period from now instead, so several agings never run back to back. Example:
        // nextAgeing_ 100, loop time 250: 160 ≤ 250, so the deadline becomes 310.
        nextAgeing_ += kAgeingSeconds;
        if (nextAgeing_ <= loopTime_) nextAgeing_ = loopTime_ + kAgeingSeconds;
    }
    for (int n = 0; n < hvinit::kSlotCount; ++n) {
        hvinit::HvinitSlot& s = table_->slots[n];
        if (s.inUse != 1) continue;
        // Cleared for each slot: Poll reads it after Restart to learn whether GroupKill killed
        // group members that now need restarting.
        groupKilled_ = false;
        switch (s.state) {
        case hvinit::kStateDead:
        case hvinit::kStateStopped: break;
        // An initializing slot is tried again on each pass until a start succeeds.
        case hvinit::kStateInitializing: (void)StartSlot(n, "Init: process [%s] forked pid %d, handle %d\n"); break;
        case hvinit::kStateWaiting: {
            const std::string instance = Text(s.instanceName, sizeof s.instanceName);
            if (instance != "X" && !system_.InstanceActive(instance.c_str())) break;
            pxm_err(6, 19030, __FILE__, __LINE__, 0, 0,
                    "Cluster %s is alive. Process %s will be started by HV-init on machine %s.\n", instance.c_str(),
                    Text(s.command, sizeof s.command).c_str(),
                    Text(table_->header.systemName, sizeof table_->header.systemName).c_str());
            (void)StartSlot(n, "checkchild: process [%s] forked pid %d, handle %d\n");
            break;
        }
        default: Poll(n); break;
        }
    }
    // Reaping waits until every slot has been handled.
    system_.Reap();
}

void HvinitMonitor::Poll(int n) {
    hvinit::HvinitSlot& s = table_->slots[n];
    // The table holds wall-clock times: a poll time further ahead than any
    // this monitor sets means the clock was set back, and the slot is polled
    // now rather than after that step.
    const std::int64_t furthest = loopTime_ + std::max<std::int64_t>(s.pollTime, s.restartInterval) +
                                  HvinitProcessControl::kKillPollDelay;
    // Example: loop time 1000, pollTime 10 and restartInterval 30 give furthest = 1030 plus
    // kKillPollDelay. A nextPollTime of 1020 waits, while 5000, left from before the clock was set
    // back, is polled now.
    if (loopTime_ < s.nextPollTime && s.nextPollTime <= furthest) return;
    s.nextPollTime = static_cast<std::int32_t>(loopTime_ + s.pollTime);
    bool alive = false;
    // A killed slot skips the liveness test and goes straight to Restart.
    if (s.state != hvinit::kStateKilled) {
        int handle = handles_.Held(n);
        const std::string command = Text(s.command, sizeof s.command);
        // Handle 0 means none is held. Held is read back after Hold, so the slot uses whatever
        // SlotHandles kept.
        if (handle == 0 && s.pid > 1) {
            // The slot's own pid, checked by itself: a lookup by name may
            // name another copy, and that would not make this one dead.
            int err = 0;
            handle = system_.Open(s.pid, command.c_str(), &err);
            handles_.Hold(n, handle);
            handle = handles_.Held(n);
        }
        // A dead handle is dropped. A handle of 1 or less is neither alive nor dropped, so the
        // slot counts as failed.
        if (handle > 1 && system_.Alive(handle)) alive = true;
        else if (handle > 1) handles_.Drop(n);
    }
    if (alive) {
        // Staying alive past the window's end resets the failure count, so the restart budget
        // applies to one window at a time.
        if (loopTime_ >= s.windowEnd) {
            s.failCount = 0;
            s.windowEnd = 0;
        }
        return;
    }
    s.pid = hvinit::kNone;
    Restart(n);
    // GroupKill, called inside Restart, set the flag. The group's killed members restart in this
    // same poll instead of waiting for their own poll time.
    if (!groupKilled_) return;
    const std::int32_t group = s.groupNumber;
    for (int m = 0; m < hvinit::kSlotCount; ++m) {
        const hvinit::HvinitSlot& other = table_->slots[m];
        if (m != n && other.inUse == 1 && other.groupNumber == group && other.state == hvinit::kStateKilled) Restart(m);
    }
}

// A slot not already killed first kills the other members of its group. The failure count goes up,
// and the first failure opens a window ending restartTimeUnit seconds later. A restart is allowed
// while restartCount is negative (no limit) or not below the failure count. Example: with
// restartCount 3, failures 1 to 3 restart and the fourth declares the slot dead.
void HvinitMonitor::Restart(int n) {
    hvinit::HvinitSlot& s = table_->slots[n];
    const std::string command = Text(s.command, sizeof s.command);
    if (s.state != hvinit::kStateKilled) GroupKill(n, false);
    ++s.failCount;
    if (s.windowEnd <= 0) s.windowEnd = static_cast<std::int32_t>(loopTime_ + s.restartTimeUnit);
    const bool allowed = s.restartCount < 0 || s.restartCount >= s.failCount;
    const char state = s.state;
    // Any other state goes to the dead branch, even within the budget.
    if (allowed && (state == hvinit::kStateInitializing || state == hvinit::kStateKilled ||
                    state == hvinit::kStateMonitoring)) {
        const std::string instance = Text(s.instanceName, sizeof s.instanceName);
        if (s.inUse == 1 && (instance == "X" || system_.InstanceActive(instance.c_str()))) {
            std::string line = command;
            // Bars separate the command's arguments; they become spaces only for the message.
            for (char& c : line)
                if (c == '|') c = ' ';
            pxm_err(3, 19025, __FILE__, __LINE__, 0, 0,
                    "Process %s failed - Will be restarted; Fail Count=%d; Restart Allowed=%d;\n", line.c_str(),
                    s.failCount, s.restartCount);
            const std::string reply = Request(hvinit::kCmdRecover, command.c_str());
            long pid = -2;
            long handle = 0;
            if (std::sscanf(reply.c_str(), "%ld %ld", &pid, &handle) < 1 || pid == -2) {
                // The start failed: it is not the process's failure.
                --s.failCount;
                // The window grows by the time the failed start took, so that time does not count
                // against the process.
                s.windowEnd += static_cast<std::int32_t>(system_.Now() - loopTime_);
            } else {
                handles_.Hold(n, static_cast<int>(handle));
                s.pid = static_cast<std::int32_t>(pid);
                s.state = hvinit::kStateMonitoring;
                s.lastStartedPid = s.pid;
                std::printf("restart: process [%s] Recovered pid %d, handle %d\n", command.c_str(),
                            static_cast<int>(pid), static_cast<int>(handle));
            }
        } else {
            s.pid = hvinit::kNone;
            // The instance is down: Pass starts the slot once the instance is active again.
            s.state = hvinit::kStateWaiting;
        }
        // The next poll comes after restartInterval, whether or not the start succeeded.
        s.nextPollTime = static_cast<std::int32_t>(loopTime_ + s.restartInterval);
        return;
    }
    pxm_err(3, 19026, __FILE__, __LINE__, 0, 0,
            "Process %s totally failed - Will be considered as a DEAD process; Fail Count=%d; Restart Allowed=%d\n",
            command.c_str(), s.failCount, s.restartCount);
    s.pid = hvinit::kNone;
    s.state = hvinit::kStateDead;
    // With dead set, the rest of the group is stopped and is not restarted.
    GroupKill(n, true);
    const std::string fileName = Text(s.fileName, sizeof s.fileName);
    // A file name of "X", or none, runs nothing. Otherwise the name is split into arguments and
    // run, and a failure is only logged.
    if (fileName != "X" && !fileName.empty()) {
        const std::vector<std::string> argv = cfgstore::SplitCommandLine(fileName);
        if (argv.empty() || system_.Run(argv) != 0)
            pxm_err(4, 19028, __FILE__, __LINE__, 0, 0, "Exec'ing %s failed.\n", fileName.c_str());
    }
}

void HvinitMonitor::GroupKill(int n, bool dead) {
    const std::int32_t group = table_->slots[n].groupNumber;
    // Group 0 is no group: processes without a number are not tied together.
    if (group < 1) return;
    for (int m = 0; m < hvinit::kSlotCount; ++m) {
        hvinit::HvinitSlot& other = table_->slots[m];
        // Members with a pid of 1 or less are skipped entirely and keep their state.
        if (m == n || other.inUse != 1 || other.groupNumber != group || other.pid <= 1) continue;
        // An already killed member has its pid cleared first, so no second KILL request goes out;
        // its state is still updated below.
        if (other.state == hvinit::kStateKilled) other.pid = hvinit::kNone;
        // One KILL per member: it ends the process but leaves the pid in the slot.
        if (other.pid > 1) (void)Request(hvinit::kCmdKill, (std::to_string(other.pid) + " 5").c_str());
        // The member's next poll is set to now, so Poll handles it on the next pass.
        other.nextPollTime = static_cast<std::int32_t>(system_.Now());
        if (dead) {
            other.pid = hvinit::kNone;
            other.state = hvinit::kStateStopped;
        } else {
            other.state = hvinit::kStateKilled;
            groupKilled_ = true;
        }
    }
}

}  // namespace hvsvc
