// Which process is a program's, by the rule every lookup shares: the one the
// service's record says it started, whatever it runs as now; else one run by
// root or the service's user from the program's own file, a script counted by
// the file its interpreter runs. Real processes: the probe copied under a
// test name, scripts, run as this user or as another one.
#include "ProcessOwner.h"
#include "ProcessRecord.h"
#include "platform/AtomicFileWrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hvinit::ProcessOwner;

constexpr uid_t kOtherUser = 65534;  // nobody

// A process started with argv (the probe: "stay" added), as user when given,
// in dir when given; killed and reaped at the end.
class Running {
public:
    Running(const fs::path& program, uid_t user) : Running(std::vector<std::string>{program, "stay"}, user) {}
    Running(const std::vector<std::string>& argv, uid_t user, const fs::path& dir = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(126);
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(125);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Running() { Stop(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    pid_t pid() const { return pid_; }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Waits (bounded) until the process runs the executable file exe.
    bool Runs(const fs::path& exe) const {
        for (int i = 0; i < 500; ++i) {
            if (hvinit::ReadProcessOwner(pid_).exe == exe.string()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

TEST(ProcessOwnerRule, OnlyTheServicesUserRunningTheProgramsOwnFileIsAdopted) {
    const ProcessOwner mine{true, 0, "/opt/hv/bin/qdb", ""};
    const struct {
        const char* what;
        ProcessOwner found;
        bool adopted;
    } cases[] = {
        {"the service's user and program", mine, true},
        {"the program's file replaced since it started", {true, 0, "/opt/hv/bin/qdb (deleted)", ""}, true},
        {"another user", {true, 1000, "/opt/hv/bin/qdb", ""}, false},
        {"another program of that name", {true, 0, "/home/u/qdb", ""}, false},
        {"another program named like the replaced one", {true, 0, "/opt/hv/bin/qdbx (deleted)", ""}, false},
        {"nothing known of it", {false, 0, "/opt/hv/bin/qdb", ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(hvinit::MayAdopt(c.found, 0, "/opt/hv/bin/qdb"), c.adopted) << c.what;
    EXPECT_FALSE(hvinit::MayAdopt(mine, 0, "")) << "a program that is not there adopts nothing";
    EXPECT_TRUE(hvinit::MayAdopt(mine, 1000, "/opt/hv/bin/qdb")) << "root, the service running as another user";
    EXPECT_TRUE(hvinit::MayAdopt({true, 1000, "/opt/hv/bin/qdb", ""}, 1000, "/opt/hv/bin/qdb")) << "the service's user";
    EXPECT_TRUE(hvinit::MayAdopt({true, 0, "/usr/bin/dash", "/opt/hv/bin/qdb"}, 0, "/opt/hv/bin/qdb"))
        << "the script its interpreter runs";
    EXPECT_FALSE(hvinit::MayAdopt({true, 0, "/usr/bin/dash", "/opt/hv/bin/other"}, 0, "/opt/hv/bin/qdb"))
        << "another script";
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

    std::string Record() const { return (dir_ / "run" / "processes").string(); }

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
        const int found = hvinit::FindOwnPid(program_.c_str(), ::geteuid(), hvinit::ProcessRecord(Record()),
                                             [&](int pid, const ProcessOwner& o) { impostors.emplace_back(pid, o.euid); });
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

// A script is known by the file its interpreter runs, whether the kernel read
// its "#!" line or the interpreter was given it; a program that only reads
// the file is not the script.
TEST_F(ProcessOwnerTest, AScriptIsKnownByTheFileItsInterpreterRuns) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    const fs::path script = dir_ / (name_ + ".sh");
    std::ofstream(script) << "#!/bin/sh\nwhile :; do sleep 1; done\n";
    ::chmod(script.c_str(), 0755);
    const fs::path python = dir_ / (name_ + "py");
    std::ofstream(python) << "#!/usr/bin/env python3\nimport time\nwhile True:\n    time.sleep(1)\n";
    ::chmod(python.c_str(), 0755);
    const fs::path shell = fs::canonical("/bin/sh");
    // env finds python3 along PATH: the system's own, not a wrapper script.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    std::error_code ec;
    const fs::path python3 = fs::canonical("/usr/bin/python3", ec);
    EXPECT_EQ(hvinit::ScriptInterpreter(script), shell.string());
    EXPECT_EQ(hvinit::ScriptInterpreter(program_), "") << "a binary";

    enum Result { kAdopted, kImpostor, kNotIt };
    const struct {
        const char* what;
        std::vector<std::string> argv;
        fs::path exe;
        bool otherUser;
        fs::path program;
        Result result;
    } cases[] = {
        {"started as a program: the kernel reads its #! line", {script}, shell, false, script, kAdopted},
        {"its interpreter given the script", {"/bin/sh", script}, shell, false, script, kAdopted},
        {"given relative to the working directory", {"/bin/sh", "./" + name_ + ".sh"}, shell, false, script,
         kAdopted},
        {"a #!/usr/bin/env python3 program", {python}, python3, false, python, kAdopted},
        {"another user", {script}, shell, true, script, kImpostor},
        {"another script of that name", {"/bin/sh", script}, shell, false, dir_ / "other" / (name_ + ".sh"),
         kImpostor},
        {"a program that reads the script", {"/usr/bin/tail", "-f", script}, fs::canonical("/usr/bin/tail"),
         false, script, kNotIt},
    };
    for (const auto& c : cases) {
        if (c.exe.empty()) continue;  // no python3 here
        SCOPED_TRACE(c.what);
        std::ofstream(dir_ / "other" / (name_ + ".sh")) << "#!/bin/sh\nexit 0\n";
        Running process(c.argv, c.otherUser ? kOtherUser : ::geteuid(), dir_);
        ASSERT_TRUE(process.Runs(c.exe));
        int reported = 0;
        const hvinit::ProcessRecord none(Record());
        const int found = hvinit::FindOwnPid(c.program.c_str(), ::geteuid(), none, [&](int pid, const ProcessOwner&) {
            reported += pid == process.pid() ? 1 : 0;
        });
        EXPECT_EQ(found, c.result == kAdopted ? process.pid() : -1);
        EXPECT_EQ(hvinit::IsOwnProcess(process.pid(), c.program.c_str(), ::geteuid(), none), c.result == kAdopted);
        EXPECT_EQ(reported, c.result == kImpostor ? 1 : 0);
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

// What the service started is its own by its record, whatever user or image
// the process has taken since; the record is read from disk by whoever looks
// (another run of the service, a tool), and counts only while the pid has
// the start time recorded.
TEST_F(ProcessOwnerTest, TheRecordMakesTheServicesOwnProcessWhateverItRunsAsNow) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    Running process(program_, kOtherUser);
    ASSERT_TRUE(process.Runs(program_));
    const auto find = [&](const hvinit::ProcessRecord& record, int* reported) {
        *reported = 0;
        return hvinit::FindOwnPid(program_.c_str(), ::geteuid(), record, [&](int, const ProcessOwner&) { ++*reported; });
    };
    int reported = 0;
    EXPECT_EQ(find(hvinit::ProcessRecord::Loaded(Record()), &reported), -1);
    EXPECT_EQ(reported, 1);

    hvinit::ProcessRecord record(Record());
    ASSERT_EQ(record.AddStarted(process.pid(), program_.string()), 0);
    const hvinit::ProcessRecord again = hvinit::ProcessRecord::Loaded(Record());
    EXPECT_EQ(find(again, &reported), process.pid());
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(hvinit::IsOwnProcess(process.pid(), program_.c_str(), ::geteuid(), again));
    EXPECT_FALSE(hvinit::IsOwnProcess(process.pid(), lookalike_.c_str(), ::geteuid(), again))
        << "recorded for another program";

    // The file is input: each bad line and each changed value proves nothing.
    std::string text;
    ASSERT_EQ(portlib::platform::ReadWholeFile(Record(), &text, 1 << 16), 0);
    const std::string header = text.substr(0, text.find('\n') + 1);
    std::uint64_t ticks = 0;
    ASSERT_TRUE(hvinit::ReadStartTicks(process.pid(), &ticks));
    const std::string pid = std::to_string(process.pid());
    const std::string entry = "started " + pid + " " + std::to_string(ticks) + " " + program_.string() + "\n";
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
        bool adopted;
    } files[] = {
        {"as written", header + entry, 0660, true},
        {"bad lines around it", header + "started x 1 /p\nstarted " + pid + "\n" + entry + "garbage\n", 0660, true},
        {"another start time: the pid was reused", header + "started " + pid + " " + std::to_string(ticks + 1) +
                                                       " " + program_.string() + "\n", 0660, false},
        {"another boot", "hvinit-processes 1 0000\n" + entry, 0660, false},
        {"no header", entry, 0660, false},
        {"others may write it", header + entry, 0662, false},
        {"larger than the bound", header + entry + std::string(hvinit::ProcessRecord::kMostBytes, '#'), 0660, false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        fs::remove(Record());
        std::ofstream(Record()) << f.text;
        ::chmod(Record().c_str(), f.mode);
        EXPECT_EQ(find(hvinit::ProcessRecord::Loaded(Record()), &reported), f.adopted ? process.pid() : -1);
    }
}

// An impostor is reported once, also by a later run of the service that reads
// the record; one that has ended is not reported, and its pid, once taken by
// another process, is that process's.
TEST_F(ProcessOwnerTest, AnImpostorIsReportedOnceAcrossRunsOfTheService) {
    Running first(program_, ::geteuid());
    ASSERT_TRUE(first.Runs(program_));
    hvinit::ProcessRecord record(Record());
    EXPECT_TRUE(record.FirstReport(first.pid()));
    EXPECT_FALSE(record.FirstReport(first.pid()));
    EXPECT_FALSE(hvinit::ProcessRecord::Loaded(Record()).FirstReport(first.pid())) << "a later run";
    const int pid = first.pid();
    first.Stop();
    EXPECT_FALSE(record.FirstReport(pid)) << "ended: nothing to report";
}

// Another user's process that runs an interpreter on a script of the
// program's name is an impostor by that name alone: the path it gives is
// that user's to choose, and the lookup (run as root by the service) never
// opens what it leads to, here a link to a file only root may read.
TEST_F(ProcessOwnerTest, AnotherUsersScriptIsAnImpostorByItsNameAndWhatItNamesIsNotOpened) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    const fs::path script = dir_ / (name_ + ".sh");
    std::ofstream(script) << "#!/bin/sh\nwhile :; do sleep 1; done\n";
    ::chmod(script.c_str(), 0755);
    const fs::path rootsOwn = dir_ / "rootsown";
    std::ofstream(rootsOwn) << "#!/bin/sh\n";
    ::chmod(rootsOwn.c_str(), 0600);
    const fs::path users = dir_ / "users";
    fs::create_directory(users);
    ::chown(users.c_str(), kOtherUser, kOtherUser);
    fs::create_symlink(rootsOwn, users / (name_ + ".sh"));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, rootsOwn.c_str(), IN_OPEN), 0);
    // The shell reads its commands from its standard input (held open) and
    // keeps the script's name as its argument.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const int savedIn = ::dup(0);
    ::dup2(input[0], 0);
    Running process({"/bin/sh", "-s", name_ + ".sh"}, kOtherUser, users);
    ::dup2(savedIn, 0);
    ::close(savedIn);
    ::close(input[0]);
    ASSERT_TRUE(process.Runs(fs::canonical("/bin/sh")));

    int reported = 0;
    const hvinit::ProcessRecord none(Record());
    EXPECT_EQ(hvinit::FindOwnPid(script.c_str(), ::geteuid(), none,
                                 [&](int pid, const ProcessOwner&) { reported += pid == process.pid() ? 1 : 0; }),
              -1);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(hvinit::IsOwnProcess(process.pid(), script.c_str(), ::geteuid(), none));
    char events[256];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "root's file was opened for another user's process";
    ::close(watch);
    ::close(input[1]);
}

// A record that could not be read this time (here: no descriptor left) is
// never written over, which would drop the processes it holds; read again,
// it takes the new entry beside the old.
TEST_F(ProcessOwnerTest, ARecordThatCouldNotBeReadIsNotWrittenOver) {
    Running first(program_, ::geteuid());
    Running second(program_, ::geteuid());
    ASSERT_TRUE(first.Runs(program_));
    ASSERT_TRUE(second.Runs(program_));
    ASSERT_EQ(hvinit::ProcessRecord(Record()).AddStarted(first.pid(), program_.string()), 0);

    hvinit::ProcessRecord record(Record());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const int loaded = record.Load();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(loaded, EMFILE);
    EXPECT_TRUE(record.Unread());
    EXPECT_NE(record.AddStarted(second.pid(), program_.string()), 0);
    EXPECT_NE(hvinit::ProcessRecord::Loaded(Record()).StartedProgram(first.pid()), nullptr) << "dropped";

    ASSERT_EQ(record.Load(), 0);
    EXPECT_FALSE(record.Unread());
    ASSERT_EQ(record.AddStarted(second.pid(), program_.string()), 0);
    const hvinit::ProcessRecord both = hvinit::ProcessRecord::Loaded(Record());
    EXPECT_NE(both.StartedProgram(first.pid()), nullptr);
    EXPECT_NE(both.StartedProgram(second.pid()), nullptr);

    // A link in the record's place is not read, and the next write replaces it.
    fs::remove(Record());
    fs::create_symlink(dir_ / "elsewhere", Record());
    EXPECT_EQ(record.Load(), ELOOP);
    EXPECT_FALSE(record.Unread());
    ASSERT_EQ(record.AddStarted(first.pid(), program_.string()), 0);
    EXPECT_FALSE(fs::is_symlink(Record()));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

}  // namespace

