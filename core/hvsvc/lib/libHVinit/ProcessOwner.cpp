#include "ProcessOwner.h"

#include "ProcessList.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hvinit {

namespace {

constexpr const char kDeletedSuffix[] = " (deleted)";

std::string Resolved(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

}  // namespace

ProcessOwner ReadProcessOwner(int pid) {
    ProcessOwner owner;
    if (pid <= 0) return owner;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    std::string line;
    bool gotUid = false;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") != 0) continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0;
        unsigned long effective = 0;
        if (fields >> real >> effective) {
            owner.euid = static_cast<uid_t>(effective);
            gotUid = true;
        }
        break;
    }
    char image[PATH_MAX + 16];
    const ssize_t n = ::readlink((dir + "/exe").c_str(), image, sizeof image - 1);
    if (!gotUid || n <= 0) return owner;
    owner.exe.assign(image, static_cast<std::size_t>(n));
    owner.known = true;
    return owner;
}

std::string ProgramFile(const char* command) {
    if (command == nullptr) return std::string();
    const std::string program(command, std::strcspn(command, "|"));
    if (program.empty()) return std::string();
    if (program.find('/') != std::string::npos) return Resolved(program);
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return Resolved(candidate);
    }
    return std::string();
}

std::string ScriptInterpreter(const std::string& file) {
    // The path may come from another user's process: only a regular file is
    // opened (a device's open may do something).
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string();
    char head[256];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n < 2 || head[0] != '#' || head[1] != '!') return std::string();
    const std::string text(head + 2, static_cast<std::size_t>(n) - 2);
    const std::size_t end = text.find('\n');
    if (end == std::string::npos && n == static_cast<ssize_t>(sizeof head - 1)) return std::string();  // too long to tell
    std::istringstream words(text.substr(0, end));
    std::string interpreter;
    if (!(words >> interpreter)) return std::string();
    if (interpreter.size() < 4 || interpreter.compare(interpreter.size() - 4, 4, "/env") != 0) return Resolved(interpreter);
    for (std::string word; words >> word;)
        if (word[0] != '-') return word.find('/') != std::string::npos ? Resolved(word) : ProgramFile(word.c_str());
    return std::string();
}

namespace {

constexpr std::size_t kMostArgumentBytes = 4096;
constexpr int kMostOptions = 8;

// The first argument after the program's name that is not an option: the
// script an interpreter runs, as it was given. "" none.
std::string ScriptArgument(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text(kMostArgumentBytes, '\0');
    std::size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd, &text[got], text.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    std::size_t at = text.find('\0');  // past the program's own name
    bool optionsEnded = false;
    for (int i = 0; at != std::string::npos && at + 1 < text.size() && i <= kMostOptions; ++i) {
        const std::size_t from = at + 1;
        at = text.find('\0', from);
        if (at == std::string::npos) return std::string();  // cut at the bound: not to be trusted
        const std::string word = text.substr(from, at - from);
        if (word.empty()) return std::string();
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word[0] != '-') return word;
    }
    return std::string();
}

std::string WithoutDeleted(const std::string& exe) {
    constexpr std::size_t n = sizeof kDeletedSuffix - 1;
    return exe.size() > n && exe.compare(exe.size() - n, n, kDeletedSuffix) == 0 ? exe.substr(0, exe.size() - n) : exe;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool UserMayRun(const ProcessOwner& found, uid_t serviceUid) {
    return found.known && (found.euid == 0 || found.euid == serviceUid);
}

// What a lookup knows of the program it looks for.
struct Query {
    std::string pattern;      // ProgramPattern
    std::string part;         // the program part as the command writes it
    std::string program;      // ProgramFile; "" none
    bool named = false;       // the command names a file: only that file counts
    std::string interpreter;  // program is a script: its interpreter's file
};

Query QueryOf(const char* command) {
    Query q;
    q.pattern = ProgramPattern(command);
    if (q.pattern.empty()) return q;
    q.part.assign(command, std::strcspn(command, "|"));
    q.program = ProgramFile(command);
    q.named = q.part.find('/') != std::string::npos || !q.program.empty();
    if (!q.program.empty()) q.interpreter = ScriptInterpreter(q.program);
    return q;
}

// Whether the record holds pid as started for the queried program.
bool Recorded(int pid, const Query& q, const ProcessRecord& record) {
    const std::string* started = record.StartedProgram(pid);
    if (started == nullptr) return false;
    if (*started == q.part) return true;
    if (q.named) return !q.program.empty() && ProgramFile(started->c_str()) == q.program;
    return NameMatches(BaseName(*started).c_str(), q.pattern);
}

enum class Verdict { Other, Own, Impostor };

Verdict Judge(const TaskListEntry& task, const Query& q, uid_t serviceUid, const ProcessRecord& record,
              ProcessOwner* owner) {
    const int pid = static_cast<int>(task.pid);
    if (Recorded(pid, q, record)) return Verdict::Own;
    const bool byImage = ImageMatches(task, q.pattern);
    if (!byImage) {
        // A script shows its interpreter's image: only a process of that
        // image (or, for a bare name, one whose script is so named) is read.
        if (q.named && (q.interpreter.empty() ||
                        std::strncmp(task.imageName, BaseName(q.interpreter).c_str(), sizeof task.imageName - 1) != 0))
            return Verdict::Other;
        if (!q.named && !NameMatches(BaseName(ScriptArgument(pid)).c_str(), q.pattern)) return Verdict::Other;
    }
    *owner = ReadProcessOwner(pid);
    if (!byImage) {
        // The script of a process of another user is never looked at: its
        // path is that user's to choose (a link to a file only root may read,
        // a file system that does not answer). Its name alone makes it an
        // impostor.
        if (!owner->known) return Verdict::Other;
        if (!UserMayRun(*owner, serviceUid))
            return NameMatches(BaseName(ScriptArgument(pid)).c_str(), q.pattern) ? Verdict::Impostor : Verdict::Other;
        owner->script = ScriptRunBy(pid, owner->exe);
        // Another script of that name is as much an impostor as a program's lookalike.
        if (owner->script.empty() || !NameMatches(BaseName(owner->script).c_str(), q.pattern)) return Verdict::Other;
    }
    const bool own = q.named ? MayAdopt(*owner, serviceUid, q.program) : UserMayRun(*owner, serviceUid);
    return own ? Verdict::Own : Verdict::Impostor;
}

}  // namespace

std::string ScriptRunBy(int pid, const std::string& exe) {
    const std::string argument = ScriptArgument(pid);
    if (argument.empty() || exe.empty()) return std::string();
    const std::string script =
        Resolved(argument[0] == '/' ? argument : "/proc/" + std::to_string(pid) + "/cwd/" + argument);
    if (script.empty()) return std::string();
    const std::string interpreter = ScriptInterpreter(script);
    return !interpreter.empty() && interpreter == WithoutDeleted(exe) ? script : std::string();
}

bool MayAdopt(const ProcessOwner& found, uid_t serviceUid, const std::string& program) {
    if (!UserMayRun(found, serviceUid) || program.empty()) return false;
    return found.exe == program || found.exe == program + kDeletedSuffix || found.script == program;
}

int FindOwnPid(const char* command, uid_t serviceUid, const ProcessRecord& record, const ImpostorSink& impostor) {
    const Query q = QueryOf(command);
    if (q.pattern.empty()) return -1;
    std::vector<TaskListEntry> tasks;
    ListTasks(&tasks, TaskDetail::Name);
    const auto self = static_cast<std::uint32_t>(::getpid());
    int found = -1;
    for (const TaskListEntry& t : tasks) {
        if (t.pid == self) continue;
        ProcessOwner owner;
        switch (Judge(t, q, serviceUid, record, &owner)) {
        case Verdict::Own:
            // One the service started comes before any other.
            if (Recorded(static_cast<int>(t.pid), q, record)) return static_cast<int>(t.pid);
            found = static_cast<int>(t.pid);
            break;
        case Verdict::Impostor:
            if (impostor) impostor(static_cast<int>(t.pid), owner);
            break;
        case Verdict::Other: break;
        }
    }
    return found;
}

bool IsOwnProcess(int pid, const char* command, uid_t serviceUid, const ProcessRecord& record) {
    const Query q = QueryOf(command);
    TaskListEntry task{};
    if (q.pattern.empty() || !ReadTask(pid, &task, TaskDetail::Name)) return false;
    ProcessOwner owner;
    return Judge(task, q, serviceUid, record, &owner) == Verdict::Own;
}

std::string UserName(uid_t uid) {
    if (uid == static_cast<uid_t>(-1)) return "an unknown user";
    std::vector<char> buf(4096);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &result) == 0 && result != nullptr && result->pw_name)
        return result->pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace hvinit
