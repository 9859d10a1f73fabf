// A client with a second thread, stopped by SIGTERM, SIGINT or SIGHUP while
// its first thread holds the database lock between two creations: the stop
// signals' thread takes the signal, waits for the change to end, and only
// then ends the process (by the signal, as before). Both creations are
// there and the lock comes back free, not abandoned.
#include "AutoQdbLock.h"
#include "CrashPoint.h"
#include "OneSystemFixture.h"
#include "PausedChange.h"
#include "ChildReport.h"
#include "StopSignalThread.h"
#include "flg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using cfgstore::StopSignalThread;

class StopSignalThreadTest : public qdbfixture::OneSystemTest {
protected:
    // The client: the stop thread first, a second thread that never ends,
    // then "first<n>" and "second<n>" made under one hold of the lock, with
    // the pause place between them. It never ends by itself.
    pid_t StartTwoThreadedClient(const std::string& errPath, int n) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(err, 2);
        if (StopSignalThread::Start("client", StopSignalThread::kEndBySignal) != 0) ::_exit(120);
        qdbfixture::StartClient();
        std::thread([] {
            for (;;) ::pause();
        }).detach();
        {
            AUTO_QDB_LOCK(lk);
            if (lk.lock(-1) != 0) ::_exit(121);
            flg_create(nullptr, ("first" + std::to_string(n)).c_str());
            cfgstore::PausePoint("two-creations");
            flg_create(nullptr, ("second" + std::to_string(n)).c_str());
        }
        for (;;) ::pause();
    }
};

TEST_F(StopSignalThreadTest, AStopSignalWaitsForTheChangeInProgressThenEndsTheClientByTheSignal) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string errPath = sys_.Path() + "/client" + std::to_string(sig) + ".err";
        pid_t pid = -1;
        {
            stoptest::PausedChange pause(sys_.Path(), "two-creations");
            pid = StartTwoThreadedClient(errPath, sig);
            stoptest::PausedChange::ClearEnv();
            ASSERT_TRUE(pause.Reached()) << cfgtest::ReadFile(errPath);
            ASSERT_EQ(::kill(pid, sig), 0);
            // Taken by the stop thread, which waits behind the change.
            const std::string line = "client: stopping on signal " + std::to_string(sig) + "\n";
            EXPECT_TRUE(qdbfixture::Eventually(
                [&] { return cfgtest::ReadFile(errPath).find(line) != std::string::npos; }, 20000))
                << cfgtest::ReadFile(errPath);
        }  // the change goes on
        int status = 0;
        ASSERT_TRUE(qdbfixture::Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << cfgtest::ReadFile(errPath);
        // The next holder finds the lock free (an abandoned one is reported)
        // and both creations made.
        const cfgtest::ChildResult next = cfgtest::RunChild([sig] {
            qdbfixture::StartClient();
            AUTO_QDB_LOCK(lk);
            if (lk.lock(-1) != 0) return 1;
            cfgtest::Note(Result(flg_test(nullptr, ("first" + std::to_string(sig)).c_str(), 0)) + " " +
                          Result(flg_test(nullptr, ("second" + std::to_string(sig)).c_str(), 0)));
            return 0;
        });
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(next.note, "0/0 0/0");
        EXPECT_EQ(next.err.find("abandoned"), std::string::npos) << next.err;
        for (const cfgtest::EventLine& e : next.events) EXPECT_EQ(e.text.find("abandoned"), std::string::npos) << e.text;
    }
}

}  // namespace
