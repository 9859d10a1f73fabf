// Telling one process apart from any later one that gets the same pid: its
// start time (clock ticks after boot, /proc/<pid>/stat) goes with the pid.
// A record that names a process by both never takes a new process for the
// one it meant, and a zombie counts as ended.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace portlib::platform {

// What /proc/<pid>/stat says of a process.
struct ProcessStat {
    char state = 0;                // 'R', 'S', 'D', ... ; 'Z' or 'X': it has ended
    pid_t group = 0;               // its process group
    std::uint64_t startTicks = 0;  // clock ticks after boot
};

// 0, or an errno: ENOENT (no such process), EINVAL (a line not understood).
int ReadProcessStat(pid_t pid, ProcessStat* out);

struct ProcessIdentity {
    pid_t pid = 0;                 // 0: no process
    std::uint64_t startTicks = 0;

    // The calling process.
    static ProcessIdentity Self();
    // The process that has pid now; pid 0 when there is none.
    static ProcessIdentity Of(pid_t pid);
    // Whether this very process still runs.
    bool Lives() const;
    bool operator==(const ProcessIdentity&) const = default;
};

}  // namespace portlib::platform
