// The four console programs as an administrator starts them from a shell:
// --help prints the usage and ends at once (no window, no database, no
// service question), no display (or one that cannot be opened) is told on
// standard error with exit 1, and an argument no one takes is refused with
// the usage and exit 1.
#include "ProgramRun.h"
#include "TempSystemDir.h"

#include <gtest/gtest.h>

namespace {

// Runs the program with the environment changed; waits at most 60 s for it
// to end (a console that opened its window would wait for a user forever).
hvtest::ProgramRun RunConsoleProgram(const std::string& dir, const std::vector<std::string>& argv,
                                     const std::vector<std::pair<std::string, const char*>>& env) {
    portlib::platform::SpawnSpec spec;
    spec.program = argv[0];
    spec.argv = argv;
    spec.env = portlib::platform::ChangedEnvironment(env);
    return hvtest::RunProgram(spec, dir);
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
        const hvtest::ProgramRun e = RunConsoleProgram(dir_.Path(), {GetParam().path, help}, Offscreen());
        ASSERT_TRUE(e.InTime()) << GetParam().name << " " << help << " went on to open the console";
        EXPECT_EQ(e.Code(), 0) << e.err;
        EXPECT_EQ(e.out.rfind(std::string("usage: ") + GetParam().name + " [Qt options]\n", 0), 0u) << e.out;
        EXPECT_NE(e.out.find("--help"), std::string::npos);
        EXPECT_EQ(e.err, "");
    }
}

TEST_P(ConsoleCommandLine, WithoutADisplayItSaysSoAndEndsWithOne) {
    const hvtest::ProgramRun e = RunConsoleProgram(dir_.Path(), {GetParam().path},
                        {{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(e.InTime());
    EXPECT_EQ(e.Code(), 1) << e.err;
    EXPECT_EQ(e.err, std::string(GetParam().name) +
                         ": no display to show the console on: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

TEST_P(ConsoleCommandLine, ADisplayThatCannotBeOpenedIsToldWithOne) {
    const hvtest::ProgramRun e = RunConsoleProgram(dir_.Path(), {GetParam().path},
                               {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(e.InTime());
    EXPECT_EQ(e.Code(), 1) << e.err;
    const std::string told =
        std::string(GetParam().name) + ": cannot open a display to show the console on (DISPLAY=:4093)\n";
    // The console's own line alone: none of Qt's about the platform plugin.
    EXPECT_EQ(e.err, told);
}

TEST_P(ConsoleCommandLine, AnArgumentNoOneTakesIsRefused) {
    // Qt's own options are Qt's; what is left is refused.
    const hvtest::ProgramRun e =
        RunConsoleProgram(dir_.Path(), {GetParam().path, "-style", "fusion", "--frobnicate"}, Offscreen());
    ASSERT_TRUE(e.InTime());
    EXPECT_EQ(e.Code(), 1);
    const std::string refusal = std::string(GetParam().name) + ": unknown argument \"--frobnicate\"\n\nusage: ";
    EXPECT_NE(e.err.find(refusal), std::string::npos) << e.err;
    EXPECT_EQ(e.out, "");
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleCommandLine, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
