#include "ShutdownFlag.h"

#include "QdbStartup.h"
#include "flg.h"
#include "platform/BoundedChild.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace hvsvc {

namespace {

std::atomic<FlagTestFunction> gTest{nullptr};

int FlagFromDatabase(const char* system, const char* flag, int mode) {
    if (flag == nullptr || *flag == '\0') return -1;
    qdbpinit();
    return flg_test(system, flag, mode);
}

}  // namespace

int ShutdownFlagTest(const char* system, const char* flag, int mode) {
    const FlagTestFunction test = gTest.load();
    return test != nullptr ? test(system, flag, mode) : FlagFromDatabase(system, flag, mode);
}

void SetShutdownFlagTest(FlagTestFunction test) { gTest.store(test); }

bool AskFlagInChild(const char* flag, int timeoutMs) {
    // The answer is a byte on a pipe, not the exit code: a question that ends
    // its process (as the database's start-up may) has not answered.
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return false;
    }
    if (child == 0) {
        ::close(answer[0]);
        const char yes = ShutdownFlagTest(nullptr, flag, 0) == 0 ? 'y' : 'n';
        (void)!::write(answer[1], &yes, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    const portlib::platform::ChildEnd end = portlib::platform::WaitWithin(child, timeoutMs);
    // Ended in time: its answer is in the pipe, or it never gave one.
    char got = 0;
    const bool present = end.how == portlib::platform::ChildEnd::kExited && ::read(answer[0], &got, 1) == 1 &&
                         got == 'y';
    ::close(answer[0]);
    return present;
}

}  // namespace hvsvc
