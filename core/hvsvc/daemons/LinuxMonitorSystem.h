// The monitor's system layer on Linux: wall-clock seconds, the service's own
// process of a program found over /proc by the rule every lookup shares
// (ProcessOwner.h: the service's record of what it started, else the user
// and the program file or script; another process of that name is reported
// once, also across restarts of the service, and left alone), a replaced
// program told by its process's "(deleted)" image whose path names a file
// again, pidfds as process handles (alive while not readable), SIGKILL
// through the pidfd, and children started by fork and exec in a session of
// their own, each recorded as started here. Every child started here is
// reaped by its own pid.
#pragma once

#include "MonitorSystem.h"
#include "ProcessRecord.h"

#include <mutex>

#include <set>
#include <sys/types.h>

namespace hvsvc {

class LinuxMonitorSystem : public MonitorSystem {
public:
    static constexpr int kKillWaitMs = 2000;

    LinuxMonitorSystem() = default;
    ~LinuxMonitorSystem() override;

    std::int64_t Now() override;
    void Sleep(int seconds) override;
    int FindPid(const char* command) override;
    int Open(int pid, const char* command, int* error) override;
    int Start(const std::vector<std::string>& argv, const ProcessLog& log, int* pid, int* handle) override;
    int Run(const std::vector<std::string>& argv) override;
    bool Alive(int handle) override;
    bool RunsReplacedProgram(int handle, const char* command) override;
    int Kill(int handle) override;
    void Close(int handle) override;
    void Reap() override;

    // Descriptors 0 to 2 open (on /dev/null when closed), so that a pidfd is
    // never 0 or 1, which the table reads as "no handle".
    static void KeepStandardDescriptors();

private:
    void ReapPid(pid_t pid);
    std::set<pid_t> children_;  // started here, not yet reaped
    // Under recordMutex_, which a change holds until the record is written.
    void LoadRecord();
    std::mutex recordMutex_;
    hvinit::ProcessRecord record_;
    bool recordLoaded_ = false;
};

}  // namespace hvsvc
