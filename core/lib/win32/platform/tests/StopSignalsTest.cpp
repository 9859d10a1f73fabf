// The stop signals: the three, less one the process was started to ignore
// (a blocked signal is queued even while ignored, so a watch of it would
// stop a program run under nohup on SIGHUP).
#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child: the set with `ignored` set to SIG_IGN first, as a bit mask of
// SIGINT (1), SIGTERM (2) and SIGHUP (4).
int SetInChild(int ignored) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignored != 0) ::signal(ignored, SIG_IGN);
        const sigset_t set = portlib::platform::StopSignalSet();
        ::_exit((sigismember(&set, SIGINT) ? 1 : 0) | (sigismember(&set, SIGTERM) ? 2 : 0) |
                (sigismember(&set, SIGHUP) ? 4 : 0));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopSignals, TheThreeLessOneTheProcessIgnores) {
    EXPECT_EQ(SetInChild(0), 7);
    EXPECT_EQ(SetInChild(SIGHUP), 3);
    EXPECT_EQ(SetInChild(SIGTERM), 5);
}

}  // namespace
