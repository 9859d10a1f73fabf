// A program run as an action: it leads a session of its own, and the action
// is every process of that session, however it was started (a fork, a
// process group of its own, a parent that died). Only a process that starts
// a session of its own (a daemon) leaves it. The session is named by its
// leader's identity: its pid, which the kernel does not give to another
// process while the session has a member, and its start time, so that a
// later process with that pid never counts as the leader.
//
// The process that runs actions is its children's subreaper while one
// runs: what a dead parent in an action leaves is re-parented to it, not
// to init, and WaitForSession reaps it.
#pragma once

#include "platform/BoundedChild.h"
#include "platform/ProcessGroupStop.h"
#include "platform/ProcessIdentity.h"

#include <sys/types.h>

namespace portlib::platform {

// Whether the session that leader leads has a process that has not ended.
// One that cannot be scanned or read counts as there.
bool SessionHasProcesses(const ProcessIdentity& leader);

// Stops the session leader leads: SIGTERM (after SIGCONT) to each of its
// processes, one that appears later included, and SIGKILL to all once
// termMs have passed; true once none is left within killMs more. Never
// this process's own session.
bool StopSession(const ProcessIdentity& leader, const GroupStopBounds& bounds);

// Makes this process the subreaper of its descendants from now on (else
// it is one while an action runs). 0 or an errno.
int BecomeSubreaper();

// Tells that child leader leads an action (its session, or its part of this
// process's session), before it can run (a held child): from then until
// its wait ends, this process is a subreaper, and the wait for another
// action's session never reaps it. WaitForSession and WaitForPart call it
// too.
void NoteSessionLeader(pid_t leader);

// Reaps each child of this process that has ended and that it did not
// start itself (OwnChildren.h): what was re-parented here while it was a
// subreaper, such as a daemon an action detached, stays its child after
// the action's wait, and is not left a zombie that a check (kill -0) sees
// as alive. WaitForSession calls it; a long-lived process calls it from a
// point it passes periodically.
void ReapAdoptedChildren();

// Waits for the child leader (which leads a session of its own) to end and
// reaps it, then for the rest of its session to end, reaping what of it
// was re-parented here meanwhile (and a daemon of it that has ended since).
// How the leader ended.
ChildEnd WaitForSession(pid_t leader);

// An action run as a part of this process's own session, by a command of
// another action's script: the child, and every process of this session
// that descends from this process through it (what a dead parent in it
// leaves is re-parented here). A process that starts a session of its own
// leaves it, as above, the child itself too (`exec setsid`): then it is
// left running and its end counts as a success. WaitForPart waits for the
// child and reaps it, then for the rest of the part (NoteSessionLeader
// first, as for a session); StopPart stops the part as StopSession stops a
// session.
ChildEnd WaitForPart(pid_t child);
bool StopPart(const ProcessIdentity& child, const GroupStopBounds& bounds);

}  // namespace portlib::platform
