// The action a holder runs: a program that a process holding reservations
// or a recovery starts and waits for (a restore, remove or recovery
// script). It starts in a session of its own and is recorded beside
// everything its process holds while it runs (Holders.h), so that the
// holder's death leaves its work counted until the last process of that
// session ends. A stop of the holder (every program's stop thread,
// StopSignalThread.h) stops that session, waits for it within
// kActionTermMs and kActionKillMs and records the outcome.
#pragma once

#include "platform/BoundedChild.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProgramSpawn.h"

#include <string>
#include <sys/types.h>

namespace cfgstore {

// How long a stop waits for the running action after SIGTERM to its session,
// and then after SIGKILL, in milliseconds: a stop ends within their sum
// (and the wait for the database lock).
inline constexpr int kActionTermMs = 10000;
inline constexpr int kActionKillMs = 5000;
// How long a stop waits for each COMMON partner's answer to the stopped
// state, after the lock is let go.
inline constexpr unsigned kStopPartnerReplyMs = 5000;

// This process holds work: the programs it waits for from now on are
// recorded. What it holds is remembered, so that it can tell when another
// process has taken it over: the instance it reserved (NoteReserved, until
// it clears it itself) and the lost system whose recovery it claimed
// (NoteClaimed, until it ends or gives it up).
void NoteHolding();
void NoteReserved(const char* tag);
void NoteCleared(const char* tag);
void NoteClaimed(const char* system);
// A hold of holder's that this process (a command of holder's script) acts
// on: it must name holder as long as this process acts on it.
void NoteActingFor(const char* tag, const portlib::platform::ProcessIdentity& holder);
void NoteUnclaimed(const char* system);
// After this process cleared its reservations: what it no longer holds is
// forgotten, and once it holds nothing it may hold again.
void ForgetClearedHolds();

// Whether this process still holds everything it took: each reservation
// and each recovery claim still names it. Asked under the lock (taken here
// when the caller does not hold it) before each script and before each
// outcome is recorded. The first time a hold is found taken over, that is
// reported and the process is fenced: it starts no script, records no
// outcome on what it held and takes nothing more until it holds nothing.
bool StillOwner();
bool Fenced();

// Starts spec as a child the caller waits for: 0 with its pid, or the
// errno of the start (ECANCELED: this process no longer owns what the
// program would act on, it stops, or the child's start time cannot be read
// to record it by; the child ran nothing and is reaped).
// In a process that holds, the child leads a session of its own (the
// action is every process of it; this process is their subreaper) and
// starts held: its pid and start time are recorded as the action of its
// holds, under the lock and after the ownership check, before it may run.
// WaitForAction waits for it (an action: until the last process of its
// session has ended) and tells how its first process ended; ActionEnded
// then takes the record back.
int StartAction(portlib::platform::SpawnSpec& spec, pid_t* pid);
portlib::platform::ChildEnd WaitForAction(pid_t pid);
void ActionEnded(pid_t pid);

// Names the instance and the action that the programs started in this
// scope serve (the stop sets that instance OSF); the names before it come
// back at its end.
class ActionOn {
public:
    ActionOn(const char* tag, const char* action);
    ~ActionOn();
    ActionOn(const ActionOn&) = delete;
    ActionOn& operator=(const ActionOn&) = delete;

private:
    std::string tag_, action_;
};

// The stop of a holder, on the thread that stops the process (the lock
// closed to the others, and released to other processes while it waits):
// the running action's session gets SIGTERM, then SIGKILL, each with its
// bound; the instance it served becomes OSF ("<action> action was
// stopped"; an action that serves no instance is named in the event log
// with "no instance state was changed"), and this process's reservations
// and recovery are given up (the recovery to be run again). Does nothing in
// a process that holds nothing.
void StopHolding();

}  // namespace cfgstore
