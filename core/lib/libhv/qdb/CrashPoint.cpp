/*
 * Two test hooks driven by the environment. CrashPoint kills the process with SIGKILL at a named
 * place. PausePoint makes a marker file at a named place and waits until the test removes it.
 */
#include "CrashPoint.h"

#include "platform/PollUntil.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cfgstore {

void CrashPoint(const char* place) {
    const char* at = std::getenv("HV_CRASH_AT");
    if (at == nullptr || place == nullptr || std::strcmp(at, place) != 0) return;
    const char* once = std::getenv("HV_CRASH_FLAG");
    // A flag file that cannot be unlinked (already gone) skips the kill, so the crash happens once
    // per file the test makes.
    if (once != nullptr && *once != '\0' && ::unlink(once) != 0) return;
    ::kill(::getpid(), SIGKILL);
    ::pause();
}

void PausePoint(const char* place) {
    const char* at = std::getenv("HV_PAUSE_AT");
    const char* file = std::getenv("HV_PAUSE_FILE");
    if (at == nullptr || file == nullptr || *file == '\0' || place == nullptr || std::strcmp(at, place) != 0) return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
    // Waits up to 60000 ms for the file to vanish; the result is ignored, so the change goes on
    // either way.
    portlib::platform::PollUntil([file] { return ::access(file, F_OK) != 0; }, 60000, 5);
}

}  // namespace cfgstore
