// Who holds work that must not be done twice: a reservation of instances
// and the recovery of a lost system's loss. Both name their holder by one
// rule, pid and start time (ProcessIdentity), and beside it the action the
// holder runs now (the script it waits for, recorded before it may run and
// while it runs). A holder still counts while its process lives or while
// that action runs, which is while any process of the session the action
// leads has not ended: a holder killed in a script leaves the script
// running, with what it started, and that is still its work. A daemon that a
// script starts and detaches into a session of its own is the service, not
// the script, and does not count. A process that
// the holder or its action started (a script's own command) counts as the
// holder. A process that cannot be read counts as running, reported.
#pragma once

#include "platform/ProcessIdentity.h"

#include <cstdint>
#include <functional>

class DbMgr;
class hvresource;
class systems;

namespace cfgstore {

struct Holder {
    portlib::platform::ProcessIdentity process;  // pid 0: none
    portlib::platform::ProcessIdentity action;   // the session it leads; pid 0: no action running
};

// The identity stored as a pid and two words of start time (high, low).
portlib::platform::ProcessIdentity Unpack(std::int32_t pid, const std::uint32_t start[2]);
void Pack(const portlib::platform::ProcessIdentity& id, std::int32_t* pid, std::uint32_t start[2]);

// Under the lock: the holders of a reservation and of a recovery.
Holder ReservationHolder(const hvresource* r);
Holder RecoveryHolder(const systems* s);
// Under the lock: r without reservation; ClearReservation also sets the
// instances-changed flag.
void ResetReservation(hvresource* r);
void ClearReservation(hvresource* r);

// Under the lock: visit(holder, actionPid, actionStart) for each record
// that can name a holder, every instance's reservation and every system's
// recovery, with the fields its running action is stored in; a visit that
// returns true ends the walk. True when one did.
bool EachHold(DbMgr* db,
              const std::function<bool(const Holder&, std::int32_t* actionPid, std::uint32_t actionStart[2])>& visit);

// Whether h's process or its action still runs. One that cannot be read
// counts as running and is reported (once per pid in a process).
bool HolderLives(const Holder& h);
// Under the lock: every recorded action that has ended is forgotten (the
// record of its hold stays). A session's id is given to a later process
// once the session has emptied, and a stale record would name that
// process's session: the database's periodic check calls this, so an ended
// action is not left named until the next process looks at the hold. The
// second form takes the lock.
void ForgetEndedActions(DbMgr* db);
void ForgetEndedActions();
// Whether the calling process is h's process or its action, or descends
// from one of them.
bool ActsAs(const Holder& h);
// Whether h's process is the calling process itself.
bool IsSelf(const Holder& h);
// Whether the calling process runs inside a holder's running action: the
// session it is in, not its own, is recorded as the action of a hold. It is
// a command of that script, and part of that action. Takes the lock.
bool InsideRunningAction();

// The calling process's identity: 0, or the error that kept it from being
// read (reported).
int SelfIdentity(portlib::platform::ProcessIdentity* out);

}  // namespace cfgstore
