// The state of the other copy of a SHARED resource, as a state change must
// read it before it brings its own copy into service. A change decides only
// from a copy it has read: a copy that stays busy, or cannot be read, is
// "cannot tell", and the change waits for it (its own lock let go between
// tries, so two systems that set their copies at once never wait on each
// other) within a bound, then fails. Only a system that cannot be reached
// lets the change go on, with the reason said.
#pragma once

#include "hvresource.h"

#include <functional>
#include <string>

namespace cfgstore {

struct PartnerState {
    enum Outcome {
        Read,        // st is the state held for it (ILLSTATE: no such instance there)
        NotReached,  // its system cannot be reached: why says how
        CannotTell,  // its copy stays busy or cannot be read: why says how
    };
    Outcome outcome = Read;
    state st = ILLSTATE;
    std::string why;
};

// Reads the state of tag on system afresh: this system's copy of the
// other's database is loaded again (under this system's lock, which the
// caller may hold: a change holds it from this read to its own write, so
// the other system, reading this one the same way, sees either the state
// before the change or the change). A system held down is not reached; one
// whose database answers busy, or does not answer while a path to it is
// ALIVE, cannot be told; one that cannot be reached otherwise is read from
// the whole copy held, if any. Within a partner wait, a system that could not
// be told once and then does not answer still cannot be told. The calling
// thread's error record is kept.
PartnerState ReadPartnerState(const char* system, const char* tag);

// How long a change waits for a partner that cannot be told, in ms (shortened
// in a test build by its time scale).
inline constexpr unsigned kPartnerWaitMs = 30000;
unsigned PartnerWaitMs();

// Runs change (which takes the lock itself; 0 or -1) again while it fails
// because a partner cannot be told (the thread's error QDB_RETRY), with the
// lock let go and a short random pause between tries, for at most
// PartnerWaitMs(); then its last failure stands. A caller that holds the
// lock already gets one try: its hold cannot be let go here.
int WhilePartnerCannotTell(const std::function<int()>& change);

}  // namespace cfgstore
