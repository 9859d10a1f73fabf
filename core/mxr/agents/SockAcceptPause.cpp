/*
 * Pauses and resumes the socket agent's accepts and tells every listen adaptor each time. Pause
 * sets the pause, works out the wait, writes the report, arms a one-shot timer whose message goes
 * to the waker, and makes the listens leave the poll. The pause ends through whichever comes
 * first: DescriptorFreed, or WaitEnded with the armed message. Both go through Resume, which drops
 * the timer and makes the listens poll again. AcceptWorked resets the wait only, so failures
 * between two successful accepts keep doubling it.
 */
#include "SockAcceptPause.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "BaseWorld.h"
#include "GenericTimeoutMsg.h"
#include "SOCKListenPollAdptr.h"
#include "SockTrace.h"
#include "TimerManager.h"
#include "platform/TestTimeScale.h"

namespace {
constexpr unsigned kFirstWaitMs = 100;
constexpr unsigned kLongestWaitMs = 2000;
}  // namespace

// A pause still waiting at destruction has its timer cancelled, so the timer message does not
// arrive for a pause that no longer exists.
SockAcceptPause::~SockAcceptPause() {
    if (WaitTag.Ok()) WaitTag->CancelTimer();
}

bool SockAcceptPause::WantsDescriptor(int err) {
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

void SockAcceptPause::Pause(int err, const BaseAddrPtr& waker) {
    // A second failure while already paused changes nothing: the timer, the wait and the count
    // stay as they are.
    if (Paused) return;
    Paused = true;
    // The wait doubles only while no accept has worked since the last pause: 100, 200, 400, 800,
    // 1600, then 2000, because 3200 is capped at kLongestWaitMs.
    WaitMs = PausedLast ? (WaitMs * 2 > kLongestWaitMs ? kLongestWaitMs : WaitMs * 2) : kFirstWaitMs;
    PausedLast = true;
    ++Pauses;
    SockLimitedReport(kReportKey, std::string("sockagent: accept(): ") + std::strerror(err) +
                                      ": the listens keep their sockets and accept again when a descriptor frees");
    // Without a waker no timer is armed, so only DescriptorFreed can end this pause.
    if (waker.Ok()) {
        WaitMsg = BaseMsgPtr(new GenericTimeoutMsg(waker));
        WaitTag = TimerManager::SetOneShotTimer(WaitMsg, portlib::platform::ScaledMs(WaitMs));
    }
    TellListens();
}

void SockAcceptPause::DescriptorFreed() {
    if (Paused) Resume();
}

void SockAcceptPause::AcceptWorked() {
    PausedLast = false;
    if (Pauses != 0) SockLimitedEnded(kReportKey, "sockagent: accept() takes connections again");
}

bool SockAcceptPause::IsPaused() const { return Paused; }
std::uint64_t SockAcceptPause::GetPauses() const { return Pauses; }

bool SockAcceptPause::WaitEnded(const BaseMsgPtr& msg) {
    // Only the very message object this pause armed matches; a message of any other timer, or one
    // that arrives after Resume cleared WaitMsg, returns false.
    if (!msg.Ok() || !WaitMsg.Ok() || msg.GetPtr() != WaitMsg.GetPtr()) return false;
    // The timer has already fired, so it is dropped rather than cancelled.
    WaitTag = TimerTagPtr();
    WaitMsg = BaseMsgPtr();
    if (Paused) Resume();
    return true;
}

void SockAcceptPause::Resume() {
    // Cancelled here because a freed descriptor may end the pause before the timer fires.
    if (WaitTag.Ok()) WaitTag->CancelTimer();
    WaitTag = TimerTagPtr();
    WaitMsg = BaseMsgPtr();
    Paused = false;
    TellListens();
}

void SockAcceptPause::TellListens() {
    BaseWorld* world = BaseWorld::GetWorldPtr();
    if (world == nullptr) return;
    BasePollAdptrLstIter it(world->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        // Each adaptor is viewed as a listen adaptor, and only those for which that view holds are
        // told to reread their poll interest.
        const SOCKListenPollAdptrPtr l{BasePtr(a.GetPtr())};
        if (l.Ok()) l->InterestChanged();
    }
}
