// Which running process is a command's program, by one rule that the
// monitor and every tool that looks a process up share:
// - a process the service started for that program (its record: pid and
//   start time), whatever program image or user it runs under by now;
// - else a process of the command's program, run by root or by the
//   service's user: its executable is the program's file (or the file that
//   stood there when it started, replaced since), or, for a script, the
//   script is the file its interpreter runs. A command that names no file
//   (a bare name not found along PATH) is matched by that name alone.
// Any other process of the program's name is not the program's.
#pragma once

#include "ProcessRecord.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace hvinit {

struct ProcessOwner {
    bool known = false;  // false: /proc could not tell (gone, or not ours to read)
    uid_t euid = static_cast<uid_t>(-1);  // -1: not known
    std::string exe;     // /proc/PID/exe: " (deleted)" follows a file replaced since
    std::string script;  // the script its interpreter runs, "" none (ScriptRunBy)
};

// Reads /proc/PID/status (the effective user) and /proc/PID/exe.
ProcessOwner ReadProcessOwner(int pid);

// The file a command's program part names, with every link resolved; a
// bare name is looked for along PATH. "" when there is no such file.
std::string ProgramFile(const char* command);

// The interpreter a script's "#!" line runs, links resolved ("/usr/bin/env
// NAME" runs NAME along PATH); "" when file is not a script.
std::string ScriptInterpreter(const std::string& file);
// The script the process's interpreter (exe, as ReadProcessOwner reads it)
// runs: its first argument that is not an option, against its working
// directory, when that file is a script whose interpreter is exe. "" none.
std::string ScriptRunBy(int pid, const std::string& exe);

// Whether a process not in the service's record counts as program's (a
// file, ProgramFile): run by root or serviceUid, from program or from the
// file that stood there when it started, or a script run by its
// interpreter. Nothing /proc cannot tell about counts.
bool MayAdopt(const ProcessOwner& found, uid_t serviceUid, const std::string& program);

// The pid of the command's program by the rule above: a recorded one before
// any other, else the last listed; -1 none. Every other process of the
// program's name is given to impostor with what is known of it.
using ImpostorSink = std::function<void(int pid, const ProcessOwner& owner)>;
int FindOwnPid(const char* command, uid_t serviceUid, const ProcessRecord& record, const ImpostorSink& impostor);
// Whether pid is the command's program by the same rule.
bool IsOwnProcess(int pid, const char* command, uid_t serviceUid, const ProcessRecord& record);

// The name of a user ("uid N" when it has none).
std::string UserName(uid_t uid);

}  // namespace hvinit
