#include "MonotonicTimerClock.h"

#include "FuncInfo.h"

int MonotonicTimerClock::Now(unsigned& secs, unsigned& microSecs) {
    MXR_FRAME("MonotonicTimerClock", "Now", 2, "MonotonicTimerClock.c");
    return Read(secs, microSecs);
}

MonotonicTimerClock& MonotonicTimerClock::Instance() {
    MXR_FRAME("MonotonicTimerClock", "Instance", 0, "MonotonicTimerClock.c");
    // Never destroyed: timers may be read while statics are torn down at exit.
    static MonotonicTimerClock* clock = new MonotonicTimerClock;
    return *clock;
}
