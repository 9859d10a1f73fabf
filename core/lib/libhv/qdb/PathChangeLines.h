// A path's FAILED and RESTORED lines in the event log: each kind of each
// path at once the first time, then, while the path keeps changing, at most
// one line of a kind an interval, so that a flapping line cannot flood the
// log. A FAILED after a written RESTORED is always written, so the last line
// of a path that ends failed says so: at most one more line per RESTORED
// line. Flush writes a path as it stands when changes were held back since
// its last line (its last change, however its state compares with that
// line), and nothing for a path whose last line is up to date. Each change
// is said once: by a line of its own, or counted as held back ("(N more
// since the last report)") by the path's next line.
//
// Thread-safe; the table of paths is bounded (the paths of a configuration
// are few).
#pragma once

#include "platform/EventLogLimiter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class PathChangeLines {
public:
    // Writes one line: message 959 (RESTORED) or 960 (FAILED).
    using Writer = std::function<void(std::uint32_t msgnum, std::string_view text)>;

    PathChangeLines(Writer writer, std::chrono::milliseconds interval);

    // The path (sys, device) changed to restored (true) or failed.
    void Report(bool restored, const std::string& sys, const std::string& device);
    // A notice that left the path's recorded state as it was: written only
    // when this process has written no line of the path yet. A process
    // before it (a manager killed and started again) may have died with the
    // path's last change held back, its log's last line saying otherwise.
    void ReportUnchanged(bool restored, const std::string& sys, const std::string& device);
    // Writes each path whose last line is not up to date (see above).
    void Flush();

    // The rate bound's clock, for tests.
    portlib::platform::EventLogLimiter& Limiter() { return limiter; }

private:
    struct Path {
        std::string sys;
        std::string device;
        bool restored = false;     // its state now
        bool written = false;      // a line of it was written
        bool lastWritten = false;  // what its last line said
        std::uint64_t held = 0;    // changes not written since its last line
    };
    // The path of key, added when new; under mutex.
    Path& Find(const std::string& key, const std::string& sys, const std::string& device);
    // Writes path's line as it stands, with its count, under mutex.
    void Write(Path& path);

    Writer writer;
    portlib::platform::EventLogLimiter limiter;
    std::mutex mutex;
    std::map<std::string, Path> paths;  // guarded by mutex
};
