#include "SpawnedChild.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace panelaid {

namespace pf = portlib::platform;

SpawnedChild::~SpawnedChild() {
    if (outFd_ >= 0) ::close(outFd_);
}

int SpawnedChild::Start(const SpawnSpec& spec, OutputLines* output) {
    if (spec.argv.empty()) return EINVAL;
    output_ = output;
    int pipeFds[2] = {-1, -1};
    if (spec.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;

    pf::SpawnSpec run;
    run.program = spec.argv[0];
    run.argv = spec.argv;
    std::vector<std::pair<std::string, const char*>> changes;
    for (const auto& [name, value] : spec.extraEnv)
        if (!name.empty() && name.find('=') == std::string::npos) changes.emplace_back(name, value.c_str());
    run.env = pf::ChangedEnvironment(changes);
    run.redirects.push_back(pf::StdRedirect::Of(pf::StdRedirect::kNull, 0));
    pf::StdRedirect out = pf::StdRedirect::Of(spec.captureOutput ? pf::StdRedirect::kDup : pf::StdRedirect::kNull, 1);
    out.source = pipeFds[1];
    run.redirects.push_back(out);
    if (spec.quiet) run.redirects.push_back(pf::StdRedirect::Of(pf::StdRedirect::kNull, 2));
    // A group of its own lets the time limit end what the child started too.
    run.newGroup = spec.timeLimitMs > 0;

    const int rc = child_.Start(run, spec.timeLimitMs > 0 ? static_cast<int>(spec.timeLimitMs) : pf::kNoBound);
    if (spec.captureOutput) ::close(pipeFds[1]);
    if (rc != 0) {
        if (spec.captureOutput) ::close(pipeFds[0]);
        return rc;
    }
    outFd_ = spec.captureOutput ? pipeFds[0] : -1;
    if (outFd_ >= 0) ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    return 0;
}

std::vector<int> SpawnedChild::WatchedFds() const {
    std::vector<int> fds = child_.Fds();
    if (outFd_ >= 0) fds.insert(fds.begin(), outFd_);
    return fds;
}

void SpawnedChild::Drain(bool toEnd) {
    if (outFd_ < 0) return;
    char buf[65536];
    // A child that writes without pause gives the waiting loop its turn
    // after a few reads.
    for (int reads = 0;; ++reads) {
        if (!toEnd && reads == 16) return;
        const ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n > 0) {
            if (output_ != nullptr) output_->Append(buf, static_cast<std::size_t>(n));
            if (!toEnd && n < static_cast<ssize_t>(sizeof buf)) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The end, an error, or (after the child's end) nothing more that
        // is ready: a descendant that keeps the pipe open does not hold us.
        if (n < 0 && errno == EAGAIN && !child_.Ended()) return;
        ::close(outFd_);
        outFd_ = -1;
        if (output_ != nullptr) output_->Finish();
        return;
    }
}

void SpawnedChild::OnReadable(int fd) {
    if (fd == outFd_) {
        Drain(false);
    } else if (child_.Check()) {
        Drain(true);
    }
}

bool SpawnedChild::Done() const { return child_.Pid() <= 0 || (child_.Ended() && outFd_ < 0); }

}  // namespace panelaid
