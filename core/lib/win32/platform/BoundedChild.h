// Waiting for a child within a bound: the child is watched through a pidfd
// (or, where pidfd_open fails, looked at with waitpid every few
// milliseconds), killed once the bound has passed (with the process group
// it leads, when it leads one) and always reaped. RunWithin starts a program
// through ProgramSpawn and waits on the calling thread; a caller with a loop
// of its own (the consoles keep painting) polls Fds() and calls Check().
#pragma once

#include "platform/ProgramSpawn.h"

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace portlib::platform {

inline constexpr int kNoBound = -1;

// How a child ended.
struct ChildEnd {
    enum How {
        kExited,          // code: its exit code
        kSignalled,       // code: the signal that ended it
        kKilledPastBound, // still running at the bound: killed (code SIGKILL)
        kNotStarted,      // code: the errno of the start
        kLost,            // its end could not be read, or it could not be watched (code: the errno)
    };
    How how = kNotStarted;
    int code = 0;

    bool Succeeded() const { return how == kExited && code == 0; }
    // As a shell tells it: the exit code, 128 + the signal for a signal's
    // end, -1 when it never ran or its end was lost.
    int ShellCode() const;
};

class BoundedChild {
public:
    BoundedChild() = default;
    // One still running is waited for (within its bound) and reaped.
    ~BoundedChild();
    BoundedChild(const BoundedChild&) = delete;
    BoundedChild& operator=(const BoundedChild&) = delete;

    // Starts the program (ProgramSpawn's SpawnChild) with limitMs to run
    // (kNoBound: no limit). 0, or the errno of the start.
    int Start(const SpawnSpec& spec, int limitMs);
    // Watches a child the caller started otherwise. 0, or an errno after
    // which the child has been killed and reaped.
    int Watch(pid_t pid, int limitMs);

    // The descriptors to poll for reading while the child runs: its pidfd
    // and the timer of the bound (or of the next look without a pidfd).
    std::vector<int> Fds() const;
    // Reaps the child once it has ended and kills it past the bound; call it
    // when one of Fds() is readable (any other time does no harm). True once
    // the child has ended and been reaped.
    bool Check();
    // Waits on the calling thread until the child has ended.
    const ChildEnd& Wait();
    // Stops watching a child meant to outlive its watcher (a window the user
    // closes himself): neither waited for nor killed, it stays a child of
    // this process, reaped once it has ended only by this process's end.
    void Leave();

    bool Ended() const { return ended_; }
    const ChildEnd& End() const { return end_; }
    pid_t Pid() const { return pid_; }

private:
    int Follow(pid_t pid, int limitMs);
    int ArmTimer();
    void Kill();
    // waitpid with options: true once the child's end is recorded.
    bool Reap(int options);
    void Release();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int timerFd_ = -1;
    std::int64_t deadlineMs_ = -1;  // on the monotonic clock; -1: none
    bool killed_ = false;
    bool ended_ = false;
    ChildEnd end_;
};

// Starts the program and waits for its end, at most limitMs (kNoBound: no limit).
ChildEnd RunWithin(const SpawnSpec& spec, int limitMs);
// Waits for a child of the caller's, at most limitMs.
ChildEnd WaitWithin(pid_t pid, int limitMs);

}  // namespace portlib::platform
