// Stopping a program with everything it started in its process group, the
// one stop policy of every caller: SIGTERM to the group, and SIGKILL to it
// once the group has had its time to end; then a bounded wait until no
// member is left. A program that a member starts and detaches (a session of
// its own) is not in the group and is left running.
#pragma once

#include <sys/types.h>

namespace portlib::platform {

struct GroupStopBounds {
    int termMs = 0;  // how long the group has after SIGTERM; 0: SIGKILL at once
    int killMs = 0;  // how long it is waited for after SIGKILL
};

// Stops target: -pgid for a process group, a pid for one process alone.
// True once nothing of it is left (a zombie counts as ended: its parent
// reaps it).
bool StopProcesses(pid_t target, const GroupStopBounds& bounds);

// Whether target (as above) has a member that has not ended.
bool ProcessesLeft(pid_t target);

}  // namespace portlib::platform
