// The NetBIOS hook of the address tools: the program named by the REG_SZ
// value AddressChangeCommand of the key NetBT\Parameters below
// HKLM\SYSTEM\CurrentControlSet\Services, run (no shell) with the adapter,
// the address and the mask as its arguments when the adapter's first address
// changes. It runs as the leader of a session of its own, so that its
// process group is all of the call: a hook call that outlives the switch
// that made it (the switch was killed) is stopped whole before anything else
// tells NetBIOS.
#pragma once

#include "platform/BoundedChild.h"
#include "platform/ProcessIdentity.h"

#include <functional>
#include <string>

namespace ipslib {

// A call that has not ended within this long is killed.
inline constexpr int kHookLimitMs = 30000;

// The hook's program; empty when none is configured.
std::string NetbiosHookCommand();

// Runs the hook and waits for its end (killing it past kHookLimitMs); what
// its process group still holds then is killed with it. It is
// started held: recordStart, given the process's identity, records it (0) or
// says why it cannot (an errno value), before the program may run; then it
// never runs and the call ends kNotStarted with that error.
portlib::platform::ChildEnd RunNetbiosHook(const std::string& program, const char* adapter, const char* address,
                                           const char* mask,
                                           const std::function<int(const portlib::platform::ProcessIdentity&)>&
                                               recordStart);

// What became of a hook call recorded and not seen to end.
enum class HookStop {
    Gone,        // nothing of it runs (any more)
    CannotTell,  // whether its process runs cannot be read: nothing was done
    Stuck,       // its process group did not end after SIGKILL
};

// Stops what is left of a recorded hook call: its process group, when the
// leader is the process recorded (pid and start time) and still leads its
// session and its group, as every hook call does, or when the leader
// has ended and its group still has members (a group's id is not given to
// another process while the group has a member).
HookStop StopRecordedHook(const portlib::platform::ProcessIdentity& hook);

}  // namespace ipslib
