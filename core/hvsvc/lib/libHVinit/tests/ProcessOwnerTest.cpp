// Which process the monitor may adopt for a program: found by name, it must
// be run by the service's user from the program's own file. Real processes:
// the probe copied under a test name, run as this user or as another one.
#include "ProcessOwner.h"
#include "ReportedProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hvinit::ProcessOwner;

constexpr uid_t kOtherUser = 65534;  // nobody

// The probe started from program ("stay"), as user when given; killed and
// reaped at the end.
class Running {
public:
    Running(const fs::path& program, uid_t user) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(126);
            ::execl(program.c_str(), program.c_str(), "stay", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Running() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    pid_t pid() const { return pid_; }

    // Waits (bounded) until the process runs program.
    bool Runs(const fs::path& program) const {
        for (int i = 0; i < 500; ++i) {
            if (hvinit::ReadProcessOwner(pid_).exe == program.string()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

TEST(ProcessOwnerRule, OnlyTheServicesUserRunningTheProgramsOwnFileIsAdopted) {
    const ProcessOwner mine{true, 0, "/opt/hv/bin/qdb"};
    const struct {
        const char* what;
        ProcessOwner found;
        bool adopted;
    } cases[] = {
        {"the service's user and program", mine, true},
        {"the program's file replaced since it started", {true, 0, "/opt/hv/bin/qdb (deleted)"}, true},
        {"another user", {true, 1000, "/opt/hv/bin/qdb"}, false},
        {"another program of that name", {true, 0, "/home/u/qdb"}, false},
        {"another program named like the replaced one", {true, 0, "/opt/hv/bin/qdbx (deleted)"}, false},
        {"nothing known of it", {false, 0, "/opt/hv/bin/qdb"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(hvinit::MayAdopt(c.found, 0, "/opt/hv/bin/qdb"), c.adopted) << c.what;
    EXPECT_FALSE(hvinit::MayAdopt(mine, 0, "")) << "a program that is not there adopts nothing";
}

class ProcessOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hvpoXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Another user must be able to run the copies.
        ::chmod(dir_.c_str(), 0755);
        fs::create_directory(dir_ / "other");
        ::chmod((dir_ / "other").c_str(), 0755);
        name_ = "hvo" + std::to_string(::getpid());
        program_ = Copy(dir_ / name_);
        lookalike_ = Copy(dir_ / "other" / name_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static fs::path Copy(const fs::path& to) {
        fs::copy_file(HV_PROBE_BIN, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0755);
        return to;
    }

    fs::path dir_;
    std::string name_;
    fs::path program_;
    fs::path lookalike_;
};

TEST_F(ProcessOwnerTest, AProcessNamedLikeTheProgramIsAdoptedOnlyWhenItIsTheServicesOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    const struct {
        const char* what;
        bool otherUser;
        bool otherProgram;
        bool adopted;
    } cases[] = {
        {"same name, another user", true, false, false},
        {"same name, another program", false, true, false},
        {"same user and program", false, false, true},
    };
    for (const auto& c : cases) {
        const fs::path& file = c.otherProgram ? lookalike_ : program_;
        Running process(file, c.otherUser ? kOtherUser : ::geteuid());
        ASSERT_TRUE(process.Runs(file)) << c.what;
        std::vector<std::pair<int, uid_t>> impostors;
        const int found = hvinit::FindOwnPid(program_.c_str(), ::geteuid(), [&](int pid, const ProcessOwner& o) {
            impostors.emplace_back(pid, o.euid);
        });
        EXPECT_EQ(found, c.adopted ? process.pid() : -1) << c.what;
        if (c.adopted) {
            EXPECT_TRUE(impostors.empty()) << c.what;
        } else {
            ASSERT_EQ(impostors.size(), 1u) << c.what;
            EXPECT_EQ(impostors[0].first, process.pid()) << c.what;
            EXPECT_EQ(impostors[0].second, c.otherUser ? kOtherUser : ::geteuid()) << c.what;
        }
    }
}

TEST_F(ProcessOwnerTest, AProgramIsKnownByItsFileWithLinksResolvedOrAlongPath) {
    const fs::path link = dir_ / "link";
    fs::create_symlink(program_, link);
    EXPECT_EQ(hvinit::ProgramFile((link.string() + "|-a").c_str()), program_.string());
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + (dir_ / "other").string()).c_str(), 1);
    EXPECT_EQ(hvinit::ProgramFile(name_.c_str()), lookalike_.string());
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(hvinit::ProgramFile((dir_ / "none").c_str()), "");
    EXPECT_EQ(hvinit::ProgramFile(""), "");
}

}  // namespace

// The monitor asks at every poll: each impostor is reported once, and a user
// who starts more of them than are remembered cannot make every poll report
// them all again; the place of one that ended is taken by the next.
TEST(ReportedProcessesTest, EachProcessOnceAndNoMoreThanAreRememberedWhileTheyRun) {
    std::set<int> running = {1, 2, 3, 4};
    const auto alive = [&](int pid) { return running.count(pid) != 0; };
    hvinit::ReportedProcesses reported(3);
    const struct {
        int pid;
        bool reported;
        const char* what;
    } steps[] = {
        {1, true, "first sight"},       {1, false, "seen again"},       {2, true, "another"},
        {3, true, "the memory is full"}, {4, false, "all three still run"}, {1, false, "still remembered"},
        {2, false, "still remembered"},
    };
    for (const auto& s : steps) EXPECT_EQ(reported.FirstSight(s.pid, alive), s.reported) << s.what << " " << s.pid;
    running.erase(2);
    EXPECT_TRUE(reported.FirstSight(4, alive)) << "an ended one makes room";
    EXPECT_FALSE(reported.FirstSight(4, alive));
    EXPECT_FALSE(reported.FirstSight(1, alive));
}
