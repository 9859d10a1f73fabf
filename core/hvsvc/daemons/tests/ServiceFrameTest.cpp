// The service program as a child, driven by hvsvcctl through its control pipe.
#include "ServiceTestSupport.h"

#include "HvinitEventLog.h"
#include "PreserveClient.h"
#include "ServiceCodes.h"
#include "ServiceControlClient.h"
#include "libHVinit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using namespace hvsvctest;
using hvsvc::ServiceControlClient;

// The datagrams the service sends to systemd, on a socket the test binds.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(fd_);
    }
    // Everything received so far, one datagram after the other.
    std::string Drain() {
        char buf[512];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) text_.append(buf, static_cast<std::size_t>(n));
        return text_;
    }

private:
    int fd_ = -1;
    std::string text_;
};

class ServiceFrameTest : public ::testing::Test {
protected:
    // hvsvc in service mode as a child of the test, up to RUNNING.
    Child StartService() {
        Child c = Spawn({HV_HVSVC_BIN});
        EXPECT_TRUE(WaitUntil([] {
            std::uint32_t state = 0;
            return ServiceControlClient::Send(hvsvc::kControlInterrogate, &state, nullptr) == 0 &&
                   state == hvsvc::kStateRunning;
        }));
        return c;
    }

    // A systemctl of the test's on a PATH of its own ("PATH=..."): it
    // records each call in Calls() and runs the shell case branches `cases`
    // on its verb ($1); any other verb exits 0.
    std::string FakeSystemctl(const std::string& cases) {
        const std::string fakeBin = inst_.Sys() + "/fakebin";
        std::filesystem::create_directories(fakeBin);
        const std::string systemctl = fakeBin + "/systemctl";
        std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> '" << CallsFile() << "'\ncase $1 in\n"
                                 << cases << "\nesac\nexit 0\n";
        std::filesystem::permissions(systemctl, std::filesystem::perms::owner_all);
        return "PATH=" + fakeBin + ":/usr/bin:/bin";
    }
    std::string CallsFile() const { return inst_.Sys() + "/systemctl.calls"; }

    Installation inst_;
};

TEST_F(ServiceFrameTest, StartsPausesHoldsRequestsContinuesAndStopsWithHvstop) {
    std::ofstream(inst_.Root() + "/tmp/RUNNING") << "x";
    NotifySocket notify(inst_.Sys() + "/notify");
    Child svc = StartService();
    EXPECT_FALSE(std::filesystem::exists(inst_.Root() + "/tmp/RUNNING"));
    // systemd saw it start, then become ready.
    const std::string seen = notify.Drain();
    ASSERT_NE(seen.find("STATUS=START_PENDING"), std::string::npos) << seen;
    EXPECT_LT(seen.find("STATUS=START_PENDING"), seen.find("READY=1")) << seen;

    EXPECT_EQ(Ctl("status").out, "RUNNING\n");
    EXPECT_EQ(Ctl("pause").out, "PAUSED\n");
    // A request to a worker waits at the gate.
    auto held = std::async(std::launch::async, [] { return portlib::IsShmPreserved("nothing"); });
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // A second pause and a status query keep the service as it is.
    EXPECT_EQ(Ctl("pause").out, "PAUSED\n");
    const CommandResult status = Ctl("status");
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out, "PAUSED\n");
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    EXPECT_EQ(Ctl("continue").out, "RUNNING\n");
    EXPECT_EQ(held.get(), static_cast<int>(portlib::kPreserveStatusNotFound));
    EXPECT_EQ(Ctl("continue").out, "RUNNING\n");  // does not apply: no change

    // Under systemd a stop through the control pipe is one systemd did not
    // ask for: the service stops, and ends with an error systemd sees.
    const CommandResult stop = Ctl("stop");
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_EQ(stop.out, "STOPPED\n");
    const int st = WaitChild(svc.pid, 10000);
    ASSERT_NE(st, -1);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    // hvstop ran detached in the program directory, told which instance it stops.
    ASSERT_TRUE(WaitUntil([&] { return inst_.StandinLog().find("hvstop.exe") != std::string::npos; }));
    EXPECT_NE(inst_.StandinLog().find("cwd=[" + inst_.Root() + "/bin]"), std::string::npos) << inst_.StandinLog();
    EXPECT_NE(inst_.StandinLog().find("instance=[" + std::to_string(svc.pid) + ":"), std::string::npos)
        << inst_.StandinLog();
    svc.pid = -1;
    Reap(svc);
    const std::string told = notify.Drain();
    EXPECT_NE(told.find("STOPPING=1"), std::string::npos);
    EXPECT_NE(told.find("ERRNO=1067"), std::string::npos) << told;
    const auto terminated = hvtest::Reports(hvsvc::kMsgTerminated);
    ASSERT_EQ(terminated.size(), 2u);
    EXPECT_NE(terminated[0].text.find("not by systemd"), std::string::npos) << terminated[0].text;
    EXPECT_NE(terminated[0].text.find("*ERROR*"), std::string::npos) << terminated[0].text;
    EXPECT_EQ(Ctl("status").exitCode, 3);
}

// systemd's own stop is a SIGTERM: a normal end, exit 0, reported as INFO.
TEST_F(ServiceFrameTest, UnderSystemdASigtermIsANormalStop) {
    NotifySocket notify(inst_.Sys() + "/notify");
    Child svc = StartService();
    ::kill(svc.pid, SIGTERM);
    const int st = WaitChild(svc.pid, 10000);
    ASSERT_NE(st, -1);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    svc.pid = -1;
    EXPECT_EQ(notify.Drain().find("ERRNO="), std::string::npos);
    const auto terminated = hvtest::Reports(hvsvc::kMsgTerminated);
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_NE(terminated[0].text.find("*INFO*"), std::string::npos) << terminated[0].text;
}

// Without an installation to run from, the service does not start: its
// exit code, its last state for systemd and the event log say so.
TEST_F(ServiceFrameTest, NoStartWithoutAnInstalledRootDir) {
    const struct {
        const char* name;
        std::function<void(const std::string& root)> arrange;
        const char* said;
    } cases[] = {
        {"RootDir not set", [](const std::string&) { ASSERT_EQ(portlib::RegHVDelVal("General", "RootDir"), 0); },
         "is not set"},
        {"RootDir without bin/", [](const std::string& root) {
             ASSERT_EQ(portlib::RegHVSetStr("General", "RootDir", (root + "/nothing").c_str(), portlib::HV_REG_SZ), 0);
         }, "holds no installation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = hvtest::Reports(hvsvc::kMsgNoRootDir).size();
        c.arrange(inst_.Root());
        NotifySocket notify(inst_.Sys() + "/notify-" + std::to_string(before));
        const CommandResult run = RunCommand({HV_HVSVC_BIN});
        EXPECT_EQ(run.exitCode, 1);
        const std::string told = notify.Drain();
        EXPECT_NE(told.find("STATUS=STOPPED"), std::string::npos) << told;
        EXPECT_NE(told.find("ERRNO=3"), std::string::npos) << told;
        EXPECT_EQ(told.find("READY=1"), std::string::npos) << told;
        const auto reports = hvtest::Reports(hvsvc::kMsgNoRootDir);
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_NE(reports.back().text.find(c.said), std::string::npos) << reports.back().text;
        EXPECT_NE(reports.back().text.find("*ERROR*"), std::string::npos) << reports.back().text;
        EXPECT_EQ(Ctl("status").exitCode, 3);
    }
}

// The stop program started by a stopping service waits for that instance
// only: a service started after it (a restart) is left running.
TEST_F(ServiceFrameTest, TheStopProgramActsOnlyOnTheInstanceThatStartedIt) {
    Child svc = StartService();
    Child old = Spawn({"/bin/sleep", "30"});
    ASSERT_GT(old.pid, 0);
    const auto instanceOf = [](pid_t pid) {
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 20; ++i) rest >> field;  // state .. starttime (field 22)
        return std::to_string(pid) + ":" + field;
    };
    const std::string stopper = inst_.Root() + "/bin/hvstop.exe";
    // While its instance runs it waits, and leaves the service alone when that ends.
    const std::string oldInstance = instanceOf(old.pid);
    Child waiting = Spawn({"/usr/bin/env", "HVSVC_INSTANCE=" + oldInstance, stopper});
    EXPECT_EQ(WaitChild(waiting.pid, 500), -1);
    Reap(old);
    const int st = WaitChild(waiting.pid, 10000);
    EXPECT_TRUE(st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    waiting.pid = -1;
    // An instance already gone: nothing to wait for, nothing stopped.
    EXPECT_EQ(RunCommand({"/usr/bin/env", "HVSVC_INSTANCE=" + oldInstance, stopper}).exitCode, 0);
    EXPECT_EQ(Ctl("status").out, "RUNNING\n");
    EXPECT_EQ(WaitChild(svc.pid, 0), -1);
    ::kill(svc.pid, SIGTERM);
    EXPECT_NE(WaitChild(svc.pid, 10000), -1);
    svc.pid = -1;
}

// Where systemd runs the service, the consoles' Start and Stop go through
// systemctl (a stop through the control pipe would count as a failure there
// and be started again); elsewhere through hvsvcctl.
TEST_F(ServiceFrameTest, TheConsolesStartAndStopGoThroughSystemdWhereItRunsTheService) {
    // Answers is-active and is-enabled with the exit code in the file "answer".
    const std::string path = FakeSystemctl("is-*) exit $(cat '" + inst_.Sys() + "/answer') ;;");
    const std::string calls = CallsFile();
    const std::string bin = inst_.Root() + "/bin/";
    std::filesystem::copy_file(std::string(HV_STANDIN_DIR) + "/hvstart.exe", bin + "hvstart.exe");
    std::filesystem::create_symlink(HV_HVSVCCTL_BIN, bin + "hvsvcctl");

    std::ofstream(inst_.Sys() + "/answer") << "0";
    EXPECT_EQ(RunCommand({"/usr/bin/env", path, bin + "hvstop.exe"}).exitCode, 0);
    EXPECT_EQ(RunCommand({"/usr/bin/env", path, bin + "hvstart.exe"}).exitCode, 0);
    EXPECT_EQ(ReadText(calls), "is-active hvsvc\nstop hvsvc\nis-enabled hvsvc\nstart hvsvc\n");
    EXPECT_EQ(Ctl("status").exitCode, 3);  // hvsvcctl started nothing

    // No unit: hvsvcctl starts the service, and stops it.
    std::filesystem::remove(calls);
    std::ofstream(inst_.Sys() + "/answer") << "3";
    EXPECT_EQ(RunCommand({"/usr/bin/env", path, bin + "hvstart.exe"}).exitCode, 0);
    EXPECT_EQ(Ctl("status").out, "RUNNING\n");
    EXPECT_EQ(RunCommand({"/usr/bin/env", path, bin + "hvstop.exe"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Ctl("status").exitCode == 3; }));
    // hvstart.exe asks, then hvsvcctl start asks again.
    EXPECT_EQ(ReadText(calls), "is-enabled hvsvc\nis-enabled hvsvc\nis-active hvsvc\n");
}

// hvsvcctl start where the unit is enabled asks systemd, and says so when
// systemd's start fails; it never starts a service beside systemd.
TEST_F(ServiceFrameTest, HvsvcctlStartGoesThroughSystemdWhereTheUnitIsEnabled) {
    // is-enabled answers 0; start runs the service detached (as systemd
    // would) or fails when the file "refuse" exists.
    const std::string path = FakeSystemctl("start) [ -e '" + inst_.Sys() +
                                           "/refuse' ] && { echo 'Start request repeated too quickly.' >&2; exit 1; }\n"
                                           "setsid '" + HV_HVSVC_BIN + "' </dev/null >/dev/null 2>&1 & ;;");
    const std::string start = path + " " + HV_HVSVCCTL_BIN + " start";

    std::ofstream(inst_.Sys() + "/refuse") << "x";
    const CommandResult refused = RunCommand({"/bin/sh", "-c", start + " 2>&1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("\"systemctl start hvsvc\" failed (exit 1)"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("repeated too quickly"), std::string::npos) << refused.out;
    EXPECT_EQ(Ctl("status").exitCode, 3);  // nothing started beside systemd

    std::filesystem::remove(inst_.Sys() + "/refuse");
    const CommandResult started = RunCommand({"/bin/sh", "-c", start});
    EXPECT_EQ(started.exitCode, 0);
    EXPECT_EQ(started.out, "RUNNING\n");
    EXPECT_EQ(ReadText(CallsFile()), "is-enabled hvsvc\nstart hvsvc\nis-enabled hvsvc\nstart hvsvc\n");
    EXPECT_EQ(Ctl("stop").exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Ctl("status").exitCode == 3; }));
}

TEST_F(ServiceFrameTest, StopSignalsStopAndASecondServiceDoesNotStart) {
    Child svc = StartService();
    // The pipe is taken: the second program cannot run and says so.
    const CommandResult second = RunCommand({HV_HVSVC_BIN});
    EXPECT_EQ(second.exitCode, 1);
    const auto refused = hvtest::Reports(hvsvc::kMsgDispatcherFailed);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].text.find("held by the service of pid " + std::to_string(svc.pid) + ","), std::string::npos)
        << refused[0].text;
    EXPECT_EQ(Ctl("status").out, "RUNNING\n");

    // A closed terminal stops it as cleanly as SIGTERM; a service started
    // with SIGHUP ignored (as this test may be) keeps it ignored.
    struct sigaction hup {};
    const bool hupIgnored = ::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN;
    for (const int sig : {SIGTERM, SIGHUP}) {
        if (sig == SIGHUP && hupIgnored) continue;
        SCOPED_TRACE(sig);
        if (svc.pid < 0) svc = StartService();
        ::kill(svc.pid, sig);
        const int st = WaitChild(svc.pid, 10000);
        ASSERT_NE(st, -1);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        svc.pid = -1;
        Reap(svc);
        EXPECT_TRUE(WaitUntil([&] { return inst_.StandinLog().find("hvstop.exe") != std::string::npos; }));
        std::filesystem::remove(inst_.Root() + "/tmp/standins.log");
    }
}

TEST_F(ServiceFrameTest, CtlStartDetachesWithoutZombieAndRefusesBadWords) {
    const CommandResult start = Ctl("start");
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.out, "RUNNING\n");
    pid_t pid = 0;
    std::uint32_t state = 0;
    ASSERT_EQ(ServiceControlClient::Send(hvsvc::kControlInterrogate, &state, &pid), 0);
    // Not our child: no zombie can be left with the test.
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    EXPECT_NE(std::stoi(stat.substr(close + 4)), ::getpid());
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child at all

    EXPECT_EQ(Ctl("start").out, "RUNNING\n");  // already running
    EXPECT_EQ(Ctl("reboot").exitCode, 2);
    EXPECT_EQ(RunCommand({HV_HVSVCCTL_BIN}).exitCode, 2);
    EXPECT_EQ(Ctl("stop").exitCode, 0);
    // Ended (its new parent, the system's, reaps it).
    stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z") << stat;
}

// Any argument: the workers run without any control until the process is killed.
TEST_F(ServiceFrameTest, ConsoleModeRunsTheWorkersWithoutControl) {
    Child console = Spawn({HV_HVSVC_BIN, "-console"});
    EXPECT_TRUE(WaitUntil([] { return portlib::IsShmPreserved("x") == static_cast<int>(portlib::kPreserveStatusNotFound); }));
    std::uint32_t state = 0;
    EXPECT_EQ(ServiceControlClient::Send(hvsvc::kControlInterrogate, &state, nullptr), 2);  // no control pipe
    EXPECT_EQ(WaitChild(console.pid, 0), -1);  // still running
    Reap(console);
}

// The build's copy of the unit names the built programs and verifies.
TEST(ServiceUnit, SystemdVerifies) {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze not installed";
    hvtest::TempSystemDir sys;
    const std::string unit = ReadText(HV_UNIT_FILE);
    EXPECT_NE(unit.find("ExecStart=" + std::string(HV_HVSVC_BIN) + "\n"), std::string::npos) << unit;
    EXPECT_EQ(unit.find('@'), std::string::npos) << unit;
    const std::string path = sys.Path() + "/hvsvc.service";
    std::ofstream(path) << unit;
    const CommandResult r = RunCommand({"/bin/sh", "-c", "systemd-analyze verify " + path + " 2>&1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(unit.find("Type=notify"), std::string::npos);
    EXPECT_NE(unit.find("KillMode=process"), std::string::npos);
    // A dead service is started again, a bounded number of times.
    EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
    EXPECT_NE(unit.find("StartLimitBurst="), std::string::npos);
}

}  // namespace
