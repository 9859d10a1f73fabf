// The cluster service holds the database segment for its daemon, so that the
// database outlives the daemon's restarts. A daemon that ends (its manager
// gone) makes sure of that hold before it lets the segment go.
#pragma once

#include <functional>
#include <string>

namespace cfgstore {

// Long enough for systemd to start a killed service again (3 s after its
// death) and for that service to take its holds.
inline constexpr int kServiceHoldWaitMs = 30000;

// True once the service holds `segment`. A running service that does not hold
// it is asked to, and then to hold `lock` too (the segment's lock; empty:
// none). A service that ended without closing its pipe (killed, and started
// again by systemd) is waited for, within withinMs or until stop() holds;
// where no service runs, or one that was stopped closed its pipe, nobody will
// hold it: false at once.
bool AwaitServiceHold(const std::string& segment, const std::string& lock, int withinMs,
                      const std::function<bool()>& stop);

}  // namespace cfgstore
