/*
 * Tells whether a pid runs a command's program, and kills it only if so. Each check loads the
 * service's process record and uid again, then asks IsOwnProcess. The kill pins the pid with a
 * pidfd before checking.
 */
#include "ProgramKill.h"

#include "ProcessOwner.h"
#include "libHVinit.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

int pid_runs_program(int pid, const char* command) {
    const hvinit::ProcessRecord record = hvinit::ProcessRecord::Loaded();
    return hvinit::IsOwnProcess(pid, command, hvinit::ProcessRecord::ServiceUid(), record) ? 1 : 0;
}

int kill_program_pid(int pid, const char* command) {
    // Pids 1 and below, and a null command, return 0 without any check.
    if (pid <= 1 || command == nullptr) return 0;
    const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    // No pidfd, for example because the process is gone, means 0 and no signal.
    if (pidfd < 0) return 0;
    // From the pidfd on, the check and the signal are about one process.
    const bool sent = pid_runs_program(pid, command) == 1 &&
                      ::syscall(SYS_pidfd_send_signal, static_cast<int>(pidfd), SIGKILL, nullptr, 0) == 0;
    ::close(static_cast<int>(pidfd));
    return sent ? 1 : 0;
}
