/*
 * Starts and kills the processes named by HV-init slot commands, through a MonitorSystem. Start
 * takes over a copy already running under the command, unless that copy runs a replaced program
 * file and can be ended. Otherwise it splits the bar-separated command into arguments and creates
 * the process, with a log file when the registry turns logging on. Kill finds the slot holding the
 * pid, uses the slot's held handle or opens one, returns -2 on each failure and 1 on success, and
 * moves the slot's next poll time.
 */
#include "HvinitProcessControl.h"

#include "HvinitConfigLine.h"
#include "InstallPaths.h"
#include "RegHV.h"
#include "UnixPath.h"
#include "qdberr.h"
#include "platform/Win32Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace hvsvc {

// Splits at each bar and drops empty words. Example: "a||b|" gives "a" and "b".
std::vector<std::string> HvinitProcessControl::Argv(const std::string& command) {
    std::vector<std::string> argv;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = command.find('|', start);
        const std::string word = command.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!word.empty()) argv.push_back(word);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return argv;
}

// Logging stays off unless ProcessLogging reads as a nonzero number; a failed read returns the log
// with no path. The name is the program's base name cut at its first dot, so agent.bin logs to
// root/tmp/agent.log. QDB and MXRCFGSTORE, in any case, get no log.
ProcessLog HvinitProcessControl::LogFor(const std::string& command, bool append) {
    ProcessLog log;
    log.append = append;
    char value[64];
    portlib::DWORD size = sizeof value;
    portlib::DWORD type = 0;
    if (portlib::RegHVGetStr("HVINIT", "ProcessLogging", value, &size, &type) != 0 || std::atoi(value) == 0)
        return log;
    std::string root;
    const int rc = InstallPaths::RootDir(&root);
    if (rc != 0) {
        std::printf("RegHVGetStr failed %d, %s\n", rc, "RootDir");
        return log;
    }
    std::string program = HvinitConfigLine::ProgramPart(command);
    std::string name = portlib::basename(program.data());
    name = name.substr(0, name.find('.'));
    if (name.empty() || ::strcasecmp(name.c_str(), "QDB") == 0 || ::strcasecmp(name.c_str(), "MXRCFGSTORE") == 0)
        return log;
    log.path = root + "/tmp/" + name + ".log";
    return log;
}

bool HvinitProcessControl::Start(const std::string& command, bool recover, StartedProcess* started) {
    const int running = system_.FindPid(command.c_str());
    int openError = 0;
    // A result above 1 is a usable handle; -1 means no copy was running.
    const int found = running > 0 ? system_.Open(running, command.c_str(), &openError) : -1;
    // A copy that runs a program file replaced since (an upgrade) is not
    // adopted: it ends, and the installed program starts in its place.
    bool replaced = false;
    if (found > 1 && system_.RunsReplacedProgram(found, command.c_str())) {
        pxm_err(6, recover ? 19122 : 19114, __FILE__, __LINE__, 0, 0,
                "Process %s is running a program file replaced since it started (pid=%ld) - HV-init ends it and "
                "starts the installed one.\n",
                command.c_str(), static_cast<long>(running));
        const int killed = system_.Kill(found);
        // Only a successful kill closes the handle and lets a fresh start go ahead. Otherwise the
        // old copy is adopted below with the handle already found.
        if (killed == 0) {
            system_.Close(found);
            replaced = true;
        } else {
            // Still running: it is monitored as it is.
            pxm_err(3, 19166, __FILE__, __LINE__, 0, 0, "hvinit: Unable to terminate process, pid=%ld , error %d\n",
                    static_cast<long>(running), killed);
        }
    }
    if (running > 0 && !replaced) {
        const int id = recover ? 19122 : 19114;
        if (found > 1)
            pxm_err(6, id, __FILE__, __LINE__, 0, 0,
                    "Process %s is already running; (pid=%ld) - HV-init will start monitoring.\n", command.c_str(),
                    static_cast<long>(running));
        else
            pxm_err(6, id, __FILE__, __LINE__, 0, 0,
                    "Process %s is already running; (pid=%ld) - Unable to open process %d - HV-init will start "
                    "monitoring.\n",
                    command.c_str(), static_cast<long>(running), openError);
        started->pid = running;
        // Handle 0 means the running copy is monitored without a handle of its own, because Open
        // failed.
        started->handle = found > 1 ? found : 0;
        return true;
    }
    const std::vector<std::string> argv = Argv(command);
    std::string line = command;
    for (char& c : line)
        if (c == '|') c = ' ';
    int pid = -1;
    int handle = 0;
    // A command made only of bars gives no arguments and fails without trying a start. recover
    // sets the log to append, so restarts keep the earlier output.
    const int err = argv.empty() ? portlib::platform::HV_ERROR_INVALID_PARAMETER
                                 : system_.Start(argv, LogFor(command, recover), &pid, &handle);
    if (err != 0) {
        pxm_err(3, 200006, __FILE__, __LINE__, 0, 0, "Unable to create process %s, error 0x%x", line.c_str(),
                static_cast<unsigned>(err));
        return false;
    }
    pxm_err(6, 200006, __FILE__, __LINE__, 0, 0, "Created process %s", line.c_str());
    started->pid = pid;
    started->handle = handle;
    return true;
}

int HvinitProcessControl::Kill(long pid, int /*exitCode: a killed process has none here*/) {
    // Pids from 2 to 0x7fffffff are accepted.
    if (pid < 2 || pid > 0x7fffffff) {
        pxm_err(3, 19167, __FILE__, __LINE__, 0, 0, "Illegal process id (pid=%ld).\n", pid);
        return -2;
    }
    int slot = -1;
    for (int n = 0; n < hvinit::kSlotCount && slot < 0; ++n)
        if (table_->slots[n].inUse == 1 && table_->slots[n].pid == pid) slot = n;
    char command[hvinit::kCommandBytes] = {};
    if (slot >= 0) {
        hvinit::HvinitSlot& s = table_->slots[slot];
        // While the kill runs, the slot's poll is pushed kKillPollDelay ahead. After a successful
        // kill it is set back to now, so Poll checks the slot soon after.
        s.nextPollTime = static_cast<std::int32_t>(system_.Now() + kKillPollDelay);
        // The table is shared: its text may lack a terminator.
        std::memcpy(command, s.command, sizeof command - 1);
        pxm_err(6, 19166, __FILE__, __LINE__, 0, 0, "Killing the process %s (pid=%ld).\n", command, pid);
    } else {
        pxm_err(6, 19166, __FILE__, __LINE__, 0, 0, "Killing the process (pid=%ld).\n", pid);
    }
    int handle = slot >= 0 ? handles_.Held(slot) : 0;
    // A handle held for the slot is dropped from SlotHandles after the kill; a handle opened here
    // is closed instead. Either way it is released whether or not the kill succeeds.
    const bool own = handle > 1;
    if (!own) {
        int err = 0;
        // A slot's pid is killed only while it still runs the slot's program.
        handle = system_.Open(static_cast<int>(pid), slot >= 0 ? command : nullptr, &err);
        if (handle <= 1) {
            pxm_err(3, 19166, __FILE__, __LINE__, 0, 0, "Unable to open process to kill, pid=%ld\n", pid);
            return -2;
        }
    }
    const int err = system_.Kill(handle);
    if (own) handles_.Drop(slot);
    else system_.Close(handle);
    if (err != 0) {
        if (own)
            pxm_err(3, 19166, __FILE__, __LINE__, 0, 0,
                    "hvinit: Unable to terminate process [%s], pid=%ld , error %d, index %d\n", command, pid, err, slot);
        else
            pxm_err(3, 19166, __FILE__, __LINE__, 0, 0, "hvinit: Unable to terminate process, pid=%ld , error %d\n",
                    pid, err);
        return -2;
    }
    if (slot >= 0) {
        pxm_err(6, 19168, __FILE__, __LINE__, 0, 0, "Killed the process %s (pid=%ld).\n", command, pid);
        table_->slots[slot].nextPollTime = static_cast<std::int32_t>(system_.Now());
    } else {
        pxm_err(6, 19168, __FILE__, __LINE__, 0, 0, "Killed the process (pid=%ld).\n", pid);
    }
    return 1;
}

}  // namespace hvsvc
