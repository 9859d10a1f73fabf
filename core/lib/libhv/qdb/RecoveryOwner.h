// Who recovers a lost system: one process at a time. A loss is recorded
// with the system's 'D' state (network::mxr_comm_down): its loss flag
// "!comm_down!<system>" raised, its mark "!recovered!<system>" dropped and
// the losses counted. The recovery program records itself as the owner in
// the system's record under the lock, and at its end marks the loss
// recovered and clears itself in one locked section. Every start of a
// recovery (the loss's own event, the manager's return, the start-up pass,
// the recovery program itself) goes by RecoveryMayStart.
#pragma once

#include "platform/ProcessIdentity.h"

#include <string>

class DbMgr;
class systems;

namespace cfgstore {

std::string LossFlagOf(const char* system);
// The local flag that says the recovery of system's loss has ended.
std::string RecoveredMarkOf(const char* system);

// The one rule: a recovery of s may start when s is down, its loss is
// flagged and not marked recovered, and no process recorded as recovering
// it still lives. Under the caller's lock; s in the local database db.
bool RecoveryMayStart(DbMgr* db, const systems* s);
// The live process recorded as recovering s (pid 0: none). Under the lock.
portlib::platform::ProcessIdentity RecoveryOwner(const systems* s);
// Counts a new loss of s. Under the caller's lock, beside its 'D' state.
void RecordLoss(systems* s);

enum class RecoveryClaim {
    Owned,    // this process recovers it (recorded now, or already)
    Running,  // another live process does
    NotDue,   // no such system, not down, no loss flagged, or recovered
};
// Records this process, with its start time, as the one that recovers
// system's loss, when the rule allows it; *owner receives the owner's pid.
RecoveryClaim ClaimRecovery(const char* system, int* owner);
// The owner's end, in one locked section: the loss it served is marked
// recovered and the owner cleared (true). False when the system was lost
// again while the recovery ran and is still down: the owner stays and
// recovers the new loss.
bool EndRecovery(const char* system);

}  // namespace cfgstore
