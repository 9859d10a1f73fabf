#include "platform/ProcessGroupStop.h"

#include "platform/PollUntil.h"
#include "platform/ProcessIdentity.h"

#include <cerrno>
#include <csignal>

namespace portlib::platform {

namespace {

// How often a stopping group is looked at.
constexpr int kLookMs = 20;

}  // namespace

bool ProcessesLeft(pid_t target) {
    if (target < 0) return GroupHasProcesses(-target);
    ProcessIdentity id;
    return target > 0 && ProcessIdentity::Of(target, &id) != ENOENT;
}

bool StopProcesses(pid_t target, const GroupStopBounds& bounds) {
    if (target == 0 || target == -1) return false;  // never this process's group, never everything
    const auto gone = [target] { return !ProcessesLeft(target); };
    if (bounds.termMs > 0) {
        // A stopped member takes SIGTERM only once it runs again, and it
        // runs again before SIGTERM is sent: a leader that ended on SIGTERM
        // while a member was still stopped would leave an orphaned group,
        // which the kernel ends by SIGHUP before any clean-up on SIGTERM.
        ::kill(target, SIGCONT);
        ::kill(target, SIGTERM);
        if (PollUntil(gone, bounds.termMs, kLookMs)) return true;
    }
    ::kill(target, SIGKILL);
    return PollUntil(gone, bounds.killMs, kLookMs);
}

}  // namespace portlib::platform
