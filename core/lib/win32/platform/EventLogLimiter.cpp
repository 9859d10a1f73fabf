/*
 * Keeps, under one mutex, a table of episodes keyed by the caller's string, each holding the time
 * of its last line, the time it was last seen and a count held back. Take decides from that table
 * whether an occurrence gets a line. Emit then hands the text, with the held count appended when
 * it is not zero, to the sink outside the lock. Report and Admit both go through Take, Ended
 * closes an episode with a final line, and Open only looks.
 */
#include "platform/EventLogLimiter.h"

#include "platform/TestTimeScale.h"

#include <algorithm>
#include <utility>

namespace portlib::platform {

namespace {

// A zero or negative interval becomes zero, so every occurrence gets a line; longer ones are
// capped at 0xFFFFFFFF ms to fit the unsigned handed to ScaledMs.
std::chrono::milliseconds Scaled(std::chrono::milliseconds interval) {
    auto ms = interval.count();
    if (ms <= 0) return std::chrono::milliseconds(0);
    unsigned capped = ms > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<unsigned>(ms);
    return std::chrono::milliseconds(ScaledMs(capped));
}

}  // namespace

EventLogLimiter::EventLogLimiter(std::string source, std::chrono::milliseconds interval)
    : EventLogLimiter(
          [src = std::move(source)](EventType type, std::uint16_t category, std::uint32_t id, std::string_view text) {
              ReportEventLog(src, type, category, id, text);
          },
          interval) {}

EventLogLimiter::EventLogLimiter(Sink sink, std::chrono::milliseconds interval)
    : sink_(std::move(sink)), interval_(Scaled(interval)), now_([] { return Clock::now(); }) {}

void EventLogLimiter::SetClockForTest(std::function<Clock::time_point()> now) {
    std::lock_guard<std::mutex> hold(mutex_);
    now_ = std::move(now);
}

void EventLogLimiter::Emit(EventType type, std::uint16_t category, std::uint32_t id, std::string_view text,
                           std::uint64_t held) {
    if (held == 0) {
        sink_(type, category, id, text);
        return;
    }
    std::string line(text);
    line += " (" + std::to_string(held) + " more since the last report)";
    sink_(type, category, id, line);
}

// The key dropped is the one least recently seen, found by a linear scan; its held count goes with
// it and no line is written for it.
void EventLogLimiter::DropOldestIfFull() {
    if (episodes_.size() < kMaxKeys) return;
    auto oldest = std::min_element(episodes_.begin(), episodes_.end(), [](const auto& a, const auto& b) {
        return a.second.lastSeen < b.second.lastSeen;
    });
    episodes_.erase(oldest);
}

bool EventLogLimiter::Take(std::string_view key, std::uint64_t& held) {
    const auto now = now_();
    auto it = episodes_.find(std::string(key));
    if (it == episodes_.end()) {
        DropOldestIfFull();
        episodes_.emplace(std::string(key), Episode{now, now, 0});
        held = 0;
        return true;
    }
    Episode& e = it->second;
    e.lastSeen = now;
    // Example with a 300 s interval: a line at t=0, then occurrences at 10 s and 20 s are held
    // (held=2). One at 301 s gets a line saying "2 more" and resets the count, since only a
    // written line moves lastLine.
    if (now - e.lastLine < interval_) {
        ++e.held;
        return false;
    }
    held = e.held;
    e.held = 0;
    e.lastLine = now;
    return true;
}

bool EventLogLimiter::Report(std::string_view key, EventType type, std::uint16_t category, std::uint32_t id,
                             std::string_view text) {
    std::uint64_t held = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!Take(key, held)) return false;
    }
    // The sink writes a file and syslog: outside the lock.
    Emit(type, category, id, text, held);
    return true;
}

bool EventLogLimiter::Admit(std::string_view key) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::uint64_t held = 0;
    return Take(key, held);
}

bool EventLogLimiter::Ended(std::string_view key, EventType type, std::uint16_t category, std::uint32_t id,
                            std::string_view text) {
    std::uint64_t held = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = episodes_.find(std::string(key));
        // A key never reported, or dropped from a full table, writes nothing.
        if (it == episodes_.end()) return false;
        held = it->second.held;
        episodes_.erase(it);
    }
    Emit(type, category, id, text, held);
    return true;
}

bool EventLogLimiter::Open(std::string_view key) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return episodes_.count(std::string(key)) != 0;
}

}  // namespace portlib::platform
