#include "platform/ProcessIdentity.h"

#include "platform/AtomicFileWrite.h"
#include "platform/WholeNumber.h"

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <limits>
#include <mutex>
#include <string>
#include <unistd.h>

namespace portlib::platform {

namespace {

constexpr std::uint64_t kMaxField = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// How many generations IsSelfOrAncestor looks up at most.
constexpr int kMaxGenerations = 64;

bool HasEnded(char state) { return state == 'Z' || state == 'X'; }

// Whether a pid that /proc does not show is gone: kill(pid, 0) agrees (ESRCH).
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int ReadProcessStat(pid_t pid, ProcessStat* out) {
    if (pid <= 0 || out == nullptr) return EINVAL;
    std::string stat;
    if (const int rc = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat, 4096); rc != 0)
        return rc == ESRCH ? ENOENT : rc;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and
    // parentheses, so the fields are counted from its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return EINVAL;
    std::string fields[20];  // fields 3 to 22
    std::size_t pos = close + 2;
    for (std::string& f : fields) {
        if (pos >= stat.size()) return EINVAL;
        const std::size_t end = stat.find_first_of(" \n", pos);
        f = stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? stat.size() : end + 1;
    }
    std::uint64_t parent = 0, group = 0, session = 0, start = 0;
    if (fields[0].size() != 1 || !ParseWholeNumber<std::uint64_t>(fields[1], 0, kMaxField, &parent) ||
        !ParseWholeNumber<std::uint64_t>(fields[2], 0, kMaxField, &group) ||
        !ParseWholeNumber<std::uint64_t>(fields[3], 0, kMaxField, &session) ||
        !ParseWholeNumber<std::uint64_t>(fields[19], 0, kMaxField, &start))
        return EINVAL;
    out->state = fields[0][0];
    out->parent = static_cast<pid_t>(parent);
    out->group = static_cast<pid_t>(group);
    out->session = static_cast<pid_t>(session);
    out->startTicks = start;
    return 0;
}

int ProcessIdentity::Of(pid_t pid, ProcessIdentity* out) {
    ProcessStat st;
    if (const int rc = ReadProcessStat(pid, &st); rc != 0) return rc;
    if (HasEnded(st.state)) return ENOENT;
    *out = {pid, st.startTicks};
    return 0;
}

int ProcessIdentity::Self(ProcessIdentity* out) {
    // Read once per process (a child after fork reads its own).
    static std::mutex m;
    static ProcessIdentity known;
    std::lock_guard<std::mutex> g(m);
    if (known.pid != ::getpid()) {
        ProcessIdentity now;
        if (const int rc = Of(::getpid(), &now); rc != 0) return rc;
        known = now;
    }
    *out = known;
    return 0;
}

Presence ProcessIdentity::Check(int* error) const {
    if (pid <= 0) return Presence::Ended;
    ProcessStat st;
    const int rc = ReadProcessStat(pid, &st);
    if (rc == 0) {
        if (HasEnded(st.state)) return Presence::Ended;
        return startTicks == 0 || st.startTicks == startTicks ? Presence::Lives : Presence::Ended;
    }
    // /proc may not show a process that runs (hidden, or a race with its
    // start): only kill's "no such process" confirms the end.
    if (rc == ENOENT && Gone(pid)) return Presence::Ended;
    if (error != nullptr) *error = rc;
    return Presence::Unknown;
}

namespace {

// Whether a process that has not ended is in group pgid: a scan of /proc.
// One that cannot be scanned or read counts.
bool GroupMemberLives(pid_t pgid) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return true;
    bool found = false;
    while (!found) {
        errno = 0;
        const dirent* e = ::readdir(proc);
        if (e == nullptr) {
            found = errno != 0;
            break;
        }
        pid_t pid = 0;
        if (!ParseWholeNumber<pid_t>(e->d_name, 1, std::numeric_limits<pid_t>::max(), &pid)) continue;
        ProcessStat st;
        const int rc = ReadProcessStat(pid, &st);
        found = rc == 0 ? st.group == pgid && !HasEnded(st.state) : rc != ENOENT;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

bool GroupHasProcesses(pid_t pgid) {
    if (pgid <= 0) return false;
    if (::kill(-pgid, 0) != 0 && errno == ESRCH) return false;
    return GroupMemberLives(pgid);
}

bool IsSelfOrAncestor(const ProcessIdentity& id) {
    if (id.pid <= 0) return false;
    ProcessIdentity at;
    if (ProcessIdentity::Self(&at) != 0) return false;
    for (int i = 0; i < kMaxGenerations; ++i) {
        if (at.pid == id.pid && (id.startTicks == 0 || at.startTicks == id.startTicks)) return true;
        ProcessStat st;
        if (ReadProcessStat(at.pid, &st) != 0 || st.parent <= 1) return false;
        if (ProcessIdentity::Of(st.parent, &at) != 0) return false;
    }
    return false;
}

}  // namespace portlib::platform
