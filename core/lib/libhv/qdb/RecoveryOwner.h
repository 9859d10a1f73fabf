// Who recovers a lost system: one process at a time. A loss is recorded
// with the system's 'D' state, by the failure of its last path
// (network::mxr_comm_down, which raises the loss flag "!comm_down!<system>"
// too) or by hand (sys_setstate): its mark "!recovered!<system>" dropped
// and the losses counted. The recovery program records itself as the owner in the system's
// record under the lock (pid and start time, Holders.h: an owner killed in
// a script still counts while the script runs), and at its end marks the
// loss recovered and clears itself in one locked section. Every start of a
// recovery (the loss's own event, the manager's return, the start-up pass,
// the database's check for owners that ended, the recovery program itself)
// goes by RecoveryMayStart.
#pragma once

#include "platform/ProcessIdentity.h"

#include <cstdint>
#include <string>
#include <vector>

class DbMgr;
class systems;

namespace cfgstore {

std::string LossFlagOf(const char* system);
// The local flag that says the recovery of system's loss has ended.
std::string RecoveredMarkOf(const char* system);

// The one rule: a recovery of s may start when s is down since a loss
// (counted here, or flagged before a reboot), the loss is not marked recovered, and no process recorded
// as recovering it still lives (nor its script). Under the caller's lock; s
// in the local database db.
bool RecoveryMayStart(DbMgr* db, const systems* s);
// The process recorded as recovering s while it or its script lives (pid
// 0: none). Under the lock.
portlib::platform::ProcessIdentity RecoveryOwner(const systems* s);
// How the recovery of a loss starts: by the event the loss raised (a path
// event's comm_down), which the database runs again when it claims nothing
// in time; or only when asked for (qdbrecover -M), for a system set down by
// hand, which may still run and hold its resources.
enum class LossStart { ByEvent, OnRequest };
// Counts a new loss of s and drops its mark of a recovery done. Under the
// caller's lock, beside its 'D' state.
void RecordLoss(DbMgr* db, systems* s, LossStart start);
// How long a loss may wait for its claim: a loss that no recovery process
// has claimed this long after it was recorded (its event failed to start
// one, or the owner of an earlier loss ended before it took this one on)
// is run again by the database, once.
inline constexpr unsigned kUnclaimedLossMs = 60000;
// The bound in force: kUnclaimedLossMs, shortened in a test build by its
// time scale but never below kUnclaimedLossLeastMs (a claim takes a
// process's start, which no scale shortens).
inline constexpr unsigned kUnclaimedLossLeastMs = 5000;
unsigned UnclaimedLossMs();

// The clock a loss waits by: whole seconds of CLOCK_MONOTONIC (one clock
// for every process of the machine), never 0.
std::uint32_t LossClock();

// A loss the database runs again, and why: its owner ended without ending
// the recovery (killed, stopped), or nobody claimed it.
struct LossToRun {
    std::string system;
    bool abandoned;  // false: unclaimed for unclaimedMs
};
// Under the lock, at now (LossClock): the open losses whose recovery may
// start (RecoveryMayStart) and that were claimed by an owner that has ended,
// or not claimed within unclaimedMs of their record. Each is handed out
// once: recorded as a loss whose claim is still to come, not handed out
// again until a new loss or claim; the event run for it goes by the claim
// rule like every other start, so a normal claim at the same moment leaves
// one owner.
std::vector<LossToRun> TakeLossesToRun(DbMgr* db, std::uint32_t now, unsigned unclaimedMs);
// Under the lock: s's loss is handed out to a recovery process still to
// claim it; the check does not hand it out again until a new loss.
void RecordHandedOut(systems* s);
// Under the lock, at this process's stop: the recoveries it owns are given
// up unmarked, to be run again.
void GiveUpRecoveries(DbMgr* db);
// The same, taking the lock.
void GiveUpRecovery();

enum class RecoveryClaim {
    Owned,    // this process recovers it (recorded now, or already)
    Running,  // another live process does
    Unknown,  // no such system (names are matched exactly)
    NotDue,   // not down, no loss recorded, or recovered
    Refused,  // this process cannot read its own identity (reported)
    Lost,     // this process lost a hold to another process: it takes nothing more
};
// Records this process, with its start time, as the one that recovers
// system's loss, when the rule allows it; *owner receives the owner's pid.
// A process that the owner started is not the owner: it would run a second
// pass of the same loss.
// A system down with no loss recorded here (down before, or its paths never
// up) has its loss recorded now.
RecoveryClaim ClaimRecovery(const char* system, int* owner);
// The owner's end, in one locked section: the loss it served is marked
// recovered (on disk too) and the owner cleared (true); a recovery that did
// not restore everything it had to (restored false) leaves the loss open for
// the next claim, and the database's check does not hand it out again.
// False when the system was lost again while the recovery ran and is still
// down: the owner stays and recovers the new loss.
bool EndRecovery(const char* system, bool restored);

}  // namespace cfgstore
