// The stop of a process that changes the database. SIGINT, SIGTERM and
// SIGHUP are blocked in every thread from the start of main and taken by one
// thread of their own, which stops the process only between changes: it
// closes the database lock (a change of this process that holds it
// finishes, no thread starts another), takes the lock when another process
// gives it up within kLockWaitMs (else it goes on without it, reported to
// the event log), stops the action script it runs for what it holds and
// records the outcome (RunningAction.h: StopHolding, within its bound),
// cleans the library up (the lock is released whole) and ends the process.
// Without it, a stop signal taken by a thread that holds no lock would end
// the process while another thread is inside a change.
#pragma once

namespace cfgstore {

class StopSignalThread {
public:
    // Start's exit code that ends the process by the signal itself, as the
    // signal's default action would have (for a parent that looks).
    static constexpr int kEndBySignal = -1;
    // How long a stop waits for another process's change (test builds may
    // shorten it with HV_TEST_TIME_SCALE).
    static constexpr unsigned kLockWaitMs = 5000;

    // Blocks the stop signals in the calling thread: first thing in main,
    // before any thread exists. 0, or the error number.
    static int Block();

    // Blocks them (for a program that has not) and starts the thread, once a
    // process. `program` names the process in its one line on standard
    // error, "PROGRAM: stopping on signal N", written as the signal is
    // taken. With the lock closed, the action it runs stops
    // (cfgstore::StopHolding), then the library cleans up and the process
    // ends with exitCode (0 to 255) or kEndBySignal. 0, or the error number
    // when the thread cannot start (the signals stay blocked: the caller
    // reports and ends).
    static int Start(const char* program, int exitCode);
};

}  // namespace cfgstore
