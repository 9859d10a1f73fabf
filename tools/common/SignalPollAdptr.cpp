/*
 * Watch blocks the given signals in the calling thread and opens a nonblocking signalfd for them,
 * which the world's poll loop watches through PopulatePollInfo. When it turns readable,
 * ProcessRevents drains every queued signal through TakePending, keeps the last one, and clears
 * the current world's run flag so the loop ends after this turn.
 */
#include "SignalPollAdptr.h"

#include <cerrno>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

#include "BaseWorld.h"
#include "ClassDefine.h"

MXR_LOCAL_CLASS_DEFINE(SignalPollAdptr);

SignalPollAdptr::SignalPollAdptr() : Fd(-1), LastSignal(0) { MXR_METHOD_FRAME("SignalPollAdptr", 0); }

SignalPollAdptr::~SignalPollAdptr() {
    MXR_METHOD_FRAME("~SignalPollAdptr", 0);
    if (Fd != -1) ::close(Fd);
}

TypedPtr<SignalPollAdptr> SignalPollAdptr::Watch(std::initializer_list<int> signals, int* err) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) sigaddset(&set, sig);
    return Watch(set, err);
}

TypedPtr<SignalPollAdptr> SignalPollAdptr::Watch(const sigset_t& set, int* err) {
    MXR_FRAME("SignalPollAdptr", "Watch", 2, "SignalPollAdptr.c");
    // The signals are blocked first; one left unblocked gets its default action instead of
    // queueing for the signalfd.
    if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
        if (err != nullptr) *err = rc;
        return TypedPtr<SignalPollAdptr>();
    }
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd == -1) {
        if (err != nullptr) *err = errno;
        return TypedPtr<SignalPollAdptr>();
    }
    TypedPtr<SignalPollAdptr> adptr(new SignalPollAdptr());
    adptr->Fd = fd;
    if (err != nullptr) *err = 0;
    return adptr;
}

int SignalPollAdptr::GetLastSignal() const {
    MXR_METHOD_FRAME("GetLastSignal", 0);
    return LastSignal;
}

void SignalPollAdptr::PopulatePollInfo(hv::pollfd* p) {
    MXR_METHOD_FRAME("PopulatePollInfo", 1);
    p->fd = Fd;
    p->events = POLLIN;
    p->revents = 0;
}

int SignalPollAdptr::TakePending() {
    MXR_METHOD_FRAME("TakePending", 0);
    int taken = 0;
    signalfd_siginfo info;
    // The descriptor is nonblocking, so the loop stops once read comes back short or fails with
    // nothing left; taken ends as the number of the last signal read.
    while (Fd != -1 && ::read(Fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        taken = LastSignal = static_cast<int>(info.ssi_signo);
    return taken;
}

BasePollAdptr::enWork SignalPollAdptr::ProcessRevents(hv::pollfd* p) {
    MXR_METHOD_FRAME("ProcessRevents", 1);
    if ((p->revents & POLLIN) == 0) return NOWORK;
    // With nothing read, the run flag stays as it is.
    if (TakePending() == 0) return NOWORK;
    if (BaseWorld* world = BaseWorld::GetWorldPtr()) world->SetRunFlag(0);
    return DIDWORK;
}

int SignalPollAdptr::TellsInterestChanges() const {
    MXR_METHOD_FRAME("TellsInterestChanges", 0);
    return 1;
}
