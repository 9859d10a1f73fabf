#include "platform/ActionSession.h"

#include "platform/OwnChildren.h"
#include "platform/PollUntil.h"
#include "platform/WholeNumber.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace portlib::platform {

namespace {

// How often a session is looked at while it ends.
constexpr int kLookMs = 20;
// How often a session whose leader has ended is looked at while it runs on.
constexpr int kWaitLookMs = 50;

// The action sessions this process leads, by their leaders' pids. This
// process is a subreaper while it has one (or always, once asked): a
// long-lived process does not adopt what others leave between its actions.
std::mutex g_mutex;
std::set<pid_t> g_leaders;
bool g_alwaysSubreaper = false;

void SetSubreaper(bool on) { (void)::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0, 0, 0, 0); }

bool HasEnded(char state) { return state == 'Z' || state == 'X'; }

bool InSession(const ProcessStat& st, const ProcessIdentity& leader) {
    return st.session == leader.pid && (leader.startTicks == 0 || st.startTicks >= leader.startTicks);
}

// Whether the leader's pid names a later process: then the session has
// ended, since its id is not given out while it has a member.
bool LeaderReplaced(const ProcessIdentity& leader) {
    ProcessStat st;
    return leader.startTicks != 0 && ReadProcessStat(leader.pid, &st) == 0 && st.startTicks != leader.startTicks;
}

// Hands each process that /proc lists to visit(pid, its stat), read
// after the listing; false when /proc could not be listed or a process
// could not be read (one that ended meanwhile aside).
template <typename Visit>
bool EachProcess(const Visit& visit) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(proc);
        if (e == nullptr) {
            whole = whole && errno == 0;
            break;
        }
        pid_t pid = 0;
        if (!ParseWholeNumber<pid_t>(e->d_name, 1, std::numeric_limits<pid_t>::max(), &pid)) continue;
        ProcessStat st;
        if (const int rc = ReadProcessStat(pid, &st); rc != 0) {
            whole = whole && rc == ENOENT;
            continue;
        }
        visit(pid, st);
    }
    ::closedir(proc);
    return whole;
}

// A scan of /proc lists the processes first and reads each one after: a
// process that a member starts meanwhile can be missing from it, while its
// parent shows as ended. A scan that found no member of the session at
// all, not even one that has ended and is not reaped, missed none: each
// process of it descends from one listed that has not been reaped (an
// orphan is re-parented here, and this process reaps only what its scans
// found).
struct Scan {
    std::vector<ProcessIdentity> members;  // the session's processes that have not ended
    int ended = 0;                         // its processes that have ended and are not reaped
    bool unsure = false;                   // a process could not be read, or /proc not scanned
    bool Empty() const { return members.empty() && !unsure; }
    bool Settled() const { return Empty() && ended == 0; }
};

// What of leader's session runs now. With reap, what of it (or a daemon
// it detached since) has ended as this process's child is reaped.
Scan ScanSession(const ProcessIdentity& leader, bool reap) {
    Scan out;
    if (LeaderReplaced(leader)) return out;
    const pid_t self = ::getpid();
    std::vector<pid_t> orphans;
    out.unsure = !EachProcess([&](pid_t pid, const ProcessStat& st) {
        const bool member = InSession(st, leader);
        // A child here that leads a session of its own and started after
        // the leader: a daemon of the action, or a child this process
        // started itself, which the sweep below tells apart.
        const bool detached = st.parent == self && st.session == pid && pid != leader.pid &&
                              leader.startTicks != 0 && st.startTicks >= leader.startTicks;
        if (!HasEnded(st.state)) {
            if (member) out.members.push_back({pid, st.startTicks});
            return;
        }
        // The leader's end is its waiter's to reap.
        if (pid == leader.pid) return;
        out.ended += member;
        if (reap && ((member && st.parent == self) || detached)) orphans.push_back(pid);
    });
    // Only what was re-parented here: a child this process started is its
    // starter's to reap (its exit status is that waiter's), and it is
    // recorded under the same lock as its start.
    const auto own = LockOwnChildren();
    for (const pid_t pid : orphans)
        if (!IsOwnChild(pid)) (void)::waitpid(pid, nullptr, WNOHANG);
    return out;
}

// What of the part of this process's session that child's action is runs
// now: child, and every process of this session that descends from this
// process through child or through what was re-parented here (this
// process is the subreaper while it waits). Another child that this
// process started itself, and what descends from it, is not of it; nor is
// what started a session of its own. With reap, what of it was re-parented
// here and has ended is reaped.
Scan ScanPart(const ProcessIdentity& child, bool reap) {
    Scan out;
    std::map<pid_t, ProcessStat> all;
    out.unsure = !EachProcess([&all](pid_t pid, const ProcessStat& st) { all.emplace(pid, st); });
    const pid_t self = ::getpid();
    const pid_t session = ::getsid(0);
    const auto own = LockOwnChildren();
    // Whether pid descends from this process through child or an adopted
    // child (a chain no longer than the listing).
    const auto ofPart = [&](pid_t pid) {
        for (std::size_t steps = 0; steps <= all.size(); ++steps) {
            const auto it = all.find(pid);
            if (it == all.end()) return false;
            if (it->second.parent == self)
                return pid == child.pid ? it->second.startTicks == child.startTicks : !IsOwnChild(pid);
            pid = it->second.parent;
        }
        return false;
    };
    std::vector<pid_t> orphans;
    for (const auto& [pid, st] : all) {
        if (pid == self || st.session != session || st.startTicks < child.startTicks || !ofPart(pid)) continue;
        if (!HasEnded(st.state)) {
            out.members.push_back({pid, st.startTicks});
            continue;
        }
        if (pid == child.pid) continue;  // its waiter's to reap
        ++out.ended;
        if (reap && st.parent == self) orphans.push_back(pid);
    }
    for (const pid_t pid : orphans) (void)::waitpid(pid, nullptr, WNOHANG);
    return out;
}

// Signals member when it still is the process the scan found, in session
// (a pidfd keeps its pid from naming another one meanwhile).
void Signal(const ProcessIdentity& member, pid_t session, int sig) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, member.pid, 0));
    if (fd < 0 && errno != ENOSYS) return;  // ended meanwhile
    ProcessStat st;
    if (ReadProcessStat(member.pid, &st) == 0 && st.session == session && st.startTicks == member.startTicks) {
        if (fd >= 0) (void)::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
        else ::kill(member.pid, sig);
    }
    if (fd >= 0) ::close(fd);
}

// Stops what scan finds in session: SIGTERM once to each process (a
// stopped one continued first, all of them before any SIGTERM, so that no
// clean-up is cut short by the SIGHUP of an orphaned group), SIGKILL to
// every one at every look once termMs have passed; true once none is left.
template <typename ScanNow>
bool StopScanned(const ScanNow& scan, pid_t session, const GroupStopBounds& bounds) {
    std::set<pid_t> termed;
    int emptyLooks = 0;  // in a row: two, the second listing made after the first one's reads
    const auto look = [&](int sig) {
        const Scan s = scan();
        std::vector<ProcessIdentity> now;
        for (const ProcessIdentity& m : s.members)
            if (sig != SIGTERM || termed.insert(m.pid).second) now.push_back(m);
        if (sig == SIGTERM)
            for (const ProcessIdentity& m : now) Signal(m, session, SIGCONT);
        for (const ProcessIdentity& m : now) Signal(m, session, sig);
        emptyLooks = s.Empty() ? emptyLooks + 1 : 0;
        return s.Settled() || emptyLooks >= 2;
    };
    if (bounds.termMs > 0 && PollUntil([&] { return look(SIGTERM); }, bounds.termMs, kLookMs)) return true;
    return PollUntil([&] { return look(SIGKILL); }, bounds.killMs, kLookMs);
}

}  // namespace

bool SessionHasProcesses(const ProcessIdentity& leader) {
    if (leader.pid <= 0) return false;
    // A member that has ended, not reaped, may have started one that the
    // scan missed: a second scan lists it.
    const Scan s = ScanSession(leader, false);
    if (!s.Empty() || s.ended == 0) return !s.Empty();
    return !ScanSession(leader, false).Empty();
}

bool StopSession(const ProcessIdentity& leader, const GroupStopBounds& bounds) {
    if (leader.pid <= 1 || leader.pid == ::getsid(0)) return false;
    return StopScanned([&leader] { return ScanSession(leader, false); }, leader.pid, bounds);
}

bool StopPart(const ProcessIdentity& child, const GroupStopBounds& bounds) {
    if (child.pid <= 1 || child.pid == ::getpid()) return false;
    return StopScanned([&child] { return ScanPart(child, false); }, ::getsid(0), bounds);
}

int BecomeSubreaper() {
    std::lock_guard<std::mutex> g(g_mutex);
    g_alwaysSubreaper = true;
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0 ? 0 : errno;
}

void NoteSessionLeader(pid_t leader) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_leaders.insert(leader).second && g_leaders.size() == 1 && !g_alwaysSubreaper) SetSubreaper(true);
}

void ReapAdoptedChildren() {
    const pid_t self = ::getpid();
    std::vector<pid_t> ended;
    (void)EachProcess([&](pid_t pid, const ProcessStat& st) {
        if (st.parent == self && HasEnded(st.state)) ended.push_back(pid);
    });
    const auto own = LockOwnChildren();
    for (const pid_t pid : ended)
        if (!IsOwnChild(pid)) (void)::waitpid(pid, nullptr, WNOHANG);
}

namespace {

// Waits for child, a process of this session, to end, and reaps it. One
// that starts a session of its own meanwhile (a script's `exec setsid`) has
// become the action's daemon: it runs on, no longer a child this process
// reaps as its own (a sweep for what was left here reaps it once it ends),
// and counts as ended well, as the parent of a forked daemon does.
ChildEnd WaitWhileInSession(pid_t child) {
    BoundedChild watched;
    if (const int err = watched.Watch(child, kNoBound); err != 0) return {ChildEnd::kLost, err};
    const pid_t session = ::getsid(0);
    bool left = false;
    PollUntil(
        [&] {
            if (watched.Check()) return true;
            ProcessStat st;
            left = ReadProcessStat(child, &st) == 0 && !HasEnded(st.state) && st.session != session;
            return left;
        },
        -1, kWaitLookMs);
    if (!left) return watched.End();
    watched.Leave();
    ForgetOwnChild(child);
    return {ChildEnd::kExited, 0};
}

// Waits for the child's end (waitChild), then until what scan finds of its
// action has ended, reaping what was re-parented here meanwhile.
template <typename WaitChild, typename ScanNow>
ChildEnd WaitThenSettle(pid_t child, const WaitChild& waitChild, const ScanNow& scan) {
    NoteSessionLeader(child);
    ReapAdoptedChildren();
    // Not reaped yet (a zombie at most): its pid and start time are its own.
    ProcessStat st;
    const ProcessIdentity id{child, ReadProcessStat(child, &st) == 0 ? st.startTicks : 0};
    const ChildEnd end = waitChild(child);
    PollUntil([&] { return scan(id).Settled(); }, -1, kWaitLookMs);
    ReapAdoptedChildren();
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_leaders.erase(child) != 0 && g_leaders.empty() && !g_alwaysSubreaper) SetSubreaper(false);
    return end;
}

}  // namespace

ChildEnd WaitForSession(pid_t leader) {
    return WaitThenSettle(
        leader, [](pid_t pid) { return WaitWithin(pid, kNoBound); },
        [](const ProcessIdentity& id) { return ScanSession(id, true); });
}

ChildEnd WaitForPart(pid_t child) {
    return WaitThenSettle(child, WaitWhileInSession, [](const ProcessIdentity& id) { return ScanPart(id, true); });
}

}  // namespace portlib::platform
