// Telling one process apart from any later one that gets the same pid: its
// start time (clock ticks after boot, /proc/<pid>/stat) goes with the pid.
// A record that names a process by both never takes a new process for the
// one it meant, and a zombie counts as ended. A process that cannot be read
// (a full descriptor table, no memory, /proc hidden) is never called ended:
// only "no such process" or a zombie say that.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace portlib::platform {

// What /proc/<pid>/stat says of a process.
struct ProcessStat {
    char state = 0;                // 'R', 'S', 'D', ... ; 'Z' or 'X': it has ended
    pid_t parent = 0;              // its parent's pid
    pid_t group = 0;               // its process group
    pid_t session = 0;             // its session
    std::uint64_t startTicks = 0;  // clock ticks after boot
};

// 0, or an errno: ENOENT (no such process), EINVAL (a line not understood),
// or the error that kept the file from being read (EMFILE, ENOMEM, EACCES...).
int ReadProcessStat(pid_t pid, ProcessStat* out);

// What can be said of a process named by its identity.
enum class Presence {
    Ended,    // no such process, a zombie, or the pid names a later process
    Lives,
    Unknown,  // it could not be read: count it as running
};

struct ProcessIdentity {
    pid_t pid = 0;                 // 0: no process
    std::uint64_t startTicks = 0;  // 0 with a pid: its start time could not be read

    // The process that has pid now: 0 with it; ENOENT when there is none or
    // it has ended (a zombie); EINVAL for a pid below 1; else the error that
    // kept it from being read.
    static int Of(pid_t pid, ProcessIdentity* out);
    // The calling process, read once (a later call answers from memory).
    static int Self(ProcessIdentity* out);
    // Whether this very process still runs. *error (when given) receives the
    // error of an Unknown answer. An identity without a start time lives
    // while its pid names a process that is no zombie.
    Presence Check(int* error = nullptr) const;
    // Check's answer with Unknown counted as running.
    bool Lives() const { return Check() != Presence::Ended; }
    bool operator==(const ProcessIdentity&) const = default;
};

// Whether process group pgid has a member that has not ended: kill(-pgid,
// 0) answers "none" at once; a group it finds is looked at in /proc, where a
// zombie (ended, not reaped yet) does not count. One that cannot be scanned
// or read counts as there. A group's id is not given to another process
// while the group has a member.
bool GroupHasProcesses(pid_t pgid);

// Whether id is the calling process or one it descends from (its parent,
// its parent's parent, ...). A line of ancestors that cannot be read is
// followed as far as it can be.
bool IsSelfOrAncestor(const ProcessIdentity& id);

}  // namespace portlib::platform
