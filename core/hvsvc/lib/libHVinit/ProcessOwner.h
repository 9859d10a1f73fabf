// Whose a running process is: its effective user and the program file it
// runs. The monitor adopts a process found by its program's name only when
// both are its own, so that nobody can pass a process of theirs, named like
// a daemon, off as the daemon.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace hvinit {

struct ProcessOwner {
    bool known = false;  // false: /proc could not tell (gone, or not ours to read)
    uid_t euid = static_cast<uid_t>(-1);  // -1: not known
    std::string exe;     // /proc/PID/exe: " (deleted)" follows a file replaced since
};

// Reads /proc/PID/status (the effective user) and /proc/PID/exe.
ProcessOwner ReadProcessOwner(int pid);

// The file a command's program part names, with every link resolved; a
// bare name is looked for along PATH. "" when there is no such file.
std::string ProgramFile(const char* command);

// Whether a process found by its program's name may be adopted: run by
// serviceUid from program (ProgramFile), or from the file that stood there
// when it started (an upgrade since replaced it). A process /proc cannot
// tell about is not adopted.
bool MayAdopt(const ProcessOwner& found, uid_t serviceUid, const std::string& program);

// As find_pid_by_name, but only a process MayAdopt takes; every other
// process of that name is given to impostor with what is known of it.
using ImpostorSink = std::function<void(int pid, const ProcessOwner& owner)>;
int FindOwnPid(const char* command, uid_t serviceUid, const ImpostorSink& impostor);

// The name of a user ("uid N" when it has none).
std::string UserName(uid_t uid);

}  // namespace hvinit
