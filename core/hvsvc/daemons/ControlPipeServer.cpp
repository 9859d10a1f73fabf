/*
 * Runs service control on one thread. Open creates the listening pipe, a nonblocking signalfd for
 * the stop signal set, and an eventfd whose only job is to wake that thread. Start stores the
 * handler and launches Serve, which polls all three descriptors. Each accepted client sends one
 * control word, which goes to the handler and is answered with the handler's 32-bit result; each
 * queued stop signal calls the handler with kControlStop. Close wakes Serve through the eventfd,
 * joins the thread, then releases the descriptors, so Open must come before Start.
 */
#include "ControlPipeServer.h"

#include "PipeChannel.h"
#include "PipeServer.h"
#include "ServiceCodes.h"

#include "platform/NamedPipeMode.h"
#include "platform/StopSignals.h"
#include "platform/Win32Error.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace hvsvc {

namespace pp = portlib::platform;

ControlPipeServer::~ControlPipeServer() { Close(); }

int ControlPipeServer::Open() {
    const int rc = listener_.Create(kControlPipeName, PipeServer::Options(0));
    if (rc != 0) return rc;
    const sigset_t set = pp::StopSignalSet();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        const int err = errno;
        // Close also releases the pipe that was already created and whichever descriptor did open,
        // so a failed Open holds nothing.
        Close();
        return err == EMFILE || err == ENFILE ? pp::HV_ERROR_TOO_MANY_OPEN_FILES : pp::HV_ERROR_GEN_FAILURE;
    }
    return 0;
}

void ControlPipeServer::Start(Handler handler) {
    handler_ = std::move(handler);
    thread_ = std::thread([this] { Serve(); });
}

void ControlPipeServer::Close() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    listener_.Close();
    if (signalFd_ >= 0) ::close(signalFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    signalFd_ = wakeFd_ = -1;
}

void ControlPipeServer::ServeClient(int fd) {
    std::uint32_t control = 0;
    // A client gets one control; one that says nothing, or something else, is dropped.
    if (PipeChannel::ReadWord(fd, &control, wakeFd_) != 0 || ControlName(control) == nullptr) return;
    unsigned char reply[4];
    PipeChannel::PutWord(reply, handler_(control));
    (void)PipeChannel::Write(fd, reply, sizeof reply);
}

void ControlPipeServer::Serve() {
    for (;;) {
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
        const int n = ::poll(fds, 3, -1);
        if (n < 0 && errno == EINTR) continue;
        // A wake from Close, or any poll error other than EINTR, ends the thread. The wake
        // descriptor is checked first, so a shutdown wins over pending signals and clients.
        if (n < 0 || (fds[0].revents & POLLIN)) return;
        // The signalfd is nonblocking, so the read loop drains every queued signal and stops when
        // a read comes back short or fails; each signal becomes one STOP.
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info {};
            while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) handler_(kControlStop);
        }
        if (fds[2].revents & POLLIN) {
            int fd = -1;
            // The accept does not wait: if the client left between poll and accept, nothing is
            // served and the loop polls again.
            if (listener_.Accept(&fd, pp::kPipeNoWait) == 0) {
                ServeClient(fd);
                pp::PipeClose(fd);
            }
        }
    }
}

}  // namespace hvsvc
