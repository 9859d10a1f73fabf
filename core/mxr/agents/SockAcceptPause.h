// The pause of the socket agent's accepts while the process has no
// descriptor to spare (accept failed with EMFILE or ENFILE, or the kernel
// lacked memory for one). The listening sockets stay open, bound and
// queueing connections; they only leave the poll, so that the loop does not
// spin on a connection it cannot take. They accept again as soon as a
// connection of this agent closes, or after a short wait (100 ms, doubled
// after each pause in a row up to 2 s). Pauses are reported to the event log
// and the error stream, the first at once, then a count at most every few
// minutes, and one line when accepts work again.
// The wait's timer message goes to the agent's receiver (SOCKCAMsgRcvr),
// which hands it back through WaitEnded; without a receiver only a freed
// descriptor ends a pause.
#pragma once

#include <cstdint>

#include "BaseAddr.h"
#include "BaseMsgPtr.h"
#include "TimerTag.h"

class SockAcceptPause {
public:
    SockAcceptPause() = default;
    ~SockAcceptPause();
    SockAcceptPause(const SockAcceptPause&) = delete;
    SockAcceptPause& operator=(const SockAcceptPause&) = delete;

    // Whether accept's errno err means "no descriptor now".
    static bool WantsDescriptor(int err);
    // accept failed with err (WantsDescriptor): the listens pause; the
    // wait's end is sent to waker (none: only a freed descriptor ends it).
    void Pause(int err, const BaseAddrPtr& waker);
    // A descriptor of this agent has been closed: paused listens go on.
    void DescriptorFreed();
    // An accept worked: the next pause waits the shortest time again.
    void AcceptWorked();
    bool IsPaused() const;
    // Pauses so far.
    std::uint64_t GetPauses() const;

    // A timer message has come to the waker: true when it was this pause's
    // (the pause ends then, unless a freed descriptor ended it first).
    bool WaitEnded(const BaseMsgPtr& msg);

private:
    void Resume();
    // Every listen adaptor of the world polls anew (or stops polling).
    static void TellListens();

    bool Paused = false;
    bool PausedLast = false;  // the last accept after a pause failed again
    unsigned WaitMs = 0;
    BaseMsgPtr WaitMsg;
    TimerTagPtr WaitTag;
    static constexpr const char* kReportKey = "accept-pause";
    std::uint64_t Pauses = 0;
};
