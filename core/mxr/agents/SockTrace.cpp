#include "SockTrace.h"

#include <iostream>

#include "AgentEventReport.h"
#include "SOCKCAWorld.h"
#include "platform/EventLogLimiter.h"

namespace {
int traceOn = 0;

portlib::platform::EventLogLimiter& Limiter() {
    using portlib::platform::EventLogLimiter;
    using portlib::platform::EventType;
    static EventLogLimiter limiter(
        [](EventType type, std::uint16_t category, std::uint32_t id, std::string_view text) {
            std::cerr << std::string(text) + "\n" << std::flush;
            portlib::platform::ReportEventLog("sockagent", type, category, id, text);
        },
        EventLogLimiter::kDefaultInterval);
    return limiter;
}
}  // namespace

void SockSetTrace(int on) { traceOn = on != 0 ? 1 : 0; }
int SockGetTrace() { return traceOn; }

// One write per line, so lines never interleave.
void SockTrace(const std::string& line) {
    if (traceOn != 0) std::cout << line + "\n" << std::flush;
}

void SockReport(const std::string& line) { std::cerr << line + "\n" << std::flush; }

void SockEventReport(const std::string& line) { AgentEventReport("sockagent", line); }

void SockRefusedConnection(std::uint32_t addr, const std::string& line) {
    SOCKCAWorld* world = SOCKCAWorld::Current();
    if (world != nullptr)
        world->GetRefusals().Report(addr, line, SockEventReport);
    else
        SockEventReport(line);
}

void SockLimitedReport(const std::string& key, const std::string& line) {
    Limiter().Report(key, portlib::platform::EventType::Warning, 0, 0, line);
}

void SockLimitedEnded(const std::string& key, const std::string& line) {
    Limiter().Ended(key, portlib::platform::EventType::Information, 0, 0, line);
}

std::string SockConnectKey(const bStr& remote, const bStr& device) {
    const char* r = static_cast<const char*>(remote);
    const char* d = static_cast<const char*>(device);
    return std::string("connect ") + (r != nullptr ? r : "") + " " + (d != nullptr ? d : "");
}
