// A holder that stalls: the owner of a recovery or the holder of a
// reservation whose process is stopped (SIGSTOP, a debugger, a paused
// machine). Nothing takes it over by itself (only a process that waits for
// its reservation does, past the time-out), so the database's periodic check
// reports it in the event log once it has been stopped for longer than the
// time-out of what it holds, and once more when it runs again or ends.
#pragma once

namespace cfgstore {

// One look: takes the lock briefly, reports without it.
void ReportStalledHolders();

}  // namespace cfgstore
