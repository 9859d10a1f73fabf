// A communication agent's report that an administrator must find (a refused
// connection or peer): one line to the error stream and one event, under
// the agent's name, to the event log (its file and syslog).
#pragma once

#include <iostream>
#include <string>

#include "platform/EventLog.h"

inline void AgentEventReport(const char* agent, const std::string& line) {
    std::cerr << line + "\n" << std::flush;
    portlib::platform::ReportEventLog(agent, portlib::platform::EventType::Warning, 0, 0, line);
}
