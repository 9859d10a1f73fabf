// A client of the database in a child process that holds the database lock
// from Holds() until LetGo(): another process's change that never ends, for
// the tests of what waits for the lock and for how long.
#pragma once

#include "AutoQdbLock.h"
#include "ChildReport.h"
#include "QdbDaemonFixture.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stoptest {

// A child with its output dropped.
template <typename Body>
pid_t Fork(Body body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::_exit(body());
}

class LockHolder {
public:
    LockHolder() {
        if (::pipe2(up_, O_CLOEXEC) != 0 || ::pipe2(down_, O_CLOEXEC) != 0) return;
        pid_ = Fork([this] {
            ::close(up_[0]);
            ::close(down_[1]);
            qdbfixture::StartClient();
            AUTO_QDB_LOCK(lk);
            if (lk.lock(-1) != 0) return 1;
            char c = 'h';
            if (::write(up_[1], &c, 1) != 1) return 2;
            (void)!::read(down_[0], &c, 1);  // until the test lets go
            return 0;
        });
        ::close(up_[1]);
        ::close(down_[0]);
    }
    ~LockHolder() {
        if (pid_ > 0) LetGo();
        ::close(up_[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True once the child holds the lock.
    bool Holds() {
        char got = 0;
        return pid_ > 0 && ::read(up_[0], &got, 1) == 1;
    }
    pid_t Pid() const { return pid_; }
    // Lets the lock go: the child's exit code (-1 when it did not end in 20 s).
    int LetGo() {
        ::close(down_[1]);
        int status = 0;
        const bool ended = cfgtest::ReapOrKill(pid_, &status, 20000);
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int up_[2] = {-1, -1};
    int down_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace stoptest
