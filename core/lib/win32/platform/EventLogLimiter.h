// Event-log reports of a recurring cause, at a bounded rate. A cause is
// named by a key the caller makes of what it is and whom it concerns (for
// example "connect-refused SYSB"): its first occurrence is reported at once;
// while it recurs, at most one line per interval says how many more there
// were; when the caller says the cause is over, one line says so, with the
// count held back since the last line. A flapping line or a peer that keeps
// retrying so costs a handful of lines, not one per event.
//
// The interval is scaled by the test time scale. Thread-safe; the table of
// keys is bounded (the oldest quiet key goes first).
#pragma once

#include "platform/EventLog.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace portlib::platform {

class EventLogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // The sink a report goes to: ReportEventLog by default; tests give their own.
    using Sink = std::function<void(EventType, std::uint16_t, std::uint32_t, std::string_view)>;

    static constexpr std::chrono::seconds kDefaultInterval{300};
    static constexpr std::size_t kMaxKeys = 256;

    // source: the event source every line carries.
    explicit EventLogLimiter(std::string source, std::chrono::milliseconds interval = kDefaultInterval);
    EventLogLimiter(Sink sink, std::chrono::milliseconds interval);

    // One occurrence of key's cause. Reports text at once for the first one
    // of an episode; later ones are counted and, once per interval, reported
    // as "<text> (N more since the last report)". Returns whether a line was
    // written.
    bool Report(std::string_view key, EventType type, std::uint16_t category, std::uint32_t id,
                std::string_view text);

    // key's cause is over. When an episode was open, reports text (with
    // " (N more since the last report)" when some were held back) and closes
    // it, so the next occurrence is reported at once again; otherwise
    // nothing. Returns whether a line was written.
    bool Ended(std::string_view key, EventType type, std::uint16_t category, std::uint32_t id,
               std::string_view text);

    // One occurrence of key's cause, for a caller that writes its own lines
    // and keeps its own count of those held back: whether a line may be
    // written now, under the rule of Report. Nothing is written here; the
    // count of those held back is the caller's.
    bool Admit(std::string_view key);

    // Whether an episode is open under key.
    bool Open(std::string_view key) const;

    // The clock, for tests (defaults to Clock::now).
    void SetClockForTest(std::function<Clock::time_point()> now);

private:
    struct Episode {
        Clock::time_point lastLine;
        Clock::time_point lastSeen;
        std::uint64_t held = 0;
    };
    // Report's rule: whether key's occurrence now gets a line, with the
    // count held back before it in held. Under mutex_.
    bool Take(std::string_view key, std::uint64_t& held);
    void Emit(EventType type, std::uint16_t category, std::uint32_t id, std::string_view text,
              std::uint64_t held);
    void DropOldestIfFull();

    Sink sink_;
    std::chrono::milliseconds interval_;
    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Episode> episodes_;  // guarded by mutex_
};

}  // namespace portlib::platform
