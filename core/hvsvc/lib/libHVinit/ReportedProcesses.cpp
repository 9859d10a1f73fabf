/*
 * Remembers reported pids under one mutex, within a fixed capacity.
 */
#include "ReportedProcesses.h"

#include <cerrno>
#include <csignal>
#include <iterator>

namespace hvinit {

bool ReportedProcesses::FirstSight(int pid, const std::function<bool(int)>& alive) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (pids_.count(pid) != 0) return false;
    if (pids_.size() >= capacity_) {
        // Full: pids that alive says have ended are dropped. A pid that still finds no room is
        // neither reported nor remembered.
        for (auto it = pids_.begin(); it != pids_.end();) it = alive(*it) ? std::next(it) : pids_.erase(it);
        if (pids_.size() >= capacity_) return false;
    }
    pids_.insert(pid);
    return true;
}

// EPERM still means a process holds the pid, just one this caller may not signal.
bool ProcessExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace hvinit
