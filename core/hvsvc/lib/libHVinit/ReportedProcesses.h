// The processes already reported, so that each is reported once however
// often it is found again. The memory is bounded: when it is full, the
// processes that have ended are forgotten; while every remembered one still
// runs, a further one is not reported (nor remembered), so that a user who
// starts thousands of processes cannot make each poll report them all anew.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <set>

namespace hvinit {

class ReportedProcesses {
public:
    explicit ReportedProcesses(std::size_t capacity) : capacity_(capacity) {}
    // Whether pid is to be reported now (seen for the first time, with
    // room to remember it). alive tells whether a remembered pid still runs.
    bool FirstSight(int pid, const std::function<bool(int)>& alive);

private:
    const std::size_t capacity_;
    std::mutex mutex_;  // the dispatcher and the monitor both look
    std::set<int> pids_;
};

// Whether a process with this pid exists.
bool ProcessExists(int pid);

}  // namespace hvinit
