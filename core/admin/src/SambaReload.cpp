#include "SambaReload.h"

#include "RegHV.h"
#include "platform/ProgramSpawn.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hvadmin {

namespace pf = portlib::platform;

namespace {

constexpr const char* kSmbcontrolPlaces[] = {"/usr/bin/smbcontrol", "/usr/sbin/smbcontrol",
                                             "/usr/local/samba/bin/smbcontrol", "/usr/local/bin/smbcontrol"};
constexpr std::size_t kMaxConfigPath = 4095;

// Waits for the child to end within the limit, killing it past the limit:
// its wait status, or -1 when it was killed or could not be waited for.
int WaitBounded(pid_t pid, int limitMs) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool ended = pidfd < 0;  // without a pidfd: a plain wait
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pidfd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR) break;
        ended = n > 0;
    }
    bool killed = false;
    if (!ended) {
        ::kill(pid, SIGKILL);
        killed = true;
    }
    if (pidfd >= 0) ::close(pidfd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return killed ? -1 : status;
}

}  // namespace

std::string SmbcontrolPath() {
    for (const char* place : kSmbcontrolPlaces)
        if (::access(place, X_OK) == 0) return place;
    return {};
}

std::string ReloadedConfigPath() {
    const std::string program = SmbcontrolPath();
    if (program.empty()) return {};
    if (std::string config = SambaConfigPath(); !config.empty()) return config;
    // A build of Samba's own keeps its configuration below its prefix.
    return program.rfind("/usr/local/samba/", 0) == 0 ? "/usr/local/samba/etc/smb.conf" : "/etc/samba/smb.conf";
}

std::string SambaConfigPath() {
    char buf[kMaxConfigPath + 1];
    portlib::DWORD size = sizeof buf, type = 0;
    if (portlib::RegHVGetStr("Shares", "SambaConfig", buf, &size, &type) != 0 || type != portlib::HV_REG_SZ)
        return {};
    const std::string path = buf;
    if (path.empty() || path[0] != '/') return {};
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return {};
    return path;
}

ReloadResult AskSambaToReload() {
    const std::string program = SmbcontrolPath();
    if (program.empty()) return ReloadResult::NotInstalled;
    pf::SpawnSpec spec;
    spec.program = program;
    spec.argv = {program};
    if (const std::string config = SambaConfigPath(); !config.empty()) {
        spec.argv.push_back("-s");
        spec.argv.push_back(config);
    }
    spec.argv.push_back("smbd");
    spec.argv.push_back("reload-config");
    spec.env = pf::ChangedEnvironment({});
    spec.redirects = {pf::StdRedirect::Of(pf::StdRedirect::kNull, 0), pf::StdRedirect::Of(pf::StdRedirect::kNull, 1),
                      pf::StdRedirect::Of(pf::StdRedirect::kNull, 2)};
    pid_t pid = -1;
    if (pf::SpawnChild(spec, &pid) != 0) return ReloadResult::Failed;
    const int status = WaitBounded(pid, kReloadLimitMs);
    if (status < 0 || !WIFEXITED(status)) return ReloadResult::Failed;
    return WEXITSTATUS(status) == 0 ? ReloadResult::Asked : ReloadResult::NotRunning;
}

}  // namespace hvadmin
