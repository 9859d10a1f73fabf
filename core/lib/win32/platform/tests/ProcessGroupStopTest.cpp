// The stop of a process group: it waits for every member, not for the
// program that leads it; a member that cleans up on SIGTERM gets its time, a
// member that ignores SIGTERM (or is stopped) is ended by SIGKILL after the
// grace, and a daemon that a member detached into a session of its own is
// left running.
#include "platform/PollUntil.h"
#include "platform/ProcessGroupStop.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProgramSpawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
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

class ProcessGroupStop : public ::testing::TestWithParam<GroupCase> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hvgroupXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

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
    std::string dir_;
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

}  // namespace
