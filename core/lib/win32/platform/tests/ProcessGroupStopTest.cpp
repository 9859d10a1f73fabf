// The stop of a process group: it waits for every member, not for the
// program that leads it; a member that cleans up on SIGTERM gets its time, a
// member that ignores SIGTERM (or is stopped) is ended by SIGKILL after the
// grace, and a daemon that a member detached into a session of its own is
// left running. An action is its session: every process of it is waited
// for and stopped, however it left the group, only a daemon (a session of
// its own) excepted.
#include "platform/ActionSession.h"
#include "platform/PollUntil.h"
#include "platform/ProcessGroupStop.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProgramSpawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pf = portlib::platform;

namespace {

constexpr int kLongMs = 20000;

struct GroupCase {
    const char* name;
    const char* member;  // the leader's background member; "$d" is the test's directory
    bool stopMember;     // SIGSTOP the member before the group's stop
    bool cleaned;        // the member's clean-up must have run to its end
};

const GroupCase kCases[] = {
    {"CleansUpSlowlyAfterItsShellDied",
     "trap 'sleep 0.4; echo done > $d/cleaned; exit 0' TERM; echo up > $d/up; while :; do sleep 0.05; done", false,
     true},
    // A stopped member is continued before SIGTERM reaches the group: its
    // shell's death must not leave it stopped in an orphaned group, which
    // the kernel would end by SIGHUP before its clean-up ran.
    {"StoppedThenCleansUp",
     "trap 'sleep 0.2; echo done > $d/cleaned; exit 0' TERM; echo up > $d/up; while :; do sleep 0.05; done", true,
     true},
    {"IgnoresTermAndIsKilled", "trap '' TERM; echo up > $d/up; while :; do sleep 0.05; done", false, false},
};

// A directory of its own for each test's processes to write in.
class ProcessesDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hvgroupXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

class ProcessGroupStop : public ProcessesDir, public ::testing::WithParamInterface<GroupCase> {
protected:

    // A group led by a shell that runs member in the background and waits;
    // the member's pid once it runs.
    pid_t StartGroup(const std::string& member, pid_t* memberPid) {
        pf::SpawnSpec spec;
        spec.program = "/bin/sh";
        spec.argv = {"sh", "-c", "d=" + dir_ + "; export d; (" + member + ") & echo $! > $d/pid.tmp && mv $d/pid.tmp $d/pid; wait"};
        spec.env = pf::ChangedEnvironment({});
        spec.newGroup = true;
        pid_t leader = -1;
        if (pf::SpawnChild(spec, &leader) != 0) return -1;
        pf::PollUntil([&] { return std::ifstream(dir_ + "/pid") >> *memberPid && *memberPid > 0 && Exists("up"); },
                      kLongMs, 5);
        return leader;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }
};

TEST_P(ProcessGroupStop, WaitsForEveryMemberWithinItsBounds) {
    const GroupCase& c = GetParam();
    pid_t member = 0;
    const pid_t leader = StartGroup(c.member, &member);
    ASSERT_GT(leader, 0);
    ASSERT_GT(member, 0);
    if (c.stopMember) {
        ASSERT_EQ(::kill(member, SIGSTOP), 0);
    }
    EXPECT_TRUE(pf::GroupHasProcesses(leader));

    // A member that cleans up has all the time it needs (a loaded machine
    // is slow); one that ignores SIGTERM is killed after a short grace.
    EXPECT_TRUE(pf::StopProcesses(-leader, {c.cleaned || c.stopMember ? kLongMs : 1500, kLongMs}));
    // Nothing of the group runs any more: the clean-up ran to its end, or the
    // member was killed.
    EXPECT_FALSE(pf::GroupHasProcesses(leader));
    if (c.cleaned) {
        EXPECT_TRUE(Exists("cleaned"));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(leader, &status, 0), leader);
}

INSTANTIATE_TEST_SUITE_P(Members, ProcessGroupStop, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessGroupStop, ADaemonThatAMemberDetachedIsNotPartOfTheGroup) {
    pid_t member = 0;
    const pid_t leader =
        StartGroup("setsid sh -c 'echo $$ > $d/daemon; exec sleep 120' & echo up > $d/up; sleep 120", &member);
    ASSERT_GT(leader, 0);
    pid_t daemon = 0;
    ASSERT_TRUE(pf::PollUntil([&] { return std::ifstream(dir_ + "/daemon") >> daemon && daemon > 0; }, kLongMs, 5));
    EXPECT_TRUE(pf::StopProcesses(-leader, {kLongMs, kLongMs}));
    EXPECT_EQ(::waitpid(leader, nullptr, 0), leader);
    EXPECT_FALSE(pf::GroupHasProcesses(leader));
    EXPECT_TRUE(pf::ProcessesLeft(daemon));
    ::kill(daemon, SIGKILL);
    EXPECT_TRUE(pf::PollUntil([&] { return !pf::ProcessesLeft(daemon); }, kLongMs, 5));
    // Neither this process's own group nor every process is ever a target.
    EXPECT_FALSE(pf::StopProcesses(0, {}));
    EXPECT_FALSE(pf::StopProcesses(-1, {}));
}

// A step that an action's first process starts in the background before it
// ends: "$body" sleeps "$T" seconds, then writes "$d/done"; it keeps its pid
// in "$d/pid" and, with IGNORE set, ignores SIGTERM.
struct SessionCase {
    const char* name;
    const char* step;
    bool daemon;  // it leaves the session: neither waited for nor stopped
};

const SessionCase kSessionCases[] = {
    {"ChildIgnoresTerm", "IGNORE=1 $body &", false},
    {"DoubleFork", "sh -c '$body &' &", false},
    {"TimeoutStep", "timeout 60 $body &", false},
    {"JobControlJob", "bash -c 'set -m; $body & exit 0';", false},
    {"SetsidDaemon", "setsid $body &", true},
};

class ActionSession : public ProcessesDir, public ::testing::WithParamInterface<SessionCase> {
protected:
    // The action: a shell in a session of its own that starts the case's
    // step and ends at once.
    pf::SpawnSpec Action(const char* seconds) const {
        RootBody();
        pf::SpawnSpec spec;
        spec.program = "/bin/sh";
        spec.argv = {"sh", "-c", std::string("d=") + dir_ + " body=" + dir_ + "/body T=" + seconds +
                                     "; export d body T; " + GetParam().step + " exit 0"};
        spec.env = pf::ChangedEnvironment({});
        spec.newSession = true;
        return spec;
    }
    void RootBody() const {
        std::ofstream(dir_ + "/body") << "#!/bin/sh\n[ -n \"$IGNORE\" ] && trap '' TERM\necho $$ > \"$d/pid.tmp\"\n"
                                        "mv \"$d/pid.tmp\" \"$d/pid\"\nsleep \"$T\"\ntouch \"$d/done\"\n";
        std::filesystem::permissions(dir_ + "/body", std::filesystem::perms::owner_all);
    }
    // A daemon leads its own session: it ends with all of it.
    static void EndDaemon(pid_t daemon) {
        pf::ProcessStat st;
        ASSERT_EQ(pf::ReadProcessStat(daemon, &st), 0);
        EXPECT_TRUE(pf::StopSession({daemon, st.startTicks}, {0, kLongMs}));
    }
    pid_t StepPid() const {
        pid_t pid = 0;
        pf::PollUntil([&] { return std::ifstream(dir_ + "/pid") >> pid && pid > 0; }, kLongMs, 5);
        return pid;
    }
};

// The owner (here a child process, so that this one stays no subreaper)
// waits until the last process of the action's session has ended, its
// first process long gone, and reaps what was re-parented to it; a daemon
// is not waited for.
TEST_P(ActionSession, TheOwnerWaitsForEveryProcessButADaemon) {
    const pf::SpawnSpec spec = Action("1");
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        pid_t leader = -1;
        if (pf::BecomeSubreaper() != 0 || pf::SpawnChild(spec, &leader) != 0) ::_exit(10);
        const pf::ChildEnd end = pf::WaitForSession(leader);
        if (!end.Succeeded()) ::_exit(11);
        const bool done = std::filesystem::exists(dir_ + "/done");
        // Nothing of the session is left unreaped; a daemon may live on as
        // this process's child.
        const pid_t child = ::waitpid(-1, nullptr, WNOHANG);
        const bool noneLeft = child < 0 && errno == ECHILD;
        ::_exit(GetParam().daemon ? (!done ? 0 : 12) : (done && noneLeft ? 0 : 13));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const pid_t step = StepPid();
    ASSERT_GT(step, 0);
    if (GetParam().daemon) {
        EXPECT_TRUE(pf::ProcessesLeft(step));
        EndDaemon(step);
    }
    EXPECT_TRUE(pf::PollUntil([&] { return !pf::ProcessesLeft(step); }, kLongMs, 5));
}

// A stop of the action reaches every process of its session, after its
// first process has ended: one that ignores SIGTERM is killed past the
// grace; a daemon runs on.
TEST_P(ActionSession, AStopEndsEveryProcessButADaemon) {
    pid_t leader = -1;
    ASSERT_EQ(pf::SpawnChild(Action("120"), &leader), 0);
    pf::ProcessStat st;
    ASSERT_EQ(pf::ReadProcessStat(leader, &st), 0);
    const pf::ProcessIdentity action{leader, st.startTicks};
    int status = 0;
    ASSERT_EQ(::waitpid(leader, &status, 0), leader);
    const pid_t step = StepPid();
    ASSERT_GT(step, 0);
    EXPECT_NE(pf::SessionHasProcesses(action), GetParam().daemon);
    EXPECT_TRUE(pf::StopSession(action, {1500, kLongMs}));
    EXPECT_FALSE(pf::SessionHasProcesses(action));
    EXPECT_EQ(pf::ProcessesLeft(step), GetParam().daemon);
    if (GetParam().daemon) {
        EndDaemon(step);
    }
    EXPECT_TRUE(pf::PollUntil([&] { return !pf::ProcessesLeft(step); }, kLongMs, 5));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/done"));
    // Never this process's own session.
    EXPECT_FALSE(pf::StopSession({::getsid(0), 0}, {}));
}

// An action run as a part of its owner's session (a command of another
// action's script running one of its own): the owner (a child process
// here, in this process's session) waits for and stops the part whole,
// what a dead parent in it left included; a daemon runs on. Each ends with
// 0 when all held.
TEST_P(ActionSession, APartOfTheOwnersSessionIsWaitedForAndStoppedWholeButADaemon) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "waited for");
        std::filesystem::remove(dir_ + "/pid");
        std::filesystem::remove(dir_ + "/done");
        pf::SpawnSpec spec = Action(stop || GetParam().daemon ? "120" : "1");
        spec.newSession = false;
        const pid_t owner = ::fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            pid_t first = -1;
            if (pf::SpawnChild(spec, &first) != 0) ::_exit(10);
            if (!stop) {
                const pf::ChildEnd end = pf::WaitForPart(first);
                const bool done = std::filesystem::exists(dir_ + "/done");
                ::_exit(!end.Succeeded() ? 11 : GetParam().daemon == done ? 12 : 0);
            }
            pf::NoteSessionLeader(first);
            pf::ProcessStat st;
            if (pf::ReadProcessStat(first, &st) != 0) ::_exit(13);
            if (::waitpid(first, nullptr, 0) != first || StepPid() <= 0) ::_exit(14);
            ::_exit(pf::StopPart({first, st.startTicks}, {1500, kLongMs}) ? 0 : 15);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(owner, &status, 0), owner);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const pid_t step = StepPid();
        ASSERT_GT(step, 0);
        EXPECT_EQ(pf::ProcessesLeft(step), GetParam().daemon);
        if (GetParam().daemon) EndDaemon(step);
        EXPECT_TRUE(pf::PollUntil([&] { return !pf::ProcessesLeft(step); }, kLongMs, 5));
        EXPECT_EQ(std::filesystem::exists(dir_ + "/done"), !stop && !GetParam().daemon);
    }
}

// A part whose first process starts a session of its own in place (a
// script's `exec setsid`, which forks only in a group leader) has become the
// service: its owner's wait ends at once, with success, and no stop of the
// part reaches it.
using ActionPart = ProcessesDir;

TEST_F(ActionPart, ItsFirstProcessThatLeadsASessionOfItsOwnIsADaemon) {
    pf::SpawnSpec spec;
    spec.program = "/bin/sh";
    spec.argv = {"sh", "-c", "exec setsid sh -c 'echo $$ > " + dir_ + "/pid; exec sleep 120'"};
    spec.env = pf::ChangedEnvironment({});
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        pid_t first = -1;
        if (pf::SpawnChild(spec, &first) != 0) ::_exit(10);
        pf::ProcessStat st;
        if (pf::ReadProcessStat(first, &st) != 0) ::_exit(11);
        if (!pf::WaitForPart(first).Succeeded()) ::_exit(12);
        if (!pf::StopPart({first, st.startTicks}, {1500, kLongMs})) ::_exit(13);
        ::_exit(pf::ProcessesLeft(first) ? 0 : 14);
    }
    int status = 0;
    const bool ended = pf::PollUntil([&] { return ::waitpid(owner, &status, WNOHANG) == owner; }, kLongMs, 5);
    pid_t daemon = 0;
    std::ifstream(dir_ + "/pid") >> daemon;
    if (!ended) {
        ::kill(owner, SIGKILL);
        ::waitpid(owner, &status, 0);
    }
    ASSERT_TRUE(ended) << "the owner waited for its daemon";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(pf::ProcessesLeft(daemon));
    ::kill(daemon, SIGKILL);
    EXPECT_TRUE(pf::PollUntil([&] { return !pf::ProcessesLeft(daemon); }, kLongMs, 5));
}

// What an action's wait reaps beside the session it waits for, in an owner
// (a child process) that spawns and waits for children of its own meanwhile.
class ActionReaping : public ProcessesDir {
protected:
    pf::SpawnSpec Shell(const std::string& script, bool newSession) const {
        pf::SpawnSpec spec;
        spec.program = "/bin/sh";
        spec.argv = {"sh", "-c", "d=" + dir_ + "; export d; " + script};
        spec.env = pf::ChangedEnvironment({});
        spec.newSession = newSession;
        return spec;
    }
    // Runs owner in a child process; its exit code, 0 for success.
    static int InOwner(const std::function<int()>& owner) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(owner());
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    static bool Ended(pid_t pid) {
        pf::ProcessStat st;
        return pf::ReadProcessStat(pid, &st) == 0 && (st.state == 'Z' || st.state == 'X');
    }
    static constexpr const char* kUntilGo = "while [ ! -e $d/go ]; do sleep 0.02; done";
};

// A child that this process started itself, in a session of its own, and
// that ended while an action's wait looked at its session, stays its
// starter's to reap: its exit status is not taken from it.
TEST_F(ActionReaping, AnOwnChildThatLeadsASessionIsLeftToItsWaiter) {
    EXPECT_EQ(InOwner([&] {
                  pid_t leader = -1, own = -1;
                  if (pf::SpawnChild(Shell(kUntilGo, true), &leader) != 0) return 10;
                  std::thread wait([leader] { (void)pf::WaitForSession(leader); });
                  if (pf::SpawnChild(Shell("exit 7", true), &own) != 0) return 11;
                  const bool ended = pf::PollUntil([&] { return Ended(own); }, kLongMs, 5);
                  std::ofstream(dir_ + "/go") << "go";
                  wait.join();
                  if (!ended) return 12;
                  const pf::ChildEnd end = pf::WaitWithin(own, pf::kNoBound);
                  return end.ShellCode() == 7 ? 0 : 13;
              }),
              0);
}

// A daemon that an action detached is this process's child after the
// action's wait; once it ends it is reaped, not left a zombie that a check
// (kill -0) would see as alive.
TEST_F(ActionReaping, ADetachedDaemonIsReapedOnceItEnds) {
    EXPECT_EQ(InOwner([&] {
                  pid_t leader = -1;
                  const std::string daemon = std::string("echo $$ > $d/pid.tmp; mv $d/pid.tmp $d/pid; ") + kUntilGo;
                  // Held until it is noted as an action's leader, as the action
                  // runner does: a leader that ended first would leave its
                  // daemon to init.
                  pf::HeldChild held;
                  if (held.Start(Shell("setsid sh -c '" + daemon + "' </dev/null >/dev/null 2>&1 & exit 0", true),
                                 &leader) != 0)
                      return 10;
                  pf::NoteSessionLeader(leader);
                  if (!held.Release()) return 19;
                  if (!pf::WaitForSession(leader).Succeeded()) return 11;
                  pid_t pid = 0;
                  if (!pf::PollUntil([&] { return std::ifstream(dir_ + "/pid") >> pid && pid > 0; }, kLongMs, 5))
                      return 12;
                  pf::ProcessStat st;
                  if (pf::ReadProcessStat(pid, &st) != 0 || st.parent != ::getpid()) return 13;
                  std::ofstream(dir_ + "/go") << "go";
                  if (!pf::PollUntil([&] { return Ended(pid); }, kLongMs, 5)) return 14;
                  // A child this process started, ended too, is left to its waiter.
                  pid_t own = -1;
                  if (pf::SpawnChild(Shell("exit 5", false), &own) != 0) return 16;
                  if (!pf::PollUntil([&] { return Ended(own); }, kLongMs, 5)) return 17;
                  pf::ReapAdoptedChildren();
                  if (pf::ReadProcessStat(pid, &st) != ENOENT) return 15;
                  return pf::WaitWithin(own, pf::kNoBound).ShellCode() == 5 ? 0 : 18;
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Steps, ActionSession, ::testing::ValuesIn(kSessionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
