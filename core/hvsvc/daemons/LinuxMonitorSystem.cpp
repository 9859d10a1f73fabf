#include "LinuxMonitorSystem.h"

#include "DetachedProcess.h"
#include "HvinitConfigLine.h"
#include "ProcessList.h"
#include "ProcessOwner.h"
#include "qdberr.h"
#include "ProgramKill.h"
#include "libHVinit.h"

#include "platform/ErrnoWin32.h"
#include "platform/OwnChildren.h"
#include "platform/Win32Error.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hvsvc {

namespace {

int Win32(int err) { return portlib::platform::Win32FromErrno(err); }

// The pid a pidfd names, from its fdinfo; -1 when it is gone.
pid_t PidOf(int pidfd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidfd);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) return -1;
    char line[128];
    pid_t pid = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "Pid: %d", &pid) == 1) break;
    std::fclose(f);
    return pid;
}

}  // namespace

LinuxMonitorSystem::~LinuxMonitorSystem() { Reap(); }

void LinuxMonitorSystem::KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::int64_t LinuxMonitorSystem::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

void LinuxMonitorSystem::Sleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

void LinuxMonitorSystem::LoadRecord() {
    // This service alone writes the record: read once, then kept here. One
    // that cannot be read proves nothing (the rest of the rule still holds);
    // one that could not be read this time is read again at the next use.
    if (recordLoaded_) return;
    (void)record_.Load();
    recordLoaded_ = !record_.Unread();
}

int LinuxMonitorSystem::FindPid(const char* command) {
    const uid_t service = ::geteuid();
    const std::lock_guard<std::mutex> hold(recordMutex_);
    LoadRecord();
    // The sink changes only the reported processes, not the started ones the lookup reads.
    return hvinit::FindOwnPid(command, service, record_, [&](int pid, const hvinit::ProcessOwner& owner) {
        // Once per process, also across the service's restarts: the
        // monitor asks again at every poll and every start.
        if (!record_.FirstReport(pid)) return;
        pxm_err(3, 19115, __FILE__, __LINE__, 0, 0,
                "Process %s: pid %d of %s (%s) has the program's name but is not this service's (%s, %s) - "
                "HV-init does not monitor it and starts its own.\n",
                command, pid, hvinit::UserName(owner.euid).c_str(),
                owner.exe.empty() ? "program unknown" : owner.exe.c_str(), hvinit::UserName(service).c_str(),
                hvinit::ProgramFile(command).c_str());
    });
}

int LinuxMonitorSystem::Open(int pid, const char* command, int* error) {
    *error = 0;
    if (pid <= 0) {
        *error = portlib::platform::HV_ERROR_INVALID_PARAMETER;
        return -1;
    }
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        *error = Win32(errno);
        return -1;
    }
    if (command != nullptr) {
        // After the pidfd, the check is about that one process, by the
        // rule that found it.
        bool own = false;
        {
            const std::lock_guard<std::mutex> hold(recordMutex_);
            LoadRecord();
            own = hvinit::IsOwnProcess(pid, command, ::geteuid(), record_);
        }
        if (!own) {
            ::close(static_cast<int>(fd));
            *error = portlib::platform::HV_ERROR_INVALID_PARAMETER;
            return -1;
        }
    }
    return static_cast<int>(fd);
}

int LinuxMonitorSystem::Start(const std::vector<std::string>& argv, const ProcessLog& log, int* pid, int* handle) {
    DetachedSpec spec;
    spec.argv = argv;
    int logFd = -1;
    if (!log.path.empty()) {
        if (!log.append && ::rename(log.path.c_str(), (log.path + ".1").c_str()) != 0 && errno != ENOENT)
            std::printf("Unable to keep log file %s as %s.1 - error %d\n", log.path.c_str(), log.path.c_str(),
                        Win32(errno));
        logFd = ::open(log.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (log.append ? O_APPEND : O_TRUNC), 0660);
        if (logFd < 0) std::printf("Unable to create log file %s - error %d\n", log.path.c_str(), Win32(errno));
    }
    spec.outputFd = logFd;
    pid_t child = -1;
    // Held before its exec until it is recorded as this service's: a service
    // that dies in between leaves no copy running that it does not know of.
    portlib::platform::HeldChild held;
    const int err = DetachedProcess::StartHeldChild(spec, &held, &child);
    if (logFd >= 0) ::close(logFd);
    if (err != 0) return Win32(err);
    children_.insert(child);
    // The pidfd right after the start: the child cannot have been reaped, so
    // the pid is still this child's even when it has ended already.
    const long fd = ::syscall(SYS_pidfd_open, child, 0);
    if (fd < 0) {
        const int e = Win32(errno);
        ::kill(child, SIGKILL);
        ReapPid(child);
        return e;
    }
    *pid = child;
    *handle = static_cast<int>(fd);
    // The service's own from now on, whatever it runs or becomes: the next
    // start of the service adopts it by this record.
    const std::lock_guard<std::mutex> hold(recordMutex_);
    LoadRecord();
    if (const int rc = record_.AddStarted(child, argv[0]); rc != 0)
        pxm_err(4, 19116, __FILE__, __LINE__, 0, 0,
                "Process %s (pid=%d) started, but it could not be recorded in %s (errno %d) - the next start of "
                "the service does not know it for its own.\n",
                argv[0].c_str(), static_cast<int>(child), hvinit::ProcessRecord::DefaultPath().c_str(), rc);
    // One that is gone already is found dead at the next poll.
    (void)held.Release();
    return 0;
}

int LinuxMonitorSystem::Run(const std::vector<std::string>& argv) {
    DetachedSpec spec;
    spec.argv = argv;
    const int err = DetachedProcess::Start(spec);
    return err == 0 ? 0 : Win32(err);
}

bool LinuxMonitorSystem::Alive(int handle) {
    if (handle <= 1) return false;
    pollfd p = {handle, POLLIN, 0};
    const int n = ::poll(&p, 1, 0);
    if (n == 0) return true;
    ReapPid(PidOf(handle));
    return false;
}

bool LinuxMonitorSystem::RunsReplacedProgram(int handle, const char* command) {
    const pid_t pid = PidOf(handle);
    if (pid <= 0 || command == nullptr) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char image[PATH_MAX + 16];
    const ssize_t n = ::readlink(link, image, sizeof image - 1);
    if (n <= 0) return false;
    image[n] = '\0';
    // The program's file as it is now; none (not installed any more): not
    // replaced. A process of an interpreter (a script) names another file.
    const std::string program = HvinitConfigLine::ProgramPart(command);
    char real[PATH_MAX];
    if (::realpath(program.c_str(), real) == nullptr) return false;
    return std::string(image) == std::string(real) + " (deleted)";
}

int LinuxMonitorSystem::Kill(int handle) {
    if (handle <= 1) return 6;
    if (::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) != 0) return Win32(errno);
    // Wait for the end, so that a start right after this does not find the
    // dying process still running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKillWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd p = {handle, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (n > 0 || left.count() <= 0) break;
        if (n < 0 && errno != EINTR) break;
    }
    ReapPid(PidOf(handle));
    return 0;
}

void LinuxMonitorSystem::Close(int handle) {
    if (handle > 2) ::close(handle);
}

void LinuxMonitorSystem::ReapPid(pid_t pid) {
    if (pid <= 0 || children_.count(pid) == 0) return;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
        children_.erase(pid);
        portlib::platform::ForgetOwnChild(pid);
    }
}

void LinuxMonitorSystem::Reap() {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD)) {
            portlib::platform::ForgetOwnChild(*it);
            it = children_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace hvsvc
