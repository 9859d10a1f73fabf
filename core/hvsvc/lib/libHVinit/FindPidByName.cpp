// Finding a running process of a program: by its name, then by the rule
// every lookup shares (ProcessOwner.h).
#include "ProcessList.h"
#include "ProcessOwner.h"
#include "ProcessRecord.h"
#include "UnixPath.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>

namespace hvinit {

std::string ProgramPattern(const char* command) {
    if (command == nullptr) return std::string();
    // The program part ends at the first '|', so "qdb.exe|arg" gives "qdb.exe"; a command without
    // '|' is taken whole.
    std::string program(command, std::strcspn(command, "|"));
    std::string pattern = portlib::basename(program.data());
    // Cutting at the first '.' and upper-casing turns "qdb.exe" into "QDB"; a name starting with
    // '.' gives "", which means no program.
    pattern.resize(std::strcspn(pattern.c_str(), "."));
    for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return pattern;
}

bool NameMatches(const char* name, const std::string& pattern) {
    if (name == nullptr || pattern.empty()) return false;
    std::string cut(name);
    // match_pattern upper-cases only the name's characters, which is why the pattern arrives
    // already upper-cased.
    cut.resize(std::strcspn(cut.c_str(), "."));
    return match_pattern(cut.c_str(), pattern.c_str()) == 1;
}

bool ImageMatches(const TaskListEntry& task, const std::string& pattern) {
    char image[sizeof task.imageName];
    // imageName need not end in '\0', so a copy with its last byte forced to '\0' bounds the name.
    std::memcpy(image, task.imageName, sizeof image);
    image[sizeof image - 1] = '\0';
    return NameMatches(image, pattern);
}

}  // namespace hvinit

int find_pid_by_name(const char* command) {
    const hvinit::ProcessRecord record = hvinit::ProcessRecord::Loaded();
    // No impostor sink is passed, so processes judged impostors are skipped silently.
    return hvinit::FindOwnPid(command, hvinit::ProcessRecord::ServiceUid(), record, nullptr);
}
