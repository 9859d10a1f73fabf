// The signals that ask a process to stop: SIGINT (Ctrl-C), SIGTERM (a stop
// by the monitor or an operator) and SIGHUP (a closed terminal). A threaded
// program blocks them in its first thread before any other thread exists,
// so that every thread inherits the mask and none of them is ever ended by
// one in the middle of its work; one thread (or a signalfd in a loop) then
// takes them. Children started through ProgramSpawn begin with an empty
// mask again.
#pragma once

#include <csignal>

namespace portlib::platform {

// SIGINT, SIGTERM and SIGHUP, less any of them this process ignores (as
// it was started: SIGHUP under nohup stays ignored).
sigset_t StopSignalSet();

// Blocks the three in the calling thread. 0, or the error number.
int BlockStopSignals();

// True when one of them waits, blocked, for this thread or the process
// (taken by nobody yet: a signalfd or sigwait reads it later).
bool StopSignalPending();

}  // namespace portlib::platform
