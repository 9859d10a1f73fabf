/*
 * Holds a repeating timer as the start of its current period plus a period, from which FireSecs
 * and FireMicroSecs derive the fire time. ReInit counts each firing, decides whether the timer
 * runs again and moves the start along the grid of its first deadline; Reset starts a new grid
 * from now.
 */
#include "MultiShotTimerEnt.h"

#include <cstdint>

#include "ClassDefine.h"
#include "TimerManager.h"

MXR_LOCAL_CLASS_DEFINE(MultiShotTimerEnt);

// RepeatCount is kRepeatForever and WaitTime is 0, which Period runs as 1 ms.
MultiShotTimerEnt::MultiShotTimerEnt()
    : SecsWhenSet(0), MicroSecsWhenSet(0), WaitTime(0), RepeatCount(kRepeatForever), FiredCount(0) {
    MXR_METHOD_FRAME("MultiShotTimerEnt", 0);
}

MultiShotTimerEnt::MultiShotTimerEnt(const BaseMsgPtr& msg, unsigned waitMs, unsigned repeatCount)
    : BaseTimerEnt(msg), SecsWhenSet(0), MicroSecsWhenSet(0), WaitTime(waitMs), RepeatCount(repeatCount),
      FiredCount(0) {
    MXR_METHOD_FRAME("MultiShotTimerEnt", 3);
    // The start is taken now, so the first deadline is now plus one period.
    TimerManager::GetCurrentTime(SecsWhenSet, MicroSecsWhenSet);
}

MultiShotTimerEnt::~MultiShotTimerEnt() { MXR_METHOD_FRAME("~MultiShotTimerEnt", 0); }

int MultiShotTimerEnt::ReInit() {
    MXR_METHOD_FRAME("ReInit", 0);
    // Counted before the test: with RepeatCount 3 the third call makes FiredCount 3 and returns 0,
    // so no more firings; a RepeatCount of 0 also stops after the first.
    ++FiredCount;
    if (RepeatCount != kRepeatForever && RepeatCount <= FiredCount) return 0;
    // The next deadline keeps the cadence of the first: the one just handled
    // plus one period, however late it was handled. After a stall past
    // several deadlines the missed ones are skipped (no burst), and the
    // timer fires at the first deadline of its own grid still ahead.
    constexpr std::uint64_t kUsPerSec = 1000000;
    const std::uint64_t period = static_cast<std::uint64_t>(Period()) * 1000;
    std::uint64_t handled = static_cast<std::uint64_t>(SecsWhenSet) * kUsPerSec + MicroSecsWhenSet + period;
    unsigned ns = 0, nu = 0;
    TimerManager::GetCurrentTime(ns, nu);
    const std::uint64_t now = static_cast<std::uint64_t>(ns) * kUsPerSec + nu;
    // Example: period 100 ms and start 0.0 s give handled 0.1 s; handled at 0.35 s, (0.35 - 0.1) /
    // 0.1 = 2 whole periods are skipped, so handled becomes 0.3 s and the next deadline is 0.4 s,
    // still ahead.
    if (now > handled) handled += (now - handled) / period * period;
    SecsWhenSet = static_cast<unsigned>(handled / kUsPerSec);
    MicroSecsWhenSet = static_cast<unsigned>(handled % kUsPerSec);
    return 1;
}

int MultiShotTimerEnt::Reset() {
    MXR_METHOD_FRAME("Reset", 0);
    // FiredCount is kept, so the repeats already used still count.
    TimerManager::GetCurrentTime(SecsWhenSet, MicroSecsWhenSet);
    return 1;
}

unsigned MultiShotTimerEnt::GetFireSecs() const {
    MXR_METHOD_FRAME("GetFireSecs", 0);
    // Period(), not WaitTime: a wait of 0 reports a fire time 1 ms after the start.
    return FireSecs(SecsWhenSet, MicroSecsWhenSet, Period());
}

unsigned MultiShotTimerEnt::GetFireMicroSecs() const {
    MXR_METHOD_FRAME("GetFireMicroSecs", 0);
    return FireMicroSecs(MicroSecsWhenSet, Period());
}

unsigned MultiShotTimerEnt::Period() const {
    // A period of 0 would be due again at once and the timer pass would
    // never end.
    return WaitTime == 0 ? 1 : WaitTime;
}

unsigned MultiShotTimerEnt::GetSecsWhenSet() const {
    MXR_METHOD_FRAME("GetSecsWhenSet", 0);
    return SecsWhenSet;
}

void MultiShotTimerEnt::SetSecsWhenSet(unsigned secs) {
    MXR_METHOD_FRAME("SetSecsWhenSet", 1);
    SecsWhenSet = secs;
}

unsigned MultiShotTimerEnt::GetMicroSecsWhenSet() const {
    MXR_METHOD_FRAME("GetMicroSecsWhenSet", 0);
    return MicroSecsWhenSet;
}

void MultiShotTimerEnt::SetMicroSecsWhenSet(unsigned microSecs) {
    MXR_METHOD_FRAME("SetMicroSecsWhenSet", 1);
    MicroSecsWhenSet = microSecs;
}

unsigned MultiShotTimerEnt::GetWaitTime() const {
    MXR_METHOD_FRAME("GetWaitTime", 0);
    return WaitTime;
}

void MultiShotTimerEnt::SetWaitTime(unsigned waitMs) {
    MXR_METHOD_FRAME("SetWaitTime", 1);
    WaitTime = waitMs;
}

unsigned MultiShotTimerEnt::GetRepeatCount() const {
    MXR_METHOD_FRAME("GetRepeatCount", 0);
    return RepeatCount;
}

void MultiShotTimerEnt::SetRepeatCount(unsigned count) {
    MXR_METHOD_FRAME("SetRepeatCount", 1);
    RepeatCount = count;
}

unsigned MultiShotTimerEnt::GetFiredCount() const {
    MXR_METHOD_FRAME("GetFiredCount", 0);
    return FiredCount;
}

void MultiShotTimerEnt::SetFiredCount(unsigned count) {
    MXR_METHOD_FRAME("SetFiredCount", 1);
    FiredCount = count;
}
