// The socket agent's diagnostics: reports always go to the error stream;
// trace lines go to standard output and only while tracing is on (-t).
#pragma once

#include <cstdint>
#include <string>

#include "bStr.h"

void SockSetTrace(int on);
int SockGetTrace();
void SockTrace(const std::string& line);
void SockReport(const std::string& line);
// A report that an administrator must find: the error stream and the
// event log (refused connections and peers).
void SockEventReport(const std::string& line);
// The report of a connection refused from addr (IPv4, network byte order):
// as SockEventReport, by the rule of the world's refusal reports
// (SockRefusalReports).
void SockRefusedConnection(std::uint32_t addr, const std::string& line);
// A report of a recurring cause (a connect that keeps failing, a peer
// that keeps replacing its connection), keyed by what and whom it concerns:
// to the error stream and the event log, the first at once, then a count
// at most every few minutes (platform/EventLogLimiter.h).
void SockLimitedReport(const std::string& key, const std::string& line);
// key's cause is over: one line, only when it had been reported.
void SockLimitedEnded(const std::string& key, const std::string& line);
// The key of a path's connect failures: its remote alias and device.
std::string SockConnectKey(const bStr& remote, const bStr& device);
