#include "ProcessOwner.h"

#include "ProcessList.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace hvinit {

namespace {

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

bool MayAdopt(const ProcessOwner& found, uid_t serviceUid, const std::string& program) {
    if (!found.known || program.empty() || found.euid != serviceUid) return false;
    return found.exe == program || found.exe == program + " (deleted)";
}

int FindOwnPid(const char* command, uid_t serviceUid, const ImpostorSink& impostor) {
    const std::string pattern = ProgramPattern(command);
    if (pattern.empty()) return -1;
    const std::string program = ProgramFile(command);
    std::vector<TaskListEntry> tasks;
    ListTasks(&tasks, TaskDetail::Name);
    const auto self = static_cast<std::uint32_t>(::getpid());
    int found = -1;
    for (const TaskListEntry& t : tasks) {
        if (t.pid == self || !ImageMatches(t, pattern)) continue;
        const ProcessOwner owner = ReadProcessOwner(static_cast<int>(t.pid));
        if (MayAdopt(owner, serviceUid, program))
            found = static_cast<int>(t.pid);
        else if (impostor)
            impostor(static_cast<int>(t.pid), owner);
    }
    return found;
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
