/*
 * Writes FAILED and RESTORED event lines for each path, keyed by "sys device". Each kind of line
 * is rate-bound under its own limiter key. Report, ReportUnchanged and Flush each run under the
 * mutex, and write through Write, which resets held and records what was last said.
 */
#include "PathChangeLines.h"

#include <utility>

namespace {

// The rate bound's key of one kind of line of a path.
std::string KindKey(bool restored, const std::string& path) {
    // Each kind gets its own key, so RESTORED lines never use up FAILED's quota.
    return std::string(restored ? "RESTORED " : "FAILED ") + path;
}

}  // namespace

// The limiter's event callback does nothing; only its Admit answer is used here.
PathChangeLines::PathChangeLines(Writer w, std::chrono::milliseconds interval)
    : writer(std::move(w)),
      limiter([](portlib::platform::EventType, std::uint16_t, std::uint32_t, std::string_view) {}, interval) {}

void PathChangeLines::Write(Path& path) {
    std::string text = "Holdervane: communication to " + path.sys + " by " + path.device +
                       (path.restored ? " RESTORED" : " FAILED");
    // For example, a held count of 3 adds "(3 more since the last report)".
    if (path.held != 0) text += " (" + std::to_string(path.held) + " more since the last report)";
    writer(path.restored ? 959 : 960, text);
    path.held = 0;
    path.written = true;
    path.lastWritten = path.restored;
}

PathChangeLines::Path& PathChangeLines::Find(const std::string& key, const std::string& sys,
                                              const std::string& device) {
    auto it = paths.find(key);
    if (it == paths.end()) {
        // At the limiter's key limit the whole table is dropped, and every path's held and written
        // state is lost with it.
        if (paths.size() >= portlib::platform::EventLogLimiter::kMaxKeys) paths.clear();
        it = paths.emplace(key, Path{sys, device}).first;
    }
    return it->second;
}

void PathChangeLines::Report(bool restored, const std::string& sys, const std::string& device) {
    const std::string key = sys + " " + device;
    std::lock_guard<std::mutex> hold(mutex);
    Path& path = Find(key, sys, device);
    path.restored = restored;
    // This FAILED bypasses the limiter.
    const bool failedAfterRestored = !restored && path.written && path.lastWritten;
    if (failedAfterRestored || limiter.Admit(KindKey(restored, key)))
        Write(path);
    else
        ++path.held;
}

void PathChangeLines::ReportUnchanged(bool restored, const std::string& sys, const std::string& device) {
    const std::string key = sys + " " + device;
    std::lock_guard<std::mutex> hold(mutex);
    // A path that is already known has been written or counted; leave it as it is.
    if (paths.find(key) != paths.end()) return;
    Path& path = Find(key, sys, device);
    path.restored = restored;
    // Its first line of the kind: the rate bound's interval starts with it.
    limiter.Admit(KindKey(restored, key));
    Write(path);
}

void PathChangeLines::Flush() {
    std::lock_guard<std::mutex> hold(mutex);
    for (auto& [key, path] : paths) {
        if (path.written && path.restored == path.lastWritten && path.held == 0) continue;
        // The line reports the last change held back; it counts the others.
        if (path.held != 0) --path.held;
        Write(path);
    }
}
