// The timers' real clock: CLOCK_MONOTONIC, in whole milliseconds. A step of
// the wall clock moves no fire time; whole milliseconds keep the time to the
// next timer exact, so a wait ends at or after the fire time, never just
// before it (which would cost a turn that finds nothing due).
#pragma once

#include <ctime>

#include "TimerClock.h"

class MonotonicTimerClock : public TimerClock {
public:
    int Now(unsigned& secs, unsigned& microSecs) override;
    // What Now answers, without the virtual call: the timer manager reads
    // it several times a turn.
    static int Read(unsigned& secs, unsigned& microSecs) {
        timespec ts;
        if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
        secs = static_cast<unsigned>(ts.tv_sec);
        microSecs = static_cast<unsigned>(ts.tv_nsec / 1000000) * 1000;
        return 0;
    }
    // The one instance the timer manager uses unless told otherwise.
    static MonotonicTimerClock& Instance();
};
