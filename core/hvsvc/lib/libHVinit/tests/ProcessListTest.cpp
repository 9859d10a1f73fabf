// The process list and the search by name, on real processes: the probe
// program copied under names unique to this test process.
#include "ProcessList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared here so posix_spawn can hand each probe this process's environment unchanged.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A started copy of the probe; killed and reaped at the end.
class Probe {
public:
    // The probe's standard input is the read end of a pipe whose write end this object keeps until
    // destruction. If pipe2 fails, pid_ stays -1 and nothing is started.
    Probe(const fs::path& program, std::vector<std::string> args) {
        int in[2];
        // O_CLOEXEC keeps both pipe ends out of the child. The exception is the dup2 onto
        // descriptor 0, which carries no close-on-exec flag, so the child holds only its stdin.
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<std::string> argvText = {program.string()};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of argvText, so argvText must not change or go away before
        // posix_spawn returns.
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        // On spawn failure pid_ is set to -1, so the destructor and Reap skip kill and waitpid.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        // Once the parent has closed its read end, only the child holds it. Closing stdin_ later
        // gives the child end of input.
        stdin_ = in[1];
    }
    // stdin_ is closed first, then the child gets SIGKILL and is waited for, so no zombie outlives
    // the Probe.
    ~Probe() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    pid_t pid() const { return pid_; }
    // Returns the raw waitpid status, or 0 when there is nothing to reap. pid_ is then cleared so
    // the destructor never signals a pid that may have been reused.
    int Reap() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

// Waits (bounded) until pid's state letter in /proc is `state`.
bool WaitForState(pid_t pid, char state) {
    // 500 tries 10 ms apart bound the wait to about five seconds.
    for (int i = 0; i < 500; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        if (FILE* f = std::fopen(path, "r")) {
            // Zero-filled so that, if fgets reads nothing, strrchr sees an empty string.
            char line[512] = {};
            const bool got = std::fgets(line, sizeof line, f) != nullptr;
            std::fclose(f);
            // The name in parentheses may itself hold ')' or spaces, so the last ')' is used. For
            // "7 (a) b) S 1", it finds the ')' before " S", and close[2] is 'S'.
            const char* close = std::strrchr(line, ')');
            if (got && close != nullptr && close[1] == ' ' && close[2] == state) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits (bounded) until the process list shows pid with image `image`.
bool WaitListed(pid_t pid, const std::string& image) {
    for (int i = 0; i < 500; ++i) {
        TaskListEntry e;
        // Callers pass names already cut to 31 characters, the length at which they expect the
        // list's image names.
        if (read_task_entry(pid, &e) && image == e.imageName) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ProcessList : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so tmpl then names the created directory.
        char tmpl[] = "/tmp/hvplXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The tag carries this process's pid, so copies from concurrent test runs have distinct
        // names and searches by name don't see each other's probes.
        tag_ = "hvt" + std::to_string(::getpid());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The probe copied as <dir>/<tag><suffix>.
    fs::path Copy(const std::string& suffix) {
        const fs::path to = dir_ / (tag_ + suffix);
        fs::copy_file(HV_PROBE_BIN, to, fs::copy_options::overwrite_existing);
        return to;
    }
    // Starts a copy and waits until it runs under its own image.
    std::unique_ptr<Probe> Start(const fs::path& program, std::vector<std::string> args = {"wait"}) {
        auto p = std::make_unique<Probe>(program, std::move(args));
        EXPECT_GT(p->pid(), 0);
        // Waits on the first 31 characters of the file name, the form the list's image names take.
        EXPECT_TRUE(WaitListed(p->pid(), program.filename().string().substr(0, 31)));
        return p;
    }
    std::string Upper(std::string s) {
        // The value is cast to unsigned char because toupper is undefined for negative values
        // other than EOF.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // What `probe find <command>` prints when run under the copy `program`.
    int FindFrom(const fs::path& program, const std::string& command) {
        // The output goes through a file by shell redirection. The single quotes pass a command
        // holding '|' or spaces to the probe as one argument.
        const std::string out = (dir_ / "find.out").string();
        const std::string cmd = program.string() + " find '" + command + "' > " + out;
        // -100 marks a failed run or unreadable output, distinct from the -1 that means nothing
        // was found.
        if (std::system(cmd.c_str()) != 0) return -100;
        FILE* f = std::fopen(out.c_str(), "r");
        int pid = -100;
        if (f != nullptr) {
            if (std::fscanf(f, "%d", &pid) != 1) pid = -100;
            std::fclose(f);
        }
        return pid;
    }

    fs::path dir_;
    std::string tag_;
};

// The pids of the kernel threads /proc shows now (PF_KTHREAD among the
// flags of their stat line). A pid namespace shows none, and its pid 2 is
// an ordinary process.
std::set<std::uint32_t> KernelThreads() {
    std::set<std::uint32_t> out;
    // skip_permission_denied keeps an unreadable /proc entry from ending the scan with an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
        const std::string name = e.path().filename().string();
        // Only directories named wholly by digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // The flags are the seventh field after the closing ')', so six fields are read past
        // first. Counting from the start of the line, flags is field nine.
        std::istringstream fields(line.substr(close + 1));
        std::string state, ppid, pgrp, session, tty, tpgid;
        unsigned long flags = 0;
        if (fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags && (flags & 0x00200000UL) != 0)
            out.insert(static_cast<std::uint32_t>(std::stoul(name)));
    }
    return out;
}

TEST_F(ProcessList, ListsThisProcessWithItsCounters) {
    const std::set<std::uint32_t> kernel = KernelThreads();
    std::vector<TaskListEntry> tasks;
    // At least two entries are expected: this process and one more.
    ASSERT_GT(get_task_list(&tasks), 1);
    const TaskListEntry* self = nullptr;
    for (const TaskListEntry& t : tasks) {
        if (t.pid == static_cast<std::uint32_t>(::getpid())) self = &t;
        // Every kernel thread seen in /proc must be absent from the list.
        EXPECT_EQ(kernel.count(t.pid), 0u) << t.pid << " (" << t.imageName << ") is a kernel thread";
        EXPECT_LT(std::strlen(t.imageName), sizeof t.imageName);
        EXPECT_EQ(t.window, 0u);
        EXPECT_EQ(t.windowTitle[0], '\0');
    }
    ASSERT_NE(self, nullptr);
    // The executable's file name, cut to 31 characters, is what this process's entry must carry as
    // its image.
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string().substr(0, 31);
    EXPECT_EQ(exe, self->imageName);
    EXPECT_EQ(self->parentPid, static_cast<std::uint32_t>(::getppid()));
    EXPECT_GT(self->createTime, 0u);
    EXPECT_GE(self->threadCount, 1u);
    EXPECT_GT(self->virtualSize, 0u);
    // Given a positive virtual size, the peak only has to be at least 1.
    EXPECT_GE(self->peakVirtualSize, self->virtualSize > 0 ? 1u : 0u);
    EXPECT_GT(self->workingSetSize, 0u);
    EXPECT_GE(self->peakWorkingSetSize, self->workingSetSize / 2);
    EXPECT_GT(self->pageFaultCount, 0u);
    EXPECT_EQ(enable_debug_privilege(), 1);
}

TEST_F(ProcessList, FindsARunningProgramByItsName) {
    const fs::path qdb = Copy("qdb");
    const fs::path note = Copy("note.exe");
    auto a = Start(qdb);
    auto b = Start(note);
    const std::string q = qdb.filename().string();
    struct Case {
        std::string command;
        pid_t pid;
    };
    // Each command is paired with the pid expected, or -1. Text after '|' is not part of the name,
    // a prefix without '*' matches nothing, and an empty name, including one left before a leading
    // '|', finds nothing.
    const Case cases[] = {
        {qdb.string(), a->pid()},
        {q, a->pid()},
        {q + ".EXE", a->pid()},                  // the pattern's extension is cut as the image's is
        {"C:\\hv\\bin\\" + q + ".exe", a->pid()},
        {qdb.string() + "|-a -b", a->pid()},
        {Upper(q), a->pid()},
        {Upper(tag_) + "Q*", a->pid()},
        {Upper(tag_) + "NOTE*", b->pid()},       // image note.exe, compared as NOTE
        {tag_ + "note", b->pid()},
        {tag_ + "note.exe|x", b->pid()},
        {tag_ + "qd", -1},
        {tag_ + "zz", -1},
        {"", -1},
        {"|" + q, -1},
    };
    // The command is streamed into the failure message so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(find_pid_by_name(c.command.c_str()), c.pid) << c.command;
    EXPECT_EQ(find_pid_by_name(nullptr), -1);
}

TEST_F(ProcessList, TheLastListedMatchWins) {
    const fs::path qdb = Copy("dup");
    auto a = Start(qdb);
    auto b = Start(qdb);
    std::vector<TaskListEntry> tasks;
    get_task_list(&tasks);
    // last ends as whichever of the two probes comes later in list order, and the search must
    // return that one.
    pid_t last = -1;
    for (const TaskListEntry& t : tasks)
        if (t.pid == static_cast<std::uint32_t>(a->pid()) || t.pid == static_cast<std::uint32_t>(b->pid()))
            last = static_cast<pid_t>(t.pid);
    EXPECT_EQ(find_pid_by_name(qdb.c_str()), last);
}

TEST_F(ProcessList, TheCallerNeverFindsItself) {
    const fs::path self = Copy("self");
    // The copy runs the search itself, so at first it is the only process with that image, and -1
    // shows the caller is left out. Once a second copy is started, that copy is found.
    EXPECT_EQ(FindFrom(self, self.string()), -1);
    auto other = Start(self);
    EXPECT_EQ(FindFrom(self, self.string()), other->pid());
}

TEST_F(ProcessList, ZombiesAreSkipped) {
    const fs::path gone = Copy("gone");
    // Started with "exit" and not reaped, the probe stays a zombie until Reap below.
    Probe zombie(gone, {"exit"});
    ASSERT_TRUE(WaitForState(zombie.pid(), 'Z'));
    EXPECT_EQ(find_pid_by_name(gone.c_str()), -1);
    TaskListEntry e;
    EXPECT_FALSE(read_task_entry(zombie.pid(), &e));
    // The reap comes only after the checks, so the zombie exists while they run.
    zombie.Reap();
}

TEST_F(ProcessList, KillTaskKillsOnlyTheProcessListed) {
    const fs::path prog = Copy("kill");
    auto p = Start(prog);
    TaskListEntry entry;
    ASSERT_TRUE(read_task_entry(p->pid(), &entry));

    // A changed image name or start time makes the entry describe another process. kill_task
    // returns 0 for both, and the probe must stay alive.
    TaskListEntry otherImage = entry;
    std::strcpy(otherImage.imageName, "bash");
    EXPECT_EQ(kill_task(&otherImage, 1), 0);
    TaskListEntry otherStart = entry;
    otherStart.createTime += 1;  // the same pid and name, started at another time: another process
    EXPECT_EQ(kill_task(&otherStart, 0), 0);
    EXPECT_TRUE(WaitForState(p->pid(), 'S'));  // still there

    EXPECT_EQ(kill_task(&entry, 0), 1);
    const int status = p->Reap();
    // The status must show death by SIGKILL, which proves kill_task sent that signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Once the process is reaped, the same entry matches nothing and returns 0.
    EXPECT_EQ(kill_task(&entry, 1), 0);  // gone
    EXPECT_EQ(kill_task(nullptr, 1), 0);
}

}  // namespace
