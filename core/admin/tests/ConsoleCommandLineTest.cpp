// The four console programs as an administrator starts them from a shell:
// --help prints the usage and ends at once (no window, no database, no
// service question), no display (or one that cannot be opened) is told on
// standard error with exit 1, and an argument no one takes is refused with
// the usage and exit 1.
#include "TempSystemDir.h"
#include "platform/ProgramSpawn.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Ended {
    bool inTime = false;
    int code = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with the environment changed; waits at most 60 s for it
// to end (a console that opened its window would wait for a user forever).
Ended RunProgram(const std::string& dir, const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, const char*>>& env) {
    using portlib::platform::StdRedirect;
    portlib::platform::SpawnSpec spec;
    spec.program = argv[0];
    spec.argv = argv;
    spec.env = portlib::platform::ChangedEnvironment(env);
    spec.redirects.push_back(StdRedirect::Of(StdRedirect::kNull, 0));
    for (int fd : {1, 2}) {
        StdRedirect r = StdRedirect::Of(StdRedirect::kOpen, fd);
        r.path = dir + (fd == 1 ? "/out" : "/err");
        r.flags = O_WRONLY | O_CREAT | O_TRUNC;
        spec.redirects.push_back(r);
    }
    Ended e;
    pid_t pid = -1;
    if (portlib::platform::SpawnChild(spec, &pid) != 0) return e;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    e.inTime = pidfd >= 0 && ::poll(&p, 1, 60000) == 1;
    if (!e.inTime) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pidfd >= 0) ::close(pidfd);
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.out = Slurp(dir + "/out");
    e.err = Slurp(dir + "/err");
    return e;
}

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program kPrograms[] = {
    {"hierman", HV_HIERMAN_PROGRAM}, {"hwman", HV_HWMAN_PROGRAM},
    {"appstat", HV_APPSTAT_PROGRAM}, {"eventvwr", HV_EVENTVWR_PROGRAM}};

class ConsoleCommandLine : public testing::TestWithParam<Program> {
protected:
    // A system directory of its own, without a running service: a console
    // that went on would ask whether to start it, and wait.
    hvtest::TempSystemDir dir_;
    std::vector<std::pair<std::string, const char*>> Offscreen() const { return {{"QT_QPA_PLATFORM", "offscreen"}}; }
};

TEST_P(ConsoleCommandLine, HelpPrintsTheUsageAndDoesNothingElse) {
    for (const char* help : {"--help", "-h"}) {
        const Ended e = RunProgram(dir_.Path(), {GetParam().path, help}, Offscreen());
        ASSERT_TRUE(e.inTime) << GetParam().name << " " << help << " went on to open the console";
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(e.out.rfind(std::string("usage: ") + GetParam().name + " [Qt options]\n", 0), 0u) << e.out;
        EXPECT_NE(e.out.find("--help"), std::string::npos);
        EXPECT_EQ(e.err, "");
    }
}

TEST_P(ConsoleCommandLine, WithoutADisplayItSaysSoAndEndsWithOne) {
    const Ended e = RunProgram(dir_.Path(), {GetParam().path},
                        {{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(e.inTime);
    EXPECT_EQ(e.code, 1) << e.err;
    EXPECT_EQ(e.err, std::string(GetParam().name) +
                         ": no display to show the console on: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

TEST_P(ConsoleCommandLine, ADisplayThatCannotBeOpenedIsToldWithOne) {
    const Ended e = RunProgram(dir_.Path(), {GetParam().path},
                               {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(e.inTime);
    EXPECT_EQ(e.code, 1) << e.err;
    const std::string told =
        std::string(GetParam().name) + ": cannot open a display to show the console on (DISPLAY=:4093)\n";
    EXPECT_NE(e.err.find(told), std::string::npos) << e.err;
}

TEST_P(ConsoleCommandLine, AnArgumentNoOneTakesIsRefused) {
    // Qt's own options are Qt's; what is left is refused.
    const Ended e = RunProgram(dir_.Path(), {GetParam().path, "-style", "fusion", "--frobnicate"}, Offscreen());
    ASSERT_TRUE(e.inTime);
    EXPECT_EQ(e.code, 1);
    const std::string refusal = std::string(GetParam().name) + ": unknown argument \"--frobnicate\"\n\nusage: ";
    EXPECT_NE(e.err.find(refusal), std::string::npos) << e.err;
    EXPECT_EQ(e.out, "");
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleCommandLine, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
