// A child waited for within a bound, on real processes: one that ends in
// time, one ended by a signal, one that outlives the bound (killed and
// reaped, with the group it leads), one that cannot start; every child with
// an empty signal mask and descriptors 0-2 open although its caller blocks
// every signal and has 0-2 closed. The same table runs once more where
// pidfd_open fails (a seccomp filter of the caller's), and the bound holds.
#include "platform/BoundedChild.h"

#include "platform/PollUntil.h"
#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pf = portlib::platform;

namespace {

constexpr int kReportFd = 9;
constexpr int kLongMs = 20000;  // a bound no child of this test comes near

// Exits 0 when the shell starts with no signal blocked and 0-2 open; read
// with builtins only, since a shell blocks every signal while it forks.
const char* const kCleanStart =
    "while read -r l; do case $l in SigBlk:*) b=${l#SigBlk:};; esac; done < /proc/$$/status; "
    "case $b in *[1-9a-f]*) exit 1;; esac; for f in 0 1 2; do [ -e /proc/$$/fd/$f ] || exit 2; done";

pf::SpawnSpec Shell(const std::string& script) {
    pf::SpawnSpec s;
    s.program = "/bin/sh";
    s.argv = {"sh", "-c", script};
    s.env = pf::ChangedEnvironment({});
    return s;
}

const char* HowName(pf::ChildEnd::How how) {
    switch (how) {
    case pf::ChildEnd::kExited: return "exited";
    case pf::ChildEnd::kSignalled: return "signalled";
    case pf::ChildEnd::kKilledPastBound: return "killed";
    case pf::ChildEnd::kNotStarted: return "not-started";
    case pf::ChildEnd::kLost: return "lost";
    }
    return "?";
}

std::string Line(const char* name, const pf::ChildEnd& end) {
    return std::string(name) + " " + HowName(end.how) + " " + std::to_string(end.code);
}

bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

bool Gone(pid_t pid) {
    pf::ProcessStat st;
    const int rc = pf::ReadProcessStat(pid, &st);
    return rc == ENOENT || (rc == 0 && (st.state == 'Z' || st.state == 'X'));
}

// Makes pidfd_open fail with ENOSYS in this process and its children.
bool DenyPidfd() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// The cases, run in a process with every signal blocked and 0-2 closed: a
// line for each.
std::string RunCases(const std::string& dir) {
    std::string report;
    const long pidfd = ::syscall(SYS_pidfd_open, ::getpid(), 0);
    report += "pidfd " + std::string(pidfd >= 0 ? "works" : "fails") + "\n";
    if (pidfd >= 0) ::close(static_cast<int>(pidfd));

    report += Line("ends", pf::RunWithin(Shell("exit 3"), kLongMs)) + "\n";
    // A stop signal blocked here must not be blocked there.
    report += Line("signalled", pf::RunWithin(Shell("kill -TERM $$; exit 0"), kLongMs)) + "\n";
    report += Line("clean", pf::RunWithin(Shell(kCleanStart), kLongMs)) + "\n";
    report += Line("unbounded", pf::RunWithin(Shell("exit 0"), pf::kNoBound)) + "\n";

    pf::SpawnSpec missing = Shell("");
    missing.program = dir + "/no-such-program";
    report += Line("missing", pf::RunWithin(missing, kLongMs)) + "\n";

    report += Line("outlives", pf::RunWithin(Shell("exec sleep 120"), 200));
    report += NoChildLeft() ? " reaped\n" : " unreaped\n";

    // A group leader with a program of its group in the background: once
    // both run, the bound (long past by then) ends the group.
    const std::string bgFile = dir + "/bg";
    pf::SpawnSpec leader = Shell("sleep 120 & echo $! >" + bgFile + ".tmp && mv " + bgFile + ".tmp " + bgFile +
                                 "; sleep 120");
    leader.newGroup = true;
    pf::BoundedChild group;
    if (group.Start(leader, 200) != 0) return report + "leader not started\n";
    pid_t bg = 0;
    pf::PollUntil([&] { return std::ifstream(bgFile) >> bg && bg > 0; }, kLongMs, 5);
    report += Line("leader", group.Wait());
    report += NoChildLeft() ? " reaped" : " unreaped";
    const bool bgGone = bg > 0 && pf::PollUntil([&] { return Gone(bg); }, kLongMs, 5);
    report += bgGone ? " group-gone\n" : " group-left\n";
    return report;
}

class BoundedChildRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hvboundXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_P(BoundedChildRun, EndsKillsReapsAndStartsClean) {
    const bool denyPidfd = GetParam();
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        ::close(report[0]);
        if (::dup3(report[1], kReportFd, O_CLOEXEC) < 0) ::_exit(2);
        if (denyPidfd && !DenyPidfd()) ::_exit(3);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, nullptr);
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        const std::string text = RunCases(dir_);
        (void)!::write(kReportFd, text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    // The report, then the tester's end, within a deadline: a bound that
    // does not hold shows as a report cut short.
    std::string text;
    const bool ended = pf::PollUntil(
        [&] {
            pollfd p{report[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) return false;
            char buf[512];
            const ssize_t n = ::read(report[0], buf, sizeof buf);
            if (n > 0) text.append(buf, static_cast<std::size_t>(n));
            return n == 0;
        },
        60000, 0);
    ::close(report[0]);
    if (!ended) ::kill(tester, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(ended) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, std::string("pidfd ") + (denyPidfd ? "fails" : "works") +
                        "\n"
                        "ends exited 3\n"
                        "signalled signalled 15\n"
                        "clean exited 0\n"
                        "unbounded exited 0\n"
                        "missing not-started 2\n"
                        "outlives killed 9 reaped\n"
                        "leader killed 9 reaped group-gone\n");
}

INSTANTIATE_TEST_SUITE_P(Pidfd, BoundedChildRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unavailable" : "Available"; });

}  // namespace
