// The daemon stand-in (qdb) and the manager's host (mxrcfgstore) stopped by
// SIGTERM, SIGINT or SIGHUP in the middle of a change held at a pause place:
// each finishes the change, ends with exit code 0 and leaves the lock free.
// And the manager's host stopped while another process holds the lock: its
// database thread gives up the wait, the stop ends within its bound, and the
// other process keeps the lock it holds. The same for the daemon, and for
// the start-up's waits of both.
#include "AutoQdbLock.h"
#include "HierarchyFixture.h"
#include "LockHolder.h"
#include "PausedChange.h"
#include "QdbShmLayout.h"
#include "platform/SharedSegment.h"
#include "qdbmes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using portlib::platform::NamedMutex;
using portlib::platform::SharedSegment;
using stoptest::Fork;
using stoptest::LockHolder;
using stoptest::LockState;
using stoptest::PausedChange;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The stop of mxrcfgstore while another process holds the lock ends within
// this (its usage text says so).
constexpr int kManagerStopBoundMs = 5000;

std::string StopLine(const char* program, int sig) {
    return std::string(program) + ": stopping on signal " + std::to_string(sig);
}

void Reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

class StopSignalProgramsTest : public hierarchytest::HierarchyTest {};

TEST_F(StopSignalProgramsTest, TheDaemonStoppedInAChangeFinishesItAndLeavesTheLockFree) {
    for (const int sig : kStopSignals) {
        SCOPED_TRACE(sig);
        const std::string tag = "s" + std::to_string(sig);
        Stop(daemon_);
        {
            // The manager keeps the segment and the lock while the daemon
            // is away; the handle here keeps the lock's state to be read.
            NamedMutex lock;
            ASSERT_EQ(lock.Open("HVNT-sem"), 0);
            PausedChange pause(sys_.Path(), "instance-create");
            daemon_ = StartDaemon();
            PausedChange::ClearEnv();
            ASSERT_TRUE(WaitForLine(daemon_, "qdb: serving")) << Err(daemon_);
            // A create sent to the daemon: made by it, on its request thread.
            const pid_t requester = Fork([&tag] {
                qdbfixture::StartClient();
                return qdbsendremote(nullptr, "NODE1", 'E', 'a', "%s\x01%s\x01%c\x01%s\x01%s\x01%s", tag.c_str(),
                                     ("id-" + tag).c_str(), 'I', "app1", "typ1", "") == 0
                           ? 0
                           : 1;
            });
            ASSERT_TRUE(pause.Reached()) << Err(daemon_);
            ASSERT_EQ(::kill(daemon_, sig), 0);
            EXPECT_TRUE(qdbfixture::Eventually(
                [&] { return Err(daemon_).find(StopLine("qdb", sig)) != std::string::npos; }, 20000))
                << Err(daemon_);
            pause.Release();
            EXPECT_EQ(Ended(daemon_), 0) << Err(daemon_);
            EXPECT_EQ(LockState(lock), "free");
            Reap(requester);
        }
        // The next daemon takes the same segment: the instance is whole.
        daemon_ = StartDaemon();
        ASSERT_TRUE(WaitForLine(daemon_, "qdb: serving")) << Err(daemon_);
        EXPECT_EQ(Client([&tag] {
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            hvresource* r = hvresource::findres(ShmMgr::findDbMgr(nullptr, 0), tag.c_str(), nullptr);
            if (r == nullptr) return std::string("absent");
            return std::string(r->id()) + " " + r->app() + " " + r->typ();
        }),
                  "id-" + tag + " app1 typ1");
    }
}

TEST_F(StopSignalProgramsTest, TheManagerHostStoppedInAChangeFinishesItAndLeavesTheLockFree) {
    for (const int sig : kStopSignals) {
        SCOPED_TRACE(sig);
        Stop(manager_);
        Stop(daemon_);
        daemon_ = StartDaemon();
        PausedChange pause(sys_.Path(), "manager-available");
        manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
        PausedChange::ClearEnv();
        ASSERT_TRUE(pause.Reached()) << Err(manager_) << Err(daemon_);
        // Held here: both outlive the programs.
        NamedMutex lock;
        ASSERT_EQ(lock.Open("HVNT-sem"), 0);
        SharedSegment seg;
        ASSERT_EQ(seg.Attach("HVNT-shm"), 0);
        const auto* header = reinterpret_cast<const qdbshm::SegHeader*>(seg.Base());
        ASSERT_EQ(header->shgp.mgrAvailable, 0);
        ASSERT_EQ(::kill(manager_, sig), 0);
        ASSERT_TRUE(WaitForLine(manager_, StopLine("mxrcfgstore", sig))) << Out(manager_) << Err(manager_);
        pause.Release();
        EXPECT_EQ(Ended(manager_), 0) << Err(manager_);
        EXPECT_EQ(header->shgp.mgrAvailable, 1);
        EXPECT_EQ(LockState(lock), "free");
    }
}

TEST_F(StopSignalProgramsTest, TheManagerHostStopsWithinItsBoundWhileAnotherProcessHoldsTheLock) {
    Stop(manager_);
    Stop(daemon_);
    daemon_ = StartDaemon();
    ASSERT_TRUE(Available());
    PausedChange pause(sys_.Path(), "manager-available-wait");
    manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
    PausedChange::ClearEnv();
    ASSERT_TRUE(pause.Reached()) << Err(manager_);

    LockHolder holder;
    ASSERT_TRUE(holder.Holds());
    NamedMutex lock;
    ASSERT_EQ(lock.Open("HVNT-sem"), 0);

    // The manager's database thread goes to wait for the lock; the stop
    // comes while it waits (or before it begins: the same stop).
    pause.Release();
    ASSERT_EQ(::kill(manager_, SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(qdbfixture::Eventually([&] { return ::waitpid(manager_, &status, WNOHANG) == manager_; },
                                       kManagerStopBoundMs))
        << Out(manager_) << Err(manager_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    daemons_.erase(std::remove(daemons_.begin(), daemons_.end(), manager_), daemons_.end());

    // The holder still has it, whole, and gives it back itself.
    EXPECT_EQ(::kill(holder.Pid(), 0), 0);
    EXPECT_EQ(LockState(lock), "held");
    EXPECT_EQ(holder.LetGo(), 0);
    EXPECT_EQ(LockState(lock), "free");
}

// The start-up's waits give way to a stop: the daemon that waits for its
// manager, the manager's host that waits for the daemon. INITTIMEOUT is far
// beyond the test's patience, so only the stop can end them in time.
class StartupStopTest : public StopSignalProgramsTest {
protected:
    void SetUp() override {
        StopSignalProgramsTest::SetUp();
        Stop(manager_);
        Stop(daemon_);
        Tunables("INITTIMEOUT=300\n");
    }
    // True once pid has its stop signals blocked (it takes them itself from
    // now on, not by their default action).
    static bool BlocksStops(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (1ull << (SIGTERM - 1))) != 0;
        }
        return false;
    }
};

TEST_F(StartupStopTest, TheDaemonWaitingForItsManagerStopsAtOnce) {
    daemon_ = StartDaemon();
    // Available, and from then on waiting for a manager that never comes.
    ASSERT_TRUE(Available(false)) << Err(daemon_);
    ASSERT_EQ(::kill(daemon_, SIGTERM), 0);
    EXPECT_EQ(Ended(daemon_), 0) << Err(daemon_);
    EXPECT_NE(Err(daemon_).find(StopLine("qdb", SIGTERM)), std::string::npos) << Err(daemon_);
}

TEST_F(StartupStopTest, TheManagerHostWaitingForTheDaemonStopsAtOnce) {
    // No daemon: the manager's host waits for its event to appear.
    manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
    ASSERT_TRUE(qdbfixture::Eventually([&] { return BlocksStops(manager_); }, 20000)) << Err(manager_);
    ASSERT_EQ(::kill(manager_, SIGTERM), 0);
    EXPECT_EQ(Ended(manager_), 0) << Out(manager_) << Err(manager_);
    EXPECT_NE(Out(manager_).find(StopLine("mxrcfgstore", SIGTERM)), std::string::npos) << Out(manager_);
    EXPECT_EQ(Out(manager_).find("listening"), std::string::npos) << Out(manager_);
}

// The daemon stopped while another process holds the lock: it waits for
// that change only so long (scaled down here), says so in the event log and
// ends; the holder keeps its lock.
TEST_F(StopSignalProgramsTest, TheDaemonStopsWithinItsBoundWhileAnotherProcessHoldsTheLock) {
    Stop(daemon_);
    ::setenv("HV_TEST_TIME_SCALE", "0.2", 1);
    daemon_ = StartDaemon();
    ::unsetenv("HV_TEST_TIME_SCALE");
    ASSERT_TRUE(WaitForLine(daemon_, "qdb: serving")) << Err(daemon_);

    LockHolder holder;
    ASSERT_TRUE(holder.Holds());
    NamedMutex lock;
    ASSERT_EQ(lock.Open("HVNT-sem"), 0);

    ASSERT_EQ(::kill(daemon_, SIGTERM), 0);
    EXPECT_EQ(Ended(daemon_), 0) << Err(daemon_);
    const std::string events = cfgtest::ReadFile(sys_.Path() + "/log/eventlog");
    EXPECT_NE(events.find("qdb: stopping on signal 15 without the database lock"), std::string::npos) << events;
    EXPECT_EQ(LockState(lock), "held");
    EXPECT_EQ(holder.LetGo(), 0);
    EXPECT_EQ(LockState(lock), "free");
}

}  // namespace
