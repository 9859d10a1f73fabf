// The monitor's real process layer: children started with their log, watched
// and killed through pidfds, and always reaped; the log file a start uses.
#include "ServiceTestSupport.h"

#include "HvinitProcessControl.h"
#include "LinuxMonitorSystem.h"
#include "ProcessOwner.h"

#include <gtest/gtest.h>

namespace {

using namespace hvsvctest;
using hvsvc::LinuxMonitorSystem;

// 'Z' for a zombie, 0 when the pid is gone.
char StateOf(int pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

class LinuxMonitorSystemTest : public ::testing::Test {
protected:
    Installation inst_;
    LinuxMonitorSystem sys_;
};

TEST_F(LinuxMonitorSystemTest, AChildIsWatchedThroughItsPidfdAndReapedWhenItEnds) {
    int pid = -1;
    int handle = -1;
    ASSERT_EQ(sys_.Start({HV_PROBE_BIN, "stay"}, {}, &pid, &handle), 0);
    EXPECT_GT(handle, 2);
    EXPECT_TRUE(sys_.Alive(handle));
    EXPECT_NE(StateOf(pid), 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return !sys_.Alive(handle); }));
    EXPECT_EQ(StateOf(pid), 0);  // reaped, not left a zombie
    sys_.Close(handle);
}

TEST_F(LinuxMonitorSystemTest, KillReturnsOnceTheProcessHasEnded) {
    int pid = -1;
    int handle = -1;
    ASSERT_EQ(sys_.Start({HV_PROBE_BIN, "stay"}, {}, &pid, &handle), 0);
    EXPECT_EQ(sys_.Kill(handle), 0);
    EXPECT_EQ(StateOf(pid), 0);
    EXPECT_FALSE(sys_.Alive(handle));
    sys_.Close(handle);
}

// A copy of the program file run, then a new file put in its place as an
// installation does: the running process is told apart from the installed
// program; a script's interpreter and a program no longer installed are not.
TEST_F(LinuxMonitorSystemTest, AProcessOfAReplacedProgramFileIsToldApart) {
    const std::string program = inst_.Root() + "/bin/hvprobe";
    std::filesystem::copy_file(HV_PROBE_BIN, program);
    int pid = -1;
    int handle = -1;
    ASSERT_EQ(sys_.Start({program, "stay"}, {}, &pid, &handle), 0);
    // Released from its hold, it runs the program once its exec is done.
    ASSERT_TRUE(WaitUntil([&] { return hvinit::ReadProcessOwner(pid).exe == program; }));
    const std::string command = program + "|stay";
    EXPECT_FALSE(sys_.RunsReplacedProgram(handle, command.c_str()));
    std::filesystem::copy_file(HV_PROBE_BIN, program + ".new");
    std::filesystem::rename(program + ".new", program);
    EXPECT_TRUE(sys_.RunsReplacedProgram(handle, command.c_str()));
    std::filesystem::remove(program);
    EXPECT_FALSE(sys_.RunsReplacedProgram(handle, command.c_str()));
    EXPECT_EQ(sys_.Kill(handle), 0);
    sys_.Close(handle);

    Child script = Spawn({"/bin/sh", "-c", "exec sleep 30"});
    ASSERT_TRUE(WaitUntil([&] { return ReadText("/proc/" + std::to_string(script.pid) + "/comm") == "sleep\n"; }));
    int err = 0;
    const int h = sys_.Open(script.pid, nullptr, &err);
    ASSERT_GT(h, 2);
    EXPECT_FALSE(sys_.RunsReplacedProgram(h, "/bin/sh|-c"));
    sys_.Close(h);
    Reap(script);
}

TEST_F(LinuxMonitorSystemTest, AProgramThatCannotRunIsAnErrorAndLeavesNoChild) {
    int pid = -1;
    int handle = -1;
    EXPECT_EQ(sys_.Start({inst_.Root() + "/bin/missing"}, {}, &pid, &handle), 2);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours is left
}

// Given a command, a handle is had only on a process of that command's
// program by the rule every lookup shares.
TEST_F(LinuxMonitorSystemTest, OpenChecksTheProgramWhenGivenACommand) {
    Child other = Spawn({"/bin/sleep", "30"});
    ASSERT_TRUE(WaitUntil([&] { return ReadText("/proc/" + std::to_string(other.pid) + "/comm") == "sleep\n"; }));
    const struct {
        std::string command;
        bool opened;
    } cases[] = {
        {std::string(HV_PROBE_BIN) + "|stay", false},  // another program
        {"/bin/sleep|30", true},
        {"SLEEP.EXE|30", true},                        // a bare name matches by name
        {"/opt/SLEEP.EXE|30", false},                  // a file that is not there
    };
    for (const auto& c : cases) {
        int err = 0;
        const int h = sys_.Open(other.pid, c.command.c_str(), &err);
        EXPECT_EQ(h > 2, c.opened) << c.command;
        if (h > 2) {
            EXPECT_TRUE(sys_.Alive(h));
            sys_.Close(h);
        }
    }
    int err = 0;
    EXPECT_EQ(sys_.Open(-1, nullptr, &err), -1);
    Reap(other);
}

// A process started afresh writes a new log and keeps the previous one as
// .1 (the one before goes); one started again in a recovery appends.
TEST_F(LinuxMonitorSystemTest, ForkKeepsThePreviousLogAsDot1AndRecoverAppends) {
    ASSERT_EQ(portlib::RegHVSetStr("HVINIT", "ProcessLogging", "1", portlib::HV_REG_SZ), 0);
    const std::string command = std::string(HV_PROBE_BIN) + "|bad";  // prints its usage on stderr
    const hvsvc::ProcessLog fork = hvsvc::HvinitProcessControl::LogFor(command, false);
    EXPECT_EQ(fork.path, inst_.Root() + "/tmp/hvinit_probe.log");
    std::ofstream(fork.path) << "old run\n";
    auto run = [&](const hvsvc::ProcessLog& log) {
        int pid = -1;
        int handle = -1;
        ASSERT_EQ(sys_.Start(hvsvc::HvinitProcessControl::Argv(command), log, &pid, &handle), 0);
        ASSERT_TRUE(WaitUntil([&] { return !sys_.Alive(handle); }));
        sys_.Close(handle);
    };
    std::ofstream(fork.path + ".1") << "older run\n";
    run(fork);
    const std::string once = ReadText(fork.path);
    EXPECT_EQ(once.find("old run"), std::string::npos);
    EXPECT_NE(once.find("usage:"), std::string::npos);
    EXPECT_EQ(ReadText(fork.path + ".1"), "old run\n");
    run(hvsvc::HvinitProcessControl::LogFor(command, true));
    EXPECT_EQ(ReadText(fork.path), once + once);
    EXPECT_EQ(ReadText(fork.path + ".1"), "old run\n");
    run(fork);
    EXPECT_EQ(ReadText(fork.path), once);
    EXPECT_EQ(ReadText(fork.path + ".1"), once + once);
}

struct LogCase {
    const char* command;
    const char* logging;  // ProcessLogging, null: not set
    const char* log;      // under <root>/tmp, "" none
};

TEST_F(LinuxMonitorSystemTest, TheLogFileOfACommand) {
    const LogCase cases[] = {
        {"/opt/x/daemon.exe|-v", "1", "daemon.log"}, {"/opt/x/daemon", "0", ""},   {"/opt/x/daemon", nullptr, ""},
        {"/opt/x/QDB.EXE|a", "1", ""},                {"/opt/bin/mxrcfgstore", "1", ""},
        {"/opt/x/qdbd|a", "1", "qdbd.log"},
    };
    for (const LogCase& c : cases) {
        if (c.logging != nullptr) ASSERT_EQ(portlib::RegHVSetStr("HVINIT", "ProcessLogging", c.logging, portlib::HV_REG_SZ), 0);
        else portlib::RegHVDelVal("HVINIT", "ProcessLogging");
        const hvsvc::ProcessLog log = hvsvc::HvinitProcessControl::LogFor(c.command, true);
        EXPECT_EQ(log.path, *c.log ? inst_.Root() + "/tmp/" + c.log : "") << c.command;
        EXPECT_TRUE(log.append);
    }
    EXPECT_EQ(hvsvc::HvinitProcessControl::Argv("/bin/p|a||b|"), (std::vector<std::string>{"/bin/p", "a", "b"}));
}

}  // namespace
