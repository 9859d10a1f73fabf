#include "platform/BoundedChild.h"

#include "platform/OwnChildren.h"
#include "platform/PollUntil.h"
#include "platform/ProcessGroupStop.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portlib::platform {

namespace {

// How often a child is looked at when no pidfd tells its end.
constexpr std::int64_t kLookStepMs = 10;

timespec MsToTimespec(std::int64_t ms) {
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return ts;
}

}  // namespace

int ChildEnd::ShellCode() const {
    switch (how) {
    case kExited: return code;
    case kSignalled: return 128 + code;
    case kKilledPastBound: return 128 + SIGKILL;
    default: return -1;
    }
}

BoundedChild::~BoundedChild() {
    if (pid_ > 0 && !ended_) Wait();
    Release();
}

int BoundedChild::Start(const SpawnSpec& spec, int limitMs) {
    if (pid_ > 0 || ended_) return EBUSY;
    pid_t pid = -1;
    int err = SpawnChild(spec, &pid);
    if (err == 0) err = Follow(pid, limitMs);
    if (err != 0) {
        end_ = {ChildEnd::kNotStarted, err};
        ended_ = true;
    }
    return err;
}

int BoundedChild::Watch(pid_t pid, int limitMs) {
    if (pid_ > 0 || ended_) return EBUSY;
    if (pid <= 0) return EINVAL;
    return Follow(pid, limitMs);
}

int BoundedChild::Follow(pid_t pid, int limitMs) {
    pid_ = pid;
    if (limitMs >= 0) deadlineMs_ = MonotonicNowMs() + limitMs;
    // The child is not reaped yet, so the pidfd is surely its own.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0 && deadlineMs_ < 0) return 0;
    const int err = ArmTimer();
    if (err != 0) {
        // Without the timer the bound cannot be kept: the child goes now.
        Kill();
        Reap(0);
        end_ = {ChildEnd::kLost, err};
    }
    return err;
}

int BoundedChild::ArmTimer() {
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timerFd_ < 0) return errno;
    itimerspec when {};
    int flags = 0;
    if (pidfd_ >= 0) {
        // The pidfd tells the end: the timer rings once, at the bound.
        when.it_value = MsToTimespec(deadlineMs_);
        flags = TFD_TIMER_ABSTIME;
    } else {
        when.it_value = when.it_interval = MsToTimespec(kLookStepMs);
    }
    return ::timerfd_settime(timerFd_, flags, &when, nullptr) == 0 ? 0 : errno;
}

std::vector<int> BoundedChild::Fds() const {
    std::vector<int> fds;
    if (ended_) return fds;
    if (pidfd_ >= 0) fds.push_back(pidfd_);
    if (timerFd_ >= 0) fds.push_back(timerFd_);
    return fds;
}

bool BoundedChild::Check() {
    if (ended_) return true;
    if (pid_ <= 0) return false;
    if (timerFd_ >= 0) {
        std::uint64_t rings = 0;
        (void)!::read(timerFd_, &rings, sizeof rings);
    }
    if (Reap(WNOHANG)) return true;
    if (!killed_ && deadlineMs_ >= 0 && MonotonicNowMs() >= deadlineMs_) {
        Kill();
        // From here the pidfd alone tells the end.
        if (pidfd_ >= 0 && timerFd_ >= 0) {
            ::close(timerFd_);
            timerFd_ = -1;
        }
    }
    return false;
}

bool BoundedChild::Reap(int options) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r > 0 || errno == ECHILD) ForgetOwnChild(pid_);
    if (r < 0) end_ = {ChildEnd::kLost, errno};
    else if (killed_) end_ = {ChildEnd::kKilledPastBound, SIGKILL};
    else if (WIFEXITED(status)) end_ = {ChildEnd::kExited, WEXITSTATUS(status)};
    else end_ = {ChildEnd::kSignalled, WTERMSIG(status)};
    ended_ = true;
    Release();
    return true;
}

const ChildEnd& BoundedChild::Wait() {
    // With neither a bound nor a pidfd, a plain wait has nothing to miss.
    if (!ended_ && pid_ > 0 && deadlineMs_ < 0 && pidfd_ < 0) Reap(0);
    while (!Check()) {
        std::vector<pollfd> polls;
        for (int fd : Fds()) polls.push_back({fd, POLLIN, 0});
        // A poll that cannot be made (no memory) leaves the looks to the clock.
        if (polls.empty() || (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR))
            ::usleep(static_cast<useconds_t>(kLookStepMs * 1000));
    }
    return end_;
}

void BoundedChild::Leave() {
    Release();
    pid_ = -1;
}

void BoundedChild::Kill() {
    killed_ = true;
    // Not reaped yet: the pid, and the group it leads, are still the child's.
    // Past its bound it gets no grace: SIGKILL at once, reaped by the caller.
    StopProcesses(::getpgid(pid_) == pid_ ? -pid_ : pid_, GroupStopBounds{});
}

void BoundedChild::Release() {
    if (pidfd_ >= 0) ::close(pidfd_);
    if (timerFd_ >= 0) ::close(timerFd_);
    pidfd_ = timerFd_ = -1;
}

ChildEnd RunWithin(const SpawnSpec& spec, int limitMs) {
    BoundedChild child;
    if (child.Start(spec, limitMs) != 0) return child.End();
    return child.Wait();
}

ChildEnd WaitWithin(pid_t pid, int limitMs) {
    BoundedChild child;
    if (const int err = child.Watch(pid, limitMs); err != 0) return {ChildEnd::kLost, err};
    return child.Wait();
}

}  // namespace portlib::platform
